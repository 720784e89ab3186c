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

// What asks for a key after an error report that a window would otherwise
// take away at once.
inline constexpr std::string_view ErrorReportKeyMessage = "Tapez une touche.";

// After the error report: when the program's console closes with it (a
// program started by a double-click on Windows), writes ErrorReportKeyMessage
// on the console and waits for a key so that the report can be read. From a
// command line, a script or a pipe it returns at once, as it always does on
// POSIX systems. A failure of the message or the wait is ignored.
void WaitAfterErrorReport();

// The console of this operating system, on the standard streams; a closed
// stream fails at its first use, not here.
std::unique_ptr<Console> MakeSystemConsole();

}  // namespace resumemois
