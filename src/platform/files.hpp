#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace resumemois {

// I/O result of opening a file: 0 on success, 2 when no file of that name
// exists, any other value for any other failure.
inline constexpr int IoSuccess = 0;
inline constexpr int IoFileNotFound = 2;

// The message a RunError carries for a system error code of this platform:
// "File not found", "Access denied", "Disk Full", or the system's own text.
std::string IoErrorMessage(int systemError);

// A file read sequentially from its start.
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
  // Reads up to `size` bytes; 0 at the end of the file. Throws on failure.
  std::size_t Read(char* buffer, std::size_t size);
  // Throws on failure.
  void Close();

 private:
  std::intptr_t handle_ = -1;
};

// The system takes a name as cut at its first NUL byte, so that it would
// reach another file: no file can be opened by such a name.
inline bool HoldsNul(const std::string& path) {
  return path.find('\0') != std::string::npos;
}

// A file created empty (an existing one is emptied) and written sequentially.
// A file that is not closed is emptied, so that a run that fails leaves no
// part of it that passes for a whole one: destroyed unclosed (a failed write,
// any RunError that unwinds past it), or while a signal (a console close or
// Ctrl-C on Windows) ends the process.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Each throws a RunError on failure.
  void Create(const std::string& path);
  void Write(std::string_view bytes);
  void Close();

 private:
  std::intptr_t handle_ = -1;
};

// Files by name, for the workbook, which its library writes itself. Each
// gives IoSuccess or the system error code (see IoErrorMessage).
// Removes a file; no file of that name is a success too.
int RemoveFile(const std::string& path);
// Renames `from` to `to`, replacing a file named `to` in the same step.
int RenameOver(const std::string& from, const std::string& to);
// Adds to `names` the name of each file and link in `folder` (directories
// left out), in no order.
int FileNamesIn(const std::string& folder, std::vector<std::string>& names);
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
