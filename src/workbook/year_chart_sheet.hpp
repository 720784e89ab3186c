#pragma once

#include <xlsxwriter.h>

#include <vector>

#include "workbook/day_layout.hpp"
#include "workbook/sheet_writer.hpp"
#include "workbook/year_month_sheet.hpp"

namespace resumemois {

// The year's chart sheet, for each sensor with a day's lowest and highest
// temperature: their days over the year; the months' means of both and of
// their mean, with the months' rain; the rain cumulated over the year; the
// months' heating degree-days. The days from the year's day sheet of
// `layout`, the months from the months' sheet's `months`.
void WriteYearChartSheet(SheetWriter& sheet, lxw_workbook* workbook, const DaySheetLayout& layout,
                         const std::vector<TMonthSheetBlock>& months);

}  // namespace resumemois
