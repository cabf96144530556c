/*
 * Checks how access keys are built, validated, read and formatted, then the validators of other
 * document numbers and the CSRT hash. The offsets used follow the layout of the 44 digits: cUF 2,
 * year and month 4, document 14, model 2, series 3, number 9, emission type 1, numeric code 8,
 * check digit 1, so substr(35, 8) is the numeric code. Many inputs come from GerarChaveAcesso, so
 * a fault there also shows in the validity and reader tests. Dates and clocks are fixed.
 */
#include "fiscal/base/validation/access_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace fiscal {
namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// The example key of the taxpayer's manual: GO, April 2006, CNPJ 33.009.911/0025-06, model 55,
// series 12, number 780, emission type 0, numeric code 26730161, check digit 5.
constexpr const char* kManualKey = "52060433009911002506550120000007800267301615";

DateTime day(int year, unsigned month, unsigned dayOfMonth) {
  return DateTime::fromDate(year, month, dayOfMonth).value();
}

// The document goes in with punctuation and comes out as 14 bare digits. Of the date only 0604
// enters the key, so the day leaves no trace; series 12 becomes 012.
TEST(AccessKey, RebuildsTheManualExample) {
  EXPECT_EQ(GerarChaveAcesso(52, day(2006, 4, 10), "33.009.911/0025-06", 12, 780, 0, 26730161, 55),
            kManualKey);
  EXPECT_TRUE(ChaveAcessoValida(kManualKey));
}

// -2 asks for a code of zeros, -1 and 0 for a drawn one. A draw keeps to 1..99999998, yet 99999999
// is accepted when the caller passes it.
TEST(AccessKey, SpecialNumericCodes) {
  const std::string zeros =
      GerarChaveAcesso(35, day(2024, 1, 5), "11222333000181", 1, 1, 1, -2, 55);
  EXPECT_EQ(zeros.substr(35, 8), "00000000");
  EXPECT_TRUE(ChaveAcessoValida(zeros));

  for (const int code : {-1, 0}) {
    SCOPED_TRACE(code);
    std::set<std::string> drawn;
    for (int i = 0; i < 200; ++i) {
      const std::string key =
          GerarChaveAcesso(35, day(2024, 1, 5), "11222333000181", 1, 1, 1, code, 55);
      ASSERT_TRUE(ChaveAcessoValida(key)) << key;
      const int drawnCode = ExtrairCodigoNumericoChave(key);
      ASSERT_GE(drawnCode, 1);
      ASSERT_LE(drawnCode, 99999998);
      drawn.insert(key.substr(35, 8));
    }
    // Among 200 draws from about 10^8 codes, 200 * 199 / 2 / 10^8 or some 0.0002 equal pairs are
    // expected, so chance alone will practically not fail this.
    EXPECT_GT(drawn.size(), 190u);  // a fixed or badly seeded source repeats itself
  }

  EXPECT_EQ(
      GerarChaveAcesso(35, day(2024, 1, 5), "11222333000181", 1, 1, 1, 99999999, 55).substr(35, 8),
      "99999999");
}

