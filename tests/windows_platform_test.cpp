// Files and error texts of the Windows layer, on real files in a fresh
// temporary folder.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "errors/code_addresses.hpp"
#include "errors/run_error.hpp"
#include "platform/fault_point.hpp"
#include "platform/files.hpp"
#include "platform/runtime_files.hpp"
#include "run/run.hpp"
#include "support/error_of.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/run_in_process.hpp"
#include "support/scripted_console.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

class WindowsFilesTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return dir_.File(name); }

  std::string MakeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return PathOf(name);
  }

  static std::string ReadAll(const std::string& path) {
    InputFile file;
    EXPECT_EQ(file.Open(path).Kind(), TIoErrorKind::None);
    std::string bytes;
    char buffer[7];
    while (const std::size_t got = file.Read(buffer, sizeof buffer)) bytes.append(buffer, got);
    file.Close();
    return bytes;
  }

  // The message of the RunError that creating the report at `path` throws.
  static std::string CreateFailure(const std::string& path) {
    const auto error = testing::ErrorOf([&] {
      OutputFile file;
      file.CreateNew(path, "report.csv");
    });
    if (!error) return "no failure";
    EXPECT_EQ(error->Kind(), InOutErrorKind);
    return error->Message();
  }

  resumemois::testing::TempDir dir_;
  const std::filesystem::path& folder_ = dir_.Path();
};

TEST_F(WindowsFilesTest, ReadsTheBytesOfAnExistingFileUnchanged) {
  const std::string bytes = "a;b\r\nc\rd\n\x1A\xE9;end";
  EXPECT_EQ(ReadAll(MakeFile("export.txt", bytes)), bytes);
}

TEST_F(WindowsFilesTest, OpenResultTellsAMissingFileFromOtherFailures) {
  const std::string existing = MakeFile("export.txt", "x");
  std::filesystem::create_directory(folder_ / "folder");
  struct Case {
    std::string path;
    bool missing;
  };
  const Case cases[] = {
      {PathOf("WLL_2024-05.txt"), true},  {PathOf("no-such-folder\\WLL_2024-05.txt"), true},
      {PathOf("folder"), false},          {PathOf("WLL_2024-?5.txt"), false},
      {PathOf("WLL_2024-<5.txt"), false},
  };
  for (const Case& c : cases) {
    InputFile file;
    const TIoError result = file.Open(c.path);
    if (c.missing) {
      EXPECT_EQ(result.Kind(), TIoErrorKind::FileNotFound) << c.path;
    } else {
      EXPECT_NE(result.Kind(), TIoErrorKind::None) << c.path;
      EXPECT_NE(result.Kind(), TIoErrorKind::FileNotFound) << c.path;
    }
  }
}

TEST_F(WindowsFilesTest, AFileHeldOpenForWritingIsRefusedButOneHeldForReadingIsNot) {
  const std::string path = MakeFile("export.txt", "x");
  {
    const HANDLE writer =
        CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    InputFile file;
    const TIoError result = file.Open(path);
    CloseHandle(writer);
    EXPECT_NE(result.Kind(), TIoErrorKind::None);
    EXPECT_NE(result.Kind(), TIoErrorKind::FileNotFound);
  }
  const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  InputFile file;
  EXPECT_EQ(file.Open(path).Kind(), TIoErrorKind::None);
  CloseHandle(reader);
  file.Close();
}

TEST_F(WindowsFilesTest, ANewFileReplacesAnOlderOneAndWritesBytesUnchanged) {
  const std::string path = MakeFile("report.csv", "an older and longer report\r\n");
  OutputFile file;
  file.CreateNew(path, "report.csv");
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  file.Write("a;b;\r\n");
  file.Write("\n\r\xE9;\r\n");
  EXPECT_TRUE(file.WhatStandsAt(path).ThisFileAlone());
  file.Sync();
  file.Close();
  EXPECT_EQ(ReadAll(path), "a;b;\r\n\n\r\xE9;\r\n");
}

