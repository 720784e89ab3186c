/*
 * Chooses between a calendar span and the table's own days; Calendar left unset is the fallback of
 * both functions.
 */
#include "workbook/day_rows.hpp"

#include <cstddef>

namespace resumemois {

TDayRows MonthDayRows(const MonthTable& table) {
  TDayRows rows;
  if (const std::optional<TCalendarMonth> month = CalendarOfDays(table)) {
    rows.Calendar = TDateSpan{{month->Year, month->Month, 1},
                              {month->Year, month->Month, DaysInMonth(month->Year, month->Month)}};
  }
  return rows;
}

TDayRows YearDayRows(const MonthTable& days, int year) {
  TDayRows rows;
  rows.TotalLabel = "Année";
  if (year < FirstSheetYear) return rows;
  // An empty table passes this loop and gets the whole year.
  for (std::size_t day = 0; day < days.DayCount(); ++day) {
    const std::optional<TDate> date = days.Date(day);
    if (!date || date->Year != year) return rows;
    // Equal dates stop here too, so a duplicate leaves Calendar unset.
    if (day > 0 && *date <= *days.Date(day - 1)) return rows;
  }
  rows.Calendar = TDateSpan{{year, 1, 1}, {year, 12, 31}};
  return rows;
}

}  // namespace resumemois
