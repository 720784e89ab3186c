#include "table/bilan.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fields/calendar.hpp"
#include "table/column_figures.hpp"
#include "table/month_of_days.hpp"
#include "table/readings.hpp"

namespace resumemois {

TBilanRow CountRow(std::string_view label, std::size_t count, std::size_t days) {
  TBilanRow row;
  row.Formula.Source = TDaySource::Records;
  row.Days = days;
  row.Label = label;
  row.Unit = DaysUnit;
  row.Value = static_cast<double>(count);
  row.Form = TForm::Whole;
  return row;
}

namespace {

bool IsCount(TReduction reduction) {
  return reduction == TReduction::CountAtMost || reduction == TReduction::CountAtLeast;
}

bool IsExtreme(TReduction reduction) {
  return reduction == TReduction::Lowest || reduction == TReduction::Highest;
}

// The number of days whose value, `valueOf(day)` giving it or none, is at
// most or at least `threshold` (a count reduction).
template <class ValueOf>
double DaysAgainst(const DayTable& table, TReduction reduction, double threshold, ValueOf valueOf) {
  double count = 0;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const std::optional<double> v = valueOf(day);
    if (!v) continue;
    if (reduction == TReduction::CountAtMost) count += *v <= threshold ? 1 : 0;
    if (reduction == TReduction::CountAtLeast) count += *v >= threshold ? 1 : 0;
  }
  return count;
}

// The spreadsheet function that gives `reduction` of the days of `source`.
TBilanFormula FormulaOf(TReduction reduction, TDaySource source, std::size_t index,
                        double threshold) {
  TBilanFormula formula{source, index, TDayFunction::None, threshold};
  switch (reduction) {
    case TReduction::Lowest:
      formula.Value = TDayFunction::Min;
      break;
    case TReduction::Highest:
      formula.Value = TDayFunction::Max;
      break;
    case TReduction::Mean:
      formula.Value = TDayFunction::Average;
      break;
    case TReduction::Total:
      formula.Value = TDayFunction::Sum;
      break;
    case TReduction::CountAtMost:
      formula.Value = TDayFunction::CountAtMost;
      break;
    case TReduction::CountAtLeast:
      formula.Value = TDayFunction::CountAtLeast;
      break;
  }
  return formula;
}

// The row of an indicator whose value is a figure of the days (`figures`)
// or, for a count, `count`; none when no day has its values. `form` is the
// form of the one column it reads (or OneDecimal), `timeColumn` that
// column's time, `fromZero` whether its values count from zero (rain, sun,
// wind): a highest of zero is then no day's event, and has no date.
std::optional<TBilanRow> IndicatorRow(std::string label, std::string_view unit,
                                      TReduction reduction, const TColumnFigures& figures,
                                      double count, TForm form, std::size_t timeColumn,
                                      bool fromZero) {
  if (figures.Count == 0) return std::nullopt;
  double value = count;
  std::size_t day = NoDay;
  switch (reduction) {
    case TReduction::Lowest:
      value = figures.Min;
      day = figures.MinDay;
      break;
    case TReduction::Highest:
      value = figures.Max;
      if (!(fromZero && value == 0)) day = figures.MaxDay;
      break;
    case TReduction::Mean:
      value = figures.Mean();
      break;
    case TReduction::Total:
      value = figures.Sum;
      break;
    default:
      break;
  }
  TBilanRow row;
  row.Label = std::move(label);
  row.Unit = unit;
  if (std::isfinite(value)) row.Value = value;
  row.Form = IsCount(reduction) ? TForm::Whole : IsExtreme(reduction) ? form : TForm::OneDecimal;
  row.Days = figures.Count;
  if (IsExtreme(reduction)) {
    row.Day = day;
    row.TimeColumn = timeColumn;
  }
  return row;
}

// A label after the quantity's chart name, and the words of the days.
std::string NamedLabel(std::string_view chart, std::string_view label, bool ofSpan,
                       std::string_view spanWords) {
  // French typography: a no-break space before the colon.
  std::string named = std::string(chart) + " : " + std::string(label);
  if (ofSpan) named += spanWords;
  return named;
}

// The rows of the column indicators of each kept value column.
void AddColumnRows(const DayTable& table, const TTableSensor& sensor, std::string_view spanWords,
                   TBilanBlock& block) {
  const std::span<const TTableColumn> columns = table.Columns();
  for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
    const TColumn& column = *columns[k].Column;
    if (column.Sheet.Month == TMonthFigure::None) continue;
    const TColumnFigures figures = ColumnFigures(table, k);
    for (const TColumnIndicator& indicator : ColumnIndicators()) {
      if (indicator.Figure != column.Sheet.Month) continue;
      std::optional<TBilanRow> row =
          IndicatorRow(NamedLabel(column.Sheet.Chart, indicator.Label, indicator.OfSpan, spanWords),
                       column.Sheet.Unit, indicator.Reduction, figures, 0, SheetForm(column),
                       columns[k].TimeColumn, column.Sheet.Scale == TValueScale::FromZero);
      if (!row) continue;
      row->Formula = FormulaOf(indicator.Reduction, TDaySource::Column, k, 0);
      row->ColumnIndicator = &indicator;
      row->Column = &column;
      block.Rows.push_back(std::move(*row));
    }
  }
}

// The derived column of the table that is `column` of sensor `s`, or
// NoColumn when the sensor's columns that it reads are not all kept.
std::size_t DerivedOf(const std::vector<TTableDerived>& derived, std::size_t s,
                      const TDerivedColumn& column) {
  for (std::size_t i = 0; i < derived.size(); ++i) {
    if (derived[i].Sensor == s && derived[i].Column == &column) return i;
  }
  return NoColumn;
}

