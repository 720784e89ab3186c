/*
 * Makes folders of small 2024 exports, runs the year over them in process and gives back its
 * workbook's members in a form tests can compare. The reference workbook is built from the same
 * folder with the program's own reader and writer, one month after another, so comparing the two
 * tests how the run handles its files and threads rather than the workbook's layout.
 */
#include "year_support.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <utility>

#include "export/export_reader.hpp"
#include "platform/files.hpp"
#include "run/file_names.hpp"
#include "run/year_run.hpp"
#include "support/error_of.hpp"
#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/zip.hpp"
#include "table/read_day_table.hpp"
#include "table/year_tables.hpp"
#include "two_states.hpp"
#include "workbook/year_workbook.hpp"

namespace resumemois::testing {

namespace fs = std::filesystem;

std::string YearExportName(int month) {
  return BuildFileNames(std::to_string(month), "2024").ExportFile;
}

// The spill days belong to the next month: (1, 1, 31, 2) gives 33 rows, ending at 2024-02-02.
// December needs a spill of 0, or its rows would be dated month 13.
std::string YearExportOf(int month, int first, int last, int spill, const std::string& value) {
  std::string text = "Date & Heure;INT Salon;\r\n" + Preamble;
  const auto day = [&](int m, int d) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "2024-%02d-%02d 08:00", m, d);
    text += std::string(stamp) + ";" + value + ";48\r\n";
  };
  for (int d = first; d <= last; ++d) day(month, d);
  for (int d = 1; d <= spill; ++d) day(month + 1, d);
  return text;
}

// February's own export starts on the 2nd, so 1 February comes from January's spill alone, while
// the 2nd is in both. March has no export.
void PutSmallYear(const fs::path& folder) {
  WriteFile((folder / YearExportName(1)).string(), YearExportOf(1, 1, 31, 2, "1.0"));
  WriteFile((folder / YearExportName(2)).string(), YearExportOf(2, 2, 29, 0, "2.0"));
  WriteFile((folder / YearExportName(4)).string(), YearExportOf(4, 1, 30, 0, "4.0"));
}

TYearOutcome RunYearOf(const fs::path& folder, unsigned threads, std::vector<std::string> answers) {
  // Status stays -1 when RunYear throws, since its assignment is then never reached.
  TYearOutcome run{std::nullopt, -1, ScriptedConsole(std::move(answers))};
  run.Error = ErrorOf([&] { run.Status = RunYear(run.Console, folder.string(), threads); });
  return run;
}

std::map<std::string, std::string> YearWorkbookIn(const fs::path& folder) {
  std::map<std::string, std::string> members;
  EXPECT_EQ(ReadZip(ReadFile((folder / YearWorkbookName).string()), members), "");
  return Comparable(members);
}

std::map<std::string, std::string> ExpectedYearWorkbook(const fs::path& folder) {
  std::array<std::optional<DayTable>, MonthsInYear> tables;
  for (int m = 1; m <= 12; ++m) {
    InputFile file;
    // A month whose export does not open keeps an empty table.
    if (file.Open((folder / YearExportName(m)).string())) continue;
    ExportReader reader(file);
    tables[m - 1].emplace(ReadDayTable(reader));
  }
  const TempDir out;
  OutputFile workbook;
  workbook.CreateNew(out.File(YearWorkbookName), YearWorkbookName);
  std::FILE* stream = workbook.OpenStream();
  SaveYearWorkbook({stream, out.Path().string(), YearWorkbookName + ".part.", YearWorkbookName},
                   GatherYear(2024, tables));
  // Closing the stream writes out its buffer, so this comes before the workbook is read back.
  EXPECT_EQ(std::fclose(stream), 0);
  workbook.Close();
  return YearWorkbookIn(out.Path());
}

}  // namespace resumemois::testing
