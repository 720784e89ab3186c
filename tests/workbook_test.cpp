// The workbook's files. What it holds is read back with openpyxl by
// check_workbook.py; here: every road by which a run writes, replaces,
// removes or does not write the workbook.
#include <gtest/gtest.h>

#include "workbook/day_layout.hpp"
#include "workbook/month_workbook.hpp"
#include "workbook/sheet_names.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#endif

#include <atomic>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "run/run.hpp"
#include "stats/day_stats.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/limits.hpp"
#include "support/run_in_process.hpp"
#include "support/scripted_console.hpp"
#include "table/day_table.hpp"
#include "table/month_of_days.hpp"
#include "table/readings.hpp"
#include "workbook/workbook_layout.hpp"

namespace resumemois {
namespace {

using testing::DataFile;
using testing::Preamble;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* ExportName = testing::MayExport;
constexpr const char* ReportName = testing::MayReport;
constexpr const char* WorkbookFileName = testing::MayWorkbook;
constexpr const char* TemporaryName = "Resume-Mois_2024-05.xlsx.tmp";

// A table of days with these dates and no sensor.
DayTable TableOfDates(const std::vector<std::string_view>& dates) {
  const TSensors none;
  DayStatistics stats(none);
  DayTableBuilder builder(none);
  for (std::string_view date : dates) builder.FinishDay(date, 1, stats);
  return std::move(builder).Finish();
}

// A table of days of these numbers of records, one date each, no sensor.
DayTable TableOfRecords(const std::vector<std::size_t>& records) {
  const TSensors none;
  DayStatistics stats(none);
  DayTableBuilder builder(none);
  std::vector<std::string> dates;
  for (std::size_t d = 0; d < records.size(); ++d) {
    dates.push_back("2024-05-" + std::string(d < 9 ? "0" : "") + std::to_string(d + 1));
    builder.FinishDay(dates.back(), records[d], stats);
  }
  return std::move(builder).Finish();
}

// A day is incomplete with fewer records than nine tenths of the median
// day's (the mean of the two middle ones for an even count), not with as
// many.
TEST(Readings, ADayIsIncompleteUnderNineTenthsOfTheMedianDay) {
  struct Case {
    std::vector<std::size_t> records;
    double below;
    std::vector<bool> incomplete;
  };
  const Case cases[] = {
      {{10, 10, 9, 8, 10}, 9.0, {false, false, false, true, false}},
      {{10, 9, 9, 10}, 8.55, {false, false, false, false}},
      {{144, 130, 144, 144, 12}, 129.6, {false, false, false, false, true}},
      {{10, 10, 8, 9, 9, 9}, 8.1, {false, false, true, false, false, false}},
      {{1}, 0.9, {false}},
  };
  for (const Case& c : cases) {
    const DayTable table = TableOfRecords(c.records);
    const double below = IncompleteBelow(table);
    EXPECT_DOUBLE_EQ(below, c.below);
    for (std::size_t day = 0; day < c.records.size(); ++day) {
      EXPECT_EQ(IsIncomplete(table, day, below), c.incomplete[day])
          << "day " << day << " of " << c.records.size();
    }
  }
}

// The month that titles the printed pages (and the bilan): the month of
// every day's date, or none.
TEST(MonthOfDays, OneCalendarMonthOrNone) {
  struct Case {
    std::vector<std::string_view> dates;
    std::optional<std::pair<int, int>> month;  // year, month
  };
  const Case cases[] = {
      {{"2024-05-01", "2024-05-02", "2024-05-31"}, std::pair{2024, 5}},
      {{"2024-05-17"}, std::pair{2024, 5}},
      {{"2024-05-03", "2024-05-01", "2024-05-03"}, std::pair{2024, 5}},  // order, repeats
      {{"2024-02-28", "2024-02-29"}, std::pair{2024, 2}},                // leap year
      {{"2000-02-29"}, std::pair{2000, 2}},                              // leap century
      {{"2023-02-28", "2023-02-29"}, std::nullopt},                      // common year
      {{"1900-02-29"}, std::nullopt},                                    // common century
      {{"1900-01-01"}, std::pair{1900, 1}},
      {{"1899-12-31"}, std::nullopt},  // before the spreadsheets' dates
      {{"2024-12-31", "2024-12-01"}, std::pair{2024, 12}},
      {{"2024-05-31", "2024-06-01"}, std::nullopt},  // two months
      {{"2023-05-01", "2024-05-01"}, std::nullopt},  // one month of two years
      {{"2024-05-01", "2024-05-32"}, std::nullopt},
      {{"2024-04-31"}, std::nullopt},
      {{"2024-13-01"}, std::nullopt},
      {{"2024-00-10"}, std::nullopt},
      {{"2024-05-00"}, std::nullopt},
      {{"2024-05-1"}, std::nullopt},
      {{"2024/05/01"}, std::nullopt},
      {{"2024-05-01 "}, std::nullopt},
      {{"2O24-05-01"}, std::nullopt},
      {{"2024-05-01", ""}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<TCalendarMonth> month = MonthOfDays(TableOfDates(c.dates));
    SCOPED_TRACE(c.dates.empty() ? std::string("no date") : std::string(c.dates.back()));
    ASSERT_EQ(month.has_value(), c.month.has_value());
    if (month) {
      EXPECT_EQ(std::pair(month->Year, month->Month), *c.month);
    }
  }
}

TEST(MonthOfDays, TitleOfTheMonthOrOfTheSpanInWords) {
  struct Case {
    std::vector<std::string_view> dates;
    std::string_view title;
  };
  const Case cases[] = {
      // Every month's name, "de" elided before a vowel.
      {{"1999-01-15"}, "Bilan de janvier 1999"},
      {{"1999-02-15"}, "Bilan de février 1999"},
      {{"1999-03-15"}, "Bilan de mars 1999"},
      {{"1999-04-15"}, "Bilan d'avril 1999"},
      {{"1999-05-15"}, "Bilan de mai 1999"},
      {{"1999-06-15"}, "Bilan de juin 1999"},
      {{"1999-07-15"}, "Bilan de juillet 1999"},
      {{"1999-08-15"}, "Bilan d'août 1999"},
      {{"1999-09-15"}, "Bilan de septembre 1999"},
      {{"1999-10-15"}, "Bilan d'octobre 1999"},
      {{"1999-11-15"}, "Bilan de novembre 1999"},
      {{"1999-12-15"}, "Bilan de décembre 1999"},
      {{"2024-05-01", "2024-05-15"}, "Bilan de mai 2024"},
      // Across months, the year once; "1er" at either end.
      {{"2024-10-28", "2024-11-03"}, "Bilan du 28 octobre au 3 novembre 2024"},
      {{"2024-04-30", "2024-05-01"}, "Bilan du 30 avril au 1er mai 2024"},
      {{"2024-08-01", "2024-09-30"}, "Bilan du 1er août au 30 septembre 2024"},
      {{"2024-02-29", "2024-03-01"}, "Bilan du 29 février au 1er mars 2024"},
      // Across years, each end its year.
      {{"2024-12-28", "2025-01-03"}, "Bilan du 28 décembre 2024 au 3 janvier 2025"},
      {{"2023-05-01", "2024-05-01"}, "Bilan du 1er mai 2023 au 1er mai 2024"},
      // The earliest and the latest day, whatever their order.
      {{"2024-05-31", "2024-06-01", "2024-05-30"}, "Bilan du 30 mai au 1er juin 2024"},
      {{"2025-01-03", "2024-12-28"}, "Bilan du 28 décembre 2024 au 3 janvier 2025"},
      // A day without a sheet date: the texts of the first and last day.
      {{"\xE9t\xE9-05-01", "2024-05-02"}, "Bilan du été-05-01 au 2024-05-02"},
      {{"1899-12-31", "1900-01-01"}, "Bilan du 1899-12-31 au 1900-01-01"},
      {{}, "Bilan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title));
    EXPECT_EQ(DaysTitle("Bilan", TableOfDates(c.dates)), c.title);
  }
  const std::vector<std::string_view> april = {"2024-04-01", "2024-04-30"};
  EXPECT_EQ(DaysTitle("Relevés", TableOfDates(april)), "Relevés d'avril 2024");
}

// A span within one month: the month and the year once.
TEST(MonthOfDays, SpanInWordsWithinAMonth) {
  struct Case {
    TDateSpan span;
    std::string_view words;
  };
  const Case cases[] = {
      {{{2024, 5, 1}, {2024, 5, 15}}, "du 1er au 15 mai 2024"},
      {{{2024, 4, 2}, {2024, 4, 30}}, "du 2 au 30 avril 2024"},
      {{{2024, 8, 1}, {2024, 8, 1}}, "du 1er au 1er août 2024"},
      {{{2024, 10, 28}, {2024, 11, 1}}, "du 28 octobre au 1er novembre 2024"},
      {{{2024, 12, 31}, {2025, 1, 1}}, "du 31 décembre 2024 au 1er janvier 2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpanInWords(c.span), c.words);
}

// The calendar days of a span, both ends counted, over month, leap-day and
// year ends.
TEST(MonthOfDays, SpanLengthCountsBothEnds) {
  EXPECT_EQ(SpanLength({{2024, 10, 28}, {2024, 11, 3}}), 7u);
  EXPECT_EQ(SpanLength({{2024, 5, 17}, {2024, 5, 17}}), 1u);
  EXPECT_EQ(SpanLength({{2024, 2, 28}, {2024, 3, 1}}), 3u);
  EXPECT_EQ(SpanLength({{2023, 2, 28}, {2023, 3, 1}}), 2u);
  EXPECT_EQ(SpanLength({{2024, 12, 28}, {2025, 1, 3}}), 7u);
  EXPECT_EQ(SpanLength({{1900, 1, 1}, {2000, 12, 31}}), 36890u);
}

// The header's codes begin with '&': a title's own '&' is doubled, and kept
// apart from a following 'G' or '[', which the library would take for a
// picture.
TEST(PageHeader, TheTitleCentredItsAmpersandsEscaped) {
  const std::string zeroWidthSpace = "\xE2\x80\x8B";
  EXPECT_EQ(PageHeader("Relev\xC3\xA9s de mai 2024"), "&CRelev\xC3\xA9s de mai 2024");
  EXPECT_EQ(PageHeader("a&b"), "&Ca&&b");
  EXPECT_EQ(PageHeader("&&"), "&C&&&&");
  EXPECT_EQ(PageHeader("&12&P"), "&C&&12&&P");
  EXPECT_EQ(PageHeader("a&G"), "&Ca&&" + zeroWidthSpace + "G");
  EXPECT_EQ(PageHeader("&[Picture]"), "&C&&" + zeroWidthSpace + "[Picture]");
  EXPECT_EQ(PageHeader("x&"), "&Cx&&");
}

std::set<std::string> FilesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A run of May 2024 in `dir`; gives the RunError that ends it, if any.
std::optional<RunError> RunMay(const TempDir& dir) {
  return testing::RunIn(dir).Error;
}

const std::string IntHeader = "Horodatage;INT Salon;x\r\n" + Preamble;

TEST(WorkbookFiles, AWrittenWorkbookStandsBesideTheReportAndNoTemporaryFileRemains) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  WriteFile(dir.File(WorkbookFileName), "an older workbook");
  EXPECT_FALSE(RunMay(dir));
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, ReportName, WorkbookFileName}));
  EXPECT_EQ(ReadFile(dir.File(ReportName)), ReadFile(DataFile("four_kinds.csv")));
  EXPECT_EQ(ReadFile(dir.File(WorkbookFileName)).substr(0, 2), "PK");  // a zip container
}

TEST(WorkbookFiles, AnOlderWorkbookIsRemovedWhenTheRunThenFails) {
  TempDir dir;
  WriteFile(dir.File(ExportName), IntHeader + "2024-05-01 00:00;abc;40\r\n");
  WriteFile(dir.File(ReportName), "an older report");
  WriteFile(dir.File(WorkbookFileName), "an older workbook");
  const std::optional<RunError> error = RunMay(dir);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), "\"abc\" is an invalid float");
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, ReportName}));
  EXPECT_EQ(ReadFile(dir.File(ReportName)), "");
}

