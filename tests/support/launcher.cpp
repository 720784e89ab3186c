/*
 * Starts the built program as a child process, with streams, folder and surroundings taken from a
 * TLaunch, and reports how it ended. On POSIX the ProgramRun constructor prepares everything,
 * forks, and lets the child rearrange itself and exec, while the parent polls through HasEnded
 * until Wait turns the status into a TProcessResult. The methods share status_ and ended_, because
 * a child's end can be collected from the system only once. On Windows RunProgram does the same
 * work in one blocking call. The /proc helpers at the end tell a test which files a run holds open
 * at that moment.
 */
#include "support/launcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/files.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <system_error>
#include <thread>
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace resumemois::testing {

#ifndef _WIN32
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
      // For ">&7" the match is at 0 and the digits start at 2; for "1>&7" it is at 1 and they
      // start at 3. Both give 7. "2>&1" also matches at 1 but does not begin with '1', so it ends
      // in the exception below.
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
    // Whole names are compared, up to the '=', so a change to PATH leaves PATH_INFO alone. The
    // inherited entry is dropped because the child would otherwise get two entries of one name.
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

// Failures before the fork throw here. Failures after it can only show as an exit status: 126 when
// a checked step of the setup fails, 127 when the program cannot be executed. With a terminal no
// files are used, so Wait leaves out and err empty.
ProgramRun::ProgramRun(const std::filesystem::path& folder, const TLaunch& launch)
    : files_(launch.terminal < 0) {
  const std::string in = io_.File("in"), out = io_.File("out"), err = io_.File("err");
  WriteFile(in, launch.input);
  const std::array<int, 3> change = StreamChanges(launch.redirections);
  // Everything the child needs is made before the fork: after it, the child
  // makes system calls only.
  std::vector<std::string> words = launch.prefix;
  words.push_back(launch.program.empty() ? std::string(RESUME_MOIS_EXE) : launch.program);
  // The pointers lead into the strings of `words`, which must not grow or change from here on; the
  // same holds for envp and `environment`.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(launch.environment);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<rlimit> limits;
  for (const auto& [resource, soft] : launch.limits) {
    // The current limit is read first so that the hard limit is kept and only the soft one
    // changes.
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) throw std::runtime_error("getrlimit failed");
    limit.rlim_cur = static_cast<rlim_t>(soft);
    limits.push_back(limit);
  }
  const std::string directory = folder.string();

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The parent leaves here. What follows runs in the child and must end in execvp or _exit, since
  // returning would run the rest of the test a second time.
  if (pid_ != 0) return;
  // An exec resets handlers but keeps ignored signals ignored and blocked ones blocked, so both
  // are undone by hand. The calls for SIGKILL and SIGSTOP fail, which does not matter as their
  // action cannot change.
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // A signal that dumps core (SIGQUIT) dumps none into the month's folder.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (launch.terminal >= 0) {
    // Only a session leader without a controlling terminal can take one, so setsid has to come
    // before the ioctl.
    setsid();
    ioctl(launch.terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd <= 2; ++fd) dup2(launch.terminal, fd);
  } else {
    // All three files are opened even when a stream is closed or sent elsewhere, so Wait finds
    // both output files; with ">&7" the one for standard output stays empty.
    const int fdIn = open(in.c_str(), O_RDONLY);
    const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(126);
    const int files[3] = {fdIn, fdOut, fdErr};
    // Streams are replaced in the order 0, 1, 2, so ">&2" copies the test runner's standard error
    // before descriptor 2 becomes the file. Closing waits for a second pass: with ">&2 2>&-",
    // closing 2 first would leave nothing to copy.
    for (int fd = 0; fd <= 2; ++fd) {
      if (change[fd] == -1) {
        dup2(files[fd], fd);
      } else if (change[fd] >= 0) {
        dup2(change[fd], fd);
      }
    }
    for (int fd = 0; fd <= 2; ++fd) {
      if (change[fd] == -2) close(fd);
    }
  }
  // No descriptor of the test runner's (pipes, the terminal's master, the
  // gate's writing end) reaches the program. The gate is read on 3 until
  // every writing end is closed.
  const int highest = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 65536));
  // Moving the gate to 3 lets the loop close everything from 4 up, the child's own copy of the
  // gate's writing end included. If that copy stayed open, the read below would never see the end
  // of the pipe.
  if (launch.gate >= 0 && launch.gate != 3) dup2(launch.gate, 3);
  for (int fd = launch.gate >= 0 ? 4 : 3; fd < highest; ++fd) close(fd);
  if (launch.gate >= 0) {
    char byte;
    // Bytes that arrive are thrown away; only the end of the pipe, or a read error, lets the child
    // go on.
    while (read(3, &byte, 1) > 0) {
    }
    close(3);
  }
  std::size_t k = 0;
  for (const auto& [resource, soft] : launch.limits) {
    // The parent filled `limits` in the order of launch.limits, so k walks both in step.
    if (setrlimit(resource, &limits[k++]) != 0) _exit(126);
  }
  if (launch.asNobody && getuid() == 0) {
    // Groups go first and the user last: once setuid has given up root, the other two calls would
    // be refused.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
  }
  // This comes after the change of user, so with asNobody the folder must be open to that user
  // too.
  if (chdir(directory.c_str()) != 0) _exit(126);
  environ = envp.data();
  // A name without a slash, such as a prefix of "strace", is searched in the PATH of the
  // environment just installed. execvp returns only when it fails.
  execvp(argv[0], argv.data());
  _exit(127);
}

