// The month's two files under faults, with the built program as a process on
// real files: links at every name it writes, the file-size limit, one failing
// system call at a time (strace), two runs at once, SIGKILL and SIGTERM
// during a long run, a folder the user cannot write. Whatever happens, a run
// ends in one of two states: status 0 with the report and a complete workbook,
// or status 217 with an empty report and no workbook (a failure before
// anything changed leaves the older pair as it was); nothing else is left in
// the folder, and the export and every other file keep their bytes.
#if defined(__linux__)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/part_files.hpp"
#include "test_support.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
// The test support, the two states and their checker (two_states.hpp).
using namespace testing;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The program as a child process (testing::ProgramRun).

TProcessResult RunProgramIn(const fs::path& folder, const TLaunch& how = {}) {
  return testing::RunProgram(folder, how);
}

// ---------------------------------------------------------------------------
// What a clean run of an export gives, in a folder of its own.

TReference CleanRun(const std::string& exportText) {
  TReference reference;
  TempDir dir;
  WriteFile(dir.File(ExportName), exportText);
  const auto start = Clock::now();
  const TProcessResult ended = RunProgramIn(dir.Path());
  const auto runTime = Clock::now() - start;
  EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  reference = ReferenceFrom(exportText, dir.Path());
  reference.runTime = runTime;
  // A spreadsheet's reader opens it too.
  const std::string command =
      "/usr/bin/python3 -c 'import sys, openpyxl; "
      "openpyxl.load_workbook(sys.argv[1])' '" +
      dir.File(WorkbookName) + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << "openpyxl cannot read the workbook";
  return reference;
}

// The export of a long run: about a second without sanitizers, most of it
// spent writing the workbook.
const std::string& LongRunExport() {
  static const std::string text = testing::LongExport(testing::SoilStationsSample(30), 600);
  return text;
}

// ---------------------------------------------------------------------------
// A case's folder: the export, often an older pair beside it, and a file
// outside the folder that links may point at.

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What stops a run whose export is also the file at `name`, one the run
// writes, removes or renames.
std::string ExportItselfMessage(const std::string& name) {
  const std::string what = name == ReportName     ? "Report"
                           : name == WorkbookName ? "Workbook"
                                                  : "Temporary file";
  return "EInOutError: " + what + " \"" + name + "\" is the export file itself";
}

// ---------------------------------------------------------------------------
// Links at every name the program writes, to the export and to a file
// outside the folder: removed or replaced, never written through. A folder
// at one of those names stops the run before anything changes.

TEST(MonthFiles, ALinkAtANameItWritesIsNeverWrittenThrough) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  enum What { SymbolicLink, HardLink, Folder };
  int cases = 0;
  for (const std::string& name : {ReportTemporary, WorkbookTemporary, ReportName, WorkbookName}) {
    for (const What what : {SymbolicLink, HardLink, Folder}) {
      for (const bool toExport : {true, false}) {
        if (what == Folder && !toExport) continue;
        SCOPED_TRACE(name +
                     (what == Folder     ? " a folder"
                      : what == HardLink ? " hard link to "
                                         : " symbolic link to ") +
                     (what == Folder ? ""
                      : toExport     ? "the export"
                                     : "the outside file"));
        Month month(reference);
        fs::remove(month.File(name));
        const std::string target = toExport ? month.File(ExportName) : month.OutsideFile();
        if (what == Folder) {
          ASSERT_TRUE(fs::create_directory(month.File(name)));
          WriteFile(month.File(name) + "/inside", "a file in the folder");
        } else {
          ASSERT_EQ((what == HardLink ? link : symlink)(target.c_str(), month.File(name).c_str()),
                    0);
        }
        month.Remember();
        const TProcessResult ended = RunProgramIn(month.Folder());
        const TVerdict verdict = Judge(ended, month);
        if (what == Folder) {
          const bool report = name == ReportName || name == ReportTemporary;
          EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
          EXPECT_EQ(Message(ended),
                    "EInOutError: Access denied: " + (report ? ReportName : WorkbookName));
          EXPECT_EQ(ReadFile(month.File(name) + "/inside"), "a file in the folder");
        } else if (toExport && (name == ReportName || what == HardLink)) {
          // The report's rename would make the export's name lead to the
          // report; a hard link is a name of the export as much as its own.
          EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
          EXPECT_EQ(Message(ended), ExportItselfMessage(name));
        } else {
          EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
        }
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 20);
}

// The export is the file at one of the month's names, its own name a link
// there (symbolic) or a second name of it (hard): the run would remove or
// rename over the export's bytes. It stops before anything changes.
TEST(MonthFiles, AnExportAtANameOfTheMonthStopsTheRunBeforeAnythingChanges) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const std::string partFile = PartFilePrefix(WorkbookName) + "Ab3dE6gH9j";
  ASSERT_TRUE(IsWorkbookPartFile(partFile, WorkbookName));
  for (const std::string& name :
       {ReportName, WorkbookName, ReportTemporary, WorkbookTemporary, partFile}) {
    for (const bool symbolic : {true, false}) {
      SCOPED_TRACE(name + (symbolic ? ", the export's name a symbolic link to it"
                                    : ", a hard link of the export"));
      Month month(reference);
      fs::remove(month.File(name));
      if (symbolic) {
        fs::rename(month.File(ExportName), month.File(name));
        fs::create_symlink(name, month.File(ExportName));
      } else {
        fs::create_hard_link(month.File(ExportName), month.File(name));
      }
      month.Remember();
      const TProcessResult ended = RunProgramIn(month.Folder());
      const TVerdict verdict = Judge(ended, month);
      EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
      EXPECT_EQ(Message(ended), ExportItselfMessage(name));
      EXPECT_TRUE(ReadFile(month.File(ExportName)) == reference.exportText);
    }
  }
}

