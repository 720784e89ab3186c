// The code addresses of an error report, on POSIX systems.
#include <execinfo.h>

#include "errors/code_addresses.hpp"

namespace resumemois {

std::size_t CaptureCodeAddresses(void** addresses, std::size_t capacity) {
  void* frames[64];
  const int found = ::backtrace(frames, 64);
  // Frame 0 is this function itself.
  std::size_t count = 0;
  for (int i = 1; i < found && count < capacity; ++i) addresses[count++] = frames[i];
  return count;
}

}  // namespace resumemois
