#include "stats/day_stats.hpp"

#include <algorithm>

#include "fields/fields.hpp"

namespace resumemois {

void TTimeText::Assign(std::string_view text) {
  size_ = static_cast<std::uint8_t>(std::min(text.size(), bytes_.size()));
  std::copy_n(text.data(), size_, bytes_.data());
}

DayStatistics::DayStatistics(const TSensors& sensors) : days_(sensors.size()) {
  for (std::size_t slot = 0; slot < sensors.size(); ++slot) {
    TSensorDay& day = days_[slot];
    auto value = [&](std::int8_t i) { return i == NoAccumulator ? nullptr : &day.Values[i]; };
    auto time = [&](std::int8_t i) { return i == NoAccumulator ? nullptr : &day.Times[i]; };
    for (const TQuantity& q : DescribeKind(sensors[slot].Kind).Quantities) {
      updates_.push_back({sensors[slot].BaseColumn + q.Offset, q.Rule, value(q.Min), value(q.Value),
                          time(q.MinTime), time(q.ValueTime)});
    }
  }
}

namespace {

// A minimum or maximum takes the reading when it has none yet or when the
// reading is strictly beyond it, so the first of equal extremes keeps its time.
void ApplyMin(double& stored, TTimeText* time, double reading, std::string_view recordTime) {
  if (stored == MissingValue || reading < stored) {
    stored = reading;
    if (time != nullptr) time->Assign(recordTime);
  }
}

void ApplyMax(double& stored, TTimeText* time, double reading, std::string_view recordTime) {
  if (stored == MissingValue || reading > stored) {
    stored = reading;
    if (time != nullptr) time->Assign(recordTime);
  }
}

}  // namespace

void DayStatistics::TCellUpdate::SetAll(double value, std::string_view time) const {
  if (Min != nullptr) *Min = value;
  *Value = value;
  if (MinTime != nullptr) MinTime->Assign(time);
  if (ValueTime != nullptr) ValueTime->Assign(time);
}

void DayStatistics::StartDay(const TLineCells& cells, std::string_view recordTime) {
  for (const TCellUpdate& update : updates_) {
    const std::string_view cell = RemoveBlanks(cells[update.Cell], scratch_);
    if (IsMissingMark(cell)) {
      update.SetAll(MissingValue, MissingTime);
    } else if (update.Rule == TRule::EnergySum) {
      *update.Value = 0.0;
    } else {
      update.SetAll(ParseValue(cell), recordTime);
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
      if (update.Rule == TRule::LastValue) *update.Value = MissingValue;
      continue;
    }
    switch (update.Rule) {
      case TRule::MinMax:
        ApplyMin(*update.Min, update.MinTime, reading, recordTime);
        ApplyMax(*update.Value, update.ValueTime, reading, recordTime);
        break;
      case TRule::Max:
        ApplyMax(*update.Value, update.ValueTime, reading, recordTime);
        break;
      case TRule::LastValue:
        *update.Value = reading;
        break;
      case TRule::EnergySum: {
        // Each reading counts for the minutes since the record before it; a
        // record earlier than that one adds nothing. A day whose first record
        // had no radiation starts its sum at its first radiation reading.
        double& energy = *update.Value;
        const double sum = energy == MissingValue ? 0.0 : energy;
        const double minutes = minuteStep > 0 ? static_cast<double>(minuteStep) : 0.0;
        energy = (minutes * reading) / 60000.0 + sum;
        break;
      }
    }
  }
}

}  // namespace resumemois
