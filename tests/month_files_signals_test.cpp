// The month's two files when a handled signal ends a run, with the built
// program as a process on real files: SIGTERM while the workbook is written, a
// handled signal at each call of a small run (strace), a terminal closed after
// the commit. Whatever happens, a run ends in one of two states: status 0 with
// the report and a complete workbook, or status 217 with an empty report and no
// workbook (a failure before anything changed leaves the older pair as it was);
// nothing else is left in the folder, and the export and every other file keep
// their bytes.
#if defined(__linux__)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "month_files_support.hpp"
#include "support/files.hpp"
#include "support/launcher.hpp"
#include "support/seed.hpp"
#include "support/traced_calls.hpp"
#include "two_states.hpp"

namespace resumemois {
namespace {

namespace fs = std::filesystem;
// The test support, the two states and their checker (two_states.hpp), what
// the tests of the month's files share (month_files_support.hpp).
using namespace testing;
using Clock = std::chrono::steady_clock;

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
    const bool writing = run.Stop() && IsWriting(run.Pid(), temporary);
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

}  // namespace
}  // namespace resumemois
#endif
