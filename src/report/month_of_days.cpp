#include "report/month_of_days.hpp"

#include "report/workbook.hpp"

namespace resumemois {

namespace {

constexpr std::string_view MonthNames[12] = {"janvier",   "février", "mars",     "avril",
                                             "mai",       "juin",    "juillet",  "août",
                                             "septembre", "octobre", "novembre", "décembre"};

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
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return Lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<TCalendarDate> CalendarDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const int century = TwoDigits(text, 0);
  const int yearInCentury = TwoDigits(text, 2);
  const int month = TwoDigits(text, 5);
  const int day = TwoDigits(text, 8);
  if (century < 0 || yearInCentury < 0 || month < 1 || month > 12 || day < 1) {
    return std::nullopt;
  }
  const int year = century * 100 + yearInCentury;
  if (year < 1900 || day > DaysInMonth(year, month)) return std::nullopt;
  return TCalendarDate{year, month, day};
}

std::optional<TCalendarMonth> MonthOfDays(std::span<const std::string_view> dates) {
  std::optional<TCalendarMonth> month;
  for (std::string_view text : dates) {
    const std::optional<TCalendarDate> date = CalendarDate(text);
    if (!date) return std::nullopt;
    if (!month) {
      month = TCalendarMonth{date->Year, date->Month};
    } else if (date->Year != month->Year || date->Month != month->Month) {
      return std::nullopt;
    }
  }
  return month;
}

std::string_view MonthName(int month) {
  return MonthNames[month - 1];
}

std::string DaysTitle(std::string_view lead, std::span<const std::string_view> dates) {
  std::string title(lead);
  if (dates.empty()) return title;
  if (const std::optional<TCalendarMonth> month = MonthOfDays(dates)) {
    title += " de ";
    title += MonthName(month->Month);
    title += ' ';
    title += std::to_string(month->Year);
  } else {
    title += " du " + WorkbookText(dates.front()) + " au " + WorkbookText(dates.back());
  }
  return title;
}

}  // namespace resumemois
