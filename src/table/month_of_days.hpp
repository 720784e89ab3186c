#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fields/calendar.hpp"
#include "table/day_table.hpp"

namespace resumemois {

struct TCalendarMonth {
  int Year;
  int Month;  // 1 to 12
};

// A spreadsheet's dates begin with 1900: a day's date from then on is a date
// cell of the workbook, an earlier one (or a text that names no day) stays
// text.
inline constexpr int FirstSheetYear = 1900;

// The day's date as the workbook writes it: the table's date from
// FirstSheetYear on, none otherwise.
std::optional<TDate> SheetDate(const DayTable& table, std::size_t day);

// The month of the days: the calendar month that holds every day's sheet
// date; none when a day has no sheet date, when two months are met, and for
// no day at all.
std::optional<TCalendarMonth> MonthOfDays(const DayTable& table);

// The month whose calendar the day sheet shows, a row for each of its days:
// the month of the days, when their dates are also distinct and ascending.
std::optional<TCalendarMonth> CalendarOfDays(const DayTable& table);

// The span of the days: their earliest and latest sheet dates; none when a
// day has no sheet date, and for no day at all.
std::optional<TDateSpan> SpanOfDays(const DayTable& table);

// "janvier" to "décembre" for 1 to 12.
std::string_view MonthName(int month);

// "de mai", "d'avril": "de" and the month's name, elided before a vowel.
std::string OfMonth(int month);

// The span in words, the first of a month "1er", a year or a month said once
// when both ends share it: "du 1er au 15 mai 2024", "du 28 octobre au 3
// novembre 2024", "du 28 décembre 2024 au 3 janvier 2025".
std::string SpanInWords(const TDateSpan& span);

// A workbook title of the days, after `lead` ("Relevés", "Bilan"):
// "<lead> de mai 2024" (or "d'avril 2024") when the days are those of one
// month; "<lead> du 28 octobre au 3 novembre 2024" (SpanInWords) when every
// day has a sheet date; otherwise "<lead> du <first date> au <last date>" with
// the texts of the first and the last day as workbook texts; `lead` alone
// when there is no day.
std::string DaysTitle(std::string_view lead, const DayTable& table);

}  // namespace resumemois
