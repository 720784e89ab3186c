#pragma once

// The files that the C runtime opens for a library (the workbook's), whose
// failures it records in errno, and its standard error.
#include <string>

namespace resumemois {

// Forgets the last failure of the C runtime's file functions.
void ClearRuntimeFileError();
// The message of the failure recorded since, or "" when none was.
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
