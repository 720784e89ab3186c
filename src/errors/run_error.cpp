/*
 * Captures the code addresses while a RunError is being built, then lays them out with its kind
 * and message as the text for standard error.
 */
#include "errors/run_error.hpp"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "errors/code_addresses.hpp"

namespace resumemois {

RunError::RunError(std::string_view kind, std::string message)
    : kind_(kind), message_(std::move(message)) {
  addressCount_ = CaptureCodeAddresses(addresses_, MaxAddresses);
  // FormatErrorReport reads Address(0) without looking at the count, so an empty capture falls
  // back on this constructor's own return address.
  if (addressCount_ == 0) addresses_[addressCount_++] = __builtin_return_address(0);
}

std::string FormatErrorReport(const RunError& error) {
  auto hex = [](const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "$%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address)));
    return std::string(text);
  };
  std::string report = "An unhandled exception occurred at ";
  report += hex(error.Address(0));
  report += ":\r\n";
  report += error.Kind();
  report += ": ";
  report += error.Message();
  report += "\r\n";
  for (std::size_t i = 0; i < error.AddressCount(); ++i) {
    report += "  ";
    report += hex(error.Address(i));
    report += "\r\n";
  }
  report += "\r\n";
  return report;
}

}  // namespace resumemois
