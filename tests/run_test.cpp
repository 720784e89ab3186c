/*
 * Runs the month summary in temporary directories and checks what a run leaves behind: the files,
 * the console transcript and the error that ended it. RunIn works on files the test has laid out
 * itself, while RunExport is handed the text of the export. Both give a TRunOutcome whose Status,
 * Error and Console are compared, and the report is then read back from the directory as raw
 * bytes. The file names are also checked on their own, straight from BuildFileNames.
 */
#include "run/run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "errors/run_error.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/run_in_process.hpp"
#include "support/scripted_console.hpp"

namespace resumemois {
namespace {

using testing::DataFile;
using testing::ExampleFile;
using testing::NormalTranscript;
using testing::Preamble;
using testing::ReadFile;
using testing::RunExport;
using testing::RunIn;
using testing::TempDir;
using testing::TRunOutcome;
using testing::WriteFile;

// A one-character month gets a leading zero, so "5" and "05" name the same files; other answers go
// in as typed. "13" is not refused, an empty month leaves "2024-", and " 5" already has two
// characters, so its blank stays.
TEST(FileNames, BuiltFromTheAnswersAsTyped) {
  const struct {
    const char* month;
    const char* year;
    const char* exportName;
    const char* reportName;
    const char* workbookName;
  } cases[] = {
      {"5", "2024", "WLL_2024-05.txt", "Resume-Mois_2024-05.csv", "Resume-Mois_2024-05.xlsx"},
      {"05", "2024", "WLL_2024-05.txt", "Resume-Mois_2024-05.csv", "Resume-Mois_2024-05.xlsx"},
      {"12", "2024", "WLL_2024-12.txt", "Resume-Mois_2024-12.csv", "Resume-Mois_2024-12.xlsx"},
      {"13", "2024", "WLL_2024-13.txt", "Resume-Mois_2024-13.csv", "Resume-Mois_2024-13.xlsx"},
      {"", "2024", "WLL_2024-.txt", "Resume-Mois_2024-.csv", "Resume-Mois_2024-.xlsx"},
      {" 5", "2024", "WLL_2024- 5.txt", "Resume-Mois_2024- 5.csv", "Resume-Mois_2024- 5.xlsx"},
      {"05", "24", "WLL_24-05.txt", "Resume-Mois_24-05.csv", "Resume-Mois_24-05.xlsx"},
  };
  for (const auto& c : cases) {
    const TFileNames names = BuildFileNames(c.month, c.year);
    EXPECT_EQ(names.ExportFile, c.exportName);
    EXPECT_EQ(names.ReportFile, c.reportName);
    EXPECT_EQ(names.WorkbookFile, c.workbookName);
  }
}

// The month answer comes first, then the year. The only export in the directory is WLL_24- 5.txt,
// so the run gives its normal transcript only if it opens that name with the blank kept.
TEST(Run, TheAnswersNameTheFilesActuallyOpened) {
  TempDir dir;
  WriteFile(dir.File("WLL_24- 5.txt"), ReadFile(DataFile("partial.txt")));
  const TRunOutcome run = RunIn(dir, {" 5", "24"});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Console.output, NormalTranscript);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Resume-Mois_24- 5.csv")));
}

TEST(Run, AMissingExportIsReportedAndNoReportIsCreated) {
  TempDir dir;
  const TRunOutcome run = RunIn(dir);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Console.output, testing::NotFoundTranscript);
  EXPECT_EQ(run.Console.clears, 1);
  EXPECT_EQ(run.Console.waits, 1);
  // The directory must still be empty: a report created before the search for the export would
  // show up here.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(Run, AnExportThatCannotBeReadLeavesAnOldReportUntouched) {
  TempDir dir;
  // A directory under the export's name does exist but cannot be read as a file, which sets this
  // case apart from a missing export.
  std::filesystem::create_directory(dir.File("WLL_2024-05.txt"));
  WriteFile(dir.File("Resume-Mois_2024-05.csv"), "old report");
  const TRunOutcome run = RunIn(dir);
  EXPECT_EQ(run.Status, 0);
  EXPECT_NE(run.Console.output.find("\r\nErreur de lecture du fichier\r\n"
                                    "Fin du traitement. Tapez une touche.\r\n"),
            std::string::npos);
  // The report may be truncated only once the export has been opened, otherwise last time's result
  // would be lost for nothing.
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "old report");
}