// ---------------------------------------------------------------------------
// A link swapped in at a temporary name while the run writes its files, by
// another thread in a tight loop (as another user could in a folder open to
// others): to the export in some runs, to the outside file in others,
// blindly over whatever stands there or each time the run's own file stands
// there. Each file goes only to the file the run created, and each rename is
// checked to have put that file in place, so neither is ever written; the
// run ends with the pair written, or emptied when it finds the name taken or
// its file gone from it (or, at the report's name, with nothing changed when
// the link stands there as the run creates its first file).

// Puts a symbolic link to `target` at `name` again and again, replacing what
// stands there (only a regular file, when `overFilesOnly`), until stopped.
class LinkRacer {
 public:
  LinkRacer(const std::string& target, const std::string& name, bool overFilesOnly)
      : thread_([this, target, name, overFilesOnly] {
          const std::string side = side_.File("link");
          while (!stop_) {
            struct stat info {};
            if (overFilesOnly && (lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
              continue;
            }
            unlink(side.c_str());
            if (symlink(target.c_str(), side.c_str()) == 0 &&
                rename(side.c_str(), name.c_str()) == 0) {
              ++swaps_;
            }
          }
        }) {}
  ~LinkRacer() { Stop(); }
  LinkRacer(const LinkRacer&) = delete;
  LinkRacer& operator=(const LinkRacer&) = delete;
  // Stops it and gives the number of links it put in place.
  long Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return swaps_;
  }

 private:
  TempDir side_;  // where each link is made, before its rename
  std::atomic<bool> stop_ = false;
  std::atomic<long> swaps_ = 0;
  std::thread thread_;
};

