#pragma once

#include <string_view>

#include "table/year_tables.hpp"
#include "workbook/workbook_target.hpp"

namespace resumemois {

// Writes the year's workbook to `target`. A failure throws a RunError naming
// the workbook.
void SaveYearWorkbook(const TWorkbookTarget& target, const TYearTables& year);

}  // namespace resumemois
