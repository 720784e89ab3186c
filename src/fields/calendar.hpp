#pragma once

#include <compare>
#include <cstddef>
#include <string_view>

namespace resumemois {

// The months of a year: January is month 1, December month MonthsInYear.
inline constexpr std::size_t MonthsInYear = 12;

// A day of the Gregorian calendar.
struct TDate {
  int Year = 0;
  int Month = 0;  // 1 to 12
  int Day = 0;    // 1 to the month's length

  // In calendar order.
  friend auto operator<=>(const TDate&, const TDate&) = default;
};

// The days from one date to another, both counted.
struct TDateSpan {
  TDate First;
  TDate Last;
};

// Whether the year has a 29 February: every fourth year, but not a century
// unless it is a fourth one.
bool IsLeapYear(int year);

// The days of a month of the year, 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);

// The days of the year: 365, 366 in a leap year.
int DaysInYear(int year);

// The days of the year before `date`: 0 for 1 January.
int DayOfYear(const TDate& date);

// Days since 0000-03-01 of the proleptic Gregorian calendar, so that the
// difference of two dates is the days between them.
long DayNumber(const TDate& date);

// The calendar day after `date`.
TDate NextDate(const TDate& date);

// Every day of a calendar month, and of a calendar year.
TDateSpan MonthSpan(int year, int month);
TDateSpan YearSpan(int year);

// The calendar days from the span's first to its last, both counted.
std::size_t SpanLength(const TDateSpan& span);

// A text "YYYY-MM-DD" that names a day of the calendar: ten bytes, digits
// and the two '-', a month from 01 to 12, a day that the month has (2024-02-29
// but not 2023-02-29, 2024-04-31 or 2024-13-01). False for every other text.
bool ParseDate(std::string_view text, TDate& date);

// A time of day "HH:MM" (00:00 to 23:59) as the minutes since midnight;
// false for every other text.
bool ParseTimeOfDay(std::string_view text, int& minuteOfDay);

}  // namespace resumemois
