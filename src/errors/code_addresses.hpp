#pragma once

#include <cstddef>

namespace resumemois {

// Implemented by the platform layer, one file per operating system.
// Fills `addresses` with the return addresses of the calling code, innermost
// first, skipping this function; gives how many were found.
std::size_t CaptureCodeAddresses(void** addresses, std::size_t capacity);

}  // namespace resumemois
