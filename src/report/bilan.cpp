#include "report/bilan.hpp"

#include <array>
#include <cmath>

#include "fields/calendar.hpp"
#include "report/month_of_days.hpp"

namespace resumemois {

namespace {

struct TReduced {
  std::size_t Count = 0;  // the days that have a value
  double Value = 0;
  std::size_t Day = NoDay;
};

// Reduces the values of the days, `valueOf(day)` giving the day's value or
// none. Extremes compare strictly, so that the first of equal days wins.
template <class ValueOf>
TReduced Reduce(const MonthTable& table, TReduction reduction, double threshold, ValueOf valueOf) {
  TReduced reduced;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const std::optional<double> value = valueOf(day);
    if (!value) continue;
    const double v = *value;
    switch (reduction) {
      case TReduction::Lowest:
        if (reduced.Count == 0 || v < reduced.Value) {
          reduced.Value = v;
          reduced.Day = day;
        }
        break;
      case TReduction::Highest:
        if (reduced.Count == 0 || v > reduced.Value) {
          reduced.Value = v;
          reduced.Day = day;
        }
        break;
      case TReduction::Mean:
      case TReduction::Total:
        reduced.Value += v;
        break;
      case TReduction::CountAtMost:
        reduced.Value += v <= threshold ? 1 : 0;
        break;
      case TReduction::CountAtLeast:
        reduced.Value += v >= threshold ? 1 : 0;
        break;
      case TReduction::ShortfallSum:
        reduced.Value += v < threshold ? threshold - v : 0;
        break;
      case TReduction::ExcessSum:
        reduced.Value += v > threshold ? v - threshold : 0;
        break;
    }
    ++reduced.Count;
  }
  if (reduction == TReduction::Mean && reduced.Count > 0) {
    reduced.Value /= static_cast<double>(reduced.Count);
  }
  return reduced;
}

bool IsCount(TReduction reduction) {
  return reduction == TReduction::CountAtMost || reduction == TReduction::CountAtLeast;
}

bool IsExtreme(TReduction reduction) {
  return reduction == TReduction::Lowest || reduction == TReduction::Highest;
}

// The row of an indicator, or none when no day has its values. `form` is the
// form of the one column it reads (or OneDecimal), `timeColumn` that
// column's time.
template <class ValueOf>
std::optional<TBilanRow> IndicatorRow(const MonthTable& table, std::string label,
                                      std::string_view unit, TReduction reduction, double threshold,
                                      TForm form, std::size_t timeColumn, ValueOf valueOf) {
  const TReduced reduced = Reduce(table, reduction, threshold, valueOf);
  if (reduced.Count == 0) return std::nullopt;
  TBilanRow row;
  row.Label = std::move(label);
  row.Unit = unit;
  if (std::isfinite(reduced.Value)) row.Value = reduced.Value;
  row.Form = IsCount(reduction) ? TForm::Whole : IsExtreme(reduction) ? form : TForm::OneDecimal;
  if (IsExtreme(reduction)) {
    row.Day = reduced.Day;
    row.TimeColumn = timeColumn;
  }
  return row;
}

std::optional<double> NumberOf(const MonthTable& table, std::size_t day, std::size_t column) {
  const TCell cell = table.Cell(day, column);
  if (cell.Kind != TCellKind::Number) return std::nullopt;
  return cell.Value;
}

// The kept value column of the sensor that shows `real`, or NoColumn.
std::size_t ValueColumn(const MonthTable& table, const TTableSensor& sensor, std::int8_t real) {
  for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
    const TColumn& column = *table.Columns()[k].Column;
    if (column.Form != TForm::Time && column.Accumulator == real) return k;
  }
  return NoColumn;
}

void AddSensorRows(const MonthTable& table, const TTableSensor& sensor, TBilanBlock& block) {
  const auto add = [&](std::optional<TBilanRow> row) {
    if (row) block.Rows.push_back(std::move(*row));
  };
  const std::span<const TTableColumn> columns = table.Columns();
  for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
    const TColumn& column = *columns[k].Column;
    for (const TColumnIndicator& indicator : ColumnIndicators()) {
      if (indicator.Figure != column.Sheet.Month) continue;
      add(IndicatorRow(table, std::string(column.Sheet.Chart) + std::string(indicator.Label),
                       column.Sheet.Axis, indicator.Reduction, 0, column.Form,
                       columns[k].TimeColumn,
                       [&](std::size_t day) { return NumberOf(table, day, k); }));
    }
  }
  for (const TSensorIndicator& indicator : SensorIndicators()) {
    if (indicator.Kind != sensor.Entry.Kind) continue;
    const std::size_t first = ValueColumn(table, sensor, indicator.First);
    const bool oneColumn = indicator.Second == NoAccumulator;
    const std::size_t second = oneColumn ? NoColumn : ValueColumn(table, sensor, indicator.Second);
    if (first == NoColumn || (!oneColumn && second == NoColumn)) continue;
    add(IndicatorRow(table, std::string(indicator.Label), indicator.Unit, indicator.Reduction,
                     indicator.Threshold,
                     oneColumn ? columns[first].Column->Form : TForm::OneDecimal,
                     oneColumn ? columns[first].TimeColumn : NoColumn,
                     [&](std::size_t day) -> std::optional<double> {
                       const std::optional<double> a = NumberOf(table, day, first);
                       if (oneColumn || !a) return a;
                       const std::optional<double> b = NumberOf(table, day, second);
                       if (!b) return std::nullopt;
                       return (*a + *b) / 2;
                     }));
  }
}

TBilanRow CountRow(std::string_view label, std::size_t count) {
  TBilanRow row;
  row.Label = label;
  row.Unit = DaysUnit;
  row.Value = static_cast<double>(count);
  row.Form = TForm::Whole;
  return row;
}

}  // namespace

std::vector<TBilanBlock> MonthBilan(const MonthTable& table) {
  std::vector<TBilanBlock> blocks;
  for (const TTableSensor& sensor : table.Sensors()) {
    TBilanBlock& block = blocks.emplace_back();
    block.Title = sensor.Entry.Title;
    AddSensorRows(table, sensor, block);
  }
  TBilanBlock& readings = blocks.emplace_back();
  readings.Title = ReadingsTitle;
  readings.Rows.push_back(CountRow(DaysWithReadings, table.DayCount()));
  if (const std::optional<TCalendarMonth> month = MonthOfDays(table)) {
    std::array<bool, 32> seen{};
    std::size_t distinct = 0;
    for (std::size_t day = 0; day < table.DayCount(); ++day) {
      bool& found = seen[static_cast<std::size_t>(table.Date(day)->Day)];
      distinct += found ? 0 : 1;
      found = true;
    }
    const auto length = static_cast<std::size_t>(DaysInMonth(month->Year, month->Month));
    readings.Rows.push_back(CountRow(DaysWithoutReading, length - distinct));
  }
  return blocks;
}

}  // namespace resumemois
