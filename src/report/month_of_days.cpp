/*
 * Decides whether the days of a table belong to one calendar month, and words the titles
 * accordingly. MonthOfDays reads each date through SheetDate; CalendarOfDays then also asks for
 * ascending days, and DaysTitle names the month or else the first and last dates.
 */
#include "report/month_of_days.hpp"

#include "fields/workbook_text.hpp"

namespace resumemois {

namespace {

constexpr std::string_view MonthNames[12] = {"janvier",   "février", "mars",     "avril",
                                             "mai",       "juin",    "juillet",  "août",
                                             "septembre", "octobre", "novembre", "décembre"};

// An earlier year is treated as no date at all, so a single such day makes MonthOfDays give none.
std::optional<TDate> FromFirstSheetYear(std::optional<TDate> date) {
  if (date && date->Year >= FirstSheetYear) return date;
  return std::nullopt;
}

std::string Title(std::string_view lead, std::optional<TCalendarMonth> month,
                  std::string_view first, std::string_view last) {
  std::string title(lead);
  if (month) {
    title += " de ";
    title += MonthName(month->Month);
    title += ' ';
    title += std::to_string(month->Year);
  } else {
    // These are the first and last rows of the table, not the earliest and latest dates.
    title += " du " + WorkbookText(first) + " au " + WorkbookText(last);
  }
  return title;
}

}  // namespace

std::optional<TDate> SheetDate(const MonthTable& table, std::size_t day) {
  return FromFirstSheetYear(table.Date(day));
}

std::optional<TCalendarMonth> MonthOfDays(const MonthTable& table) {
  // Set by the first day and then matched by the others; it stays empty for a table without days.
  std::optional<TCalendarMonth> month;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const std::optional<TDate> date = SheetDate(table, day);
    if (!date) return std::nullopt;
    if (!month) {
      month = TCalendarMonth{date->Year, date->Month};
    } else if (date->Year != month->Year || date->Month != month->Month) {
      return std::nullopt;
    }
  }
  return month;
}

std::optional<TCalendarMonth> CalendarOfDays(const MonthTable& table) {
  const std::optional<TCalendarMonth> month = MonthOfDays(table);
  if (!month) return std::nullopt;
  for (std::size_t day = 1; day < table.DayCount(); ++day) {
    // Equal days are refused too: 3, 5, 5 gives none, as the day sheet has one row per day of the
    // month. MonthOfDays has already found every date, which the dereferences rely on.
    if (table.Date(day)->Day <= table.Date(day - 1)->Day) return std::nullopt;
  }
  return month;
}

std::string_view MonthName(int month) {
  // The month must be 1 to 12; nothing checks it here.
  return MonthNames[month - 1];
}

std::string DaysTitle(std::string_view lead, const MonthTable& table) {
  const std::size_t count = table.DayCount();
  if (count == 0) return std::string(lead);
  return Title(lead, MonthOfDays(table), table.DateText(0), table.DateText(count - 1));
}

}  // namespace resumemois
