#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "fiscal/base/validation/fiscal_validador.h"

namespace fiscal {
namespace {

struct IEOutcome {
  bool valid;
  std::string message;
  std::string docto;
  std::string digit;
};

IEOutcome validateIE(const std::string& registration, const std::string& uf,
                     bool exibeDigitoCorreto = false, bool ajustarTamanho = false) {
  TFiscalValidador validador;
  validador.setTipoDocto(TFiscalValTipoDocto::docInscEst);
  validador.setDocumento(registration);
  validador.setComplemento(uf);
  validador.setExibeDigitoCorreto(exibeDigitoCorreto);
  validador.setAjustarTamanho(ajustarTamanho);
  const bool valid = validador.Validar();
  return {valid, validador.MsgErro(), validador.DoctoValidado(), validador.DigitoCalculado()};
}

std::string prefixed(const std::string& uf, const std::string& message) {
  return "Insc.Estadual inválida para " + uf + " " + message;
}

// Valid registrations built from each state's published rule; the arithmetic is in the comment.
// "r" is the remainder of the weighted sum; `check` is the 1-based position of the check digit
// that the test changes to see the rule refuse it.
struct ValidRegistration {
  const char* uf;
  const char* registration;
  int check;
};

constexpr ValidRegistration kValid[] = {
    // AC 01.004.823/001-12: 0*4+1*3+0*2+0*9+4*8+8*7+2*6+3*5+0*4+0*3+1*2 = 120, r 10, 11-10 = 1;
    // then 0*5+1*4+0*3+0*2+4*9+8*8+2*7+3*6+0*5+0*4+1*3+1*2 = 141, r 9, 11-9 = 2.
    {"AC", "0100482300112", 13},
    {"AC", "0100482300112", 12},
    // AC old layout 01.234.567-9: 0*9+1*8+2*7+3*6+4*5+5*4+6*3+7*2 = 112, r 2, 11-2 = 9.
    {"AC", "012345679", 9},
    // AL 24000004-8: 2*9+4*8+4*2 = 58, times 10 = 580, r 8 -> 8.
    {"AL", "240000048", 9},
    // AP 03012345-9 (lower range, + 5): 3*8+1*6+2*5+3*4+4*3+5*2 = 74, + 5 = 79, r 2, 11-2 = 9.
    {"AP", "030123459", 9},
    // AM 04.341.234-3: 4*8+3*7+4*6+1*5+2*4+3*3+4*2 = 107, r 8, 11-8 = 3.
    {"AM", "043412343", 9},
    // BA 1234567-48 (second digit 2: modulus 10): 1*8+2*7+3*6+4*5+5*4+6*3+7*2 = 112, r 2,
    // 10-2 = 8 (last); 1*9+2*8+3*7+4*6+5*5+6*4+7*3+8*2 = 156, r 6, 10-6 = 4.
    {"BA", "123456748", 9},
    {"BA", "123456748", 8},
    // CE 06000001-5: 6*8+1*2 = 50, r 6, 11-6 = 5.
    {"CE", "060000015", 9},
    // DF 07300001001-09: 7*3+3*2+1*5+1*2 = 34, r 1 -> 0; 7*4+3*3+1*6+1*3 = 46, r 2, 11-2 = 9.
    {"DF", "0730000100109", 13},
    {"DF", "0730000100109", 12},
    // ES 081.042.54-0: 8*8+1*7+4*5+2*4+5*3+4*2 = 122, r 1 -> 0.
    {"ES", "081042540", 9},
    // GO 10.987.654-7: 1*9+9*7+8*6+7*5+6*4+5*3+4*2 = 202, r 4, 11-4 = 7.
    {"GO", "109876547", 9},
    // MA 12000038-5: 1*9+2*8+3*3+8*2 = 50, r 6, 11-6 = 5.
    {"MA", "120000385", 9},
    // MT 0013000001-9: 1*9+3*8+1*2 = 35, r 2, 11-2 = 9.
    {"MT", "00130000019", 11},
    // MS 28312345-1: 2*9+8*8+3*7+1*6+2*5+3*4+4*3+5*2 = 153, r 10, 11-10 = 1.
    {"MS", "283123451", 9},
    // MG 062.307.904/0081: with a 0 after the municipality, 062030790400 weighs 1,2,1,2..:
    // products 0,12,2,0,3,0,7,18,0,8,0,0, their digits add to 32, next ten 40 - 32 = 8;
    // 0*3+6*2+2*11+3*10+0*9+7*8+9*7+0*6+4*5+0*4+0*3+8*2 = 219, r 10, 11-10 = 1.
    {"MG", "0623079040081", 13},
    {"MG", "0623079040081", 12},
    // PA 15-999999-5: 1*9+5*8+9*(7+6+5+4+3+2) = 292, r 6, 11-6 = 5.
    {"PA", "159999995", 9},
    // PB 16000001-7: 1*9+6*8+1*2 = 59, r 4, 11-4 = 7.
    {"PB", "160000017", 9},
    // PR 123.45678-50: 1*3+2*2+3*7+4*6+5*5+6*4+7*3+8*2 = 138, r 6, 11-6 = 5;
    // 1*4+2*3+3*2+4*7+5*6+6*5+7*4+8*3+5*2 = 166, r 1 -> 0.
    {"PR", "1234567850", 10},
    {"PR", "1234567850", 9},
    // PE 0321418-40: 3*7+2*6+1*5+4*4+1*3+8*2 = 73, r 7, 11-7 = 4;
    // 3*8+2*7+1*6+4*5+1*4+8*3+4*2 = 100, r 1 -> 0.
    {"PE", "032141840", 9},
    {"PE", "032141840", 8},
    // PE old layout 18.1.000.0000001-2: 1*5+8*4+1*3+1*2 = 42, r 9, 11-9 = 2.
    {"PE", "18100000000012", 14},
    // PI 19.301.156-5: 1*9+9*8+3*7+0*6+1*5+1*4+5*3+6*2 = 138, r 6, 11-6 = 5.
    {"PI", "193011565", 9},
    // RJ 78.123.45-1: 7*2+8*7+1*6+2*5+3*4+4*3+5*2 = 120, r 10, 11-10 = 1.
    {"RJ", "78123451", 8},
    // RN 20.040.040-1: 2*9+4*6+4*3 = 54, times 10 = 540, r 1 -> 1.
    {"RN", "200400401", 9},
    // RN 20.0.040.040-0: 2*10+4*7+4*4+1*2 = 66, times 10 = 660, r 0 -> 0.
    {"RN", "2004004010", 10},
    // RS 224/3658792: 2*2+2*9+4*8+3*7+6*6+5*5+8*4+7*3+9*2 = 207, r 9, 11-9 = 2.
    {"RS", "2243658792", 10},
    // RO 0000000062521-3: 6*6+2*5+5*4+2*3+1*2 = 74, r 8, 11-8 = 3.
    {"RO", "00000000625213", 14},
    // RO old layout 101.12345-5: digits 4-8 weigh 6..2: 1*6+2*5+3*4+4*3+5*2 = 50, r 6, 11-6 = 5.
    {"RO", "101123455", 9},
    // RR 24006628-1: 2*1+4*2+0*3+0*4+6*5+6*6+2*7+8*8 = 154, 154 mod 9 = 1.
    {"RR", "240066281", 9},
    // SC 251.040.542: 2*9+5*8+1*7+4*5+5*3+4*2 = 108, r 9, 11-9 = 2.
    {"SC", "251040542", 9},
    // SE 27123456-3: 2*9+7*8+1*7+2*6+3*5+4*4+5*3+6*2 = 151, r 8, 11-8 = 3.
    {"SE", "271234563", 9},
    // SP 110.042.490.114: 1*1+1*3+0*4+0*5+4*6+2*7+4*8+9*10 = 164, r 10 -> 0 (ninth);
    // 1*3+1*2+0*10+0*9+4*8+2*7+4*6+9*5+0*4+1*3+1*2 = 125, r 4 -> 4 (twelfth).
    {"SP", "110042490114", 12},
    {"SP", "110042490114", 9},
    // SP rural producer P-01100424.3/002: 0*1+1*3+1*4+0*5+0*6+4*7+2*8+4*10 = 91, r 3 -> 3.
    {"SP", "P011004243002", 10},
    // TO 29.01.022783-6: positions 3-4 skipped: 2*9+9*8+0*7+2*6+2*5+7*4+8*3+3*2 = 170, r 5,
    // 11-5 = 6.
    {"TO", "29010227836", 11},
    // TO 9-digit layout 01.234.567-9: 1*8+2*7+3*6+4*5+5*4+6*3+7*2 = 112, r 2, 11-2 = 9.
    {"TO", "012345679", 9},
};

TEST(InscricaoEstadual, AcceptsAValidRegistrationOfEveryState) {
  for (const ValidRegistration& c : kValid) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.registration);
    EXPECT_EQ(IEErrorText(c.registration, c.uf), "");
  }
  // Every state has its row above.
  for (std::string_view uf :
       {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
        "PB", "PR", "PE", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"}) {
    SCOPED_TRACE(uf);
    EXPECT_TRUE(std::any_of(std::begin(kValid), std::end(kValid),
                            [uf](const ValidRegistration& c) { return c.uf == uf; }));
  }
}

TEST(InscricaoEstadual, RefusesAChangedCheckDigit) {
  for (const ValidRegistration& c : kValid) {
    std::string wrong = c.registration;
    char& digit = wrong[static_cast<std::size_t>(c.check - 1)];
    const std::string correct(1, digit);
    digit = static_cast<char>('0' + (digit - '0' + 1) % 10);
    SCOPED_TRACE(std::string(c.uf) + " " + wrong);
    EXPECT_EQ(IEErrorText(wrong, c.uf), prefixed(c.uf, "Dígito verificador inválido."));
    const IEOutcome shown = validateIE(wrong, c.uf, true);
    EXPECT_FALSE(shown.valid);
    EXPECT_EQ(shown.message,
              prefixed(c.uf, "Dígito verificador inválido... Calculado: " + correct));
    EXPECT_EQ(shown.digit, correct);
  }
}

TEST(InscricaoEstadual, IsentoAndTheUfChecks) {
  const struct {
    const char* name;
    const char* registration;
    const char* uf;
    std::string message;
  } cases[] = {
      {"ISENTO", "ISENTO", "SP", ""},
      {"lower case", "isento", "RJ", ""},
      {"blanks around", " Isento ", "MG", ""},
      {"isento without a UF", "isento", "", ""},
      {"no UF", "240000048", "", "Informe a UF no campo Complemento"},
      {"unknown UF", "240000048", "XX", "UF inválido: XX"},
      {"lower-case UF", "240000048", "al", "UF inválido: al"},
      {"foreign marker has no layout", "240000048", "EX",
       prefixed("EX",
                "Tamanho Inválido, esperado 0 caracteres, foram digitados somente 9 "
                "caracteres, verifique")},
      {"a letter after the first character", "24000A048", "AL",
       "Caracteres inválidos na Inscrição Estadual"},
      {"a letter first other than P", "A40000048", "AL",
       "Caracteres inválidos na Inscrição Estadual"},
      {"a single digit", "2", "AL", "Caracteres inválidos na Inscrição Estadual"},
      {"RJ must begin with 1, 7, 8 or 9", "28123451", "RJ",
       prefixed("RJ", "Dígito 1 deveria ser 1,7,8,9 ")},
      {"AL must begin with 24", "250000048", "AL", prefixed("AL", "Dígito 2 deveria ser 4 ")},
      {"SP rural layout for RJ", "P011004243002", "RJ",
       prefixed("RJ",
                "Tamanho Inválido, esperado 8 caracteres, foram digitados somente 13 "
                "caracteres, verifique")},
      {"AC with ten digits has no layout", "0100482300", "AC",
       prefixed("AC",
                "Tamanho Inválido, esperado 0 caracteres, foram digitados somente 10 "
                "caracteres, verifique")},
      {"RS first digit above 4", "5243658792", "RS", prefixed("RS", "Dígito 1 deveria ser 0-4 ")},
      {"punctuation is ignored", "062.307.904/0081", "MG", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IEErrorText(c.registration, c.uf), c.message);
  }
}

TEST(InscricaoEstadual, SpecialRulesOfSomeStates) {
  const struct {
    const char* name;
    const char* registration;
    const char* uf;
    std::string message;
  } cases[] = {
      // BA second digit 6: modulus 11. 1*8+6*7+3*6+4*5+5*4+6*3+7*2 = 140, r 8, 11-8 = 3;
      // 1*9+6*8+3*7+4*6+5*5+6*4+7*3+3*2 = 178, r 2, 11-2 = 9.
      {"BA modulus 11", "163456793", "BA", ""},
      // Under modulus 10 the digits would be 0 (140, r 0) and 8 (172, r 2): refused.
      {"BA modulus 11 refuses modulus-10 digits", "163456780", "BA",
       prefixed("BA", "Dígito verificador inválido.")},
      // BA second digit 8: modulus 10. 1*8+8*7+3*6+4*5+5*4+6*3+7*2 = 154, r 4, 10-4 = 6;
      // 1*9+8*8+3*7+4*6+5*5+6*4+7*3+6*2 = 200, r 0 -> 0.
      {"BA second digit 8 uses modulus 10", "183456706", "BA", ""},
      // 8-character BA registrations are the old layout, filled with a leading 0:
      // 012345663: 1*7+2*6+3*5+4*4+5*3+6*2 = 77, r 7, 10-7 = 3; ... + 3*2 = 104, r 4 -> 6.
      {"BA 8 characters, modulus 10", "12345663", "BA", ""},
      // 061234557: 6*7+1*6+2*5+3*4+4*3+5*2 = 92, r 4, 11-4 = 7; ... + 7*2 = 127, r 6 -> 5.
      {"BA 8 characters, modulus 11", "61234557", "BA", ""},
      {"BA 7 characters are not filled", "1234566", "BA",
       prefixed("BA",
                "Tamanho Inválido, esperado 9 caracteres, foram digitados somente 7 "
                "caracteres, verifique")},
      // AP middle range adds 9: 3*8+1*6+7*5+7*2 = 79, + 9 = 88, r 0, 11 -> 1.
      {"AP middle range", "030170071", "AP", ""},
      {"AP middle range writes 1 for 11, not 0", "030170070", "AP",
       prefixed("AP", "Dígito verificador inválido.")},
      // AP from 030190230 on adds nothing: 3*8+1*6+9*5+2*3+3*2 = 87, r 10, 11-10 = 1.
      {"AP upper range", "030190231", "AP", ""},
      // GO range 101031050-101199979 writes 1 for 10: 1*9+1*7+3*5+1*4+5*2 = 45, r 1 -> 1.
      {"GO range writes 1", "101031051", "GO", ""},
      // Outside the range r 1 gives 0: 1*9+2*7 = 23, r 1 -> 0.
      {"GO outside the range writes 0", "102000000", "GO", ""},
      // GO registrations 20 to 29: 2*9+1*7+2*6+3*5+4*4+5*3+6*2 = 95, r 7, 11-7 = 4.
      {"GO registration beginning 20", "201234564", "GO", ""},
      // 2*9+9*8 = 90, r 2, 11-2 = 9.
      {"GO registration beginning 29", "290000009", "GO", ""},
      {"GO registration beginning 12", "129876547", "GO",
       prefixed("GO", "Dígito 2 deveria ser 0,1,5 ")},
      {"GO registration beginning 30", "309876547", "GO",
       prefixed("GO", "Dígito 1 deveria ser 1 ")},
      // RO writes 1 for 11: 6*6+2*5+5*4+2*3+8*2 = 88, r 0, 11 -> 1.
      {"RO value for 11", "00000000625281", "RO", ""},
      // RO old layout, digits 4-8: 1*6+2*5+3*4+5*3+6*2 = 55, r 0 -> 1.
      {"RO old layout value for 11", "101123561", "RO", ""},
      // MT 9 characters are filled to 11: 00130000019.
      {"MT 9 characters", "130000019", "MT", ""},
      // SP: first remainder 10 writes 0: 1*1+1*3+4*6+7*7+3*8+3*10 = 131, r 10 -> 0;
      // 1*3+1*2+4*8+7*7+3*6+3*5+0*4+0*3+0*2 = 119, r 9 -> 9.
      {"SP remainder 10 writes 0", "110047330009", "SP", ""},
      // Without its P a rural registration is read in the 12-digit layout: first digit
      // 0*1+1*3+1*4+4*7+2*8+4*10 = 91, r 3 -> 3 passes; second 1*2+1*10+4*7+2*6+4*5+3*4 = 84,
      // r 7, not 2.
      {"SP rural registration without its P", "011004243002", "SP",
       prefixed("SP", "Dígito verificador inválido.")},
      {"TO third and fourth digits", "29050227836", "TO",
       prefixed("TO", "Dígito 4 deveria ser 1,2,3,9 ")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IEErrorText(c.registration, c.uf), c.message);
  }
}

TEST(InscricaoEstadual, FillsShowInTheValidatedDocument) {
  const struct {
    const char* name;
    const char* registration;
    const char* uf;
    bool ajustarTamanho;
    bool valid;
    const char* docto;
  } cases[] = {
      {"BA 8 characters", "12345663", "BA", false, true, "012345663"},
      {"MT 9 characters", "130000019", "MT", false, true, "00130000019"},
      {"adjusted short registration", "60000015", "CE", true, true, "060000015"},
      {"short registration without adjusting", "60000015", "CE", false, false, "60000015"},
      // A mistyped long registration is never cut to its valid prefix.
      {"long registration is not cut", "0600000151", "CE", true, false, "0600000151"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IEOutcome outcome = validateIE(c.registration, c.uf, false, c.ajustarTamanho);
    EXPECT_EQ(outcome.valid, c.valid) << outcome.message;
    EXPECT_EQ(outcome.docto, c.docto);
  }
  EXPECT_EQ(validateIE("0600000151", "CE", false, true).message,
            prefixed("CE",
                     "Tamanho Inválido, esperado 9 caracteres, foram digitados somente 10 "
                     "caracteres, verifique"));
}

TEST(InscricaoEstadual, ShowsTheComputedSecondDigit) {
  // MG 062.307.904/0081 with its second digit changed: the first digit passes, the second is 1.
  const IEOutcome outcome = validateIE("0623079040082", "MG", true);
  EXPECT_EQ(outcome.message, prefixed("MG", "Dígito verificador inválido... Calculado: 1"));
  EXPECT_EQ(outcome.digit, "1");
}

}  // namespace
}  // namespace fiscal
