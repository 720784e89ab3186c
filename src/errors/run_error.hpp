#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace resumemois {

// The one way a run ends on a failure it does not handle: thrown where the
// failure is found, caught only by main (and by tests). It remembers the code
// addresses of the place it was thrown from, for the report on standard error.
class RunError {
 public:
  static constexpr std::size_t MaxAddresses = 16;

  RunError(std::string_view kind, std::string message);

  const std::string& Kind() const { return kind_; }
  const std::string& Message() const { return message_; }
  std::size_t AddressCount() const { return addressCount_; }
  const void* Address(std::size_t i) const { return addresses_[i]; }

 private:
  std::string kind_;
  std::string message_;
  void* addresses_[MaxAddresses] = {};
  std::size_t addressCount_ = 0;
};

// Kinds of failure, named the way the report on standard error names them.
inline constexpr std::string_view ConvertErrorKind = "EConvertError";
inline constexpr std::string_view InOutErrorKind = "EInOutError";
inline constexpr std::string_view FormatErrorKind = "EFormatError";
inline constexpr std::string_view OutOfMemoryKind = "EOutOfMemory";
// Any other exception that reaches main.
inline constexpr std::string_view OtherErrorKind = "Exception";

inline constexpr std::string_view OutOfMemoryMessage = "Out of memory";

// The report of a RunError for standard error, lines ending CR LF: where it
// happened, its kind and message, the code addresses, an empty line.
std::string FormatErrorReport(const RunError& error);

// The exit status of a run ended by a RunError.
inline constexpr int ErrorStopStatus = 217;

}  // namespace resumemois
