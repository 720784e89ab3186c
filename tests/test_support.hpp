#pragma once

#include <cstdint>
#ifndef _WIN32
#include <sys/types.h>
#endif

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// The built program run as a process in `folder`, standard input read from
// `input`; `redirections` may add or replace shell redirections (e.g. ">&-").
struct ProcessResult {
  int exitStatus = -1;
  std::string out;
  std::string err;
};
ProcessResult RunProgram(const std::filesystem::path& folder, std::string_view input,
                         std::string_view redirections = {});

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
