#pragma once

// Whole runs of the month in this process, on the files of a folder.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/run_error.hpp"
#include "support/files.hpp"
#include "support/scripted_console.hpp"

namespace resumemois::testing {

// A whole run in process, in `dir`: what it gave and what the console saw.
struct TRunOutcome {
  std::optional<RunError> Error;  // the failure that ended it, if any
  int Status = -1;                // what Run returned, when it returned
  ScriptedConsole Console;
};
// Runs with the answers given, May 2024 by default, on the files in `dir`.
TRunOutcome RunIn(const TempDir& dir, std::vector<std::string> answers = MayAnswers);
// Writes `exportText` as the export of May 2024 in `dir`, then runs there.
TRunOutcome RunExport(const TempDir& dir, std::string_view exportText);

}  // namespace resumemois::testing
