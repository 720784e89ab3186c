#include "fields/fields.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "errors/run_error.hpp"

namespace resumemois {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A conversion message quotes the text, or its first 255 bytes and "..." when
// it is longer: no number is that long, and a cell of a gigabyte must not
// become a gigabyte on standard error.
std::string QuotedText(std::string_view text) {
  constexpr std::size_t MaxQuoted = 255;
  std::string quoted;
  quoted.reserve(std::min(text.size(), MaxQuoted) + 5);
  quoted += '"';
  quoted += text.substr(0, MaxQuoted);
  if (text.size() > MaxQuoted) quoted += "...";
  quoted += '"';
  return quoted;
}

[[noreturn]] void FailFloat(std::string_view text) {
  throw RunError(ConvertErrorKind, QuotedText(text) + " is an invalid float");
}

// Decimal exponent of the leading nonzero digit of a validated number, used
// only to tell an overflow from an underflow once from_chars reports a range
// error. `mantissa` holds digits and at most one '.'; `exponent` is saturated.
long LeadingDecimalExponent(std::string_view mantissa, long exponent) {
  long integerDigits = 0;
  bool seenPoint = false;
  long fractionZeros = 0;
  for (char c : mantissa) {
    if (c == '.') {
      seenPoint = true;
    } else if (!seenPoint) {
      if (integerDigits > 0 || c != '0') ++integerDigits;
    } else if (integerDigits == 0) {
      if (c != '0') break;
      ++fractionZeros;
    }
  }
  return integerDigits > 0 ? integerDigits - 1 + exponent : exponent - fractionZeros - 1;
}

// The text without the bytes 0 to 32 at either end.
std::string_view TrimControls(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view CopyWithoutBlanks(std::string_view text, std::string& scratch) {
  scratch.clear();
  for (char c : text) {
    if (c != ' ') scratch += c;
  }
  return scratch;
}

double ParseValueGeneral(std::string_view text) {
  if (text.size() > 255) FailFloat(text);
  const std::string_view number = TrimControls(text);

  std::size_t i = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
    negative = number[i] == '-';
    ++i;
  }
  const std::size_t mantissaStart = i;
  // At least one digit before the point: ".5" is not a number here, "5." is.
  const std::size_t integerStart = i;
  while (i < number.size() && IsDigit(number[i])) ++i;
  if (i == integerStart) FailFloat(text);
  if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && IsDigit(number[i])) ++i;
  }
  const std::size_t mantissaEnd = i;
  long exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool exponentNegative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
      exponentNegative = number[i] == '-';
      ++i;
    }
    std::size_t exponentDigits = 0;
    while (i < number.size() && IsDigit(number[i])) {
      if (exponent < 1000000000L) exponent = exponent * 10 + (number[i] - '0');
      ++i, ++exponentDigits;
    }
    if (exponentDigits == 0) FailFloat(text);
    if (exponentNegative) exponent = -exponent;
  }
  if (i != number.size()) FailFloat(text);

  // from_chars takes no leading '+', so the sign is applied here.
  double value = 0.0;
  const char* first = number.data() + mantissaStart;
  const char* last = number.data() + number.size();
  const auto result = std::from_chars(first, last, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    const std::string_view mantissa = number.substr(mantissaStart, mantissaEnd - mantissaStart);
    if (LeadingDecimalExponent(mantissa, exponent) >= 0) FailFloat(text);
    value = 0.0;  // below the smallest subnormal: the nearest double is zero
  } else if (result.ec != std::errc() || result.ptr != last) {
    FailFloat(text);
  }
  return negative ? -value : value;
}

