/*
 * Rounds, cuts, formats and parses doubles. The numeric functions build on roundHalfAwayFromZero,
 * and a scaled number is rounded to nine decimals before it is cut: 0.29 * 100 is
 * 28.999999999999996 in binary, so a bare cut would lose a unit. The formatters choose mask and
 * separators and leave the layout to formatNumberMask. The readers check the form of the text
 * before std::from_chars sees it and answer a bad one with EConvertError or the fallback.
 */
#include "fiscal/base/numbers/number_text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/numbers/number_mask.h"
#include "fiscal/base/text/format_settings.h"
#include "fiscal/base/text/text_layout.h"

namespace fiscal {

namespace {

double fractionOf(double value) {
  return value - std::trunc(value);
}

double powerOfTen(int exponent) {
  return std::pow(10.0, exponent);
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Sign, digits with at most one decimal point (at least one digit), optional exponent.
bool isNumberText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (i < text.size() && isDigit(text[i])) {
    digits = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') ++i;
  while (i < text.size() && isDigit(text[i])) {
    digits = true;
    ++i;
  }
  // Stops "", "-" and ".". A text that passes is therefore not empty, which ParseFloatAnySep needs
  // for front() and last[-1].
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponentStart = i;
    while (i < text.size() && isDigit(text[i]))
      ++i;
    if (i == exponentStart) return false;
  }
  return i == text.size();
}

}  // namespace

double RoundToPowerOfTen(int power, double value) {
  return roundHalfAwayFromZero(value, -power);
}

std::int64_t TruncAfterRounding(double value) {
  const double cut = std::trunc(RoundToPowerOfTen(-9, value));
  // The largest 64-bit integer has no double of its own and 2^63 is the first double beyond it,
  // hence >= above but < below, where -2^63 still fits. NaN fails both comparisons, so isfinite
  // has to catch it.
  if (!std::isfinite(cut) || cut >= 9223372036854775808.0 || cut < -9223372036854775808.0)
    throw std::out_of_range("TruncAfterRounding: value out of the 64-bit range");
  return static_cast<std::int64_t>(cut);
}

int CompareWithTolerance(double a, double b, double tolerance) {
  if (RoundToPowerOfTen(-9, std::fabs(a - b)) <= tolerance) return 0;
  return a >= b ? 1 : -1;
}

double RoundByAbntRule(int digits, double value, double delta) {
  const int decimals = std::abs(digits);
  const double scale = powerOfTen(decimals);
  const double magnitude = std::fabs(value);
  // The tens are set aside so that only the units digit and the decimals are scaled. With two
  // digits and delta 0, 2.345 gives kept 234.5 and discarded 50; 234 is even and stays, giving
  // 2.34, while 2.355 gives 235 and goes up to 2.36.
  const double tens = std::trunc(magnitude / 10);
  const double kept = RoundToPowerOfTen(-9, fractionOf(magnitude / 10) * 10 * scale);
  double result = std::trunc(kept);
  // The first two discarded digits, 0..99; `kept` has nine decimals, so seven remain after * 100.
  const double discarded = std::trunc(roundHalfAwayFromZero(fractionOf(kept) * 100, 7));
  if (discarded > 50) {
    result += 1;
  } else if (discarded == 50) {
    const bool lastKeptOdd = std::fmod(result, 2) != 0;
    // 2.34501 has kept 234.501 and gives 0.01 here. With discarded at 50 this stays below 0.1, so
    // a delta of 0.1 or more leaves the choice to parity alone.
    const double beyondTheFive = fractionOf(roundHalfAwayFromZero(kept * 10, 8));
    if (lastKeptOdd || beyondTheFive > delta) result += 1;
  }
  const double rounded = roundHalfAwayFromZero(tens * 10 + result / scale, decimals);
  return value < 0 ? -rounded : rounded;
}

double TruncToDecimals(int digits, double value) {
  if (fractionOf(value) == 0) return value;
  const int decimals = std::abs(digits);
  const double scale = powerOfTen(decimals);
  const double cut = std::trunc(value) +
                     static_cast<double>(TruncAfterRounding(fractionOf(value) * scale)) / scale;
  return roundHalfAwayFromZero(cut, decimals);
}

std::string ScaledIntegerText(int digits, double value) {
  std::string text = fixedDecimalText(value, std::abs(digits));
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.erase(point, 1);
  const std::size_t start = text.front() == '-' ? 1 : 0;
  const std::size_t firstSignificant = text.find_first_not_of('0', start);
  // -0.001 with two digits ends here too, so zero carries no sign; 0.05 goes on as "005" and
  // becomes "5".
  if (firstSignificant == std::string::npos) return "0";
  text.erase(start, firstSignificant - start);
  return text;
}

std::string DecimalsMask(int decimals, bool thousands) {
  if (decimals <= 0) return "0";
  return std::string(thousands ? "," : "") + "0." +
         std::string(static_cast<std::size_t>(decimals), '0');
}

std::string FormatNumberPtBr(std::string_view mask, double value) {
  const FormatSettings& settings = brazilianFormat();
  // An empty mask is replaced here because formatNumberMask would write the general text for it.
  // The temporary string lives until the call returns, long enough for the view made of it.
  return formatNumberMask(mask.empty() ? DecimalsMask(2, true) : mask, value,
                          settings.decimalSeparator, settings.thousandSeparator);
}

std::string FormatFloatPlain(char decimalChar, std::string_view mask, double value) {
  return formatNumberMask(mask, value, decimalChar, '\0');
}

double ParseFloatAnySep(std::string_view text) {
  const std::string trimmed = trimText(text);
  std::string normalized = trimmed;
  for (char& c : normalized) {
    if (c == ',') c = '.';
  }
  double result = 0;
  // Also keeps out "inf" and "nan", which from_chars would take, and "1.234,56", whose comma has
  // become a second point.
  if (isNumberText(normalized)) {
    const std::size_t start = normalized.front() == '+' ? 1 : 0;
    const char* first = normalized.data() + start;
    const char* last = normalized.data() + normalized.size();
    // from_chars does not take a point without digits after it ("1."), a lone trailing point is
    // dropped first.
    if (last[-1] == '.') --last;
    const auto [ptr, ec] = std::from_chars(first, last, result);
    if (ec == std::errc() && ptr == last) return result;
  }
  throw EConvertError("'" + trimmed + "' is not a valid floating point value");
}

double ParseFloatOr(std::string_view text, double fallback) {
  if (text.empty()) return fallback;
  try {
    return ParseFloatAnySep(text);
  } catch (const EConvertError&) {
    return fallback;
  }
}

}  // namespace fiscal
