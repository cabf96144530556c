#pragma once
// Windows-1252, for the byte formats that demand it (fiscal-printer files, some legacy layouts).
// Everywhere else text stays UTF-8.

#include <string>
#include <string_view>

namespace fiscal {

// UTF-8 text to Windows-1252 bytes; a character the code page lacks becomes `replacement`.
std::string utf8ToCp1252(std::string_view utf8Text, char replacement = '?');

// Windows-1252 bytes to UTF-8 text. The five unassigned bytes map to the C1 control of the same
// value, as the Windows conversion does.
std::string cp1252ToUtf8(std::string_view bytes);

// The Unicode character of one Windows-1252 byte.
char32_t cp1252ToCodePoint(unsigned char byte);

// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int codePointToCp1252(char32_t codePoint);

}  // namespace fiscal
