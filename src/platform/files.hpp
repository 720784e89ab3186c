#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace resumemois {

// The failures of a file operation that the program names itself; any
// other is told in the system's own words.
enum class TIoErrorKind { None, FileNotFound, AccessDenied, DiskFull, Other };

// What a file operation gives: no failure, or the failure and its message.
class [[nodiscard]] TIoError {
 public:
  // No failure.
  TIoError() = default;
  // A failure of one of the kinds the program names itself.
  explicit TIoError(TIoErrorKind kind) : kind_(kind) {}
  // The failure of a call of this system, by its own code: errno on POSIX
  // systems, GetLastError() on Windows.
  static TIoError FromSystem(int code);
  // The failure that the C runtime left in errno, the same on every system.
  static TIoError FromRuntime(int code);

  TIoErrorKind Kind() const { return kind_; }
  // The system's code of a failure of one of its calls; 0 for any other.
  int SystemCode() const { return fromRuntime_ ? 0 : code_; }
  // The C runtime's code (errno) of a failure it gave; 0 for any other.
  int RuntimeCode() const { return fromRuntime_ ? code_ : 0; }
  // True for a failure.
  explicit operator bool() const { return kind_ != TIoErrorKind::None; }
  // "File not found", "Access denied", "Disk Full" or the system's own text;
  // "" for no failure.
  std::string Message() const;

 private:
  TIoError(TIoErrorKind kind, int code, bool fromRuntime)
      : kind_(kind), code_(code), fromRuntime_(fromRuntime) {}

  TIoErrorKind kind_ = TIoErrorKind::None;
  // The code whose own text an Other failure gives.
  int code_ = 0;
  bool fromRuntime_ = false;
};

// Throws the RunError of a failure of the file shown as `shownName`:
// "<message>: <shownName>".
[[noreturn]] void ThrowFileError(const TIoError& error, std::string_view shownName);
// The same for a failure already told in words: "<message>: <shownName>".
[[noreturn]] void ThrowFileError(std::string_view message, std::string_view shownName);

// The path of the file `name` in `folder`, the current directory when empty.
std::string PathIn(const std::string& folder, const std::string& name);
// The path that a folder argument names: `folder` itself, or "." (the
// current directory) when it is empty.
std::string FolderPath(const std::string& folder);

// A file read sequentially from its start. Every method but Open throws a
// RunError on failure, whose message names the file ("Input/output error:
// <name>").
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens an existing file for reading; gives the failure instead of
  // throwing. A directory is not a readable file, nor a name holding a NUL.
  TIoError Open(const std::string& path);
  // Whether `path` names this open file, also through a link; false when no
  // file of that name can be looked at.
  bool IsSameFile(const std::string& path) const;
  // Whether `path` itself, a link there not followed, is a name of this open
  // file: its own name, another hard link of it, or the name that a link
  // opened as this file leads to. Removing or replacing such a name can lose
  // the file.
  bool IsNamedBy(const std::string& path) const;
  // Whether `other` is open on this very file, whatever their names; false
  // when either is closed or cannot tell.
  bool IsSameFileAs(const InputFile& other) const;
  // Waits until no other run holds this file's lock, then holds it until
  // the file is closed or the process ends: two runs of one month, started
  // together, write their files one after the other.
  void Lock();
  // Reads up to `size` bytes; 0 at the end of the file.
  std::size_t Read(char* buffer, std::size_t size);
  void Close();

 private:
  std::intptr_t handle_ = -1;
  // The file's name without its folder, for the messages of its failures.
  std::string shownName_;
};

// What stands at a name, as a new file's checks see it through the open
// file (OutputFile::WhatStandsAt).
struct TAtName {
  enum TWhat { ThisFile, Link, Folder, OtherFile, NoFile, Unknown };
  TWhat What = Unknown;
  std::uint64_t Links = 0;  // the names of this file, when ThisFile
  TIoError Error;           // why it cannot tell, when Unknown
  // This file, a regular one, and by no other name.
  bool ThisFileAlone() const { return What == ThisFile && Links == 1; }
  // "a symbolic link", "a folder", "another file" or "no file", for what is
  // not this file; "" otherwise.
  const char* Found() const;
};

