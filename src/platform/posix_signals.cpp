// Signals that end the process, on POSIX systems: what the run changed is
// undone first.
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/posix_internal.hpp"
#include "platform/signals.hpp"

namespace resumemois {

namespace {

// What a signal that ends the process must undo first: the terminal settings
// changed by the key wait, and the run's temporary files, which are removed
// so that nothing of a run stopped halfway stays beside the month's files.
// Signal handlers see only these.
termios savedTerminal;
volatile sig_atomic_t terminalSaved = 0;
constexpr int MaxTemporaryFiles = 4;
const char* volatile temporaryFiles[MaxTemporaryFiles] = {};

// The signals whose default action ends the process: those another process
// or the terminal sends, which a DeferredSignals holds back, and those of a
// fault of the program itself, which cannot wait.
constexpr int SentSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGPIPE,
    SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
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
constexpr int FaultSignals[] = {SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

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

void Take(int s, const struct sigaction& ours) {
  struct sigaction current {};
  if (sigaction(s, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  takenSignals[s] = sigaction(s, &ours, nullptr) == 0;
}

void Release(int s) {
  if (takenSignals[s]) signal(s, SIG_DFL);
  takenSignals[s] = false;
}

void TakeEndingSignals() {
  if (endingSignalUsers++ > 0) return;
  struct sigaction ours {};
  ours.sa_handler = UndoAndEnd;
  sigfillset(&ours.sa_mask);
  for (int s : SentSignals) Take(s, ours);
  for (int s : FaultSignals) Take(s, ours);
}

void ReleaseEndingSignals() {
  if (--endingSignalUsers > 0) return;
  for (int s : SentSignals) Release(s);
  for (int s : FaultSignals) Release(s);
}

}  // namespace

void WatchTerminal(const termios& saved) {
  savedTerminal = saved;
  // The settings are complete before the handler may read them.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  terminalSaved = 1;
  TakeEndingSignals();
}

void ForgetTerminal() {
  terminalSaved = 0;
  ReleaseEndingSignals();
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

void PrepareForEndingSignals() {}

bool EndingSignalsWaitOrAreHandled() {
  sigset_t blocked;
  sigemptyset(&blocked);
  if (pthread_sigmask(SIG_BLOCK, nullptr, &blocked) != 0) return false;
  for (int s : SentSignals) {
    struct sigaction current {};
    if (sigismember(&blocked, s) == 1) continue;
    if (sigaction(s, nullptr, &current) != 0) return false;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) return false;
  }
  return true;
}

DeferredSignals::DeferredSignals() {
  static_assert(sizeof(sigset_t) <= sizeof saved_);
  sigset_t sent;
  sigemptyset(&sent);
  for (int s : SentSignals) sigaddset(&sent, s);
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &sent, &saved);
  std::memcpy(saved_, &saved, sizeof saved);
}

DeferredSignals::~DeferredSignals() {
  sigset_t saved;
  std::memcpy(&saved, saved_, sizeof saved);
  // A signal that came meanwhile acts here.
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace resumemois
