// The month's two files with one failing system call at a time (strace), with
// the built program as a process on real files. Whatever happens, a run ends in
// one of two states: status 0 with the report and a complete workbook, or
// status 217 with an empty report and no workbook (a failure before anything
// changed leaves the older pair as it was); nothing else is left in the folder,
// and the export and every other file keep their bytes.
#if defined(__linux__)
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "month_files_support.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/seed.hpp"
#include "support/traced_calls.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

// The test support, the two states and their checker (two_states.hpp), what
// the tests of the month's files share (month_files_support.hpp).
using namespace testing;

// ---------------------------------------------------------------------------
// One failing system call at a time, injected by strace at each call of
// the run in turn (the calls of the program, from the opening of the export
// on; those of the loader and of a sanitizer's start come before). The
// in-process sweep of the fault point (fault_point_test.cpp) fails the
// program's own file calls on both systems; this one also reaches those that
// the C runtime and the workbook's library make themselves (the part files,
// the workbook written by name, their reads and seeks).

struct Fault {
  const char* call;
  const char* error;
};

std::ostream& operator<<(std::ostream& out, const Fault& fault) {
  return out << fault.call << " " << fault.error;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ends in one of the states, and a failed sync is never a success.
void InjectAt(const TReference& reference, const Fault& fault, const Calls& calls,
              const std::vector<std::size_t>& which) {
  for (std::size_t k : which) {
    const std::string& line = calls.lines[k];
    SCOPED_TRACE("call " + std::to_string(k + 1) + " of " + std::to_string(calls.lines.size()) +
                 ": " + line);
    Month month(reference);
    month.Remember();
    const TProcessResult ended = testing::RunWithFaultAt(
        month.Folder(), fault.call, std::string("error=") + fault.error, calls.numbers[k]);
    const TVerdict verdict = Judge(ended, month);
    EXPECT_NE(verdict.end, TEnd::Broken) << verdict;
    // The closing text alone failed: the message says the files are whole.
    if (verdict.end == TEnd::ConsoleFailed) {
      EXPECT_TRUE(EndsWith(Message(ended), ": standard output (" + ReportName + " and " +
                                               WorkbookName + " are complete)"))
          << Message(ended);
    }
    if (std::string(fault.call) == "fsync") {
      EXPECT_NE(verdict.end, TEnd::Written) << verdict;
    }
    // A removal or rename that the run makes itself, of a name of the month,
    // is never taken for done when it failed.
    const std::string call(fault.call);
    if (call == "unlink" || call == "rename") {
      for (const std::string& name :
           {ReportName, WorkbookName, ReportTemporary, WorkbookTemporary}) {
        if (line.rfind(call + "(\"" + name + "\"", 0) == 0) {
          EXPECT_NE(verdict.end, TEnd::Written) << verdict;
        }
      }
    }
  }
}

class InjectedFault : public ::testing::TestWithParam<Fault> {};

TEST_P(InjectedFault, AtEachCallOfASmallRun) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const Calls calls = CountCalls(reference, GetParam().call);
  ASSERT_FALSE(calls.lines.empty());
  if (std::string(GetParam().call) == "fsync") {
    // Both files reach the disk before they are put in place, and so do the renames.
    for (const std::string& path : {calls.folder + "/" + ReportTemporary,
                                    calls.folder + "/" + WorkbookTemporary, calls.folder}) {
      bool synced = false;
      for (const std::string& line : calls.lines) {
        synced = synced || line.find("<" + path + ">") != std::string::npos;
      }
      EXPECT_TRUE(synced) << "no fsync of " << path;
    }
  }
  std::vector<std::size_t> every;
  for (std::size_t k = 0; k < calls.lines.size(); ++k) every.push_back(k);
  InjectAt(reference, GetParam(), calls, every);
}

TEST_P(InjectedFault, AtOneCallOfTheExampleMonth) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const TReference reference = CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt")));
  const Calls calls = CountCalls(reference, GetParam().call);
  ASSERT_FALSE(calls.lines.empty());
  const testing::TestSeed seed;
  std::mt19937_64 random(seed.Value());
  const std::size_t k =
      std::uniform_int_distribution<std::size_t>(0, calls.lines.size() - 1)(random);
  InjectAt(reference, GetParam(), calls, {k});
}

INSTANTIATE_TEST_SUITE_P(MonthFiles, InjectedFault,
                         ::testing::Values(Fault{"write", "ENOSPC"}, Fault{"fsync", "EIO"},
                                           Fault{"close", "EIO"}, Fault{"rename", "EACCES"},
                                           Fault{"rename", "EIO"}, Fault{"unlink", "EIO"},
                                           Fault{"openat", "EACCES"}, Fault{"lseek", "EIO"},
                                           Fault{"read", "EIO"}, Fault{"newfstatat", "EIO"}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.call) + "_" + info.param.error;
                         });

}  // namespace
}  // namespace resumemois
#endif
