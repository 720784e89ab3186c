#pragma once

#include <optional>
#include <string_view>

#include "fields/calendar.hpp"
#include "report/month_of_days.hpp"
#include "report/month_table.hpp"

namespace resumemois {

// The rows of the days: when Calendar is set, a row for each of its days
// (the table's dates distinct, ascending and within it), a day without
// readings showing its date alone; otherwise one for each day of the table.
// The row of the days' totals after them says TotalLabel.
struct TDayRows {
  std::optional<TDateSpan> Calendar;
  std::string_view TotalLabel = "Mois";
};

// The month's: the calendar month of CalendarOfDays, when there is one.
TDayRows MonthDayRows(const MonthTable& table);
// The year's: every day of calendar year `year`, when the table's days are
// the year's distinct and ascending and the year is one of sheet dates.
TDayRows YearDayRows(const MonthTable& days, int year);

}  // namespace resumemois
