#pragma once

#include <cstddef>
#include <string>

namespace resumemois {

// The one way a run ends on a failure it does not handle: thrown where the
// failure is found, caught only by main (and by tests). It remembers the code
// addresses of the place it was thrown from, for the report on standard error.
class RunError {
 public:
  static constexpr std::size_t MaxAddresses = 16;

  RunError(std::string kind, std::string message);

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
inline constexpr const char* ConvertErrorKind = "EConvertError";
inline constexpr const char* InOutErrorKind = "EInOutError";
inline constexpr const char* FormatErrorKind = "EFormatError";

}  // namespace resumemois