// A new file, held open, is renamed into place (it is shared for deletion)
// and found at its new name through its handle, with a second name of it
// too; its older name holds none, and another file is another file.
TEST_F(WindowsFilesTest, ANewFileHeldOpenIsRenamedAndFoundAtItsName) {
  const std::string temporary = PathOf("report.csv.tmp");
  const std::string path = MakeFile("report.csv", "an older report");
  OutputFile file;
  file.CreateNew(temporary, "report.csv");
  file.Write("new");
  file.Sync();
  EXPECT_TRUE(file.WhatStandsAt(temporary).ThisFileAlone());
  ASSERT_EQ(RenameOver(temporary, path).Kind(), TIoErrorKind::None);
  TAtName found = file.WhatStandsAt(path);
  EXPECT_EQ(found.What, TAtName::ThisFile) << found.Error.Message();
  EXPECT_EQ(found.Links, 1u);
  EXPECT_EQ(file.WhatStandsAt(temporary).What, TAtName::NoFile);
  ASSERT_TRUE(CreateHardLinkA(PathOf("backup.csv").c_str(), path.c_str(), nullptr));
  found = file.WhatStandsAt(path);
  EXPECT_EQ(found.What, TAtName::ThisFile);
  EXPECT_EQ(found.Links, 2u);
  EXPECT_EQ(file.WhatStandsAt(MakeFile("other.csv", "another")).What, TAtName::OtherFile);
  file.Close();
  EXPECT_EQ(ReadAll(path), "new");
}

// A hard link at the name is removed, never written through.
TEST_F(WindowsFilesTest, ANewFileNeverWritesThroughAHardLink) {
  const std::string outside = MakeFile("outside.txt", "kept");
  const std::string name = PathOf("new.tmp");
  ASSERT_TRUE(CreateHardLinkA(name.c_str(), outside.c_str(), nullptr));
  OutputFile file;
  file.CreateNew(name, "new.tmp");
  file.Write("new");
  EXPECT_TRUE(file.WhatStandsAt(name).ThisFileAlone());
  file.Close();
  EXPECT_EQ(ReadAll(outside), "kept");
  EXPECT_EQ(ReadAll(name), "new");
}

// Asked before a run changes anything: a file held open without sharing (as
// spreadsheets hold the file they show), a read-only file and a folder
// cannot be replaced; a file held for reading with sharing, or none, can.
TEST_F(WindowsFilesTest, AFileHeldOpenOrReadOnlyIsNotReplaceable) {
  const std::string held = MakeFile("held.xlsx", "older");
  const HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CheckReplaceable(held).Message(), "Access denied");
  CloseHandle(holder);
  EXPECT_EQ(CheckReplaceable(held).Kind(), TIoErrorKind::None);

  const std::string shared = MakeFile("shared.xlsx", "older");
  const HANDLE reader = CreateFileA(shared.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CheckReplaceable(shared).Kind(), TIoErrorKind::None);
  CloseHandle(reader);

  const std::string readOnly = MakeFile("read-only.csv", "older");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(CheckReplaceable(readOnly).Message(), "Access denied");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

  std::filesystem::create_directory(folder_ / "folder");
  EXPECT_EQ(CheckReplaceable(PathOf("folder")).Message(), "Access denied");
  EXPECT_EQ(CheckReplaceable(PathOf("none.csv")).Kind(), TIoErrorKind::None);
}

// A file held at the name past every try (about five seconds) is named
// itself: it is the one the user can look for and close.
TEST_F(WindowsFilesTest, CreatingAReportThatCannotBeWrittenIsAccessDenied) {
  const std::string locked = MakeFile("locked.csv", "kept");
  const HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFailure(locked), "Access denied: locked.csv");
  CloseHandle(holder);

  std::filesystem::create_directory(folder_ / "folder");
  EXPECT_EQ(CreateFailure(PathOf("folder")), "Access denied: report.csv");
  EXPECT_EQ(CreateFailure(PathOf("no-such-folder\\report.csv")), "File not found: report.csv");
}

