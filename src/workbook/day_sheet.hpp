#pragma once

#include <xlsxwriter.h>

#include <cstddef>

#include "report/month_table.hpp"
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

// The last row of the days: when the days stand in a calendar month, a row
// for each day of it; otherwise one for each day of the table.
lxw_row_t LastDayRow(const MonthTable& table);

// The day sheet: the sensors' titles, the labels, a row per day (the
// columns of DayColumns), the month rows, the widths, the frozen header and its pages. Every row is
// written whole and in order, the title row first, as the library's constant-memory mode needs.
void WriteDaySheet(SheetWriter& sheet, const MonthTable& table);

}  // namespace resumemois
