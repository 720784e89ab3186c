// Files and error texts of the Windows layer, on real files in a fresh
// temporary folder.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "errors/code_addresses.hpp"
#include "errors/run_error.hpp"
#include "platform/files.hpp"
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
    EXPECT_EQ(file.Open(path), IoSuccess);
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
      file.Create(path);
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
    const int result = file.Open(c.path);
    if (c.missing) {
      EXPECT_EQ(result, IoFileNotFound) << c.path;
    } else {
      EXPECT_NE(result, IoSuccess) << c.path;
      EXPECT_NE(result, IoFileNotFound) << c.path;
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
    const int result = file.Open(path);
    CloseHandle(writer);
    EXPECT_NE(result, IoSuccess);
    EXPECT_NE(result, IoFileNotFound);
  }
  const HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  InputFile file;
  EXPECT_EQ(file.Open(path), IoSuccess);
  CloseHandle(reader);
  file.Close();
}

TEST_F(WindowsFilesTest, CreatingEmptiesAnExistingFileAndWritesBytesUnchanged) {
  const std::string path = MakeFile("report.csv", "an older and longer report\r\n");
  OutputFile file;
  file.Create(path);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  file.Write("a;b;\r\n");
  file.Write("\n\r\xE9;\r\n");
  file.Close();
  EXPECT_EQ(ReadAll(path), "a;b;\r\n\n\r\xE9;\r\n");
}

TEST_F(WindowsFilesTest, CreatingAReportThatCannotBeWrittenIsAccessDenied) {
  const std::string locked = MakeFile("locked.csv", "kept");
  const HANDLE holder = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFailure(locked), "Access denied");
  CloseHandle(holder);

  std::filesystem::create_directory(folder_ / "folder");
  EXPECT_EQ(CreateFailure(PathOf("folder")), "Access denied");
  EXPECT_EQ(CreateFailure(PathOf("no-such-folder\\report.csv")), "File not found");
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
  for (const Case& c : fixed) EXPECT_EQ(IoErrorMessage(static_cast<int>(c.code)), c.text) << c.code;

  for (const DWORD code : {ERROR_INVALID_HANDLE, ERROR_BROKEN_PIPE, ERROR_INVALID_NAME}) {
    const std::string text = IoErrorMessage(static_cast<int>(code));
    ASSERT_FALSE(text.empty()) << code;
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
  }
  EXPECT_NE(IoErrorMessage(ERROR_INVALID_HANDLE), IoErrorMessage(ERROR_BROKEN_PIPE));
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
