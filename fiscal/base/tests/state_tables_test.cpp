/*
 * Pins down the lookups between Brazilian state abbreviations and numeric codes, and the
 * validators for country, municipality, service and registration numbers. Cases are mostly tables
 * of input and expected answer, looped under a SCOPED_TRACE that names the failing row. Two
 * families of state lookup report an unknown value differently, so their expectations are not
 * interchangeable. The municipality searches read the test data folder, whose contents the
 * expected names and codes depend on.
 */
#include "fiscal/base/codes/state_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "fiscal/base/codes/state_codes.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

TEST(StateTables, TheTwoTablesAgreeRowForRow) {
  EXPECT_EQ(TabelaSiglasUF[24], "SP");  // the web-service configuration's default row
  EXPECT_EQ(TabelaCodigosUF[24], 35);
  EXPECT_EQ(SiglaUFToCodigoUF("SP"), 35);
  // The match is exact and a miss is -1, whereas UFToCodigoIBGE answers 0 for the same lower-case
  // text.
  EXPECT_EQ(SiglaUFToCodigoUF("sp"), -1);
  EXPECT_EQ(SiglaUFToCodigoUF("SP "), -1);
  EXPECT_EQ(SiglaUFToCodigoUF("EX"), -1);
  EXPECT_EQ(CodigoUFToSiglaUF(53), "DF");
  // No row holds 90 here, although CodigoIBGEToUF maps it to DF.
  EXPECT_EQ(CodigoUFToSiglaUF(90), "");
  EXPECT_EQ(CodigoUFToSiglaUF(0), "");
  // One index reads both arrays, so a row added to or moved in just one of them breaks the
  // pairing.
  for (std::size_t i = 0; i < TabelaSiglasUF.size(); ++i) {
    SCOPED_TRACE(TabelaSiglasUF[i]);
    EXPECT_EQ(SiglaUFToCodigoUF(TabelaSiglasUF[i]), TabelaCodigosUF[i]);
    EXPECT_EQ(CodigoUFToSiglaUF(TabelaCodigosUF[i]), TabelaSiglasUF[i]);
  }
}

TEST(StateTables, CodesAndAbbreviations) {
  const struct {
    int code;
    const char* uf;
  } cases[] = {{35, "SP"}, {53, "DF"}, {11, "RO"}, {43, "RS"}, {91, "DF"},
               {90, "DF"}, {99, ""},   {0, ""},    {10, ""},   {-35, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CodigoIBGEToUF(c.code), c.uf);
  }

  const struct {
    const char* uf;
    int code;
    bool valid;
  } abbreviations[] = {{"SP", 35, true}, {"AC", 12, true}, {"TO", 17, true}, {"EX", 0, true},
                       {"sp", 0, false}, {"", 0, false},   {"XX", 0, false}, {" SP", 0, false}};
  // EX is valid yet has code 0, the answer an unknown abbreviation also gets, so UFValida is
  // needed to tell them apart.
  for (const auto& c : abbreviations) {
    SCOPED_TRACE(c.uf);
    EXPECT_EQ(UFToCodigoIBGE(c.uf), c.code);
    EXPECT_EQ(UFValida(c.uf), c.valid);
  }
}

TEST(StateTables, EveryValidCodeRoundTrips) {
  int states = 0;
  for (int code = -1; code <= 100; ++code) {
    SCOPED_TRACE(code);
    const std::string uf = CodigoIBGEToUF(code);
    EXPECT_EQ(CodigoUFValido(code), !uf.empty());
    // 90 and 91 both yield DF, whose own code is 53, so they cannot come back to themselves.
    if (uf.empty() || code == 90 || code == 91) continue;
    ++states;
    EXPECT_TRUE(UFValida(uf));
    EXPECT_EQ(UFToCodigoIBGE(uf), code);
  }
  // Twenty-six states and the Federal District.
  EXPECT_EQ(states, 27);
}

TEST(StateTables, CountryCodes) {
  const struct {
    int code;
    int answer;
  } cases[] = {
      {1058, 1},             // Brazil
      {132, 1},              // listed as 0132
      {8907, 1},   {19, 0},  // not listed, check digit right: 4*0 + 3*0 + 2*1 = 2, 11 - 2 = 9
      {18, -1},              // the same with another fourth digit
      {1000, -1},            // remainder 4 asks for 7
      {0, 0},                // remainder 0 with a fourth digit 0
      {-1058, -1}, {10580, -1},
  };
  // 1 means listed, 0 unlisted with a fitting check digit, -1 refused. For 1058 the sum is 4*1 +
  // 3*0 + 2*5 = 14, remainder 3 by 11, and 11 - 3 = 8 is the fourth digit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(VerificarCodigoPais(c.code), c.answer);
  }
}

TEST(StateTables, MunicipalityCodes) {
  const struct {
    int code;
    bool valid;
  } cases[] = {
      {3550308, true},                      // São Paulo
      {3550307, false},                     // last digit changed
      {5300108, true},                      // Brasília
      {1302603, true},                      // Manaus
      {3304557, true},                      // Rio de Janeiro
      {2201919, true},                      // listed exception
      {2201918, false},                     // an exception's neighbour is no exception
      {5203962, true},   {5300000, false},  // digits 3-6 are zeros
      {9999999, true},                      // abroad
      {9900009, false},                     // no state 99
      {355030, false},                      // six digits
      {-3550308, false},
  };
  // The check digit weighs the first six digits 1,2,1,2,1,2 and adds the digits of two-digit
  // products: 355030 gives 3 + 1 + 5 + 0 + 3 + 0 = 12, and 20 - 12 = 8. By that sum 2201919 would
  // need a final 1, which is why it has to be a listed exception.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CodigoMunicipioValido(c.code), c.valid);
  }
}

