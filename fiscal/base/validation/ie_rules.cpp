/*
 * Checks a state registration against the layout of its UF. After screening out the exempt word, a
 * missing or unknown UF and stray characters, validateInscricaoEstadual asks layoutFor for the
 * character allowed at each position and the check-digit rules. It then matches the text position
 * by position and lets computeDigit work out one or two digits. Patterns and weights are parallel
 * lists cut by the same split, so an entry missing from either shifts all those after it. The
 * result carries the message, the text as finally checked and the last digit computed.
 */
#include "fiscal/base/validation/ie_rules.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/validation/fiscal_validador.h"

namespace fiscal {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// One check digit: formula letters, modulus and the weight of every position from the left.
// Letters: A adds the tens of each product, B multiplies the sum by 10, C adds 5 + 4 x (value for
// 11), D keeps the remainder, E turns the remainder r into M - r.
struct DigitRule {
  // A, B and C exclude one another, the first found winning. D is never looked up: without E the
  // remainder simply stands.
  std::string_view letters;
  int modulus;
  std::string_view weights;  // blank-separated, one per position
};

// One registration layout of a UF. Patterns, blank-separated, one per position: "0-9" style
// ranges, single characters, comma lists, "DVX" and "DVY" for the two check digits.
struct Layout {
  // Views only, so they must point to text that outlives the layout, as literals do.
  std::string_view patterns;
  DigitRule first;
  std::optional<DigitRule> second;
  // Replaces a result of 11, which E with modulus 11 gives for remainder 0; formula C also adds it
  // into the sum.
  int valueFor11 = 0;
  int valueFor10 = 0;
};

Layout oneDigit(std::string_view patterns, DigitRule first, int valueFor11 = 0) {
  return Layout{patterns, first, std::nullopt, valueFor11, 0};
}

Layout twoDigits(std::string_view patterns, DigitRule first, DigitRule second) {
  return Layout{patterns, first, second, 0, 0};
}

// The closing 0 keeps the check digit out of its own sum.
constexpr DigitRule kMod11Weights9To2{"E", 11, "9 8 7 6 5 4 3 2 0"};
constexpr std::string_view kEightDigitsAndDigit = "0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX";

// Expects single blanks; a double one would yield an empty entry and shift the positions after it.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// May lengthen docto (BA and MT), whatever ajustarTamanho says. Where a branch tests length, it
// sees the text before the caller fills it, so a short one gets no layout. "EX" has no branch and
// ends without a layout too. docto must not be empty, since front() is used.
std::optional<Layout> layoutFor(std::string_view uf, std::string& docto) {
  const std::size_t length = docto.size();
  if (uf == "AC") {
    if (length == 9) return oneDigit("0 1 0-9 0-9 0-9 0-9 0-9 0-9 DVX", kMod11Weights9To2);
    if (length == 13) {
      return twoDigits("0 1 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX DVY",
                       {"E", 11, "4 3 2 9 8 7 6 5 4 3 2 0 0"},
                       DigitRule{"E", 11, "5 4 3 2 9 8 7 6 5 4 3 2 0"});
    }
    return std::nullopt;
  }
  if (uf == "AL")
    return oneDigit("2 4 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"BD", 11, "9 8 7 6 5 4 3 2 0"});
  if (uf == "AP") {
    if (length != 9) return std::nullopt;
    Layout layout = oneDigit("0 3 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"CE", 11, "9 8 7 6 5 4 3 2 0"});
    // Comparing as text is sound because the length is 9 here. Formula C adds 5 below this range
    // and 9 within it; from 030190230 on nothing is added.
    if (docto >= "030170010" && docto <= "030190229") {
      layout.valueFor11 = 1;
    } else if (docto >= "030190230") {
      layout.first.letters = "E";
    }
    return layout;
  }
  if (uf == "AM" || uf == "ES" || uf == "SC" || uf == "SE") {
    return oneDigit(kEightDigitsAndDigit, kMod11Weights9To2);
  }
  if (uf == "BA") {
    // Comes before the modulus is chosen, so that docto[1] is the same digit in both lengths.
    if (length == 8) docto = "0" + docto;
    // Modulus 10 or 11 by the registration's second digit.
    const int modulus =
        docto.size() > 1 && std::string_view("0123458").find(docto[1]) != std::string_view::npos
            ? 10
            : 11;
    // The last digit is computed first and then enters the other sum with weight 2. For 012345663,
    // modulus 10, the sum 77 gives 3 for the last place, and 104 gives 6 for the place before it.
    return twoDigits("0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVY DVX", {"E", modulus, "8 7 6 5 4 3 2 0 0"},
                     DigitRule{"E", modulus, "9 8 7 6 5 4 3 0 2"});
  }
  if (uf == "CE") return oneDigit("0 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX", kMod11Weights9To2);
  if (uf == "DF") {
    return twoDigits("0 7 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX DVY",
                     {"E", 11, "4 3 2 9 8 7 6 5 4 3 2 0 0"},
                     DigitRule{"E", 11, "5 4 3 2 9 8 7 6 5 4 3 2 0"});
  }
  if (uf == "GO") {
    if (length != 9) return std::nullopt;
    // Registrations 20 to 29 are issued besides the older 10, 11 and 15.
    Layout layout = oneDigit(docto.front() == '2' ? "2 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX"
                                                  : "1 0,1,5 0-9 0-9 0-9 0-9 0-9 0-9 DVX",
                             kMod11Weights9To2);
    // Remainder 1 leads to 11 - 1 = 10, which becomes 1 within this range and 0 outside it.
    if (docto >= "101031050" && docto <= "101199979") layout.valueFor10 = 1;
    return layout;
  }
  if (uf == "MA") return oneDigit("1 2 0-9 0-9 0-9 0-9 0-9 0-9 DVX", kMod11Weights9To2);
  if (uf == "MT") {
    if (length == 9) docto = "00" + docto;
    return oneDigit("0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX",
                    {"E", 11, "3 2 9 8 7 6 5 4 3 2 0"});
  }
  if (uf == "MS") return oneDigit("2 8 0-9 0-9 0-9 0-9 0-9 0-9 DVX", kMod11Weights9To2);
  if (uf == "MG") {
    // The two neighbouring weights of 1 allow for the zero that the MG rule inserts after the
    // third digit. For 0623079040081 the products add up to 50 and their tens to 2, so 52 gives 10
    // - 2 = 8.
    return twoDigits("0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX DVY",
                     {"AE", 10, "1 2 1 1 2 1 2 1 2 1 2 0 0"},
                     DigitRule{"E", 11, "3 2 11 10 9 8 7 6 5 4 3 2 0"});
  }
  if (uf == "PA") return oneDigit("1 5 0-9 0-9 0-9 0-9 0-9 0-9 DVX", kMod11Weights9To2);
  if (uf == "PB") return oneDigit("1 6 0-9 0-9 0-9 0-9 0-9 0-9 DVX", kMod11Weights9To2);
  if (uf == "PR") {
    return twoDigits("0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX DVY", {"E", 11, "3 2 7 6 5 4 3 2 0 0"},
                     DigitRule{"E", 11, "4 3 2 7 6 5 4 3 2 0"});
  }
  if (uf == "PE") {
    if (length == 14) {
      return oneDigit("1 8 1-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX",
                      {"E", 11, "5 4 3 2 1 9 8 7 6 5 4 3 2 0"}, 1);
    }
    if (length == 9) {
      return twoDigits("0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX DVY", {"E", 11, "8 7 6 5 4 3 2 0 0"},
                       DigitRule{"E", 11, "9 8 7 6 5 4 3 2 0"});
    }
    return std::nullopt;
  }
  if (uf == "PI") return oneDigit("1 9 0-9 0-9 0-9 0-9 0-9 0-9 DVX", kMod11Weights9To2);
  if (uf == "RJ") {
    return oneDigit("1,7,8,9 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"E", 11, "2 7 6 5 4 3 2 0"});
  }
  if (uf == "RN") {
    if (length == 9) {
      return oneDigit("2 0 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"BD", 11, "9 8 7 6 5 4 3 2 0"});
    }
    if (length == 10) {
      return oneDigit("2 0 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"BD", 11, "10 9 8 7 6 5 4 3 2 0"});
    }
    return std::nullopt;
  }
  if (uf == "RS") {
    return oneDigit("0-4 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"E", 11, "2 9 8 7 6 5 4 3 2 0"});
  }
  if (uf == "RO") {
    if (length == 9) {
      return oneDigit("1-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"E", 11, "0 0 0 6 5 4 3 2 0"}, 1);
    }
    if (length == 14) {
      return oneDigit("0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX",
                      {"E", 11, "6 5 4 3 2 9 8 7 6 5 4 3 2 0"}, 1);
    }
    return std::nullopt;
  }
  // The remainder is the digit itself: 24006628 adds up to 154, and 154 % 9 = 1.
  if (uf == "RR") return oneDigit("2 4 0-9 0-9 0-9 0-9 0-9 0-9 DVX", {"D", 9, "1 2 3 4 5 6 7 8 0"});
  if (uf == "SP") {
    // The check digit is in tenth place; the three digits after it are matched but not weighted.
    if (docto.front() == 'P') {
      return oneDigit("P 0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX 0-9 0-9 0-9",
                      {"D", 11, "0 1 3 4 5 6 7 8 10 0 0 0 0"});
    }
    // The first check digit sits in ninth place and counts in the second sum with weight 4. For
    // 110042490114 the sum 164 leaves 10, taken as 0, and then 125 leaves 4.
    return twoDigits("0-9 0-9 0-9 0-9 0-9 0-9 0-9 0-9 DVX 0-9 0-9 DVY",
                     {"D", 11, "1 3 4 5 6 7 8 10 0 0 0 0"},
                     DigitRule{"D", 11, "3 2 10 9 8 7 6 5 4 3 2 0"});
  }
  if (uf == "TO") {
    if (length == 11) {
      // The third and fourth positions must match their lists but weigh 0.
      return oneDigit("2 9 0,9 1,2,3,9 0-9 0-9 0-9 0-9 0-9 0-9 DVX",
                      {"E", 11, "9 8 0 0 7 6 5 4 3 2 0"});
    }
    return oneDigit(kEightDigitsAndDigit, kMod11Weights9To2);
  }
  return std::nullopt;
}

bool matchesPattern(char c, std::string_view pattern) {
  if (pattern == "DVX" || pattern == "DVY") return isDigit(c);
  if (pattern.find(',') != std::string_view::npos) {
    std::size_t pos = 0;
    while (pos <= pattern.size()) {
      const std::size_t end = std::min(pattern.find(',', pos), pattern.size());
      if (pattern.substr(pos, end - pos) == std::string_view(&c, 1)) return true;
      pos = end + 1;
    }
    return false;
  }
  // A list such as "0,9" is also three characters long; the hyphen in the middle is what marks a
  // range.
  if (pattern.size() == 3 && pattern[1] == '-') return c >= pattern[0] && c <= pattern[2];
  return pattern == std::string_view(&c, 1);
}

int computeDigit(std::string_view docto, const DigitRule& rule, int valueFor11, int valueFor10) {
  const std::vector<std::string_view> weights = split(rule.weights);
  int sum = 0;
  int tens = 0;
  for (std::size_t i = 0; i < docto.size() && i < weights.size(); ++i) {
    // Skips the leading P of an SP registration while its weight entry is still consumed, which
    // keeps the positions aligned.
    if (!isDigit(docto[i])) continue;
    int weight = 0;
    for (char w : weights[i])
      weight = weight * 10 + (w - '0');
    const int product = (docto[i] - '0') * weight;
    sum += product;
    tens += product / 10;
  }
  const auto has = [&rule](char letter) {
    return rule.letters.find(letter) != std::string_view::npos;
  };
  if (has('A')) {
    sum += tens;
  } else if (has('B')) {
    // Since 10 is -1 modulo 11, this gives 11 minus the remainder directly, with 0 staying 0: a
    // sum of 14 leads to 140 % 11 = 8.
    sum *= 10;
  } else if (has('C')) {
    sum += 5 + 4 * valueFor11;
  }
  int digit = sum % rule.modulus;
  if (has('E')) digit = rule.modulus - digit;
  // Also covers modulus 10 with E, where remainder 0 gives 10 - 0 = 10.
  if (digit == 10) digit = valueFor10;
  if (digit == 11) digit = valueFor11;
  return digit;
}

}  // namespace

IEValidation validateInscricaoEstadual(std::string_view docto, std::string_view uf,
                                       bool ajustarTamanho, bool exibeDigitoCorreto) {
  IEValidation result;
  result.docto = std::string(docto);
  const std::string upper = upperAscii(trimText(docto));
  // Accepted in any case and before the UF is looked at; the returned text stays as it was given.
  if (upper == "ISENTO") return result;

  if (uf.empty()) {
    result.message = "Informe a UF no campo Complemento";
    return result;
  }
  if (!IsValidUF(uf)) {
    result.message = "UF inválido: " + std::string(uf);
    return result;
  }
  // The length test guards front(). P is let through here for every UF, and the patterns then
  // refuse it outside SP.
  if (docto.size() < 2 || !(isDigit(docto.front()) || docto.front() == 'P') ||
      !IsAllDigits(docto.substr(1))) {
    result.message = "Caracteres inválidos na Inscrição Estadual";
    return result;
  }

  // A reference, so zeros added by layoutFor or by the filling below appear in the returned text.
  std::string& registration = result.docto;
  const std::optional<Layout> layout = layoutFor(uf, registration);
  const std::vector<std::string_view> patterns =
      layout ? split(layout->patterns) : std::vector<std::string_view>{};
  const std::size_t expected = patterns.size();
  if (ajustarTamanho && registration.size() < expected) {
    registration = FitRightAligned(registration, static_cast<int>(expected), U'0');
  }

  std::string message = [&]() -> std::string {
    // No layout means expected is 0, so an unsupported length is reported here as well.
    if (expected == 0 || registration.size() != expected) {
      return "Tamanho Inválido, esperado " + std::to_string(expected) +
             " caracteres, foram digitados somente " + std::to_string(registration.size()) +
             " caracteres, verifique";
    }
    int informedX = 0;
    int informedY = 0;
    for (std::size_t i = 0; i < expected; ++i) {
      // Every position has to match before a digit is computed, so the informed digits read below
      // are known to be digits.
      if (!matchesPattern(registration[i], patterns[i])) {
        return "Dígito " + std::to_string(i + 1) + " deveria ser " + std::string(patterns[i]) + " ";
      }
      if (patterns[i] == "DVX") informedX = registration[i] - '0';
      if (patterns[i] == "DVY") informedY = registration[i] - '0';
    }
    const auto check = [&](const DigitRule& rule, int informed) -> std::string {
      const int digit = computeDigit(registration, rule, layout->valueFor11, layout->valueFor10);
      // Overwritten by the second check, so it holds the digit that failed or, on success, the
      // last one.
      result.digitoCalculado = std::to_string(digit);
      if (digit == informed) return {};
      std::string text = "Dígito verificador inválido.";
      if (exibeDigitoCorreto) text += ".. Calculado: " + result.digitoCalculado;
      return text;
    };
    // The second digit is checked only if the first is right, as its sum usually includes the
    // first.
    std::string firstMessage = check(layout->first, informedX);
    if (!firstMessage.empty() || !layout->second) return firstMessage;
    return check(*layout->second, informedY);
  }();

  if (!message.empty()) {
    result.message = "Insc.Estadual inválida para " + std::string(uf) + " " + message;
  }
  return result;
}

}  // namespace fiscal
