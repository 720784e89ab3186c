/*
 * Numbers the day sheet's columns and writes the formulas that read them. The constructor fixes
 * the numbering once, in the order of the table's sensors. The range and formula methods only look
 * it up, so formulas on any sheet point at the same cells.
 */
#include "workbook/day_columns.hpp"

#include <charconv>

#include "workbook/day_sheet.hpp"
#include "workbook/workbook.hpp"

namespace resumemois {

namespace {

std::string Cell(lxw_row_t row, lxw_col_t column) {
  char cell[LXW_MAX_CELL_NAME_LENGTH];
  lxw_rowcol_to_cell(cell, row, column);
  return cell;
}

}  // namespace

std::string FormulaNumber(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  // to_chars writes no terminating zero, so its end pointer bounds the text.
  return std::string(text, end.ptr);
}

DayColumns::DayColumns(const MonthTable& table) : DayColumns(table, LastDayRow(table)) {}

DayColumns::DayColumns(const MonthTable& table, lxw_row_t lastDay)
    : derived_(TableDerivedColumns(table)), lastDay_(lastDay) {
  const std::span<const TTableColumn> columns = table.Columns();
  kept_.resize(columns.size());
  derivedColumns_.resize(derived_.size());
  lxw_col_t next = 1;
  // `d` goes through derived_ once, so its entries must come in sensor order. If the first sensor
  // has three kept columns and one derived, they take 1 to 3 and 4, and the next sensor starts at
  // 5.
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

std::string DayColumns::DayRange(lxw_col_t column) const {
  char range[LXW_MAX_CELL_RANGE_LENGTH];
  lxw_rowcol_to_range_abs(range, FirstDayRow, column, lastDay_, column);
  return std::string(DaySheetName) + "!" + range;
}

std::string DayColumns::Formula(std::size_t i, lxw_row_t row) const {
  const TTableDerived& derived = derived_[i];
  const std::string a = Cell(row, Kept(derived.First));
  if (derived.Column->Rule == TDerivedRule::RunningSum) {
    char first[LXW_MAX_CELL_NAME_LENGTH];
    // Only the row is absolute: with the first day in row 5, the third day sums B$5:B7.
    lxw_rowcol_to_cell_abs(first, FirstDayRow, Kept(derived.First), 1, 0);
    return "=IF(ISNUMBER(" + a + "),SUM(" + first + ":" + a + "),\"\")";
  }
  const std::string b = Cell(row, Kept(derived.Second));
  const std::string mean = "(" + a + "+" + b + ")/2";
  const std::string threshold = FormulaNumber(derived.Column->Threshold);
  std::string value = mean;
  if (derived.Column->Rule == TDerivedRule::Shortfall) {
    // With a threshold of 18 and cells of 4 and 10, the mean is 7 and the shortfall 11; a mean of
    // 20 gives 0.
    value = "MAX(0," + threshold + "-" + mean + ")";
  } else if (derived.Column->Rule == TDerivedRule::Excess) {
    value = "MAX(0," + mean + "-" + threshold + ")";
  }
  return "=IF(COUNT(" + a + "," + b + ")=2," + value + ",\"\")";
}

}  // namespace resumemois
