#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "export/export_reader.hpp"
#include "export/sensors.hpp"

namespace resumemois {

// A time of day as a minimum or maximum keeps it: the time text of the record
// (at most five bytes) or "9999.0" while the quantity has had no reading.
class TTimeText {
 public:
  void Assign(std::string_view text);
  std::string_view View() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, 6> bytes_{};
  std::uint8_t size_ = 0;
};

inline constexpr std::string_view MissingTime = "9999.0";

// One sensor's accumulators for the day; which entries a sensor uses, and
// under which names, is given by its kind (Iss::TempMin, Bar::BarMerMaxTime...).
struct TSensorDay {
  std::array<double, MaxValueAccumulators> Values{};
  std::array<TTimeText, MaxTimeAccumulators> Times{};
};

// The accumulators of every sensor over one day of readings.
class DayStatistics {
 public:
  explicit DayStatistics(const TSensors& sensors);
  DayStatistics(const DayStatistics&) = delete;
  DayStatistics& operator=(const DayStatistics&) = delete;

  // Sets every accumulator from the day's first record. The radiation cell is
  // only tested for a missing mark here, never converted.
  void StartDay(const TLineCells& cells, std::string_view recordTime);
  // Takes in a further record of the same day, `minuteStep` minutes after the
  // record before it.
  void UpdateDay(const TLineCells& cells, std::string_view recordTime, std::int32_t minuteStep);

  const TSensorDay& Sensor(std::size_t slot) const { return days_[slot]; }

 private:
  // One quantity of one sensor: the cell that holds it, its rule and the
  // accumulators it feeds (in days_, which is never resized). StartDay and
  // UpdateDay take the sensors' quantities in this order: slot order, and
  // the order of the kind's table within a slot.
  struct TCellUpdate {
    std::size_t Cell;
    TRule Rule;
    double* Min;         // nullptr when the rule keeps no minimum
    double* Value;       // the maximum, the last reading or the sum
    TTimeText* MinTime;  // nullptr when the extreme has no time
    TTimeText* ValueTime;

    // Every accumulator takes the value, every time accumulator the time.
    void SetAll(double value, std::string_view time) const;
  };

  std::vector<TSensorDay> days_;
  std::vector<TCellUpdate> updates_;
  std::string scratch_;
};

}  // namespace resumemois
