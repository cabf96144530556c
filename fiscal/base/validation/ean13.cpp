/*
 * Computes the last digit of an EAN-13 from its first twelve and validates a full code by
 * recomputing it.
 */
#include "fiscal/base/validation/ean13.h"

#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

std::string EAN13CheckDigit(std::string_view text) {
  const std::string body = FitRightAligned(trimText(text), 12, U'0');
  if (!IsAllDigits(body) || body.size() != 12) return {};
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i)
    sum += (body[i] - '0') * (i % 2 == 1 ? 3 : 1);  // positions 2, 4, .. 12 weigh 3
  // The outer remainder turns 10 into 0 when the sum is already a multiple of ten.
  return std::string(1, static_cast<char>('0' + (10 - sum % 10) % 10));
}

bool IsValidEAN13(std::string_view text) {
  // Equal character and byte counts mean single-byte characters, so byte positions match
  // characters.
  if (utf8::length(text) != 13 || text.size() != 13) return false;
  const std::string digit = EAN13CheckDigit(text.substr(0, 12));
  return !digit.empty() && text[12] == digit[0];
}

}  // namespace fiscal
