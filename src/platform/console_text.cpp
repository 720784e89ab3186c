/*
 * Converts output bytes to UTF-16 front to back, trying the known texts at each position before
 * decoding one character.
 */
#include "platform/console_text.hpp"

#include <cstddef>

#include "fields/workbook_text.hpp"

namespace resumemois {

namespace {

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  // U+1F600 leaves 0xF600, giving the pair 0xD83D, 0xDE00.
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
    // The first match in list order wins, even over a longer one.
    for (const TKnownText& k : known) {
      // An empty text would match without consuming anything, looping forever.
      if (!k.Bytes.empty() && bytes.starts_with(k.Bytes)) {
        text += k.Characters;
        bytes.remove_prefix(k.Bytes.size());
        matched = true;
        break;
      }
    }
    if (matched) continue;
    char32_t c = 0;
    const std::size_t length = NextCharacter(bytes, c);
    AppendUtf16(text, c);
    bytes.remove_prefix(length);
  }
  return text;
}

}  // namespace resumemois
