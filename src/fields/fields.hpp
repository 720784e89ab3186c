#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace resumemois {

// A measurement cell without a reading, once its blanks are removed.
inline constexpr std::string_view MissingMark = "----";
// An accumulator that has had no reading yet.
inline constexpr double MissingValue = 9999.0;
// How a missing value is shown in a finished day row.
inline constexpr std::string_view BlankCell = " ---- ";

// The text without any blank (code 32); tabs and every other byte stay.
// Returns `text` itself when it holds no blank, otherwise a view of `scratch`,
// which receives the cleaned copy (its capacity is reused across calls).
std::string_view RemoveBlanks(std::string_view text, std::string& scratch);

// A cell as a real: optional sign, digits with an optional fraction after '.',
// optional exponent. Bytes 0 to 32 at either end are dropped first. Anything
// else (and a text longer than 255 bytes, or a magnitude beyond the largest
// double) throws a RunError "\"<text>\" is an invalid float".
double ParseValue(std::string_view text);
// The same conversion without the fast road that ParseValue takes for short
// plain decimals; the two agree on every text (a test holds them to it).
double ParseValueGeneral(std::string_view text);

// A real with exactly one decimal, halves away from zero, decided on its
// 17-significant-digit decimal form. Non-finite values give "Inf", "-Inf", "NaN".
std::string FormatValue(double value);

// A real truncated toward zero, saturated to the signed 64-bit range.
std::string FormatWhole(double value);

// A text set into a six-character report cell; six bytes or more stay as they are.
std::string CenterField(std::string_view text);

// A whole number written as two characters in a timestamp: optional leading
// blanks or tabs, optional sign, digits. Throws "\"<text>\" is an invalid integer".
std::int32_t ParseInteger(std::string_view text);

}  // namespace resumemois
