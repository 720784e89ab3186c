/*
 * Decides how the days of a table can be named together and puts that into French words. SheetDate
 * filters each day's date, and MonthOfDays and SpanOfDays build on it, giving up at the first day
 * without one. CalendarOfDays adds a test of order to MonthOfDays. DaysTitle tries the month
 * first, then the span, then the bare texts of the first and last day.
 */
#include "table/month_of_days.hpp"

#include "fields/workbook_text.hpp"

namespace resumemois {

namespace {

constexpr std::string_view MonthNames[MonthsInYear] = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};

std::optional<TDate> FromFirstSheetYear(std::optional<TDate> date) {
  if (date && date->Year >= FirstSheetYear) return date;
  return std::nullopt;
}

// "1er" for the first of the month, the number otherwise.
std::string DayInWords(int day) {
  return day == 1 ? std::string("1er") : std::to_string(day);
}

}  // namespace

std::optional<TDate> SheetDate(const DayTable& table, std::size_t day) {
  return FromFirstSheetYear(table.Date(day));
}

std::optional<TCalendarMonth> MonthOfDays(const DayTable& table) {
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
  // Still empty when the table has no day.
  return month;
}

std::optional<TCalendarMonth> CalendarOfDays(const DayTable& table) {
  const std::optional<TCalendarMonth> month = MonthOfDays(table);
  if (!month) return std::nullopt;
  for (std::size_t day = 1; day < table.DayCount(); ++day) {
    // Dereferencing is allowed because MonthOfDays found a date for every day. The month is
    // shared, so the day numbers alone decide: 3, 4, 4 and 3, 5, 4 both fail, while gaps such as
    // 3, 7 pass.
    if (table.Date(day)->Day <= table.Date(day - 1)->Day) return std::nullopt;
  }
  return month;
}

std::optional<TDateSpan> SpanOfDays(const DayTable& table) {
  std::optional<TDateSpan> span;
  for (std::size_t day = 0; day < table.DayCount(); ++day) {
    const std::optional<TDate> date = SheetDate(table, day);
    if (!date) return std::nullopt;
    if (!span) {
      // The first day opens the span at both ends, so a single day gives First equal to Last.
      // Later days may come in any order and widen it.
      span = TDateSpan{*date, *date};
    } else if (DayNumber(*date) < DayNumber(span->First)) {
      span->First = *date;
    } else if (DayNumber(*date) > DayNumber(span->Last)) {
      span->Last = *date;
    }
  }
  return span;
}

std::string_view MonthName(int month) {
  // `month` must be 1 to 12, as it indexes the names directly.
  return MonthNames[month - 1];
}

std::string OfMonth(int month) {
  // No month's name begins with an h, mute or not: the vowels decide.
  const std::string_view name = MonthName(month);
  // Only avril, août and octobre begin with a vowel.
  const bool vowel = name.starts_with('a') || name.starts_with('o');
  return (vowel ? "d'" : "de ") + std::string(name);
}

std::string SpanInWords(const TDateSpan& span) {
  const TDate& first = span.First;
  const TDate& last = span.Last;
  std::string words = "du " + DayInWords(first.Day);
  // The year is compared too: from 5 mai 2023 to 5 mai 2024 the month is the same, yet it must be
  // said at both ends.
  if (first.Year != last.Year || first.Month != last.Month) {
    words += ' ';
    words += MonthName(first.Month);
  }
  if (first.Year != last.Year) words += ' ' + std::to_string(first.Year);
  words += " au " + DayInWords(last.Day) + ' ';
  words += MonthName(last.Month);
  words += ' ' + std::to_string(last.Year);
  return words;
}

std::string DaysTitle(std::string_view lead, const DayTable& table) {
  const std::size_t count = table.DayCount();
  std::string title(lead);
  if (count == 0) return title;
  // Must come before the span, which would also succeed for the days of one month and give the
  // longer title.
  if (const std::optional<TCalendarMonth> month = MonthOfDays(table)) {
    return title + ' ' + OfMonth(month->Month) + ' ' + std::to_string(month->Year);
  }
  if (const std::optional<TDateSpan> span = SpanOfDays(table)) {
    return title + ' ' + SpanInWords(*span);
  }
  // Reached when some day has no sheet date; the texts are taken in table order, without comparing
  // them.
  return title + " du " + WorkbookText(table.DateText(0)) + " au " +
         WorkbookText(table.DateText(count - 1));
}

}  // namespace resumemois
