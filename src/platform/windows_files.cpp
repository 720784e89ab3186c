// The file primitives on Windows, through the Win32 API (the C runtime only
// for the stream that a library writes).
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/file_primitives.hpp"
#include "platform/runtime_files.hpp"
#include "platform/system.hpp"
#include "platform/windows_internal.hpp"

namespace resumemois {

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

namespace primitive {

namespace {

TIoError Failure(DWORD error) {
  return TIoError::FromSystem(static_cast<int>(error));
}

TIoError LastFailure() {
  return Failure(LastError());
}

// Whether the system's error says that no file stands at the name.
bool NamesNoFile(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

TIoError InvalidName() {
  return Failure(ERROR_INVALID_NAME);
}

TIoError OpenForReading(const std::string& path, THandle& handle) {
  // Readers may share the file, writers may not: an export that another
  // program still holds open for writing is refused.
  const HANDLE opened = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastFailure();
  handle = reinterpret_cast<THandle>(opened);
  return TIoError();
}

TIoError CreateExclusive(const std::string& path, THandle& handle) {
  // Shared for deletion, so that Ctrl-C can remove it; nothing else opens it
  // for writing (the workbook's library writes through OpenStream).
  const HANDLE created =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) return LastFailure();
  handle = reinterpret_cast<THandle>(created);
  return TIoError();
}

TIoError OpenStream(THandle handle, std::FILE*& stream) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), AsHandle(handle), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return LastFailure();
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_WRONLY | _O_BINARY);
  if (descriptor == -1) {
    const TIoError failure = TIoError::FromRuntime(errno);
    CloseHandle(copy);
    return failure;
  }
  stream = _fdopen(descriptor, "wb");
  if (stream != nullptr) {
    RememberStreamFolder(AsHandle(handle));
    return TIoError();
  }
  const TIoError failure = TIoError::FromRuntime(errno);
  _close(descriptor);
  return failure;
}

TIoError Read(THandle handle, char* buffer, std::size_t size, std::size_t& got) {
  const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD read = 0;
  got = 0;
  if (!ReadFile(AsHandle(handle), buffer, wanted, &read, nullptr)) {
    return GetLastError() == ERROR_HANDLE_EOF ? TIoError() : LastFailure();
  }
  got = read;
  return TIoError();
}

TIoError Write(THandle handle, std::string_view bytes) {
  DWORD error = ERROR_SUCCESS;
  bool written = false;
  {
    // Ctrl-C removes no file in the middle of this write.
    const HoldingEndLock holding;
    written = WriteEvery(AsHandle(handle), bytes, error);
  }
  return written ? TIoError() : Failure(error);
}

TIoError OpenInPlace(const std::string& path, THandle& handle) {
  // The name itself: a reparse point (a symbolic link, a junction) is opened
  // as such, and refused.
  const HANDLE opened =
      CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastFailure();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular =
      GetFileType(opened) == FILE_TYPE_DISK && GetFileInformationByHandle(opened, &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
      info.nNumberOfLinks == 1;
  if (!regular) {
    CloseHandle(opened);
    // Refused by its kind, not tried again as a held file's code is.
    return TIoError(TIoErrorKind::AccessDenied);
  }
  handle = reinterpret_cast<THandle>(opened);
  return TIoError();
}

TIoError Truncate(THandle handle) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(AsHandle(handle), start, nullptr, FILE_BEGIN) &&
                 SetEndOfFile(AsHandle(handle))
             ? TIoError()
             : LastFailure();
}

TIoError Sync(THandle handle) {
  return FlushFileBuffers(AsHandle(handle)) ? TIoError() : LastFailure();
}

TIoError Close(THandle handle) {
  return CloseHandle(AsHandle(handle)) ? TIoError() : LastFailure();
}

TIoError Lock(THandle handle) {
  // One byte far past any export's end, so that readers of the export (and
  // the run itself) are not blocked by it.
  OVERLAPPED where{};
  where.Offset = 0xFFFFFFFF;
  where.OffsetHigh = 0x7FFFFFFF;
  return LockFileEx(AsHandle(handle), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &where) ? TIoError()
                                                                                : LastFailure();
}

