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
// process ends: the report being written is emptied, so that no part of it
// passes for a whole one, and the console input mode of the key wait is put
// back. The console control handler runs on a thread of its own: the lock
// keeps it from truncating in the middle of a write and, as it never gives
// the lock back, keeps any later write from reaching the file.
SRWLOCK endLock = SRWLOCK_INIT;
HANDLE openReport = nullptr;
HANDLE waitingInput = nullptr;
DWORD savedInputMode = 0;
bool endHandlerInstalled = false;

void TruncateQuietly(HANDLE handle) {
  LARGE_INTEGER start{};
  if (SetFilePointerEx(handle, start, nullptr, FILE_BEGIN)) SetEndOfFile(handle);
}

BOOL WINAPI UndoAndEnd(DWORD) {
  AcquireSRWLockExclusive(&endLock);
  if (openReport != nullptr) TruncateQuietly(openReport);
  if (waitingInput != nullptr) SetConsoleMode(waitingInput, savedInputMode);
  // Not handled: the system's own handling ends the process.
  return FALSE;
}

// Called with the lock held; the handler stays for the rest of the process.
void InstallUndoAndEnd() {
  if (!endHandlerInstalled) endHandlerInstalled = SetConsoleCtrlHandler(UndoAndEnd, TRUE);
}

// The report's handle for the handler while it is open; one report at a time.
void WatchReport(HANDLE handle) {
  AcquireSRWLockExclusive(&endLock);
  if (openReport == nullptr) openReport = handle;
  InstallUndoAndEnd();
  ReleaseSRWLockExclusive(&endLock);
}

void ForgetReport(HANDLE handle) {
  AcquireSRWLockExclusive(&endLock);
  if (openReport == handle) openReport = nullptr;
  ReleaseSRWLockExclusive(&endLock);
}

// The input mode to put back while the key wait has changed it (null: none).
void WatchInputMode(HANDLE input, DWORD mode) {
  AcquireSRWLockExclusive(&endLock);
  waitingInput = input;
  savedInputMode = mode;
  if (input != nullptr) InstallUndoAndEnd();
  ReleaseSRWLockExclusive(&endLock);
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
    if (!inputIsConsole_) return;
    // Ctrl-C is a key like any other here, not a signal that ends the process.
    DWORD savedMode = 0;
    const bool modeSaved = GetConsoleMode(input_, &savedMode);
    if (modeSaved) {
      WatchInputMode(input_, savedMode);
      SetConsoleMode(input_, savedMode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT));
    }
    // Events queued during the run are read first: a key pressed then ends
    // the wait at once, while the release of the Enter key that ended the
    // year answer is passed over.
    for (;;) {
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!ReadConsoleInputA(input_, &record, 1, &got)) {
        const DWORD error = LastError();
        if (modeSaved) SetConsoleMode(input_, savedMode);
        WatchInputMode(nullptr, 0);
        FailIo(error);
      }
      if (got == 0) continue;
      InputEvent event;
      if (record.EventType == KEY_EVENT) {
        event.kind =
            record.Event.KeyEvent.bKeyDown ? InputEventKind::KeyDown : InputEventKind::KeyUp;
        event.virtualKey = record.Event.KeyEvent.wVirtualKeyCode;
      }
      if (EndsKeyWait(event)) break;
    }
    if (modeSaved) SetConsoleMode(input_, savedMode);
    WatchInputMode(nullptr, 0);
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
  if (handle_ == -1) return;
  const HANDLE handle = AsHandle(handle_);
  ForgetReport(handle);
  // Not closed: the run failed.
  TruncateQuietly(handle);
  CloseHandle(handle);
}

void OutputFile::Create(const std::string& path) {
  if (HoldsNul(path)) FailIo(ERROR_INVALID_NAME);
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) FailLastError();
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  WatchReport(handle);
}

void OutputFile::Write(std::string_view bytes) {
  const HANDLE handle = AsHandle(handle_);
  DWORD error = ERROR_SUCCESS;
  AcquireSRWLockExclusive(&endLock);
  const bool written = WriteEvery(handle, bytes, error);
  ReleaseSRWLockExclusive(&endLock);
  if (!written) FailIo(error);
}

void OutputFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  handle_ = -1;
  ForgetReport(handle);
  if (!CloseHandle(handle)) FailLastError();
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

// Files by name, for the workbook.

int RemoveFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return IoSuccess;
  const DWORD error = LastError();
  return error == ERROR_FILE_NOT_FOUND ? IoSuccess : static_cast<int>(error);
}

int RenameOver(const std::string& from, const std::string& to) {
  // A workbook that a spreadsheet holds open cannot be replaced: access denied.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return IoSuccess;
  }
  return static_cast<int>(LastError());
}

int FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return static_cast<int>(LastError());
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      names.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  const DWORD error = LastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? IoSuccess : static_cast<int>(error);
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
