// What the error codes of Windows mean, and the failures of the C runtime's
// files, which a full disk may tell only through the disk itself.
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_primitives.hpp"
#include "platform/files.hpp"
#include "platform/runtime_files.hpp"
#include "platform/system.hpp"
#include "platform/windows_internal.hpp"

// A quota that a file system counts per user and that a write exceeds; the
// MinGW headers lack it.
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace resumemois {

TIoErrorKind ClassifySystemError(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return TIoErrorKind::FileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return TIoErrorKind::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
      return TIoErrorKind::DiskFull;
    default:
      return TIoErrorKind::Other;
  }
}

namespace {

constexpr DWORD SystemTextFlags =
    FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// System texts end with a full stop and CR LF.
template <class Text>
void TrimSystemText(Text& text) {
  while (!text.empty() &&
         (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
}

// The system's text of `code` in characters, trimmed as SystemErrorText's.
std::u16string SystemTextCharacters(int code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(SystemTextFlags, nullptr, static_cast<DWORD>(code), 0,
                                      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string characters;
  if (length != 0 && text != nullptr) {
    characters.assign(reinterpret_cast<const char16_t*>(text), length);
  }
  if (text != nullptr) LocalFree(text);
  TrimSystemText(characters);
  return characters;
}

// The texts given that hold bytes of the system's code page, each with its
// characters; a few codes at most in a run, from any thread (the year's
// readers).
constexpr std::size_t MaxGivenTexts = 32;
std::mutex givenTextsLock;
std::vector<TSystemText> givenTexts;

void RememberSystemText(const std::string& bytes, int code) {
  bool ascii = true;
  for (const char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return;
  std::u16string characters = SystemTextCharacters(code);
  if (characters.empty()) return;
  const std::lock_guard<std::mutex> holding(givenTextsLock);
  for (const TSystemText& given : givenTexts) {
    if (given.Bytes == bytes) return;
  }
  if (givenTexts.size() < MaxGivenTexts) givenTexts.push_back({bytes, std::move(characters)});
}

}  // namespace

std::string SystemErrorText(int code) {
  // The bytes in the system's code page, as they go to a file or a pipe.
  char* text = nullptr;
  const DWORD length = FormatMessageA(SystemTextFlags, nullptr, static_cast<DWORD>(code), 0,
                                      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) message.assign(text, length);
  if (text != nullptr) LocalFree(text);
  TrimSystemText(message);
  if (message.empty()) return "System error " + std::to_string(code);
  RememberSystemText(message, code);
  return message;
}

std::vector<TSystemText> SystemTextsGiven() {
  const std::lock_guard<std::mutex> holding(givenTextsLock);
  return givenTexts;
}

namespace {

// A path in the folder of the file that the C runtime's streams write (the
// workbook, its part files beside it); "" before one is opened. Set and read
// by the workbook's writing alone.
std::string streamFolder;
// A failed write of those files, told at once, that found their disk full.
bool toldFullDisk = false;

// The folder of the open file, "" when the system cannot tell.
std::string FolderOf(HANDLE handle) {
  char path[MAX_PATH * 4];
  const DWORD length =
      GetFinalPathNameByHandleA(handle, path, sizeof path, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= sizeof path) return {};
  std::string folder(path, length);
  const std::size_t end = folder.find_last_of('\\');
  return end == std::string::npos ? std::string() : folder.substr(0, end + 1);
}

// Whether the system says that the disk of `folder` has no room left for
// this user (its quota counted): the only sign of a full disk that some
// failed writes give.
bool DiskIsFull(const std::string& folder) {
  return !folder.empty() && primitive::RoomLeftIn(folder).Kind() == TIoErrorKind::DiskFull;
}

}  // namespace

void RememberStreamFolder(HANDLE handle) {
  streamFolder = FolderOf(handle);
}

void TellRuntimeFileFailure(int code) {
  if (toldFullDisk || streamFolder.empty()) return;
  // The runtime's "not enough quota" beside errno says more than errno.
  const TIoError failure = _doserrno == ERROR_NOT_ENOUGH_QUOTA
                               ? TIoError::FromSystem(ERROR_NOT_ENOUGH_QUOTA)
                               : TIoError::FromRuntime(code);
  toldFullDisk = IsCutShortByAFullDisk(failure, streamFolder);
}

TIoError LastRuntimeFileError() {
  if (toldFullDisk) return TIoError::FromSystem(ERROR_DISK_FULL);
  // A write that the disk cuts short fails with EINVAL, the code beside it
  // whatever an earlier call left (often none), and a quota that runs out
  // under a write may say "not enough quota": only the disk tells. A
  // failure that was not told at once is judged by the disk as it is now.
  if ((errno == EINVAL || _doserrno == ERROR_NOT_ENOUGH_QUOTA) && DiskIsFull(streamFolder)) {
    return TIoError::FromSystem(ERROR_DISK_FULL);
  }
  // The C runtime keeps the system's code of a failed call beside errno.
  if (_doserrno != 0) return TIoError::FromSystem(static_cast<int>(_doserrno));
  return errno == 0 ? TIoError() : TIoError::FromRuntime(errno);
}

void ClearRuntimeErrno() {
  errno = 0;
  _doserrno = 0;
}

void ClearRuntimeFileError() {
  ClearRuntimeErrno();
  toldFullDisk = false;
}

const char NullDevice[] = "NUL";

}  // namespace resumemois
