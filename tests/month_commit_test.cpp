// The month's files as they are put in place: the order of the calls that
// make the step safe on a file system that may reorder them (strace, on
// Linux), and a rename that fails, reported as itself (in process, on both
// systems).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fault_point.hpp"
#include "run/run.hpp"
#include "support/error_of.hpp"
#include "support/files.hpp"
#include "support/run_in_process.hpp"
#include "support/traced_calls.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using faults::TFileCall;

// The run in process in `folder`, told as the program would as a process.
TProcessResult RunInFolder(const fs::path& folder) {
  TRunOutcome outcome{std::nullopt, -1, ScriptedConsole()};
  outcome.Error = ErrorOf([&] { outcome.Status = Run(outcome.Console, folder.string()); });
  return EndedOf(outcome);
}

// The example month's files of a clean run in process.
const TReference& ExampleReference() {
  static const TReference reference = [] {
    const TempDir dir;
    const std::string exportText = ReadFile(ExampleFile(ExportName));
    WriteFile(dir.File(ExportName), exportText);
    EXPECT_EQ(RunInFolder(dir.Path()).exitStatus, 0);
    return ReferenceFrom(exportText, dir.Path());
  }();
  return reference;
}

// A rename into place that the system refuses (the report's temporary file
// taken away from under it just before, by another program): the run's
// failure is that rename's, and the run ends with the empty report and no
// workbook. A rename taken for done would be caught only by the check after
// it, which tells another fault.
TEST(MonthCommit, ARenameThatFailsIsReportedAsItself) {
  for (const bool olderPair : {true, false}) {
    SCOPED_TRACE(olderPair ? "beside an older pair" : "without older files");
    Month month(ExampleReference(), olderPair);
    month.Remember();
    const TempDir aside;
    bool moved = false;
    faults::Reset();
    faults::At(TFileCall::Rename, 1, [&] {
      std::error_code error;
      fs::rename(month.File(ReportTemporary), aside.File(ReportTemporary), error);
      moved = !error;
    });
    const TProcessResult ended = RunInFolder(month.Folder());
    faults::Reset();
    ASSERT_TRUE(moved);
    EXPECT_EQ(Message(ended), "EInOutError: File not found: " + ReportName);
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
  }
}

#ifndef _WIN32
// The older workbook's removal reaches the disk before the report is
// renamed over the older one, and both renames before the run ends: a file
// system that reorders its changes (vfat) could otherwise show the new
// report beside last month's workbook, or the older pair, after a power
// loss. strace shows the order of the calls.
TEST(MonthCommit, TheFolderIsSyncedAfterTheRemovalAndAfterTheRenames) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  Month month(ExampleReference());
  const std::string folder = fs::canonical(month.Folder()).string();
  const TTrace trace = TraceCalls(month.Folder(), {"unlink", "rename", "fsync"});
  ASSERT_EQ(trace.run.exitStatus, 0) << trace.run.err;
  const auto at = [&](const std::string& start) {
    for (std::size_t i = 0; i < trace.calls.size(); ++i) {
      if (trace.calls[i].line.rfind(start, 0) == 0) return i;
    }
    return trace.calls.size();
  };
  const auto folderSyncAfter = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from + 1; i < to && i < trace.calls.size(); ++i) {
      if (trace.calls[i].line.find("fsync(") == 0 &&
          trace.calls[i].line.find("<" + folder + ">)") != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  const std::size_t removal = at("unlink(\"" + WorkbookName + "\")");
  const std::size_t report = at("rename(\"" + ReportTemporary + "\", \"" + ReportName + "\")");
  const std::size_t workbook =
      at("rename(\"" + WorkbookTemporary + "\", \"" + WorkbookName + "\")");
  ASSERT_LT(removal, report);
  ASSERT_LT(report, workbook);
  ASSERT_LT(workbook, trace.calls.size());
  EXPECT_TRUE(folderSyncAfter(removal, report))
      << "the older workbook's removal is not synced before the report's rename";
  EXPECT_TRUE(folderSyncAfter(workbook, trace.calls.size()))
      << "the folder is not synced after the renames";
}
#endif

}  // namespace
}  // namespace resumemois
