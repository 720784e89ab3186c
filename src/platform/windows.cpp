// Console, files and code addresses on Windows, through the Win32 API only:
// no C runtime stream is used, so no byte is ever translated (no CR CR LF).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "errors/code_addresses.hpp"
#include "errors/run_error.hpp"
#include "platform/answer_line.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "platform/key_filter.hpp"

namespace resumemois {

static_assert(KeyShift == VK_SHIFT && KeyControl == VK_CONTROL && KeyAlt == VK_MENU);
static_assert(KeyCapsLock == VK_CAPITAL && KeyNumLock == VK_NUMLOCK && KeyScrollLock == VK_SCROLL);
static_assert(KeyLeftShift == VK_LSHIFT && KeyRightShift == VK_RSHIFT);
static_assert(KeyLeftControl == VK_LCONTROL && KeyRightControl == VK_RCONTROL);
static_assert(KeyLeftAlt == VK_LMENU && KeyRightAlt == VK_RMENU);

std::string IoErrorMessage(int systemError) {
  switch (static_cast<DWORD>(systemError)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "File not found";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return "Access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "Disk Full";
    default:
      break;
  }
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(systemError), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) message.assign(text, length);
  if (text != nullptr) LocalFree(text);
  // System texts end with a full stop and CR LF.
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "System error " + std::to_string(systemError);
  return message;
}

const int IoAccessDenied = ERROR_ACCESS_DENIED;

namespace {

[[noreturn]] void FailIo(DWORD systemError) {
  throw RunError(InOutErrorKind, IoErrorMessage(static_cast<int>(systemError)));
}

// The error of the call that just failed; a general failure when the call
// left none.
DWORD LastError() {
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
}

[[noreturn]] void FailLastError() {
  FailIo(LastError());
}

HANDLE AsHandle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Writes every byte; false with the system error when a write fails.
bool WriteEvery(HANDLE handle, std::string_view bytes, DWORD& error) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) {
      error = LastError();
      return false;
    }
    if (written == 0) {
      error = ERROR_WRITE_FAULT;
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

void WriteAll(HANDLE handle, std::string_view bytes) {
  DWORD error = ERROR_SUCCESS;
  if (!WriteEvery(handle, bytes, error)) FailIo(error);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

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

// The input mode to put back while the key wait has changed it (null: none).
void WatchInputMode(HANDLE input, DWORD mode) {
  AcquireSRWLockExclusive(&endLock);
  waitingInput = input;
  savedInputMode = mode;
  if (input != nullptr) InstallUndoAndEnd();
  ReleaseSRWLockExclusive(&endLock);
}

// Returns at the first counted key press on the console `input`: true, or
// false with the system error when the console cannot be read.
bool WaitForKeyPress(HANDLE input, DWORD& error) {
  // Ctrl-C is a key like any other here, not a signal that ends the process.
  DWORD savedMode = 0;
  const bool modeSaved = GetConsoleMode(input, &savedMode);
  if (modeSaved) {
    WatchInputMode(input, savedMode);
    SetConsoleMode(input, savedMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
  }
  // Events queued during the run are read first: a key pressed then ends
  // the wait at once, while the release of the Enter key that ended the
  // year answer is passed over.
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!ReadConsoleInputA(input, &record, 1, &got)) {
      error = LastError();
      if (modeSaved) SetConsoleMode(input, savedMode);
      WatchInputMode(nullptr, 0);
      return false;
    }
    if (got == 0) continue;
    InputEvent event;
    if (record.EventType == KEY_EVENT) {
      event.kind = record.Event.KeyEvent.bKeyDown ? InputEventKind::KeyDown : InputEventKind::KeyUp;
      event.virtualKey = record.Event.KeyEvent.wVirtualKeyCode;
    }
    if (EndsKeyWait(event)) break;
  }
  if (modeSaved) SetConsoleMode(input, savedMode);
  WatchInputMode(nullptr, 0);
  return true;
}

class WindowsConsole final : public Console {
 public:
  WindowsConsole()
      : input_(GetStdHandle(STD_INPUT_HANDLE)),
        output_(GetStdHandle(STD_OUTPUT_HANDLE)),
        inputIsConsole_(IsConsole(input_)),
        outputIsConsole_(IsConsole(output_)) {}

  void Clear() override {
    if (!outputIsConsole_) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) FailLastError();
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD origin{0, 0};
    DWORD done = 0;
    if (!FillConsoleOutputCharacterA(output_, ' ', cells, origin, &done)) FailLastError();
    if (!FillConsoleOutputAttribute(output_, info.wAttributes, cells, origin, &done)) {
      FailLastError();
    }
    if (!SetConsoleCursorPosition(output_, origin)) FailLastError();
  }

  void WriteLine(std::string_view line) override {
    line_.assign(line);
    line_ += "\r\n";
    WriteAll(output_, line_);
  }

  std::string ReadLine() override {
    std::string answer;
    char c = 0;
    while (NextByte(c)) {
      if (answerLine_.Take(c, answer)) break;
    }
    return answer;
  }

  void WaitForKey() override {
    DWORD error = ERROR_SUCCESS;
    if (inputIsConsole_ && !WaitForKeyPress(input_, error)) FailIo(error);
  }

 private:
  // The next byte of standard input; false at its end. A console gives a
  // whole edited line per read; other input is read a byte at a time so that
  // nothing beyond the answers is taken from it.
  bool NextByte(char& c) {
    if (next_ == end_) {
      const DWORD wanted = inputIsConsole_ ? sizeof buffer_ : 1;
      DWORD got = 0;
      if (!ReadFile(input_, buffer_, wanted, &got, nullptr)) {
        const DWORD error = LastError();
        // The writing end of a pipe closed: the input has ended.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return false;
        FailIo(error);
      }
      if (got == 0) return false;
      next_ = 0;
      end_ = got;
    }
    c = buffer_[next_++];
    return true;
  }

  HANDLE input_;
  HANDLE output_;
  bool inputIsConsole_;
  bool outputIsConsole_;
  TAnswerLine answerLine_;
  char buffer_[1024] = {};
  DWORD next_ = 0;
  DWORD end_ = 0;
  std::string line_;
};

}  // namespace

