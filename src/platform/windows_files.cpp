// Files on Windows, through the Win32 API (the C runtime only for the stream
// that a library writes), and what its error codes mean.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/files.hpp"
#include "platform/system.hpp"
#include "platform/windows_internal.hpp"

namespace resumemois {

IoErrorKind ClassifySystemError(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return IoErrorKind::FileNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return IoErrorKind::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return IoErrorKind::DiskFull;
    default:
      return IoErrorKind::Other;
  }
}

std::string SystemErrorText(int code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message;
  if (length != 0 && text != nullptr) message.assign(text, length);
  if (text != nullptr) LocalFree(text);
  // System texts end with a full stop and CR LF.
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "System error " + std::to_string(code);
  return message;
}

IoError LastRuntimeFileError() {
  // The C runtime keeps the system's code of a failed call beside errno.
  if (_doserrno != 0) return IoError::FromSystem(static_cast<int>(_doserrno));
  return errno == 0 ? IoError() : IoError::FromRuntime(errno);
}

void ClearRuntimeFileError() {
  errno = 0;
  _doserrno = 0;
}

const char NullDevice[] = "NUL";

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

namespace {

IoError Failure(DWORD error) {
  return IoError::FromSystem(static_cast<int>(error));
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

InputFile::~InputFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

IoError InputFile::Open(const std::string& path) {
  if (HoldsNul(path)) return Failure(ERROR_INVALID_NAME);
  // Readers may share the file, writers may not: an export that another
  // program still holds open for writing is refused.
  const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failure(LastError());
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  shownName_ = ShownNameOf(path);
  return IoError();
}

namespace {

// Whether `path` names the file open as `handle`: through a link at it, or
// (not `throughLink`) only as the name itself, a file of no other name. The
// name is opened for no access at all, so neither a sharing rule nor a
// truncation applies.
bool NamesOpenFile(HANDLE handle, const std::string& path, bool throughLink) {
  if (HoldsNul(path)) return false;
  const HANDLE named = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, throughLink ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same =
      GetFileInformationByHandle(named, &a) && GetFileInformationByHandle(handle, &b) &&
      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
      a.nFileIndexLow == b.nFileIndexLow &&
      (throughLink ||
       ((a.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && b.nNumberOfLinks == 1));
  CloseHandle(named);
  return same;
}

}  // namespace

bool InputFile::IsSameFile(const std::string& path) const {
  return NamesOpenFile(AsHandle(handle_), path, true);
}

bool InputFile::IsNamedBy(const std::string& path) const {
  if (HoldsNul(path)) return false;
  const HANDLE named =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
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
  if (!LockFileEx(AsHandle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where))
    ThrowFileError(Failure(LastError()), shownName_);
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD got = 0;
  if (!ReadFile(AsHandle(handle_), buffer, wanted, &got, nullptr)) {
    if (GetLastError() == ERROR_HANDLE_EOF) return 0;
    ThrowFileError(Failure(LastError()), shownName_);
  }
  return got;
}

void InputFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  handle_ = -1;
  if (!CloseHandle(handle)) ThrowFileError(Failure(LastError()), shownName_);
}

OutputFile::~OutputFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

void OutputFile::CreateNew(const std::string& path, std::string_view shownName) {
  shownName_.assign(shownName);
  if (HoldsNul(path)) Fail(Failure(ERROR_INVALID_NAME));
  if (const IoError removed = RemoveFile(path)) Fail(removed);
  // Shared for deletion, so that Ctrl-C can remove it; nothing else opens it
  // for writing (the workbook's library writes through OpenStream).
  const HANDLE handle =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) Fail(Failure(LastError()));
  handle_ = reinterpret_cast<std::intptr_t>(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info)) {
    identity_[0] = info.dwVolumeSerialNumber;
    identity_[1] = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
}

void OutputFile::Write(std::string_view bytes) {
  const HANDLE handle = AsHandle(handle_);
  DWORD error = ERROR_SUCCESS;
  bool written = false;
  {
    // Ctrl-C removes no file in the middle of this write.
    const HoldingEndLock holding;
    written = WriteEvery(handle, bytes, error);
  }
  if (!written) Fail(Failure(error));
}

std::FILE* OutputFile::OpenStream() const {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), AsHandle(handle_), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    Fail(Failure(LastError()));
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_WRONLY | _O_BINARY);
  if (descriptor == -1) {
    const int error = errno;
    CloseHandle(copy);
    Fail(IoError::FromRuntime(error));
  }
  std::FILE* stream = _fdopen(descriptor, "wb");
  if (stream == nullptr) {
    const int error = errno;
    _close(descriptor);
    Fail(IoError::FromRuntime(error));
  }
  return stream;
}

