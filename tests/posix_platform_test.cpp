#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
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
  // The number is printed on failure because several rows share one message, so the text alone
  // would not tell which row broke.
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
  // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
  EXPECT_EQ(error->Kind(), InOutErrorKind);
  return error->Message();
}

TEST(OutputFile, RealFailuresGiveTheirMessageNamingTheFile) {
  TempDir dir;
  // The path is the existing folder itself, so no file can be created there; the message carries
  // the separately passed name, not this path.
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
    EXPECT_TRUE(file.WhatStandsAt(name).ThisFileAlone());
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

// WhatStandsAt tells the open file from what is put at its name afterwards,
// looking at both through the file's descriptor and the name itself; a
// second name of the file is seen as such. Each call is made while the
// file is open: its number cannot go to another file.
TEST(OutputFile, WhatStandsAtTellsTheFileFromWhatReplacesIt) {
  TempDir dir;
  const std::string name = dir.File("new.tmp");
  const std::string other = dir.File("other");
  OutputFile file;
  file.CreateNew(name, "new.tmp");
  const struct {
    const char* what;
    void (*put)(const std::string& name, const std::string& other);
    TAtName::TWhat found;
    std::uint64_t links;
  } cases[] = {
      {"the file itself", [](const std::string&, const std::string&) {}, TAtName::ThisFile, 1},
      {"a second name of it",
       [](const std::string& at, const std::string& second) {
         ASSERT_EQ(::link(at.c_str(), second.c_str()), 0);
       },
       TAtName::ThisFile, 2},
      {"another file",
       [](const std::string& at, const std::string&) {
         ASSERT_EQ(::rename(at.c_str(), (at + ".kept").c_str()), 0);
         testing::WriteFile(at, "another");
       },
       TAtName::OtherFile, 0},
      {"a symbolic link to the file",
       [](const std::string& at, const std::string&) {
         ASSERT_EQ(::unlink(at.c_str()), 0);
         ASSERT_EQ(::symlink((at + ".kept").c_str(), at.c_str()), 0);
       },
       TAtName::Link, 0},
      {"a folder",
       [](const std::string& at, const std::string&) {
         ASSERT_EQ(::unlink(at.c_str()), 0);
         ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
       },
       TAtName::Folder, 0},
      {"nothing",
       [](const std::string& at, const std::string&) { ASSERT_EQ(::rmdir(at.c_str()), 0); },
       TAtName::NoFile, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.put(name, other);
    const TAtName found = file.WhatStandsAt(name);
    EXPECT_EQ(found.What, c.found);
    EXPECT_EQ(found.Links, c.links);
    EXPECT_EQ(found.ThisFileAlone(), c.found == TAtName::ThisFile && c.links == 1);
    EXPECT_FALSE(found.Error);
  }
  // The file is still known by its second name, through its descriptor.
  EXPECT_TRUE(file.WhatStandsAt(other).What == TAtName::ThisFile);
  file.Close();
}

}  // namespace
}  // namespace resumemois
#endif