TEST(WorkbookFiles, ARunThatCannotOpenItsExportTouchesNeitherFile) {
  TempDir dir;
  WriteFile(dir.File(ReportName), "an older report");
  WriteFile(dir.File(WorkbookFileName), "an older workbook");
  EXPECT_FALSE(RunMay(dir));
  EXPECT_EQ(ReadFile(dir.File(ReportName)), "an older report");
  EXPECT_EQ(ReadFile(dir.File(WorkbookFileName)), "an older workbook");
}

// A directory where the workbook or its temporary file goes: the run ends
// with a failure naming the workbook before it has changed anything.
TEST(WorkbookFiles, AWorkbookThatCannotBeWrittenFailsTheRunBeforeAnyChange) {
  for (const char* occupied : {WorkbookFileName, TemporaryName}) {
    SCOPED_TRACE(occupied);
    TempDir dir;
    WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
    std::filesystem::create_directory(dir.File(occupied));
    const testing::TRunOutcome run = testing::RunIn(dir);
    const std::optional<RunError>& error = run.Error;
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Kind(), InOutErrorKind);
    EXPECT_EQ(error->Message(), std::string("Access denied: ") + WorkbookFileName);
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, occupied}));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(occupied)));
    EXPECT_EQ(run.Console.output.find(NormalEndMessage), std::string::npos);
  }
}

