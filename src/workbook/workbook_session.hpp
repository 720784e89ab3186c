#pragma once

#include <xlsxwriter.h>

#include <functional>

#include "report/month_table.hpp"
#include "workbook/workbook.hpp"

namespace resumemois {

// One workbook written to `target`: the library set up (its part files,
// its allocation failures, its lines on standard error silenced), the
// sheets added and written by `writeSheets`, which gives the library's
// first failure or LXW_NO_ERROR, then the file closed. A failure throws a
// RunError naming the workbook.
void SaveWorkbookWith(const TWorkbookTarget& target,
                      const std::function<lxw_error(lxw_workbook*)>& writeSheets);

// The month's sheets of the table, in their order, each to its end; gives
// the first failure of the library, or LXW_NO_ERROR.
lxw_error WriteMonthSheets(lxw_workbook* workbook, const MonthTable& table);

}  // namespace resumemois
