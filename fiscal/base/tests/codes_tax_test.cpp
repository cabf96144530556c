#include "fiscal/base/codes/codes_tax.h"

#include <gtest/gtest.h>

#include "fiscal/base/tests/code_table_checks.h"

namespace fiscal {
namespace {

using testing::expectEveryValueRoundTrips;
using testing::expectReading;

TEST(TaxCodes, EveryValueRoundTrips) {
  expectEveryValueRoundTrips(oeNacionalConteudoImportacaoSuperior70, OrigemMercadoriaToStr,
                             StrToOrigemMercadoria);
  // The values that write a code shared with another value, and the two without a code, are
  // checked on their own below.
  expectEveryValueRoundTrips(
      cstRep60, CSTIcmsToStr, StrToCSTIcms,
      {cst45, cstVazio, cstICMSOutraUF, cstPart10, cstPart90, cstRep41, cstRep60});
  expectEveryValueRoundTrips(csosn900, CSOSNIcmsToStr, StrToCSOSNIcms, {csosnVazio});
  expectEveryValueRoundTrips(dbiNenhum, DeterminacaoBaseIcmsToStr, StrToDeterminacaoBaseIcms);
  expectEveryValueRoundTrips(dbisPauta, DeterminacaoBaseIcmsSTToStr, StrToDeterminacaoBaseIcmsST);
  expectEveryValueRoundTrips(mdiSolicitadoFisco, MotivoDesoneracaoICMSToStr,
                             StrToMotivoDesoneracaoICMS);
  expectEveryValueRoundTrips(ipi55, CstIpiToStr, StrToCstIpi);
  expectEveryValueRoundTrips(pis99, CstPisToStr, StrToCstPis);
  expectEveryValueRoundTrips(cof99, CstCofinsToStr, StrToCstCofins);
  expectEveryValueRoundTrips(ISSQNcSitTribISENTA, ISSQNcSitTribToStr, StrToISSQNcSitTrib);
  expectEveryValueRoundTrips(iiExigSuspProcessoAdm, indISSToStr, StrToindISS);
  expectEveryValueRoundTrips(iiNao, indIncentivoToStr, StrToindIncentivo);
  expectEveryValueRoundTrips(RTISSNenhum, RegTribISSQNToStr, StrToRegTribISSQN);
  expectEveryValueRoundTrips(itNaoSomaTotalNFe, IndicadorTotalToStr, StrToIndicadorTotal);
}

TEST(TaxCodes, PisAndCofinsCodesAreTheTwoDigitsOfTheirNames) {
  const struct {
    TpcnCstPis pis;
    TpcnCstCofins cofins;
    const char* code;
  } cases[] = {
      {pis01, cof01, "01"}, {pis09, cof09, "09"}, {pis49, cof49, "49"}, {pis56, cof56, "56"},
      {pis60, cof60, "60"}, {pis67, cof67, "67"}, {pis70, cof70, "70"}, {pis75, cof75, "75"},
      {pis98, cof98, "98"}, {pis99, cof99, "99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(CstPisToStr(c.pis), c.code);
    EXPECT_EQ(CstCofinsToStr(c.cofins), c.code);
  }
  EXPECT_EQ(CstIpiToStr(ipi99), "99");
  EXPECT_EQ(CstIpiToStr(ipi01), "01");
}

TEST(TaxCodes, IcmsSituationsWriteSharedCodesAndReadDistinctForms) {
  const struct {
    TpcnCSTIcms value;
    const char* written;
    const char* readFrom;  // the only text that reads back as the value
  } cases[] = {
      {cstICMSOutraUF, "90", "91"},
      {cstPart10, "10", "10part"},
      {cstPart90, "90", "90part"},
      {cstRep41, "41", "41rep"},
      {cstRep60, "60", "60rep"},
      {cstICMSSN, "SN", "SN"},
      {cst90, "90", "90"},
      {cst10, "10", "10"},
      // The fuels' ICMS charged once at the source.
      {cst02, "02", "02"},
      {cst15, "15", "15"},
      {cst53, "53", "53"},
      {cst61, "61", "61"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.readFrom);
    EXPECT_EQ(CSTIcmsToStr(c.value), c.written);
    expectReading(StrToCSTIcms, c.readFrom, c.value, true);
  }
  expectReading(StrToCSTIcms, "10PART", cstPart10, true);
  expectReading(StrToCSTIcms, "sn", cstICMSSN, true);
  EXPECT_EQ(CSTIcmsToStr(cst45), "");
  EXPECT_EQ(CSTIcmsToStr(cstVazio), "");
  expectReading(StrToCSTIcms, "45", cst00, false);
  expectReading(StrToCSTIcms, "", cst00, false);
  expectReading(StrToCSTIcms, "0", cst00, false);
}

TEST(TaxCodes, IcmsGroupIdentifiers) {
  const struct {
    TpcnCSTIcms value;
    const char* id;
  } cases[] = {
      {cst00, "02"},     {cst10, "03"}, {cst40, "06"},      {cst41, "06"},        {cst50, "06"},
      {cst51, "07"},     {cst90, "12"}, {cstPart10, "10a"}, {cstPart90, "10a"},   {cstRep41, "10b"},
      {cstRep60, "10b"}, {cst45, ""},   {cstVazio, ""},     {cstICMSOutraUF, ""}, {cstICMSSN, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CSTIcmsToIdGrupo(c.value), c.id);
  }
}

TEST(TaxCodes, SimplesNacionalSituations) {
  EXPECT_EQ(CSOSNIcmsToStr(csosnVazio), "0");
  expectReading(StrToCSOSNIcms, "0", csosnVazio, false);
  expectReading(StrToCSOSNIcms, "", csosnVazio, true);
  expectReading(StrToCSOSNIcms, "104", csosnVazio, false);

  const struct {
    TpcnCSOSNIcms value;
    const char* tag;
    const char* id;
  } groups[] = {
      {csosn101, "101", "10c"}, {csosn102, "102", "10d"}, {csosn103, "102", "10d"},
      {csosn300, "102", "10d"}, {csosn400, "102", "10d"}, {csosn201, "201", "10e"},
      {csosn202, "202", "10f"}, {csosn203, "202", "10f"}, {csosn500, "500", "10g"},
      {csosn900, "900", "10h"}, {csosnVazio, "", ""},
  };
  for (const auto& c : groups) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CSOSNIcmsToTagGrupo(c.value), c.tag);
    EXPECT_EQ(CSOSNIcmsToIdGrupo(c.value), c.id);
  }
}

TEST(TaxCodes, AMissGivesTheFirstRowWithOkFalse) {
  expectReading(StrToOrigemMercadoria, "9", oeNacional, false);
  expectReading(StrToDeterminacaoBaseIcms, "4", dbiMargemValorAgregado, false);
  expectReading(StrToDeterminacaoBaseIcms, "", dbiNenhum, true);
  expectReading(StrToDeterminacaoBaseIcmsST, "6", dbisPrecoTabelado, false);
  expectReading(StrToMotivoDesoneracaoICMS, "13", mdiTaxi, false);
  expectReading(StrToMotivoDesoneracaoICMS, "16", mdiOlimpiadaRio2016, true);
  expectReading(StrToCstIpi, "98", ipi00, false);
  expectReading(StrToCstPis, "10", pis01, false);
  expectReading(StrToCstPis, "1", pis01, false);
  expectReading(StrToCstCofins, "57", cof01, false);
  expectReading(StrToISSQNcSitTrib, "r", ISSQNcSitTribRETIDA, true);
  expectReading(StrToISSQNcSitTrib, "X", ISSQNcSitTribVazio, false);
  expectReading(StrToindISS, "8", iiExigivel, false);
  expectReading(StrToindIncentivo, "0", iiSim, false);
  // Tables whose first row is not the enumeration's first value.
  expectReading(StrToRegTribISSQN, "7", RTISSNenhum, false);
  expectReading(StrToRegTribISSQN, "", RTISSNenhum, false);
  expectReading(StrToIndicadorTotal, "2", itNaoSomaTotalNFe, false);
  EXPECT_EQ(IndicadorTotalToStr(itSomaTotalNFe), "1");
  EXPECT_EQ(RegTribISSQNToStr(RTISSNenhum), "0");
  EXPECT_EQ(RegTribISSQNToStr(RTISSMicroempresaMunicipal), "1");
}

}  // namespace
}  // namespace fiscal
