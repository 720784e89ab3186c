/*
 * Gives the tests their fixtures: temporary folders, plain text parsers, in-process runs on a
 * scripted console, real child processes, generated exports and a zip checker. Process runs are
 * described by a TLaunch; on POSIX the text overload of RunProgram fills one, ProgramRun forks
 * from it and Wait collects the result. TraceCalls and RunWithFaultAt add a strace prefix to the
 * same launch: the first numbers the calls of a run, and such a number tells the second which call
 * to make fail. Child input and output pass through files of a TempDir, so they are read back
 * after the process has ended. The Windows branch offers RunProgram alone, without prefix,
 * environment or tracing.
 */
#include "test_support.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "run/run.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace resumemois::testing {

// The cells are joined into the member text_ before that member is split, so {"a", "", "b"}
// becomes "a;;b" and passes through the same SplitLine as a real line. An empty list gives an
// empty line.
TestLine::TestLine(const std::vector<std::string>& cells) {
  for (std::size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) text_ += ';';
    text_ += cells[k];
  }
  SplitLine(text_, cells_);
}

std::vector<std::string> PlainSplit(std::string_view text) {
  // Starting with one cell makes the count one more than the number of ';': "" gives one empty
  // cell and "a;" gives "a" and "".
  std::vector<std::string> cells(1);
  for (char c : text) {
    if (c == ';') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

// A line is pushed when its text ends, before its terminator is skipped, so a final line end adds
// no empty line: "a\r\n\nb" gives "a", "", "b", and "a\n" gives just "a". Bytes from 0x1A on are
// dropped.
std::vector<std::string> PlainLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != '\x1a') {
    std::string line;
    while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r' && bytes[i] != '\x1a') {
      line += bytes[i++];
    }
    lines.push_back(line);
    if (i < bytes.size() && bytes[i] == '\r') {
      // CR LF must be consumed as a pair, or the LF would be taken for the end of an extra empty
      // line.
      ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    } else if (i < bytes.size() && bytes[i] == '\n') {
      ++i;
    }
  }
  return lines;
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate =
        std::filesystem::temp_directory_path() / ("resume-mois-test-" + std::to_string(random()));
    // create_directory returns false when the directory already exists, which leads to another
    // random name; thus two test processes never share a folder. Other failures throw from here.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  // The overloads taking an error code are used because an exception leaving a destructor would
  // end the test program.
  std::error_code ignored;
  // Undo what permission tests may have taken away before removing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One test covers the open and the write: a stream that failed to open stays failed, and the
  // write then does nothing.
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF and 0x1A as they are on Windows, so tests can compare exact bytes.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string DataFile(std::string_view name) {
  return (std::filesystem::path(RESUME_MOIS_TEST_DATA) / name).string();
}

std::string ExampleFile(std::string_view name) {
  return (std::filesystem::path(RESUME_MOIS_EXAMPLES) / name).string();
}

TRunOutcome RunIn(const TempDir& dir, std::vector<std::string> answers) {
  // Status starts at -1 and keeps that value when Run throws, since the assignment is then never
  // reached. The console lives in the outcome, so what was written before a failure is kept.
  // Exceptions other than RunError pass through to the test.
  TRunOutcome outcome{std::nullopt, -1, ScriptedConsole(std::move(answers))};
  outcome.Error = ErrorOf([&] { outcome.Status = Run(outcome.Console, dir.Path().string()); });
  return outcome;
}

TRunOutcome RunExport(const TempDir& dir, std::string_view exportText) {
  WriteFile(dir.File(MayExport), exportText);
  return RunIn(dir);
}

