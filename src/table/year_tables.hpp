#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "fields/calendar.hpp"
#include "table/day_table.hpp"

namespace resumemois {

// The days of one calendar year, gathered from the exports of its months.
struct TYearTables {
  int Year = 0;
  // Every day of the year that an export holds, each date once, in calendar
  // order; the sensors of every export (one sensor for one title and kind),
  // in the order they are first met, each with the columns a day fills.
  DayTable Days;
  // Per calendar month (January first): its days, as a table of their own
  // with the columns they fill, as the month's own export would give them;
  // none for a month without a day.
  std::array<std::optional<DayTable>, MonthsInYear> Months;
};

// The year `year` from the exports' tables, given in the order of their
// months (none where there is no export). A day counts where its date
// belongs: a day of another year, or whose text names no date, is left out.
// A date that several exports hold is taken from the export of its own
// month when that one holds it, otherwise from the first export in the
// months' order; within one export, its first day of that date.
TYearTables GatherYear(int year, std::span<const std::optional<DayTable>> exports);

}  // namespace resumemois