// The rows of the sensor indicators of the sensor's kind; false when its
// kind has none.
bool AddIndicatorRows(const DayTable& table, std::size_t s,
                      const std::vector<TTableDerived>& derived, std::string_view spanWords,
                      TBilanBlock& block) {
  const TTableSensor& sensor = table.Sensors()[s];
  const std::span<const TTableColumn> columns = table.Columns();
  bool any = false;
  for (const TSensorIndicator& indicator : SensorIndicators()) {
    if (indicator.Kind != sensor.Entry.Kind) continue;
    any = true;
    const std::size_t first = ValueColumn(table, sensor, indicator.First);
    if (first == NoColumn) continue;
    const TColumn& column = *columns[first].Column;
    std::string label = indicator.Named ? NamedLabel(column.Sheet.Chart, indicator.Label,
                                                     indicator.OfSpan, spanWords)
                                        : std::string(indicator.Label);
    const std::string_view unit = indicator.Named ? column.Sheet.Unit : indicator.Unit;
    const bool count = IsCount(indicator.Reduction);
    std::optional<TBilanRow> row;
    TBilanFormula formula;
    if (indicator.Derived() == nullptr) {
      // The day's value: the column's number.
      const auto valueOf = [&](std::size_t day) { return table.Cell(day, first).Number(); };
      const double counted =
          count ? DaysAgainst(table, indicator.Reduction, indicator.Threshold, valueOf) : 0;
      row = IndicatorRow(std::move(label), unit, indicator.Reduction, ColumnFigures(table, first),
                         counted, SheetForm(column), columns[first].TimeColumn,
                         column.Sheet.Scale == TValueScale::FromZero);
      formula = FormulaOf(indicator.Reduction, TDaySource::Column, first, indicator.Threshold);
    } else {
      // The day's value: the derived column's, as the day sheet has it.
      const std::size_t source = DerivedOf(derived, s, *indicator.Derived());
      if (source == NoColumn) continue;
      const std::vector<std::optional<double>> values = DerivedValues(table, derived[source]);
      TColumnFigures figures;
      for (std::size_t day = 0; day < values.size(); ++day) {
        if (values[day]) figures.Add(day, *values[day]);
      }
      const auto valueOf = [&](std::size_t day) { return values[day]; };
      const double counted =
          count ? DaysAgainst(table, indicator.Reduction, indicator.Threshold, valueOf) : 0;
      row = IndicatorRow(std::move(label), unit, indicator.Reduction, figures, counted,
                         TForm::OneDecimal, NoColumn, false);
      formula = FormulaOf(indicator.Reduction, TDaySource::Derived, source, indicator.Threshold);
    }
    if (!row) continue;
    row->Formula = formula;
    row->SensorIndicator = &indicator;
    row->Column = &column;
    block.Rows.push_back(std::move(*row));
  }
  return any;
}

// The bilan of the table, its labels saying `spanWords`; its days without
// readings those of `calendarDays` calendar days, or when none of the month
// of the days or of their span.
std::vector<TBilanBlock> BilanOver(const DayTable& table, std::string_view spanWords,
                                   std::optional<std::size_t> calendarDays) {
  const std::optional<TCalendarMonth> month = MonthOfDays(table);
  std::vector<TBilanBlock> blocks;
  const std::vector<TTableDerived> derived = TableDerivedColumns(table);
  for (std::size_t s = 0; s < table.Sensors().size(); ++s) {
    const TTableSensor& sensor = table.Sensors()[s];
    TBilanBlock& block = blocks.emplace_back();
    block.Title = sensor.Entry.Title;
    if (!AddIndicatorRows(table, s, derived, spanWords, block)) {
      AddColumnRows(table, sensor, spanWords, block);
    }
  }
  TBilanBlock& readings = blocks.emplace_back();
  readings.Title = ReadingsTitle;
  const std::size_t count = table.DayCount();
  readings.Rows.push_back(CountRow(DaysWithReadings, count, count));
  readings.Rows.back().Formula.Value = TDayFunction::Count;
  const std::optional<TDateSpan> span = SpanOfDays(table);
  if (span) {
    std::vector<TDate> dates;
    for (std::size_t day = 0; day < count; ++day) dates.push_back(*table.Date(day));
    std::sort(dates.begin(), dates.end());
    const auto distinct =
        static_cast<std::size_t>(std::unique(dates.begin(), dates.end()) - dates.begin());
    const std::size_t length =
        calendarDays ? *calendarDays
        : month      ? static_cast<std::size_t>(DaysInMonth(month->Year, month->Month))
                     : SpanLength(*span);
    readings.Rows.push_back(CountRow(DaysWithoutReading, length - distinct, count));
  }
  const double below = IncompleteBelow(table);
  std::size_t incomplete = 0;
  for (std::size_t day = 0; day < count; ++day) incomplete += IsIncomplete(table, day, below);
  readings.Rows.push_back(CountRow(IncompleteDays, incomplete, count));
  return blocks;
}

}  // namespace

bool SameFigure(const TBilanRow& a, const TBilanRow& b) {
  return a.SensorIndicator == b.SensorIndicator && a.ColumnIndicator == b.ColumnIndicator &&
         a.Column == b.Column;
}

std::vector<TBilanBlock> MonthBilan(const DayTable& table) {
  return BilanOver(table, MonthOfDays(table) ? LabelOfMonth : LabelOfPeriod, std::nullopt);
}

std::vector<TBilanBlock> YearBilan(const DayTable& days, int year) {
  return BilanOver(days, LabelOfYear, static_cast<std::size_t>(DaysInYear(year)));
}

}  // namespace resumemois
