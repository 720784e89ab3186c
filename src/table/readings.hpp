#pragma once

#include <cstddef>

#include "table/day_table.hpp"

namespace resumemois {

// A day is incomplete when it has fewer records than IncompleteShare of the
// median of the table's days' records (the mean of the two middle ones for
// an even number of days): a day cut short, whose figures are kept but
// marked.
inline constexpr double IncompleteShare = 0.9;

// The number of records under which a day of the table is incomplete; 0 for
// no day.
double IncompleteBelow(const DayTable& table);

inline bool IsIncomplete(const DayTable& table, std::size_t day, double below) {
  return static_cast<double>(table.Records(day)) < below;
}

}  // namespace resumemois
