#pragma once

// The built program run as a process: how it is started, how it ended.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#ifndef _WIN32
#include <sys/types.h>

#include "support/files.hpp"
#endif

namespace resumemois::testing {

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

// Whether process `pid` holds the file at `path` open (Linux's /proc).
bool HoldsOpen(pid_t pid, const std::filesystem::path& path);
// How many descriptors of process `pid` hold the file at `path` open.
int TimesHeldOpen(pid_t pid, const std::filesystem::path& path);
// Whether a run, process `pid`, is in the middle of writing its temporary
// file `temporary`, a workbook's (".xlsx.tmp") or a report's. A written file
// stays open until its rename is checked, in the commit: a workbook's is
// held twice while it is written (its own descriptor and the library's
// stream on a copy), a report's while no workbook's temporary file beside it
// exists yet.
bool IsWriting(pid_t pid, const std::filesystem::path& temporary);
#endif

}  // namespace resumemois::testing
