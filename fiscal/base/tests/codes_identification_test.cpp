#include "fiscal/base/codes/codes_identification.h"

#include <gtest/gtest.h>

#include "fiscal/base/tests/code_table_checks.h"

namespace fiscal {
namespace {

using testing::expectEveryValueRoundTrips;
using testing::expectReading;

TEST(IdentificationCodes, EveryValueRoundTrips) {
  expectEveryValueRoundTrips(taHomologacao, TipoAmbienteToStr, StrToTipoAmbiente);
  expectEveryValueRoundTrips(teOffLine, TipoEmissaoToStr, StrToTipoEmissao);
  expectEveryValueRoundTrips(moNFCe, ModeloDFToStr, StrToModeloDF);
  expectEveryValueRoundTrips(tnSaida, TipoNFeToStr, StrToTipoNFe);
  expectEveryValueRoundTrips(fnDevolucao, FinalidadeNFeToStr, StrToFinalidadeNFe);
  expectEveryValueRoundTrips(peContribuinteAplicativoFisco, ProcessoEmissaoToStr,
                             StrToProcessoEmissao);
  expectEveryValueRoundTrips(tiMsgEletronica, TipoImpressaoToStr, StrToTipoImpressao);
  expectEveryValueRoundTrips(ipNenhum, IndicadorPagamentoToStr, StrToIndicadorPagamento);
  expectEveryValueRoundTrips(doExterior, DestinoOperacaoToStr, StrToDestinoOperacao);
  expectEveryValueRoundTrips(cfConsumidorFinal, ConsumidorFinalToStr, StrToConsumidorFinal);
  expectEveryValueRoundTrips(pcOutros, PresencaCompradorToStr, StrToPresencaComprador);
  expectEveryValueRoundTrips(inNaoContribuinte, indIEDestToStr, StrToindIEDest);
  expectEveryValueRoundTrips(crtRegimeNormal, CRTToStr, StrToCRT);
}

TEST(IdentificationCodes, WritesTheLayoutCodes) {
  EXPECT_EQ(TipoEmissaoToStr(teNormal), "1");
  EXPECT_EQ(TipoEmissaoToStr(teOffLine), "9");
  EXPECT_EQ(ModeloDFToStr(moNFCe), "65");
  EXPECT_EQ(TipoImpressaoToStr(tiMsgEletronica), "5");
  EXPECT_EQ(PresencaCompradorToStr(pcOutros), "9");
  EXPECT_EQ(PresencaCompradorToStr(pcPresencialForaEstabelecimento), "5");
  EXPECT_EQ(indIEDestToStr(inNaoContribuinte), "9");
  EXPECT_EQ(ProcessoEmissaoToStr(peAplicativoContribuinte), "0");
  EXPECT_EQ(IndicadorPagamentoToStr(ipNenhum), "");
}

TEST(IdentificationCodes, AMissGivesTheFirstRowWithOkFalse) {
  expectReading(StrToTipoAmbiente, "2", taHomologacao, true);
  expectReading(StrToTipoAmbiente, "3", taProducao, false);
  expectReading(StrToTipoAmbiente, "", taProducao, false);
  expectReading(StrToTipoAmbiente, " 2", taProducao, false);  // never trimmed
  expectReading(StrToTipoAmbiente, "2 ", taProducao, false);
  expectReading(StrToTipoEmissao, "0", teNormal, false);
  expectReading(StrToModeloDF, "065", moNFe, false);
  expectReading(StrToFinalidadeNFe, "5", fnNormal, false);
  expectReading(StrToPresencaComprador, "6", pcNao, false);
  expectReading(StrToindIEDest, "0", inContribuinte, false);
  // The empty code of ipNenhum makes an absent field a hit.
  expectReading(StrToIndicadorPagamento, "", ipNenhum, true);
  expectReading(StrToIndicadorPagamento, "3", ipVista, false);
}

TEST(IdentificationCodes, CrtHasTwoRowsForTheNormalRegime) {
  EXPECT_EQ(CRTToStr(crtRegimeNormal), "3");  // the last of its rows
  EXPECT_EQ(CRTToStr(crtSimplesNacional), "1");
  expectReading(StrToCRT, "", crtRegimeNormal, true);
  expectReading(StrToCRT, "3", crtRegimeNormal, true);
  expectReading(StrToCRT, "4", crtRegimeNormal, false);  // the first row is crtRegimeNormal
}

TEST(IdentificationCodes, ModelNames) {
  EXPECT_EQ(ModeloDFToNome(moNFe), "NFe");
  EXPECT_EQ(ModeloDFToNome(moNFCe), "NFCe");
  EXPECT_EQ(ModeloDFToNome(static_cast<TpcnModeloDF>(7)), "NFe");
}

TEST(IdentificationCodes, LayoutVersionsAsTextAndNumber) {
  const struct {
    TpcnVersaoDF version;
    const char* text;
    double number;
  } cases[] = {
      {ve200, "2.00", 2.0},
      {ve300, "3.00", 3.0},
      {ve310, "3.10", 3.1},
      {ve400, "4.00", 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(VersaoDFToStr(c.version), c.text);
    EXPECT_EQ(VersaoDFToDbl(c.version), c.number);
    const auto back = DblToVersaoDF(VersaoDFToDbl(c.version));
    EXPECT_EQ(back.value, c.version);
    EXPECT_TRUE(back.ok);
  }
  EXPECT_EQ(VersaoDFToDbl(static_cast<TpcnVersaoDF>(4)), 0);
  EXPECT_EQ(VersaoDFToStr(static_cast<TpcnVersaoDF>(4)), "");
}

TEST(IdentificationCodes, VersionNumbersFallIntoRanges) {
  const struct {
    double number;
    TpcnVersaoDF version;
  } cases[] = {
      {0, ve200},   {2, ve200},    {2.99, ve200}, {3, ve300},   {3.05, ve300},
      {3.1, ve310}, {3.99, ve310}, {4, ve400},    {4.5, ve400}, {-1, ve200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const auto read = DblToVersaoDF(c.number);
    EXPECT_EQ(read.value, c.version);
    EXPECT_TRUE(read.ok);
  }
}

TEST(IdentificationCodes, QrCodeVersions) {
  EXPECT_EQ(VersaoQrCodeToStr(veqr000), "0");
  EXPECT_EQ(VersaoQrCodeToStr(veqr200), "2");
  EXPECT_EQ(VersaoQrCodeToDbl(veqr000), 0);
  EXPECT_EQ(VersaoQrCodeToDbl(veqr100), 1);
  EXPECT_EQ(VersaoQrCodeToDbl(veqr200), 2);
}

}  // namespace
}  // namespace fiscal
