#pragma once

// The files that the C runtime opens for a library (the workbook's), whose
// failures it records in errno, and its standard error.
#include <string>

namespace resumemois {

// Forgets the last failure of the C runtime's file functions, a told one
// too.
void ClearRuntimeFileError();
// Forgets what the C runtime left in errno since, but not a failure told
// meanwhile.
void ClearRuntimeErrno();
// What a library calls at the moment a write, seek or read of one of its
// files fails, with errno: the failure is judged then, before anything else
// is written or closed. On Windows a write that a full disk cut short may
// end with a code that says nothing of the disk, and only the disk's room
// tells, which the next closed part file gives back: the first such write
// found on a full disk since ClearRuntimeFileError is a full disk.
void TellRuntimeFileFailure(int code);
// The message of the failure recorded since, or "" when none was: a full
// disk told at once comes first.
std::string RuntimeFileErrorMessage();

// While it lives, what the C runtime writes to standard error goes nowhere:
// libxlsxwriter prints its own lines there before a failure that the run
// reports itself. When the null device cannot be opened, nothing changes.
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
