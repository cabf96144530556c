/*
 * Checks how raw digits turn into the punctuated text shown for Brazilian tax documents, state
 * registrations, postal codes and phone numbers. Each test walks a table of inputs and expected
 * texts and traces the row, so a failure names its input. The rows pin what decides the layout:
 * the count of digits, the length of the text, the state or the area code. They also pin which
 * inputs are filled up with zeros and which come back untouched or empty.
 */
#include "fiscal/base/validation/masks.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

// Each asterisk takes one character, so "123" against four of them is padded to 0123 and shown as
// 01-23, and an empty value still yields zeros. Outer blanks are dropped before the fill. The
// "ação" row shows that characters are counted and not bytes: its four letters take six bytes in
// UTF-8.
TEST(Masks, ApplyDigitMaskFillsFromTheRight) {
  const struct {
    const char* value;
    const char* mask;
    const char* shown;
  } cases[] = {
      {"123", "**-**", "01-23"},
      {"12345", "**-**", "23-45"},  // surplus leading characters are
                                    // dropped
      {" 1234 ", "**-**", "12-34"},
      {"", "*-*", "0-0"},
      {"ação", "**-**", "aç-ão"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ApplyDigitMask(c.value, c.mask), c.shown);
  }
}

// Overlong documents lose digits at the end, the opposite of ApplyDigitMask. MaskCNPJOrCPF uses
// the CNPJ layout for 14 digits; 13 digits get the CPF layout, so 1122233300018 is cut to
// 11222333000 and shown as 112.223.330-00. A CEP of four digits is padded left to five and then
// right to eight, while seven digits gain a single left zero. The integer form restores the
// leading zero a number cannot hold.
TEST(Masks, DocumentMasks) {
  const struct {
    const char* name;
    // Holds a finished result: the mask calls run while the table is built, so an exception from
    // one of them ends the test before a row is traced.
    std::string shown;
    const char* expected;
  } cases[] = {
      {"CPF", MaskCPF("11144477735"), "111.444.777-35"},
      {"CPF of one digit", MaskCPF("1"), "000.000.000-01"},
      {"CPF punctuated", MaskCPF("111.444.777-35"), "111.444.777-35"},
      {"CPF too long keeps its first 11", MaskCPF("111444777351"), "111.444.777-35"},
      {"CNPJ", MaskCNPJ("11222333000181"), "11.222.333/0001-81"},
      {"CNPJ short", MaskCNPJ("1222333000128"), "01.222.333/0001-28"},
      {"CNPJ or CPF empty", MaskCNPJOrCPF(""), ""},
      {"CNPJ or CPF no digits", MaskCNPJOrCPF("-./"), ""},
      {"CNPJ or CPF, 14 digits", MaskCNPJOrCPF("11.222.333/0001-81"), "11.222.333/0001-81"},
      {"CNPJ or CPF, 13 digits", MaskCNPJOrCPF("1122233300018"), "112.223.330-00"},
      {"CNPJ or CPF, 11 digits", MaskCNPJOrCPF("11144477735"), "111.444.777-35"},
      {"cheque", MaskCheque("1234560"), "123456-0"},
      {"cheque short", MaskCheque(" 560 "), "000056-0"},
      {"PIS", MaskPIS("12056432546"), "12.05643.254.6"},
      {"PIS short", MaskPIS("2056432546"), "02.05643.254.6"},
      {"SUFRAMA unchanged", MaskSuframa(" 101010109 "), " 101010109 "},
      {"CEP", MaskCEP("01310100"), "01310-100"},
      {"CEP of four digits", MaskCEP("1234"), "01234-000"},
      {"CEP of five digits", MaskCEP("12345"), "12345-000"},
      {"CEP of seven digits", MaskCEP("1234567"), "01234-567"},
      {"CEP of nine digits keeps its first 8", MaskCEP("123456789"), "12345-678"},
      {"CEP punctuated", MaskCEP("01310-100"), "01310-100"},
      {"CEP integer", MaskCEPInt(1310100), "01310-100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shown, c.expected);
  }
}

// Some states have two layouts, told apart by length: PE with 9 or 14 characters, RN with 9 or 10,
// RO with 9 or 14, TO with 9 or 11. SP has a separate one for a registration that starts with P.
// The state code may be in lower case. In the punctuated PE row the ten characters select the long
// layout, which is then filled with the nine digits only, hence the five zeros in front.
TEST(Masks, StateRegistration) {
  const struct {
    const char* registration;
    const char* uf;
    const char* shown;
  } cases[] = {
      {"0100482300112", "AC", "01.004.823/001-12"},
      {"240000048", "AL", "240000048"},
      {"043412343", "am", "04.341.234-3"},
      {"123456748", "BA", "1234567-48"},
      {"060000015", "CE", "06000001-5"},
      {"0730000100109", "DF", "07300001001-09"},
      {"00130000019", "MT", "0013000001-9"},
      {"0623079040081", "MG", "062.307.904/0081"},
      {"159999995", "PA", "15-999999-5"},
      {"1234567850", "PR", "123.45678-50"},
      {"032141840", "PE", "0321418-40"},
      {"18100000000012", "PE", "18.1.000.0000001-2"},
      {"78123451", "RJ", "78.123.45-1"},
      {"200400401", "RN", "20.040.040-1"},
      {"2004004010", "RN", "20.0.400.401-0"},
      {"2243658792", "RS", "224/3658792"},
      {"101123455", "RO", "101.12345-5"},
      {"00000000625213", "RO", "0000000062521-3"},
      {"251040542", "SC", "251.040.542"},
      {"110042490114", "SP", "110.042.490.114"},
      {"P012345678901", "SP", "P-01234567.8/901"},
      {"29010227836", "TO", "29.01.022783-6"},
      {"012345679", "TO", "01.234.567-9"},
      {"123", "EX", "123"},
      {"110.042.490.114", "SP", "110.042.490.114"},
      // The mask is chosen by the length of the text as given, punctuation included.
      {"0321418-40", "PE", "00.0.000.3214184-0"},
      {"isento", "SP", "isento"},
      {" Isento ", "MG", " Isento "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.registration);
    EXPECT_EQ(MaskIE(c.registration, c.uf), c.shown);
  }
}

// The number of digits left after dropping leading zeros decides the layout, with 0800 numbers
// kept apart: 8 or 9 digits are a bare number, more carry an area code, and 55 in front of that
// becomes +55. The areaCode argument is added only to a number without its own, and a number that
// is empty or all zeros gives an empty text even with an area code. Short numbers are padded to
// eight digits, 123 to 0000-0123.
TEST(Masks, Phone) {
  const struct {
    const char* number;
    const char* areaCode;
    const char* shown;
  } cases[] = {
      {"0800 123 4567", "", "0800-123-4567"},
      {"(011) 3333-4444", "", "(11)3333-4444"},
      {"99999-8888", "11", "(11)99999-8888"},
      {"3333-4444", "11", "(11)3333-4444"},
      {"3333-4444", "", "3333-4444"},
      {"99999-8888", "", "99999-8888"},
      {"11 99999-8888", "", "(11)99999-8888"},
      {"+55 11 3333-4444", "", "+55(11)3333-4444"},
      {"+55 11 99999-8888", "", "+55(11)99999-8888"},
      {"55 011 99999-8888", "", "+55(11)99999-8888"},  // zeros after the country code dropped
      {"123", "", "0000-0123"},
      {"", "11", ""},
      {"000", "11", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(MaskPhone(c.number, c.areaCode), c.shown);
  }
}

}  // namespace
}  // namespace fiscal
