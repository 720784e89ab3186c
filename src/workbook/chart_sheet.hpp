#pragma once

#include <xlsxwriter.h>

#include "report/month_table.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// The chart sheet: one chart per sensor and quantity, of the day sheet's
// values, ChartsPerRow per row of charts, and its pages.
void WriteChartSheet(SheetWriter& sheet, lxw_workbook* workbook, const MonthTable& table);

}  // namespace resumemois
