#include "stats/day_stats.hpp"

#include <algorithm>

#include "fields/fields.hpp"

namespace resumemois {

void TTimeText::Assign(std::string_view text) {
  size_ = static_cast<std::uint8_t>(std::min(text.size(), bytes_.size()));
  std::copy_n(text.data(), size_, bytes_.data());
}

DayStatistics::DayStatistics(const TSensors& sensors) : sensors_(sensors.size()) {
  for (std::size_t slot = 0; slot < sensors.size(); ++slot) {
    TSensorDay& day = sensors_[slot];
    auto real = [&](std::int8_t i) { return i == NoAccumulator ? nullptr : &day.Reals[i]; };
    auto time = [&](std::int8_t i) { return i == NoAccumulator ? nullptr : &day.Times[i]; };
    for (const TQuantity& q : DescribeKind(sensors[slot].Kind).Quantities) {
      updates_.push_back({sensors[slot].BaseColumn + q.Offset, q.Rule, real(q.Min), real(q.Result),
                          time(q.MinTime), time(q.ResultTime)});
    }
  }
}

namespace {

// A minimum or maximum takes the reading when it has none yet or when the
// reading is strictly beyond it, so the first of equal extremes keeps its time.
void ApplyMin(double& stored, TTimeText* time, double reading, std::string_view recordTime) {
  if (IsMissing(stored) || reading < stored) {
    stored = reading;
    if (time != nullptr) time->Assign(recordTime);
  }
}

void ApplyMax(double& stored, TTimeText* time, double reading, std::string_view recordTime) {
  if (IsMissing(stored) || reading > stored) {
    stored = reading;
    if (time != nullptr) time->Assign(recordTime);
  }
}

}  // namespace

void DayStatistics::TCellUpdate::SetAll(double reading, std::string_view time) const {
  if (Min != nullptr) *Min = reading;
  *Result = reading;
  if (MinTime != nullptr) MinTime->Assign(time);
  if (ResultTime != nullptr) ResultTime->Assign(time);
}

void DayStatistics::TCellUpdate::SetMissing() const {
  if (Min != nullptr) *Min = MissingValue;
  *Result = MissingValue;
  if (MinTime != nullptr) MinTime->SetMissing();
  if (ResultTime != nullptr) ResultTime->SetMissing();
}

void DayStatistics::StartDay(const TLineCells& cells, std::string_view recordTime) {
  for (const TCellUpdate& update : updates_) {
    const std::string_view cell = cells[update.Cell];
    double reading;
    if (update.Rule == TRule::EnergySum) {
      std::string_view text;
      if (HoldsReading(cell, scratch_, text)) {
        *update.Result = 0.0;
      } else {
        update.SetMissing();
      }
    } else if (ReadMeasurement(cell, scratch_, reading)) {
      update.SetAll(reading, recordTime);
    } else {
      update.SetMissing();
    }
  }
}

void DayStatistics::UpdateDay(const TLineCells& cells, std::string_view recordTime,
                              std::int32_t minuteStep) {
  // Taken once: the compiler cannot tell that the time texts written below
  // are not the cells, and would read these again for every quantity.
  const char* const line = cells.Line;
  const std::uint32_t* const starts = cells.Starts.data();
  for (const TCellUpdate& update : updates_) {
    double reading;
    if (!ReadMeasurement(TLineCells::Cell(line, starts, update.Cell), scratch_, reading)) {
      // The day's rain is that of its last record, even when it has none.
      if (update.Rule == TRule::LastReading) *update.Result = MissingValue;
      continue;
    }
    switch (update.Rule) {
      case TRule::MinMax:
        ApplyMin(*update.Min, update.MinTime, reading, recordTime);
        ApplyMax(*update.Result, update.ResultTime, reading, recordTime);
        break;
      case TRule::Max:
        ApplyMax(*update.Result, update.ResultTime, reading, recordTime);
        break;
      case TRule::LastReading:
        *update.Result = reading;
        break;
      case TRule::EnergySum: {
        // Each reading counts for the minutes since the record before it; a
        // record earlier than that one adds nothing. A day whose first record
        // had no radiation starts its sum at its first radiation reading.
        double& energy = *update.Result;
        const double sum = IsMissing(energy) ? 0.0 : energy;
        const double minutes = minuteStep > 0 ? static_cast<double>(minuteStep) : 0.0;
        energy = (minutes * reading) / 60000.0 + sum;
        break;
      }
    }
  }
}

}  // namespace resumemois
