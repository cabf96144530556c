/*
 * Checks the text, number, identifier and date routines of the library, which need neither
 * database nor dialogs. Most tests walk a table of inputs and expected results, with SCOPED_TRACE
 * naming the row that fails. The tables concentrate on the edges: text longer than its width,
 * accented characters, binary fractions, missing parts and leap years. Identifiers are also
 * compared with the fiscal validators, so that both parts of the program agree. Dates come from a
 * fixed clock or from constants, so the day of the run does not matter.
 */
#include "app/routines/library_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/validation/fiscal_validador.h"

namespace app {
namespace {

using fiscal::DateTime;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Dereferences the result unchecked, so it must be given dates that exist.
DateTime date(int year, unsigned month, unsigned day) {
  return *DateTime::fromDate(year, month, day);
}

// Widths count characters, not UTF-8 bytes: "ã" at width 3 gets two zeros although it takes two
// bytes. Text too long for its width stays whole, except in CompletaInterrogacao, which cuts
// "abcdef" at 4 to "abcd".
TEST(LibraryText, FillsNeverCut) {
  const struct {
    const char* name;
    std::string result;
    const char* expected;
  } cases[] = {
      {"zeros around blanks", ZerosEsquerda("  12 ", 5), "00012"},
      {"zeros, longer text whole", ZerosEsquerda("123456", 5), "123456"},
      {"zeros count characters", ZerosEsquerda("ã", 3), "00ã"},
      {"spaces mode 0", CompletaEspacos("ab", 0, 4), "  ab"},
      {"spaces mode 1", CompletaEspacos("ab", 1, 4), "ab  "},
      {"spaces mode 2", CompletaEspacos("ab", 2, 4), "ab"},
      {"spaces, longer text whole", CompletaEspacos("abcdef", 0, 4), "abcdef"},
      {"question marks pad", CompletaInterrogacao("abc", 5), "abc??"},
      {"question marks cut", CompletaInterrogacao("abcdef", 4), "abcd"},
      {"question marks on accents", CompletaInterrogacao("çã", 3), "çã?"},
      {"digits of a CNPJ", SomenteNumeros("11.222.333/0001-81"), "11222333000181"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result, c.expected);
  }
}

TEST(LibraryText, TruncaDecimaisCutsTheDecimalValueTowardZero) {
  const struct {
    double value;
    int decimals;
    const char* expected;
  } cases[] = {
      {2.679, 2, "2.6700"},
      {-2.679, 2, "-2.6700"},
      {5, 2, "5.0000"},
      {2.67, 2, "2.6700"},       // binary 2.66999...: not cut to 2.66
      {0.0000015, 2, "0.0000"},  // an exponent text is never cut into garbage
      {123456789012.999, 0, "123456789012.0000"},
      {1.23456789, 6, "1.2346"},  // above four decimals money rounds at the fourth
      {-0.001, 2, "0.0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Four decimals are printed to show the cut and the money type's own rounding. 1.23456789 cut
    // at six gives 1.234567, which money then holds as 1.2346; -0.001 cut at two gives zero
    // without a minus sign.
    EXPECT_EQ(TruncaDecimais(c.value, c.decimals).toXml(4), c.expected);
  }
}

TEST(LibraryText, NumberTexts) {
  EXPECT_EQ(FormataValorAlinhado(3.456, 2, 8), "    3,46");
  // The double nearest to -2.675 lies slightly closer to zero, so rounding its binary value would
  // give -2,67. The expected -2,68 requires rounding the decimal value, half away from zero. Width
  // 0 adds no blanks.
  EXPECT_EQ(FormataValorAlinhado(-2.675, 2, 0), "-2,68");
  EXPECT_EQ(FormataValorAlinhado(1234.5, 0, 6), "  1235");
  const struct {
    // Three decimals, filled with zeros to nine characters before the thousands point goes in:
    // 12.5 becomes 00012,500 and then 00.012,500. A minus sign takes one of the nine places, so
    // -1234.5 gets no zero.
    double value;
    const char* text;
  } volumes[] = {
      {1234.5, "01.234,500"},
      {12.5, "00.012,500"},
      {12345.678, "12.345,678"},  // exactly nine characters
      {-1234.5, "-1.234,500"},
      // Wider: every digit, the integer part grouped by thousands.
      {123456.789, "123.456,789"},
      {12345678.9, "12.345.678,900"},
      {1234567, "1.234.567,000"},
      {-12345.5, "-12.345,500"},
  };
  for (const auto& v : volumes) {
    SCOPED_TRACE(v.value);
    EXPECT_EQ(FormataEncerrante(v.value), v.text);
  }
  // 30 percent added gives 1 + 0.30, and taken off gives 1 - 0.30. An unknown letter gives 0 and
  // no error, so a price multiplied by it becomes zero. EXPECT_EQ compares the doubles exactly.
  EXPECT_EQ(FatorMargem("P", 30), 1.3);
  EXPECT_EQ(FatorMargem("N", 30), 0.7);
  EXPECT_EQ(FatorMargem("X", 30), 0);
}

TEST(LibraryText, Captions) {
  EXPECT_EQ(RemoveEComercial("&Arquivo"), "Arquivo");
  EXPECT_EQ(RemoveEComercial("Gerar NFe"), "Gerar NFe");
  EXPECT_EQ(RemoveEComercial("-"), "-");
  // Both ampersands go, so the blanks on either side of them meet and two remain.
  EXPECT_EQ(RemoveEComercial("Salvar && Sair"), "Salvar  Sair");
  EXPECT_EQ(SubstituiCaractere("a,b,ç", U',', "; "), "a; b; ç");
  EXPECT_EQ(SubstituiCaractere("ação", U'ç', "c"), "acão");
}

TEST(LibraryText, CampoDataReadsThePartsOfAPaymentTerm) {
  // Indexed by n. Parts count from 1, so 1 to 3 give 30, 60 and 90; 0 and 4 lie outside the term
  // and give the last part.
  const int expected[] = {90, 30, 60, 90, 90};
  for (int n = 0; n <= 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(CampoData("30/60/90", n), expected[n]);
  }
  // An empty part is an error and does not read as zero days.
  EXPECT_THAT([] { CampoData("30//90", 2); },
              ThrowsMessage<fiscal::EConvertError>(HasSubstr("is not a valid integer value")));
  EXPECT_THAT([] { CampoData("30/x", 2); }, ThrowsMessage<fiscal::EConvertError>(HasSubstr("'x'")));
}

TEST(LibraryText, IdentifierCheckDigits) {
  const struct {
    const char* text;
    // Both answers are checked for each text, so a valid CNPJ must also fail as a CPF, and the
    // reverse.
    bool cnpj;
    bool cpf;
  } cases[] = {
      {"11222333000181", true, false},
      {"11.222.333/0001-81", true, false},
      {"11222333000182", false, false},   // second check digit wrong
      {"11222333000191", false, false},   // first check digit wrong
      {"1122233300018", false, false},    // one digit short
      {"112223330001811", false, false},  // one digit too many
      {"52998224725", false, true},
      {"529.982.247-25", false, true},
      {"529 982 247 25", false, true},
      {"52998224726", false, false},
      {"5299822472A", false, false},  // letters answer false, never throw
      {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValidaCNPJ(c.text), c.cnpj);
    EXPECT_EQ(ValidaCPF(c.text), c.cpf);
    // The fiscal validator decides the same on the same text; only blanks inside the number,
    // which the order screens let through, are refused there.
    if (std::string_view(c.text).find(' ') != std::string_view::npos) continue;
    EXPECT_EQ(fiscal::CNPJErrorText(c.text).empty(), c.cnpj);
    EXPECT_EQ(fiscal::CPFErrorText(c.text).empty(), c.cpf);
  }
}

TEST(LibraryText, Gtin) {
  // With weights 1 and 3 in turn, 7 + 24 + 9 = 40 is already a multiple of ten, so the check digit
  // is 0 and the 7 below is wrong.
  EXPECT_TRUE(ValidaGTIN("7890000000000"));
  EXPECT_FALSE(ValidaGTIN("7890000000007"));
  EXPECT_TRUE(ValidaGTIN("7891000315507"));
  // The code above without its last digit. Read as twelve digits its weights begin with 3, the sum
  // is 83 and the check digit would be 7, but it ends in 0.
  EXPECT_FALSE(ValidaGTIN("789100031550"));
}

TEST(LibraryText, Dates) {
  const DateTime afternoon = *DateTime::fromParts({2024, 2, 10, 15, 30, 0, 0});
  const fiscal::FixedClock clock(afternoon);
  EXPECT_EQ(DataAtual(clock), date(2024, 2, 10));
  EXPECT_EQ(HoraAtual(clock).parts().hour, 15U);
  // First and last day of the month change the day alone; the time 15:30 is kept.
  EXPECT_EQ(PrimeiroDiaMes(afternoon), *DateTime::fromParts({2024, 2, 1, 15, 30, 0, 0}));
  EXPECT_EQ(UltimoDiaMes(afternoon), *DateTime::fromParts({2024, 2, 29, 15, 30, 0, 0}));
  // 2100 divides by 100 but not by 400, so its February has 28 days, while 2000 below is a leap
  // year.
  EXPECT_EQ(UltimoDiaMes(date(2100, 2, 3)), date(2100, 2, 28));
  EXPECT_EQ(UltimoDiaMes(date(2023, 4, 3)), date(2023, 4, 30));
  EXPECT_EQ(UltimoDiaMes(date(2023, 12, 3)), date(2023, 12, 31));
  EXPECT_TRUE(AnoBissexto(date(2000, 1, 1)));
  EXPECT_FALSE(AnoBissexto(date(1900, 1, 1)));
  EXPECT_TRUE(AnoBissexto(date(2024, 1, 1)));
  const struct {
    DateTime day;
    // Names are upper case and without accents, as in TERCA and SABADO. The seven dates are
    // consecutive, beginning on a Sunday.
    const char* name;
  } weekdays[] = {
      {date(2024, 2, 11), "DOMINGO"}, {date(2024, 2, 12), "SEGUNDA"}, {date(2024, 2, 13), "TERCA"},
      {date(2024, 2, 14), "QUARTA"},  {date(2024, 2, 15), "QUINTA"},  {date(2024, 2, 16), "SEXTA"},
      {date(2024, 2, 17), "SABADO"},
  };
  for (const auto& c : weekdays) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NomeDiaSemana(c.day), c.name);
  }
}

}  // namespace
}  // namespace app
