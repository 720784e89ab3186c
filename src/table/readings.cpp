/*
 * Derives the record count that marks a day as cut short from the table's median day.
 */
#include "table/readings.hpp"

#include <algorithm>
#include <vector>

namespace resumemois {

double IncompleteBelow(const DayTable& table) {
  const std::size_t count = table.DayCount();
  if (count == 0) return 0;
  std::vector<std::size_t> records(count);
  for (std::size_t day = 0; day < count; ++day) records[day] = table.Records(day);
  const auto middle = records.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(records.begin(), middle, records.end());
  double median = static_cast<double>(*middle);
  // The lower middle value is the largest before `middle`: 10, 20, 24, 24 has median 22 and limit
  // 19.8.
  if (count % 2 == 0) {
    const double below = static_cast<double>(*std::max_element(records.begin(), middle));
    median = (median + below) / 2;
  }
  return IncompleteShare * median;
}

}  // namespace resumemois
