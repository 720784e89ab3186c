// The month's two files with the built program as a process on real files: two
// runs at once, the export replaced while a run holds the month's lock, a
// folder the user cannot write, append-only or immutable files and folders,
// another user's older file in a sticky folder. Whatever happens, a run ends in
// one of two states: status 0 with the report and a complete workbook, or
// status 217 with an empty report and no workbook (a failure before anything
// changed leaves the older pair as it was); nothing else is left in the folder,
// and the export and every other file keep their bytes.
//
// The other faults of the month's files have a file each: links
// (month_files_links_test.cpp), the file-size limit
// (month_files_size_limit_test.cpp), one failing call at a time
// (month_files_failed_calls_test.cpp), SIGKILL (month_files_kills_test.cpp) and
// handled signals (month_files_signals_test.cpp).
#if defined(__linux__)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "month_files_support.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/scripted_console.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
// The test support, the two states and their checker (two_states.hpp), what
// the tests of the month's files share (month_files_support.hpp).
using namespace testing;

// ---------------------------------------------------------------------------
// Two runs of the same month started together in one folder: the second
// waits for the first, both end with status 0, and the folder holds the
// complete pair alone.

void TwoRunsAtOnce(const TReference& reference, int times) {
  for (int attempt = 0; attempt < times; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Month month(reference);
    month.Remember();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    TLaunch how;
    how.gate = gate[0];
    std::optional<TProcessResult> first, second;
    {
      ProgramRun one(month.Folder(), how);
      ProgramRun other(month.Folder(), how);
      close(gate[0]);
      close(gate[1]);
      first = one.Wait();
      second = other.Wait();
    }
    for (const TProcessResult& ended : {*first, *second}) {
      EXPECT_EQ(ended.exitStatus, 0) << ended.err;
      EXPECT_EQ(ended.out, testing::NormalTranscript);
    }
    const TVerdict verdict = Judge(*second, month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
}

TEST(MonthFiles, TwoRunsAtOnceOfTheExampleMonth) {
  TwoRunsAtOnce(CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt"))), 20);
}

TEST(MonthFiles, TwoRunsAtOnceOfALongRun) {
  TwoRunsAtOnce(CleanRun(LongRunExport()), 3);
}

// ---------------------------------------------------------------------------
// The export renamed over (a copy put at its name) while a run holds the
// month's lock, stopped: a second run started then opens the new file, and
// still waits for the first. Both write the pair.

TEST(MonthFiles, TheExportReplacedWhileARunHoldsTheLockStillMakesTheNextRunWait) {
  const TReference reference = CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt")));
  Month month(reference);
  const fs::path folder = fs::canonical(month.Folder());
  struct stat info {};
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    std::optional<ProgramRun> first(std::in_place, month.Folder());
    // The run holds the lock from before its first file on.
    while (stat((folder / ReportTemporary).c_str(), &info) != 0 && !first->HasEnded()) {
      sched_yield();
    }
    if (!first->Stop()) continue;
    caught = true;
    WriteFile(month.File("copy"), reference.exportText);
    ASSERT_EQ(rename(month.File("copy").c_str(), month.File(ExportName).c_str()), 0);
    month.Remember();
    ProgramRun second(month.Folder());
    // Waiting: a blocked lock of its own in the system's list, or ended.
    const std::string waiter = " " + std::to_string(second.Pid()) + " ";
    bool waits = false;
    while (!waits && !second.HasEnded()) {
      std::ifstream locks("/proc/locks");
      for (std::string line; std::getline(locks, line);) {
        waits = waits ||
                (line.find("->") != std::string::npos && line.find(waiter) != std::string::npos);
      }
      sched_yield();
    }
    EXPECT_TRUE(waits) << "the second run did not wait for the first";
    kill(first->Pid(), SIGCONT);
    const TProcessResult firstEnd = first->Wait();
    EXPECT_EQ(firstEnd.exitStatus, 0) << firstEnd.err;
    const TVerdict verdict = Judge(second.Wait(), month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
  EXPECT_TRUE(caught) << "no run was caught holding its lock";
}

// ---------------------------------------------------------------------------
// A folder the user can read but not write, run as an ordinary user
// (nobody, when the tests run as root): the run stops before anything
// changes, naming the report.

// The program run as an ordinary user: a copy that nobody can reach,
// wherever the build stands.
struct NobodysProgram {
  NobodysProgram() {
    const fs::path program = folder.Path() / "resume-mois";
    fs::copy_file(RESUME_MOIS_EXE, program);
    const fs::perms readAndRun = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
    fs::permissions(folder.Path(), readAndRun, fs::perm_options::replace);
    fs::permissions(program, readAndRun, fs::perm_options::replace);
    how.asNobody = true;
    how.program = program.string();
  }
  TempDir folder;
  TLaunch how;
};

TEST(MonthFiles, AReadOnlyFolderStopsTheRunBeforeAnythingChanges) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const struct {
    const char* what;
    bool olderPair;
    bool staleTemporary;
    std::string message;
  } cases[] = {
      {"an older pair", true, false, "Access denied: " + ReportName},
      {"the export alone", false, false, "Access denied: " + ReportName},
      {"an older pair and a killed run's workbook", true, true, "Access denied: " + WorkbookName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Month month(reference, c.olderPair);
    if (c.staleTemporary) WriteFile(month.File(WorkbookTemporary), "PK a killed run's workbook");
    fs::permissions(month.Folder(), fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(month.Folder(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    month.Remember();
    const NobodysProgram nobody;
    const TProcessResult ended = RunProgramIn(month.Folder(), nobody.how);
    if (ended.exitStatus == 127) {
      GTEST_SKIP() << "nobody cannot run the program (a folder of the temporary folder's path is "
                      "closed to it)";
    }
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended), "EInOutError: " + c.message);
  }
}

// ---------------------------------------------------------------------------
// An attribute of a file or folder (append-only, immutable: root can set them
// where the file system has them), set while it lives and taken off before
// the folder is removed, whatever happens.

class ScopedAttribute {
 public:
  ScopedAttribute(const fs::path& path, int attribute)
      : fd_(open(path.c_str(), O_RDONLY)), attribute_(attribute) {
    if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) {
      why_ = std::string("this file system has no attributes: ") + std::strerror(errno);
      return;
    }
    flags_ |= attribute_;
    if (ioctl(fd_, FS_IOC_SETFLAGS, &flags_) != 0) {
      why_ = std::string(
                 "the attribute cannot be set (it takes root and a file system that has "
                 "it): ") +
             std::strerror(errno);
    }
  }
  ~ScopedAttribute() {
    if (fd_ < 0) return;
    flags_ &= ~attribute_;
    ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    close(fd_);
  }
  ScopedAttribute(const ScopedAttribute&) = delete;
  ScopedAttribute& operator=(const ScopedAttribute&) = delete;
  // Why it could not be set; "" when it is.
  const std::string& Why() const { return why_; }

 private:
  int fd_;
  int attribute_;
  int flags_ = 0;
  std::string why_;
};

// ---------------------------------------------------------------------------
// A folder where files can be created but not removed (append-only, which
// root can set): the run stops before anything changes, naming the report,
// and leaves one empty trial file, where each temporary file of each run
// would stay; a later run stops at that file and adds none.

TEST(MonthFiles, AnAppendOnlyFolderStopsTheRunWithOneTrialFileLeft) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  for (const bool olderPair : {true, false}) {
    SCOPED_TRACE(olderPair ? "beside an older pair" : "without older files");
    Month month(reference, olderPair);
    month.Remember();
    const ScopedAttribute appendOnly(month.Folder(), FS_APPEND_FL);
    if (!appendOnly.Why().empty()) GTEST_SKIP() << appendOnly.Why();
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1));
      const TProcessResult ended = RunProgramIn(month.Folder());
      EXPECT_EQ(ended.exitStatus, 217);
      EXPECT_EQ(Message(ended), "EInOutError: Access denied: " + ReportName);
      TSnapshot now = Take(month.Folder());
      ASSERT_TRUE(now.count(ReportTemporary)) << Names(now);
      EXPECT_EQ(now.at(ReportTemporary).content, "");
      now.erase(ReportTemporary);
      EXPECT_TRUE(now == month.Before()) << Names(now);
      EXPECT_TRUE(month.OutsideUnchanged());
    }
  }
}

