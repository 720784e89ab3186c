#pragma once

#include <xlsxwriter.h>

#include <string_view>
#include <vector>

#include "workbook/sheet_writer.hpp"

namespace resumemois {

// Where the pages of sheet `sheetName` (its columns up to `lastColumn`, its
// rows up to `lastRow`) begin after the first: at the rows `starts` as
// LibreOffice and Excel print it, at `gnumericStarts` as Gnumeric does, in
// the form each reads. LibreOffice and Excel print each range of a print
// area on pages of its own; Gnumeric prints the whole sheet, and reads
// column breaks as row breaks and row breaks as column breaks (a row break
// would print empty columns up to it: pages of nothing). A sheet that fits
// to one page wide has its column breaks left aside by LibreOffice and
// Excel.
void SetPageStarts(SheetWriter& sheet, lxw_workbook* workbook, std::string_view sheetName,
                   lxw_col_t lastColumn, const std::vector<lxw_row_t>& starts,
                   const std::vector<lxw_row_t>& gnumericStarts, lxw_row_t lastRow);

}  // namespace resumemois
