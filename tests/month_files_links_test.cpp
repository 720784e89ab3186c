// The month's two files with links where the built program writes, as a process
// on real files: a link at every name it writes, the export at one of those
// names, a link swapped in at a temporary name while the run writes (that run
// in process, held by the fault point until the swapper has put a link in
// place), a name that still stands when the run creates its file there. Whatever happens, a
// run ends in one of two states: status 0 with the report and a complete
// workbook, or status 217 with an empty report and no workbook (a failure
// before anything changed leaves the older pair as it was; a link that a
// rename put at a month's name is left there as it is); nothing else is
// left in the folder, and the export and every other file keep their bytes.
#if defined(__linux__)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "month_files_support.hpp"
#include "platform/fault_point.hpp"
#include "run/part_files.hpp"
#include "run/run.hpp"
#include "support/error_of.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/traced_calls.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
// The test support, the two states and their checker (two_states.hpp), what
// the tests of the month's files share (month_files_support.hpp).
using namespace testing;

// What stops a run whose export is also the file at `name`, one the run
// writes, removes or renames.
std::string ExportItselfMessage(const std::string& name) {
  const std::string what = name == ReportName     ? "Report"
                           : name == WorkbookName ? "Workbook"
                                                  : "Temporary file";
  return "EInOutError: " + what + " \"" + name + "\" is the export file itself";
}

// ---------------------------------------------------------------------------
// Links at every name the program writes, to the export and to a file
// outside the folder: removed or replaced, never written through. A folder
// at one of those names stops the run before anything changes.

TEST(MonthFiles, ALinkAtANameItWritesIsNeverWrittenThrough) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  enum What { SymbolicLink, HardLink, Folder };
  int cases = 0;
  for (const std::string& name : {ReportTemporary, WorkbookTemporary, ReportName, WorkbookName}) {
    for (const What what : {SymbolicLink, HardLink, Folder}) {
      for (const bool toExport : {true, false}) {
        if (what == Folder && !toExport) continue;
        SCOPED_TRACE(name +
                     (what == Folder     ? " a folder"
                      : what == HardLink ? " hard link to "
                                         : " symbolic link to ") +
                     (what == Folder ? ""
                      : toExport     ? "the export"
                                     : "the outside file"));
        Month month(reference);
        fs::remove(month.File(name));
        const std::string target = toExport ? month.File(ExportName) : month.OutsideFile();
        if (what == Folder) {
          ASSERT_TRUE(fs::create_directory(month.File(name)));
          WriteFile(month.File(name) + "/inside", "a file in the folder");
        } else {
          ASSERT_EQ((what == HardLink ? link : symlink)(target.c_str(), month.File(name).c_str()),
                    0);
        }
        month.Remember();
        const TProcessResult ended = RunProgramIn(month.Folder());
        const TVerdict verdict = Judge(ended, month);
        if (what == Folder) {
          const bool report = name == ReportName || name == ReportTemporary;
          EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
          EXPECT_EQ(Message(ended),
                    "EInOutError: Access denied: " + (report ? ReportName : WorkbookName));
          EXPECT_EQ(ReadFile(month.File(name) + "/inside"), "a file in the folder");
        } else if (toExport && (name == ReportName || what == HardLink)) {
          // The report's rename would make the export's name lead to the
          // report; a hard link is a name of the export as much as its own.
          EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
          EXPECT_EQ(Message(ended), ExportItselfMessage(name));
        } else {
          EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
        }
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 20);
}

// The export is the file at one of the month's names, its own name a link
// there (symbolic) or a second name of it (hard): the run would remove or
// rename over the export's bytes. It stops before anything changes.
TEST(MonthFiles, AnExportAtANameOfTheMonthStopsTheRunBeforeAnythingChanges) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const std::string partFile = PartFilePrefix(WorkbookName) + "Ab3dE6gH9j";
  ASSERT_TRUE(IsWorkbookPartFile(partFile, WorkbookName));
  for (const std::string& name :
       {ReportName, WorkbookName, ReportTemporary, WorkbookTemporary, partFile}) {
    for (const bool symbolic : {true, false}) {
      SCOPED_TRACE(name + (symbolic ? ", the export's name a symbolic link to it"
                                    : ", a hard link of the export"));
      Month month(reference);
      fs::remove(month.File(name));
      if (symbolic) {
        fs::rename(month.File(ExportName), month.File(name));
        fs::create_symlink(name, month.File(ExportName));
      } else {
        fs::create_hard_link(month.File(ExportName), month.File(name));
      }
      month.Remember();
      const TProcessResult ended = RunProgramIn(month.Folder());
      const TVerdict verdict = Judge(ended, month);
      EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
      EXPECT_EQ(Message(ended), ExportItselfMessage(name));
      EXPECT_TRUE(ReadFile(month.File(ExportName)) == reference.exportText);
    }
  }
}

// ---------------------------------------------------------------------------
// A link swapped in at a temporary name while the run writes its files, by
// another thread in a tight loop (as another user could in a folder open to
// others): to the export in some runs, to the outside file in others,
// blindly over whatever stands there or each time the run's own file stands
// there. Each file goes only to the file the run created, and each rename is
// checked to have put that file in place, so neither is ever written; the
// run ends with the pair written, or emptied when it finds the name taken or
// its file gone from it (or, at the report's name, with nothing changed when
// the link stands there as the run creates its first file). A link that a
// rename put at a month's name, from the temporary name, is the other
// user's: it stays there, as it is, and the run ends with 217.