// The program's own error report is all that standard error holds: the
// library's lines about the failure are not shown.
TEST(WorkbookFiles, AFailedWorkbookEndsTheProgramWithItsErrorReportAlone) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  std::filesystem::create_directory(dir.File(TemporaryName));
  const testing::TProcessResult result = testing::RunProgram(dir.Path(), "5\n2024\n");
  EXPECT_EQ(result.exitStatus, ErrorStopStatus);
  EXPECT_EQ(result.err.rfind("An unhandled exception occurred at $", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("\r\nEInOutError: Access denied: Resume-Mois_2024-05.xlsx\r\n"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File(ReportName)));
}

#ifndef _WIN32
// A disk that fills while the workbook is written: the report fits under the
// file-size limit, the workbook does not.
TEST(WorkbookFiles, ADiskThatFillsDuringTheWorkbookFailsTheRunAndLeavesNoTemporaryFile) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  std::optional<RunError> error;
  {
    const testing::ScopedIgnoredSignal ignored(SIGXFSZ);
    const testing::ScopedLimit limit(RLIMIT_FSIZE, 4096);
    error = RunMay(dir);
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), std::string("Disk Full: ") + WorkbookFileName);
  EXPECT_EQ(ReadFile(dir.File(ReportName)), "");
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, ReportName}));
}

