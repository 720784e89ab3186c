/*
 * Reduces a table of days to blocks of labelled figures: one block for each sensor, then one about
 * the readings themselves. Both public bilans go through BilanOver and differ in the words of the
 * labels and in the calendar length that missing days are counted against. A sensor's block takes
 * the indicators of its kind, or the general column indicators when the kind has none. A row
 * carries its computed value beside the description of a spreadsheet function for it, so a change
 * to one calculation must be made in the other too.
 */
#include "report/bilan.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fields/calendar.hpp"
#include "report/month_figures.hpp"
#include "report/month_of_days.hpp"
#include "report/readings.hpp"

namespace resumemois {

namespace {

// These give a number of days, so IndicatorRow shows them whole whatever the form of the column.
bool IsCount(TReduction reduction) {
  return reduction == TReduction::CountAtMost || reduction == TReduction::CountAtLeast;
}

// Only these point at one day of the table, so IndicatorRow fills the day and the time column for
// them alone.
bool IsExtreme(TReduction reduction) {
  return reduction == TReduction::Lowest || reduction == TReduction::Highest;
}

// Must list the same four reductions as the switch of ThresholdValue: one left out here would
// reach IndicatorRow with the value 0.
bool AgainstThreshold(TReduction reduction) {
  return IsCount(reduction) || reduction == TReduction::ShortfallSum ||
         reduction == TReduction::ExcessSum;
}

// A count or a sum against `threshold` of the days' values, `valueOf(day)`
// giving the day's value or none.
template <class ValueOf>
double ThresholdValue(const MonthTable& table, TReduction reduction, double threshold,
                      ValueOf valueOf) {
  // With a threshold of 0 and the days -2, 0 and 3, CountAtMost gives 2, CountAtLeast 2,
  // ShortfallSum 2 and ExcessSum 3.
  double value = 0;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const std::optional<double> v = valueOf(day);
    // A day without a value is left out, since taking it as 0 could make it pass the threshold.
    if (!v) continue;
    switch (reduction) {
      case TReduction::CountAtMost:
        // A day exactly at the threshold counts here and in CountAtLeast as well; it adds nothing
        // to the two sums.
        value += *v <= threshold ? 1 : 0;
        break;
      case TReduction::CountAtLeast:
        value += *v >= threshold ? 1 : 0;
        break;
      case TReduction::ShortfallSum:
        value += *v < threshold ? threshold - *v : 0;
        break;
      case TReduction::ExcessSum:
        value += *v > threshold ? *v - threshold : 0;
        break;
      default:
        break;
    }
  }
  return value;
}

// The spreadsheet function that gives `reduction` of the days of `source`.
TBilanFormula FormulaOf(TReduction reduction, TDaySource source, std::size_t index,
                        double threshold) {
  // The function stays None unless a case below sets it, so a new reduction needs a case here.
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
    case TReduction::ShortfallSum:
    case TReduction::ExcessSum:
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

// The derived column of `sensor` that gives the day values of a two-column
// indicator to a spreadsheet: its shortfall or excess for those sums, the
// mean otherwise; NoColumn when the kinds table has none.
std::size_t DerivedSource(const std::vector<TTableDerived>& derived, std::size_t sensor,
                          const TSensorIndicator& indicator) {
  // Counts and extremes also read the mean column, as the function applied to it does the counting
  // or comparing. A shortfall or an excess has to be taken day by day before it is summed, hence
  // columns of their own.
  TDerivedRule rule = TDerivedRule::Mean;
  if (indicator.Reduction == TReduction::ShortfallSum) rule = TDerivedRule::Shortfall;
  if (indicator.Reduction == TReduction::ExcessSum) rule = TDerivedRule::Excess;
  for (std::size_t i = 0; i < derived.size(); ++i) {
    const TDerivedColumn& column = *derived[i].Column;
    // The threshold matters only where it is part of the column's daily values. It is compared
    // exactly, and First and Second in their order, so the indicator and the derived column must
    // be declared alike.
    if (derived[i].Sensor == sensor && column.Rule == rule && column.First == indicator.First &&
        column.Second == indicator.Second &&
        (rule == TDerivedRule::Mean || column.Threshold == indicator.Threshold)) {
      return i;
    }
  }
  return NoColumn;
}

// The row of an indicator whose value is a figure of the days (`figures`)
// or, for a count or a sum against a threshold, `thresholdValue`; none when
// no day has its values. `form` is the form of the one column it reads (or
// OneDecimal), `timeColumn` that column's time.
std::optional<TBilanRow> IndicatorRow(std::string label, std::string_view unit,
                                      TReduction reduction, const TMonthFigures& figures,
                                      double thresholdValue, TForm form, std::size_t timeColumn) {
  // The caller drops the row then, so a count of 0 that is shown means that days had values and
  // none of them met the threshold.
  if (figures.Count == 0) return std::nullopt;
  double value = thresholdValue;
  std::size_t day = NoDay;
  switch (reduction) {
    case TReduction::Lowest:
      value = figures.Min;
      day = figures.MinDay;
      break;
    case TReduction::Highest:
      value = figures.Max;
      day = figures.MaxDay;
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
  // A sum of huge days can leave the range of a double; the row then stays, with its days but
  // without a value.
  if (std::isfinite(value)) row.Value = value;
  // An extreme is one of the daily values and keeps their form. A mean needs its decimal even over
  // whole numbers: 3 and 4 give 3.5.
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
  // Nothing is put between the label and the words of the days, so a blank there must come from
  // one of the two texts.
  std::string named = std::string(chart) + " : " + std::string(label);
  if (ofSpan) named += spanWords;
  return named;
}

// The rows of the column indicators of each kept value column.
void AddColumnRows(const MonthTable& table, const TTableSensor& sensor, std::string_view spanWords,
                   TBilanBlock& block) {
  const std::span<const TTableColumn> columns = table.Columns();
  for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
    const TColumn& column = *columns[k].Column;
    if (column.Sheet.Month == TMonthFigure::None) continue;
    // Worked out once per column and shared by all its indicators.
    const TMonthFigures figures = MonthFigures(table, k);
    for (const TColumnIndicator& indicator : ColumnIndicators()) {
      if (indicator.Figure != column.Sheet.Month) continue;
      std::optional<TBilanRow> row = IndicatorRow(
          NamedLabel(column.Sheet.Chart, indicator.Label, indicator.OfSpan, spanWords),
          column.Sheet.Unit, indicator.Reduction, figures, 0, column.Form, columns[k].TimeColumn);
      if (!row) continue;
      row->Formula = FormulaOf(indicator.Reduction, TDaySource::Column, k, 0);
      // The row keeps addresses, not copies: the indicator and the column must outlive it, and
      // SameFigure compares these addresses.
      row->ColumnIndicator = &indicator;
      row->Column = &column;
      block.Rows.push_back(std::move(*row));
    }
  }
}

// The rows of the sensor indicators of the sensor's kind; false when its
// kind has none.
bool AddIndicatorRows(const MonthTable& table, std::size_t s,
                      const std::vector<TTableDerived>& derived, std::string_view spanWords,
                      TBilanBlock& block) {
  const TTableSensor& sensor = table.Sensors()[s];
  const std::span<const TTableColumn> columns = table.Columns();
  bool any = false;
  for (const TSensorIndicator& indicator : SensorIndicators()) {
    if (indicator.Kind != sensor.Entry.Kind) continue;
    // Set before the columns are looked up: a kind whose indicators all lack their columns still
    // returns true, and its block stays without rows instead of taking the column indicators.
    any = true;
    const std::size_t first = ValueColumn(table, sensor, indicator.First);
    const bool oneColumn = indicator.Second == NoAccumulator;
    const std::size_t second = oneColumn ? NoColumn : ValueColumn(table, sensor, indicator.Second);
    // An indicator over two columns is dropped when either is absent, rather than worked out from
    // the other alone.
    if (first == NoColumn || (!oneColumn && second == NoColumn)) continue;
    // The day's value: the column's number, or the mean of the two.
    const auto valueOf = [&](std::size_t day) -> std::optional<double> {
      // Values of 4 and 10 give 7; a day with only the 4 gives none, since half a pair would pass
      // for the mean.
      const std::optional<double> a = table.Cell(day, first).Number();
      if (oneColumn || !a) return a;
      const std::optional<double> b = table.Cell(day, second).Number();
      if (!b) return std::nullopt;
      return (*a + *b) / 2;
    };
    TMonthFigures figures;
    if (oneColumn) {
      figures = MonthFigures(table, first);
    } else {
      // The figures are those of the daily means, not of the two columns: days of (0, 10) and (4,
      // 8) give 5 and 6, so the highest is 6 and not 10. The threshold value uses the same valueOf
      // and so covers the same days.
      for (std::size_t day = 0; day < table.DayCount(); ++day) {
        if (const std::optional<double> value = valueOf(day)) figures.Add(day, *value);
      }
    }
    const double thresholdValue =
        AgainstThreshold(indicator.Reduction)
            ? ThresholdValue(table, indicator.Reduction, indicator.Threshold, valueOf)
            : 0;
    // For two columns the first one lends its chart name and unit, and stands for both in the
    // row's identity.
    const TColumn& column = *columns[first].Column;
    std::string label = indicator.Named ? NamedLabel(column.Sheet.Chart, indicator.Label,
                                                     indicator.OfSpan, spanWords)
                                        : std::string(indicator.Label);
    std::optional<TBilanRow> row = IndicatorRow(
        std::move(label), indicator.Named ? column.Sheet.Unit : indicator.Unit, indicator.Reduction,
        figures, thresholdValue, oneColumn ? column.Form : TForm::OneDecimal,
        oneColumn ? columns[first].TimeColumn : NoColumn);
    if (!row) continue;
    if (oneColumn) {
      row->Formula = FormulaOf(indicator.Reduction, TDaySource::Column, first, indicator.Threshold);
    } else if (const std::size_t source = DerivedSource(derived, s, indicator);
               source != NoColumn) {
      // The index is a position in the list of TableDerivedColumns, so whoever reads the formula
      // must use that same order. Without a derived column the row keeps its value and no formula
      // is set.
      row->Formula =
          FormulaOf(indicator.Reduction, TDaySource::Derived, source, indicator.Threshold);
    }
    row->SensorIndicator = &indicator;
    row->Column = &column;
    block.Rows.push_back(std::move(*row));
  }
  return any;
}

// A count of the readings' block: its days those with records.
TBilanRow CountRow(std::string_view label, std::size_t count, std::size_t days) {
  // Only the source of the formula is set here; a caller whose count a function can give sets
  // Value afterwards.
  TBilanRow row;
  row.Formula.Source = TDaySource::Records;
  row.Days = days;
  row.Label = label;
  row.Unit = DaysUnit;
  row.Value = static_cast<double>(count);
  row.Form = TForm::Whole;
  return row;
}

// The bilan of the table, its labels saying `spanWords`; its days without
// readings those of `calendarDays` calendar days, or when none of the month
// of the days or of their span.
std::vector<TBilanBlock> BilanOver(const MonthTable& table, std::string_view spanWords,
                                   std::optional<std::size_t> calendarDays) {
  const std::optional<TCalendarMonth> month = MonthOfDays(table);
  std::vector<TBilanBlock> blocks;
  const std::vector<TTableDerived> derived = TableDerivedColumns(table);
  for (std::size_t s = 0; s < table.Sensors().size(); ++s) {
    const TTableSensor& sensor = table.Sensors()[s];
    // The reference holds because no other block is appended before this sensor is done; growing
    // the vector would move the blocks.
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
  // Without a span the row of days without readings is left out. A span must mean that every day
  // has a date, as the loop below dereferences each one.
  if (span) {
    std::vector<TDate> dates;
    for (std::size_t day = 0; day < count; ++day) dates.push_back(*table.Date(day));
    std::sort(dates.begin(), dates.end());
    // A date met twice counts once: the 1st, the 1st and the 3rd of a 30-day month are 2 distinct
    // dates, which leaves 28 days without readings, not 27.
    const auto distinct =
        static_cast<std::size_t>(std::unique(dates.begin(), dates.end()) - dates.begin());
    const std::size_t length =
        calendarDays ? *calendarDays
        : month      ? static_cast<std::size_t>(DaysInMonth(month->Year, month->Month))
                     : SpanLength(*span);
    // The subtraction is unsigned, so the length must not be below the number of distinct dates:
    // the days given for a year must all belong to it.
    readings.Rows.push_back(CountRow(DaysWithoutReading, length - distinct, count));
  }
  // The limit comes from the whole table and is taken once, before any day is judged by it.
  const double below = IncompleteBelow(table);
  std::size_t incomplete = 0;
  for (std::size_t day = 0; day < count; ++day) incomplete += IsIncomplete(table, day, below);
  readings.Rows.push_back(CountRow(IncompleteDays, incomplete, count));
  return blocks;
}

}  // namespace

// Labels are not compared, so a month's row matches the year's row of the same figure although
// their words differ. The sensor is not compared either, and CountRow sets none of these pointers:
// the caller must match the blocks itself.
bool SameFigure(const TBilanRow& a, const TBilanRow& b) {
  return a.SensorIndicator == b.SensorIndicator && a.ColumnIndicator == b.ColumnIndicator &&
         a.Column == b.Column;
}

std::vector<TBilanBlock> MonthBilan(const MonthTable& table) {
  return BilanOver(table, MonthOfDays(table) ? LabelOfMonth : LabelOfPeriod, std::nullopt);
}

// The length is passed explicitly because days that all fall in one month would otherwise be
// measured against that month instead of the year.
std::vector<TBilanBlock> YearBilan(const MonthTable& days, int year) {
  return BilanOver(days, LabelOfYear, static_cast<std::size_t>(DaysInYear(year)));
}

}  // namespace resumemois
