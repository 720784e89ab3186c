/*
 * Runs the program under strace, either to list chosen system calls or to make one of them fail.
 * Both ways put a strace command in the launch's prefix, so RunProgram starts strace and strace
 * starts the program. The number TraceCalls gives a call is the one RunWithFaultAt expects, which
 * holds as long as both runs make their calls of that name in the same order.
 */
#include "support/traced_calls.hpp"

#include <cstdio>
#include <cstdlib>

#ifndef _WIN32
#include <istream>
#include <map>
#include <set>
#include <sstream>

#include "support/files.hpp"
#endif

namespace resumemois::testing {

#ifndef _WIN32
std::string WithoutLeakCheck() {
  std::string asan = "ASAN_OPTIONS=";
  if (const char* options = std::getenv("ASAN_OPTIONS")) asan += options;
  // The last setting of an option wins, so this one goes after whatever was inherited.
  return asan + ":detect_leaks=0";
}

namespace {

// strace stopping the program at the traced calls alone (--seccomp-bpf),
// which is much faster, unless `stopsAtEveryCall`: strace 6.1 does not
// deliver an injected signal under --seccomp-bpf.
std::vector<std::string> Strace(const std::string& output, const std::string& names,
                                bool stopsAtEveryCall = false) {
  std::vector<std::string> words = {"strace", "-f", "-o", output, "-e", "trace=" + names};
  // It goes in right after "-f", which strace requires for this option.
  if (!stopsAtEveryCall) words.insert(words.begin() + 2, "--seccomp-bpf");
  return words;
}

}  // namespace

TTrace TraceCalls(const std::filesystem::path& folder, const std::vector<std::string>& names,
                  TLaunch launch) {
  TempDir io;
  std::string list;
  std::set<std::string> listed;
  for (const std::string& name : names) {
    // A repeated name is listed once: write, close, write gives "write,close".
    if (listed.insert(name).second) list += (list.empty() ? "" : ",") + name;
  }
  launch.prefix = Strace(io.File("trace"), list);
  launch.prefix.push_back("-y");
  launch.environment.push_back(WithoutLeakCheck());
  TTrace trace;
  trace.run = RunProgram(folder, launch);
  std::map<std::string, std::size_t> seen;
  std::istringstream lines(ReadFile(io.File("trace")));
  for (std::string line; std::getline(lines, line);) {
    // "<process> <name>(...": resumed calls, signals and exits are not calls.
    std::istringstream words(line);
    std::string process, rest;
    words >> process >> std::ws;
    std::getline(words, rest);
    const std::size_t open = rest.find('(');
    if (open == std::string::npos) continue;
    const std::string name = rest.substr(0, open);
    if (listed.count(name) == 0) continue;
    // Each name has its own count from 1, so the first close is number 1 even after several
    // writes.
    trace.calls.push_back({name, rest, ++seen[name]});
  }
  return trace;
}

TProcessResult RunWithFaultAt(const std::filesystem::path& folder, const std::string& name,
                              const std::string& fault, std::size_t number, bool onward,
                              TLaunch launch) {
  launch.prefix = Strace("/dev/null", name, fault.rfind("signal=", 0) == 0);
  launch.prefix.push_back("-e");
  // With write, error=ENOSPC, 3 and onward this reads "inject=write:error=ENOSPC:when=3+", which
  // fails the third write and those after it; without the plus, the third alone.
  launch.prefix.push_back("inject=" + name + ":" + fault + ":when=" + std::to_string(number) +
                          (onward ? "+" : ""));
  launch.environment.push_back(WithoutLeakCheck());
  return RunProgram(folder, launch);
}
#endif

std::string StraceUnusable() {
#ifdef _WIN32
  return "strace cannot trace a Windows program under wine";
#else
  // The probe runs on the first call and its answer is kept for the rest of the process.
  static const std::string why = [] {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
      return std::string("strace is not installed (bash scripts/deps.sh test)");
    }
    // Quiet as the runs use it: a warning would reach the program's standard error.
    FILE* probe = popen("strace -f --seccomp-bpf -o /dev/null -e trace=write true 2>&1", "r");
    if (probe == nullptr) return std::string("strace cannot be started");
    std::string said;
    char buffer[256];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, probe)) {
      said.append(buffer, got);
    }
    // Output alone makes strace unusable, even with a status of 0, because it would mix with what
    // the tests read from the program.
    if (pclose(probe) != 0 || !said.empty()) {
      return "strace cannot trace here (ptrace or seccomp refused): " + said;
    }
    return std::string();
  }();
  return why;
#endif
}

}  // namespace resumemois::testing
