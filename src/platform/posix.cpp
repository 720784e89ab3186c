// Console, files and code addresses on POSIX systems.
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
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

const int IoAccessDenied = EACCES;

namespace {

[[noreturn]] void FailIo(int systemError) {
  throw RunError(InOutErrorKind, IoErrorMessage(systemError));
}

[[noreturn]] void FailIo(int systemError, const std::string& name) {
  throw RunError(InOutErrorKind, IoErrorMessage(systemError) + ": " + name);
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
// changed by the key wait, and the run's temporary files, which are removed
// so that nothing of a run stopped halfway stays beside the month's files.
// Signal handlers see only these.
termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;
constexpr int MaxTemporaryFiles = 4;
const char* volatile temporaryFiles[MaxTemporaryFiles] = {};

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
  for (const char* path : temporaryFiles) {
    if (path != nullptr) (void)::unlink(path);
  }
  if (terminalSaved) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signalNumber);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
}

// The handler is installed while the terminal or a temporary file needs it, and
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
  shownName_ = path.substr(path.find_last_of('/') + 1);
  return IoSuccess;
}

bool InputFile::IsSameFile(const std::string& path) const {
  struct stat named {
  }, open{};
  if (HoldsNul(path) || ::stat(path.c_str(), &named) != 0) return false;
  return fstat(static_cast<int>(handle_), &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

void InputFile::Lock() {
  while (::flock(static_cast<int>(handle_), LOCK_EX) != 0) {
    if (errno != EINTR) FailIo(errno, shownName_);
  }
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) FailIo(errno, shownName_);
  }
}

void InputFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) FailIo(errno, shownName_);
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void OutputFile::Fail(int systemError) const {
  throw RunError(InOutErrorKind, IoErrorMessage(systemError) + ": " + shownName_);
}

void OutputFile::CreateNew(const std::string& path, std::string_view shownName) {
  shownName_.assign(shownName);
  if (HoldsNul(path)) Fail(EINVAL);
  if (const int removed = RemoveFile(path); removed != IoSuccess) Fail(removed);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) Fail(errno);
  handle_ = fd;
}

void OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool OutputFile::IsAt(const std::string& path) const {
  struct stat named {
  }, open{};
  if (HoldsNul(path) || ::lstat(path.c_str(), &named) != 0) return false;
  return fstat(static_cast<int>(handle_), &open) == 0 && S_ISREG(named.st_mode) &&
         named.st_dev == open.st_dev && named.st_ino == open.st_ino && open.st_nlink == 1;
}

void OutputFile::Sync() {
  while (::fsync(static_cast<int>(handle_)) != 0) {
    if (errno != EINTR) Fail(errno);
  }
}

void OutputFile::Close() {
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

std::size_t CaptureCodeAddresses(void** addresses, std::size_t capacity) {
  void* frames[64];
  const int found = ::backtrace(frames, 64);
  // Frame 0 is this function itself.
  std::size_t count = 0;
  for (int i = 1; i < found && count < capacity; ++i) addresses[count++] = frames[i];
  return count;
}

// Files by name.

int RemoveFile(const std::string& path) {
  if (HoldsNul(path)) return EINVAL;
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return IoSuccess;
  return errno;
}

int RenameOver(const std::string& from, const std::string& to) {
  if (HoldsNul(from) || HoldsNul(to)) return EINVAL;
  return ::rename(from.c_str(), to.c_str()) == 0 ? IoSuccess : errno;
}

int ReplaceWithEmptyFile(const std::string& temporary, const std::string& path) {
  if (HoldsNul(temporary) || HoldsNul(path)) return EINVAL;
  if (const int removed = RemoveFile(temporary); removed != IoSuccess) return removed;
  const int fd =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  ::close(fd);
  return RenameOver(temporary, path);
}

int CheckReplaceable(const std::string& path) {
  if (HoldsNul(path)) return EINVAL;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? IoSuccess : errno;
  return S_ISDIR(info.st_mode) ? EISDIR : IoSuccess;
}

int SyncFolder(const std::string& folder) {
  const std::string path = folder.empty() ? std::string(".") : folder;
  if (HoldsNul(path)) return EINVAL;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int result = IoSuccess;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // Some file systems cannot sync a folder at all; their renames are as
    // safe as they can make them.
    if (errno != EINVAL && errno != ENOTSUP) result = errno;
    break;
  }
  ::close(fd);
  return result;
}

void WatchTemporaryFile(const std::string& path) {
  bool first = true;
  for (const char* watched : temporaryFiles) first = first && watched == nullptr;
  for (const char* volatile& slot : temporaryFiles) {
    if (slot == nullptr) {
      slot = path.c_str();
      if (first) TakeEndingSignals();
      return;
    }
  }
}

void ForgetTemporaryFile(const std::string& path) {
  bool watching = false;
  bool left = false;
  for (const char* volatile& slot : temporaryFiles) {
    if (slot == path.c_str()) {
      slot = nullptr;
      watching = true;
    }
    left = left || slot != nullptr;
  }
  if (watching && !left) ReleaseEndingSignals();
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
