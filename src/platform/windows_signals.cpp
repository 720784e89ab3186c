// Console control events on Windows (Ctrl-C, Ctrl-Break, the window
// closed): what the run changed is undone before the process ends.
#include <atomic>
#include <string>

#include "platform/signals.hpp"
#include "platform/windows_internal.hpp"

namespace resumemois {

namespace {

// What Ctrl-C, Ctrl-Break or the closing of the window must undo before the
// process ends: the run's temporary files are removed, so that nothing of a
// run stopped halfway stays beside the month's files, and the console input
// mode of the key wait is put back. The console control handler runs on a
// thread of its own: the lock keeps it from removing a file in the middle of
// a write and, as it never gives the lock back, keeps any later write from
// reaching a file.
SRWLOCK endLock = SRWLOCK_INIT;
// The run's thread takes the lock again while a DeferredSignals holds it (a
// file watched or written during the commit): the thread that holds it and
// how many times.
std::atomic<DWORD> endLockOwner{0};
int endLockDepth = 0;
constexpr int MaxTemporaryFiles = 4;
const char* temporaryFiles[MaxTemporaryFiles] = {};
HANDLE waitingInput = nullptr;
DWORD savedInputMode = 0;
bool endHandlerInstalled = false;

BOOL WINAPI UndoAndEnd(DWORD) {
  AcquireSRWLockExclusive(&endLock);
  // Each was opened for deletion: one still open (the workbook, which its
  // library writes through a copy of the run's handle) goes when the process
  // ends. The library's part files are deleted on close, which the end of
  // the process does.
  for (const char* path : temporaryFiles) {
    if (path != nullptr) DeleteFileA(path);
  }
  if (waitingInput != nullptr) SetConsoleMode(waitingInput, savedInputMode);
  // Not handled: the system's own handling ends the process.
  return FALSE;
}

void TakeEndLock() {
  const DWORD self = GetCurrentThreadId();
  if (endLockOwner.load() == self) {
    ++endLockDepth;
    return;
  }
  AcquireSRWLockExclusive(&endLock);
  endLockOwner.store(self);
  endLockDepth = 1;
}

void GiveEndLock() {
  if (--endLockDepth > 0) return;
  endLockOwner.store(0);
  ReleaseSRWLockExclusive(&endLock);
}

// Called with the lock held; the handler stays for the rest of the process.
void InstallUndoAndEnd() {
  if (!endHandlerInstalled) endHandlerInstalled = SetConsoleCtrlHandler(UndoAndEnd, TRUE);
}

}  // namespace

HoldingEndLock::HoldingEndLock() {
  TakeEndLock();
}

HoldingEndLock::~HoldingEndLock() {
  GiveEndLock();
}

void WatchInputMode(HANDLE input, DWORD mode) {
  TakeEndLock();
  waitingInput = input;
  savedInputMode = mode;
  if (input != nullptr) InstallUndoAndEnd();
  GiveEndLock();
}

void PrepareForEndingSignals() {
  TakeEndLock();
  InstallUndoAndEnd();
  GiveEndLock();
}

bool EndingSignalsWaitOrAreHandled() {
  TakeEndLock();
  const bool installed = endHandlerInstalled;
  GiveEndLock();
  return installed;
}

void WatchTemporaryFile(const std::string& path) {
  TakeEndLock();
  for (const char*& slot : temporaryFiles) {
    if (slot == nullptr) {
      slot = path.c_str();
      break;
    }
  }
  InstallUndoAndEnd();
  GiveEndLock();
}

void ForgetTemporaryFile(const std::string& path) {
  TakeEndLock();
  for (const char*& slot : temporaryFiles) {
    if (slot == path.c_str()) slot = nullptr;
  }
  GiveEndLock();
}

// The console control handler waits for the lock: a Ctrl-C or a closed
// window during the commit ends the process once it is done.
DeferredSignals::DeferredSignals() {
  TakeEndLock();
}

DeferredSignals::~DeferredSignals() {
  GiveEndLock();
}

}  // namespace resumemois
