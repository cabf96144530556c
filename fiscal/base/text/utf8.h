#pragma once
// UTF-8 text handling for the fiscal core: text is UTF-8 std::string, and lengths, widths and
// positions count characters (code points), as the schemas do.

#include <cstddef>
#include <string>
#include <string_view>

namespace fiscal::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

// Decodes the code point that starts at byte `pos` and advances `pos` past it. A malformed or
// truncated sequence yields U+FFFD and advances one byte.
char32_t decode(std::string_view text, std::size_t& pos);

// Appends the UTF-8 encoding of `codePoint` (U+FFFD for surrogates and values above U+10FFFF).
void append(std::string& out, char32_t codePoint);

std::u32string toCodePoints(std::string_view text);
std::string fromCodePoints(std::u32string_view codePoints);
std::string fromCodePoint(char32_t codePoint);

// Number of characters; a malformed byte counts as one character.
std::size_t length(std::string_view text);

// `count` characters from the 0-based character index `first` (fewer when the text ends first).
std::string substr(std::string_view text, std::size_t first,
                   std::size_t count = std::string_view::npos);

// The first `count` characters.
inline std::string left(std::string_view text, std::size_t count) {
  return substr(text, 0, count);
}

bool isValid(std::string_view text);

}  // namespace fiscal::utf8