#ifndef _WIN32
// The soft limit alone changes; the hard limit stays, which is what lets the destructor raise the
// soft one again without privileges. A soft value above the hard limit makes setrlimit fail, and
// the constructor throws with nothing changed.
ScopedLimit::ScopedLimit(int resource, std::uint64_t soft) : resource_(resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0) throw std::runtime_error("getrlimit failed");
  savedSoft_ = limit.rlim_cur;
  limit.rlim_cur = static_cast<rlim_t>(soft);
  if (setrlimit(resource, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedLimit::~ScopedLimit() {
  rlimit limit{};
  getrlimit(resource_, &limit);
  limit.rlim_cur = static_cast<rlim_t>(savedSoft_);
  setrlimit(resource_, &limit);
}

ScopedIgnoredSignal::ScopedIgnoredSignal(int signalNumber)
    : signal_(signalNumber), previous_(signal(signalNumber, SIG_IGN)) {}

ScopedIgnoredSignal::~ScopedIgnoredSignal() {
  signal(signal_, previous_);
}

std::string WithoutLeakCheck() {
  // The option goes last so that it prevails over a detect_leaks already in the variable; the
  // other options of the test runner are kept.
  std::string asan = "ASAN_OPTIONS=";
  if (const char* options = std::getenv("ASAN_OPTIONS")) asan += options;
  return asan + ":detect_leaks=0";
}

namespace {

// What the child does to its standard streams, from TLaunch::redirections:
// -1 keeps the file, -2 closes the stream, another number is dup'ed there.
std::array<int, 3> StreamChanges(std::string_view redirections) {
  std::array<int, 3> change = {-1, -1, -1};
  std::istringstream words{std::string(redirections)};
  for (std::string word; words >> word;) {
    if (word == "<&-" || word == "0<&-") {
      change[0] = -2;
    } else if (word == ">&-" || word == "1>&-") {
      change[1] = -2;
    } else if (word == "2>&-") {
      change[2] = -2;
    } else if (const std::size_t at = word.find(">&");
               (at == 0 || (at == 1 && word[0] == '1')) && word.size() > at + 2 &&
               word.find_first_not_of("0123456789", at + 2) == std::string::npos) {
      // Accepts ">&7" and "1>&7", both giving 7. "2>&7" is refused because the digit before the
      // sign must be 1, and a bare ">&" because a number must follow. When several words name the
      // same stream, the last one wins.
      change[1] = std::stoi(word.substr(at + 2));
    } else {
      throw std::invalid_argument("redirection not supported: " + word);
    }
  }
  return change;
}

// This process's environment with `changes` (NAME=VALUE) over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view entry = *variable;
    // Names are compared up to the '=', so a change to PATH replaces PATH and leaves PATHEXT
    // alone. The old entry is dropped because a name present twice would leave it to the reader
    // which value counts.
    const bool replaced = std::any_of(changes.begin(), changes.end(), [&](const std::string& c) {
      const std::size_t equals = c.find('=');
      return entry.substr(0, entry.find('=')) == std::string_view(c).substr(0, equals);
    });
    if (!replaced) environment.emplace_back(entry);
  }
  environment.insert(environment.end(), changes.begin(), changes.end());
  return environment;
}

}  // namespace

