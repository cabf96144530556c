#pragma once
// Comparison of version texts such as "1.10.0" and "1.9.0", part by part.

#include <string>
#include <string_view>

namespace fiscal {

// "000000000" for the empty text; else the trimmed text, zero-filled to 9 characters when it is
// all digits (never cut).
std::string PadVersionPart(std::string_view part);

// 0 when the trimmed texts are equal; otherwise the sum, over the parts from the last (place 0)
// to the first (place n), of +10^place where A's part is greater and -10^place where B's is.
// Positive: A is the later version.
double CompareVersionTexts(std::string_view versionA, std::string_view versionB, char separator);

}  // namespace fiscal