// Each case spoils one argument of an otherwise good call, by a negative value or by a digit too
// many. For the numeric code the first refused negative is -3, as -1 and -2 have meanings of their
// own.
TEST(AccessKey, RefusesPartsThatDoNotFitTheirField) {
  const struct {
    const char* name;
    int uf, serie, numero, tipoEmissao, codigo, modelo;
    const char* documento;
    const char* message;
  } cases[] = {
      {"code -3", 35, 1, 1, 1, -3, 55, "11222333000181",
       "Código Numérico inválido, Chave não Gerada"},
      {"code of 9 digits", 35, 1, 1, 1, 100000000, 55, "11222333000181",
       "Código Numérico inválido, Chave não Gerada"},
      {"negative cUF", -1, 1, 1, 1, 5, 55, "11222333000181", "Código da UF inválido"},
      {"cUF of 3 digits", 135, 1, 1, 1, 5, 55, "11222333000181", "Código da UF inválido"},
      {"negative model", 35, 1, 1, 1, 5, -55, "11222333000181", "Modelo inválido"},
      {"model of 3 digits", 35, 1, 1, 1, 5, 155, "11222333000181", "Modelo inválido"},
      {"negative series", 35, -1, 1, 1, 5, 55, "11222333000181", "Série inválida"},
      {"series of 4 digits", 35, 1000, 1, 1, 5, 55, "11222333000181", "Série inválida"},
      {"negative number", 35, 1, -1, 1, 5, 55, "11222333000181", "Número inválido"},
      {"number of 10 digits", 35, 1, 1000000000, 1, 5, 55, "11222333000181", "Número inválido"},
      {"negative emission type", 35, 1, 1, -1, 5, 55, "11222333000181", "Tipo de Emissão inválido"},
      {"emission type of 2 digits", 35, 1, 1, 10, 5, 55, "11222333000181",
       "Tipo de Emissão inválido"},
      {"document of 15 digits", 35, 1, 1, 1, 5, 55, "112223330001810",
       "CNPJ/CPF com mais de 14 dígitos"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(
        [&] {
          GerarChaveAcesso(c.uf, day(2024, 1, 5), c.documento, c.serie, c.numero, c.tipoEmissao,
                           c.codigo, c.modelo);
        },
        ThrowsMessage<EFiscalDFeException>(testing::HasSubstr(c.message)));
  }
}

// Only the first 43 digits are compared, as the check digit has its own test. Code 1 is padded to
// eight digits.
TEST(AccessKey, ComposesEveryPartInItsPlace) {
  // A CPF fills positions 10-20 behind three zeros; widest values fill their fields exactly.
  EXPECT_EQ(GerarChaveAcesso(35, day(2019, 12, 31), "123.456.789-09", 920, 999999999, 9, 1, 65)
                .substr(0, 43),
            "35"
            "1912"
            "00012345678909"
            "65"
            "920"
            "999999999"
            "9"
            "00000001");
}

// The generator checks only that each part fits its field, so it can build keys with cUF 99, model
// 12 or a wrong CNPJ digit. Their own check digit is right, so the validator has to refuse them
// for that one part.
TEST(AccessKey, Validity) {
  const std::string cpfKey =
      GerarChaveAcesso(35, day(2024, 1, 5), "12345678909", 920, 1, 1, 12345678, 55);
  // The same CPF one series lower: 00012345678909 is now read as a CNPJ, whose first check digit
  // would have to be 7, not 0.
  const std::string cpfKeySeries919 =
      GerarChaveAcesso(35, day(2024, 1, 5), "12345678909", 919, 1, 1, 12345678, 55);
  // The month 13 key ends in 4 instead of 5 so that only its month is wrong. The two changed
  // digits have weights 8 and 7, the weighted sum grows by 8 - 7 = 1, the remainder modulo 11 goes
  // from 6 to 7, and 11 - 7 = 4.
  const struct {
    std::string key;
    bool valid;
    const char* name;
  } cases[] = {
      {kManualKey, true, "manual example"},
      {"5206 0433 0099 1100 2506 5501 2000 0007 8002 6730 1615", true, "blanks between groups"},
      {"52.06.04.33.00.99.11.00.25.06.55.01.20.00.00.07.80.02.67.30.16.15", true, "dots"},
      {"52060433009911002506550120000007800267301614", false, "check digit altered"},
      {"5206043300991100250655012000000780026730161", false, "43 digits"},
      {"520604330099110025065501200000078002673016150", false, "45 digits"},
      {"", false, "empty"},
      {GerarChaveAcesso(99, day(2006, 4, 1), "33009911002506", 12, 780, 0, 26730161, 55), false,
       "cUF 99"},
      {GerarChaveAcesso(91, day(2006, 4, 1), "33009911002506", 12, 780, 0, 26730161, 55), true,
       "cUF 91, a national body"},
      {GerarChaveAcesso(52, day(2006, 4, 1), "33009911002506", 12, 780, 0, 26730161, 12), false,
       "model 12"},
      {GerarChaveAcesso(52, day(2006, 4, 1), "33009911002506", 12, 780, 0, 26730161, 57), true,
       "model 57"},
      {"52061333009911002506550120000007800267301614", false, "month 13"},
      {GerarChaveAcesso(52, day(2006, 4, 1), "33009911002507", 12, 780, 0, 26730161, 55), false,
       "CNPJ check digit wrong"},
      {cpfKey, true, "series 920 with a CPF"},
      {cpfKeySeries919, false, "series 919 takes positions 7-20 as a CNPJ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChaveAcessoValida(c.key), c.valid) << c.key;
  }
}

// Blanks do not count as digits, and 42 or 44 digits give nullopt. The last key has the weighted
// sum 287, which leaves 1 modulo 11; 11 - 1 = 10 does not fit one digit, so the result is 0.
TEST(AccessKey, CheckDigitNeedsExactly43Digits) {
  EXPECT_EQ(CalcularDigitoChave("5206043300991100250655012000000780026730161"), 5);
  EXPECT_EQ(CalcularDigitoChave("5206 0433 0099 1100 2506 5501 2000 0007 8002 6730 161"), 5);
  EXPECT_EQ(CalcularDigitoChave("520604330099110025065501200000078002673016"), std::nullopt);
  EXPECT_EQ(CalcularDigitoChave(kManualKey), std::nullopt);
  // Remainders 0 and 1 give 0.
  EXPECT_EQ(CalcularDigitoChave("3524011122233300018155001000000001100000000"), 0);
}

TEST(AccessKey, YearMonth) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"0601", true}, {"9912", true},  {"0600", false}, {"0613", false},
               {"061", false}, {"06 1", false}, {"06012", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(AAMMValido(c.text), c.valid);
  }
}