ProgramRun::ProgramRun(const std::filesystem::path& folder, const TLaunch& launch)
    : files_(launch.terminal < 0) {
  const std::string in = io_.File("in"), out = io_.File("out"), err = io_.File("err");
  WriteFile(in, launch.input);
  // Parsed in the parent, where an unsupported word can still throw to the test; in the child
  // there would be nobody to catch it.
  const std::array<int, 3> change = StreamChanges(launch.redirections);
  // Everything the child needs is made before the fork: after it, the child
  // makes system calls only.
  std::vector<std::string> words = launch.prefix;
  // The program follows the prefix words, so with a prefix argv[0] is the command that runs it,
  // and without one it is the program itself.
  words.push_back(launch.program.empty() ? std::string(RESUME_MOIS_EXE) : launch.program);
  std::vector<char*> argv;
  // argv and envp point into the strings of words and environment; neither vector may be changed
  // from here to the exec.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(launch.environment);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<rlimit> limits;
  for (const auto& [resource, soft] : launch.limits) {
    // The present limit is read first to keep its hard value; entry k of limits belongs to entry k
    // of launch.limits, which the child relies on.
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) throw std::runtime_error("getrlimit failed");
    limit.rlim_cur = static_cast<rlim_t>(soft);
    limits.push_back(limit);
  }
  const std::string directory = folder.string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The parent returns with the child's pid. From here on the code runs in the child, which must
  // leave by exec or _exit: returning or throwing would continue the tests in a second process.
  if (pid_ != 0) return;
  // Ignored signals and the blocked mask both survive an exec, so a ScopedIgnoredSignal in the
  // test would otherwise still act in the program. The calls for SIGKILL and SIGSTOP fail
  // harmlessly.
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A signal that dumps core (SIGQUIT) dumps none into the month's folder.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (launch.terminal >= 0) {
    // A process must lead a session without a terminal before it can acquire one, so setsid has to
    // precede TIOCSCTTY.
    setsid();
    ioctl(launch.terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(launch.terminal, fd);
  } else {
    // The output files are created even when their stream is to be closed, because Wait reads both
    // back whenever no terminal is used.
    const int fdIn = open(in.c_str(), O_RDONLY);
    const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    // Failures of the setup end with 126 and a failed exec with 127, which the parent sees as the
    // exit status. _exit is used so that the test runner's exit handlers and buffered output,
    // copied by the fork, do not run twice.
    if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
    const int files[3] = {fdIn, fdOut, fdErr};
    for (int fd = 0; fd <= 2; ++fd) {
      // The streams are set in the order 0, 1, 2, so ">&2" copies the standard error inherited
      // from the test runner, before the file takes its place.
      if (change[fd] == -1) {
        dup2(files[fd], fd);
      } else if (change[fd] >= 0) {
        dup2(change[fd], fd);
      }
    }
    // Closing waits until the copies are made, so a descriptor that serves as a source and is also
    // to be closed is still open when it is copied.
    for (int fd = 0; fd <= 2; ++fd) {
      if (change[fd] == -2) close(fd);
    }
  }
  // No descriptor of the test runner's (pipes, the terminal's master, the
  // gate's writing end) reaches the program. The gate is read on 3 until
  // every writing end is closed.
  const int highest = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 65536));
  if (launch.gate >= 0 && launch.gate != 3) dup2(launch.gate, 3);
  // This also closes the child's own copy of the gate's writing end. Left open, it would keep the
  // read below from reaching the end, and the child would wait for itself.
  for (int fd = launch.gate >= 0 ? 4 : 3; fd < highest; ++fd) close(fd);
  if (launch.gate >= 0) {
    char byte;
    // Bytes that arrive are discarded; the loop ends when read returns 0 at the end of the pipe,
    // or on an error.
    while (read(3, &byte, 1) > 0) {
    }
    close(3);
  }
  std::size_t k = 0;
  for (const auto& [resource, soft] : launch.limits) {
    // The limits are applied this late so that they weigh on the program and not on the setup
    // above; k keeps step with launch.limits.
    if (setrlimit(resource, &limits[k++]) != 0) _exit(126);
  }
  if (launch.asNobody && getuid() == 0) {
    // The order matters: once the user id is given up, the process may no longer change its
    // groups. Doing this before chdir means that entering the folder is already subject to the
    // reduced rights.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
  }
  if (chdir(directory.c_str()) != 0) _exit(126);
  // execvp takes its environment from environ and looks up a name without a slash in that
  // environment's PATH, so a PATH among the changes also decides which prefix command is found.
  environ = envp.data();
  execvp(argv[0], argv.data());
  _exit(127);
}

ProgramRun::~ProgramRun() {
  // After a successful waitpid the pid may belong to another process, hence the test of ended_
  // before the kill. The wait after it reaps the child, so no zombie remains.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ProgramRun::HasEnded() {
  // A child can be reaped once, so ended_ stops further waitpid calls and status_ keeps the result
  // for Wait.
  if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return ended_;
}

bool ProgramRun::Stop() {
  if (HasEnded()) return false;
  kill(pid_, SIGSTOP);
  // A local status is used so that a stop is never recorded as the end of the run. WUNTRACED makes
  // waitpid report the stop as well; if the run ended before the signal took effect, this call has
  // reaped it, and its status must be saved.
  int status = 0;
  if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  status_ = status;
  ended_ = true;
  return false;
}

TProcessResult ProgramRun::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  // Polling rather than a blocking wait is what allows the deadline. A run left stopped by Stop
  // gets there too unless it is continued, since a stopped process does not end; SIGKILL works on
  // it all the same.
  while (!HasEnded()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
      ended_ = true;
      ADD_FAILURE() << "the run did not end within two minutes";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  TProcessResult result;
  if (WIFEXITED(status_)) result.exitStatus = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
  // With a terminal the files were never created, so reading them would throw; out and err then
  // stay empty.
  if (files_) {
    result.out = ReadFile(io_.File("out"));
    result.err = ReadFile(io_.File("err"));
  }
  return result;
}

TProcessResult RunProgram(const std::filesystem::path& folder, const TLaunch& launch) {
  ProgramRun run(folder, launch);
  return run.Wait();
}

