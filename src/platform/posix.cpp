// Console, files and code addresses on POSIX systems.
#include <dirent.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "errors/code_addresses.hpp"
#include "errors/run_error.hpp"
#include "platform/answer_line.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"

namespace resumemois {

std::string IoErrorMessage(int systemError) {
  switch (systemError) {
    case ENOENT:
      return "File not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return "Access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return "Disk Full";
    default:
      return std::strerror(systemError);
  }
}

namespace {

[[noreturn]] void FailIo(int systemError) {
  throw RunError(InOutErrorKind, IoErrorMessage(systemError));
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      FailIo(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// What a signal that ends the process must undo first: the terminal settings
// changed by the key wait, and the report being written, which is emptied so
// that no part of it passes for a whole one. Signal handlers see only these.
termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;
volatile sig_atomic_t openReport = -1;

// The signals whose default action ends the process.
constexpr int EndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

extern "C" void UndoAndEnd(int signalNumber) {
  if (openReport >= 0) (void)::ftruncate(openReport, 0);
  if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signalNumber);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
}

// The handler is installed while the terminal or a report needs it, and
// only where a signal has its default action: a signal the process was
// started ignoring stays ignored, and a sanitizer's handlers stay in place.
int endingSignalUsers = 0;
bool takenSignals[NSIG] = {};

void TakeEndingSignals() {
  if (endingSignalUsers++ > 0) return;
  struct sigaction ours {};
  ours.sa_handler = UndoAndEnd;
  sigfillset(&ours.sa_mask);
  for (int s : EndingSignals) {
    struct sigaction current {};
    if (sigaction(s, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    takenSignals[s] = sigaction(s, &ours, nullptr) == 0;
  }
}

void ReleaseEndingSignals() {
  if (--endingSignalUsers > 0) return;
  for (int s : EndingSignals) {
    if (takenSignals[s]) signal(s, SIG_DFL);
    takenSignals[s] = false;
  }
}

// The report's descriptor for the handler while it is open; one report at a time.
void WatchReport(int fd) {
  if (openReport >= 0) return;
  openReport = fd;
  TakeEndingSignals();
}

void ForgetReport(int fd) {
  if (openReport != fd) return;
  openReport = -1;
  ReleaseEndingSignals();
}

class PosixConsole final : public Console {
 public:
  PosixConsole() {
    // A broken pipe, or a file grown past the process's size limit, must
    // fail the write ("Broken pipe", "Disk Full"), not kill the process.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    // A closed standard stream stays closed for us: occupy its descriptor so
    // no file opened later takes its place, and fail every use of it.
    for (int fd = 0; fd <= 2; ++fd) {
      if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
        closed_[fd] = true;
        const int placeholder = ::open("/dev/null", O_RDWR);
        if (placeholder >= 0 && placeholder != fd) ::close(placeholder);
      }
    }
  }

  void Clear() override {
    if (closed_[STDOUT_FILENO] || !isatty(STDOUT_FILENO)) return;
    WriteAll(STDOUT_FILENO, "\x1b[H\x1b[2J\x1b[3J");
  }

  void WriteLine(std::string_view line) override {
    if (closed_[STDOUT_FILENO]) FailIo(EBADF);
    line_.assign(line);
    line_ += "\r\n";
    WriteAll(STDOUT_FILENO, line_);
  }

  std::string ReadLine() override {
    if (closed_[STDIN_FILENO]) FailIo(EBADF);
    std::string answer;
    for (;;) {
      char c = 0;
      const ssize_t got = ::read(STDIN_FILENO, &c, 1);
      if (got < 0) {
        if (errno == EINTR) continue;
        FailIo(errno);
      }
      if (got == 0 || answerLine_.Take(c, answer)) break;
    }
    return answer;
  }

  void WaitForKey() override {
    if (closed_[STDIN_FILENO] || !isatty(STDIN_FILENO)) return;
    if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    terminalSaved = 1;
    TakeEndingSignals();

    // Raw input without echo; Ctrl-C is a key like any other. Modifier keys
    // alone send no byte to a terminal, so any byte is a counted key press.
    // Bytes typed during the run become readable as soon as ICANON is off.
    termios raw = savedTerminal;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char key = 0;
    while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    // A key such as an arrow sends several bytes: let them arrive, then drop
    // them with the settings, so nothing is left for the shell.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char rest[64];
    while (::read(STDIN_FILENO, rest, sizeof rest) > 0) {
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    terminalSaved = 0;
    ReleaseEndingSignals();
  }

 private:
  bool closed_[3] = {false, false, false};
  TAnswerLine answerLine_;
  std::string line_;
};

}  // namespace

void WriteStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::unique_ptr<Console> MakeSystemConsole() {
  return std::make_unique<PosixConsole>();
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

int InputFile::Open(const std::string& path) {
  if (HoldsNul(path)) return EINVAL;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == ENOENT ? IoFileNotFound : (errno == 0 ? EIO : errno);
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return EISDIR;
  }
  handle_ = fd;
  return IoSuccess;
}

bool InputFile::IsSameFile(const std::string& path) const {
  struct stat named {
  }, open{};
  if (HoldsNul(path) || ::stat(path.c_str(), &named) != 0) return false;
  return fstat(static_cast<int>(handle_), &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailIo(errno);
  }
}

void InputFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) FailIo(errno);
}

OutputFile::~OutputFile() {
  if (handle_ < 0) return;
  const int fd = static_cast<int>(handle_);
  ForgetReport(fd);
  // Not closed: the run failed. A file that cannot be truncated (a device)
  // keeps the failure's own error as the one reported.
  (void)::ftruncate(fd, 0);
  ::close(fd);
}

void OutputFile::Create(const std::string& path) {
  if (HoldsNul(path)) FailIo(EINVAL);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) FailIo(errno);
  handle_ = fd;
  WatchReport(fd);
}

void OutputFile::Write(std::string_view bytes) {
  WriteAll(static_cast<int>(handle_), bytes);
}

void OutputFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  ForgetReport(fd);
  if (::close(fd) != 0 && errno != EINTR) FailIo(errno);
}

std::size_t CaptureCodeAddresses(void** addresses, std::size_t capacity) {
  void* frames[64];
  const int found = ::backtrace(frames, 64);
  // Frame 0 is this function itself.
  std::size_t count = 0;
  for (int i = 1; i < found && count < capacity; ++i) addresses[count++] = frames[i];
  return count;
}

// Files by name, for the workbook.

int RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return IoSuccess;
  return errno;
}

int RenameOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? IoSuccess : errno;
}

int FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return errno;
  int result = IoSuccess;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      result = errno;
      break;
    }
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat status {};
      if (::fstatat(::dirfd(directory), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
    }
    if (type != DT_DIR) names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  return result;
}

void ClearRuntimeFileError() {
  errno = 0;
}

std::string RuntimeFileErrorMessage() {
  return errno == 0 ? std::string() : IoErrorMessage(errno);
}

SilencedStandardError::SilencedStandardError() {
  std::fflush(stderr);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  saved_ = null >= 0 ? ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
  if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
  if (null >= 0) ::close(null);
}

SilencedStandardError::~SilencedStandardError() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
}

}  // namespace resumemois
