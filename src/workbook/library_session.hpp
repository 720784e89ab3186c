#pragma once

#include <xlsxwriter.h>

#include <functional>
#include <span>
#include <string_view>

#include "workbook/workbook_target.hpp"

namespace resumemois {

// One workbook written to `target`: the library set up (its part files,
// its allocation failures, its lines on standard error silenced), the
// sheets added and written by `writeSheets`, which gives the library's
// first failure or LXW_NO_ERROR, then the file closed. A failure throws a
// RunError naming the workbook.
void SaveWorkbookWith(const TWorkbookTarget& target,
                      const std::function<lxw_error(lxw_workbook*)>& writeSheets);

// Adds a sheet for each of `names`, in their order, into `sheets` (as many);
// gives the library's failure at the first that could not be added, or
// LXW_NO_ERROR.
lxw_error AddSheets(lxw_workbook* workbook, std::span<const std::string_view> names,
                    std::span<lxw_worksheet*> sheets);

}  // namespace resumemois
