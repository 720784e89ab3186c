#include "fields/calendar.hpp"

namespace resumemois {

namespace {

// Two decimal digits at `text[at]`, or -1.
int TwoDigits(std::string_view text, std::size_t at) {
  const char a = text[at];
  const char b = text[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

}  // namespace

int DaysInMonth(int year, int month) {
  constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return Lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool ParseDate(std::string_view text, TDate& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const int century = TwoDigits(text, 0);
  const int yearInCentury = TwoDigits(text, 2);
  const int month = TwoDigits(text, 5);
  const int day = TwoDigits(text, 8);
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

TDate NextDate(const TDate& date) {
  if (date.Day < DaysInMonth(date.Year, date.Month)) return {date.Year, date.Month, date.Day + 1};
  if (date.Month < 12) return {date.Year, date.Month + 1, 1};
  return {date.Year + 1, 1, 1};
}

}  // namespace resumemois