// The same in the built program: the library prints its own lines about the
// failure, which standard error does not show before the program's report.
TEST(WorkbookFiles, ALibraryFailureShowsTheProgramsErrorReportAlone) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  testing::TProcessResult result;
  {
    const testing::ScopedLimit small(RLIMIT_FSIZE, 4096);
    result = testing::RunProgram(dir.Path(), "5\n2024\n");
  }
  EXPECT_EQ(result.exitStatus, ErrorStopStatus);
  EXPECT_EQ(result.err.rfind("An unhandled exception occurred at $", 0), 0u) << result.err;
  EXPECT_NE(result.err.find("\r\nEInOutError: Disk Full: Resume-Mois_2024-05.xlsx\r\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(dir.File(ReportName)), "");
}
#else
// A spreadsheet holding the workbook open, as Windows spreadsheets do.
// Another program (a virus scanner, an indexer) holds each new file for a
// moment, sharing it for reading and writing but not for deletion: the
// renames are tried again until it lets go, and the run ends normally.
TEST(WorkbookFiles, AFileHeldForAMomentIsRenamedOnceItIsFree) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  std::atomic<bool> stop = false;
  std::atomic<int> heldFiles = 0;
  std::thread scanner([&] {
    for (const std::string name : {ReportName, WorkbookFileName}) {
      const std::string path = dir.File(name) + ".tmp";
      HANDLE held = INVALID_HANDLE_VALUE;
      while (!stop && held == INVALID_HANDLE_VALUE) {
        held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      }
      if (held == INVALID_HANDLE_VALUE) return;
      ++heldFiles;
      Sleep(400);
      CloseHandle(held);
    }
  });
  const std::optional<RunError> error = RunMay(dir);
  stop = true;
  scanner.join();
  EXPECT_FALSE(error) << error->Message();
  EXPECT_EQ(heldFiles, 2);
  EXPECT_EQ(ReadFile(dir.File(ReportName)), ReadFile(DataFile("four_kinds.csv")));
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, ReportName, WorkbookFileName}));
}

