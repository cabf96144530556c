#pragma once
// Character classes, character filters and accent folding for UTF-8 text. Every class test
// answers false for a character above U+00FF.

#include <cstdint>
#include <string>
#include <string_view>

namespace fiscal {

bool IsAsciiLetter(char32_t c);
bool IsAsciiDigit(char32_t c);
bool IsAsciiLetterOrDigit(char32_t c);
bool IsHexDigit(char32_t c);
bool IsBinaryDigit(char32_t c);
bool IsBase64Char(char32_t c);  // ASCII letters, digits, '+' and '/'

// Every character is of the class; the empty text gives true.
bool IsAllLetters(std::string_view text);
bool IsAllHexDigits(std::string_view text);
bool IsAllBinaryDigits(std::string_view text);
// Not empty and every character a digit; the empty text gives false.
bool IsAllDigits(std::string_view text);
// Length a positive multiple of 4, Base64 characters followed by at most two '='.
bool IsBase64Text(std::string_view text);

bool IsEmptyText(std::string_view text);
bool IsFilledText(std::string_view text);
bool IsZeroInt(std::int64_t value);
bool IsZeroFloat(double value);
bool IsNonZeroFloat(double value);

// The characters that are digits / ASCII letters or digits / members of `set`, in order.
std::string KeepDigits(std::string_view text);
std::string KeepLettersDigits(std::string_view text);
std::string KeepCharsInSet(std::string_view text, std::string_view set);

// The text without blanks and the characters ( ) , - . /
std::string StripPunctuation(std::string_view text);

// A Windows-1252 byte with its accent removed (À..Å -> A, Ç -> C, Ø -> 0, ß -> B...); bytes below
// 192 are unchanged.
unsigned char FoldLatin1Char(unsigned char byte);

// Plain ASCII for XML and printers: the text is taken to Windows-1252 ('?' for what it lacks),
// every byte folded, and everything but backspace, LF, CR and 32..126 becomes a blank.
std::string StripAccents(std::string_view text);

}  // namespace fiscal
