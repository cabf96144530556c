/*
 * Formats Brazilian document numbers, postal codes and phone numbers for display. Most functions
 * clean or pad their input, choose a pattern and hand both to ApplyDigitMask, where each asterisk
 * takes one character and other pattern characters are copied. State registrations get their
 * pattern from IEMaskForUF, phone numbers from their digit count.
 */
#include "fiscal/base/masks.h"

#include <cstddef>
#include <string>

#include "fiscal/base/utf8.h"
#include "fiscal/base/validation_text.h"

namespace fiscal {
namespace vt = validation_text;

namespace {

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string keepLettersDigits(std::string_view text) {
  std::string out;
  for (char c : text)
    if (vt::isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) out += c;
  return out;
}

}  // namespace

// Fills from the right: "123" in "**-**" gives "01-23". Missing characters become zeros, and input
// longer than the pattern loses its leftmost ones. Working on code points lets a multi-byte
// character take one place.
std::string ApplyDigitMask(std::string_view value, std::string_view mask) {
  const std::u32string source = utf8::toCodePoints(vt::trim(value));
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
  return ApplyDigitMask(vt::fitRightAligned(vt::keepDigits(text), 11, '0'), "***.***.***-**");
}

std::string MaskCNPJ(std::string_view text) {
  return ApplyDigitMask(vt::fitRightAligned(vt::keepDigits(text), 14, '0'), "**.***.***/****-**");
}

std::string MaskCNPJOrCPF(std::string_view text) {
  const std::string digits = vt::keepDigits(text);
  if (digits.empty()) return {};
  // Only exactly 14 digits choose the CNPJ layout; any other count is shown as a CPF.
  return digits.size() == 14 ? MaskCNPJ(digits) : MaskCPF(digits);
}

std::string MaskCheque(std::string_view text) {
  return ApplyDigitMask(vt::fitRightAligned(vt::trim(text), 7, '0'), "******-*");
}

std::string MaskPIS(std::string_view text) {
  return ApplyDigitMask(vt::fitRightAligned(vt::trim(text), 11, '0'), "**.*****.***.*");
}

std::string MaskSuframa(std::string_view text) {
  return std::string(text);
}

std::string MaskCEP(std::string_view text) {
  std::string digits = vt::keepDigits(text);
  if (digits.size() < 5) digits = vt::fitRightAligned(digits, 5, '0');
  if (digits.size() == 5) {
    // Up to five digits are taken as the front part of the code: "1310" becomes "01310", then
    // "01310000", shown as "01310-000". Six or more are fitted to eight places instead.
    digits += "000";
  } else {
    digits = vt::fitRightAligned(digits, 8, '0');
  }
  return ApplyDigitMask(digits, "*****-***");
}

// An int drops a leading zero, which the padding restores: 1310100 gives "01310-100".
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
  if (state == "PE") return length < 10 ? "*******-**" : "**.*.***.*******-*";
  if (state == "RJ") return "**.***.**-*";
  if (state == "RN") return length < 10 ? "**.***.***-*" : "**.*.***.***-*";
  if (state == "RS") return "***/*******";
  if (state == "RO") return length < 14 ? "***.*****-*" : "*************-*";
  if (state == "SC") return "***.***.***";
  if (state == "SP") {
    // The length test comes first because front() on empty text is undefined.
    return length >= 2 && registration.front() == 'P' ? "*-********.*/***" : "***.***.***.***";
  }
  if (state == "TO") return length == 11 ? "**.**.******-*" : "**.***.***-*";
  // An unlisted state gets asterisks alone, so no punctuation is inserted.
  return std::string(length, '*');
}

std::string MaskIE(std::string_view registration, std::string_view uf) {
  // Returned as given; the mask would otherwise spread the letters of the word over the number's
  // places.
  if (upperAscii(vt::trim(registration)) == "ISENTO") return std::string(registration);
  return ApplyDigitMask(keepLettersDigits(registration), IEMaskForUF(registration, uf));
}

std::string MaskPhone(std::string_view number, std::string_view areaCode) {
  std::string digits = vt::keepDigits(number);
  const bool beganWithZero = !digits.empty() && digits.front() == '0';
  digits = vt::stripLeadingZeros(digits);
  if (digits.empty() || digits == "0") return {};
  // Kept without the area code, for the "00" test below.
  const std::string significant = digits;
  if (digits.size() <= 9 && !areaCode.empty()) {
    digits = utf8::left(areaCode, 2) + digits;
  }
  if (digits.size() > 12) {
    // Drops zeros dialled after the first two digits: "55011987654321" becomes 13 digits and shows
    // as "+55(11)98765-4321".
    digits = digits.substr(0, 2) + vt::stripLeadingZeros(digits.substr(2));
  }
  const std::size_t count = digits.size();
  std::string_view mask = "****-****";
  if (count == 9) {
    mask = "*****-****";
  } else if (count == 10) {
    // "08001234567" arrives here as "8001234567". The pattern has eleven places, so the fill puts
    // the stripped zero back: "0800-123-4567".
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
