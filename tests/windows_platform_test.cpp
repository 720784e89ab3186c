// Files and error texts of the Windows layer, on real files in a fresh
// temporary folder.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "errors/code_addresses.hpp"
#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "platform/runtime_files.hpp"
#include "test_support.hpp"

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
    EXPECT_EQ(file.Open(path).Kind(), IoErrorKind::None);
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
    const IoError result = file.Open(c.path);
    if (c.missing) {
      EXPECT_EQ(result.Kind(), IoErrorKind::FileNotFound) << c.path;
    } else {
      EXPECT_NE(result.Kind(), IoErrorKind::None) << c.path;
      EXPECT_NE(result.Kind(), IoErrorKind::FileNotFound) << c.path;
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
    const IoError result = file.Open(path);
    CloseHandle(writer);
    EXPECT_NE(result.Kind(), IoErrorKind::None);
    EXPECT_NE(result.Kind(), IoErrorKind::FileNotFound);
  }
  const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  InputFile file;
  EXPECT_EQ(file.Open(path).Kind(), IoErrorKind::None);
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
  EXPECT_TRUE(file.IsAt(path));
  file.Sync();
  file.Close();
  EXPECT_EQ(ReadAll(path), "a;b;\r\n\n\r\xE9;\r\n");
}

// A hard link at the name is removed, never written through.
TEST_F(WindowsFilesTest, ANewFileNeverWritesThroughAHardLink) {
  const std::string outside = MakeFile("outside.txt", "kept");
  const std::string name = PathOf("new.tmp");
  ASSERT_TRUE(CreateHardLinkA(name.c_str(), outside.c_str(), nullptr));
  OutputFile file;
  file.CreateNew(name, "new.tmp");
  file.Write("new");
  EXPECT_TRUE(file.IsAt(name));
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
  EXPECT_EQ(CheckReplaceable(held).Kind(), IoErrorKind::None);

  const std::string shared = MakeFile("shared.xlsx", "older");
  const HANDLE reader = CreateFileA(shared.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CheckReplaceable(shared).Kind(), IoErrorKind::None);
  CloseHandle(reader);

  const std::string readOnly = MakeFile("read-only.csv", "older");
  ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(CheckReplaceable(readOnly).Message(), "Access denied");
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);

  std::filesystem::create_directory(folder_ / "folder");
  EXPECT_EQ(CheckReplaceable(PathOf("folder")).Message(), "Access denied");
  EXPECT_EQ(CheckReplaceable(PathOf("none.csv")).Kind(), IoErrorKind::None);
}

TEST_F(WindowsFilesTest, CreatingAReportThatCannotBeWrittenIsAccessDenied) {
  const std::string locked = MakeFile("locked.csv", "kept");
  const HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFailure(locked), "Access denied: report.csv");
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
  };
  for (const Case& c : fixed)
    EXPECT_EQ(IoError::FromSystem(static_cast<int>(c.code)).Message(), c.text) << c.code;

  for (const DWORD code : {ERROR_INVALID_HANDLE, ERROR_BROKEN_PIPE, ERROR_INVALID_NAME}) {
    const std::string text = IoError::FromSystem(static_cast<int>(code)).Message();
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
  EXPECT_NE(IoError::FromSystem(ERROR_INVALID_HANDLE).Message(),
            IoError::FromSystem(ERROR_BROKEN_PIPE).Message());
}

// The C runtime keeps the system's code of a failed call beside errno: that
// code comes first, errno's own table serves when it is not set.
TEST(WindowsErrorMessageTest, TheRuntimesSystemCodeComesBeforeErrno) {
  ClearRuntimeFileError();
  errno = ENOENT;
  _doserrno = ERROR_SHARING_VIOLATION;
  EXPECT_EQ(RuntimeFileErrorMessage(), "Access denied");
  _doserrno = ERROR_INVALID_HANDLE;
  EXPECT_EQ(RuntimeFileErrorMessage(), IoError::FromSystem(ERROR_INVALID_HANDLE).Message());
  EXPECT_NE(RuntimeFileErrorMessage(), IoError::FromRuntime(ENOENT).Message());
  _doserrno = 0;
  EXPECT_EQ(RuntimeFileErrorMessage(), "File not found");
  ClearRuntimeFileError();
  EXPECT_EQ(RuntimeFileErrorMessage(), "");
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
