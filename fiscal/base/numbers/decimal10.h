#pragma once
// An exact decimal with ten places, as the NF-e writes its unit values and sugar-cane quantities:
// up to 11 integer digits and 10 decimals, more than a double keeps (about 15 significant
// digits). No implicit construction from double: use fromDouble or parse.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fiscal {

class Decimal10 {
 public:
  static constexpr int kDecimals = 10;

  constexpr Decimal10() = default;

  // The double's shortest decimal value rounded to ten places, halves away from zero; a
  // non-finite or out-of-range double gives zero.
  static Decimal10 fromDouble(double value);
  // Plain decimal text with "." ("-12.5", "7", ".5"); more than ten decimals round half away from
  // zero. nullopt for anything else and for more than 18 integer digits.
  static std::optional<Decimal10> parse(std::string_view text);

  template <typename T>
  Decimal10(T) = delete;  // no conversion from arithmetic types: say which one you mean

  // The nearest double.
  double toDouble() const;
  constexpr bool isZero() const { return whole_ == 0 && fraction_ == 0; }
  constexpr bool isWhole() const { return fraction_ == 0; }

  // "." decimal point, no thousands separator, exactly `decimals` (0..10) places, rounded half
  // away from zero ("12.5000000000").
  std::string toXml(int decimals = kDecimals) const;

  friend constexpr bool operator==(const Decimal10&, const Decimal10&) = default;

 private:
  bool negative_ = false;       // never set for zero
  std::uint64_t whole_ = 0;     // the integer part
  std::uint64_t fraction_ = 0;  // the decimals, in units of 10^-10
};

}  // namespace fiscal
