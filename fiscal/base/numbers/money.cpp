/*
 * Keeps money as a 64-bit count of ten-thousandths and does its rounding, text output and
 * multiplication on integers or decimal digits. Doubles enter through the shared decimal rounding,
 * and parsed text is turned into units character by character. Rounding to fewer places still
 * yields ten-thousandths, so results of any precision can be added directly.
 */
#include "fiscal/base/numbers/money.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fiscal/base/numbers/decimal.h"

namespace fiscal {

namespace {

// Indexed by the number of places to drop, which clamping the decimals keeps within 0..4.
constexpr std::int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000};

int clampDecimals(int decimals) {
  if (decimals < 0) return 0;
  if (decimals > Money::kDecimals) return Money::kDecimals;
  return decimals;
}

}  // namespace

Money Money::fromDouble(double value) {
  // An amount that cannot be scaled into 64 bits becomes zero, with no sign of failure to the
  // caller.
  return Money(scaledInteger(value, kDecimals).value_or(0));
}

std::optional<Money> Money::parse(std::string_view text) {
  // This double only proves that the text is well formed; its value is not used. Success also
  // guarantees that the text is not empty.
  const std::optional<double> value = parseDecimalText(text);
  if (!value) return std::nullopt;
  // Doubles hold 15 significant digits exactly; longer texts are scaled digit by digit.
  bool negative = false;
  std::size_t pos = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    pos = 1;
  }
  std::int64_t units = 0;
  // -1 means that the point has not been reached; from 0 on it counts the decimals.
  int decimalsSeen = -1;
  bool roundUp = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '.') {
      decimalsSeen = 0;
      continue;
    }
    if (decimalsSeen >= kDecimals) {
      // Only the fifth decimal affects the rounding; the ones after it are passed over.
      if (decimalsSeen == kDecimals) roundUp = c >= '5';
      ++decimalsSeen;
      continue;
    }
    // Leaves room for multiplying by ten and adding any digit.
    if (units > (INT64_MAX - 9) / 10) return std::nullopt;
    units = units * 10 + (c - '0');
    if (decimalsSeen >= 0) ++decimalsSeen;
  }
  // Supplies the missing decimals: "7" becomes 70000 units and "0.5" becomes 5000.
  for (int d = decimalsSeen < 0 ? 0 : decimalsSeen; d < kDecimals; ++d) {
    if (units > INT64_MAX / 10) return std::nullopt;
    units *= 10;
  }
  if (roundUp) ++units;
  return Money(negative ? -units : units);
}

Money Money::rounded(int decimals) const {
  const std::int64_t step = kPowersOfTen[kDecimals - clampDecimals(decimals)];
  const std::int64_t magnitude = std::llabs(units_);
  // Working on the magnitude sends halves away from zero for both signs: at two places 12350
  // becomes 12400 and -12350 becomes -12400.
  const std::int64_t roundedMagnitude = (magnitude + step / 2) / step * step;
  return Money(units_ < 0 ? -roundedMagnitude : roundedMagnitude);
}

Money Money::truncated(int decimals) const {
  const std::int64_t step = kPowersOfTen[kDecimals - clampDecimals(decimals)];
  // Integer division drops the remainder toward zero, so -12399 at two places gives -12300.
  return Money(units_ / step * step);
}

std::string Money::toXml(int decimals) const {
  decimals = clampDecimals(decimals);
  const Money value = rounded(decimals);
  const std::int64_t magnitude = std::llabs(value.units_);
  // The sign comes from the rounded value, so -0.004 at two places gives "0.00". It is written
  // separately because the integer part of -0.50 is 0 and would lose it.
  std::string text = value.units_ < 0 ? "-" : "";
  text += std::to_string(magnitude / kScale);
  if (decimals > 0) {
    std::string fraction = std::to_string(magnitude % kScale);
    fraction.insert(0, static_cast<std::size_t>(kDecimals) - fraction.size(), '0');
    text += '.';
    text += fraction.substr(0, static_cast<std::size_t>(decimals));
  }
  return text;
}

Money Money::times(double factor, int decimals) const {
  // Exact decimal product of the two shortest decimal texts, then rounded once to `decimals`
  // places.
  decimals = clampDecimals(decimals);
  const std::string left = toXml(kDecimals);
  // The factor is first rounded to ten decimals, and a non-finite factor counts as zero.
  const std::string right = fixedDecimalText(factor, 10);
  auto split = [](const std::string& text, bool& negative) {
    negative = !text.empty() && text[0] == '-';
    std::string digits;
    for (const char c : text) {
      if (c >= '0' && c <= '9') digits.push_back(c);
    }
    return digits;
  };
  bool leftNegative = false;
  bool rightNegative = false;
  const std::string a = split(left, leftNegative);    // scale 4
  const std::string b = split(right, rightNegative);  // scale 10
  // Schoolbook multiplication on digit strings: the product has scale 14.
  std::vector<int> acc(a.size() + b.size(), 0);
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      // Columns collect sums beyond 9 here; the next loop carries them leftward. Column 0 receives
      // only a carry.
      acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    }
  }
  for (std::size_t k = acc.size(); k-- > 1;) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  std::string digits;
  for (const int d : acc)
    digits.push_back(static_cast<char>('0' + d));
  // Keep `decimals` decimals of the fourteen, rounding on the next one.
  const std::size_t cut = digits.size() - static_cast<std::size_t>(14 - decimals);
  const bool roundUp = digits[cut] >= '5';
  std::int64_t units = 0;
  for (std::size_t k = 0; k < cut; ++k) {
    if (units > (INT64_MAX - 9) / 10) return Money();
    units = units * 10 + (digits[k] - '0');
  }
  if (roundUp) ++units;
  const std::int64_t step = kPowersOfTen[kDecimals - decimals];
  // Brings the count back to ten-thousandths, 28 becoming 2800 in that example. A product that
  // does not fit gives zero.
  if (units > INT64_MAX / step) return Money();
  units *= step;
  return Money(leftNegative != rightNegative ? -units : units);
}

}  // namespace fiscal
