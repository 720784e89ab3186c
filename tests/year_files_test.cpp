// The year's file beside its exports, in process on both systems: an export
// that is the file at a name the year's run writes, renames over or removes,
// and another file put at the temporary name just before its rename.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fault_point.hpp"
#include "run/part_files.hpp"
#include "support/files.hpp"
#include "two_states.hpp"
#include "year_support.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using faults::TFileCall;

// The links a case is made with, symbolic or hard; a symbolic link takes a
// privilege on Windows, where the hard link serves alone.
#ifdef _WIN32
constexpr bool Symbolic[] = {false};
#else
constexpr bool Symbolic[] = {true, false};
#endif

// An export that is the year's file, its temporary file or a part file of
// the workbook, a second name of it (a hard link) or its name a symbolic
// link there: the run would remove or replace the export's bytes. It stops
// before anything changes, naming the export.
TEST(YearFiles, AnExportAtANameOfTheYearStopsTheRunBeforeAnythingChanges) {
  const std::string partFile = PartFilePrefix(YearWorkbookName) + "Ab3dE6gH9j";
  ASSERT_TRUE(IsWorkbookPartFile(partFile, YearWorkbookName));
  for (const std::string& name : {YearWorkbookName, YearTemporary, partFile}) {
    for (const bool symbolic : Symbolic) {
      SCOPED_TRACE(name + (symbolic ? ", February's name a symbolic link to it"
                                    : ", a hard link of February's export"));
      const TempDir dir;
      PutSmallYear(dir.Path());
      const fs::path february = dir.Path() / YearExportName(2);
      if (symbolic) {
        fs::rename(february, dir.Path() / name);
        fs::create_symlink(name, february);
      } else {
        fs::create_hard_link(february, dir.Path() / name);
      }
      const TSnapshot before = Take(dir.Path());
      const TYearOutcome run = RunYearOf(dir.Path());
      ASSERT_TRUE(run.Error);
      const std::string what = name == YearWorkbookName ? "Workbook" : "Temporary file";
      EXPECT_EQ(run.Error->Message(),
                what + " \"" + name + "\" is the export file " + YearExportName(2) + " itself");
      EXPECT_TRUE(Take(dir.Path()) == before) << Names(Take(dir.Path()));
    }
  }
}

// Another file put at the temporary name just before the rename (a link to
// a file outside the folder, as another user could in a shared folder) is
// renamed into place instead of the run's: the run checks what stands at the
// year's name once renamed, and ends with a failure naming the year's file,
// never with success over a file not its own; the other file's bytes are
// untouched and no temporary file stays.
TEST(YearFiles, AFileSwappedInAtTheTemporaryNameIsNotKeptAsTheYearsFile) {
  for (const bool symbolic : Symbolic) {
    SCOPED_TRACE(symbolic ? "a symbolic link" : "a hard link");
    const TempDir dir, outside;
    PutSmallYear(dir.Path());
    WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
    const std::string foreign = outside.File("outside.txt");
    WriteFile(foreign, "another user's file");
    bool swapped = false;
    std::string why;
    faults::Reset();
    faults::At(TFileCall::Rename, 1, [&] {
      const fs::path side = dir.Path() / "link.swap";
      std::error_code error;
      if (symbolic) {
        fs::create_symlink(foreign, side, error);
      } else {
        fs::create_hard_link(foreign, side, error);
      }
      if (!error) fs::rename(side, dir.Path() / YearTemporary, error);
      swapped = !error;
      why = error.message();
    });
    const TYearOutcome run = RunYearOf(dir.Path());
    faults::Reset();
#ifdef _WIN32
    // The run holds its file open until its rename is checked: Windows puts
    // no other file at a name whose file is open. The year's file is then
    // the run's own.
    if (!swapped) {
      EXPECT_FALSE(run.Error) << (run.Error ? run.Error->Message() : "");
      EXPECT_EQ(ReadFile(foreign), "another user's file");
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / YearTemporary)));
      continue;
    }
#endif
    ASSERT_TRUE(swapped) << why;
    ASSERT_TRUE(run.Error) << "the swapped-in file was taken for the year's";
    const std::string message = run.Error->Message();
    const std::string naming = ": " + YearWorkbookName;
    EXPECT_TRUE(message.size() > naming.size() &&
                message.compare(message.size() - naming.size(), naming.size(), naming) == 0)
        << message;
    EXPECT_EQ(ReadFile(foreign), "another user's file");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / YearTemporary)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "link.swap")));
  }
}

}  // namespace
}  // namespace resumemois
