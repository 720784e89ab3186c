// The year's locks, on Linux: an export's name swapped for a link to an
// export the run holds already, at each lock the run takes; the folder's lock
// that a month's run holds, which the year's run waits for; a signal that
// comes as the year's file is renamed into place. The run is in a child
// process of the test (fork), so that one that waits on its own lock is seen
// waiting (the system's list of locks) and killed, instead of hanging the
// test.
#if defined(__linux__)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fault_point.hpp"
#include "platform/files.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "two_states.hpp"
#include "year_support.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using faults::TFileCall;

// Whether process `pid` waits for a lock (a blocked one of its own in the
// system's list).
bool WaitsForALock(pid_t pid) {
  const std::string waiter = " " + std::to_string(pid) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(waiter) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// How a year's run in a child process ended.
struct TChildEnd {
  bool waited = false;  // it waited for a lock, and was killed
  int exitStatus = -1;  // 0: the run ended with status 0; 1: with a failure
  int signal = 0;
  std::string error;  // the failure's message
};

// Runs the year in `folder` in a child process, after `arm` (the fault
// point's act) there. Nothing else holds a lock on the folder's files: a
// child seen waiting for one waits for its own.
TChildEnd RunYearInChild(const fs::path& folder, const std::function<void()>& arm) {
  const TempDir side;
  const std::string errorFile = side.File("error");
  const pid_t pid = fork();
  if (pid == 0) {
    // A run that hangs otherwise ends here, well after any run of these
    // small exports.
    alarm(300);
    faults::Reset();
    arm();
    const TYearOutcome run = RunYearOf(folder, 2);
    faults::Reset();
    if (run.Error) {
      if (std::FILE* out = std::fopen(errorFile.c_str(), "wb")) {
        std::fputs(run.Error->Message().c_str(), out);
        std::fclose(out);
      }
    }
    _exit(!run.Error && run.Status == 0 ? 0 : 1);
  }
  TChildEnd end;
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return end;
  }
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (WaitsForALock(pid)) {
      end.waited = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return end;
    }
    usleep(1000);
  }
  if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  if (fs::exists(errorFile)) end.error = ReadFile(errorFile);
  return end;
}

const int SmallYearMonths[] = {1, 2, 4};

// The export of `month` replaced at its name, in one step, by a link (hard
// or symbolic) to the export of `target`.
void SwapForALink(const fs::path& folder, int month, int target, bool hard) {
  const fs::path side = folder / "link.swap";
  if (hard) {
    fs::create_hard_link(folder / YearExportName(target), side);
  } else {
    fs::create_symlink(YearExportName(target), side);
  }
  fs::rename(side, folder / YearExportName(month));
}

// At each lock of the exports, the export being locked or a later one is
// swapped for a link to an export locked before it. Its month is read from
// the file its name gives now, under the lock already held, and the run does
// not wait for itself.
TEST(YearLocks, AnExportSwappedForALinkToOneLockedAlreadyIsReadFromThatOne) {
  std::size_t locks = 0;
  {
    const TempDir clean;
    PutSmallYear(clean.Path());
    faults::Reset();
    ASSERT_EQ(RunYearOf(clean.Path(), 2).Status, 0);
    locks = faults::CallsOf(TFileCall::Lock);
    faults::Reset();
  }
  ASSERT_EQ(locks, std::size(SmallYearMonths));
  for (std::size_t lock = 1; lock <= locks; ++lock) {
    for (std::size_t swapped = std::max<std::size_t>(lock - 1, 1); swapped < locks; ++swapped) {
      for (std::size_t target = 0; target < swapped; ++target) {
        for (const bool hard : {true, false}) {
          const int month = SmallYearMonths[swapped];
          const int to = SmallYearMonths[target];
          SCOPED_TRACE("at lock " + std::to_string(lock) + ", " + YearExportName(month) +
                       (hard ? " a hard link of " : " a symbolic link to ") + YearExportName(to));
          const TempDir dir;
          PutSmallYear(dir.Path());
          WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
          const TChildEnd end = RunYearInChild(dir.Path(), [&] {
            faults::At(TFileCall::Lock, lock, [&] { SwapForALink(dir.Path(), month, to, hard); });
          });
          ASSERT_FALSE(end.waited) << "the run waits for its own lock";
          ASSERT_EQ(end.exitStatus, 0) << end.error << " (signal " << end.signal << ")";
          EXPECT_EQ(hard ? fs::is_regular_file(fs::symlink_status(dir.File(YearExportName(month))))
                         : fs::is_symlink(dir.File(YearExportName(month))),
                    true);
          EXPECT_EQ(ReadFile(dir.File(YearExportName(month))),
                    ReadFile(dir.File(YearExportName(to))));
          EXPECT_TRUE(YearWorkbookIn(dir.Path()) == ExpectedYearWorkbook(dir.Path()))
              << "not the workbook of the files at the exports' names";
          EXPECT_FALSE(fs::exists(dir.File(YearTemporary)));
        }
      }
    }
  }
}

// A month's run holds the folder's lock (the test holds it here, as the run
// does): the year's run waits for it, and writes its file once it is given
// back.
TEST(YearLocks, TheYearWaitsForTheFoldersLockThatAMonthsRunHolds) {
  const TempDir dir;
  PutSmallYear(dir.Path());
  WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
  FolderLock monthsLock;
  monthsLock.Lock(dir.Path().string());
  TLaunch launch;
  launch.input = "2024\n";
  launch.program = RESUME_ANNEE_EXE;
  ProgramRun year(dir.Path(), launch);
  bool waits = false;
  while (!waits && !year.HasEnded()) {
    waits = WaitsForALock(year.Pid());
    if (!waits) usleep(1000);
  }
  EXPECT_TRUE(waits) << "the year's run did not wait for the folder's lock";
  EXPECT_EQ(ReadFile(dir.File(YearWorkbookName)), OlderYearWorkbook);
  monthsLock.Release();
  const TProcessResult ended = year.Wait();
  EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  EXPECT_TRUE(YearWorkbookIn(dir.Path()) == ExpectedYearWorkbook(dir.Path()))
      << "not the workbook of the files at the exports' names";
}

// A signal that comes as the year's file is renamed into place waits until
// the rename is done and its name forgotten: the run ends by it, the new
// file whole at its name, nothing else left. (Acting at once, it would
// remove the temporary name while a later run, in a folder that cannot be
// locked, may have made it its own.)
TEST(YearLocks, ASignalAtTheRenameActsOnceTheYearsFileIsInPlace) {
  const TempDir dir;
  PutSmallYear(dir.Path());
  WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
  const TSnapshot before = Take(dir.Path());
  const TChildEnd end =
      RunYearInChild(dir.Path(), [] { faults::At(TFileCall::Rename, 1, [] { raise(SIGTERM); }); });
  ASSERT_FALSE(end.waited);
  EXPECT_EQ(end.signal, SIGTERM) << "status " << end.exitStatus << " " << end.error;
  const TSnapshot now = Take(dir.Path());
  EXPECT_EQ(Names(now), Names(before));
  for (const int month : SmallYearMonths) {
    EXPECT_TRUE(now.at(YearExportName(month)) == before.at(YearExportName(month)));
  }
  EXPECT_TRUE(YearWorkbookIn(dir.Path()) == ExpectedYearWorkbook(dir.Path()))
      << "not the workbook of the files at the exports' names";
}

}  // namespace
}  // namespace resumemois
#endif