// Each reader has its own answer for a bad key: an empty model, 0 for cUF and numeric code, -1 for
// the check digit, where 0 is a real value. One wrong check digit is enough to lose the model.
TEST(AccessKey, PartReaders) {
  // Model 59 has another layout at its end: the numeric code is six digits long, so 12345678 reads
  // back as 345678, and the emission type reads as 0 although 1 was passed in.
  const std::string satKey =
      GerarChaveAcesso(35, day(2024, 1, 5), "11222333000181", 1, 1, 1, 12345678, 59);
  EXPECT_EQ(ExtrairModeloChave(kManualKey), "55");
  EXPECT_EQ(ExtrairModeloChave("52060433009911002506550120000007800267301614"), "");
  EXPECT_EQ(ExtrairUFChave(kManualKey), 52);
  EXPECT_EQ(ExtrairUFChave("x"), 0);
  EXPECT_EQ(ExtrairCodigoNumericoChave(kManualKey), 26730161);
  EXPECT_EQ(ExtrairCodigoNumericoChave(satKey), 345678);
  EXPECT_EQ(ExtrairCodigoNumericoChave("123"), 0);
  EXPECT_EQ(ExtrairTipoEmissaoChave(kManualKey), 0);
  EXPECT_EQ(ExtrairTipoEmissaoChave(
                GerarChaveAcesso(35, day(2024, 1, 5), "11222333000181", 1, 1, 9, 12345678, 55)),
            9);
  EXPECT_EQ(ExtrairTipoEmissaoChave(satKey), 0);
  EXPECT_EQ(ExtrairDigitoChave(kManualKey), 5);
  EXPECT_EQ(ExtrairDigitoChave("NFe"), -1);
}

// Groups of four are cut from the left whatever the length, so a 45th digit stands alone. Document
// numbers are padded to nine digits, and of ten only the first nine are kept: 1234567890 loses its
// 0.
TEST(AccessKey, Formatters) {
  EXPECT_EQ(FormatarChaveAcesso(kManualKey),
            "5206 0433 0099 1100 2506 5501 2000 0007 8002 6730 1615");
  EXPECT_EQ(FormatarChaveAcesso(std::string(kManualKey) + "7"),
            "5206 0433 0099 1100 2506 5501 2000 0007 8002 6730 1615 7");
  EXPECT_EQ(FormatarChaveAcesso(""), "");

  const struct {
    const char* number;
    const char* formatted;
  } numbers[] = {{"1234", "000.001.234"},
                 {" 12 ", "000.000.012"},
                 {"123456789", "123.456.789"},
                 {"1234567890", "123.456.789"}};
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(FormatarNumeroDocumento(c.number), c.formatted);
  }
}

