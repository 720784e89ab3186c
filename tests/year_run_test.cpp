// The year's run: its dialogue and files, the exports read on threads, a
// failing month, and its file under the fault point, in process on both
// systems (the built resume-annee as a process for its exit status).
#include "run/year_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fields/calendar.hpp"
#include "platform/fault_point.hpp"
#include "platform/signals.hpp"
#include "run/file_names.hpp"
#include "run/year_answer.hpp"
#include "support/error_of.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/scripted_console.hpp"
#include "support/zip.hpp"
#include "table/read_day_table.hpp"
#include "two_states.hpp"
#include "workbook/year_workbook.hpp"
#include "year_support.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace resumemois {
namespace {

using namespace testing;
namespace fs = std::filesystem;
using faults::TFileCall;

const std::string YearPromptLine = "DONNER L'ANNEE DES RELEVES (4 chiffres) :\r\n";

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(YearRun, ReadsEveryExportOfTheYearAndWritesItsWorkbook) {
  TempDir dir;
  PutSmallYear(dir.Path());
  WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
  const TYearOutcome run = RunYearOf(dir.Path());
  ASSERT_FALSE(run.Error) << run.Error->Message();
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Console.output, YearPromptLine + "\r\n\r\nFin du traitement. Taper une touche\r\n");
  EXPECT_EQ(run.Console.clears, 1);
  EXPECT_EQ(run.Console.waits, 1);
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{YearWorkbookName, YearExportName(1),
                                                           YearExportName(2), YearExportName(4)}));
  EXPECT_EQ(ReadFile(dir.File(YearExportName(1))), YearExportOf(1, 1, 31, 2, "1.0"));
  EXPECT_EQ(YearWorkbookIn(dir.Path()), ExpectedYearWorkbook(dir.Path()));

  // What the run read: January's days, then 1 February from January's
  // export and the rest of February from its own, April's after them.
  std::array<InputFile, MonthsInYear> files;
  std::array<InputFile*, MonthsInYear> exports{};
  for (const int m : {1, 2, 4}) {
    ASSERT_FALSE(files[m - 1].Open(dir.File(YearExportName(m))));
    exports[m - 1] = &files[m - 1];
  }
  const TMonthReads reads = ReadExports(exports, BuildYearFileNames("2024").ExportFiles, 3);
  const TYearTables year = GatherYear(2024, reads.Tables);
  ASSERT_EQ(year.Days.DayCount(), 31u + 29u + 30u);
  const auto temperature = [&](std::size_t d) {
    return std::string(year.Days.Cell(d, year.Days.Sensors()[0].FirstColumn).Text);
  };
  EXPECT_EQ(year.Days.DateText(31), "2024-02-01");
  EXPECT_EQ(temperature(31), "1.0");
  EXPECT_EQ(temperature(32), "2.0");
  EXPECT_EQ(year.Days.DateText(60), "2024-04-01");
  EXPECT_FALSE(year.Months[2]);
}

// A year without any export, or an answer that writes no year: the month's
// failure path, nothing written.
// A whole year of one sensor: no month says "aucun relevé", so the column of
// the counts of days is as wide as its numbers alone, the year's 366 too (a
// spreadsheet shows "###" for a number wider than its cell).
TEST(YearRun, TheYearsCountOfDaysFitsItsColumn) {
  const TempDir dir;
  for (int m = 1; m <= 12; ++m) {
    WriteFile(dir.File(YearExportName(m)), YearExportOf(m, 1, DaysInMonth(2024, m), 0, "1.0"));
  }
  ASSERT_EQ(RunYearOf(dir.Path()).Status, 0);
  std::map<std::string, std::string> members;
  ASSERT_EQ(ReadZip(ReadFile(dir.File(YearWorkbookName)), members), "");
  const std::string& months = members["xl/worksheets/sheet1.xml"];
  EXPECT_NE(months.find("<v>366</v>"), std::string::npos);
  const std::smatch found = [&] {
    std::smatch match;
    std::regex_search(months, match, std::regex("<col min=\"2\" max=\"2\" width=\"([0-9.]+)\""));
    return match;
  }();
  ASSERT_EQ(found.size(), 2u) << "no width of the counts' column";
  EXPECT_GE(std::stod(found[1].str()), 3 + 1.0);
}