TEST(Run, AnExistingReportIsEmptiedBeforeTheExportIsRead) {
  TempDir dir;
  // The first data line is empty, so the run stops right after creating the report.
  WriteFile(dir.File("Resume-Mois_2024-05.csv"), "an older report");
  const TRunOutcome run = RunExport(dir, "ISS\r\n" + Preamble + "\r\n");
  // The assertion ends the test when there is no error, because the next line dereferences it.
  ASSERT_TRUE(run.Error);
  EXPECT_EQ(run.Error->Message(), "\"\" is an invalid integer");
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "");
  // The error leaves the run before its closing prompt, so no key is waited for and the final
  // message is absent.
  EXPECT_EQ(run.Console.waits, 0);
  EXPECT_EQ(run.Console.output.find("Fin du traitement"), std::string::npos);
}

// Each export fixture with the report it must give, byte for byte.
class FixtureReport : public ::testing::TestWithParam<const char*> {};

// The parameter is a base name: "mends" feeds mends.txt to the run and compares the report with
// mends.csv. The export is always run as May 2024, whatever the fixture is called.
TEST_P(FixtureReport, MatchesTheExpectedFile) {
  TempDir dir;
  const std::string name = GetParam();
  const TRunOutcome run = RunExport(dir, ReadFile(DataFile(name + ".txt")));
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Console.output, NormalTranscript);
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), ReadFile(DataFile(name + ".csv")));
}

// A name added here needs both its .txt and its .csv in the test data directory, since ReadFile
// throws when either is absent.
INSTANTIATE_TEST_SUITE_P(Exports, FixtureReport,
                         ::testing::Values("four_kinds", "mends", "partial", "no_sensor",
                                           "single_record", "odd_dates", "moisture_9999"));

TEST(Run, TheExampleMonthGivesTheCommittedSummary) {
  TempDir dir;
  EXPECT_EQ(RunExport(dir, ReadFile(ExampleFile("WLL_2024-05.txt"))).Status, 0);
  EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")),
            ReadFile(ExampleFile("Resume-Mois_2024-05.csv")));
}

// Failures found in the data: each stops the run and leaves the report empty.
TEST(Run, DataFailuresStopTheRunWithTheirMessage) {
  // An ISS sensor spans 31 columns. In the case with "ISS Jardin" it starts at column 3, after the
  // date, "INT A" and "y", so a record needs 3 + 31 = 34 cells. The second record has only 12, and
  // the count is reported before its "x" cells are converted.
  std::string issMissing;
  for (int k = 0; k < 31; ++k) issMissing += ";----";
  const std::string intHead = "Date;INT A\r\n" + Preamble;
  const struct {
    std::string exportText;
    const char* message;
  } cases[] = {
      {"ISS\r\n", "\"\" is an invalid integer"},  // fewer than eight lines
      {intHead + "2024-05-01 10:00;1;2\r\n\r\n", "\"\" is an invalid integer"},
      {intHead + "2024-05-01 8:00;1;2\r\n", "\"8:\" is an invalid integer"},
      {intHead + "2024-05-01 08:00;1;2\r\n2024-05-01 08:05;1,5;2\r\n",
       "\"1,5\" is an invalid float"},
      // Blanks are removed from a cell, a tab is not.
      {intHead + "2024-05-01 08:00;1;2\r\n2024-05-01 08:05;1 \t2;2\r\n",
       "\"1\t2\" is an invalid float"},
      {"x;INT A;y;ISS Jardin\r\n" + Preamble + "2024-05-01 08:00;1;2" + issMissing +
           "\r\n2024-05-01 08:05;x;x;x;x;x;x;x;x;x;x;x\r\n",
       "Line 9 has 12 cells; sensor \"ISS Jardin\" needs 34"},
      // Exactly one cell short, in the first record and in a later one.
      {intHead + "2024-05-01 08:00;1\r\n", "Line 8 has 2 cells; sensor \"INT A\" needs 3"},
      {intHead + "2024-05-01 08:00;1;2\r\n2024-05-01 08:05;1;2\r\n2024-05-01 08:10;1\r\n",
       "Line 10 has 2 cells; sensor \"INT A\" needs 3"},
  };
  // Each case gets a directory of its own, so an empty report cannot be one left by the case
  // before.
  for (const auto& c : cases) {
    TempDir dir;
    const TRunOutcome run = RunExport(dir, c.exportText);
    ASSERT_TRUE(run.Error) << c.message;
    EXPECT_EQ(run.Error->Message(), c.message);
    EXPECT_EQ(ReadFile(dir.File("Resume-Mois_2024-05.csv")), "");
  }
}

