// The error value of file operations, the same on every system.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.hpp"
#include "platform/runtime_files.hpp"
#include "support/files.hpp"

namespace resumemois {
namespace {

using testing::TempDir;

// Checks how C runtime error codes become kinds and messages, first by passing codes straight to
// FromRuntime, then by letting errno carry them to RuntimeFileErrorMessage. The second route reads
// state left by earlier calls, so it has to be cleared before each check.
TEST(TIoError, TheRuntimesErrnoHasOneTableOnEverySystem) {
  const struct {
    int code;
    TIoErrorKind kind;
    // Held as a std::string because strerror may reuse its buffer on the next call.
    std::string message;
  } cases[] = {
      {ENOENT, TIoErrorKind::FileNotFound, "File not found"},
      {EACCES, TIoErrorKind::AccessDenied, "Access denied"},
      {ENOSPC, TIoErrorKind::DiskFull, "Disk Full"},
      {EFBIG, TIoErrorKind::DiskFull, "Disk Full"},
      {EIO, TIoErrorKind::Other, std::strerror(EIO)},
      {EBADF, TIoErrorKind::Other, std::strerror(EBADF)},
  };
  for (const auto& c : cases) {
    const TIoError error = TIoError::FromRuntime(c.code);
    EXPECT_TRUE(error) << c.code;
    EXPECT_EQ(error.Kind(), c.kind) << c.code;
    EXPECT_EQ(error.Message(), c.message) << c.code;
  }
  EXPECT_FALSE(TIoError());
  EXPECT_EQ(TIoError().Message(), "");
  EXPECT_EQ(TIoError(TIoErrorKind::AccessDenied).Message(), "Access denied");
}

// What the C runtime's file functions leave, as the workbook's library
// leaves it: real failing calls, then nothing once forgotten.
TEST(TIoError, RuntimeFileFailuresGiveTheirMessage) {
  TempDir dir;
  // Mode "wb" creates a missing file, so only a missing parent folder gives "File not found".
  // Opening a directory for writing sets EISDIR on Linux but EACCES on Windows, and both must read
  // "Access denied".
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.File("no folder/book.xlsx"), "File not found"},
      {dir.Path().string(), "Access denied"},
  };
  for (const auto& c : cases) {
    // A successful fopen need not reset errno, so the previous case's error could otherwise pass
    // for this one's.
    ClearRuntimeFileError();
    EXPECT_EQ(RuntimeFileErrorMessage(), "");
    std::FILE* file = std::fopen(c.path.c_str(), "wb");
    EXPECT_EQ(file, nullptr) << c.path;
    if (file != nullptr) std::fclose(file);
    EXPECT_EQ(RuntimeFileErrorMessage(), c.message) << c.path;
  }
  ClearRuntimeFileError();
  // Setting errno directly reaches the disk-full message without filling a disk.
  errno = ENOSPC;
  EXPECT_EQ(RuntimeFileErrorMessage(), "Disk Full");
  ClearRuntimeFileError();
  EXPECT_EQ(RuntimeFileErrorMessage(), "");
}

}  // namespace
}  // namespace resumemois
