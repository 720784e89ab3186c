#pragma once

#include "report/month_table.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// The bilan sheet: its title, then a block per sensor (its title, the
// column heads, a row per figure, an empty row), then the readings' block,
// and its pages, upright, broken between blocks.
void WriteBilanSheet(SheetWriter& sheet, lxw_workbook* workbook, const MonthTable& table);

}  // namespace resumemois
