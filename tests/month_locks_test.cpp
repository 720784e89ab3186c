// The month's lock on its export, in process: held, and held alone, at
// every rename that puts a file in place (where the folder cannot be locked
// it serves alone, so a second run must still wait for it), and an export
// replaced at its name as the lock is taken, which the run reads instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/fault_point.hpp"
#include "support/files.hpp"
#include "support/run_in_process.hpp"
#include "two_states.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace resumemois {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using faults::TFileCall;

// Whether another run could share the lock of the file at `path` now: a
// lock shared with readers taken, without waiting, on a new opening of it,
// and given back. A run that holds the file's lock for itself refuses it.
#ifdef _WIN32
bool CouldShareTheLock(const std::string& path) {
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED from{};
  const bool shared = LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &from);
  if (shared) UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &from);
  CloseHandle(file);
  return shared;
}
#else
bool CouldShareTheLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool shared = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  return shared;
}
#endif

// At each rename, the report's and the workbook's into place, the export's
// lock is held by the run and by it alone: a second run of the month, which
// the folder's lock does not stop where the folder cannot be locked, waits
// until both files stand in place.
TEST(MonthLocks, TheExportsLockIsTheRunsAloneUntilTheFilesAreInPlace) {
  for (const bool olderPair : {false, true}) {
    SCOPED_TRACE(olderPair ? "beside an older pair" : "without older files");
    const TempDir dir;
    WriteFile(dir.File(ExportName), ReadFile(ExampleFile(ExportName)));
    if (olderPair) {
      WriteFile(dir.File(ReportName), OlderReport);
      WriteFile(dir.File(WorkbookName), OlderWorkbook);
    }
    ASSERT_FALSE(CouldShareTheLock(dir.File("nothing here")));
    ASSERT_TRUE(CouldShareTheLock(dir.File(ExportName)));
    int renames = 0;
    int shareable = 0;
    std::function<void()> probe = [&] {
      ++renames;
      if (CouldShareTheLock(dir.File(ExportName))) ++shareable;
      faults::At(TFileCall::Rename, 1, probe);
    };
    faults::Reset();
    faults::At(TFileCall::Rename, 1, probe);
    const TRunOutcome run = RunIn(dir);
    faults::Reset();
    ASSERT_FALSE(run.Error) << run.Error->Message();
    EXPECT_EQ(run.Status, 0);
    EXPECT_GE(renames, 2);
    EXPECT_EQ(shareable, 0) << "another run could have taken the export's lock at a rename";
    EXPECT_TRUE(CouldShareTheLock(dir.File(ExportName)));
  }
}

#ifndef _WIN32
// The export replaced at its name (a copy renamed over it, or a symbolic
// link to another export) just as the run takes its lock, as another run's
// user could while this one waited for it: the name is asked once the lock
// is held, and the run reads the file that its name gives, under its lock.
TEST(MonthLocks, AnExportReplacedAsItsLockIsTakenIsReadFromItsName) {
  const std::string older = ReadFile(DataFile("four_kinds.txt"));
  const std::string newer = ReadFile(ExampleFile(ExportName));
  std::string expected;
  {
    const TempDir clean;
    ASSERT_EQ(RunExport(clean, newer).Status, 0);
    expected = ReadFile(clean.File(ReportName));
  }
  for (const bool symbolic : {false, true}) {
    SCOPED_TRACE(symbolic ? "a symbolic link to another export" : "a copy renamed over it");
    const TempDir dir, outside;
    WriteFile(dir.File(ExportName), older);
    faults::Reset();
    faults::At(TFileCall::Lock, 1, [&] {
      const fs::path side = dir.Path() / "copy";
      if (symbolic) {
        WriteFile(outside.File("other.txt"), newer);
        fs::create_symlink(outside.File("other.txt"), side);
      } else {
        WriteFile(side.string(), newer);
      }
      fs::rename(side, dir.File(ExportName));
    });
    const TRunOutcome run = RunIn(dir);
    const std::size_t locks = faults::CallsOf(TFileCall::Lock);
    faults::Reset();
    ASSERT_FALSE(run.Error) << run.Error->Message();
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(locks, 2u) << "the file at the name is locked in turn";
    EXPECT_TRUE(ReadFile(dir.File(ReportName)) == expected)
        << "the report is not the one of the file at the export's name";
  }
}
#endif

}  // namespace
}  // namespace resumemois
