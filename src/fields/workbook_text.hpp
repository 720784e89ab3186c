#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace resumemois {

// The next character of the export's bytes, as every text of the program
// takes them: a valid UTF-8 sequence (overlong forms, surrogates and values
// past U+10FFFF are not) as its character, any other byte as Windows-1252,
// one that code page lacks as U+FFFD. Gives its bytes' length (1 to 4) and
// sets `c`; `bytes` is not empty.
std::size_t NextCharacter(std::string_view bytes, char32_t& c);

// The bytes of the export as workbook text: valid UTF-8 stays as it is,
// every other byte is read as Windows-1252, and control characters (tab
// excepted) become U+FFFD, as do the two non-characters XML refuses.
std::string WorkbookText(std::string_view bytes);

// The characters of a valid UTF-8 text.
std::size_t CharacterCount(std::string_view utf8);

}  // namespace resumemois