// ---------------------------------------------------------------------------
// An older file that the user may not remove: immutable, or another user's in
// a sticky folder that is not the user's either (run as nobody). The run stops
// before anything changes, naming that file: the older pair stays whole.

TEST(MonthFiles, AnImmutableOlderFileStopsTheRunBeforeAnythingChanges) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  for (const std::string& name : {ReportName, WorkbookName}) {
    SCOPED_TRACE("an immutable " + name);
    Month month(reference);
    month.Remember();
    const ScopedAttribute immutable(month.File(name), FS_IMMUTABLE_FL);
    if (!immutable.Why().empty()) GTEST_SKIP() << immutable.Why();
    const TProcessResult ended = RunProgramIn(month.Folder());
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended), "EInOutError: Access denied: " + name);
  }
}

// Append-only as well: such a file cannot be renamed over nor removed, so
// that the run, let through, would fail once it had begun to change the pair.
TEST(MonthFiles, AnAppendOnlyOlderFileStopsTheRunBeforeAnythingChanges) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  for (const std::string& name : {ReportName, WorkbookName}) {
    SCOPED_TRACE("an append-only " + name);
    Month month(reference);
    month.Remember();
    const ScopedAttribute appendOnly(month.File(name), FS_APPEND_FL);
    if (!appendOnly.Why().empty()) GTEST_SKIP() << appendOnly.Why();
    const TProcessResult ended = RunProgramIn(month.Folder());
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended), "EInOutError: Access denied: " + name);
  }
}

TEST(MonthFiles, AnotherUsersOlderFileInAStickyFolderStopsTheRunBeforeAnythingChanges) {
  if (getuid() != 0) GTEST_SKIP() << "the files of another user take root to make";
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  for (const bool reportNobodys : {false, true}) {
    SCOPED_TRACE(reportNobodys ? "the older report nobody's, the workbook root's"
                               : "both older files root's");
    Month month(reference);
    if (reportNobodys) {
      ASSERT_EQ(chown(month.File(ReportName).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(month.Folder().c_str(), 01777), 0);
    month.Remember();
    const NobodysProgram nobody;
    const TProcessResult ended = RunProgramIn(month.Folder(), nobody.how);
    if (ended.exitStatus == 126 || ended.exitStatus == 127) {
      GTEST_SKIP() << "nobody cannot run the program (a folder of the temporary folder's path is "
                      "closed to it)";
    }
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended),
              "EInOutError: Access denied: " + (reportNobodys ? WorkbookName : ReportName));
  }
}

}  // namespace
}  // namespace resumemois
#endif