void WriteStandardError(std::string_view bytes) {
  // Nothing more can be said when this fails.
  DWORD error = ERROR_SUCCESS;
  WriteEvery(GetStdHandle(STD_ERROR_HANDLE), bytes, error);
}

std::unique_ptr<Console> MakeSystemConsole() {
  return std::make_unique<WindowsConsole>();
}

void WaitAfterErrorReport() {
  // A console of its own, which closes when the program ends: started by a
  // double-click. From cmd, a script or a pipe, nothing waits.
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD processes[2] = {};
  if (!IsConsole(input) || GetConsoleProcessList(processes, 2) != 1) return;
  const HANDLE output =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE) return;
  DWORD error = ERROR_SUCCESS;
  const bool written = WriteEvery(output, std::string(ErrorReportKeyMessage) + "\r\n", error);
  CloseHandle(output);
  // Nothing is left to report a failure of the wait.
  if (written) WaitForKeyPress(input, error);
}

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

int InputFile::Open(const std::string& path) {
  if (HoldsNul(path)) return ERROR_INVALID_NAME;
  // Readers may share the file, writers may not: an export that another
  // program still holds open for writing is refused.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = LastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return IoFileNotFound;
    return static_cast<int>(error);
  }
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  return IoSuccess;
}

bool InputFile::IsSameFile(const std::string& path) const {
  if (HoldsNul(path)) return false;
  // Opened for no access at all, so neither a sharing rule nor a truncation applies.
  const HANDLE named =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same = GetFileInformationByHandle(named, &a) &&
                    GetFileInformationByHandle(AsHandle(handle_), &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

void InputFile::Lock() {
  // One byte far past any export's end, so that readers of the export (and
  // the run itself) are not blocked by it.
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFF;
  where.OffsetHigh = 0x7FFFFFFF;
  if (!LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where)) FailLastError();
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, wanted, &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    FailLastError();
  }
  return got;
}

void InputFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  handle_ = -1;
  if (!CloseHandle(handle)) FailLastError();
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

void OutputFile::Fail(int systemError) const {
  throw RunError(InOutErrorKind, IoErrorMessage(systemError) + ": " + shownName_);
}

