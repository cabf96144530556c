#pragma once
// Decimal rounding of binary doubles. A double is taken at its shortest round-trip decimal text
// ("2.675", not 2.67499999...), and halves round away from zero from that decimal value:
// 2.675 -> 2.68, 1.005 -> 1.01, -2.675 -> -2.68. This is the one rounding rule of the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fiscal {

// `value` rounded to `decimals` places (negative: tens, hundreds...), halves away from zero.
double roundHalfAwayFromZero(double value, int decimals);

// Fixed-point text of `value` rounded as above, with "." and exactly `decimals` (>= 0) decimals,
// no thousands separator and no exponent; "-" only for a non-zero result.
std::string fixedDecimalText(double value, int decimals);

// `value` cut toward zero at `decimals` places, from its shortest decimal text.
double truncateDecimal(double value, int decimals);

// `value` · 10^decimals rounded half away from zero to an integer; nullopt when out of range or
// not finite.
std::optional<std::int64_t> scaledInteger(double value, int decimals);

// Parses a plain decimal text with "." ("-12.50", "+3", ".5"); nullopt for anything else.
std::optional<double> parseDecimalText(std::string_view text);

}  // namespace fiscal
