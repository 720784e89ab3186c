#pragma once

#include <optional>
#include <string_view>

namespace resumemois {

// The year's number that the console answer writes (decimal digits, at most
// four), or none.
std::optional<int> YearOfAnswer(std::string_view text);

}  // namespace resumemois
