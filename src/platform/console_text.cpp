#include "platform/console_text.hpp"

#include <cstddef>

namespace resumemois {

namespace {

constexpr char16_t ReplacementCharacter = 0xFFFD;

// Windows-1252 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The length of the valid UTF-8 sequence of two bytes or more at the start
// of `bytes` (overlong forms, surrogates and values past U+10FFFF are not
// valid), or 0; `c` its character.
std::size_t Utf8SequenceLength(std::string_view bytes, char32_t& c) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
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

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 + (c >> 10));
  out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
}

}  // namespace

std::u16string ConsoleCharacters(std::string_view bytes, std::span<const TKnownText> known) {
  std::u16string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    bool matched = false;
    for (const TKnownText& k : known) {
      if (!k.Bytes.empty() && bytes.starts_with(k.Bytes)) {
        text += k.Characters;
        bytes.remove_prefix(k.Bytes.size());
        matched = true;
        break;
      }
    }
    if (matched) continue;
    const auto lead = static_cast<unsigned char>(bytes.front());
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0x80) {
      length = Utf8SequenceLength(bytes, c);
      if (length == 0) {
        // Not UTF-8: a byte of Windows-1252.
        length = 1;
        c = lead < 0xA0 ? Cp1252High[lead - 0x80] : lead;
        if (c == 0) c = ReplacementCharacter;
      }
    }
    AppendUtf16(text, c);
    bytes.remove_prefix(length);
  }
  return text;
}

}  // namespace resumemois
