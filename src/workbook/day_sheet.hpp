#pragma once

#include "workbook/day_layout.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// The day sheet of `layout`: the sensors' titles, the labels, a row per day,
// the total rows, the widths, the frozen header and its pages. Every row is
// written whole and in order, the title row first, as the library's
// constant-memory mode needs.
void WriteDaySheet(SheetWriter& sheet, const DaySheetLayout& layout);

}  // namespace resumemois
