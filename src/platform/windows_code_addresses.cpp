// The code addresses of an error report, on Windows.
#include <algorithm>

#include "errors/code_addresses.hpp"
#include "platform/windows_internal.hpp"

namespace resumemois {

std::size_t CaptureCodeAddresses(void** addresses, std::size_t capacity) {
  // Frame 0 is this function itself. Older systems take fewer than 63 frames.
  const auto wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 62));
  const std::size_t found = RtlCaptureStackBackTrace(1, wanted, addresses, nullptr);
  // Past the thread's first frame the walk may give null or stray entries.
  std::size_t count = 0;
  while (count < found && addresses[count] != nullptr) ++count;
  return count;
}

}  // namespace resumemois