// The fixed clocks keep the two-digit years in the numbers from ageing. A DI may lie one year from
// today and a drawback two, and the distance wraps at the century: 00 is the year after 2099.
TEST(AccessKey, ItemIdentifiersAgainstTodaysYear) {
  const FixedClock in2026(DateTime::fromDate(2026, 12, 12).value());
  const FixedClock in2099(DateTime::fromDate(2099, 6, 1).value());
  // The 11-digit drawback number is the 9-digit 261234560 behind a 99, and its year is still taken
  // as 26.
  const struct {
    const char* name;
    bool (*check)(std::string_view, const Clock&);
    const char* number;
    const Clock& today;
    bool valid;
  } cases[] = {
      {"DI this year", NumeroDIValido, "260000000001", in2026, true},
      {"DI last year", NumeroDIValido, "250000000001", in2026, true},
      {"DI next year", NumeroDIValido, "270000000001", in2026, true},
      {"DI two years ago", NumeroDIValido, "240000000001", in2026, false},
      {"DI with a dot", NumeroDIValido, "26.0000000001", in2026, false},
      {"DI of 11 digits", NumeroDIValido, "26000000001", in2026, false},
      {"DI across the century", NumeroDIValido, "000000000001", in2099, true},
      {"DSI of 11 digits", NumeroDSIouDAValido, "22600000126", in2026, true},
      {"DA of 12 digits", NumeroDSIouDAValido, "425123456780", in2026, true},
      {"DA with punctuation", NumeroDSIouDAValido, "4.25.123456-780", in2026, true},
      {"DSI check digit wrong", NumeroDSIouDAValido, "22600000127", in2026, false},
      {"DSI starting with 3", NumeroDSIouDAValido, "32600000126", in2026, false},
      {"DSI of 10 digits", NumeroDSIouDAValido, "2260000015", in2026, false},
      {"DA of a year far from today", NumeroDSIouDAValido, "425123456780", in2099, false},
      {"RE", NumeroREValido, "260000001001", in2026, true},
      {"RE sequence 000", NumeroREValido, "260000001000", in2026, false},
      {"RE old year", NumeroREValido, "230000001001", in2026, false},
      {"RE with a dash", NumeroREValido, "26/0000001-001", in2026, false},
      {"drawback", NumeroDrawbackValido, "261234560", in2026, true},
      {"drawback two years ago", NumeroDrawbackValido, "240000013", in2026, true},
      {"drawback in two years", NumeroDrawbackValido, "287654320", in2026, true},
      {"drawback three years ahead", NumeroDrawbackValido, "290000017", in2026, false},
      {"drawback three years ago", NumeroDrawbackValido, "230000010", in2026, false},
      {"drawback of 11 digits", NumeroDrawbackValido, "99261234560", in2026, true},
      {"drawback check digit wrong", NumeroDrawbackValido, "261234561", in2026, false},
      {"drawback of 10 digits", NumeroDrawbackValido, "2612345600", in2026, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.check(c.number, c.today), c.valid);
  }
}

// A RECOPI number is 14 digits of date and time, a sequence of 4 and two check digits, which are
// spoiled one at a time. Its punctuation is ignored, while an NVE code must be two unaccented
// letters, in either case, and four digits.
TEST(AccessKey, RecopiAndNve) {
  const struct {
    const char* text;
    bool (*check)(std::string_view);
    bool valid;
  } cases[] = {
      {"20130624153045000127", NumeroRECOPIValido, true},
      {"2026-12-12 10:10:10 0123 98", NumeroRECOPIValido, true},
      {"20130624153045000137", NumeroRECOPIValido, false},  // 19th digit wrong
      {"20130624153045000128", NumeroRECOPIValido, false},  // 20th digit wrong
      {"2013062415304500012", NumeroRECOPIValido, false},
      {"AA0001", CodigoNVEValido, true},
      {"zb9999", CodigoNVEValido, true},
      {"1A0001", CodigoNVEValido, false},
      {"AA00012", CodigoNVEValido, false},
      {"AA 001", CodigoNVEValido, false},
      {"ÁA0001", CodigoNVEValido, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.check(c.text), c.valid);
  }
}

TEST(AccessKey, HashCsrtOfTheTechnicalNote) {
  EXPECT_EQ(GerarHashCSRT("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO",
                          "41180678393592000146558900000006041028190697"),
            "aWv6LeEM4X6u4+qBI2OYZ8grigw=");
}

TEST(AccessKey, HashCsrtAgreesWithOpenSslTool) {
  if (!testsupport::requireProgram("openssl")) return;
  const std::string csrt = "ABCDEFGHIJ0123456789";
  const std::string key = GerarChaveAcesso(35, day(2024, 1, 5), "11222333000181", 1, 1, 1, 5, 55);
  // -binary gives the 20 raw bytes instead of hex text. The CSRT comes before the key in the
  // hashed input.
  const auto digest = testsupport::runCommand({"openssl", "dgst", "-sha1", "-binary"}, csrt + key);
  ASSERT_EQ(digest.exitCode, 0) << digest.errors;
  // -A writes the text without line breaks, so it can be compared as it stands.
  const auto base64 = testsupport::runCommand({"openssl", "base64", "-A"}, digest.output);
  ASSERT_EQ(base64.exitCode, 0) << base64.errors;
  EXPECT_EQ(GerarHashCSRT(csrt, key), base64.output);
}

}  // namespace
}  // namespace fiscal
