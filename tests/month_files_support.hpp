#pragma once

// What the tests of the month's two files under faults share (Linux): the
// built program run as a process on real files, the reference of a clean run,
// the export of a long run, and the calls that strace counts in a clean run.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/launcher.hpp"
#include "two_states.hpp"

namespace resumemois::testing {

// The program as a child process (ProgramRun), to its end.
inline TProcessResult RunProgramIn(const std::filesystem::path& folder, const TLaunch& how = {}) {
  return RunProgram(folder, how);
}

// What a clean run of an export gives, in a folder of its own.
TReference CleanRun(const std::string& exportText);

// The export of a long run: about a second without sanitizers, most of it
// spent writing the workbook.
const std::string& LongRunExport();

// The calls of `call` that a clean run makes from the opening of the export
// on, as strace shows them, and how many come before.
struct Calls {
  std::size_t before = 0;
  std::vector<std::string> lines;    // with the path of each descriptor (strace -y)
  std::vector<std::size_t> numbers;  // each one's number among all the calls, from 1
  std::string folder;                // the run's folder, as those paths show it
};

Calls CountCalls(const TReference& reference, const std::string& call);

}  // namespace resumemois::testing