namespace {

TFileIdentity IdentityFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const bool folder = !link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
          info.nNumberOfLinks,
          !link && !folder,
          link,
          folder};
}

}  // namespace

TIoError IdentityOf(THandle handle, TFileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(AsHandle(handle), &info)) return LastFailure();
  identity = IdentityFrom(info);
  return TIoError();
}

// The name is opened for no access at all, so neither a sharing rule nor a
// truncation applies; a link is opened itself.
TIoError IdentityAt(const std::string& path, TFileIdentity& identity) {
  const HANDLE named = CreateFileA(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return LastFailure();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(named, &info);
  const TIoError failure = known ? TIoError() : LastFailure();
  CloseHandle(named);
  if (known) identity = IdentityFrom(info);
  return failure;
}

TIoError LockFolder(const std::string&, THandle& handle) {
  handle = NoHandle;
  return TIoError();
}

// The name is opened for no access at all, so neither a sharing rule nor a
// truncation applies.
bool NamesOpenFile(THandle handle, const std::string& path) {
  const HANDLE named =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same = GetFileInformationByHandle(named, &a) &&
                    GetFileInformationByHandle(AsHandle(handle), &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

TIoError RefusesRemoval(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = LastError();
    return NamesNoFile(error) ? TIoError() : Failure(error);
  }
  // A read-only file is a user's own: refused by its kind alone, which is
  // not tried again as a held file's code is.
  if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return TIoError(TIoErrorKind::AccessDenied);
  }
  return TIoError();
}

TIoError Remove(const std::string& path) {
  if (DeleteFileA(path.c_str())) return TIoError();
  const DWORD error = LastError();
  return error == ERROR_FILE_NOT_FOUND ? TIoError() : Failure(error);
}

bool NameStillStands(const std::string& path, const TIoError& error) {
  const DWORD code = static_cast<DWORD>(error.SystemCode());
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return true;
  if (code != ERROR_ACCESS_DENIED) return false;
  // NTFS refuses a name pending deletion as access denied, and any look at
  // it too; a folder that refuses new files has nothing at the name.
  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  return !NamesNoFile(LastError());
}

TIoError Rename(const std::string& from, const std::string& to) {
  // A workbook that a spreadsheet holds open cannot be replaced: access denied.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? TIoError()
             : LastFailure();
}

TIoError CheckReplaceable(const std::string& path) {
  // Opened for deletion, as a replacement needs: a spreadsheet that holds the
  // file open without sharing it refuses this.
  const HANDLE handle = CreateFileA(
      path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = LastError();
    return NamesNoFile(error) ? TIoError() : Failure(error);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info);
  CloseHandle(handle);
  if (!known) return LastFailure();
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
    return Failure(ERROR_ACCESS_DENIED);
  }
  return TIoError();
}

TIoError ListFolder(const std::string& folder, std::vector<std::string>& names) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return LastFailure();
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      names.emplace_back(found.cFileName);
    }
  } while (FindNextFileA(search, &found));
  const DWORD error = LastError();
  FindClose(search);
  return error == ERROR_NO_MORE_FILES ? TIoError() : Failure(error);
}

TIoError SyncFolder(const std::string&) {
  // The renames were written through to the disk already.
  return TIoError();
}

bool MayBeCutShort(const TIoError& error) {
  const DWORD code = static_cast<DWORD>(error.SystemCode());
  const int runtimeCode = error.RuntimeCode();
  return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_ENOUGH_QUOTA ||
         runtimeCode == EINVAL || runtimeCode == ENOSPC;
}

TIoError RoomLeftIn(const std::string& folder) {
  ULARGE_INTEGER available{}, size{}, free{};
  const bool full =
      GetDiskFreeSpaceExA(folder.empty() ? nullptr : folder.c_str(), &available, &size, &free) &&
      available.QuadPart == 0;
  return full ? Failure(ERROR_DISK_FULL) : TIoError();
}

bool MayBeHeldForAMoment(const TIoError& error) {
  const DWORD code = static_cast<DWORD>(error.SystemCode());
  return code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ||
         code == ERROR_LOCK_VIOLATION;
}

void PauseBeforeRetry(unsigned milliseconds) {
  Sleep(milliseconds);
}

}  // namespace primitive

}  // namespace resumemois