// The run stops before it changes anything: last month's pair stays as it was.
TEST(WorkbookFiles, AWorkbookHeldOpenBySpreadsheetFailsTheRun) {
  TempDir dir;
  WriteFile(dir.File(ExportName), ReadFile(DataFile("four_kinds.txt")));
  WriteFile(dir.File(ReportName), "an older report");
  WriteFile(dir.File(WorkbookFileName), "an older workbook");
  const HANDLE held = CreateFileA(dir.File(WorkbookFileName).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::optional<RunError> error = RunMay(dir);
  CloseHandle(held);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Message(), std::string("Access denied: ") + WorkbookFileName);
  EXPECT_EQ(ReadFile(dir.File(ReportName)), "an older report");
  EXPECT_EQ(ReadFile(dir.File(WorkbookFileName)), "an older workbook");
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, ReportName, WorkbookFileName}));
}
#endif

// A table too large for a sheet: the report is written, the workbook is not,
// one console line says so before the closing text, and the run ends normally.
// Last month's workbook does not stay beside the new report.
void ExpectReportWithoutWorkbook(const std::string& exportText) {
  for (const bool olderPair : {false, true}) {
    SCOPED_TRACE(olderPair ? "beside an older pair" : "without older files");
    TempDir dir;
    if (olderPair) {
      WriteFile(dir.File(ReportName), "an older report");
      WriteFile(dir.File(WorkbookFileName), "an older workbook");
    }
    const testing::TRunOutcome run = testing::RunExport(dir, exportText);
    EXPECT_FALSE(run.Error);
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, ReportName}));
    EXPECT_NE(ReadFile(dir.File(ReportName)).substr(0, 12), "");
    EXPECT_NE(ReadFile(dir.File(ReportName)), "an older report");
    const std::string ending = std::string(WorkbookTooLargeMessage) + "\r\n\r\n\r\n" +
                               std::string(NormalEndMessage) + "\r\n";
    const std::string& output = run.Console.output;
    ASSERT_GE(output.size(), ending.size());
    EXPECT_EQ(output.substr(output.size() - ending.size()), ending);
  }
}

TEST(WorkbookFiles, MoreColumnsThanASheetHoldsGiveTheReportAlone) {
  // 1093 outdoor suites, every column filled: 1 + 16395 columns.
  constexpr int Suites = 1093;
  std::string text = "Horodatage";
  for (int s = 0; s < Suites; ++s) text += ";ISS " + std::to_string(s);
  text += "\r\n" + Preamble + "2024-05-01 00:00";
  for (int c = 0; c < Suites + 30; ++c) text += ";1.5";
  text += "\r\n";
  ExpectReportWithoutWorkbook(text);
}

TEST(WorkbookFiles, ATitleLongerThanACellHoldsGivesTheReportAlone) {
  // 32 768 characters, in two-byte letters that are not UTF-8 (Windows-1252 é).
  const std::string title = "INT " + std::string(SheetMaxText + 1 - 4, '\xE9');
  ExpectReportWithoutWorkbook("Horodatage;" + title + ";x\r\n" + Preamble +
                              "2024-05-01 00:00;21.5;40\r\n");
}

TEST(WorkbookFiles, ATitleAsLongAsACellHoldsIsWritten) {
  // 32 767 characters, most of them two bytes long in UTF-8.
  std::string title = "INT ";
  for (std::size_t c = 4; c < SheetMaxText; ++c) title += "\xC3\xA9";
  TempDir dir;
  const testing::TRunOutcome run = testing::RunExport(
      dir, "Horodatage;" + title + ";x\r\n" + Preamble + "2024-05-01 00:00;21.5;40\r\n");
  EXPECT_FALSE(run.Error);
  EXPECT_EQ(FilesIn(dir), (std::set<std::string>{ExportName, ReportName, WorkbookFileName}));
  EXPECT_EQ(run.Console.output.find(WorkbookTooLargeMessage), std::string::npos);
}

TEST(WorkbookFiles, MoreRowsThanASheetHoldsGiveTheReportAlone) {
  // No sensor; two dates in turn make a day row of each line, in blocks of
  // BlockDays under 4 header rows each, then 2 total rows: one day more
  // than the most that a sheet holds.
  std::size_t days = SheetMaxRows;
  while ((days + BlockDays - 1) / BlockDays * HeaderRowCount + days + MonthRowCount > SheetMaxRows)
    --days;
  ++days;
  std::string text = "Horodatage\r\n" + Preamble;
  text.reserve(text.size() + days * 18);
  for (std::size_t d = 0; d < days; ++d)
    text += d % 2 ? "2024-05-02 00:00\r\n" : "2024-05-01 00:00\r\n";
  ExpectReportWithoutWorkbook(text);
}

}  // namespace
}  // namespace resumemois
