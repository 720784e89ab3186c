#pragma once

#include <xlsxwriter.h>

#include <cstddef>
#include <cstdint>

#include "kinds/sensor_kinds.hpp"
#include "workbook/day_layout.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// Draws the series in `colour` (0xRRGGBB): a line, or columns of one colour
// that every spreadsheet fills alike.
void ColourSeries(lxw_chart_series* series, TChartStyle style, std::uint32_t colour);

// Adds to `chart` the series of the days of sheet column `column` of the day
// sheet of `layout`, on the days' dates, named by the column's statistic;
// none when memory runs out.
lxw_chart_series* AddDaySeries(lxw_chart* chart, const DaySheetLayout& layout, TDayColumn column);

// Labels the value axis `axis` of values of `form` in the reader's locale,
// as their cells show them (see ValueAxisFormat).
void SetValueAxis(lxw_chart_axis* axis, TForm form);

// A chart sheet's pages: landscape, one page wide, of the columns under the
// charts, its rows of the charts' height.
void SetUpChartPages(SheetWriter& sheet);
// Puts the chart numbered `index` (from 0) in its place of the grid:
// ChartsPerRow to a row of charts, of its own sheet row.
void PlaceChart(SheetWriter& sheet, lxw_chart* chart, std::size_t index);
// Breaks the pages of a chart sheet of `chartCount` charts before every
// ChartRowsPerPage-th row of charts, in the form each reader reads. A sheet
// of no chart says so (NoChartText), rather than print as a blank page in
// Gnumeric.
void BreakChartPages(SheetWriter& sheet, std::size_t chartCount);

// The chart sheet: one chart per sensor and quantity, of the values of the
// day sheet of `layout`, ChartsPerRow per row of charts, and its pages.
void WriteChartSheet(SheetWriter& sheet, lxw_workbook* workbook, const DaySheetLayout& layout);

}  // namespace resumemois
