#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace resumemois {

// A measurement cell of the export without a reading, once its blanks are removed.
inline constexpr std::string_view MissingMark = "----";
// A value without a reading: an accumulator that has had none yet, a reading
// of exactly this (taken for none), a day cell whose text reads as this.
inline constexpr double MissingValue = 9999.0;
// The one test of a value for MissingValue.
inline bool IsMissing(double value) {
  return value == MissingValue;
}
// How a missing value is shown in the report's day rows.
inline constexpr std::string_view BlankCell = " ---- ";

// `text` into `scratch` without any blank: the slow road of RemoveBlanks.
std::string_view CopyWithoutBlanks(std::string_view text, std::string& scratch);
// The text without any blank (code 32); tabs and every other byte stay.
// Returns `text` itself when it holds no blank, otherwise a view of `scratch`,
// which receives the cleaned copy (its capacity is reused across calls).
// Inline because every measurement cell goes through it and almost none holds
// a blank.
inline std::string_view RemoveBlanks(std::string_view text, std::string& scratch) {
  for (char c : text) {
    if (c == ' ') return CopyWithoutBlanks(text, scratch);
  }
  return text;
}

// True when a cell, its blanks removed, is MissingMark. The fixed-length
// comparison compiles to one four-byte test.
inline bool IsMissingMark(std::string_view cell) {
  return cell.size() == MissingMark.size() &&
         std::memcmp(cell.data(), MissingMark.data(), MissingMark.size()) == 0;
}

// Whether two texts hold the same bytes; for 8 to 16 bytes (a date) by two
// overlapping eight-byte comparisons, without a call.
inline bool SameText(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) return false;
  if (size < 8 || size > 16) return a == b;
  auto word = [](const char* bytes) {
    std::uint64_t w;
    std::memcpy(&w, bytes, sizeof w);
    return w;
  };
  return word(a.data()) == word(b.data()) && word(a.data() + size - 8) == word(b.data() + size - 8);
}

// ParseValue (below) without its fast road for short plain decimals: the two
// agree on every text (a test holds them to it).
double ParseValueGeneral(std::string_view text);

namespace detail {

// 10^0 to 10^14: powers of ten that a double holds exactly.
inline constexpr double ExactPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};

// The fast road of ParseValue, for the cells a station writes: at most 15
// bytes of a minus sign, a digit, more digits, and a point with digits after
// it, nothing else. The digits read as one integer (at most 15 of them, so
// below 2^53) and the power of ten are both exact doubles, so the one
// correctly rounded division gives the double nearest to the decimal number,
// as the general road does. That holds in the floating-point environment's
// default rounding, to nearest, which the program never changes: under
// another rounding mode the division would round the other way for some
// texts and the two roads would differ. Any other text (longer, a plus sign, a leading
// point, an exponent, bytes to trim, an invalid one) goes the general road:
// false.
inline bool ParseShortDecimal(std::string_view text, double& value) {
  const std::size_t size = text.size();
  if (size - 1 >= 15) return false;  // empty, or too long
  const char* p = text.data();
  const char* const end = p + size;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    if (++p == end) return false;
  }
  auto digitAt = [](const char* at) { return static_cast<unsigned char>(*at) - unsigned{'0'}; };
  unsigned digit = digitAt(p);
  if (digit >= 10) return false;
  std::uint64_t digits = digit;
  while (++p != end && (digit = digitAt(p)) < 10) digits = digits * 10 + digit;
  // Converted as signed: x86-64 has one instruction for that, none for unsigned.
  if (p == end) {
    value = static_cast<double>(static_cast<std::int64_t>(digits));
  } else {
    if (*p != '.') return false;
    const std::size_t fraction = static_cast<std::size_t>(end - ++p);
    if (fraction == 1) {  // the usual one decimal, without a loop
      digit = digitAt(p);
      if (digit >= 10) return false;
      digits = digits * 10 + digit;
    } else {
      for (; p != end; ++p) {
        digit = digitAt(p);
        if (digit >= 10) return false;
        digits = digits * 10 + digit;
      }
    }
    value = static_cast<double>(static_cast<std::int64_t>(digits)) / ExactPowersOfTen[fraction];
  }
  if (negative) value = -value;
  return true;
}

}  // namespace detail

// A cell as a real: optional sign, at least one digit, an optional fraction
// after '.', optional exponent. Bytes 0 to 32 at either end are dropped first.
// Anything else (and a text longer than 255 bytes, or a magnitude beyond the
// largest double) throws a RunError "\"<text>\" is an invalid float", the text
// cut to its first 255 bytes and "..." when longer. Inline so that the fast
// road for short plain decimals costs no call.
inline double ParseValue(std::string_view text) {
  double value;
  if (detail::ParseShortDecimal(text, value)) return value;
  return ParseValueGeneral(text);
}

// Whether a measurement cell holds a reading: false when, its blanks
// removed, it is MissingMark. `text` receives the cell without its blanks (a
// view of `scratch` when it held any).
inline bool HoldsReading(std::string_view cell, std::string& scratch, std::string_view& text) {
  text = RemoveBlanks(cell, scratch);
  return !IsMissingMark(text);
}

// A measurement cell as the statistics read it: false when it holds no
// reading (HoldsReading); otherwise true and its value from ParseValue (which
// throws for a text that is not a number).
inline bool ReadMeasurement(std::string_view cell, std::string& scratch, double& value) {
  // A plain decimal holds no blank and is not the missing mark: it goes
  // straight to its value.
  if (detail::ParseShortDecimal(cell, value)) return true;
  std::string_view text;
  if (!HoldsReading(cell, scratch, text)) return false;
  value = ParseValue(text);
  return true;
}

// Room for the longest text of FormatValue or FormatWhole.
using TNumberBuffer = std::array<char, 32>;

// A real with exactly one decimal, halves away from zero, decided on its
// 17-significant-digit decimal form. Non-finite values give "Inf", "-Inf", "NaN".
// The second form writes into `buffer` and gives a view of it, allocating nothing.
std::string FormatValue(double value);
std::string_view FormatValue(double value, TNumberBuffer& buffer);

// A real truncated toward zero, saturated to the signed 64-bit range.
std::string FormatWhole(double value);
std::string_view FormatWhole(double value, TNumberBuffer& buffer);

// A text set into a six-character report cell; six bytes or more stay as they
// are. The second form appends the cell to `out`.
std::string CenterField(std::string_view text);
void AppendCentered(std::string& out, std::string_view text);

// The number a text of FormatValue or FormatWhole shows, by the conversion
// every number of the workbook has been read with; false for a text that
// shows no finite number ("Inf", "NaN").
bool ReadShownNumber(std::string_view text, double& value);

// A whole number written as two characters in a timestamp: optional leading
// blanks or tabs, optional sign, digits. Throws "\"<text>\" is an invalid integer".
// ParseInteger (below) takes a fast road for two digits first;
// ParseIntegerGeneral is the whole conversion without it.
std::int32_t ParseIntegerGeneral(std::string_view text);

// Inline so that the two digits of every timestamp cost no call.
inline std::int32_t ParseInteger(std::string_view text) {
  if (text.size() == 2) {
    const unsigned tens = static_cast<unsigned char>(text[0]) - unsigned{'0'};
    const unsigned units = static_cast<unsigned char>(text[1]) - unsigned{'0'};
    if (tens < 10 && units < 10) return static_cast<std::int32_t>(tens * 10 + units);
  }
  return ParseIntegerGeneral(text);
}

}  // namespace resumemois
