// The month's two files under the file-size limit, with the built program as a
// process on real files: the limit swept across the sizes of every file the run
// writes. Whatever happens, a run ends in one of two states: status 0 with the
// report and a complete workbook, or status 217 with an empty report and no
// workbook (a failure before anything changed leaves the older pair as it was);
// nothing else is left in the folder, and the export and every other file keep
// their bytes.
#if defined(__linux__)
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>

#include "month_files_support.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

// The test support, the two states and their checker (two_states.hpp), what
// the tests of the month's files share (month_files_support.hpp).
using namespace testing;

// ---------------------------------------------------------------------------
// The file-size limit (ulimit -f) across the sizes of the report, of each
// part of the workbook (the library writes them as files in the folder) and
// of the workbook itself: below the size of any file of the run, the run
// fails naming the file it was writing; from the largest on, it writes both.

void SweepTheSizeLimit(const TReference& reference, std::size_t step) {
  // The compressed workbook's size changes by a byte or so with the time
  // written in its properties: within this of it, either end is right.
  constexpr std::size_t Margin = 64;
  const std::size_t workbook = reference.workbookSize;
  // The files written whole: the report and the parts of the workbook.
  std::set<std::size_t> sizes = {reference.report.size()};
  for (const auto& [name, content] : reference.workbook) sizes.insert(content.size());
  const std::size_t largestPart = *sizes.rbegin();
  std::set<std::size_t> limits = {workbook - Margin - 1, workbook + Margin};
  for (std::size_t size : sizes) {
    if (size > 1) limits.insert(size - 1);
    limits.insert(size);
  }
  for (std::size_t limit = 256; step > 0 && limit < std::max(largestPart, workbook) + 2 * step;
       limit += step) {
    limits.insert(limit);
  }
  for (std::size_t limit : limits) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    Month month(reference);
    month.Remember();
    TLaunch how;
    how.limits = {{RLIMIT_FSIZE, limit}};
    const TProcessResult ended = RunProgramIn(month.Folder(), how);
    const TVerdict verdict = Judge(ended, month);
    if (reference.report.size() > limit) {
      EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
      EXPECT_EQ(Message(ended), "EInOutError: Disk Full: " + ReportName);
    } else if (largestPart > limit || workbook > limit + Margin) {
      EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
      EXPECT_EQ(Message(ended), "EInOutError: Disk Full: " + WorkbookName);
    } else if (limit >= workbook + Margin) {
      EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
    } else {
      EXPECT_TRUE(verdict.end == TEnd::Written ||
                  (verdict.end == TEnd::Emptied &&
                   Message(ended) == "EInOutError: Disk Full: " + WorkbookName))
          << verdict;
    }
  }
}

TEST(MonthFiles, TheFileSizeLimitAcrossTheSizesOfEveryFile) {
  SweepTheSizeLimit(CleanRun(ReadFile(DataFile("four_kinds.txt"))), 512);
}

TEST(MonthFiles, TheFileSizeLimitAcrossTheSizesOfTheExampleMonthsFiles) {
  SweepTheSizeLimit(CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt"))), 0);
}

}  // namespace
}  // namespace resumemois
#endif
