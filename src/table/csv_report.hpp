#pragma once

#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "table/day_table.hpp"

namespace resumemois {

// The lines of the report, each without its line end: the sensor titles,
// dashes, the quantity, statistic and unit labels, dashes again, then one
// line per day. Every cell is followed by ';'; the date column is ten
// characters wide, the others six (sensor titles and longer values stand as
// they are). Each sensor's title stands over its first kept column.
class ReportLines {
 public:
  explicit ReportLines(const DayTable& table) : table_(table) {}

  std::size_t Count() const { return HeaderLineCount + table_.DayCount(); }
  // Line `line` (from 0), replacing the text of `out`.
  void Line(std::size_t line, std::string& out) const;

  static constexpr std::size_t HeaderLineCount = 6;

 private:
  const DayTable& table_;
};

// Writes every line of the report, each ending CR LF.
void WriteReport(OutputFile& file, const DayTable& table);

}  // namespace resumemois