void OutputFile::CreateNew(const std::string& path, std::string_view shownName) {
  shownName_.assign(shownName);
  if (HoldsNul(path)) Fail(ERROR_INVALID_NAME);
  if (const int removed = RemoveFile(path); removed != IoSuccess) Fail(removed);
  // Shared for writing too, so that the workbook's library can write the file
  // by its name, and for deletion, so that Ctrl-C can remove it.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(static_cast<int>(LastError()));
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

void OutputFile::Write(std::string_view bytes) {
  const HANDLE handle = AsHandle(handle_);
  DWORD error = ERROR_SUCCESS;
  AcquireSRWLockExclusive(&endLock);
  const bool written = WriteEvery(handle, bytes, error);
  ReleaseSRWLockExclusive(&endLock);
  if (!written) Fail(static_cast<int>(error));
}

bool OutputFile::IsAt(const std::string& path) const {
  if (HoldsNul(path)) return false;
  // The name itself, not what a link at it points to.
  const HANDLE named =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same =
      GetFileInformationByHandle(named, &a) && GetFileInformationByHandle(AsHandle(handle_), &b) &&
      (a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
      a.nFileIndexLow == b.nFileIndexLow && b.nNumberOfLinks == 1;
  CloseHandle(named);
  return same;
}

void OutputFile::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_))) Fail(static_cast<int>(LastError()));
}

void OutputFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  handle_ = -1;
  if (!CloseHandle(handle)) Fail(static_cast<int>(LastError()));
}

std::size_t CaptureCodeAddresses(void** addresses, std::size_t capacity) {
  // Frame 0 is this function itself. Older systems take fewer than 63 frames.
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 62));
  const std::size_t found = RtlCaptureStackBackTrace(1, wanted, addresses, nullptr);
  // Past the thread's first frame the walk may give null or stray entries.
  std::size_t count = 0;
  while (count < found && addresses[count] != nullptr) ++count;
  return count;
}

// Files by name.

namespace {

// Whether a failure may come from another program holding the file for a
// moment, as virus scanners and indexers do: such calls are tried again for
// about a second.
bool MayPass(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

template <class F>
int TryForASecond(F&& call) {
  for (int attempt = 0;; ++attempt) {
    if (call()) return IoSuccess;
    const DWORD error = LastError();
    if (!MayPass(error) || attempt == 10) return static_cast<int>(error);
    Sleep(100);
  }
}

}  // namespace

int RemoveFile(const std::string& path) {
  if (HoldsNul(path)) return ERROR_INVALID_NAME;
  // A read-only file is a user's own: it is refused, not retried.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = LastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? IoSuccess
                                                                          : static_cast<int>(error);
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  const int result = TryForASecond([&] { return DeleteFileA(path.c_str()) != 0; });
  return result == ERROR_FILE_NOT_FOUND ? IoSuccess : result;
}

int RenameOver(const std::string& from, const std::string& to) {
  if (HoldsNul(from) || HoldsNul(to)) return ERROR_INVALID_NAME;
  // A workbook that a spreadsheet holds open cannot be replaced: access denied.
  return TryForASecond([&] {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
}

int ReplaceWithEmptyFile(const std::string& temporary, const std::string& path) {
  if (const int removed = RemoveFile(temporary); removed != IoSuccess) return removed;
  const HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(LastError());
  CloseHandle(handle);
  return RenameOver(temporary, path);
}

int CheckReplaceable(const std::string& path) {
  if (HoldsNul(path)) return ERROR_INVALID_NAME;
  // Opened for deletion, as a replacement needs: a spreadsheet that holds the
  // file open without sharing it refuses this.
  const HANDLE handle = CreateFileA(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = LastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? IoSuccess
                                                                          : static_cast<int>(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return static_cast<int>(LastError());
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  return IoSuccess;
}

int SyncFolder(const std::string&) {
  // The renames were written through to the disk already.
  return IoSuccess;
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

void ClearRuntimeFileError() {
  errno = 0;
  _doserrno = 0;
}

std::string RuntimeFileErrorMessage() {
  // The C runtime keeps the system's code of a failed call beside errno.
  if (_doserrno != 0) return IoErrorMessage(static_cast<int>(_doserrno));
  switch (errno) {
    case 0:
      return {};
    case ENOENT:
      return IoErrorMessage(ERROR_FILE_NOT_FOUND);
    case EACCES:
      return IoErrorMessage(ERROR_ACCESS_DENIED);
    case ENOSPC:
    case EFBIG:
      return IoErrorMessage(ERROR_DISK_FULL);
    default:
      return std::strerror(errno);
  }
}

SilencedStandardError::SilencedStandardError() {
  std::fflush(stderr);
  const int null = _open("NUL", _O_WRONLY);
  saved_ = null >= 0 ? _dup(2) : -1;
  if (saved_ >= 0) _dup2(null, 2);
  if (null >= 0) _close(null);
}

SilencedStandardError::~SilencedStandardError() {
  std::fflush(stderr);
  if (saved_ < 0) return;
  _dup2(saved_, 2);
  _close(saved_);
}

}  // namespace resumemois
