/*
 * Reads one to four decimal digits as a number; a sign, a space or empty text gives none.
 */
#include "run/year_answer.hpp"

namespace resumemois {

std::optional<int> YearOfAnswer(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int year = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // "2024" goes through 2, 20, 202 and 2024.
    year = year * 10 + (c - '0');
  }
  return year;
}

}  // namespace resumemois