TEST(WindowsErrorMessageTest, KnownCodesHaveTheirFixedTextsOthersTheSystemText) {
  struct Case {
    DWORD code;
    const char* text;
  };
  const Case fixed[] = {
      {ERROR_FILE_NOT_FOUND, "File not found"},
      {ERROR_PATH_NOT_FOUND, "File not found"},
      {ERROR_ACCESS_DENIED, "Access denied"},
      {ERROR_WRITE_PROTECT, "Access denied"},
      {ERROR_SHARING_VIOLATION, "Access denied"},
      {ERROR_LOCK_VIOLATION, "Access denied"},
      {ERROR_DISK_FULL, "Disk Full"},
      {ERROR_HANDLE_DISK_FULL, "Disk Full"},
      {1295 /* ERROR_DISK_QUOTA_EXCEEDED */, "Disk Full"},
  };
  for (const Case& c : fixed)
    EXPECT_EQ(TIoError::FromSystem(static_cast<int>(c.code)).Message(), c.text) << c.code;

  for (const DWORD code : {ERROR_INVALID_HANDLE, ERROR_BROKEN_PIPE, ERROR_INVALID_NAME}) {
    const std::string text = TIoError::FromSystem(static_cast<int>(code)).Message();
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
  EXPECT_NE(TIoError::FromSystem(ERROR_INVALID_HANDLE).Message(),
            TIoError::FromSystem(ERROR_BROKEN_PIPE).Message());
}

// The C runtime keeps the system's code of a failed call beside errno: that
// code comes first, errno's own table serves when it is not set.
TEST(WindowsErrorMessageTest, TheRuntimesSystemCodeComesBeforeErrno) {
  ClearRuntimeFileError();
  errno = ENOENT;
  _doserrno = ERROR_SHARING_VIOLATION;
  EXPECT_EQ(RuntimeFileErrorMessage(), "Access denied");
  _doserrno = ERROR_INVALID_HANDLE;
  EXPECT_EQ(RuntimeFileErrorMessage(), TIoError::FromSystem(ERROR_INVALID_HANDLE).Message());
  EXPECT_NE(RuntimeFileErrorMessage(), TIoError::FromRuntime(ENOENT).Message());
  _doserrno = 0;
  EXPECT_EQ(RuntimeFileErrorMessage(), "File not found");
  ClearRuntimeFileError();
  EXPECT_EQ(RuntimeFileErrorMessage(), "");
}

// A virus scanner at its worst: each file created in the folder is opened as
// soon as the system tells of it, without sharing its removal or its renaming
// (nor its writing, when no one writes it), and held for 1.5 s. A file that
// is only renamed is left alone.
class Scanner {
 public:
  explicit Scanner(const std::filesystem::path& folder) : folder_(folder.string()) {
    directory_ =
        CreateFileA(folder_.c_str(), FILE_LIST_DIRECTORY,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    changed_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (directory_ == INVALID_HANDLE_VALUE || !Watch()) ADD_FAILURE() << "no watch of the folder";
    thread_ = std::thread([this] { Scan(); });
  }
  ~Scanner() {
    SetEvent(stop_);
    thread_.join();
    CancelIoEx(directory_, &changed_);
    DWORD ignored = 0;
    GetOverlappedResult(directory_, &changed_, &ignored, TRUE);
    CloseHandle(directory_);
    CloseHandle(changed_.hEvent);
    CloseHandle(stop_);
  }
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The files held so far.
  std::size_t Held() const { return held_; }

 private:
  bool Watch() {
    return ReadDirectoryChangesW(directory_, changes_, sizeof changes_, FALSE,
                                 FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &changed_, nullptr);
  }

  void Scan() {
    const HANDLE events[] = {stop_, changed_.hEvent};
    for (;;) {
      const DWORD woken = WaitForMultipleObjects(2, events, FALSE, 1);
      if (woken == WAIT_OBJECT_0) break;
      if (woken == WAIT_OBJECT_0 + 1) {
        DWORD size = 0;
        if (GetOverlappedResult(directory_, &changed_, &size, FALSE)) HoldCreated(size);
        ResetEvent(changed_.hEvent);
        if (!Watch()) break;
      }
      Release(false);
    }
    Release(true);
  }

  void HoldCreated(DWORD size) {
    for (DWORD offset = 0; size != 0;) {
      const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(changes_ + offset);
      if (change->Action == FILE_ACTION_ADDED) {
        const std::wstring name(change->FileName, change->FileNameLength / sizeof(WCHAR));
        Hold(std::filesystem::path(folder_) / name);
      }
      if (change->NextEntryOffset == 0) break;
      offset += change->NextEntryOffset;
    }
  }

  void Hold(const std::filesystem::path& path) {
    HANDLE handle = Open(path, FILE_SHARE_READ);
    if (handle == INVALID_HANDLE_VALUE) handle = Open(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // Gone meanwhile, or a part file of the workbook, which is deleted when
    // closed and so shared for deletion by every opener.
    if (handle == INVALID_HANDLE_VALUE) return;
    holds_.push_back({handle, GetTickCount64() + 1500});
    ++held_;
  }

  static HANDLE Open(const std::filesystem::path& path, DWORD sharing) {
    return CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  void Release(bool all) {
    const ULONGLONG now = GetTickCount64();
    for (auto hold = holds_.begin(); hold != holds_.end();) {
      if (all || now >= hold->until) {
        CloseHandle(hold->handle);
        hold = holds_.erase(hold);
      } else {
        ++hold;
      }
    }
  }

  struct Holding {
    HANDLE handle;
    ULONGLONG until;
  };
  const std::string folder_;
  HANDLE directory_ = INVALID_HANDLE_VALUE;
  OVERLAPPED changed_{};
  HANDLE stop_ = nullptr;
  alignas(DWORD) unsigned char changes_[16384];
  std::vector<Holding> holds_;
  std::atomic<std::size_t> held_{0};
  std::thread thread_;
};

testing::TProcessResult RunInFolder(const std::filesystem::path& folder) {
  testing::TRunOutcome outcome{std::nullopt, -1, testing::ScriptedConsole()};
  outcome.Error = testing::ErrorOf([&] { outcome.Status = Run(outcome.Console, folder.string()); });
  return testing::EndedOf(outcome);
}

// The reference of a clean run of the example month.
testing::TReference ReferenceOfTheExampleMonth() {
  using namespace testing;
  const std::string exportText = ReadFile(ExampleFile(ExportName));
  TempDir dir;
  WriteFile(dir.File(ExportName), exportText);
  EXPECT_EQ(RunInFolder(dir.Path()).exitStatus, 0);
  return ReferenceFrom(exportText, dir.Path());
}

// Why a run is not one that failed with `message`, naming a file of its own
// (a temporary one), and left the empty report alone beside the export as
// its clean-up does ("" when it is).
std::string NotEmptiedWith(const testing::TProcessResult& ended, const testing::Month& month,
                           const std::string& message) {
  using namespace testing;
  const TSnapshot now = Take(month.Folder());
  const std::string seen = "status " + std::to_string(ended.exitStatus) + ", \"" + Message(ended) +
                           "\", folder" + Names(now);
  if (ended.exitStatus != 217 || Message(ended) != message) return seen;
  if (now.size() != 2 || now.count(ExportName) == 0 || now.count(ReportName) == 0) return seen;
  if (now.at(ExportName).content != month.Expected().exportText) return "export changed; " + seen;
  if (!now.at(ReportName).content.empty()) return "report not empty; " + seen;
  return "";
}

// A file left at a name that another program holds open, sharing its
// reading, writing and deletion, as a scanner does: a removal marks it for
// deletion, and its name stands until Release.
class HeldForDeletion {
 public:
  explicit HeldForDeletion(const std::string& path) {
    handle_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (handle_ == INVALID_HANDLE_VALUE || !WriteFile(handle_, "stale", 5, &written, nullptr)) {
      ADD_FAILURE() << "no held file at " << path;
    }
  }
  ~HeldForDeletion() { Release(); }
  HeldForDeletion(const HeldForDeletion&) = delete;
  HeldForDeletion& operator=(const HeldForDeletion&) = delete;

  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// An older run's temporary workbook, held by another program: the run
// removes it before it begins, and the name still stands when the workbook
// is created. The creation is tried again, its removal first, as a held
// file's removal is: released at the next try, the run writes its pair;
// held past every try (about five seconds), the run names the held file.
TEST(WindowsHeldNameTest, ARemovedFileWhoseNameStillStandsIsWaitedFor) {
  using namespace testing;
  const TReference reference = ReferenceOfTheExampleMonth();
  std::size_t cleanCreations = 0;
  {
    Month month(reference);
    faults::Reset();
    ASSERT_EQ(RunInFolder(month.Folder()).exitStatus, 0);
    cleanCreations = faults::CallsOf(faults::TFileCall::Create);
  }
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released at the next try" : "held past every try");
    Month month(reference);
    month.Remember();
    HeldForDeletion held(month.File(WorkbookTemporary));
    faults::Reset();
    bool stoodAtTheCreation = false;
    // The trial file, the report, then the workbook.
    faults::At(faults::TFileCall::Create, 3, [&] {
      stoodAtTheCreation = std::filesystem::exists(month.File(WorkbookTemporary));
      if (released) faults::At(faults::TFileCall::Create, 1, [&] { held.Release(); });
    });
    const TProcessResult ended = RunInFolder(month.Folder());
    const std::size_t creations = faults::CallsOf(faults::TFileCall::Create);
    faults::Reset();
    held.Release();
    EXPECT_TRUE(stoodAtTheCreation);
    if (released) {
      const TVerdict verdict = Judge(ended, month);
      EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
      EXPECT_EQ(creations, cleanCreations + 1);
    } else {
      EXPECT_EQ(NotEmptiedWith(ended, month, "EInOutError: Access denied: " + WorkbookTemporary),
                "");
    }
  }
}

// The same through the fault point, whose waits are counted: a creation that
// meets a name still standing ("File exists" right after its removal) is
// tried again for about five seconds (sixteen tries), then names the
// temporary file; an access denied where nothing stands (a folder that
// refuses new files) is not tried again, and names the month's file.
TEST(WindowsHeldNameTest, ACreationThatMeetsTheRemovedNameIsTriedAgain) {
  using namespace testing;
  const TReference reference = ReferenceOfTheExampleMonth();
  const TIoError exists = TIoError::FromSystem(ERROR_FILE_EXISTS);
  const TIoError denied = TIoError::FromSystem(ERROR_ACCESS_DENIED);
  const struct {
    std::size_t nth;  // of the creations: 2 the report's, 3 the workbook's
    const TIoError& error;
    std::size_t times;
    TEnd end;
    std::string message;
    std::size_t paused;
  } cases[] = {
      {2, exists, 3, TEnd::Written, "", 10 + 20 + 40},
      {3, exists, 15, TEnd::Written, "", 5130},
      {2, exists, 16, TEnd::Untouched, "EInOutError: Access denied: " + ReportTemporary, 5130},
      // Emptied, the temporary file named.
      {3, exists, 16, TEnd::Broken, "EInOutError: Access denied: " + WorkbookTemporary, 5130},
      {3, denied, 1000, TEnd::Emptied, "EInOutError: Access denied: " + WorkbookName, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("creation " + std::to_string(c.nth) + ", " + c.error.Message() + " " +
                 std::to_string(c.times) + " times");
    Month month(reference);
    month.Remember();
    faults::Reset();
    faults::Fail(faults::TFileCall::Create, c.nth, c.error, c.times);
    const TProcessResult ended = RunInFolder(month.Folder());
    const std::size_t paused = faults::PausedMilliseconds();
    faults::Reset();
    if (c.end == TEnd::Broken) {
      EXPECT_EQ(NotEmptiedWith(ended, month, c.message), "");
    } else {
      const TVerdict verdict = Judge(ended, month);
      EXPECT_EQ(verdict.end, c.end) << verdict;
      EXPECT_EQ(Message(ended), c.message);
    }
    EXPECT_EQ(paused, c.paused);
  }
}

// A write of the report that fails with a code a write cut short by a full
// disk gives (invalid parameter, not enough quota) is a full disk when the
// disk says so at once (the fault point answers for it); otherwise, and for
// any other code, which does not ask, the system's text.
TEST(WindowsDiskFullTest, AWriteOfTheReportCutShortIsAFullDiskWhenTheDiskSaysSo) {
  using namespace testing;
  const TReference reference = ReferenceOfTheExampleMonth();
  const struct {
    DWORD code;
    bool full;
    std::size_t asked;
    bool diskFull;
  } cases[] = {
      {ERROR_INVALID_PARAMETER, true, 1, true},   {ERROR_NOT_ENOUGH_QUOTA, true, 1, true},
      {ERROR_INVALID_PARAMETER, false, 1, false}, {ERROR_NOT_ENOUGH_QUOTA, false, 1, false},
      {ERROR_GEN_FAILURE, true, 0, false},
  };
  for (const auto& c : cases) {
    const TIoError failure = TIoError::FromSystem(static_cast<int>(c.code));
    SCOPED_TRACE(failure.Message() + (c.full ? ", the disk full" : ", room left"));
    Month month(reference);
    month.Remember();
    faults::Reset();
    faults::Fail(faults::TFileCall::Write, 1, failure);
    if (c.full) {
      faults::At(faults::TFileCall::Space, 1, [] {
        faults::Fail(faults::TFileCall::Space, 0, TIoError(TIoErrorKind::DiskFull));
      });
    }
    const TProcessResult ended = RunInFolder(month.Folder());
    const std::size_t asked = faults::CallsOf(faults::TFileCall::Space);
    faults::Reset();
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(Message(ended),
              "EInOutError: " + (c.diskFull ? std::string("Disk Full") : failure.Message()) + ": " +
                  ReportName);
  }
}

// With the scanner holding each new file for 1.5 s, a run writes its pair,
// and a run that fails (the workbook's sync, at the fault point) leaves the
// empty report alone: the scanner then holds the empty file that its
// clean-up creates to put in the report's place.
TEST(WindowsScannerTest, ARunEndsInOneOfTheTwoStatesWhileEachNewFileIsHeld) {
  using namespace testing;
  const std::string exportText = ReadFile(ExampleFile(ExportName));
  TReference reference;
  {
    TempDir dir;
    WriteFile(dir.File(ExportName), exportText);
    ASSERT_EQ(RunInFolder(dir.Path()).exitStatus, 0);
    reference = ReferenceFrom(exportText, dir.Path());
  }
  for (const bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "a failing run" : "a clean run");
    Month month(reference);
    month.Remember();
    faults::Reset();
    if (failing) faults::Fail(faults::TFileCall::Sync, 1, TIoError::FromSystem(ERROR_GEN_FAILURE));
    TProcessResult ended;
    std::size_t held = 0;
    {
      const Scanner scanner(month.Folder());
      ended = RunInFolder(month.Folder());
      held = scanner.Held();
    }
    const bool failed = faults::HasFailed();
    faults::Reset();
    EXPECT_EQ(failed, failing);
    // The report and the workbook at least; the trial file and the failing
    // run's empty report when it sees them before they are gone.
    EXPECT_GE(held, 2u);
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, failing ? TEnd::Emptied : TEnd::Written) << verdict;
  }
}

// A write that a full disk cuts short leaves EINVAL in the C runtime (and
// whatever code an earlier call left beside it): it is told as a full disk
// only when the disk of the workbook's stream has no room left. Here it has.
TEST_F(WindowsFilesTest, TheRuntimesInvalidArgumentIsAFullDiskOnlyWhenTheDiskIsFull) {
  OutputFile file;
  file.CreateNew(PathOf("workbook.tmp"), "workbook.xlsx");
  std::FILE* stream = file.OpenStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fclose(stream), 0);
  file.Close();
  ClearRuntimeFileError();
  errno = EINVAL;
  EXPECT_EQ(RuntimeFileErrorMessage(), TIoError::FromRuntime(EINVAL).Message());
  _doserrno = ERROR_NOT_ENOUGH_QUOTA;
  EXPECT_EQ(RuntimeFileErrorMessage(), TIoError::FromSystem(ERROR_NOT_ENOUGH_QUOTA).Message());
  EXPECT_NE(RuntimeFileErrorMessage(), "Disk Full");
  ClearRuntimeFileError();
}

// A write of the workbook's library that a full disk cut short leaves
// EINVAL (or ENOSPC) in the C runtime; the library tells it at once, and the
// disk is asked then (the fault point answers for it): a full disk is a full
// disk still once the closing of a part file has given room back, which
// here is the disk as it is.
TEST_F(WindowsFilesTest, AFailedWriteOfTheWorkbookIsJudgedByTheDiskWhenItIsTold) {
  OutputFile file;
  file.CreateNew(PathOf("workbook.tmp"), "workbook.xlsx");
  std::FILE* stream = file.OpenStream();
  ASSERT_NE(stream, nullptr);
  const struct {
    int code;
    bool fullWhenTold;
    std::size_t asked;
    std::string message;
  } cases[] = {
      {EINVAL, true, 1, "Disk Full"},
      {ENOSPC, true, 1, "Disk Full"},
      {EINVAL, false, 1, TIoError::FromRuntime(EINVAL).Message()},
      // Not a code a write cut short gives: the disk is not asked.
      {EIO, true, 0, TIoError::FromRuntime(EIO).Message()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.fullWhenTold ? ", the disk full" : ", room left"));
    faults::Reset();
    ClearRuntimeFileError();
    if (c.fullWhenTold) {
      faults::At(faults::TFileCall::Space, 1, [] {
        faults::Fail(faults::TFileCall::Space, 0, TIoError(TIoErrorKind::DiskFull));
      });
    }
    errno = c.code;
    TellRuntimeFileFailure(c.code);
    const std::size_t asked = faults::CallsOf(faults::TFileCall::Space);
    // What the library does before it returns: other calls, part files
    // closed; the disk has room again.
    faults::Reset();
    ClearRuntimeErrno();
    errno = c.code;
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(RuntimeFileErrorMessage(), c.message);
  }
  ClearRuntimeFileError();
  EXPECT_EQ(std::fclose(stream), 0);
  file.Close();
}

volatile std::size_t noTailCall = 0;

__attribute__((noinline)) std::size_t CaptureFromHere(void** addresses, std::size_t capacity) {
  return CaptureCodeAddresses(addresses, capacity) + noTailCall;
}

TEST(WindowsBacktraceTest, AddressesStartInTheCallerAndAreNeverNull) {
  void* addresses[16] = {};
  const std::size_t count = CaptureFromHere(addresses, 16);
  ASSERT_GT(count, 1u);
  for (std::size_t i = 0; i < count; ++i) EXPECT_NE(addresses[i], nullptr) << i;
  // The innermost address is a return address inside the caller.
  const auto caller = reinterpret_cast<std::uintptr_t>(&CaptureFromHere);
  const auto first = reinterpret_cast<std::uintptr_t>(addresses[0]);
  EXPECT_GT(first, caller);
  EXPECT_LT(first, caller + 256);
  EXPECT_EQ(CaptureFromHere(addresses, 3), 3u);
}

}  // namespace
}  // namespace resumemois
