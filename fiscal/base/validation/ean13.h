#pragma once
// EAN-13 (GTIN-13) check digit by the GS1 rule: from the right of the twelve-digit body, digits
// weigh 3 and 1 in turn; the check digit tops the sum up to a multiple of ten.

#include <string>
#include <string_view>

namespace fiscal {

// The check digit of the trimmed text zero-filled (or cut) to 12 characters, as a one-character
// text; empty when those are not all digits. "789000000000" gives "0".
std::string EAN13CheckDigit(std::string_view text);

// Exactly 13 characters whose last is the check digit of the first 12.
bool IsValidEAN13(std::string_view text);

}  // namespace fiscal
