#include <exception>
#include <new>

#include "platform/console.hpp"
#include "run/run.hpp"

// The only place a RunError is caught: its report goes to standard error and
// the process ends with status 217, no closing message (a window of its own,
// on Windows, waits for a key first so that the report can be read).
int main() {
  using namespace resumemois;
  try {
    const auto console = MakeSystemConsole();
    return Run(*console);
  } catch (const RunError& error) {
    WriteStandardError(FormatErrorReport(error));
  } catch (const std::bad_alloc&) {
    WriteStandardError(
        FormatErrorReport(RunError(OutOfMemoryKind, std::string(OutOfMemoryMessage))));
  } catch (const std::exception& error) {
    WriteStandardError(FormatErrorReport(RunError(OtherErrorKind, error.what())));
  }
  WaitAfterErrorReport();
  return ErrorStopStatus;
}