TEST(MonthFiles, ALinkSwappedInAtATemporaryNameIsNeverWrittenThrough) {
  const TReference example = CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt")));
  const TReference longRun = CleanRun(LongRunExport());
  for (const std::string& name : {ReportTemporary, WorkbookTemporary}) {
    for (const TReference* reference : {&example, &longRun}) {
      for (int run = 0; run < (reference == &example ? 16 : 2); ++run) {
        const bool toExport = run % 2 == 0;
        const bool olderPair = run % 4 < 2;
        const bool overFilesOnly = reference == &longRun || run % 8 < 4;
        SCOPED_TRACE(name + ", " + (reference == &example ? "the example month" : "a long run") +
                     ", run " + std::to_string(run) + ", links to " +
                     (toExport ? "the export" : "the outside file") +
                     (overFilesOnly ? " over the run's file" : " over anything") +
                     (olderPair ? ", an older pair" : ""));
        Month month(*reference, olderPair);
        month.Remember();
        const std::string temporary = month.File(name);
        TProcessResult ended;
        long swaps = 0;
        {
          LinkRacer racer(toExport ? month.File(ExportName) : month.OutsideFile(), temporary,
                          overFilesOnly);
          ended = RunProgramIn(month.Folder());
          swaps = racer.Stop();
        }
        EXPECT_GT(swaps, 0);
        // The racer's last link; a file there would be the run's, left behind.
        struct stat info {};
        if (lstat(temporary.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
          unlink(temporary.c_str());
        }
        const TVerdict verdict = Judge(ended, month);
        if (verdict.end == TEnd::Untouched && name == ReportTemporary) {
          EXPECT_EQ(Message(ended), "EInOutError: File exists: " + ReportName);
        } else {
          EXPECT_TRUE(verdict.end == TEnd::Written || verdict.end == TEnd::Emptied) << verdict;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The file-size limit (ulimit -f) across the sizes of the report, of each
// part of the workbook (the library writes them as files in the folder) and
// of the workbook itself: below the size of any file of the run, the run
// fails naming the file it was writing; from the largest on, it writes both.

void SweepTheSizeLimit(const TReference& reference, std::size_t step) {
  // The compressed workbook's size changes by a byte or so with the time
  // written in its properties: within this of it, either end is right.
  constexpr std::size_t Margin = 64;
  const std::size_t workbook = reference.workbookSize;
  // The files written whole: the report and the parts of the workbook.
  std::set<std::size_t> sizes = {reference.report.size()};
  for (const auto& [name, content] : reference.workbook) sizes.insert(content.size());
  const std::size_t largestPart = *sizes.rbegin();
  std::set<std::size_t> limits = {workbook - Margin - 1, workbook + Margin};
  for (std::size_t size : sizes) {
    if (size > 1) limits.insert(size - 1);
    limits.insert(size);
  }
  for (std::size_t limit = 256; step > 0 && limit < std::max(largestPart, workbook) + 2 * step;
       limit += step) {
    limits.insert(limit);
  }
  for (std::size_t limit : limits) {
    SCOPED_TRACE("file-size limit " + std::to_string(limit));
    Month month(reference);
    month.Remember();
    TLaunch how;
    how.limits = {{RLIMIT_FSIZE, limit}};
    const TProcessResult ended = RunProgramIn(month.Folder(), how);
    const TVerdict verdict = Judge(ended, month);
    if (reference.report.size() > limit) {
      EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
      EXPECT_EQ(Message(ended), "EInOutError: Disk Full: " + ReportName);
    } else if (largestPart > limit || workbook > limit + Margin) {
      EXPECT_EQ(verdict.end, TEnd::Emptied) << verdict;
      EXPECT_EQ(Message(ended), "EInOutError: Disk Full: " + WorkbookName);
    } else if (limit >= workbook + Margin) {
      EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
    } else {
      EXPECT_TRUE(verdict.end == TEnd::Written ||
                  (verdict.end == TEnd::Emptied &&
                   Message(ended) == "EInOutError: Disk Full: " + WorkbookName))
          << verdict;
    }
  }
}

TEST(MonthFiles, TheFileSizeLimitAcrossTheSizesOfEveryFile) {
  SweepTheSizeLimit(CleanRun(ReadFile(DataFile("four_kinds.txt"))), 512);
}

TEST(MonthFiles, TheFileSizeLimitAcrossTheSizesOfTheExampleMonthsFiles) {
  SweepTheSizeLimit(CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt"))), 0);
}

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

// The calls of `call` that a clean run makes from the opening of the export
// on, as strace shows them, and how many come before.
struct Calls {
  std::size_t before = 0;
  std::vector<std::string> lines;    // with the path of each descriptor (strace -y)
  std::vector<std::size_t> numbers;  // each one's number among all the calls, from 1
  std::string folder;                // the run's folder, as those paths show it
};

// A sanitizer probes memory by writing 16 bytes of it to a pipe of its own
// (not a standard stream).
bool IsSanitizerProbe(const std::string& line) {
  const std::size_t open = line.find('(');
  const std::size_t pipe = line.find("<pipe:");
  if (line.rfind("write(", 0) != 0 || pipe == std::string::npos) return false;
  const int fd = std::atoi(line.c_str() + open + 1);
  return fd > 2 && line.find(", 16) = 16") != std::string::npos;
}

Calls CountCalls(const TReference& reference, const std::string& call) {
  Month month(reference);
  const testing::TTrace trace = testing::TraceCalls(month.Folder(), {call, "openat"});
  EXPECT_EQ(trace.run.exitStatus, 0) << trace.run.err;
  Calls calls;
  calls.folder = fs::canonical(month.Folder()).string();
  bool started = false;
  for (const testing::TTracedCall& traced : trace.calls) {
    const std::string& rest = traced.line;
    if (rest.rfind("openat(AT_FDCWD", 0) == 0 &&
        rest.find(", \"" + ExportName + "\", ") != std::string::npos) {
      started = true;
    }
    if (traced.name != call) continue;
    if (!started) {
      ++calls.before;
    } else if (!IsSanitizerProbe(rest)) {  // a failure there stops the sanitizer, not the program
      calls.lines.push_back(rest.substr(0, 160));
      calls.numbers.push_back(traced.number);
    }
  }
  EXPECT_TRUE(started) << "the export's opening is not in the trace";
  return calls;
}

// Runs with the k-th call of `fault` failing, for each k given; every run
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
                                           Fault{"read", "EIO"}),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                           return std::string(info.param.call) + "_" + info.param.error;
                         });

// ---------------------------------------------------------------------------
// Two runs of the same month started together in one folder: the second
// waits for the first, both end with status 0, and the folder holds the
// complete pair alone.

void TwoRunsAtOnce(const TReference& reference, int times) {
  for (int attempt = 0; attempt < times; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Month month(reference);
    month.Remember();
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    TLaunch how;
    how.gate = gate[0];
    std::optional<TProcessResult> first, second;
    {
      ProgramRun one(month.Folder(), how);
      ProgramRun other(month.Folder(), how);
      close(gate[0]);
      close(gate[1]);
      first = one.Wait();
      second = other.Wait();
    }
    for (const TProcessResult& ended : {*first, *second}) {
      EXPECT_EQ(ended.exitStatus, 0) << ended.err;
      EXPECT_EQ(ended.out, testing::NormalTranscript);
    }
    const TVerdict verdict = Judge(*second, month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
}

TEST(MonthFiles, TwoRunsAtOnceOfTheExampleMonth) {
  TwoRunsAtOnce(CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt"))), 20);
}

TEST(MonthFiles, TwoRunsAtOnceOfALongRun) {
  TwoRunsAtOnce(CleanRun(LongRunExport()), 3);
}

// ---------------------------------------------------------------------------
// SIGKILL at random moments of a long run, beside an older pair: the
// report is the older one or the new one, never a part; the workbook the
// older one, the new one or none, and never of another run than the report.
// A normal run then puts the new pair in place and leaves nothing else.

// Why the folder of a run killed beside an older pair holds neither the
// older files nor the new ones ("" when it holds one or the other), and
// whether its report is the new one.
std::string KilledRunDiffers(const Month& month, bool& newReport) {
  const TSnapshot now = Take(month.Folder());
  const TReference& reference = month.Expected();
  newReport = false;
  if (!month.OutsideUnchanged()) return "the outside file changed";
  if (!now.count(ExportName) || now.at(ExportName) != month.Before().at(ExportName)) {
    return "the export changed";
  }
  for (const auto& [name, entry] : now) {
    // A part file of the library's, between its creation and its removal.
    const bool libraryPart = IsWorkbookPartFile(name, WorkbookName);
    if (name != ExportName && name != ReportName && name != WorkbookName &&
        name != ReportTemporary && name != WorkbookTemporary && !libraryPart) {
      return "left behind: " + name;
    }
  }
  if (!now.count(ReportName)) return "no report";
  const std::string& report = now.at(ReportName).content;
  newReport = report == reference.report;
  if (!newReport && report != OlderReport) {
    return "a report of " + std::to_string(report.size()) + " bytes";
  }
  if (!now.count(WorkbookName)) return "";
  const std::string& workbook = now.at(WorkbookName).content;
  if (workbook == OlderWorkbook) return newReport ? "the new report beside the older workbook" : "";
  std::map<std::string, std::string> members;
  if (const std::string why = ReadZip(workbook, members); !why.empty()) return "workbook: " + why;
  if (Comparable(members) != reference.workbook) return "not the new workbook";
  return newReport ? "" : "the new workbook beside the older report";
}

TEST(MonthFiles, AKillAtAnyMomentLeavesTheOlderFilesOrTheNewOnes) {
  const TReference reference = CleanRun(LongRunExport());
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(reference.runTime);
  const testing::TestSeed seed;
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed.Value()));
  std::uniform_int_distribution<long long> moment(runTime.count() / 50, runTime.count());
  Month month(reference);
  int olderKept = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::chrono::microseconds delay(moment(random));
    SCOPED_TRACE("SIGKILL after " + std::to_string(delay.count() / 1000) + " ms of a " +
                 std::to_string(runTime.count() / 1000) + " ms run");
    month.PutOlderPair();
    month.Remember();
    {
      ProgramRun run(month.Folder());
      std::this_thread::sleep_for(delay);
      kill(run.Pid(), SIGKILL);
      run.Wait();
    }
    bool newReport = false;
    EXPECT_EQ(KilledRunDiffers(month, newReport), "");
    if (!newReport) ++olderKept;

    month.Remember();
    const TVerdict verdict = Judge(RunProgramIn(month.Folder()), month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
  // Most kills land in the middle of the run: some leave the older pair.
  EXPECT_GT(olderKept, 0);
}

// ---------------------------------------------------------------------------
// SIGTERM while the workbook is written, beside an older pair: the older
// pair stays byte for byte and the temporary files go (the signal tests
// cover the other signals and a report alone); the next run writes the pair.

TEST(MonthFiles, SigtermWhileTheWorkbookIsWrittenKeepsTheOlderPair) {
  const TReference reference = CleanRun(LongRunExport());
  const testing::TestSeed seed;
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed.Value()));
  Month month(reference);
  const fs::path temporary = fs::canonical(month.Folder()) / WorkbookTemporary;
  int caught = 0;
  for (int attempt = 0; attempt < 20 && caught < 4; ++attempt) {
    month.PutOlderPair();
    month.Remember();
    ProgramRun run(month.Folder());
    struct stat info {};
    while (stat(temporary.c_str(), &info) != 0 && !run.HasEnded()) sched_yield();
    // Somewhere in the workbook's writing, which takes most of the run.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, 200000)(random)));
    const bool writing = run.Stop() && HoldsOpen(run.Pid(), temporary);
    if (writing) kill(run.Pid(), SIGTERM);
    kill(run.Pid(), SIGCONT);
    const TProcessResult ended = run.Wait();
    if (!writing) continue;
    ++caught;
    EXPECT_EQ(ended.signal, SIGTERM);
    EXPECT_TRUE(Take(month.Folder()) == month.Before()) << Names(Take(month.Folder()));
    EXPECT_TRUE(month.OutsideUnchanged());
  }
  EXPECT_GT(caught, 0) << "no run was caught while writing its workbook";
  month.Remember();
  const TProcessResult ended = RunProgramIn(month.Folder());
  const TVerdict verdict = Judge(ended, month);
  EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
}

// ---------------------------------------------------------------------------
// A folder the user can read but not write, run as an ordinary user
// (nobody, when the tests run as root): the run stops before anything
// changes, naming the report.

// The program run as an ordinary user: a copy that nobody can reach,
// wherever the build stands.
struct NobodysProgram {
  NobodysProgram() {
    const fs::path program = folder.Path() / "resume-mois";
    fs::copy_file(RESUME_MOIS_EXE, program);
    const fs::perms readAndRun = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
    fs::permissions(folder.Path(), readAndRun, fs::perm_options::replace);
    fs::permissions(program, readAndRun, fs::perm_options::replace);
    how.asNobody = true;
    how.program = program.string();
  }
  TempDir folder;
  TLaunch how;
};

TEST(MonthFiles, AReadOnlyFolderStopsTheRunBeforeAnythingChanges) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const struct {
    const char* what;
    bool olderPair;
    bool staleTemporary;
    std::string message;
  } cases[] = {
      {"an older pair", true, false, "Access denied: " + ReportName},
      {"the export alone", false, false, "Access denied: " + ReportName},
      {"an older pair and a killed run's workbook", true, true, "Access denied: " + WorkbookName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Month month(reference, c.olderPair);
    if (c.staleTemporary) WriteFile(month.File(WorkbookTemporary), "PK a killed run's workbook");
    fs::permissions(month.Folder(), fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(month.Folder(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    month.Remember();
    const NobodysProgram nobody;
    const TProcessResult ended = RunProgramIn(month.Folder(), nobody.how);
    if (ended.exitStatus == 127) {
      GTEST_SKIP() << "nobody cannot run the program (a folder of the temporary folder's path is "
                      "closed to it)";
    }
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended), "EInOutError: " + c.message);
  }
}

// ---------------------------------------------------------------------------
// A handled signal at each call of a small run, with and without an older
// pair. strace sets it pending as the call is entered, and it acts as the
// call returns (or later, when the run holds it back). The run ends by that
// signal, and the folder holds the older files as they were (the export
// alone when there were none) or this run's complete pair: nothing else.

struct CallPoint {
  std::string call;
  std::size_t number = 0;  // among the calls of that name, from 1
  std::string line;
};

// Every call of a clean run from the opening of the export on, the exit
// aside (the run is over). An older pair adds calls of its own.
std::vector<CallPoint> EveryCall(const TReference& reference, bool olderPair) {
  Month month(reference, olderPair);
  TempDir io;
  TLaunch how;
  how.prefix = {"strace", "-f", "-o", io.File("trace")};
  how.environment = {testing::WithoutLeakCheck()};
  const TProcessResult ended = RunProgramIn(month.Folder(), how);
  EXPECT_EQ(ended.exitStatus, 0) << ended.err;
  std::map<std::string, std::size_t> seen;
  std::vector<CallPoint> points;
  bool started = false;
  std::ifstream trace(io.File("trace"));
  for (std::string line; std::getline(trace, line);) {
    std::istringstream words(line);
    std::string pid, rest;
    words >> pid >> std::ws;
    std::getline(words, rest);
    const std::size_t open = rest.find('(');
    // "--- SIG..." and "+++ exited" lines are no calls.
    if (open == std::string::npos || rest.empty() ||
        !std::isalpha(static_cast<unsigned char>(rest[0]))) {
      continue;
    }
    const std::string call = rest.substr(0, open);
    const std::size_t number = ++seen[call];
    if (rest.rfind("openat(AT_FDCWD, \"" + ExportName + "\", ", 0) == 0) started = true;
    if (started && call != "exit_group") points.push_back({call, number, rest.substr(0, 120)});
  }
  EXPECT_TRUE(started) << "the export's opening is not in the trace";
  return points;
}

// Why a run that `signal` was sent to is in neither state ("" when it is in
// one).
std::string SignalEndDiffers(const TProcessResult& ended, int signal, const Month& month) {
  const TSnapshot now = Take(month.Folder());
  const std::string seen = "status " + std::to_string(ended.exitStatus) + " signal " +
                           std::to_string(ended.signal) + ", \"" + Message(ended) + "\", folder" +
                           Names(now);
  if (ended.signal != signal) return "not ended by the signal; " + seen;
  if (!month.OutsideUnchanged()) return "the outside file changed; " + seen;
  if (now == month.Before()) return "";
  const auto exported = now.find(ExportName);
  if (exported == now.end() || exported->second != month.Before().at(ExportName)) {
    return "the export changed; " + seen;
  }
  std::set<std::string> names;
  for (const auto& [name, entry] : now) names.insert(name);
  if (names != std::set<std::string>{ExportName, ReportName, WorkbookName}) {
    return "neither the older files nor the new pair; " + seen;
  }
  if (const std::string why = NewFilesDiffer(now, month.Expected()); !why.empty()) {
    return why + "; " + seen;
  }
  return "";
}

struct SignalCase {
  std::size_t point;  // in EveryCall's list of a run with or without an older pair
  int signal;
  bool olderPair;
};

const char* StraceName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "TERM";
    case SIGINT:
      return "INT";
    case SIGHUP:
      return "HUP";
    case SIGQUIT:
      return "QUIT";
  }
  return "?";
}

// Runs every case, a few at once; each run that ends in neither state is a
// failure, the first ones told in full.
void SignalAtEach(const TReference& reference, const std::vector<CallPoint> (&points)[2],
                  const std::vector<SignalCase>& cases) {
  constexpr std::size_t AtOnce = 4;
  struct Slot {
    SignalCase what;
    std::unique_ptr<Month> month;
    std::unique_ptr<ProgramRun> run;
  };
  std::vector<Slot> slots;
  std::size_t next = 0, failed = 0;
  while (next < cases.size() || !slots.empty()) {
    while (slots.size() < AtOnce && next < cases.size()) {
      const SignalCase& what = cases[next++];
      const CallPoint& point = points[what.olderPair][what.point];
      auto month = std::make_unique<Month>(reference, what.olderPair);
      month->Remember();
      TLaunch how;
      how.prefix = {"strace",
                    "-f",
                    "-o",
                    "/dev/null",
                    "-e",
                    "trace=" + point.call,
                    "-e",
                    "inject=" + point.call + ":signal=" + StraceName(what.signal) +
                        ":when=" + std::to_string(point.number)};
      how.environment = {testing::WithoutLeakCheck()};
      auto run = std::make_unique<ProgramRun>(month->Folder(), how);
      slots.push_back({what, std::move(month), std::move(run)});
    }
    bool someEnded = false;
    for (auto slot = slots.begin(); slot != slots.end();) {
      if (!slot->run->HasEnded()) {
        ++slot;
        continue;
      }
      someEnded = true;
      const TProcessResult ended = slot->run->Wait();
      const std::string why = SignalEndDiffers(ended, slot->what.signal, *slot->month);
      if (!why.empty() && ++failed <= 20) {
        const std::vector<CallPoint>& calls = points[slot->what.olderPair];
        const CallPoint& point = calls[slot->what.point];
        ADD_FAILURE() << "SIG" << StraceName(slot->what.signal)
                      << (slot->what.olderPair ? " beside an older pair" : " without older files")
                      << " at call " << slot->what.point + 1 << " of " << calls.size() << " ("
                      << point.call << " #" << point.number << "): " << point.line << "\n"
                      << why;
      }
      slot = slots.erase(slot);
    }
    if (!someEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(failed, 0u) << "of " << cases.size() << " runs";
}

// Every call for SIGTERM beside an older pair; every twelfth without one,
// and every twelfth for SIGINT, SIGHUP and SIGQUIT, with and without.
TEST(MonthFiles, AHandledSignalAtEachCallLeavesTheOlderFilesOrTheNewPair) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const std::vector<CallPoint> points[2] = {EveryCall(reference, false),
                                            EveryCall(reference, true)};
  ASSERT_FALSE(points[false].empty() || points[true].empty());
  std::vector<SignalCase> cases;
  for (const bool olderPair : {true, false}) {
    for (std::size_t k = 0; k < points[olderPair].size(); ++k) {
      if (olderPair) cases.push_back({k, SIGTERM, true});
      const int others[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
      for (int i = olderPair ? 1 : 0; i < 4; ++i) {
        if (k % 12 == static_cast<std::size_t>(i + 1)) cases.push_back({k, others[i], olderPair});
      }
    }
  }
  SignalAtEach(reference, points, cases);
}

// ---------------------------------------------------------------------------
// A run that has put its pair in place waits for its key on a terminal; a
// second run of the month writes its files meanwhile, and the first one's
// terminal is then closed (SIGHUP): the first run removes nothing of the
// second's, which puts its own pair in place.

TEST(MonthFiles, AClosedTerminalAfterTheCommitLeavesTheNextRunsFilesAlone) {
  const TReference reference = CleanRun(LongRunExport());
  Month month(reference);
  const fs::path folder = fs::canonical(month.Folder());
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // The second run must not keep the terminal open.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  TLaunch viaTerminal;
  viaTerminal.terminal = slave;
  ProgramRun first(folder, viaTerminal);
  close(slave);
  // Typed ahead: the terminal keeps the answers until they are read.
  const std::string answers = "5\n2024\n";
  ASSERT_EQ(write(master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  fcntl(master, F_SETFL, O_NONBLOCK);
  std::string seen;
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  while (seen.find("Taper une touche") == std::string::npos) {
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) seen.append(buffer, got);
    ASSERT_LT(Clock::now(), deadline) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto exists = [&](const std::string& name) {
    struct stat info {};
    return stat((folder / name).c_str(), &info) == 0;
  };
  bool caught = false;
  for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
    month.Remember();
    ProgramRun second(month.Folder());
    while (!exists(WorkbookTemporary) && !second.HasEnded()) sched_yield();
    // Stopped before its commit: both its temporary files stand.
    const bool stopped = second.Stop();
    if (!stopped || !exists(ReportTemporary) || !exists(WorkbookTemporary)) {
      if (stopped) kill(second.Pid(), SIGCONT);
      second.Wait();
      continue;
    }
    caught = true;
    close(master);
    master = -1;
    const TProcessResult firstEnd = first.Wait();
    EXPECT_EQ(firstEnd.signal, SIGHUP) << firstEnd.exitStatus;
    EXPECT_TRUE(exists(ReportTemporary) && exists(WorkbookTemporary))
        << "the first run removed the second's files:" << Names(Take(month.Folder()));
    kill(second.Pid(), SIGCONT);
    const TVerdict verdict = Judge(second.Wait(), month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
  if (master >= 0) close(master);
  EXPECT_TRUE(caught) << "no second run was caught before its commit";
}

// ---------------------------------------------------------------------------
// An attribute of a file or folder (append-only, immutable: root can set them
// where the file system has them), set while it lives and taken off before
// the folder is removed, whatever happens.

class ScopedAttribute {
 public:
  ScopedAttribute(const fs::path& path, int attribute)
      : fd_(open(path.c_str(), O_RDONLY)), attribute_(attribute) {
    if (fd_ < 0 || ioctl(fd_, FS_IOC_GETFLAGS, &flags_) != 0) {
      why_ = std::string("this file system has no attributes: ") + std::strerror(errno);
      return;
    }
    flags_ |= attribute_;
    if (ioctl(fd_, FS_IOC_SETFLAGS, &flags_) != 0) {
      why_ = std::string(
                 "the attribute cannot be set (it takes root and a file system that has "
                 "it): ") +
             std::strerror(errno);
    }
  }
  ~ScopedAttribute() {
    if (fd_ < 0) return;
    flags_ &= ~attribute_;
    ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    close(fd_);
  }
  ScopedAttribute(const ScopedAttribute&) = delete;
  ScopedAttribute& operator=(const ScopedAttribute&) = delete;
  // Why it could not be set; "" when it is.
  const std::string& Why() const { return why_; }

 private:
  int fd_;
  int attribute_;
  int flags_ = 0;
  std::string why_;
};

// ---------------------------------------------------------------------------
// A folder where files can be created but not removed (append-only, which
// root can set): the run stops before anything changes, naming the report,
// and leaves one empty trial file, where each temporary file of each run
// would stay; a later run stops at that file and adds none.

TEST(MonthFiles, AnAppendOnlyFolderStopsTheRunWithOneTrialFileLeft) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  for (const bool olderPair : {true, false}) {
    SCOPED_TRACE(olderPair ? "beside an older pair" : "without older files");
    Month month(reference, olderPair);
    month.Remember();
    const ScopedAttribute appendOnly(month.Folder(), FS_APPEND_FL);
    if (!appendOnly.Why().empty()) GTEST_SKIP() << appendOnly.Why();
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE("run " + std::to_string(run + 1));
      const TProcessResult ended = RunProgramIn(month.Folder());
      EXPECT_EQ(ended.exitStatus, 217);
      EXPECT_EQ(Message(ended), "EInOutError: Access denied: " + ReportName);
      TSnapshot now = Take(month.Folder());
      ASSERT_TRUE(now.count(ReportTemporary)) << Names(now);
      EXPECT_EQ(now.at(ReportTemporary).content, "");
      now.erase(ReportTemporary);
      EXPECT_TRUE(now == month.Before()) << Names(now);
      EXPECT_TRUE(month.OutsideUnchanged());
    }
  }
}

// ---------------------------------------------------------------------------
// An older file that the user may not remove: immutable, or another user's in
// a sticky folder that is not the user's either (run as nobody). The run stops
// before anything changes, naming that file: the older pair stays whole.

TEST(MonthFiles, AnImmutableOlderFileStopsTheRunBeforeAnythingChanges) {
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  for (const std::string& name : {ReportName, WorkbookName}) {
    SCOPED_TRACE("an immutable " + name);
    Month month(reference);
    month.Remember();
    const ScopedAttribute immutable(month.File(name), FS_IMMUTABLE_FL);
    if (!immutable.Why().empty()) GTEST_SKIP() << immutable.Why();
    const TProcessResult ended = RunProgramIn(month.Folder());
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended), "EInOutError: Access denied: " + name);
  }
}

TEST(MonthFiles, AnotherUsersOlderFileInAStickyFolderStopsTheRunBeforeAnythingChanges) {
  if (getuid() != 0) GTEST_SKIP() << "the files of another user take root to make";
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  for (const bool reportNobodys : {false, true}) {
    SCOPED_TRACE(reportNobodys ? "the older report nobody's, the workbook root's"
                               : "both older files root's");
    Month month(reference);
    if (reportNobodys) {
      ASSERT_EQ(chown(month.File(ReportName).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(month.Folder().c_str(), 01777), 0);
    month.Remember();
    const NobodysProgram nobody;
    const TProcessResult ended = RunProgramIn(month.Folder(), nobody.how);
    if (ended.exitStatus == 126 || ended.exitStatus == 127) {
      GTEST_SKIP() << "nobody cannot run the program (a folder of the temporary folder's path is "
                      "closed to it)";
    }
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended),
              "EInOutError: Access denied: " + (reportNobodys ? WorkbookName : ReportName));
  }
}

// ---------------------------------------------------------------------------
// The export renamed over (a copy put at its name) while a run holds the
// month's lock, stopped: a second run started then opens the new file, and
// still waits for the first. Both write the pair.

TEST(MonthFiles, TheExportReplacedWhileARunHoldsTheLockStillMakesTheNextRunWait) {
  const TReference reference = CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt")));
  Month month(reference);
  const fs::path folder = fs::canonical(month.Folder());
  struct stat info {};
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    std::optional<ProgramRun> first(std::in_place, month.Folder());
    // The run holds the lock from before its first file on.
    while (stat((folder / ReportTemporary).c_str(), &info) != 0 && !first->HasEnded()) {
      sched_yield();
    }
    if (!first->Stop()) continue;
    caught = true;
    WriteFile(month.File("copy"), reference.exportText);
    ASSERT_EQ(rename(month.File("copy").c_str(), month.File(ExportName).c_str()), 0);
    month.Remember();
    ProgramRun second(month.Folder());
    // Waiting: a blocked lock of its own in the system's list, or ended.
    const std::string waiter = " " + std::to_string(second.Pid()) + " ";
    bool waits = false;
    while (!waits && !second.HasEnded()) {
      std::ifstream locks("/proc/locks");
      for (std::string line; std::getline(locks, line);) {
        waits = waits ||
                (line.find("->") != std::string::npos && line.find(waiter) != std::string::npos);
      }
      sched_yield();
    }
    EXPECT_TRUE(waits) << "the second run did not wait for the first";
    kill(first->Pid(), SIGCONT);
    const TProcessResult firstEnd = first->Wait();
    EXPECT_EQ(firstEnd.exitStatus, 0) << firstEnd.err;
    const TVerdict verdict = Judge(second.Wait(), month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
  EXPECT_TRUE(caught) << "no run was caught holding its lock";
}

// ---------------------------------------------------------------------------
// SIGKILL as each rename of a run is entered (strace), the ones before it
// done, beside an older pair: the report goes in place first, after the older
// workbook's removal, so that the folder holds the older report (the
// workbook removed) or the new report alone, never one new file beside the
// other's older one.

TEST(MonthFiles, AKillAtEachRenameLeavesTheOlderPairTheNewReportOrTheNewPair) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const Calls calls = CountCalls(reference, "rename");
  ASSERT_EQ(calls.lines.size(), 2u);
  for (std::size_t k = 0; k < calls.lines.size(); ++k) {
    SCOPED_TRACE("SIGKILL at " + calls.lines[k]);
    Month month(reference);
    month.Remember();
    const TProcessResult ended =
        testing::RunWithFaultAt(month.Folder(), "rename", "signal=SIGKILL", calls.numbers[k]);
    EXPECT_EQ(ended.signal, SIGKILL);
    bool newReport = false;
    EXPECT_EQ(KilledRunDiffers(month, newReport), "");
    EXPECT_EQ(newReport, k > 0);
    EXPECT_FALSE(fs::exists(month.File(WorkbookName)));
    month.Remember();
    const TVerdict verdict = Judge(RunProgramIn(month.Folder()), month);
    EXPECT_EQ(verdict.end, TEnd::Written) << verdict;
  }
}

// ---------------------------------------------------------------------------
// A name that still stands when the run creates its file there: a hard link
// to the outside file at the report's temporary name, which no removal from
// the first of that name on takes away while each says it did (ENOENT,
// strace). The creation is exclusive: the run stops, nothing written.

TEST(MonthFiles, ANameThatStillStandsAtItsCreationIsNeverWrittenThrough) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const TReference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
  const Calls calls = CountCalls(reference, "unlink");
  std::size_t first = 0;
  while (first < calls.lines.size() &&
         calls.lines[first].rfind("unlink(\"" + ReportTemporary + "\")", 0) != 0) {
    ++first;
  }
  ASSERT_LT(first, calls.lines.size());
  for (const bool olderPair : {true, false}) {
    SCOPED_TRACE(olderPair ? "beside an older pair" : "without older files");
    Month month(reference, olderPair);
    fs::create_hard_link(month.OutsideFile(), month.File(ReportTemporary));
    month.Remember();
    const TProcessResult ended = testing::RunWithFaultAt(month.Folder(), "unlink", "error=ENOENT",
                                                         calls.numbers[first], true);
    const TVerdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, TEnd::Untouched) << verdict;
    EXPECT_EQ(Message(ended), "EInOutError: File exists: " + ReportName);
  }
}

}  // namespace
}  // namespace resumemois
#endif
