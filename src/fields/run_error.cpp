/*
 * Builds the error together with the code addresses captured at construction.
 */
#include "fields/run_error.hpp"

#include <utility>

#include "platform/backtrace.hpp"

namespace resumemois {

RunError::RunError(std::string kind, std::string message)
    : kind_(std::move(kind)), message_(std::move(message)) {
  addressCount_ = CaptureCodeAddresses(addresses_, MaxAddresses);
  // An empty capture still leaves one address, the constructor's return address.
  if (addressCount_ == 0) addresses_[addressCount_++] = __builtin_return_address(0);
}

}  // namespace resumemois
