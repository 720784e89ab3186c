/*
 * Turns bytes that may mix UTF-8 and Windows-1252 into UTF-8 without control characters, rejecting
 * no input. WorkbookText takes one character at a time from NextCharacter, which tries strict
 * UTF-8 first and falls back to a single Windows-1252 byte. CharacterCount relies on valid UTF-8,
 * such as WorkbookText returns.
 */
#include "fields/workbook_text.hpp"

namespace resumemois {

namespace {

constexpr char32_t ReplacementCharacter = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Does not check `c`, which must be at most U+10FFFF and no surrogate. U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at the start of `bytes` (overlong
// forms, surrogates and values past U+10FFFF are not valid), or 0.
std::size_t Utf8SequenceLength(std::string_view bytes, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // These bounds apply to the second byte only. Narrowing them excludes overlong forms after E0
  // and F0, surrogates after ED, and values past U+10FFFF after F4.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  return length;
}

// Line feed and carriage return count as controls; only the tab is spared.
bool IsControl(char32_t c) {
  return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF;
}

}  // namespace

// `bytes` must not be empty. The result is at least 1, so a caller's loop always advances.
std::size_t NextCharacter(std::string_view bytes, char32_t& c) {
  const auto lead = static_cast<unsigned char>(bytes.front());
  c = lead;
  if (lead < 0x80) return 1;
  // A failed attempt may leave partial bits in `c`; the fallback sets it anew. E9 followed by a
  // blank fails here and becomes U+00E9.
  if (const std::size_t length = Utf8SequenceLength(bytes, c)) return length;
  // Not UTF-8: a byte of Windows-1252.
  c = lead < 0xA0 ? Cp1252High[lead - 0x80] : lead;
  if (c == 0) c = ReplacementCharacter;
  return 1;
}

std::string WorkbookText(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    char32_t c = 0;
    const std::size_t length = NextCharacter(bytes, c);
    // Tested after decoding: the pair C2 85 is the control U+0085 and is replaced, while a lone 85
    // has already become U+2026.
    if (IsControl(c)) c = ReplacementCharacter;
    if (c == lead && lead < 0x80) {
      text += static_cast<char>(lead);
    } else if (length > 1 && c != ReplacementCharacter) {
      // A valid sequence is copied as it stands; a replaced one must be encoded anew below.
      text.append(bytes.substr(0, length));
    } else {
      AppendUtf8(text, c);
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::size_t CharacterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    // Skips continuation bytes (10xxxxxx), so C3 A9 counts once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace resumemois
