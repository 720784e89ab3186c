#ifndef _WIN32
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "support/error_of.hpp"
#include "support/files.hpp"

namespace resumemois {
namespace {

using testing::TempDir;

TEST(TIoError, OneTableForEverySystemError) {
  const struct {
    int error;
    std::string message;
  } cases[] = {
      {ENOENT, "File not found"}, {EACCES, "Access denied"},      {EPERM, "Access denied"},
      {EROFS, "Access denied"},   {EISDIR, "Access denied"},      {ENOSPC, "Disk Full"},
      {EDQUOT, "Disk Full"},      {EFBIG, "Disk Full"},           {EIO, std::strerror(EIO)},
      {EPIPE, "Broken pipe"},     {EBADF, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TIoError::FromSystem(c.error).Message(), c.message) << c.error;
  }
}

// What a real failing operation on a new file says.
std::string FailureOfCreateAndWrite(const std::string& path) {
  const auto error = testing::ErrorOf([&] {
    OutputFile file;
    file.CreateNew(path, "report.csv");
    file.Write("x\r\n");
    file.Sync();
    file.Close();
  });
  if (!error) return "no failure";
  EXPECT_EQ(error->Kind(), InOutErrorKind);
  return error->Message();
}

TEST(OutputFile, RealFailuresGiveTheirMessageNamingTheFile) {
  TempDir dir;
  EXPECT_EQ(FailureOfCreateAndWrite(dir.Path().string()), "Access denied: report.csv");
  EXPECT_EQ(FailureOfCreateAndWrite(dir.File("no folder/report.csv")),
            "File not found: report.csv");
  EXPECT_EQ(FailureOfCreateAndWrite(dir.File("report.csv")), "no failure");
  EXPECT_EQ(testing::ReadFile(dir.File("report.csv")), "x\r\n");
}

// Whatever stands at the name is removed first, a link and never its
// target, and the new file is created there.
TEST(OutputFile, ANewFileNeverWritesThroughAnOlderName) {
  TempDir dir;
  const std::string outside = dir.File("outside.txt");
  testing::WriteFile(outside, "kept");
  const std::string name = dir.File("new.tmp");
  const struct {
    const char* what;
    int (*make)(const char*, const char*);
  } cases[] = {{"symbolic link", ::symlink}, {"hard link", ::link}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.make(outside.c_str(), name.c_str()), 0);
    OutputFile file;
    file.CreateNew(name, "new.tmp");
    file.Write("new");
    EXPECT_TRUE(file.IsAt(name));
    file.Close();
    EXPECT_EQ(testing::ReadFile(outside), "kept");
    EXPECT_EQ(testing::ReadFile(name), "new");
    ASSERT_EQ(RemoveFile(name).Kind(), TIoErrorKind::None);
  }
  // A dangling link too: the link goes, nothing is created where it pointed.
  ASSERT_EQ(::symlink(dir.File("nowhere").c_str(), name.c_str()), 0);
  OutputFile file;
  file.CreateNew(name, "new.tmp");
  file.Close();
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
}

// IsAt tells the file created from one put at its name afterwards.
TEST(OutputFile, IsAtTellsAFileReplacedByName) {
  TempDir dir;
  const std::string name = dir.File("new.tmp");
  OutputFile file;
  file.CreateNew(name, "new.tmp");
  EXPECT_TRUE(file.IsAt(name));
  ASSERT_EQ(RemoveFile(name).Kind(), TIoErrorKind::None);
  testing::WriteFile(name, "another");
  EXPECT_FALSE(file.IsAt(name));
  ASSERT_EQ(RemoveFile(name).Kind(), TIoErrorKind::None);
  ASSERT_EQ(::symlink(dir.File("other").c_str(), name.c_str()), 0);
  EXPECT_FALSE(file.IsAt(name));
  file.Close();
}

}  // namespace
}  // namespace resumemois
#endif
