// Console control events on Windows (Ctrl-C, Ctrl-Break, the window
// closed): what the run changed is undone before the process ends.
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
constexpr int MaxTemporaryFiles = 4;
const char* temporaryFiles[MaxTemporaryFiles] = {};
HANDLE waitingInput = nullptr;
DWORD savedInputMode = 0;
bool endHandlerInstalled = false;

BOOL WINAPI UndoAndEnd(DWORD) {
  AcquireSRWLockExclusive(&endLock);
  // A file that the workbook's library holds open at that moment cannot be
  // removed: the next run removes it.
  for (const char* path : temporaryFiles) {
    if (path != nullptr) DeleteFileA(path);
  }
  if (waitingInput != nullptr) SetConsoleMode(waitingInput, savedInputMode);
  // Not handled: the system's own handling ends the process.
  return FALSE;
}

// Called with the lock held; the handler stays for the rest of the process.
void InstallUndoAndEnd() {
  if (!endHandlerInstalled) endHandlerInstalled = SetConsoleCtrlHandler(UndoAndEnd, TRUE);
}

}  // namespace

HoldingEndLock::HoldingEndLock() {
  AcquireSRWLockExclusive(&endLock);
}

HoldingEndLock::~HoldingEndLock() {
  ReleaseSRWLockExclusive(&endLock);
}

void WatchInputMode(HANDLE input, DWORD mode) {
  AcquireSRWLockExclusive(&endLock);
  waitingInput = input;
  savedInputMode = mode;
  if (input != nullptr) InstallUndoAndEnd();
  ReleaseSRWLockExclusive(&endLock);
}

void WatchTemporaryFile(const std::string& path) {
  AcquireSRWLockExclusive(&endLock);
  for (const char*& slot : temporaryFiles) {
    if (slot == nullptr) {
      slot = path.c_str();
      break;
    }
  }
  InstallUndoAndEnd();
  ReleaseSRWLockExclusive(&endLock);
}

void ForgetTemporaryFile(const std::string& path) {
  AcquireSRWLockExclusive(&endLock);
  for (const char*& slot : temporaryFiles) {
    if (slot == path.c_str()) slot = nullptr;
  }
  ReleaseSRWLockExclusive(&endLock);
}

}  // namespace resumemois
