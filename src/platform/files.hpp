#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace resumemois {

// I/O result of opening a file: 0 on success, 2 when no file of that name
// exists, any other value for any other failure.
inline constexpr int IoSuccess = 0;
inline constexpr int IoFileNotFound = 2;

// The message a RunError carries for a system error code of this platform:
// "File not found", "Access denied", "Disk Full", or the system's own text.
std::string IoErrorMessage(int systemError);
// The system error code of a refused access ("Access denied").
extern const int IoAccessDenied;

// A file read sequentially from its start. A failure once it is open throws a
// RunError whose message names the file ("Input/output error: <name>").
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Opens an existing file for reading; gives the I/O result instead of
  // throwing. A directory is not a readable file, nor a name holding a NUL.
  int Open(const std::string& path);
  // Whether `path` names this open file, also through a link; false when no
  // file of that name can be looked at.
  bool IsSameFile(const std::string& path) const;
  // Waits until no other run holds this file's lock, then holds it until
  // the file is closed or the process ends: two runs of one month, started
  // together, write their files one after the other. Throws on failure.
  void Lock();
  // Reads up to `size` bytes; 0 at the end of the file. Throws on failure.
  std::size_t Read(char* buffer, std::size_t size);
  // Throws on failure.
  void Close();

 private:
  std::intptr_t handle_ = -1;
  // The file's name without its folder, for the messages of its failures.
  std::string shownName_;
};

// The system takes a name as cut at its first NUL byte, so that it would
// reach another file: no file can be opened by such a name.
inline bool HoldsNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

// A new file, written sequentially, under a name that only this run uses
// (a temporary name beside one of the month's files). It never writes
// through a name that already exists: whatever an earlier run left there (a
// file, a symbolic or hard link) is removed first, the link and never its
// target, and the name is then created exclusively. Every failure throws a
// RunError whose message names `shownName` ("Disk Full: <shownName>").
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes the file if it is still open; the caller removes it.
  ~OutputFile();

  void CreateNew(const std::string& path, std::string_view shownName);
  void Write(std::string_view bytes);
  // Whether `path` still names this very file: another writer (the
  // workbook's library) has written it by name.
  bool IsAt(const std::string& path) const;
  // Flushes the file's bytes to the disk.
  void Sync();
  void Close();

 private:
  [[noreturn]] void Fail(int systemError) const;

  std::intptr_t handle_ = -1;
  std::string shownName_;
};

// Files by name. Each gives IoSuccess or the system error code (see
// IoErrorMessage).
// Removes a file (a link itself, never its target); no file of that name is
// a success too.
int RemoveFile(const std::string& path);
// Renames `from` to `to`, replacing a file named `to` in the same step. On
// Windows a file that another program holds for a moment (a virus scanner,
// an indexer) is tried again for about a second.
int RenameOver(const std::string& from, const std::string& to);
// Puts an empty file at `path`, through a new file at `temporary` renamed
// over it: what a failed run leaves of its report. Never throws, being used
// while a failure ends the run.
int ReplaceWithEmptyFile(const std::string& temporary, const std::string& path);
// Whether a file that stands at `path` may be replaced or removed by the
// run, asked before anything is changed: not when it is a directory, nor
// (Windows) when another program holds it open without letting it be
// deleted, as a spreadsheet holds the file it shows. No file of that name
// is a success.
int CheckReplaceable(const std::string& path);
// Makes the renames and removals in `folder` (the current directory when
// empty) reach the disk.
int SyncFolder(const std::string& folder);

// The temporary files of a run, removed if a signal (Ctrl-C, a console
// closed on Windows) ends the process while they are watched. `path` must
// stay valid and unchanged until it is forgotten.
void WatchTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

// Forgets the last failure of the C runtime's file functions, then gives
// the message of the one since, or "" when none was recorded.
void ClearRuntimeFileError();
std::string RuntimeFileErrorMessage();

// While it lives, what the C runtime writes to standard error goes nowhere:
// libxlsxwriter prints its own lines there before a failure that the run
// reports itself.
class SilencedStandardError {
 public:
  SilencedStandardError();
  ~SilencedStandardError();
  SilencedStandardError(const SilencedStandardError&) = delete;
  SilencedStandardError& operator=(const SilencedStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace resumemois
