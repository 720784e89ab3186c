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
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "report/workbook.hpp"
#include "test_support.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
// The test support, the two states and their checker (two_states.hpp).
using namespace testing;
// Not report's function of that name.
using testing::WorkbookName;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// The program as a child process.

struct Child {
  std::vector<std::string> before;  // e.g. strace and its options
  std::optional<rlim_t> fileSizeLimit;
  bool asNobody = false;
  bool withoutLeakCheck = false;  // LeakSanitizer cannot run under ptrace
  int gate[2] = {-1, -1};         // a pipe whose end the program waits for before it starts
  std::string program = RESUME_MOIS_EXE;
};

class Running {
 public:
  Running(const fs::path& folder, const Child& how) {
    WriteFile(io_.File("in"), "5\n2024\n");
    std::vector<std::string> words = how.before;
    words.push_back(how.program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string in = io_.File("in"), out = io_.File("out"), err = io_.File("err");
    std::string asan = "ASAN_OPTIONS=";
    if (const char* options = std::getenv("ASAN_OPTIONS")) asan += options;
    asan += ":detect_leaks=0";
    pid_ = fork();
    if (pid_ != 0) return;
    for (int s : {SIGPIPE, SIGXFSZ, SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (how.gate[0] >= 0) {
      close(how.gate[1]);
      char byte;
      while (read(how.gate[0], &byte, 1) > 0) {
      }
      close(how.gate[0]);
    }
    const int fdIn = open(in.c_str(), O_RDONLY);
    const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    if (how.withoutLeakCheck) putenv(asan.data());
    if (how.fileSizeLimit) {
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = *how.fileSizeLimit;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (how.asNobody && getuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ~Running() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether the run has ended, without waiting.
  bool HasEnded() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }
  // Stops the run (SIGSTOP): false when it ended first.
  bool Stop() {
    if (HasEnded()) return false;
    kill(pid_, SIGSTOP);
    int status = 0;
    if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
    if (WIFSTOPPED(status)) return true;
    status_ = status;
    ended_ = true;
    return false;
  }
  // Waits for the end (killing a run that is still going after two minutes).
  Ended Wait() {
    const auto deadline = Clock::now() + std::chrono::minutes(2);
    while (!HasEnded()) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        ended_ = true;
        ADD_FAILURE() << "the run did not end within two minutes";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Ended ended;
    if (WIFEXITED(status_)) ended.status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) ended.signal = WTERMSIG(status_);
    ended.out = ReadFile(io_.File("out"));
    ended.err = ReadFile(io_.File("err"));
    return ended;
  }

 private:
  TempDir io_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

Ended RunProgramIn(const fs::path& folder, const Child& how = {}) {
  Running run(folder, how);
  return run.Wait();
}

// ---------------------------------------------------------------------------
// What a clean run of an export gives, in a folder of its own.

Reference CleanRun(const std::string& exportText) {
  Reference reference;
  TempDir dir;
  WriteFile(dir.File(ExportName), exportText);
  const auto start = Clock::now();
  const Ended ended = RunProgramIn(dir.Path());
  const auto runTime = Clock::now() - start;
  EXPECT_EQ(ended.status, 0) << ended.err;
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

// An export of `sensors` soil stations over `days` days, one reading a day:
// a small file with a large table, whose workbook takes the run's time.
std::string LongExport(int sensors, int days) {
  std::string text = "Date";
  for (int s = 0; s < sensors; ++s) text += ";AGR " + std::to_string(s) + ";;;;;";
  text += "\r\n" + testing::Preamble;
  std::string cells;
  for (int s = 0; s < sensors; ++s) {
    cells += ";" + std::to_string(s % 7) + ".5;2.5;3.5;4.5;55;" + std::to_string(60 + s % 9);
  }
  for (int day = 0; day < days; ++day) {
    char date[32];
    std::snprintf(date, sizeof date, "2024-%05d 08:00", day);
    text += date + cells + "\r\n";
  }
  return text;
}

// The export of a long run: about a second without sanitizers, most of it
// spent writing the workbook.
const std::string& LongRunExport() {
  static const std::string text = LongExport(30, 600);
  return text;
}

// ---------------------------------------------------------------------------
// A case's folder: the export, often an older pair beside it, and a file
// outside the folder that links may point at.

// ---------------------------------------------------------------------------
// Links at every name the program writes, to the export and to a file
// outside the folder: removed or replaced, never written through. A folder
// at one of those names stops the run before anything changes.

TEST(MonthFiles, ALinkAtANameItWritesIsNeverWrittenThrough) {
  const Reference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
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
        const Ended ended = RunProgramIn(month.Folder());
        const Verdict verdict = Judge(ended, month);
        if (what == Folder) {
          const bool report = name == ReportName || name == ReportTemporary;
          EXPECT_EQ(verdict.end, End::Untouched) << verdict;
          EXPECT_EQ(ended.Message(),
                    "EInOutError: Access denied: " + (report ? ReportName : WorkbookName));
          EXPECT_EQ(ReadFile(month.File(name) + "/inside"), "a file in the folder");
        } else if (name == ReportName && toExport) {
          EXPECT_EQ(verdict.end, End::Untouched) << verdict;
          EXPECT_EQ(ended.Message(),
                    "EInOutError: Report \"" + ReportName + "\" is the export file itself");
        } else {
          EXPECT_EQ(verdict.end, End::Written) << verdict;
        }
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 20);
}

// ---------------------------------------------------------------------------
// The file-size limit (ulimit -f) across the sizes of the report, of each
// part of the workbook (the library writes them as files in the folder) and
// of the workbook itself: below the size of any file of the run, the run
// fails naming the file it was writing; from the largest on, it writes both.

void SweepTheSizeLimit(const Reference& reference, std::size_t step) {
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
    Child how;
    how.fileSizeLimit = limit;
    const Ended ended = RunProgramIn(month.Folder(), how);
    const Verdict verdict = Judge(ended, month);
    if (reference.report.size() > limit) {
      EXPECT_EQ(verdict.end, End::Emptied) << verdict;
      EXPECT_EQ(ended.Message(), "EInOutError: Disk Full: " + ReportName);
    } else if (largestPart > limit || workbook > limit + Margin) {
      EXPECT_EQ(verdict.end, End::Emptied) << verdict;
      EXPECT_EQ(ended.Message(), "EInOutError: Disk Full: " + WorkbookName);
    } else if (limit >= workbook + Margin) {
      EXPECT_EQ(verdict.end, End::Written) << verdict;
    } else {
      EXPECT_TRUE(verdict.end == End::Written ||
                  (verdict.end == End::Emptied &&
                   ended.Message() == "EInOutError: Disk Full: " + WorkbookName))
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

std::vector<std::string> StraceOptions(const std::string& output, const std::string& filter) {
  return {"strace", "-f", "--seccomp-bpf", "-o", output, "-e", "trace=" + filter};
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

Calls CountCalls(const Reference& reference, const std::string& call) {
  Month month(reference);
  TempDir io;
  Child how;
  how.before = StraceOptions(io.File("trace"), call + ",openat");
  how.before.push_back("-y");
  how.withoutLeakCheck = true;
  const Ended ended = RunProgramIn(month.Folder(), how);
  EXPECT_EQ(ended.status, 0) << ended.err;
  std::ifstream trace(io.File("trace"));
  Calls calls;
  calls.folder = fs::canonical(month.Folder()).string();
  bool started = false;
  std::size_t seen = 0;
  for (std::string line; std::getline(trace, line);) {
    std::istringstream words(line);
    std::string pid, rest;
    words >> pid >> std::ws;
    std::getline(words, rest);
    if (rest.rfind("openat(AT_FDCWD", 0) == 0 &&
        rest.find(", \"" + ExportName + "\", ") != std::string::npos) {
      started = true;
    }
    if (rest.rfind(call + "(", 0) != 0) continue;
    ++seen;
    if (!started) {
      ++calls.before;
    } else if (!IsSanitizerProbe(rest)) {  // a failure there stops the sanitizer, not the program
      calls.lines.push_back(rest.substr(0, 160));
      calls.numbers.push_back(seen);
    }
  }
  EXPECT_TRUE(started) << "the export's opening is not in the trace";
  return calls;
}

// Runs with the k-th call of `fault` failing, for each k given; every run
// ends in one of the states, and a failed sync is never a success.
void InjectAt(const Reference& reference, const Fault& fault, const Calls& calls,
              const std::vector<std::size_t>& which) {
  for (std::size_t k : which) {
    const std::string& line = calls.lines[k];
    SCOPED_TRACE("call " + std::to_string(k + 1) + " of " + std::to_string(calls.lines.size()) +
                 ": " + line);
    Month month(reference);
    month.Remember();
    Child how;
    how.before = StraceOptions("/dev/null", fault.call);
    how.before.push_back("-e");
    how.before.push_back(std::string("inject=") + fault.call + ":error=" + fault.error +
                         ":when=" + std::to_string(calls.numbers[k]));
    how.withoutLeakCheck = true;
    const Ended ended = RunProgramIn(month.Folder(), how);
    const Verdict verdict = Judge(ended, month);
    EXPECT_NE(verdict.end, End::Broken) << verdict;
    if (std::string(fault.call) == "fsync") {
      EXPECT_NE(verdict.end, End::Written) << verdict;
    }
    // A removal or rename that the run makes itself, of a name of the month,
    // is never taken for done when it failed.
    const std::string call(fault.call);
    if (call == "unlink" || call == "rename") {
      for (const std::string& name :
           {ReportName, WorkbookName, ReportTemporary, WorkbookTemporary}) {
        if (line.rfind(call + "(\"" + name + "\"", 0) == 0) {
          EXPECT_NE(verdict.end, End::Written) << verdict;
        }
      }
    }
  }
}

class InjectedFault : public ::testing::TestWithParam<Fault> {};

TEST_P(InjectedFault, AtEachCallOfASmallRun) {
  if (const std::string why = StraceUnusable(); !why.empty()) GTEST_SKIP() << why;
  const Reference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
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
  const Reference reference = CleanRun(ReadFile(ExampleFile("WLL_2024-05.txt")));
  const Calls calls = CountCalls(reference, GetParam().call);
  ASSERT_FALSE(calls.lines.empty());
  std::random_device seed;
  const std::size_t k = std::uniform_int_distribution<std::size_t>(0, calls.lines.size() - 1)(seed);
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

void TwoRunsAtOnce(const Reference& reference, int times) {
  for (int attempt = 0; attempt < times; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    Month month(reference);
    month.Remember();
    Child how;
    ASSERT_EQ(pipe(how.gate), 0);
    std::optional<Ended> first, second;
    {
      Running one(month.Folder(), how);
      Running other(month.Folder(), how);
      close(how.gate[0]);
      close(how.gate[1]);
      first = one.Wait();
      second = other.Wait();
    }
    for (const Ended& ended : {*first, *second}) {
      EXPECT_EQ(ended.status, 0) << ended.err;
      EXPECT_EQ(ended.out, testing::NormalTranscript);
    }
    const Verdict verdict = Judge(*second, month);
    EXPECT_EQ(verdict.end, End::Written) << verdict;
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

TEST(MonthFiles, AKillAtAnyMomentLeavesTheOlderFilesOrTheNewOnes) {
  const Reference reference = CleanRun(LongRunExport());
  const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(reference.runTime);
  std::random_device seed;
  std::mt19937 random(seed());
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
      Running run(month.Folder(), {});
      std::this_thread::sleep_for(delay);
      kill(run.Pid(), SIGKILL);
      run.Wait();
    }
    const Snapshot now = Take(month.Folder());
    EXPECT_TRUE(month.OutsideUnchanged());
    EXPECT_TRUE(now.at(ExportName) == month.Before().at(ExportName)) << "the export changed";
    for (const auto& [name, entry] : now) {
      // A part file of the library's, between its creation and its removal.
      const bool libraryPart = IsWorkbookPartFile(name, WorkbookName);
      EXPECT_TRUE(name == ExportName || name == ReportName || name == WorkbookName ||
                  name == ReportTemporary || name == WorkbookTemporary || libraryPart)
          << "left behind: " << name;
    }
    ASSERT_TRUE(now.count(ReportName)) << "no report";
    const std::string& report = now.at(ReportName).content;
    const bool newReport = report == reference.report;
    EXPECT_TRUE(newReport || report == OlderReport) << "a report of " << report.size() << " bytes";
    if (now.count(WorkbookName)) {
      const std::string& workbook = now.at(WorkbookName).content;
      if (workbook == OlderWorkbook) {
        EXPECT_FALSE(newReport) << "the new report beside the older workbook";
      } else {
        std::map<std::string, std::string> members;
        EXPECT_EQ(ReadZip(workbook, members), "");
        EXPECT_TRUE(Comparable(members) == reference.workbook) << "not the new workbook";
        EXPECT_TRUE(newReport) << "the new workbook beside the older report";
      }
    }
    if (!newReport) ++olderKept;

    month.Remember();
    const Verdict verdict = Judge(RunProgramIn(month.Folder()), month);
    EXPECT_EQ(verdict.end, End::Written) << verdict;
  }
  // Most kills land in the middle of the run: some leave the older pair.
  EXPECT_GT(olderKept, 0);
}

// ---------------------------------------------------------------------------
// SIGTERM while the workbook is written, beside an older pair: the older
// pair stays byte for byte and the temporary files go (the signal tests
// cover the other signals and a report alone); the next run writes the pair.

TEST(MonthFiles, SigtermWhileTheWorkbookIsWrittenKeepsTheOlderPair) {
  const Reference reference = CleanRun(LongRunExport());
  std::random_device seed;
  std::mt19937 random(seed());
  Month month(reference);
  const fs::path temporary = fs::canonical(month.Folder()) / WorkbookTemporary;
  int caught = 0;
  for (int attempt = 0; attempt < 20 && caught < 4; ++attempt) {
    month.PutOlderPair();
    month.Remember();
    Running run(month.Folder(), {});
    struct stat info {};
    while (stat(temporary.c_str(), &info) != 0 && !run.HasEnded()) sched_yield();
    // Somewhere in the workbook's writing, which takes most of the run.
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long long>(0, 200000)(random)));
    const bool writing = run.Stop() && HoldsOpen(run.Pid(), temporary);
    if (writing) kill(run.Pid(), SIGTERM);
    kill(run.Pid(), SIGCONT);
    const Ended ended = run.Wait();
    if (!writing) continue;
    ++caught;
    EXPECT_EQ(ended.signal, SIGTERM);
    EXPECT_TRUE(Take(month.Folder()) == month.Before()) << Names(Take(month.Folder()));
    EXPECT_TRUE(month.OutsideUnchanged());
  }
  EXPECT_GT(caught, 0) << "no run was caught while writing its workbook";
  month.Remember();
  const Ended ended = RunProgramIn(month.Folder());
  const Verdict verdict = Judge(ended, month);
  EXPECT_EQ(verdict.end, End::Written) << verdict;
}

// ---------------------------------------------------------------------------
// A folder the user can read but not write, run as an ordinary user
// (nobody, when the tests run as root): the run stops before anything
// changes, naming the report.

TEST(MonthFiles, AReadOnlyFolderStopsTheRunBeforeAnythingChanges) {
  const Reference reference = CleanRun(ReadFile(DataFile("four_kinds.txt")));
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
    Child how;
    how.asNobody = true;
    // A copy that nobody can reach, wherever the build stands.
    TempDir programFolder;
    const fs::path program = programFolder.Path() / "resume-mois";
    fs::copy_file(RESUME_MOIS_EXE, program);
    const fs::perms readAndRun = fs::perms::owner_all | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec;
    fs::permissions(programFolder.Path(), readAndRun, fs::perm_options::replace);
    fs::permissions(program, readAndRun, fs::perm_options::replace);
    how.program = program.string();
    const Ended ended = RunProgramIn(month.Folder(), how);
    if (ended.status == 127) {
      GTEST_SKIP() << "nobody cannot run the program (a folder of the temporary folder's path is "
                      "closed to it)";
    }
    const Verdict verdict = Judge(ended, month);
    EXPECT_EQ(verdict.end, End::Untouched) << verdict;
    EXPECT_EQ(ended.Message(), "EInOutError: " + c.message);
  }
}

}  // namespace
}  // namespace resumemois
#endif
