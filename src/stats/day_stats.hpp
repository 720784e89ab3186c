#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "export/export_reader.hpp"
#include "export/sensors.hpp"

namespace resumemois {

// A time of day as a minimum or maximum keeps it: the time text of the
// record (at most five bytes), or none while the quantity has had no reading.
class TTimeText {
 public:
  void Assign(std::string_view text);
  void SetMissing() { size_ = NoReading; }
  bool IsMissing() const { return size_ == NoReading; }
  // The time text; empty when missing.
  std::string_view View() const { return {bytes_.data(), IsMissing() ? std::size_t{0} : size_}; }

 private:
  static constexpr std::uint8_t NoReading = 0xFF;
  std::array<char, 5> bytes_{};
  std::uint8_t size_ = NoReading;
};

// One sensor's accumulators for the day; which entries a sensor uses, and
// under which names, is given by its kind (Iss::TempMin, Bar::BarMerMaxTime...).
struct TSensorDay {
  std::array<double, MaxRealAccumulators> Reals{};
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

  const TSensorDay& Sensor(std::size_t slot) const { return sensors_[slot]; }

 private:
  // One quantity of one sensor: the cell that holds it, its rule and the
  // accumulators it feeds (in sensors_, which is never resized). StartDay and
  // UpdateDay take the sensors' quantities in this order: slot order, and
  // the order of the kind's table within a slot.
  struct TCellUpdate {
    std::size_t Cell;
    TRule Rule;
    double* Min;         // nullptr when the rule keeps no minimum
    double* Result;      // the maximum, the last reading or the sum
    TTimeText* MinTime;  // nullptr when the extreme has no time
    TTimeText* ResultTime;

    // Every accumulator takes the reading, every time accumulator the time.
    void SetAll(double reading, std::string_view time) const;
    // Every accumulator and time accumulator is missing.
    void SetMissing() const;
  };

  std::vector<TSensorDay> sensors_;  // one per sensor, in slot order
  std::vector<TCellUpdate> updates_;
  std::string scratch_;
};

}  // namespace resumemois
