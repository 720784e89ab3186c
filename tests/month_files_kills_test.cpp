// The month's two files when SIGKILL ends a run, with the built program as
// a process on real files: at random moments of a long run, and as each
// rename is entered (strace). The folder holds the older files or the new
// ones, never a mix, and a normal run then puts the new pair in place.
#if defined(__linux__)
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "month_files_support.hpp"
#include "run/part_files.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/seed.hpp"
#include "support/traced_calls.hpp"
#include "support/zip.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
// The test support, the two states and their checker (two_states.hpp), what
// the tests of the month's files share (month_files_support.hpp).
using namespace testing;

// ---------------------------------------------------------------------------
// SIGKILL at random moments of a long run, beside an older pair: the
// report is the older one or the new one, never a part; the workbook the
// older one, the new one or none, and never of another run than the report.
// A normal run then puts the new pair in place and leaves nothing else.

// Why the folder of a run killed beside an older pair holds neither the
// older files nor the new ones ("" when it holds one or the other), and
// whether its report is the new one.
std::string KilledRunDiffers(const Month& month, bool& newReport) {
  const TSnapshot now = Take(month.Folder());
  const TReference& reference = month.Expected();
  newReport = false;
  if (!month.OutsideUnchanged()) return "the outside file changed";
  if (!now.count(ExportName) || now.at(ExportName) != month.Before().at(ExportName)) {
    return "the export changed";
  }
  for (const auto& [name, entry] : now) {
    // A part file of the library's, between its creation and its removal.
    const bool libraryPart = IsWorkbookPartFile(name, WorkbookName);
    if (name != ExportName && name != ReportName && name != WorkbookName &&
        name != ReportTemporary && name != WorkbookTemporary && !libraryPart) {
      return "left behind: " + name;
    }
  }
  if (!now.count(ReportName)) return "no report";
  const std::string& report = now.at(ReportName).content;
  newReport = report == reference.report;
  if (!newReport && report != OlderReport) {
    return "a report of " + std::to_string(report.size()) + " bytes";
  }
  if (!now.count(WorkbookName)) return "";
  const std::string& workbook = now.at(WorkbookName).content;
  if (workbook == OlderWorkbook) return newReport ? "the new report beside the older workbook" : "";
  std::map<std::string, std::string> members;
  if (const std::string why = ReadZip(workbook, members); !why.empty()) return "workbook: " + why;
  if (Comparable(members) != reference.workbook) return "not the new workbook";
  return newReport ? "" : "the new workbook beside the older report";
}

TEST(MonthFiles, AKillAtAnyMomentLeavesTheOlderFilesOrTheNewOnes) {
  const TReference reference = CleanRun(LongRunExport());
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(reference.runTime);
  const testing::TestSeed seed;
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed.Value()));
  std::uniform_int_distribution<long long> moment(runTime.count() / 50, runTime.count());
  Month month(reference);
  int olderKept = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::chrono::microseconds delay(moment(random));
    SCOPED_TRACE("SIGKILL after " + std::to_string(delay.count() / 1000) + " ms of a " +
                 std::to_string(runTime.count() / 1000) + " ms run");
    month.PutOlderPair();
    month.Remember();
    {
      ProgramRun run(month.Folder());
      std::this_thread::sleep_for(delay);
      kill(run.Pid(), SIGKILL);
      run.Wait();
    }
    bool newReport = false;
    EXPECT_EQ(KilledRunDiffers(month, newReport), "");
    if (!newReport) ++olderKept;

    month.Remember();
    const TVerdict verdict = Judge(RunProgramIn(month.Folder()), month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
  // Most kills land in the middle of the run: some leave the older pair.
  EXPECT_GT(olderKept, 0);
}

// ---------------------------------------------------------------------------
// SIGKILL as each rename of a run is entered (strace), the ones before it
// done, beside an older pair: the report goes in place first, after the older
// workbook's removal, so that the folder holds the older report (the
// workbook removed) or the new report alone, never one new file beside the
// other's older one.

TEST(MonthFiles, AKillAtEachRenameLeavesTheOlderPairTheNewReportOrTheNewPair) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const Calls calls = CountCalls(reference, "rename");
  ASSERT_EQ(calls.lines.size(), 2u);
  for (std::size_t k = 0; k < calls.lines.size(); ++k) {
    SCOPED_TRACE("SIGKILL at " + calls.lines[k]);
    Month month(reference);
    month.Remember();
    const TProcessResult ended =
        testing::RunWithFaultAt(month.Folder(), "rename", "signal=SIGKILL", calls.numbers[k]);
    EXPECT_EQ(ended.signal, SIGKILL);
    bool newReport = false;
    EXPECT_EQ(KilledRunDiffers(month, newReport), "");
    EXPECT_EQ(newReport, k > 0);
    EXPECT_FALSE(fs::exists(month.File(WorkbookName)));
    month.Remember();
    const TVerdict verdict = Judge(RunProgramIn(month.Folder()), month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
}

}  // namespace
}  // namespace resumemois
#endif
