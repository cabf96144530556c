#pragma once
// Number masks: "0" a digit always written, "#" a digit written only when significant, "." the
// place of the decimal point, "," anywhere before the point turns on grouping by thousands.
// Other characters before the first or after the last placeholder are copied as they stand.
// The value is rounded half away from zero, on its decimal value, to the number of decimal
// placeholders; a value that rounds to zero carries no minus sign.

#include <string>
#include <string_view>

namespace fiscal {

// `value` laid out by `mask` with the given separators; a thousands separator of '\0' groups
// nothing. The empty mask gives the general text (up to 15 significant digits, no grouping,
// exponent form "1,5E20" / "1E-6" outside 1E-5..1E15).
std::string formatNumberMask(std::string_view mask, double value, char decimalSeparator = ',',
                             char thousandSeparator = '.');

}  // namespace fiscal
