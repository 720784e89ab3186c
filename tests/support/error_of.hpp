#pragma once

// The failure that a piece of code ends in.
#include <optional>

#include "errors/run_error.hpp"

namespace resumemois::testing {

// The RunError that `f()` throws, or nothing when it returns normally.
template <class F>
std::optional<RunError> ErrorOf(F&& f) {
  try {
    f();
  } catch (const RunError& error) {
    return error;
  }
  return std::nullopt;
}

}  // namespace resumemois::testing
