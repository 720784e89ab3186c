#pragma once

// What the tests of the year's files share: a small year of exports, the
// year's run in process, and the workbook it should have written.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "errors/run_error.hpp"
#include "support/scripted_console.hpp"

namespace resumemois::testing {

inline const std::string YearWorkbookName = "Resume-Annee_2024.xlsx";
inline const std::string YearTemporary = YearWorkbookName + ".tmp";
inline const std::string OlderYearWorkbook = "PK an older year";

// The export's name of `month` (1 to 12) of 2024.
std::string YearExportName(int month);
// An export of one indoor sensor, a record at 08:00 of each day from `first`
// to `last` of `month` (2024), then of the next month's first `spill` days;
// the temperature `value` on every day.
std::string YearExportOf(int month, int first, int last, int spill, const std::string& value);
// January running into 1 and 2 February, February from its 2nd day, April
// whole: three exports, three different files.
void PutSmallYear(const std::filesystem::path& folder);

struct TYearOutcome {
  std::optional<RunError> Error;
  int Status = -1;
  ScriptedConsole Console{{"2024"}};
};
// The year's run in process in `folder`, answering `answers` (2024), on
// `threads` threads (0: as many as it takes).
TYearOutcome RunYearOf(const std::filesystem::path& folder, unsigned threads = 0,
                       std::vector<std::string> answers = {"2024"});

// The members of the year's workbook in `folder`, comparable between runs.
std::map<std::string, std::string> YearWorkbookIn(const std::filesystem::path& folder);
// The workbook that the run should have written from the files that the
// exports' names in `folder` give now, each read on its own.
std::map<std::string, std::string> ExpectedYearWorkbook(const std::filesystem::path& folder);

}  // namespace resumemois::testing
