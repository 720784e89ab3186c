/*
 * Performs a run inside the test process on a temporary folder and gathers its error, status and
 * console in one outcome.
 */
#include "support/run_in_process.hpp"

#include <utility>

#include "run/run.hpp"
#include "support/error_of.hpp"

namespace resumemois::testing {

TRunOutcome RunIn(const TempDir& dir, std::vector<std::string> answers) {
  TRunOutcome outcome{std::nullopt, -1, ScriptedConsole(std::move(answers))};
  // When Run throws, the assignment is not reached and Status stays -1.
  outcome.Error = ErrorOf([&] { outcome.Status = Run(outcome.Console, dir.Path().string()); });
  return outcome;
}

TRunOutcome RunExport(const TempDir& dir, std::string_view exportText) {
  WriteFile(dir.File(MayExport), exportText);
  return RunIn(dir);
}

}  // namespace resumemois::testing