ProgramRun::~ProgramRun() {
  // A run already collected is not signalled, as its pid may by now belong to another process.
  // Waiting after the kill leaves no zombie, and the child is gone before io_ removes its files.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ProgramRun::HasEnded() {
  // Without ended_, a second call after the end would get an error from waitpid and take the run
  // for a live one. A stopped child is not reported here, so it counts as still running.
  if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return ended_;
}

bool ProgramRun::Stop() {
  if (HasEnded()) return false;
  kill(pid_, SIGSTOP);
  int status = 0;
  // The wait blocks until the stop has taken effect; WUNTRACED is what makes a stop reported at
  // all.
  if (waitpid(pid_, &status, WUNTRACED) != pid_) return false;
  if (WIFSTOPPED(status)) return true;
  // The run ended between the check and the signal. Its status has just been collected and cannot
  // be fetched again, so it is kept for Wait.
  status_ = status;
  ended_ = true;
  return false;
}

// A run halted by Stop has to be continued by the caller (SIGCONT) before this, or it sits until
// the deadline and is killed.
TProcessResult ProgramRun::Wait() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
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
  // An exit with 3 gives exitStatus 3 and signal 0; a run killed at the deadline gives exitStatus
  // -1 and signal SIGKILL.
  if (WIFEXITED(status_)) result.exitStatus = WEXITSTATUS(status_);
  if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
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
#else
namespace {

// The executable's path as the build named it. Built on Linux and run under
// wine, that is a Linux path, and wine's drive Z: is the Linux root.
std::string ProgramPath(const std::string& program) {
  std::string path = program.empty() ? std::string(RESUME_MOIS_EXE) : program;
  // "/build/app.exe" becomes "Z:/build/app.exe"; a path that begins with a drive letter is left as
  // it is.
  if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
  return path;
}

// A standard handle for the child: a file it inherits, or none when the
// redirections close that stream.
class ChildHandle {
 public:
  ChildHandle(const std::string& path, bool write, bool closed) {
    if (closed) return;
    // The TRUE marks the handle as inheritable; without it the child could not use it, even though
    // CreateProcessA is told to pass handles on.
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
    // The inner block closes this process's handles before the output files are read back.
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
    // The quotes keep a path with blanks together as one argument.
    std::string commandLine = "\"" + program + "\"";
    const std::string directory = folder.string();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        directory.c_str(), &startup, &process)) {
      throw std::runtime_error("cannot start " + program + ": error " +
                               std::to_string(GetLastError()));
    }
    CloseHandle(process.hThread);
    // Unlike Wait on POSIX, this has no time limit.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status)) result.exitStatus = static_cast<int>(status);
    CloseHandle(process.hProcess);
  }
  // A closed stream had no file created for it, so there is nothing to read and the result stays
  // empty.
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

#ifndef _WIN32
bool HoldsOpen(pid_t pid, const std::filesystem::path& path) {
  return TimesHeldOpen(pid, path) > 0;
}

int TimesHeldOpen(pid_t pid, const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  int times = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
    // The link's text is compared with `path` as it stands, so `path` must be absolute and free of
    // symbolic links, as the kernel shows it. A descriptor closed in the meantime gives an empty
    // path and is not counted.
    if (std::filesystem::read_symlink(entry.path(), error) == path) ++times;
  }
  return times;
}

bool IsWriting(pid_t pid, const std::filesystem::path& temporary) {
  const std::string name = temporary.filename().string();
  const std::string workbook = ".xlsx.tmp";
  if (name.size() > workbook.size() &&
      name.compare(name.size() - workbook.size(), workbook.size(), workbook) == 0) {
    return TimesHeldOpen(pid, temporary) >= 2;
  }
  const std::string report = ".csv.tmp";
  // For "Resume-Mois_2024-05.csv.tmp" the stem is "Resume-Mois_2024-05", and the neighbour looked
  // for is "Resume-Mois_2024-05.xlsx.tmp".
  const std::string stem =
      name.size() > report.size() ? name.substr(0, name.size() - report.size()) : name;
  return HoldsOpen(pid, temporary) &&
         !std::filesystem::exists(temporary.parent_path() / (stem + workbook));
}
#endif

}  // namespace resumemois::testing
