#ifndef _WIN32
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "errors/run_error.hpp"
#include "platform/files.hpp"
#include "test_support.hpp"

namespace resumemois {
namespace {

using testing::TempDir;

TEST(IoErrorMessage, OneTableForEverySystemError) {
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
    EXPECT_EQ(IoErrorMessage(c.error), c.message) << c.error;
  }
}

// What a real failing operation on a report file says.
std::string FailureOfCreateAndWrite(const std::string& path) {
  const auto error = testing::ErrorOf([&] {
    OutputFile file;
    file.Create(path);
    file.Write("x\r\n");
    file.Close();
  });
  if (!error) return "no failure";
  EXPECT_EQ(error->Kind(), InOutErrorKind);
  return error->Message();
}

TEST(OutputFile, RealFailuresGiveTheirMessage) {
  TempDir dir;
  EXPECT_EQ(FailureOfCreateAndWrite(dir.Path().string()), "Access denied");
  EXPECT_EQ(FailureOfCreateAndWrite(dir.File("no folder/report.csv")), "File not found");
  EXPECT_EQ(FailureOfCreateAndWrite("/dev/full"), "Disk Full");
  EXPECT_EQ(FailureOfCreateAndWrite(dir.File("report.csv")), "no failure");
}

}  // namespace
}  // namespace resumemois
#endif
