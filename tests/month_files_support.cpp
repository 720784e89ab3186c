/*
 * Runs the built program without faults to get what the fault tests compare against. CleanRun
 * works in a temporary folder and reads the results back into a reference before that folder goes.
 * CountCalls takes such a reference, repeats the run under a tracer and splits the calls at the
 * opening of the export.
 */
#include "month_files_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "support/export_texts.hpp"
#include "support/files.hpp"
#include "support/traced_calls.hpp"

namespace resumemois::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TReference CleanRun(const std::string& exportText) {
  TReference reference;
  TempDir dir;
  WriteFile(dir.File(ExportName), exportText);
  const auto start = Clock::now();
  const TProcessResult ended = RunProgramIn(dir.Path());
  const auto runTime = Clock::now() - start;
  EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  reference = ReferenceFrom(exportText, dir.Path());
  // Set after ReferenceFrom, whose result replaces the whole reference and would wipe a time
  // stored earlier.
  reference.runTime = runTime;
  // A spreadsheet's reader opens it too.
  const std::string command =
      "/usr/bin/python3 -c 'import sys, openpyxl; "
      "openpyxl.load_workbook(sys.argv[1])' '" +
      dir.File(WorkbookName) + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "openpyxl cannot read the workbook";
  return reference;
}

const std::string& LongRunExport() {
  // Built on the first call, then shared by reference for the rest of the process.
  static const std::string text = LongExport(SoilStationsSample(30), 600);
  return text;
}

namespace {

// A sanitizer probes memory by writing 16 bytes of it to a pipe of its own
// (not a standard stream).
bool IsSanitizerProbe(const std::string& line) {
  const std::size_t open = line.find('(');
  const std::size_t pipe = line.find("<pipe:");
  if (line.rfind("write(", 0) != 0 || pipe == std::string::npos) return false;
  // The prefix test above makes sure that open is valid; atoi stops at the first non-digit, so
  // "write(7" followed by a path gives 7.
  const int fd = std::atoi(line.c_str() + open + 1);
  return fd > 2 && line.find(", 16) = 16") != std::string::npos;
}

}  // namespace

Calls CountCalls(const TReference& reference, const std::string& call) {
  Month month(reference);
  const TTrace trace = TraceCalls(month.Folder(), {call, "openat"});
  EXPECT_EQ(trace.run.exitStatus, 0) << trace.run.err;
  Calls calls;
  calls.folder = fs::canonical(month.Folder()).string();
  bool started = false;
  for (const TTracedCall& traced : trace.calls) {
    const std::string& rest = traced.line;
    if (rest.rfind("openat(AT_FDCWD", 0) == 0 &&
        rest.find(", \"" + ExportName + "\", ") != std::string::npos) {
      started = true;
    }
    // Tested after the opening is noticed, so when openat itself is counted, the export's opening
    // is the first call listed.
    if (traced.name != call) continue;
    if (!started) {
      ++calls.before;
    } else if (!IsSanitizerProbe(rest)) {  // a failure there stops the sanitizer, not the program
      calls.lines.push_back(rest.substr(0, 160));
      // Skipped probes leave gaps: with 4 calls before and a probe fifth, the first number kept is
      // 6.
      calls.numbers.push_back(traced.number);
    }
  }
  EXPECT_TRUE(started) << "the export's opening is not in the trace";
  return calls;
}

}  // namespace resumemois::testing
