// The year's workbook made as the year program makes it, for the read-back
// test until that program exists: in the current folder, the year read from
// the first line of standard input, every WLL_<year>-<MM>.txt there read in
// month order (a missing month is none), Resume-Annee_<year>.xlsx written.
// A failure prints its report and ends with the run's error status.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "export/export_reader.hpp"
#include "platform/files.hpp"
#include "report/read_month_table.hpp"
#include "report/year_tables.hpp"
#include "workbook/year_workbook.hpp"

using namespace resumemois;

int main() {
  std::string answer;
  std::getline(std::cin, answer);
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  const std::optional<int> year = YearOfAnswer(answer);
  if (!year) {
    std::cerr << "no year in the answer\n";
    return 2;
  }
  try {
    std::vector<std::optional<MonthTable>> exports(MonthsInYear);
    for (std::size_t m = 0; m < MonthsInYear; ++m) {
      char name[32];
      std::snprintf(name, sizeof name, "WLL_%04d-%02zu.txt", *year, m + 1);
      InputFile file;
      if (file.Open(name)) continue;
      ExportReader reader(file);
      exports[m] = ReadMonthTable(reader);
    }
    const TYearTables tables = GatherYear(*year, exports);
    const std::string output = "Resume-Annee_" + std::to_string(*year) + ".xlsx";
    std::FILE* stream = std::fopen(output.c_str(), "wb");
    if (stream == nullptr) {
      std::perror(output.c_str());
      return 2;
    }
    SaveYearWorkbook({stream, ".", "year-tool", output}, tables);
    if (std::fclose(stream) != 0) {
      std::perror(output.c_str());
      return 2;
    }
  } catch (const RunError& error) {
    std::cerr << FormatErrorReport(error);
    return ErrorStopStatus;
  }
  return 0;
}
