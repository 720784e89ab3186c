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

// A file created empty (an existing one is emptied) and written sequentially.
// While it is open, a failed write or a signal (a console close or Ctrl-C on
// Windows) that ends the process empties it first.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  // Each throws a RunError on failure.
  void Create(const std::string& path);
  void Write(std::string_view bytes);
  // Truncates the file to zero bytes, so that a failed run leaves no part of it.
  void Empty();
  void Close();

 private:
  std::intptr_t handle_ = -1;
};

}  // namespace resumemois
