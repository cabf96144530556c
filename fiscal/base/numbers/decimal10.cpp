/*
 * Holds a decimal as sign, integer part and a count of 10^-10 units, and converts it from and to
 * text. Doubles pass through decimal text in both directions, so the parser and the writer carry
 * the rounding and carry rules for them too. The sign is kept apart from the digits, and zero is
 * stored without one.
 */
#include "fiscal/base/numbers/decimal10.h"

#include <charconv>
#include <cmath>

#include "fiscal/base/numbers/decimal.h"

namespace fiscal {

namespace {

constexpr std::uint64_t kScale = 10'000'000'000;  // 10^10
// Eighteen digits, even after a rounding carry, fit in 64 unsigned bits without an overflow check.
constexpr int kMaxWholeDigits = 18;

constexpr std::uint64_t powerOfTen(int exponent) {
  std::uint64_t value = 1;
  for (int i = 0; i < exponent; ++i)
    value *= 10;
  return value;
}

}  // namespace

Decimal10 Decimal10::fromDouble(double value) {
  if (!std::isfinite(value)) return {};
  return parse(fixedDecimalText(value, kDecimals)).value_or(Decimal10());
}

std::optional<Decimal10> Decimal10::parse(std::string_view text) {
  Decimal10 result;
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  int wholeDigits = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros are skipped so that they do not use up the digit limit.
    if (result.whole_ == 0 && c == '0') continue;
    if (++wholeDigits > kMaxWholeDigits) return std::nullopt;
    result.whole_ = result.whole_ * 10 + static_cast<std::uint64_t>(c - '0');
  }
  bool roundUp = false;
  for (std::size_t i = 0; i < fraction.size(); ++i) {
    const char c = fraction[i];
    if (c < '0' || c > '9') return std::nullopt;
    if (i < static_cast<std::size_t>(kDecimals))
      result.fraction_ = result.fraction_ * 10 + static_cast<std::uint64_t>(c - '0');
    else if (i == static_cast<std::size_t>(kDecimals))
      roundUp = c >= '5';
  }
  // A short fraction is scaled up to full units: the 5 in "12.5" becomes 5000000000.
  if (fraction.size() < static_cast<std::size_t>(kDecimals))
    result.fraction_ *= powerOfTen(kDecimals - static_cast<int>(fraction.size()));
  // 0.99999999995 rounds up to a full unit, which moves into the integer part.
  if (roundUp && ++result.fraction_ == kScale) {
    result.fraction_ = 0;
    ++result.whole_;
  }
  // Equality compares the members, so a zero with a sign would differ from a plain zero.
  result.negative_ = negative && !result.isZero();
  return result;
}

double Decimal10::toDouble() const {
  // Reading the full text back rounds once, to the nearest double; adding separately converted
  // parts could round more than once.
  const std::string text = toXml(kDecimals);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::string Decimal10::toXml(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (decimals > kDecimals) decimals = kDecimals;
  const std::uint64_t step = powerOfTen(kDecimals - decimals);
  std::uint64_t whole = whole_;
  // For 12.345 at two places the step is 10^8, and 3450000000 becomes 3500000000, written as "35".
  // At ten places the step is 1 and nothing changes.
  std::uint64_t fraction = (fraction_ + step / 2) / step * step;
  if (fraction == kScale) {
    fraction = 0;
    ++whole;
  }
  std::string text = negative_ && (whole != 0 || fraction != 0) ? "-" : "";
  text += std::to_string(whole);
  if (decimals > 0) {
    std::string digits = std::to_string(fraction);
    // Fill keeps the zeros after the point: 0.05 is stored as 500000000 and needs a tenth digit in
    // front.
    digits.insert(0, static_cast<std::size_t>(kDecimals) - digits.size(), '0');
    text += '.';
    text += digits.substr(0, static_cast<std::size_t>(decimals));
  }
  return text;
}

}  // namespace fiscal