bool OutputFile::IsAt(const std::string& path) const {
  if (handle_ != -1) return NamesOpenFile(AsHandle(handle_), path, false);
  if (HoldsNul(path)) return false;
  const HANDLE named =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same = GetFileInformationByHandle(named, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
                    info.nNumberOfLinks == 1 && info.dwVolumeSerialNumber == identity_[0] &&
                    ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) |
                     info.nFileIndexLow) == identity_[1];
  CloseHandle(named);
  return same;
}

void OutputFile::Sync() {
  if (!FlushFileBuffers(AsHandle(handle_))) Fail(Failure(LastError()));
}

void OutputFile::Close() {
  const HANDLE handle = AsHandle(handle_);
  handle_ = -1;
  if (!CloseHandle(handle)) Fail(Failure(LastError()));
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

// ERROR_SUCCESS, or the error of the last try.
template <class F>
DWORD TryForASecond(F&& call) {
  for (int attempt = 0;; ++attempt) {
    if (call()) return ERROR_SUCCESS;
    const DWORD error = LastError();
    if (!MayPass(error) || attempt == 10) return error;
    Sleep(100);
  }
}

}  // namespace

IoError RemoveFile(const std::string& path) {
  if (HoldsNul(path)) return Failure(ERROR_INVALID_NAME);
  // A read-only file is a user's own: it is refused, not retried.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = LastError();
    return IsMissing(error) ? IoError() : Failure(error);
  }
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return Failure(ERROR_ACCESS_DENIED);
  }
  const DWORD error = TryForASecond([&] { return DeleteFileA(path.c_str()) != 0; });
  return error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND ? IoError() : Failure(error);
}

IoError RenameOver(const std::string& from, const std::string& to) {
  if (HoldsNul(from) || HoldsNul(to)) return Failure(ERROR_INVALID_NAME);
  // A workbook that a spreadsheet holds open cannot be replaced: access denied.
  const DWORD error = TryForASecond([&] {
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  });
  return error == ERROR_SUCCESS ? IoError() : Failure(error);
}

IoError ReplaceWithEmptyFile(const std::string& temporary, const std::string& path) {
  if (const IoError removed = RemoveFile(temporary)) return removed;
  const HANDLE handle = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return Failure(LastError());
  CloseHandle(handle);
  return RenameOver(temporary, path);
}

IoError CheckReplaceable(const std::string& path) {
  if (HoldsNul(path)) return Failure(ERROR_INVALID_NAME);
  // Opened for deletion, as a replacement needs: a spreadsheet that holds the
  // file open without sharing it refuses this.
  const HANDLE handle = CreateFileA(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = LastError();
    return IsMissing(error) ? IoError() : Failure(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return Failure(LastError());
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return Failure(ERROR_ACCESS_DENIED);
  }
  return IoError();
}

IoError FileNamesIn(const std::string& folder, std::vector<std::string>& names) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return Failure(LastError());
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  const DWORD error = LastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? IoError() : Failure(error);
}

IoError SyncFolder(const std::string&) {
  // The renames were written through to the disk already.
  return IoError();
}

// The export, open without sharing deletion, cannot be renamed over while
// a run holds it: its own lock serves.
FolderLock::~FolderLock() = default;

void FolderLock::Lock(const std::string&) {}

void FolderLock::Release() {}

}  // namespace resumemois