std::string_view FormatValue(double value, TNumberBuffer& buffer) {
  char* const begin = buffer.data();
  char* out = begin;
  auto put = [&](std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    out += text.size();
  };
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Inf" : "Inf";
  // The sign follows the value, so -0.04 keeps its minus; negative zero does not.
  const bool negative = value < 0.0;
  const double magnitude = std::fabs(value);
  if (negative) *out++ = '-';

  std::array<char, 40> buf{};
  if (magnitude >= 1e17) {
    // General form: up to 15 significant digits and an exponent, like 1.5E+17.
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                 std::chars_format::scientific, 14);
    std::string_view text(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    while (mantissa.back() == '0') mantissa.remove_suffix(1);
    if (mantissa.back() == '.') mantissa.remove_suffix(1);
    put(mantissa);
    *out++ = 'E';
    put(text.substr(e + 1));
    return {begin, static_cast<std::size_t>(out - begin)};
  }

  // 17 significant digits d0.d1...d16 times 10^exp10; the digit of place
  // 10^q is d[exp10 - q] (zero outside the 17).
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                               std::chars_format::scientific, 16);
  std::array<char, 17> d{};
  d[0] = buf[0];
  for (int k = 1; k < 17; ++k) d[k] = buf[k + 1];
  const char* exponentText = buf.data() + 19;  // after "d.dddddddddddddddde"
  int exp10 = 0;
  std::from_chars(exponentText + (*exponentText == '+' ? 1 : 0), r.ptr, exp10);
  auto digitAt = [&](int q) -> int {
    const int index = exp10 - q;
    return index >= 0 && index < 17 ? d[index] - '0' : 0;
  };

  // Kept places: from the highest integer place (at least the units) down to tenths.
  const int top = exp10 > 0 ? exp10 : 0;
  std::array<int, 20> kept{};
  int count = 0;
  for (int q = top; q >= -1; --q) kept[count++] = digitAt(q);
  bool carry = digitAt(-2) >= 5;
  for (int k = count - 1; k >= 0 && carry; --k) {
    if (++kept[k] == 10) {
      kept[k] = 0;
    } else {
      carry = false;
    }
  }
  if (carry) *out++ = '1';
  int first = 0;
  if (!carry) {
    while (first < count - 2 && kept[first] == 0) ++first;
  }
  for (int k = first; k < count - 1; ++k) *out++ = static_cast<char>('0' + kept[k]);
  *out++ = '.';
  *out++ = static_cast<char>('0' + kept[count - 1]);
  return {begin, static_cast<std::size_t>(out - begin)};
}

std::string FormatValue(double value) {
  TNumberBuffer buffer;
  return std::string(FormatValue(value, buffer));
}

std::string_view FormatWhole(double value, TNumberBuffer& buffer) {
  if (std::isnan(value)) return "NaN";
  constexpr double two63 = 9223372036854775808.0;
  const double truncated = std::trunc(value);
  std::int64_t whole = 0;
  if (truncated >= two63) {
    whole = std::numeric_limits<std::int64_t>::max();
  } else if (truncated < -two63) {
    whole = std::numeric_limits<std::int64_t>::min();
  } else {
    whole = static_cast<std::int64_t>(truncated);
  }
  const auto r = std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole);
  return {buffer.data(), static_cast<std::size_t>(r.ptr - buffer.data())};
}

std::string FormatWhole(double value) {
  TNumberBuffer buffer;
  return std::string(FormatWhole(value, buffer));
}

void AppendCentered(std::string& out, std::string_view text) {
  // Blanks before and after, by length: the odd lengths do not share one rule.
  static constexpr int before[6] = {6, 3, 2, 1, 1, 1};
  static constexpr int after[6] = {0, 2, 2, 2, 1, 0};
  if (text.size() >= 6) {
    out += text;
    return;
  }
  out.append(static_cast<std::size_t>(before[text.size()]), ' ');
  out += text;
  out.append(static_cast<std::size_t>(after[text.size()]), ' ');
}

std::string CenterField(std::string_view text) {
  std::string out;
  AppendCentered(out, text);
  return out;
}

bool ReadShownNumber(std::string_view text, double& value) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && std::isfinite(value);
}

std::int32_t ParseIntegerGeneral(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  const std::size_t digitsStart = i;
  while (i < text.size() && IsDigit(text[i]) && value <= std::numeric_limits<std::int32_t>::max()) {
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (negative) value = -value;
  if (i == digitsStart || i != text.size() || value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min()) {
    throw RunError(ConvertErrorKind, QuotedText(text) + " is an invalid integer");
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace resumemois