// A new file, written sequentially, under a name that only this run uses
// (a temporary name beside one of the month's files). It never writes
// through a name that already exists. Whatever an earlier run left there (a
// file, a symbolic or hard link) is removed first: the link, never its
// target. The name is then created exclusively. Every failure throws a
// RunError whose message names `shownName` ("Disk Full: <shownName>").
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file if it is still open; the caller removes it.
  ~OutputFile();

  // Creates the file, and takes its identity: a failure to take it removes
  // the new file and throws.
  void CreateNew(const std::string& path, std::string_view shownName);
  void Write(std::string_view bytes);
  // A stream of the C runtime that writes this file from its start, for a
  // library that writes through one: on a copy of the file's handle, so that
  // closing it leaves this file open. The caller closes it (std::fclose).
  std::FILE* OpenStream() const;
  // What stands at `path` itself (a link there not followed): this open
  // file, with its number of names, or something else. Looked at through
  // the open file, which the run holds: its number cannot go to another
  // file meanwhile, as it could once the file is closed. Unknown, with the
  // failure, when either look fails.
  TAtName WhatStandsAt(const std::string& path) const;
  // Flushes the file's bytes to the disk.
  void Sync();
  void Close();

 private:
  [[noreturn]] void Fail(const TIoError& error) const;

  std::intptr_t handle_ = -1;
  std::string shownName_;
  // The device (volume on Windows) it was created on, for WhatStandsAt.
  std::uint64_t device_ = 0;
  // The folder of its name, whose disk is asked when a write fails.
  std::string folder_;
};

// Files by name. Each gives its failure instead of throwing; a name holding
// a NUL byte, which the system would take as cut there and so reach another
// file, is refused.

// Removes a file (a link itself, never its target); no file of that name is
// no failure. On Windows a read-only file is refused, and one held for a
// moment is tried again as a rename is.
TIoError RemoveFile(const std::string& path);
// Renames `from` to `to`, replacing a file named `to` in the same step. On
// Windows a file that another program holds for a moment (a virus scanner,
// an indexer) is tried again for about five seconds.
TIoError RenameOver(const std::string& from, const std::string& to);
// Puts an empty file at `path`: what a failed run leaves of its report. A
// new file at `temporary` is checked to stand there alone, renamed over
// `path` and checked to stand there, through its open handle: a link
// swapped in at the temporary name before the rename is found there, and
// the step tried again a few times. Once renamed, whatever stands at `path`
// is left as it is: another program's file that stood at the temporary name
// is neither emptied nor removed. When no rename can be made (another
// program holds the new file past every try), the file at `path` is emptied
// where it stands. Only a regular file of that one name is emptied, never
// through a link. A link there is removed and the name created empty, as is
// a name where no file stands.
TIoError ReplaceWithEmptyFile(const std::string& temporary, const std::string& path);
// Whether a file that stands at `path` may be replaced or removed by the
// run, asked before anything is changed. A directory may not. On POSIX
// systems, neither may an immutable or append-only file, nor another user's
// file in a sticky folder (such as /tmp) that is not the user's either. On
// Windows, neither may a read-only file, nor one that another program holds
// open without letting it be deleted, as a spreadsheet holds the file it
// shows. No file of that name is no failure.
TIoError CheckReplaceable(const std::string& path);
// The same, asked again just before the file is replaced: a hold of a
// moment (a virus scanner, an indexer) is waited for, as a removal waits for
// it, so that only a hold that lasts refuses the replacement.
TIoError CheckStillReplaceable(const std::string& path);
// Adds to `names` the name of each file and link in `folder` (directories
// left out), in no order.
TIoError FileNamesIn(const std::string& folder, std::vector<std::string>& names);
// Makes the renames and removals in `folder` (the current directory when
// empty) reach the disk.
TIoError SyncFolder(const std::string& folder);
// Whether a write into `folder` (the current directory when empty) that
// failed with `writeFailure` was cut short by a full disk that says so only
// through its room: on Windows a write cut short may end with a code of
// another meaning (the C runtime's invalid argument, not enough quota), and
// the disk is asked then, before anything else is written or closed, since a
// file closed meanwhile gives its room back. Never on POSIX systems, where a
// full disk says so itself.
bool IsCutShortByAFullDisk(const TIoError& writeFailure, const std::string& folder);

// The lock of the runs in a folder, held from Lock until Release or the end
// of the process: a second run waits for it. It does not change when a file
// in the folder is replaced, as the export's own lock does (on POSIX
// systems, the export can be renamed over while a run holds it open). Some
// folders cannot be locked: one the user may not list, one on a file system
// without locks, and every folder on Windows, where the open export cannot
// be replaced. There it holds nothing, and the export's lock serves alone.
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // `folder` is the current directory when empty.
  void Lock(const std::string& folder);
  void Release();

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace resumemois
