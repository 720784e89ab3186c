#include "report/month_of_days.hpp"

#include "fields/workbook_text.hpp"

namespace resumemois {

namespace {

constexpr std::string_view MonthNames[12] = {"janvier",   "février", "mars",     "avril",
                                             "mai",       "juin",    "juillet",  "août",
                                             "septembre", "octobre", "novembre", "décembre"};

std::optional<TDate> FromFirstSheetYear(std::optional<TDate> date) {
  if (date && date->Year >= FirstSheetYear) return date;
  return std::nullopt;
}

std::optional<TDate> TextDate(std::string_view text) {
  TDate date;
  if (!ParseDate(text, date)) return std::nullopt;
  return FromFirstSheetYear(date);
}

// The month of `count` dates, `dateOf(i)` the i-th one.
template <class DateOf>
std::optional<TCalendarMonth> MonthOf(std::size_t count, DateOf dateOf) {
  std::optional<TCalendarMonth> month;
  for (std::size_t i = 0; i < count; ++i) {
    const std::optional<TDate> date = dateOf(i);
    if (!date) return std::nullopt;
    if (!month) {
      month = TCalendarMonth{date->Year, date->Month};
    } else if (date->Year != month->Year || date->Month != month->Month) {
      return std::nullopt;
    }
  }
  return month;
}

std::string Title(std::string_view lead, std::optional<TCalendarMonth> month, std::size_t count,
                  std::string_view first, std::string_view last) {
  std::string title(lead);
  if (count == 0) return title;
  if (month) {
    title += " de ";
    title += MonthName(month->Month);
    title += ' ';
    title += std::to_string(month->Year);
  } else {
    title += " du " + WorkbookText(first) + " au " + WorkbookText(last);
  }
  return title;
}

}  // namespace

std::optional<TDate> SheetDate(const MonthTable& table, std::size_t day) {
  return FromFirstSheetYear(table.Date(day));
}

std::optional<TCalendarMonth> MonthOfDays(const MonthTable& table) {
  return MonthOf(table.DayCount(), [&](std::size_t day) { return SheetDate(table, day); });
}

std::optional<TCalendarMonth> MonthOfDays(std::span<const std::string_view> dates) {
  return MonthOf(dates.size(), [&](std::size_t i) { return TextDate(dates[i]); });
}

std::optional<TCalendarMonth> CalendarOfDays(const MonthTable& table) {
  const std::optional<TCalendarMonth> month = MonthOfDays(table);
  if (!month) return std::nullopt;
  for (std::size_t day = 1; day < table.DayCount(); ++day) {
    if (table.Date(day)->Day <= table.Date(day - 1)->Day) return std::nullopt;
  }
  return month;
}

std::string_view MonthName(int month) {
  return MonthNames[month - 1];
}

std::string DaysTitle(std::string_view lead, const MonthTable& table) {
  const std::size_t count = table.DayCount();
  if (count == 0) return std::string(lead);
  return Title(lead, MonthOfDays(table), count, table.DateText(0), table.DateText(count - 1));
}

std::string DaysTitle(std::string_view lead, std::span<const std::string_view> dates) {
  if (dates.empty()) return std::string(lead);
  return Title(lead, MonthOfDays(dates), dates.size(), dates.front(), dates.back());
}

}  // namespace resumemois
