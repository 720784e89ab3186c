#pragma once

// What a console shows of the bytes that the program writes, in characters
// (UTF-16), for a console that takes characters rather than bytes (Windows).
#include <span>
#include <string>
#include <string_view>

namespace resumemois {

// A text whose bytes are known in characters: one of the system's messages,
// whose bytes are in the system's code page.
struct TKnownText {
  std::string_view Bytes;
  std::u16string_view Characters;
};

// The characters of `bytes`: each known text where its bytes stand, in its
// own characters; every other byte as the reader takes the export's bytes (a
// valid UTF-8 sequence as its character, any other byte as Windows-1252, one
// that code page lacks as U+FFFD). ASCII stays as it is, CR LF included.
std::u16string ConsoleCharacters(std::string_view bytes, std::span<const TKnownText> known = {});

}  // namespace resumemois
