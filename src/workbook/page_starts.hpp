#pragma once

#include <xlsxwriter.h>

#include <string_view>
#include <vector>

#include "workbook/sheet_writer.hpp"

namespace resumemois {

// Sets where the pages of sheet `sheetName` begin after the first, in the
// form each reader reads: at the rows `starts` as LibreOffice and Excel
// print it, at `gnumericStarts` as Gnumeric does. The sheet's columns go up
// to `lastColumn`, its rows up to `lastRow`.
// LibreOffice and Excel print each range of a print area on pages of its
// own. Gnumeric prints the whole sheet, and reads column breaks as row
// breaks and row breaks as column breaks (a row break would print empty
// columns up to it: pages of nothing). LibreOffice and Excel leave the
// column breaks aside on a sheet that fits to one page wide.
// Breaks the pages of the sheet, whose columns end at `columnCount`, before
// each row of `starts`, in ascending order, in a form that LibreOffice (and
// Excel) and Gnumeric read alike. Both read row breaks, but Gnumeric as
// column breaks, and column breaks, Gnumeric as breaks of both rows and
// columns. So both lists hold the rows, and the columns after the sheet's
// own are hidden: a column break there breaks nothing, where Gnumeric would
// print the empty columns up to it on pages of their own. The sheet must
// have fewer columns than its first start's row number.
void SetRowBreaks(SheetWriter& sheet, const std::vector<lxw_row_t>& starts,
                  std::size_t columnCount);

void SetPageStarts(SheetWriter& sheet, lxw_workbook* workbook, std::string_view sheetName,
                   lxw_col_t lastColumn, const std::vector<lxw_row_t>& starts,
                   const std::vector<lxw_row_t>& gnumericStarts, lxw_row_t lastRow);

}  // namespace resumemois
