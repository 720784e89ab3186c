#pragma once

#include "table/day_table.hpp"
#include "workbook/workbook_target.hpp"

namespace resumemois {

// Writes the month's workbook of the table to `target`: its days, its
// charts and its bilan. A failure throws a RunError naming the workbook.
void SaveMonthWorkbook(const TWorkbookTarget& target, const DayTable& table);

}  // namespace resumemois
