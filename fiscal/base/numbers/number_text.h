#pragma once
// Rounding, comparison and texts of numbers by the program's fixed Brazilian conventions. Every
// rounding works on the double's decimal value (2.675 is a half), halves away from zero.

#include <cstdint>
#include <string>
#include <string_view>

namespace fiscal {

// `value` rounded to a multiple of 10^power (power -2: two decimals; 1: tens).
double RoundToPowerOfTen(int power, double value);

// `value` rounded to nine decimals, then cut toward zero (2.9999999999 gives 3, -1.5 gives -1).
// Throws std::out_of_range when the result does not fit 64 bits.
std::int64_t TruncAfterRounding(double value);

// 0 when |a - b|, rounded to nine decimals, is not above `tolerance`; else 1 when a >= b, else -1.
int CompareWithTolerance(double a, double b, double tolerance);

// Rounding to |digits| decimals by ABNT NBR 5891: a discarded part above a half rounds up, below
// it down; an exact half rounds to make the kept digit even, unless what follows the 5 exceeds
// `delta`. The sign of `value` is kept.
double RoundByAbntRule(int digits, double value, double delta);

// `value` cut toward zero to |digits| decimals.
double TruncToDecimals(int digits, double value);

// The decimal text of value · 10^|digits| rounded to an integer (12.34 and 2 give "1234").
std::string ScaledIntegerText(int digits, double value);

// Number mask with `decimals` decimal places: "0" for none, ",0.00" for two with thousands.
std::string DecimalsMask(int decimals, bool thousands);

// `value` by the number mask with "," decimal and "." thousands; the empty mask is ",0.00".
std::string FormatNumberPtBr(std::string_view mask, double value);

// `value` by the number mask without thousands separators and with `decimalChar` as the decimal
// point (callers pass '.'); the empty mask gives the general text.
std::string FormatFloatPlain(char decimalChar, std::string_view mask, double value);

// The trimmed text read as a number with either "." or "," as decimal point. Thousands
// separators are not accepted. Throws EConvertError when the text is not a number.
double ParseFloatAnySep(std::string_view text);

// ParseFloatAnySep, or `fallback` when the text is empty or not a number.
double ParseFloatOr(std::string_view text, double fallback);

}  // namespace fiscal
