#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "table/day_table.hpp"
#include "table/year_tables.hpp"

namespace resumemois {

// The most threads that read the year's exports at once: one per month.
inline constexpr unsigned MostReaderThreads = static_cast<unsigned>(MonthsInYear);

// The threads that read `exports` exports: as many as the machine runs at
// once, at most one per export and MostReaderThreads; at least one.
unsigned ReaderThreads(std::size_t exports);

// The exports of the year read into their tables, on `threads` threads, each
// export by one task with its own reader: the month's table, or the failure
// that stopped its reading (a RunError naming the export's file in
// `names`). Once a month has failed, no later month's reading begins: the
// first failure in month order is the same on any number of threads.
struct TMonthReads {
  std::array<std::optional<DayTable>, MonthsInYear> Tables;
  std::array<std::exception_ptr, MonthsInYear> Errors;
};
TMonthReads ReadExports(const std::array<InputFile*, MonthsInYear>& exports,
                        const std::array<std::string, MonthsInYear>& names, unsigned threads);

// One whole run of the year: the dialogue, every export of the year read,
// the workbook written, the closing message and the wait. Files are looked
// up in `folder` (the current directory when empty); `threads` readers, or
// ReaderThreads' number when 0. Gives the exit status; a failure throws
// RunError.
int RunYear(Console& console, const std::string& folder = {}, unsigned threads = 0);

}  // namespace resumemois
