#pragma once
// Exact money: a signed count of ten-thousandths (four decimals), as the document model keeps
// money. No implicit construction from double: use fromDouble, which takes the double's decimal
// value and rounds halves away from zero.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fiscal {

class Money {
 public:
  static constexpr int kDecimals = 4;
  static constexpr std::int64_t kScale = 10000;

  constexpr Money() = default;

  // From ten-thousandths: fromUnits(12345) is 1.2345.
  static constexpr Money fromUnits(std::int64_t units) { return Money(units); }
  // From whole currency units.
  static constexpr Money fromInteger(std::int64_t value) { return Money(value * kScale); }
  // The double's shortest decimal value rounded to four decimals, halves away from zero;
  // a non-finite or out-of-range double gives zero.
  static Money fromDouble(double value);
  // Plain decimal text with "." ("-12.3456", "7", "0.5"); more than four decimals round half away
  // from zero. nullopt for anything else, thousands separators included.
  static std::optional<Money> parse(std::string_view text);

  template <typename T>
  Money(T) = delete;  // no conversion from arithmetic types: say which one you mean

  constexpr std::int64_t units() const { return units_; }
  double toDouble() const { return static_cast<double>(units_) / kScale; }
  constexpr bool isZero() const { return units_ == 0; }

  // Rounded to `decimals` (0..4) places, halves away from zero.
  Money rounded(int decimals) const;
  // Cut toward zero at `decimals` (0..4) places.
  Money truncated(int decimals) const;

  // XML text: "." decimal point, no thousands separator, exactly `decimals` (0..4) places,
  // rounded half away from zero ("1234.50").
  std::string toXml(int decimals = 2) const;

  // `this` times a factor (a quantity, a rate), computed on decimal values and rounded once to
  // `decimals` (0..4) places, halves away from zero: times(f, 2) is not times(f).rounded(2),
  // which rounds twice (1.39 x 0.205 = 0.28495: 0.28, not 0.2850 and then 0.29).
  Money times(double factor, int decimals = 4) const;

  constexpr Money operator-() const { return Money(-units_); }
  constexpr Money& operator+=(Money other) {
    units_ += other.units_;
    return *this;
  }
  constexpr Money& operator-=(Money other) {
    units_ -= other.units_;
    return *this;
  }
  friend constexpr Money operator+(Money a, Money b) { return Money(a.units_ + b.units_); }
  friend constexpr Money operator-(Money a, Money b) { return Money(a.units_ - b.units_); }
  friend constexpr auto operator<=>(Money a, Money b) = default;
  friend constexpr bool operator==(Money a, Money b) = default;

 private:
  constexpr explicit Money(std::int64_t units) : units_(units) {}
  std::int64_t units_ = 0;
};

}  // namespace fiscal
