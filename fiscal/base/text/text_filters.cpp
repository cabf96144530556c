/*
 * Tests and filters UTF-8 text one character at a time, and folds accented letters to ASCII. The
 * whole-text tests and the keep functions pass a small character predicate to one of two shared
 * loops, which do the decoding. Accent folding works differently: it first converts the text to
 * Windows-1252, so that one byte is one letter and a table lookup is enough.
 */
#include "fiscal/base/text/text_filters.h"

#include <algorithm>

#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

// Stops at the first character that fails. decode moves pos past the character it reads, which is
// what ends the loop; an empty text never calls the predicate and gives true.
template <typename Predicate>
bool allOf(std::string_view text, Predicate predicate) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!predicate(utf8::decode(text, pos))) return false;
  }
  return true;
}

template <typename Predicate>
std::string keepIf(std::string_view text, Predicate predicate) {
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    // The original bytes are copied, not a re-encoding of the decoded character, so what is kept
    // stays byte for byte the same.
    if (predicate(utf8::decode(text, pos))) result.append(text.substr(start, pos - start));
  }
  return result;
}

}  // namespace

bool IsAsciiLetter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

bool IsAsciiDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

bool IsAsciiLetterOrDigit(char32_t c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c);
}

bool IsHexDigit(char32_t c) {
  return IsAsciiDigit(c) || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f');
}

bool IsBinaryDigit(char32_t c) {
  return c == U'0' || c == U'1';
}

bool IsBase64Char(char32_t c) {
  return IsAsciiLetterOrDigit(c) || c == U'+' || c == U'/';
}

bool IsAllLetters(std::string_view text) {
  return allOf(text, IsAsciiLetter);
}

bool IsAllHexDigits(std::string_view text) {
  return allOf(text, IsHexDigit);
}

bool IsAllBinaryDigits(std::string_view text) {
  return allOf(text, IsBinaryDigit);
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() && allOf(text, IsAsciiDigit);
}

bool IsBase64Text(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  std::size_t body = text.size();
  // Takes off at most two '='. In "A===" the body becomes "A=", and the '=' left in it fails the
  // character test.
  while (body > 0 && text.size() - body < 2 && text[body - 1] == '=')
    --body;
  return allOf(text.substr(0, body), IsBase64Char);
}

bool IsEmptyText(std::string_view text) {
  return text.empty();
}

bool IsFilledText(std::string_view text) {
  return !text.empty();
}

bool IsZeroInt(std::int64_t value) {
  return value == 0;
}

bool IsZeroFloat(double value) {
  // Exact comparison without tolerance: -0.0 counts as zero, while 0.001 and NaN do not.
  return value == 0;
}

bool IsNonZeroFloat(double value) {
  return value != 0;
}

std::string KeepDigits(std::string_view text) {
  return keepIf(text, IsAsciiDigit);
}

std::string KeepLettersDigits(std::string_view text) {
  return keepIf(text, IsAsciiLetterOrDigit);
}

std::string KeepCharsInSet(std::string_view text, std::string_view set) {
  // Decoded once before the loop, so that a member of several bytes, such as "ç", is matched as a
  // whole character.
  const std::u32string members = utf8::toCodePoints(set);
  return keepIf(text,
                [&](char32_t c) { return c <= 0xFF && members.find(c) != std::u32string::npos; });
}

std::string StripPunctuation(std::string_view text) {
  constexpr std::u32string_view kPunctuation = U" (),-./";
  return keepIf(text,
                [&](char32_t c) { return kPunctuation.find(c) == std::u32string_view::npos; });
}

unsigned char FoldLatin1Char(unsigned char byte) {
  if (byte < 192) return byte;
  // One letter per byte from 192 (À) to 255 (ÿ).
  static constexpr std::string_view kFolded =
      "AAAAAAACEEEEIIIIDNOOOOOx0UUUUYbB"
      "aaaaaaaceeeeiiiionooooo/0uuuuyby";
  // The table needs its 64 entries in code order: Ç is 199, so entry 7 gives 'C'.
  return static_cast<unsigned char>(kFolded[byte - 192U]);
}

std::string StripAccents(std::string_view text) {
  // One byte per character from here on, so the loop can fold in place and the length no longer
  // changes.
  std::string bytes = utf8ToCp1252(text, '?');
  for (char& c : bytes) {
    const unsigned char folded = FoldLatin1Char(static_cast<unsigned char>(c));
    // Tested after folding: ã (227) becomes 'a' and is kept, while a tab (9) or a byte from 127 to
    // 191 turns into a blank.
    const bool kept =
        folded == 8 || folded == 10 || folded == 13 || (folded >= 32 && folded <= 126);
    c = kept ? static_cast<char>(folded) : ' ';
  }
  return bytes;
}

}  // namespace fiscal
