/*
 * Turns raw document numbers into their display form. A masking function brings its text to a
 * known shape, by keeping the digits, filling to a width or choosing a pattern from the UF or the
 * digit count, and passes it with the pattern to ApplyDigitMask, which writes the two together.
 * MaskSuframa skips that and answers its text as given. No state is kept between calls.
 */
#include "fiscal/base/validation/masks.h"

#include <cstddef>
#include <string>

#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {}  // namespace

// Works on code points, so one accented letter fills one "*" and not two. "1234" in "**-***" gives
// "01-234": the last three characters go behind the hyphen, then '1', then a '0' for the star left
// over.
std::string ApplyDigitMask(std::string_view value, std::string_view mask) {
  const std::u32string source = utf8::toCodePoints(trimText(value));
  const std::u32string pattern = utf8::toCodePoints(mask);
  std::u32string result(pattern.size(), U' ');
  std::size_t remaining = source.size();
  for (std::size_t i = pattern.size(); i-- > 0;) {
    if (pattern[i] == U'*') {
      result[i] = remaining > 0 ? source[--remaining] : U'0';
    } else {
      result[i] = pattern[i];
    }
  }
  return utf8::fromCodePoints(result);
}

std::string MaskCPF(std::string_view text) {
  return ApplyDigitMask(FitRightAligned(KeepDigits(text), 11, U'0'), "***.***.***-**");
}

std::string MaskCNPJ(std::string_view text) {
  return ApplyDigitMask(FitRightAligned(KeepDigits(text), 14, U'0'), "**.***.***/****-**");
}

std::string MaskCNPJOrCPF(std::string_view text) {
  const std::string digits = KeepDigits(text);
  if (digits.empty()) return {};
  // A count other than 14 goes to MaskCPF: 9 digits are filled to 11, and of 12 digits the last is
  // dropped.
  return digits.size() == 14 ? MaskCNPJ(digits) : MaskCPF(digits);
}

std::string MaskCheque(std::string_view text) {
  return ApplyDigitMask(FitRightAligned(trimText(text), 7, U'0'), "******-*");
}

std::string MaskPIS(std::string_view text) {
  return ApplyDigitMask(FitRightAligned(trimText(text), 11, U'0'), "**.*****.***.*");
}

std::string MaskSuframa(std::string_view text) {
  return std::string(text);
}

std::string MaskCEP(std::string_view text) {
  std::string digits = KeepDigits(text);
  // Fewer than five digits count as a prefix without its zeros: "1310" becomes "01310", then
  // "01310000" and finally "01310-000". Six or seven digits are filled to eight instead, so
  // "1310100" gives "01310-100".
  if (digits.size() < 5) digits = FitRightAligned(digits, 5, U'0');
  if (digits.size() == 5) {
    digits += "000";
  } else {
    digits = FitRightAligned(digits, 8, U'0');
  }
  return ApplyDigitMask(digits, "*****-***");
}

std::string MaskCEPInt(int cep) {
  return MaskCEP(std::to_string(cep));
}

std::string IEMaskForUF(std::string_view registration, std::string_view uf) {
  const std::size_t length = utf8::length(registration);
  const std::string state = upperAscii(uf);
  if (state == "AC") return "**.***.***/***-**";
  if (state == "AL" || state == "AP" || state == "ES" || state == "MA" || state == "PI")
    return "*********";
  if (state == "AM" || state == "GO" || state == "MS" || state == "SE") return "**.***.***-*";
  if (state == "BA") return "*******-**";
  if (state == "CE" || state == "PB" || state == "RR") return "********-*";
  if (state == "DF") return "***********-**";
  if (state == "MT") return "**********-*";
  if (state == "MG") return "***.***.***/****";
  if (state == "PA") return "**-******-*";
  if (state == "PR") return "***.*****-**";
  // The length separates two layouts of one state: nine characters take the short pattern, ten or
  // more the long one.
  if (state == "PE") return length < 10 ? "*******-**" : "**.*.***.*******-*";
  if (state == "RJ") return "**.***.**-*";
  if (state == "RN") return length < 10 ? "**.***.***-*" : "**.*.***.***-*";
  if (state == "RS") return "***/*******";
  if (state == "RO") return length < 14 ? "***.*****-*" : "*************-*";
  if (state == "SC") return "***.***.***";
  if (state == "SP") {
    return length >= 2 && registration.front() == 'P' ? "*-********.*/***" : "***.***.***.***";
  }
  if (state == "TO") return length == 11 ? "**.**.******-*" : "**.***.***-*";
  return std::string(length, '*');
}

std::string MaskIE(std::string_view registration, std::string_view uf) {
  if (upperAscii(trimText(registration)) == "ISENTO") return std::string(registration);
  // Letters are kept so that the 'P' of an SP registration can fill the first star of its 13-star
  // pattern.
  return ApplyDigitMask(KeepLettersDigits(registration), IEMaskForUF(registration, uf));
}

std::string MaskPhone(std::string_view number, std::string_view areaCode) {
  std::string digits = KeepDigits(number);
  // Noted before the zeros go: "08001234567" is left with the 10 digits "8001234567", "00" follows
  // the first of them, and the 11-star mask chosen for that case fills the zero in again, giving
  // "0800-123-4567".
  const bool beganWithZero = !digits.empty() && digits.front() == '0';
  digits = StripLeadingZeros(digits);
  if (digits.empty() || digits == "0") return {};
  const std::string significant = digits;
  if (digits.size() <= 9 && !areaCode.empty()) {
    digits = utf8::left(areaCode, 2) + digits;
  }
  if (digits.size() > 12) {
    // The first two digits stay and the zeros behind them go: "5501187654321" becomes
    // "551187654321", shown as "+55(11)8765-4321".
    digits = digits.substr(0, 2) + StripLeadingZeros(digits.substr(2));
  }
  const std::size_t count = digits.size();
  std::string_view mask = "****-****";
  if (count == 9) {
    mask = "*****-****";
  } else if (count == 10) {
    mask = beganWithZero && significant.substr(1, 2) == "00" ? "****-***-****" : "(**)****-****";
  } else if (count == 11) {
    mask = "(**)*****-****";
  } else if (count == 12) {
    mask = "+**(**)****-****";
  } else if (count >= 13) {
    mask = "+**(**)*****-****";
  }
  return ApplyDigitMask(digits, mask);
}

}  // namespace fiscal