namespace {

// strace stopping the program at the traced calls alone (--seccomp-bpf),
// which is much faster, unless `stopsAtEveryCall`: strace 6.1 does not
// deliver an injected signal under --seccomp-bpf.
std::vector<std::string> Strace(const std::string& output, const std::string& names,
                                bool stopsAtEveryCall = false) {
  std::vector<std::string> words = {"strace", "-f", "-o", output, "-e", "trace=" + names};
  // The option goes right after "-f", which strace requires with it: "strace -f --seccomp-bpf -o
  // ...".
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
    // A repeated name is listed once: "write", "openat", "write" gives "write,openat".
    if (listed.insert(name).second) list += (list.empty() ? "" : ",") + name;
  }
  // This replaces a prefix given in launch, while changes to its environment are kept and added
  // to.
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
    // A resumed call such as "<... write resumed>" has a first part that is not a listed name, so
    // it is dropped here even when its line holds a parenthesis.
    if (listed.count(name) == 0) continue;
    // The number counts per name: write, openat, write are numbered 1, 1, 2. It is the value to
    // hand to RunWithFaultAt.
    trace.calls.push_back({name, rest, ++seen[name]});
  }
  return trace;
}

TProcessResult RunWithFaultAt(const std::filesystem::path& folder, const std::string& name,
                              const std::string& fault, std::size_t number, bool onward,
                              TLaunch launch) {
  // The trace itself is thrown away, as the program's outcome is what counts. A fault starting
  // with "signal=" selects the slower mode in which the signal is delivered.
  launch.prefix = Strace("/dev/null", name, fault.rfind("signal=", 0) == 0);
  launch.prefix.push_back("-e");
  // For instance "inject=write:error=ENOSPC:when=3+" fails the third write and the later ones;
  // without the "+" the third alone fails.
  launch.prefix.push_back("inject=" + name + ":" + fault + ":when=" + std::to_string(number) +
                          (onward ? "+" : ""));
  launch.environment.push_back(WithoutLeakCheck());
  return RunProgram(folder, launch);
}
#else
namespace {

// The executable's path as the build named it. Built on Linux and run under
// wine, that is a Linux path, and wine's drive Z: is the Linux root.
std::string ProgramPath(const std::string& program) {
  std::string path = program.empty() ? std::string(RESUME_MOIS_EXE) : program;
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  return path;
}

// A standard handle for the child: a file it inherits, or none when the
// redirections close that stream.
class ChildHandle {
 public:
  ChildHandle(const std::string& path, bool write, bool closed) {
    if (closed) return;
    // The TRUE makes the handle inheritable; without it the child could not use the handle that
    // its startup information names.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    handle_ = CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  }
  ~ChildHandle() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  ChildHandle(const ChildHandle&) = delete;
  ChildHandle& operator=(const ChildHandle&) = delete;
  HANDLE Get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace

// The redirections understood here are those that close a standard stream:
// "<&-", ">&-" (or "1>&-") and "2>&-"; a prefix or environment is refused.
TProcessResult RunProgram(const std::filesystem::path& folder, const TLaunch& launch) {
  // Refused rather than ignored, so that a test cannot pass without the conditions it asked for.
  if (!launch.prefix.empty() || !launch.environment.empty()) {
    throw std::invalid_argument("a prefix command or environment is not supported on Windows");
  }
  bool closed[3] = {false, false, false};
  std::istringstream words{launch.redirections};
  for (std::string word; words >> word;) {
    if (word == "<&-" || word == "0<&-") {
      closed[0] = true;
    } else if (word == ">&-" || word == "1>&-") {
      closed[1] = true;
    } else if (word == "2>&-") {
      closed[2] = true;
    } else {
      throw std::invalid_argument("redirection not supported on Windows: " + word);
    }
  }

  TempDir io;
  const std::string in = io.File("stdin"), out = io.File("stdout"), err = io.File("stderr");
  WriteFile(in, launch.input);
  TProcessResult result;
  {
    // The enclosing block closes this process's handles before the files are read back and the
    // temporary folder is removed.
    const ChildHandle childIn(in, false, closed[0]);
    const ChildHandle childOut(out, true, closed[1]);
    const ChildHandle childErr(err, true, closed[2]);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn.Get();
    startup.hStdOutput = childOut.Get();
    startup.hStdError = childErr.Get();
    const std::string program = ProgramPath(launch.program);
    // The quotes keep a path with blanks as one argument. The string is not const because
    // CreateProcess takes a writable buffer.
    std::string commandLine = "\"" + program + "\"";
    const std::string directory = folder.string();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
      throw std::runtime_error("cannot start " + program + ": error " +
                               std::to_string(GetLastError()));
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    // Exit codes are unsigned here, so a crash code such as 0xC0000005 becomes a negative int.
    if (GetExitCodeProcess(process.hProcess, &status)) result.exitStatus = static_cast<int>(status);
    CloseHandle(process.hProcess);
  }
  // A closed stream has no file, as ChildHandle returned before creating it, and reading it would
  // throw.
  if (!closed[1]) result.out = ReadFile(out);
  if (!closed[2]) result.err = ReadFile(err);
  return result;
}
#endif

TProcessResult RunProgram(const std::filesystem::path& folder, std::string_view input,
                          std::string_view redirections) {
  TLaunch launch;
  launch.input = input;
  launch.redirections = redirections;
  return RunProgram(folder, launch);
}

std::string LongExport(std::string_view sample, int days) {
  const std::vector<std::string> lines = PlainLines(sample);
  // Eight lines are the header, the six of the preamble and one record.
  if (lines.size() < 8) throw std::invalid_argument("a sample export without a record");
  std::string text;
  for (std::size_t l = 0; l < 7; ++l) text += lines[l] + "\r\n";
  // Cutting at the first ';' drops the sample's own date but keeps the separator, so a new stamp
  // can be put directly in front. A record without ';' makes substr throw.
  const std::string readings = lines[7].substr(lines[7].find(';')) + "\r\n";
  // 16 is the length of a stamp such as "2024-05-01 08:00".
  text.reserve(text.size() + static_cast<std::size_t>(days) * (16 + readings.size()));
  char stamp[32];
  for (int day = 0; day < days; ++day) {
    // Day 0 gives 01, day 98 gives 99 and day 99 gives 01 again, so the stamp keeps its fixed
    // width.
    std::snprintf(stamp, sizeof stamp, "2024-05-%02d 08:00", day % 99 + 1);
    text += stamp;
    text += readings;
  }
  return text;
}

std::string SoilStationsSample(int sensors) {
  std::string text = "Date";
  // Each station takes six columns, its name and five empty header cells, matching the six values
  // per station written below.
  for (int s = 0; s < sensors; ++s) text += ";AGR " + std::to_string(s) + ";;;;;";
  text += "\r\n" + Preamble + "2024-05-01 08:00";
  for (int s = 0; s < sensors; ++s) {
    // The first value runs through 0.5 to 6.5 and the last through 60 to 68: station 8 gets 1.5
    // and 68, station 9 gets 2.5 and 60. The pair repeats after 63 stations.
    text += ";" + std::to_string(s % 7) + ".5;2.5;3.5;4.5;55;" + std::to_string(60 + s % 9);
  }
  return text + "\r\n";
}

namespace {

std::uint64_t ChosenSeed() {
  // An empty variable counts as unset, and text that does not start with a number makes stoull
  // throw.
  if (const char* fixed = std::getenv("RESUME_MOIS_TEST_SEED"); fixed != nullptr && *fixed) {
    return std::stoull(fixed);
  }
  std::random_device fresh;
  return (static_cast<std::uint64_t>(fresh()) << 32) | fresh();
}

}  // namespace

TestSeed::TestSeed()
    : value_(ChosenSeed()),
      trace_(__FILE__, __LINE__,
             "seed " + std::to_string(value_) +
                 " (RESUME_MOIS_TEST_SEED=" + std::to_string(value_) + " replays it)") {}

namespace {

// Lowest byte first: 0x34 0x12 with width 2 gives 0x1234. The cast to unsigned char keeps bytes
// above 0x7F from being sign-extended. Nothing is checked against the end here, so the caller must
// have tested the offset.
std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

bool Inflate(std::string_view packed, std::size_t size, std::string& out) {
  // The spare byte exposes a stream longer than its recorded size: it then yields size + 1 bytes,
  // and total_out no longer matches.
  out.assign(size + 1, '\0');
  z_stream stream{};
  // The negative window size selects raw deflate data, the form used in a zip, without zlib's own
  // header and checksum.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  // Requiring avail_in to be 0 also rejects bytes left over after the end of the compressed
  // stream.
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.total_out == size;
  inflateEnd(&stream);
  out.resize(size);
  return whole;
}

}  // namespace

std::string ReadZip(const std::string& bytes, std::map<std::string, std::string>& members) {
  members.clear();
  constexpr std::size_t EndRecord = 22;
  if (bytes.size() < EndRecord) return "shorter than a zip's end record";
  const std::size_t end = bytes.size() - EndRecord;
  // The record is looked for at the very end, so its comment length must be 0; a zip with a
  // comment is rejected.
  if (Little(bytes, end, 4) != 0x06054b50 || Little(bytes, end + 20, 2) != 0) {
    return "no end record at the end of the file";
  }
  const std::size_t count = Little(bytes, end + 10, 2);
  const std::size_t directory = Little(bytes, end + 16, 4);
  // Besides finding gaps, this proves that directory lies at or before end, which the offset
  // checks below build on.
  if (directory + Little(bytes, end + 12, 4) != end) return "central directory out of place";
  std::size_t at = directory;
  for (std::size_t i = 0; i < count; ++i) {
    if (at + 46 > end || Little(bytes, at, 4) != 0x02014b50) return "bad central directory";
    const std::uint32_t method = Little(bytes, at + 10, 2);
    const std::uint32_t crc = Little(bytes, at + 16, 4);
    const std::size_t packedSize = Little(bytes, at + 20, 4);
    const std::size_t size = Little(bytes, at + 24, 4);
    const std::size_t nameSize = Little(bytes, at + 28, 2);
    const std::size_t local = Little(bytes, at + 42, 4);
    if (at + 46 + nameSize > end) return "bad central directory";
    const std::string name = bytes.substr(at + 46, nameSize);
    // The right-hand side is evaluated with the old value of at, so the two lengths still come
    // from this entry; its name, extra field and comment are skipped together.
    at += 46 + nameSize + Little(bytes, at + 30, 2) + Little(bytes, at + 32, 2);
    if (local + 30 > directory || Little(bytes, local, 4) != 0x04034b50 ||
        bytes.compare(local + 30, nameSize, name) != 0) {
      return name + ": bad local header";
    }
    // The local header has an extra field length of its own, which may differ from the central
    // one, so the start of the data is worked out from the local value.
    const std::size_t data = local + 30 + nameSize + Little(bytes, local + 28, 2);
    if (data + packedSize > directory) return name + ": data past the central directory";
    const std::string_view packed = std::string_view(bytes).substr(data, packedSize);
    std::string content;
    if (method == 0) {
      content = packed;
    } else if (method != 8 || !Inflate(packed, size, content)) {
      return name + ": does not inflate to its size";
    }
    // The size test matters for stored members, as Inflate has already checked the others; it also
    // ensures that crc32 reads no further than the content.
    if (content.size() != size ||
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(size)) != crc) {
      return name + ": CRC differs";
    }
    // A name present twice keeps the later content. When a later entry is bad, the members read so
    // far remain in the map.
    members[name] = content;
  }
  // An entry beyond count leaves at short of end, and an overlong last extra field or comment
  // carries it past; both are caught here.
  if (at != end) return "central directory longer than its entries";
  return "";
}

std::string StraceUnusable() {
#ifdef _WIN32
  return "strace cannot trace a Windows program under wine";
#else
  // A static local, so the probe commands run once per test process and later calls return the
  // same answer.
  static const std::string why = [] {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
      return std::string("strace is not installed (bash scripts/deps.sh test)");
    }
    // Quiet as the runs use it: a warning would reach the program's standard error.
    FILE* probe = popen("strace -f --seccomp-bpf -o /dev/null -e trace=write true 2>&1", "r");
    if (probe == nullptr) return std::string("strace cannot be started");
    std::string said;
    char buffer[256];
    // The output is read to its end before pclose, so the probe cannot block on a full pipe.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, probe)) {
      said.append(buffer, got);
    }
    if (pclose(probe) != 0 || !said.empty()) {
      return "strace cannot trace here (ptrace or seccomp refused): " + said;
    }
    return std::string();
  }();
  return why;
#endif
}

#ifndef _WIN32
bool HoldsOpen(pid_t pid, const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    // The link's text is compared as it stands, so path must be absolute and spelled as the kernel
    // resolves it. A descriptor closed in the meantime gives an empty path, which does not match,
    // and a process that is gone gives no entries, hence false.
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}
#endif

}  // namespace resumemois::testing
