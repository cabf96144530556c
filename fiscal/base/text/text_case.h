#pragma once
// Case-insensitive comparison for names (INI sections and keys, XML tags, file names): ASCII and
// the Latin-1 letters (à..þ), so "Ação" and "AÇÃO" compare equal. Other characters keep their case.

#include <string>
#include <string_view>

namespace fiscal {

// The text with ASCII and Latin-1 small letters made capital. Byte lengths are kept, so a byte
// position in the result is the same position in the argument.
std::string upperCaseLatin(std::string_view text);

// ASCII small letters made capital; every other byte kept (codes and tags, never names).
char upperAscii(char c);
std::string upperAscii(std::string_view text);

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Negative, zero or positive as `a` sorts before, with or after `b` once both are upper-cased.
int compareIgnoringCase(std::string_view a, std::string_view b);

}  // namespace fiscal
