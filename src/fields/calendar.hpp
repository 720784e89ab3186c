#pragma once

#include <compare>
#include <string_view>

namespace resumemois {

// A day of the Gregorian calendar.
struct TDate {
  int Year = 0;
  int Month = 0;  // 1 to 12
  int Day = 0;    // 1 to the month's length

  // In calendar order.
  friend auto operator<=>(const TDate&, const TDate&) = default;
};

// The days of a month of the year, 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);

// The calendar day after `date`.
TDate NextDate(const TDate& date);

// A text "YYYY-MM-DD" that names a day of the calendar: ten bytes, digits
// and the two '-', a month from 01 to 12, a day that the month has (2024-02-29
// but not 2023-02-29, 2024-04-31 or 2024-13-01). False for every other text.
bool ParseDate(std::string_view text, TDate& date);

// A time of day "HH:MM" (00:00 to 23:59) as the minutes since midnight;
// false for every other text.
bool ParseTimeOfDay(std::string_view text, int& minuteOfDay);

}  // namespace resumemois
