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
void SetPageStarts(SheetWriter& sheet, lxw_workbook* workbook, std::string_view sheetName,
                   lxw_col_t lastColumn, const std::vector<lxw_row_t>& starts,
                   const std::vector<lxw_row_t>& gnumericStarts, lxw_row_t lastRow);

}  // namespace resumemois
