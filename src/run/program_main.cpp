/*
 * Turns a body's failure into an error report and exit status, wrapping exhausted memory and other
 * standard exceptions in a RunError so they share its format.
 */
#include "run/program_main.hpp"

#include <exception>
#include <new>

#include "errors/run_error.hpp"

namespace resumemois {

int ProgramMain(int (*run)(Console& console)) {
  try {
    // Local to the try block, so the console is already destroyed when a handler writes its
    // report.
    const auto console = MakeSystemConsole();
    return run(*console);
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

}  // namespace resumemois
