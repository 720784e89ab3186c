#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "table/bilan.hpp"
#include "table/day_table.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// The formulas that give a bilan's figure again from the day sheet, for the
// bilans' sheets and the year's months' sheet.

// The day sheet's column of the days that a figure reads: the first
// panel's dates when it reads none.
TDayColumn SourceColumn(const DaySheetLayout& layout, const TBilanFormula& formula);

// The formula of a figure's value over `range` (its source's days), or empty
// where the value is no function of the days.
std::string ValueFormula(const TBilanFormula& formula, const std::string& range);

// Whether the day of the figure's value is found again in its range: the
// day of an extreme.
bool FindsDay(const TBilanFormula& formula);

// The position in `range` of the first day that holds the value of cell
// `row`, `column` of the sheet that writes it.
std::string MatchOf(lxw_row_t row, lxw_col_t column, const std::string& range);

// The cell of `range` at that position ("INDEX(range,match)").
std::string IndexOf(const std::string& range, const std::string& match);

// The date of row day `day` of `table` at `row`, `column`: `formula` with
// the date stored (a text date stored as the formula's text), or the date
// alone where `formula` is empty; in `formats` (a whole day's, or an
// incomplete day's, filled).
void WriteDayDate(SheetWriter& sheet, lxw_row_t row, lxw_col_t column, const DayTable& table,
                  std::size_t day, const std::string& formula, const TDayFormats& formats);

}  // namespace resumemois
