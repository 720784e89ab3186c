#pragma once

#include <xlsxwriter.h>

#include <vector>

#include "report/year_tables.hpp"
#include "workbook/day_columns.hpp"
#include "workbook/day_rows.hpp"
#include "workbook/sheet_writer.hpp"
#include "workbook/year_month_sheet.hpp"

namespace resumemois {

// The year's chart sheet, for each sensor with a day's lowest and highest
// temperature: their days over the year; the months' means of both and of
// their mean, with the months' rain; the rain cumulated over the year; the
// months' heating degree-days. The days from the day sheet's `columns`
// (its rows `rows`), the months from the months' sheet's `months`.
void WriteYearChartSheet(SheetWriter& sheet, lxw_workbook* workbook, const TYearTables& year,
                         const TDayRows& rows, const DayColumns& columns,
                         const std::vector<TMonthSheetBlock>& months);

}  // namespace resumemois
