/*
 * Works out Gregorian dates in plain integers and reads dates and times of fixed width. The
 * leap-year rule reaches stepping, spans and parsing through DaysInMonth, while DayNumber counts
 * by a closed formula. Only the two parsers check a whole text, and they write their result only
 * on success; the other functions expect a valid date.
 */
#include "fields/calendar.hpp"

namespace resumemois {

namespace {

// Two decimal digits at `text[at]`, or -1.
int TwoDigits(std::string_view text, std::size_t at) {
  // Reads two bytes unchecked, so both parsers test the text's length before they call this.
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr int Lengths[MonthsInYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > static_cast<int>(MonthsInYear)) return 0;
  return Lengths[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int DaysInYear(int year) {
  return IsLeapYear(year) ? 366 : 365;
}

int DayOfYear(const TDate& date) {
  int day = 0;
  for (int month = 1; month < date.Month; ++month) day += DaysInMonth(date.Year, month);
  return day + date.Day - 1;
}

long DayNumber(const TDate& date) {
  // The year begins in March, so that a leap day ends it.
  const long year = date.Month <= 2 ? date.Year - 1 : date.Year;
  const long month = date.Month <= 2 ? date.Month + 9 : date.Month - 3;
  // With March as month 0, (153 * month + 2) / 5 is the days before the month: 31 for April (155 /
  // 5), 61 for May (308 / 5).
  return 365 * year + year / 4 - year / 100 + year / 400 + (153 * month + 2) / 5 + date.Day - 1;
}

TDate NextDate(const TDate& date) {
  if (date.Day < DaysInMonth(date.Year, date.Month)) return {date.Year, date.Month, date.Day + 1};
  if (date.Month < static_cast<int>(MonthsInYear)) return {date.Year, date.Month + 1, 1};
  return {date.Year + 1, 1, 1};
}

TDateSpan MonthSpan(int year, int month) {
  return {{year, month, 1}, {year, month, DaysInMonth(year, month)}};
}

TDateSpan YearSpan(int year) {
  const int december = static_cast<int>(MonthsInYear);
  return {{year, 1, 1}, {year, december, DaysInMonth(year, december)}};
}

// The span must not end before it begins, since a negative count would wrap to a huge one; a
// single day gives 1.
std::size_t SpanLength(const TDateSpan& span) {
  return static_cast<std::size_t>(DayNumber(span.Last) - DayNumber(span.First) + 1);
}

bool ParseDate(std::string_view text, TDate& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const int century = TwoDigits(text, 0);
  const int yearInCentury = TwoDigits(text, 2);
  const int month = TwoDigits(text, 5);
  const int day = TwoDigits(text, 8);
  // A month of 00 passes here, but DaysInMonth then gives 0 and any day exceeds it.
  if (century < 0 || yearInCentury < 0 || month < 0 || day < 1) return false;
  const int year = century * 100 + yearInCentury;
  if (day > DaysInMonth(year, month)) return false;
  date = {year, month, day};
  return true;
}

bool ParseTimeOfDay(std::string_view text, int& minuteOfDay) {
  if (text.size() != 5 || text[2] != ':') return false;
  const int hour = TwoDigits(text, 0);
  const int minute = TwoDigits(text, 3);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
  minuteOfDay = hour * 60 + minute;
  return true;
}

}  // namespace resumemois
