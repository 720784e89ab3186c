#pragma once

// The calls that each system's files make (posix_files.cpp,
// windows_files.cpp), under the policies that files.cpp writes once for both.
// Between the files of this folder: no other folder includes this. Names
// reach them only through files.cpp, which has refused a name holding a NUL
// and asked the fault point first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace resumemois::primitive {

// An open file: a descriptor on POSIX systems, a HANDLE on Windows.
using THandle = std::intptr_t;
inline constexpr THandle NoHandle = -1;

// The system's failure for a name that it cannot take (one holding a NUL).
TIoError InvalidName();

// Opens an existing file for reading; a directory is refused.
TIoError OpenForReading(const std::string& path, THandle& handle);
// Creates `path` for writing, failing when any file or link stands there; a
// link is never followed. On Windows shared for deletion, so that Ctrl-C can
// remove it; nothing else opens it for writing.
TIoError CreateExclusive(const std::string& path, THandle& handle);
// A stream of the C runtime on a copy of `handle`, writing from the file's
// start, that the caller closes (std::fclose) while the file stays open.
TIoError OpenStream(THandle handle, std::FILE*& stream);
// Reads up to `size` bytes into `got`; 0 at the end of the file.
TIoError Read(THandle handle, char* buffer, std::size_t size, std::size_t& got);
// Writes every byte.
TIoError Write(THandle handle, std::string_view bytes);
// Opens for writing the file at `path` itself, creating it when nothing
// stands there: only a regular file of that one name, never through a link
// (the link itself refused), nor a folder, a device, a pipe or a file that
// has another name too. Nothing is cut yet.
TIoError OpenInPlace(const std::string& path, THandle& handle);
// Cuts the open file to no bytes.
TIoError Truncate(THandle handle);
TIoError Sync(THandle handle);
// Releases the handle, even when it gives a failure.
TIoError Close(THandle handle);
// Waits until no other process holds the file's lock, then holds it.
TIoError Lock(THandle handle);
// What tells one file from another: its device and number (volume serial
// and file index on Windows), and what stands at a name.
struct TFileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Number = 0;
  std::uint64_t Links = 0;  // its names (hard links)
  bool Regular = false;     // a regular file, not a link, folder or device
  bool Link = false;        // a symbolic link (a reparse point on Windows)
  bool Folder = false;
  bool SameFileAs(const TFileIdentity& other) const {
    return Device == other.Device && Number == other.Number;
  }
};
// The identity of the open file.
TIoError IdentityOf(THandle handle, TFileIdentity& identity);
// The identity of what stands at `path` itself, a link not followed; a
// failure of kind FileNotFound when nothing stands there.
TIoError IdentityAt(const std::string& path, TFileIdentity& identity);
// Takes the lock of the runs in `folder` (the current directory when empty),
// waiting for another run that holds it. POSIX systems lock the folder open
// for reading; Windows gives NoHandle and no failure: the open export cannot
// be replaced there, and its own lock serves.
TIoError LockFolder(const std::string& folder, THandle& handle);
// Whether `path` names the open file, also through a link at it. False when
// it cannot tell.
bool NamesOpenFile(THandle handle, const std::string& path);

// Why the file at `path` may not be removed by the run, asked before it is
// tried (Windows: a read-only file is the user's own, refused at once and
// not tried again); no file of that name is no failure.
TIoError RefusesRemoval(const std::string& path);
// Removes the name (a link itself, never its target); no file of that name
// is no failure.
TIoError Remove(const std::string& path);
// Whether a creation at `path` that failed with `error`, right after the
// name's removal, met the removed file still standing there: on Windows a
// file that another program holds open, sharing its deletion (a virus
// scanner), keeps its name until that program closes it ("File exists";
// access denied on NTFS). Never on POSIX systems, where a removal takes the
// name away at once.
bool NameStillStands(const std::string& path, const TIoError& error);
// Renames `from` to `to`, replacing a file named `to` in the same step.
TIoError Rename(const std::string& from, const std::string& to);
// Whether a file at `path` may be replaced or removed (files.hpp's
// CheckReplaceable).
TIoError CheckReplaceable(const std::string& path);
TIoError ListFolder(const std::string& folder, std::vector<std::string>& names);
TIoError SyncFolder(const std::string& folder);

// Whether a failed write's `error` may be the only sign of a write that a
// full disk cut short (Windows: the C runtime's invalid argument or no
// space, the system's invalid parameter or not enough quota); never on POSIX
// systems.
bool MayBeCutShort(const TIoError& error);
// Disk Full when the disk of `folder` (the current directory when empty) has
// no room left for this user, its quota counted; no failure when it has
// some, or when the system cannot tell.
TIoError RoomLeftIn(const std::string& folder);

// Whether `error` may come from another program holding the file for a
// moment, as virus scanners and indexers do on Windows (never on POSIX
// systems), and the pause before the call is tried again.
bool MayBeHeldForAMoment(const TIoError& error);
void PauseBeforeRetry(unsigned milliseconds);

}  // namespace resumemois::primitive