TEST(StateTables, ServiceListAndVersionedValues) {
  for (const int code : {101, 108, 1401, 1724, 4001}) {
    SCOPED_TRACE(code);
    EXPECT_TRUE(CodigoListaServicoValido(code));
  }
  for (const int code : {0, 1, 109, 714, 1707, 4002, 14}) {
    SCOPED_TRACE(code);
    EXPECT_FALSE(CodigoListaServicoValido(code));
  }

  // Value 2 is accepted at 4.00 but not at 3.10, while 0 and 3 stay refused even at 4.00.
  EXPECT_TRUE(ValorNaListaPorVersao(1, 3.10));
  EXPECT_FALSE(ValorNaListaPorVersao(2, 3.10));
  EXPECT_TRUE(ValorNaListaPorVersao(2, 4.00));
  EXPECT_FALSE(ValorNaListaPorVersao(3, 4.00));
  EXPECT_FALSE(ValorNaListaPorVersao(0, 4.00));
}

TEST(StateTables, RegistrationsThroughTheDocumentValidator) {
  EXPECT_TRUE(CNPJValido("11.222.333/0001-81"));
  EXPECT_FALSE(CNPJValido("11222333000182"));
  EXPECT_TRUE(CPFValido("123.456.789-09"));
  EXPECT_FALSE(CPFValido("12345678900"));
  EXPECT_TRUE(GTINValido("7891000315507"));
  EXPECT_FALSE(GTINValido("7890000000007"));
  EXPECT_TRUE(PrefixoGTINValido("7891000315507"));
  // The check digit is right here (1 + 3*4 = 13, 20 - 13 = 7), so the refusal can come only from
  // the prefix.
  EXPECT_FALSE(PrefixoGTINValido("1400000000007"));
  EXPECT_TRUE(InscricaoEstadualValida("110.042.490.114", "SP"));
  EXPECT_FALSE(InscricaoEstadualValida("110.042.490.115", "SP"));
}

TEST(StateTables, SuframaRegistration) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"100123015", true},  {"10.0123.01-5", true},  {"200112015", true}, {"600000010", true},
      {"100123016", false}, {"10.0123.01-6", false}, {"10012301", false}, {"", false},
  };
  // The ninth digit checks the first eight, weighted 9 down to 2: 10012301 gives 9 + 6 + 10 + 12 +
  // 2 = 39, remainder 6 by 11, and 11 - 6 = 5. For 60000001 the remainder is 1, and the resulting
  // 10 is written as 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(InscricaoSuframaValida(c.text), c.valid);
  }
}

TEST(StateTables, MunicipalityNameByCode) {
  const std::string folder = (testsupport::testDataDir() / "states").string();
  const struct {
    const char* uf;
    int code;
    const char* name;
  } cases[] = {
      {"SP", 3550308, "São Paulo"},
      {"SP", 3530300, "Mirassol"},
      {"SP", 355030, ""},  // part of a code is no code
      {"SP", 1234567, ""},
      {"RJ", 3303302, "Niterói"},  // Windows-1252 file
      {"RJ", 3301009, "Campos dos Goytacazes"},
      {"MG", 3106200, ""},  // no file for the state
      {"XX", 3550308, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + " " + std::to_string(c.code));
    EXPECT_EQ(ObterNomeMunicipioIBGE(c.uf, c.code, folder), c.name);
  }
  EXPECT_EQ(ObterNomeMunicipioIBGE("SP", 3550308, folder + "/"), "São Paulo");
  // A folder that does not exist gives an empty name, like an unknown code, and no exception.
  EXPECT_EQ(ObterNomeMunicipioIBGE("SP", 3550308, folder + "/missing"), "");
}

TEST(StateTables, MunicipalityCodeByWholeName) {
  const std::string folder = (testsupport::testDataDir() / "states").string();
  const struct {
    const char* uf;
    const char* name;
    int code;
  } cases[] = {
      {"SP", "São Paulo", 3550308},
      {"SP", "SAO PAULO", 3550308},            // asked without the accents of the file
      {"SP", "são josé dos campos", 3549904},  // asked with accents the file lacks
      {"SP", "  Campinas ", 3509502},
      {"SP", "Mirassol", 3530300},  // not Mirassolândia, listed before it
      {"SP", "Itapira", 3522604},   // not Itapirapuã Paulista
      {"SP", "Itapir", 0},
      {"SP", "Paulo", 0},
      {"SP", "", 0},
      {"RJ", "Niteroi", 3303302},  // Windows-1252 file
      {"MG", "Belo Horizonte", 0},
  };
  // Case, accents and surrounding blanks do not matter, but the whole name must match; 0 means not
  // found.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.name);
    EXPECT_EQ(ObterCodigoMunicipioIBGE(c.name, c.uf, folder), c.code);
  }
}

}  // namespace
}  // namespace fiscal
