// The console on POSIX systems: the standard streams and the terminal.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include "platform/answer_line.hpp"
#include "platform/console.hpp"
#include "platform/posix_internal.hpp"
#include "platform/system.hpp"
#include "platform/system_console.hpp"

namespace resumemois {

namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      FailSystemError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

class PosixConsole final : public SystemConsole {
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

  std::string ReadLine() override {
    if (closed_[STDIN_FILENO]) FailSystemError(EBADF);
    std::string answer;
    for (;;) {
      char c = 0;
      const ssize_t got = ::read(STDIN_FILENO, &c, 1);
      if (got < 0) {
        if (errno == EINTR) continue;
        FailSystemError(errno);
      }
      if (got == 0 || answerLine_.Take(c, answer)) break;
    }
    return answer;
  }

  void WaitForKey() override {
    if (closed_[STDIN_FILENO] || !isatty(STDIN_FILENO)) return;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    WatchTerminal(saved);

    // Raw input without echo; Ctrl-C is a key like any other. Modifier keys
    // alone send no byte to a terminal, so any byte is a counted key press.
    // Bytes typed during the run become readable as soon as ICANON is off.
    termios raw = saved;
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
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    ForgetTerminal();
  }

 protected:
  void WriteOutput(std::string_view bytes) override {
    if (closed_[STDOUT_FILENO]) FailSystemError(EBADF);
    WriteAll(STDOUT_FILENO, bytes);
  }

 private:
  bool closed_[3] = {false, false, false};
  AnswerLine answerLine_;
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

void WaitAfterErrorReport() {
  // A terminal stays open when the program ends.
}

}  // namespace resumemois
