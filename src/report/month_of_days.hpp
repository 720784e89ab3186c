#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace resumemois {

struct TCalendarDate {
  int Year;
  int Month;  // 1 to 12
  int Day;    // 1 to the month's length
};

struct TCalendarMonth {
  int Year;
  int Month;  // 1 to 12
};

// The number of days of a month of the Gregorian calendar.
int DaysInMonth(int year, int month);

// The day of a date "YYYY-MM-DD" from 1900 on (a spreadsheet's dates begin
// there); none for any other text, an impossible day such as 2023-02-29
// included.
std::optional<TCalendarDate> CalendarDate(std::string_view text);

// The month of the days: the calendar month that holds every date, when each
// is a calendar date; none when a date is not, when two months are met, and
// for no date at all.
std::optional<TCalendarMonth> MonthOfDays(std::span<const std::string_view> dates);

// "janvier" to "décembre" for 1 to 12.
std::string_view MonthName(int month);

// A workbook title of the days, after `lead` ("Relevés", "Bilan"):
// "<lead> de <mois> <année>" when the days are those of one month, otherwise
// "<lead> du <first date> au <last date>" with the dates as workbook texts;
// `lead` alone when there is no date.
std::string DaysTitle(std::string_view lead, std::span<const std::string_view> dates);

}  // namespace resumemois
