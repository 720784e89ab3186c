#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "errors/run_error.hpp"
#include "export/export_reader.hpp"
#include "platform/console.hpp"

namespace resumemois::testing {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The RunError that `f()` throws, or nothing when it returns normally.
template <class F>
std::optional<RunError> ErrorOf(F&& f) {
  try {
    f();
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

// The six lines between an export's header line and its first record.
inline const std::string Preamble = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";

// What the console shows of the two questions (the answers are not echoed
// when piped), then in a run that writes its report, and in one that finds no
// export of the name asked for.
inline const std::string Prompts =
    "DONNER LE MOIS DES RELEVES (entre 1 et 12) :\r\n"
    "DONNER L'ANNEE DES RELEVES (4 chiffres) :\r\n";
inline const std::string NormalTranscript = Prompts +
                                            "\r\n\r\n"
                                            "Fin du traitement. Taper une touche\r\n";
inline const std::string NotFoundTranscript = Prompts +
                                              "Fichier introuvable\r\n"
                                              "Fin du traitement. Tapez une touche.\r\n";

// Byte loops that the reader's scans are held to: the cells of a text split
// at every ';', and the lines of a file (LF, CR LF or CR end a line, 0x1A
// ends the file).
std::vector<std::string> PlainSplit(std::string_view text);
std::vector<std::string> PlainLines(std::string_view bytes);

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// A file of the committed test data (tests/data) or examples folder.
std::string DataFile(std::string_view name);
std::string ExampleFile(std::string_view name);

// A record line made of the given cells (none may hold a ';'), split as
// the reader splits the lines of an export.
class TestLine {
 public:
  explicit TestLine(const std::vector<std::string>& cells);
  TestLine(const TestLine&) = delete;
  TestLine& operator=(const TestLine&) = delete;
  const TLineCells& Cells() const { return cells_; }

 private:
  std::string text_;
  TLineCells cells_;
};

// The answers that ask for May 2024, and the files of that month.
inline const std::vector<std::string> MayAnswers = {"5", "2024"};
inline constexpr const char* MayExport = "WLL_2024-05.txt";
inline constexpr const char* MayReport = "Resume-Mois_2024-05.csv";
inline constexpr const char* MayWorkbook = "Resume-Mois_2024-05.xlsx";

// A console driven by a script: answers are handed out in order (empty once
// they run out) and everything written is kept, CR LF included.
class ScriptedConsole final : public Console {
 public:
  explicit ScriptedConsole(std::vector<std::string> answers = MayAnswers)
      : answers_(std::move(answers)) {}

  void Clear() override { ++clears; }
  void WriteLine(std::string_view line) override {
    output += line;
    output += "\r\n";
  }
  std::string ReadLine() override {
    return next_ < answers_.size() ? answers_[next_++] : std::string();
  }
  void WaitForKey() override { ++waits; }

  std::string output;
  int clears = 0;
  int waits = 0;

 private:
  std::vector<std::string> answers_;
  std::size_t next_ = 0;
};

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

#ifndef _WIN32
// A resource limit of this process (RLIMIT_FSIZE, RLIMIT_AS) lowered while it
// lives, then put back; processes started meanwhile inherit it.
class ScopedLimit {
 public:
  ScopedLimit(int resource, std::uint64_t soft);
  ~ScopedLimit();
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  int resource_;
  std::uint64_t savedSoft_ = 0;
};

// A signal ignored by this process while it lives (SIGXFSZ, so that a write
// past the file-size limit fails instead of ending the test).
class ScopedIgnoredSignal {
 public:
  explicit ScopedIgnoredSignal(int signalNumber);
  ~ScopedIgnoredSignal();
  ScopedIgnoredSignal(const ScopedIgnoredSignal&) = delete;
  ScopedIgnoredSignal& operator=(const ScopedIgnoredSignal&) = delete;

 private:
  int signal_;
  void (*previous_)(int);
};
#endif

// How the built program is started as a process.
struct TLaunch {
  std::string input = "5\n2024\n";  // its standard input: the answers of May 2024
  // Its standard streams changed, shell words separated by blanks: "<&-",
  // ">&-" (or "1>&-") and "2>&-" close one; on POSIX, ">&N" (or "1>&N")
  // makes descriptor N of this process its standard output.
  std::string redirections;
  std::vector<std::string> environment;  // NAME=VALUE, over this process's (POSIX)
  std::vector<std::string> prefix;       // a command that runs it, e.g. strace (POSIX)
  std::string program;                   // another copy of it; empty: the build's
#ifndef _WIN32
  // Resource limits (RLIMIT_FSIZE, RLIMIT_AS) of the child alone: soft ones.
  std::vector<std::pair<int, std::uint64_t>> limits;
  bool asNobody = false;  // run as user nobody when the tests run as root
  // A descriptor the child reads to its end before it starts the program, so
  // that several start at once when it is closed.
  int gate = -1;
  // A terminal (a pseudo-terminal's slave) that becomes the child's
  // controlling terminal and its three standard streams, instead of files.
  int terminal = -1;
#endif
};

// How a process ended: its exit status, or -1 and the signal that ended it;
// what it wrote on its standard output and error.
struct TProcessResult {
  int exitStatus = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// The built program run as a process in `folder`, to its end.
TProcessResult RunProgram(const std::filesystem::path& folder, const TLaunch& launch);
TProcessResult RunProgram(const std::filesystem::path& folder, std::string_view input,
                          std::string_view redirections = {});

#ifndef _WIN32
// The ASAN_OPTIONS of this process with the leak check off: LeakSanitizer
// cannot run under a tracer.
std::string WithoutLeakCheck();

// The built program started as a process (TLaunch) in `folder`; every
// signal at its default action and none blocked, whatever the test runner
// was started with; no descriptor of this process but its standard streams.
// Killed and waited for when it is still running at the end.
class ProgramRun {
 public:
  ProgramRun(const std::filesystem::path& folder, const TLaunch& launch = {});
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether the run has ended, without waiting.
  bool HasEnded();
  // Stops the run (SIGSTOP): false when it ended first.
  bool Stop();
  // Waits for the end (killing a run that is still going after two minutes,
  // a failure of the test).
  TProcessResult Wait();

 private:
  TempDir io_;
  bool files_ = true;  // standard output and error went to files of io_
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

// One strace sweep: the calls of a run of the program listed, then runs in
// which one of them fails. (StraceUnusable says whether strace can serve.)
struct TTracedCall {
  std::string name;        // "write"
  std::string line;        // as strace -y shows it (paths of descriptors), without the process
  std::size_t number = 0;  // among the calls of its name in the run, from 1
};
struct TTrace {
  TProcessResult run;
  std::vector<TTracedCall> calls;  // in order
};
// The calls named in `names` that a run of the program in `folder` makes.
TTrace TraceCalls(const std::filesystem::path& folder, const std::vector<std::string>& names,
                  TLaunch launch = {});
// A run in which strace gives `fault` ("error=ENOSPC", "signal=SIGKILL") to
// the call named `name` numbered `number` (TTracedCall::number), and to every
// later one of that name when `onward`.
TProcessResult RunWithFaultAt(const std::filesystem::path& folder, const std::string& name,
                              const std::string& fault, std::size_t number, bool onward = false,
                              TLaunch launch = {});
#endif

// A long export: the header line and preamble of `sample` (an export), then
// its first record's readings on `days` lines, dated 2024-05-01 to
// 2024-05-99 and again from 01, so that each line is a day of its own.
std::string LongExport(std::string_view sample, int days);
// An export of one record of `sensors` soil stations, readings varying
// across them: the sample of a long export with a wide table.
std::string SoilStationsSample(int sensors);

// A seed for a test's random choices, named in every failure of the test
// while it lives: RESUME_MOIS_TEST_SEED when that is set (to replay a
// failure), a fresh one otherwise.
class TestSeed {
 public:
  TestSeed();
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_;
  ::testing::ScopedTrace trace_;
};

// Why `bytes` is not a whole zip ("" when it is): its end record closing the
// file, every member there, each inflating to its recorded size and CRC;
// its members by name into `members`.
std::string ReadZip(const std::string& bytes, std::map<std::string, std::string>& members);

// Why strace cannot serve to fail one call of the program at a time ("" when
// it can): not installed, no tracing allowed, or a Windows program.
std::string StraceUnusable();

// Whether the tests run under AddressSanitizer, whose shadow memory needs
// more address space than any limit of the memory tests.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

#ifndef _WIN32
// Whether process `pid` holds the file at `path` open (Linux's /proc).
bool HoldsOpen(pid_t pid, const std::filesystem::path& path);
#endif

}  // namespace resumemois::testing
