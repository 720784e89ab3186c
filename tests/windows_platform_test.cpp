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
