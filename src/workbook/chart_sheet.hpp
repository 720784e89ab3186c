#pragma once

#include <xlsxwriter.h>

#include <cstdint>

#include "report/month_table.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// Draws the series in `colour` (0xRRGGBB): a line, or columns of one colour
// that every spreadsheet fills alike.
void ColourSeries(lxw_chart_series* series, TChartStyle style, std::uint32_t colour);

// The chart sheet: one chart per sensor and quantity, of the day sheet's
// values, ChartsPerRow per row of charts, and its pages.
void WriteChartSheet(SheetWriter& sheet, lxw_workbook* workbook, const MonthTable& table);

}  // namespace resumemois
