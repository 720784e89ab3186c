#pragma once

#include <xlsxwriter.h>

#include <cstddef>

#include "report/month_table.hpp"
#include "workbook/day_rows.hpp"
#include "workbook/sheet_writer.hpp"

namespace resumemois {

// Rows of the day sheet, counted from 0: four header rows, then the days,
// then the two month rows.
inline constexpr lxw_row_t TitleRow = 0;
inline constexpr lxw_row_t QuantityLabelRow = 1;
inline constexpr lxw_row_t StatisticLabelRow = 2;
inline constexpr lxw_row_t FirstDayRow = 4;
inline constexpr std::size_t HeaderRowCount = 4;
inline constexpr std::size_t MonthRowCount = 2;

// The last row of the days.
lxw_row_t LastDayRow(const MonthTable& table, const TDayRows& rows);
lxw_row_t LastDayRow(const MonthTable& table);  // of MonthDayRows

// The day sheet: the sensors' titles, the labels, a row per day (the
// columns of DayColumns), the month rows, the widths, the frozen header and its pages. Every row is
// written whole and in order, the title row first, as the library's constant-memory mode needs.
void WriteDaySheet(SheetWriter& sheet, const MonthTable& table, const TDayRows& rows);
void WriteDaySheet(SheetWriter& sheet, const MonthTable& table);  // of MonthDayRows

}  // namespace resumemois