// Puts a symbolic link to `target` at `name` again and again, replacing what
// stands there (only a regular file, when `overFilesOnly`), until stopped.
// The run waits for it once (AwaitASwap), so that it has put a link in place
// whatever time the scheduler gives it.
class LinkRacer {
 public:
  LinkRacer(const std::string& target, const std::string& name, bool overFilesOnly)
      : thread_([this, target, name, overFilesOnly] {
          const std::string side = side_.File("link");
          while (!stop_) {
            struct stat info {};
            if (overFilesOnly && (lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
              continue;
            }
            unlink(side.c_str());
            if (symlink(target.c_str(), side.c_str()) == 0 &&
                rename(side.c_str(), name.c_str()) == 0) {
              ++swaps_;
            }
          }
        }) {}
  ~LinkRacer() { Stop(); }
  LinkRacer(const LinkRacer&) = delete;
  LinkRacer& operator=(const LinkRacer&) = delete;
  // Returns once it has put a link in place, at least.
  void AwaitASwap() const {
    while (swaps_ == 0) std::this_thread::yield();
  }
  // Stops it and gives the number of links it put in place.
  long Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return swaps_;
  }

 private:
  TempDir side_;  // where each link is made, before its rename
  std::atomic<bool> stop_ = false;
  std::atomic<long> swaps_ = 0;
  std::thread thread_;
};

// The run in process in `folder`, told as the program would as a process.
TProcessResult RunInFolder(const fs::path& folder) {
  TRunOutcome outcome{std::nullopt, -1, ScriptedConsole()};
  outcome.Error = ErrorOf([&] { outcome.Status = Run(outcome.Console, folder.string()); });
  return EndedOf(outcome);
}

TEST(MonthFiles, ALinkSwappedInAtATemporaryNameIsNeverWrittenThrough) {
  const TReference example = CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt")));
  const TReference longRun = CleanRun(LongRunExport());
  for (const std::string& name : {ReportTemporary, WorkbookTemporary}) {
    for (const TReference* reference : {&example, &longRun}) {
      for (int run = 0; run < (reference == &example ? 16 : 2); ++run) {
        const bool toExport = run % 2 == 0;
        const bool olderPair = run % 4 < 2;
        const bool overFilesOnly = reference == &longRun || run % 8 < 4;
        SCOPED_TRACE(name + ", " + (reference == &example ? "the example month" : "a long run") +
                     ", run " + std::to_string(run) + ", links to " +
                     (toExport ? "the export" : "the outside file") +
                     (overFilesOnly ? " over the run's file" : " over anything") +
                     (olderPair ? ", an older pair" : ""));
        Month month(*reference, olderPair);
        month.Remember();
        const std::string temporary = month.File(name);
        TProcessResult ended;
        long swaps = 0;
        {
          LinkRacer racer(toExport ? month.File(ExportName) : month.OutsideFile(), temporary,
                          overFilesOnly);
          // The run (in process, for the fault point) waits at the first
          // creation of a file that finds a regular file at the racer's name,
          // the run's own, until the racer has put a link in place: every
          // run meets a link at least once, on a loaded machine too.
          std::function<void()> gate = [&] {
            struct stat info {};
            if (lstat(temporary.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
              racer.AwaitASwap();
            } else {
              faults::At(faults::TFileCall::Create, 1, gate);
            }
          };
          faults::Reset();
          faults::At(faults::TFileCall::Create, 1, gate);
          ended = RunInFolder(month.Folder());
          faults::Reset();
          swaps = racer.Stop();
        }
        EXPECT_GT(swaps, 0);
        // The racer's last link; a file there would be the run's, left behind.
        struct stat info {};
        if (lstat(temporary.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
          unlink(temporary.c_str());
        }
        const TVerdict verdict = Judge(ended, month);
        if (verdict.end == TEnd::Untouched && name == ReportTemporary) {
          EXPECT_EQ(Message(ended), "EInOutError: File exists: " + ReportName);
        } else if (verdict.end == TEnd::Foreign) {
          const std::string at = name == ReportTemporary ? ReportName : WorkbookName;
          EXPECT_EQ(fs::read_symlink(month.File(at)).string(),
                    toExport ? month.File(ExportName) : month.OutsideFile());
        } else {
          EXPECT_TRUE(verdict.end == TEnd::Written || verdict.end == TEnd::Emptied) << verdict;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// A name that still stands when the run creates its file there: a hard link
// to the outside file at the report's temporary name, which no removal from
// the first of that name on takes away while each says it did (ENOENT,
// strace). The creation is exclusive: the run stops, nothing written.

TEST(MonthFiles, ANameThatStillStandsAtItsCreationIsNeverWrittenThrough) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const Calls calls = CountCalls(reference, "unlink");
  std::size_t first = 0;
  while (first < calls.lines.size() &&
         calls.lines[first].rfind("unlink(\"" + ReportTemporary + "\")", 0) != 0) {
    ++first;
  }
  ASSERT_LT(first, calls.lines.size());
  for (const bool olderPair : {true, false}) {
    SCOPED_TRACE(olderPair ? "beside an older pair" : "without older files");
    Month month(reference, olderPair);
    fs::create_hard_link(month.OutsideFile(), month.File(ReportTemporary));
    month.Remember();
    const TProcessResult ended = testing::RunWithFaultAt(month.Folder(), "unlink", "error=ENOENT",
                                                         calls.numbers[first], true);
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended), "EInOutError: File exists: " + ReportName);
  }
}

}  // namespace
}  // namespace resumemois
#endif