// The minutes that weigh a radiation reading are counted from the record just
// before it, also when that one was the first of its day.
TEST(Run, TheMinuteStepIsTakenFromEveryRecord) {
  // Builds a record for a single ISS sensor in column 1, with all 31 cells missing except the
  // radiation at offset 29.
  auto record = [](std::string_view stamp, std::string_view radiation) {
    std::string line(stamp);
    for (int offset = 0; offset < 31; ++offset) {
      line += ";";
      line += offset == 29 ? radiation : "----";
    }
    return line + "\r\n";
  };
  TempDir dir;
  // On 2 May the reading at 11:10 counts 10 minutes after 11:00: 600 * 10 / 60000 = 0.1. On 3 May
  // the record at 09:00 has no radiation but still sets the time, so 09:30 counts 30 minutes and
  // gives 0.3. The first record of a day adds nothing, hence 0.0 on 1 May.
  ASSERT_EQ(
      RunExport(dir, "Date;ISS Toit\r\n" + Preamble + record("2024-05-01 12:00", "600") +
                         record("2024-05-02 11:00", "600") + record("2024-05-02 11:10", "600") +
                         record("2024-05-03 09:00", "----") + record("2024-05-03 09:30", "600"))
          .Status,
      0);
  const std::string report = ReadFile(dir.File("Resume-Mois_2024-05.csv"));
  const std::string days =
      "2024-05-01; 0.0  ;\r\n"
      "2024-05-02; 0.1  ;\r\n"
      "2024-05-03; 0.3  ;\r\n";
  // Without this check a short report would make the unsigned subtraction below wrap around and
  // substr throw.
  ASSERT_GE(report.size(), days.size());
  EXPECT_EQ(report.substr(report.size() - days.size()), days);
}

// No fixed capacity: 22 sensors (330 report columns) over 40 runs of dates.
TEST(Run, ManySensorsAndManyDaysAreWrittenWhole) {
  const int sensorCount = 22, runCount = 40;
  std::string missingRest;
  for (int k = 0; k < 30; ++k) missingRest += ";----";
  std::string text = "Date";
  // A sensor name followed by 30 empty headers fills the 31 columns of an ISS; the records match
  // it with one temperature and 30 missing cells.
  for (int s = 0; s < sensorCount; ++s)
    text += ";ISS " + std::to_string(s + 1) + std::string(30, ';');
  text += "\r\n" + Preamble;
  for (int d = 0; d < runCount; ++d) {
    // The two dates alternate, so each record differs from the one before and opens a new day,
    // even though its date has appeared earlier. That gives 40 day lines from only two dates.
    text += d % 2 == 0 ? "2024-05-01 12:00" : "2024-05-02 12:00";
    for (int s = 0; s < sensorCount; ++s) text += ";" + std::to_string(s) + missingRest;
    text += "\r\n";
  }
  TempDir dir;
  ASSERT_EQ(RunExport(dir, text).Status, 0);

  const std::string report = ReadFile(dir.File("Resume-Mois_2024-05.csv"));
  std::size_t lines = 0;
  for (std::size_t at = report.find("\r\n"); at != std::string::npos;
       at = report.find("\r\n", at + 2)) {
    ++lines;
  }
  // Six lines come before the day lines, so 46 are expected in all.
  EXPECT_EQ(lines, 6u + runCount);
  // Each sensor keeps its four temperature columns, the last one included.
  EXPECT_NE(report.find(";ISS 21;      ;      ;      ;ISS 22;      ;      ;      ;\r\n"),
            std::string::npos);
  // The last sensor has index 21 and reads 21 in each record, so its minimum and maximum are both
  // 21.0 at 12:00. Finding them at the very end shows that the widest line was not cut.
  const std::string lastCells = "; 21.0 ; 12:00; 21.0 ; 12:00;\r\n";
  EXPECT_EQ(report.substr(report.size() - lastCells.size()), lastCells);
  EXPECT_NE(report.rfind("\r\n2024-05-02; 0.0  ; 12:00; 0.0  ; 12:00;"), std::string::npos);
}

}  // namespace
}  // namespace resumemois
