#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace resumemois {

// The program's text console. Every failure throws a RunError.
class Console {
 public:
  virtual ~Console() = default;
  // Clears the window, cursor to the top-left corner; writes nothing when
  // standard output is not a terminal.
  virtual void Clear() = 0;
  // Writes the bytes as they are, then CR LF.
  virtual void WriteLine(std::string_view line) = 0;
  // The next line typed (or piped), without its line end: LF, CR LF or a lone
  // CR. Empty once input has ended.
  virtual std::string ReadLine() = 0;
  // Returns at the first counted key press (a key already pressed counts);
  // at once when input is not interactive.
  virtual void WaitForKey() = 0;
};

// Writes the bytes to the standard error stream as they are; failures are ignored,
// there being nowhere left to report them.
void WriteStandardError(std::string_view bytes);

// The console of this operating system, on the standard streams.
std::unique_ptr<Console> MakeSystemConsole();

}  // namespace resumemois