TEST(YearRun, NoExportOfTheYearIsNotFound) {
  for (const std::string answer : {"2024", "2023", "20245", "24x", ""}) {
    SCOPED_TRACE(answer);
    TempDir dir;
    if (answer != "2024") PutSmallYear(dir.Path());
    WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
    const auto before = Take(dir.Path());
    const TYearOutcome run = RunYearOf(dir.Path(), 0, {answer});
    ASSERT_FALSE(run.Error) << run.Error->Message();
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Console.output,
              YearPromptLine + "Fichier introuvable\r\nFin du traitement. Tapez une touche.\r\n");
    EXPECT_EQ(run.Console.waits, 1);
    EXPECT_EQ(Take(dir.Path()), before);
  }
}

// The answer that names the year: digits alone, four at most.
TEST(YearOfAnswer, DigitsAlone) {
  const struct {
    std::string_view text;
    std::optional<int> year;
  } cases[] = {{"2024", 2024},         {"0999", 999},           {"24", 24},
               {"", std::nullopt},     {"20245", std::nullopt}, {" 2024", std::nullopt},
               {"2O24", std::nullopt}, {"-202", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(YearOfAnswer(c.text), c.year) << c.text;
}

// A bad value in March and in May: March's failure is told, whatever the
// number of threads, and nothing of the year changes.
TEST(YearRun, AFailingMonthStopsTheRunAndKeepsTheOlderYear) {
  TempDir dir;
  PutSmallYear(dir.Path());
  std::string march = YearExportOf(3, 1, 31, 0, "3.0");
  march.replace(march.find(";3.0;", march.size() / 2), 5, ";3,0;");
  WriteFile(dir.File(YearExportName(3)), march);
  WriteFile(dir.File(YearExportName(5)), YearExportOf(5, 1, 2, 0, "x"));
  WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
  const auto before = Take(dir.Path());
  for (const unsigned threads : {1u, 2u, 12u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const TYearOutcome run = RunYearOf(dir.Path(), threads);
    ASSERT_TRUE(run.Error);
    EXPECT_EQ(run.Error->Kind(), "EConvertError");
    EXPECT_EQ(run.Error->Message(), "\"3,0\" is an invalid float: " + YearExportName(3));
    EXPECT_EQ(run.Console.waits, 0);
    EXPECT_EQ(Take(dir.Path()), before);
  }
  // As a process: the error report and its status.
  TLaunch launch;
  launch.input = "2024\n";
  launch.program = RESUME_ANNEE_EXE;
  const TProcessResult ended = RunProgram(dir.Path(), launch);
  EXPECT_EQ(ended.exitStatus, 217);
  EXPECT_EQ(Message(ended), "EConvertError: \"3,0\" is an invalid float: " + YearExportName(3));
  EXPECT_EQ(Take(dir.Path()), before);
}

TEST(YearRun, OneThreadAndTwelveWriteTheSameWorkbook) {
  TempDir one, many;
  for (const TempDir* dir : {&one, &many}) {
    for (int m = 1; m <= 12; ++m) {
      if (m == 7) continue;
      WriteFile(dir->File(YearExportName(m)),
                YearExportOf(m, 1, 28, m < 12 ? 1 : 0, std::to_string(m) + ".5"));
    }
  }
  ASSERT_EQ(RunYearOf(one.Path(), 1).Status, 0);
  ASSERT_EQ(RunYearOf(many.Path(), 12).Status, 0);
  EXPECT_EQ(YearWorkbookIn(one.Path()), YearWorkbookIn(many.Path()));
}

// Two months' names of one file (a hard link): read for both, locked once.
TEST(YearRun, OneFileAtTwoMonthsNamesIsReadForBoth) {
  TempDir dir;
  PutSmallYear(dir.Path());
  fs::create_hard_link(dir.File(YearExportName(4)), dir.File(YearExportName(6)));
  const TYearOutcome run = RunYearOf(dir.Path(), 4);
  ASSERT_FALSE(run.Error) << run.Error->Message();
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(YearWorkbookIn(dir.Path()), ExpectedYearWorkbook(dir.Path()));
}

#ifdef _WIN32
const TIoError IoFailure = TIoError::FromSystem(ERROR_GEN_FAILURE);
const TIoError DiskFull = TIoError::FromSystem(ERROR_DISK_FULL);
const TIoError Refused = TIoError::FromSystem(ERROR_ACCESS_DENIED);
#else
const TIoError IoFailure = TIoError::FromSystem(EIO);
const TIoError DiskFull = TIoError::FromSystem(ENOSPC);
const TIoError Refused = TIoError::FromSystem(EACCES);
#endif

// The two states of a year's run: the new workbook whole at its name
// (status 0, or 217 naming it complete when a step after the rename failed),
// or the older one as it was; either way the exports kept and nothing else
// left.
std::string YearEndsBroken(const TYearOutcome& run, const TSnapshot& before, const fs::path& folder,
                           const std::map<std::string, std::string>& expected) {
  const TSnapshot now = Take(folder);
  if (Names(now) != Names(before)) return "folder:" + Names(now);
  for (const auto& [name, entry] : before) {
    if (name != YearWorkbookName && now.at(name) != entry) return name + " changed";
  }
  const bool older = now.at(YearWorkbookName) == before.at(YearWorkbookName);
  if (older) {
    if (!run.Error) return "status " + std::to_string(run.Status) + " with the older workbook";
    if (run.Error->Kind() != "EInOutError") return "a failure " + run.Error->Kind();
    return "";
  }
  std::map<std::string, std::string> members;
  if (const std::string why = ReadZip(now.at(YearWorkbookName).content, members); !why.empty()) {
    return "a broken workbook: " + why;
  }
  if (Comparable(members) != expected) return "another workbook";
  const std::string complete = ": " + YearWorkbookName + " (" + YearWorkbookName + " is complete)";
  if (run.Error && run.Error->Message() != DiskFull.Message() + complete &&
      run.Error->Message() != IoFailure.Message() + complete) {
    return "a new workbook and the failure " + run.Error->Message();
  }
  return "";
}

// The year's run alike: at its first creation (the trial file), a signal
// waits or is handled (see FaultPoint.AtTheFirstCreationASignalWaitsOrIsHandled).
TEST(YearFaultPoint, AtTheFirstCreationASignalWaitsOrIsHandled) {
  TempDir dir;
  PutSmallYear(dir.Path());
  faults::Reset();
  int acts = 0;
  bool ready = false;
  faults::At(TFileCall::Create, 1, [&] {
    ++acts;
    ready = EndingSignalsWaitOrAreHandled();
  });
  const TYearOutcome run = RunYearOf(dir.Path(), 3);
  faults::Reset();
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(acts, 1);
  EXPECT_TRUE(ready);
}

TEST(YearFaultPoint, EachCallOfEachKindFailedInTurn) {
  TempDir clean;
  PutSmallYear(clean.Path());
  ASSERT_EQ(RunYearOf(clean.Path(), 3).Status, 0);
  const auto expected = YearWorkbookIn(clean.Path());
  fs::remove(clean.File(YearWorkbookName));
  WriteFile(clean.File(YearWorkbookName), OlderYearWorkbook);
  faults::Reset();
  ASSERT_EQ(RunYearOf(clean.Path(), 3).Status, 0);
  std::size_t calls[faults::FileCallKinds];
  for (const TFileCall kind : faults::EveryFileCall) {
    calls[static_cast<std::size_t>(kind)] = faults::CallsOf(kind);
  }
  const struct {
    TFileCall kind;
    const TIoError& error;
  } faultsOf[] = {
      {TFileCall::Open, Refused},     {TFileCall::Lock, IoFailure},  {TFileCall::Check, Refused},
      {TFileCall::Create, Refused},   {TFileCall::Read, IoFailure},  {TFileCall::Write, DiskFull},
      {TFileCall::Sync, IoFailure},   {TFileCall::Close, IoFailure}, {TFileCall::Rename, IoFailure},
      {TFileCall::Remove, IoFailure}, {TFileCall::List, IoFailure},  {TFileCall::Stat, IoFailure}};
  std::size_t runs = 0;
  for (const auto& fault : faultsOf) {
    const std::size_t count = calls[static_cast<std::size_t>(fault.kind)];
    for (std::size_t n = 1; n <= count; ++n) {
      SCOPED_TRACE(std::string(faults::NameOf(fault.kind)) + " call " + std::to_string(n) + " of " +
                   std::to_string(count));
      TempDir dir;
      PutSmallYear(dir.Path());
      WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
      const TSnapshot before = Take(dir.Path());
      faults::Reset();
      faults::Fail(fault.kind, n, fault.error);
      const TYearOutcome run = RunYearOf(dir.Path(), 3);
      const bool failed = faults::HasFailed();
      faults::Reset();
      EXPECT_TRUE(failed) << "the call was not made";
      EXPECT_EQ(YearEndsBroken(run, before, dir.Path(), expected), "");
      // A failed call is never taken for done; the list of the folder, which
      // looks for part files a killed run left, may fail without harm.
      if (fault.kind != TFileCall::List) {
        EXPECT_TRUE(run.Error);
      }
      ++runs;
    }
  }
  EXPECT_GT(runs, 30u);
}

// The year's file replaced at its temporary name just before the rename by
// another process's file, one that takes its number if the file system
// gives it: the run holds its file open, so none can; it finds the other
// file at the year's name after the rename, and leaves it as it is.
TEST(YearFiles, AFileThatTookTheRunsPlaceBeforeTheRenameIsFoundAndLeftAsItIs) {
  TempDir dir;
  PutSmallYear(dir.Path());
  WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
  const TSnapshot before = Take(dir.Path());
  const std::string theirs = "another program's file";
  TReplaced replaced;
  faults::Reset();
  faults::At(TFileCall::Rename, 1, [&] {
    replaced = ReplaceTakingItsNumber(dir.File(YearWorkbookName + ".tmp"), theirs);
  });
  const TYearOutcome run = RunYearOf(dir.Path(), 3);
  faults::Reset();
  EXPECT_FALSE(replaced.numberTaken) << "the run's file gave up its number before its rename";
#ifdef _WIN32
  // A name whose file is held open stays until the file is closed, where the
  // system keeps a removed file's name pending (wine does): no other file
  // can take it.
  if (!replaced.failed.empty()) {
    EXPECT_EQ(YearEndsBroken(run, before, dir.Path(), ExpectedYearWorkbook(dir.Path())), "");
    return;
  }
#endif
  EXPECT_EQ(replaced.failed, "");
  ASSERT_TRUE(run.Error);
  EXPECT_EQ(run.Error->Message(),
            "Found another file in place of the new file, left as it is: " + YearWorkbookName);
  const TSnapshot now = Take(dir.Path());
  EXPECT_EQ(Names(now), Names(before));
  for (const auto& [name, entry] : before) {
    if (name != YearWorkbookName) {
      EXPECT_EQ(now.at(name), entry) << name;
    }
  }
  EXPECT_EQ(ReadFile(dir.File(YearWorkbookName)), theirs);
}

// Right after the rename, before its check: another name made of the new
// file (a backup's hard link), or a look of the check that fails. The new
// year file is in place and kept, the older one being gone: with the link
// the run ends with 0, with a failed look with 217 naming it complete.
TEST(YearFiles, TheNewFileInPlaceIsKeptWhateverItsCheckFinds) {
  TempDir clean;
  PutSmallYear(clean.Path());
  WriteFile(clean.File(YearWorkbookName), OlderYearWorkbook);
  faults::Reset();
  ASSERT_EQ(RunYearOf(clean.Path(), 3).Status, 0);
  // The check after the rename looks last: at the open file, then at the name.
  const std::size_t looks = faults::CallsOf(TFileCall::Stat);
  ASSERT_GE(looks, 2u);
  const auto expected = YearWorkbookIn(clean.Path());
  const std::string backup = "Resume-Annee_2024.backup.xlsx";
  const struct {
    const char* what;
    std::size_t look;  // counted from the first of the check after the rename
    bool link;
  } cases[] = {{"a hard link made", 0, true},
               {"the look at the open file failing", 0, false},
               {"the look at the name failing", 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    PutSmallYear(dir.Path());
    WriteFile(dir.File(YearWorkbookName), OlderYearWorkbook);
    const TSnapshot before = Take(dir.Path());
    bool renamed = false;
    faults::Reset();
    faults::At(TFileCall::Stat, looks - 1 + c.look, [&] {
      renamed = !fs::exists(dir.File(YearWorkbookName + ".tmp")) &&
                ReadFile(dir.File(YearWorkbookName)) != OlderYearWorkbook;
      if (c.link) fs::create_hard_link(dir.File(YearWorkbookName), dir.File(backup));
    });
    if (!c.link) faults::Fail(TFileCall::Stat, looks - 1 + c.look, IoFailure);
    const TYearOutcome run = RunYearOf(dir.Path(), 3);
    faults::Reset();
    EXPECT_TRUE(renamed) << "the act did not come after the rename";
    if (c.link) {
      EXPECT_FALSE(run.Error) << run.Error->Message();
      EXPECT_EQ(run.Status, 0);
      EXPECT_EQ(ReadFile(dir.File(backup)), ReadFile(dir.File(YearWorkbookName)));
      fs::remove(dir.File(backup));
    } else {
      ASSERT_TRUE(run.Error);
      EXPECT_EQ(run.Error->Message(), IoFailure.Message() + ": " + YearWorkbookName + " (" +
                                          YearWorkbookName + " is complete)");
    }
    EXPECT_EQ(Names(Take(dir.Path())), Names(before));
    EXPECT_EQ(YearWorkbookIn(dir.Path()), expected);
  }
}

}  // namespace
}  // namespace resumemois
