#pragma once

#include <cstddef>
#include <limits>

#include "table/day_table.hpp"

namespace resumemois {

inline constexpr std::size_t NoDay = std::numeric_limits<std::size_t>::max();

// The figures of values over the days: those of a kept column for the month
// rows of the day sheet and for the bilan.
struct TColumnFigures {
  std::size_t Count = 0;  // the days that have a value
  double Min = 0;
  double Max = 0;
  double Sum = 0;
  std::size_t MinDay = NoDay;  // the first day, in the table's order, that holds Min
  std::size_t MaxDay = NoDay;  // and Max

  // Sum / Count; only when a day has a value.
  double Mean() const { return Sum / static_cast<double>(Count); }

  // Takes the value of `day`, the days coming in the table's order. The
  // extremes compare strictly, so that the first of equal days keeps them.
  void Add(std::size_t day, double value) {
    if (Count == 0 || value < Min) {
      Min = value;
      MinDay = day;
    }
    if (Count == 0 || value > Max) {
      Max = value;
      MaxDay = day;
    }
    Sum += value;
    ++Count;
  }
};

// The figures of kept column `column`: the numbers of its cells, the
// missing cells, texts and times left out.
TColumnFigures ColumnFigures(const DayTable& table, std::size_t column);

}  // namespace resumemois
