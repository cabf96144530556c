#pragma once
// Conversions between UTF-8 text and byte strings in a Windows code page (1252, 1250..1258, 437,
// 850, 28591..28605, 20127, 65001 and the others the C library's converters know), for the byte
// formats of devices and legacy files.

#include <string>
#include <string_view>

namespace fiscal {

// The text in code page `codePage`; a character the code page lacks becomes '?'.
// Throws std::invalid_argument for a code page this system cannot convert.
std::string WideToCodePage(std::string_view text, int codePage);

// The bytes of code page `codePage` as UTF-8 text; a byte sequence that is not valid there becomes
// U+FFFD. Throws std::invalid_argument for a code page this system cannot convert.
std::string CodePageToWide(std::string_view bytes, int codePage);

// Bytes from `sourceCodePage` to `targetCodePage`, through text.
std::string ConvertCodePage(std::string_view bytes, int targetCodePage, int sourceCodePage);

}  // namespace fiscal
