#include "workbook/day_layout.hpp"

#include <span>

#include "fields/calendar.hpp"
#include "fields/workbook_text.hpp"
#include "table/bilan.hpp"
#include "workbook/sheet_names.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

namespace {

// The row of the month's totals, after its days.
constexpr std::string_view MonthRowLabel = "Mois";

std::string Cell(lxw_row_t row, lxw_col_t column) {
  char cell[LXW_MAX_CELL_NAME_LENGTH];
  lxw_rowcol_to_cell(cell, row, column);
  return cell;
}

// Whether every day has a sheet date, each after the one before.
bool DatesAscend(const DayTable& table) {
  for (std::size_t day = 1; day < table.DayCount(); ++day) {
    const std::optional<TDate> before = SheetDate(table, day - 1);
    const std::optional<TDate> date = SheetDate(table, day);
    if (!before || !date || *date <= *before) return false;
  }
  return true;
}

}  // namespace

bool FitsInSheet(const DayTable& table) {
  if (HeaderRowCount + table.DayCount() + MonthRowCount > SheetMaxRows) return false;
  // The dates, the kept and derived columns, the records.
  if (1 + table.Columns().size() + TableDerivedColumns(table).size() + 1 > SheetMaxColumns) {
    return false;
  }
  // A text is never longer in characters than in bytes; only a title can be long.
  for (const TTableSensor& sensor : table.Sensors()) {
    const std::string& title = sensor.Entry.Title;
    if (title.size() > SheetMaxText && CharacterCount(WorkbookText(title)) > SheetMaxText) {
      return false;
    }
  }
  return true;
}

DaySheetLayout DaySheetLayout::OfMonth(const DayTable& table) {
  std::optional<TDateSpan> calendar;
  if (const std::optional<TCalendarMonth> month = CalendarOfDays(table)) {
    calendar = MonthSpan(month->Year, month->Month);
  }
  DaySheetLayout layout(table, calendar, MonthRowLabel);
  if (!calendar && DatesAscend(table)) layout.chartDays_ = SpanOfDays(table);
  return layout;
}

DaySheetLayout DaySheetLayout::OfYear(const DayTable& days, int year) {
  std::optional<TDateSpan> calendar = YearSpan(year);
  if (year < FirstSheetYear) calendar.reset();
  for (std::size_t day = 0; calendar && day < days.DayCount(); ++day) {
    const std::optional<TDate> date = days.Date(day);
    if (!date || date->Year != year || (day > 0 && *date <= *days.Date(day - 1))) {
      calendar.reset();
    }
  }
  return DaySheetLayout(days, calendar, YearRowLabel);
}

DaySheetLayout::DaySheetLayout(const DayTable& table, std::optional<TDateSpan> calendar,
                               std::string_view totalLabel)
    : table_(&table),
      calendar_(calendar),
      totalLabel_(totalLabel),
      lastDay_(FirstDayRow +
               static_cast<lxw_row_t>(calendar ? SpanLength(*calendar) : table.DayCount()) - 1),
      chartDays_(calendar),
      derived_(TableDerivedColumns(table)) {
  const std::span<const TTableColumn> columns = table.Columns();
  kept_.resize(columns.size());
  derivedColumns_.resize(derived_.size());
  lxw_col_t next = 1;
  std::size_t d = 0;
  for (const TTableSensor& sensor : table.Sensors()) {
    for (std::size_t k = sensor.FirstColumn; k < sensor.FirstColumn + sensor.ColumnCount; ++k) {
      kept_[k] = next++;
    }
    const std::size_t s = sensorEnds_.size();
    for (; d < derived_.size() && derived_[d].Sensor == s; ++d) derivedColumns_[d] = next++;
    sensorEnds_.push_back(next - 1);
  }
  records_ = next;
}

std::string_view DaySheetLayout::SheetName() const {
  return DaySheetName;
}

std::string DaySheetLayout::DayRange(lxw_col_t column) const {
  char range[LXW_MAX_CELL_RANGE_LENGTH];
  lxw_rowcol_to_range_abs(range, FirstDayRow, column, lastDay_, column);
  return std::string(DaySheetName) + "!" + range;
}

std::string DaySheetLayout::OwnDayRange(lxw_col_t column) const {
  char range[LXW_MAX_CELL_RANGE_LENGTH];
  lxw_rowcol_to_range(range, FirstDayRow, column, lastDay_, column);
  return range;
}

std::string DaySheetLayout::Formula(std::size_t i, lxw_row_t row) const {
  const TTableDerived& derived = derived_[i];
  const std::string a = Cell(row, Kept(derived.First));
  if (derived.Column->Rule == TDerivedRule::RunningSum) {
    char first[LXW_MAX_CELL_NAME_LENGTH];
    lxw_rowcol_to_cell_abs(first, FirstDayRow, Kept(derived.First), 1, 0);
    return "=IF(ISNUMBER(" + a + "),SUM(" + first + ":" + a + "),\"\")";
  }
  const std::string b = Cell(row, Kept(derived.Second));
  const std::string mean = "(" + a + "+" + b + ")/2";
  const std::string threshold = FormulaNumber(derived.Column->Threshold);
  std::string value = mean;
  if (derived.Column->Rule == TDerivedRule::Shortfall) {
    value = "MAX(0," + threshold + "-" + mean + ")";
  } else if (derived.Column->Rule == TDerivedRule::Excess) {
    value = "MAX(0," + mean + "-" + threshold + ")";
  }
  return "=IF(COUNT(" + a + "," + b + ")=2," + value + ",\"\")";
}

}  // namespace resumemois
