#include "fiscal/base/codes/codes_item.h"

#include <gtest/gtest.h>

#include "fiscal/base/tests/code_table_checks.h"

namespace fiscal {
namespace {

using testing::expectEveryValueRoundTrips;
using testing::expectReading;

TEST(ItemCodes, EveryValueRoundTrips) {
  expectEveryValueRoundTrips(ieNenhum, IndEscalaToStr, StrToIndEscala);
  expectEveryValueRoundTrips(tvHandcarry, TipoViaTranspToStr, StrToTipoViaTransp);
  expectEveryValueRoundTrips(tiEncomenda, TipoIntermedioToStr, StrToTipoIntermedio);
  expectEveryValueRoundTrips(toOutros, TipoOperacaoToStr, StrToTipoOperacao);
  expectEveryValueRoundTrips(cvSemiAcabado, CondicaoVeiculoToStr, StrToCondicaoVeiculo);
  expectEveryValueRoundTrips(taUsoRestrito, TipoArmaToStr, StrToTipoArma);
  expectEveryValueRoundTrips(mfSemFrete, ModalidadeFreteToStr, StrToModalidadeFrete);
  expectEveryValueRoundTrips(fpOutro, FormaPagamentoToStr, StrToFormaPagamento);
  expectEveryValueRoundTrips(bcOutros, BandeiraCartaoToStr, StrToBandeiraCartao);
  expectEveryValueRoundTrips(tiPagNaoIntegrado, tpIntegraToStr, StrTotpIntegra);
  expectEveryValueRoundTrips(ECFModRef2D, ECFModRefToStr, StrToECFModRef);
  expectEveryValueRoundTrips(ipOutros, IndicadorProcessoToStr, StrToIndicadorProcesso);
}

TEST(ItemCodes, ReadingIgnoresCaseAndAMissGivesTheFirstRow) {
  expectReading(StrToIndEscala, "n", ieNaoRelevante, true);
  expectReading(StrToIndEscala, "", ieNenhum, true);
  expectReading(StrToIndEscala, "X", ieRelevante, false);
  expectReading(StrToECFModRef, "2b", ECFModRef2B, true);
  expectReading(StrToECFModRef, "", ECFModRefVazio, true);
  expectReading(StrToECFModRef, "2E", ECFModRefVazio, false);
  expectReading(StrToModalidadeFrete, "5", mfContaEmitente, false);
  expectReading(StrToTipoViaTransp, "13", tvMaritima, false);
  expectReading(StrToTipoIntermedio, "0", tiContaPropria, false);
  expectReading(StrToTipoOperacao, "4", toVendaConcessionaria, false);
  expectReading(StrToTipoOperacao, "0", toOutros, true);
  expectReading(StrToCondicaoVeiculo, "0", cvAcabado, false);
  expectReading(StrToTipoArma, "2", taUsoPermitido, false);
  expectReading(StrToFormaPagamento, "15", fpBoletoBancario, true);
  expectReading(StrToFormaPagamento, "1", fpDinheiro, false);
  expectReading(StrToBandeiraCartao, "10", bcVisa, false);
  expectReading(StrTotpIntegra, "", tiNaoInformado, true);
  expectReading(StrTotpIntegra, "3", tiNaoInformado, false);
  expectReading(StrToIndicadorProcesso, "4", ipSEFAZ, false);
  EXPECT_EQ(ModalidadeFreteToStr(mfSemFrete), "9");
  EXPECT_EQ(FormaPagamentoToStr(fpBoletoBancario), "15");
  EXPECT_EQ(FormaPagamentoToStr(fpPIX), "17");
  EXPECT_EQ(FormaPagamentoToStr(fpPIXEstatico), "20");
  expectReading(StrToFormaPagamento, "20", fpPIXEstatico, true);
  EXPECT_EQ(TipoViaTranspToStr(tvHandcarry), "12");
}

TEST(ItemCodes, FreightDescriptionsDependOnTheLayout) {
  const struct {
    TpcnModalidadeFrete value;
    const char* upTo310;
    const char* from400;
  } cases[] = {
      {mfContaEmitente, "0 - EMITENTE", "0 - REMETENTE"},
      {mfContaDestinatario, "1 - DEST/REM", "1 - DESTINATARIO"},
      {mfContaTerceiros, "2 - TERCEIROS", "2 - TERCEIROS"},
      {mfProprioRemetente, "3 - PROP/REMT", "3 - PROP/REMT"},
      {mfProprioDestinatario, "4 - PROP/DEST", "4 - PROP/DEST"},
      {mfSemFrete, "9 - SEM FRETE", "9 - SEM FRETE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upTo310);
    for (const auto version : {ve200, ve300, ve310}) {
      EXPECT_EQ(ModalidadeFreteToDescricao(c.value, version), c.upTo310);
    }
    EXPECT_EQ(ModalidadeFreteToDescricao(c.value, ve400), c.from400);
  }
  EXPECT_EQ(ModalidadeFreteToDescricao(mfSemFrete, static_cast<TpcnVersaoDF>(9)), "");
  EXPECT_EQ(ModalidadeFreteToDescricao(static_cast<TpcnModalidadeFrete>(9), ve400), "");
}

TEST(ItemCodes, DescriptionsOfValues) {
  EXPECT_EQ(TipoOperacaoToDescricao(toFaturamentoDireto), "2-FAT. DIRETO CONS. FINAL");
  EXPECT_EQ(TipoOperacaoToDescricao(toOutros), "0-OUTROS");
  EXPECT_EQ(CondicaoVeiculoToDescricao(cvSemiAcabado), "3-SEMI-ACABADO");
  EXPECT_EQ(TipoArmaToDescricao(taUsoRestrito), "1-USO RESTRITO");
  EXPECT_EQ(IndicadorProcessoToDescricao(ipJusticaEstadual), "JUSTIÇA ESTADUAL");
  EXPECT_EQ(IndicadorProcessoToDescricao(ipSecexRFB), "SECEX / RFB");
  EXPECT_EQ(BandeiraCartaoToDescricao(bcDinersClub), "Diners Club");
  EXPECT_EQ(BandeiraCartaoToDescricao(bcOutros), "Outros");
  EXPECT_EQ(FormaPagamentoToDescricao(fpDinheiro), "Dinheiro");
  EXPECT_EQ(FormaPagamentoToDescricao(fpBoletoBancario), "Boleto Bancário");
  EXPECT_EQ(FormaPagamentoToDescricao(fpPIX), "PIX");
  EXPECT_EQ(FormaPagamentoToDescricao(fpOutro), "Outro");
  EXPECT_EQ(FormaPagamentoToDescricao(fpPIXEstatico), "PIX Estático");
  EXPECT_EQ(FormaPagamentoToDescricao(static_cast<TpcnFormaPagamento>(15)), "");
  EXPECT_EQ(TipoArmaToDescricao(static_cast<TpcnTipoArma>(2)), "");
}

TEST(ItemCodes, VehicleDescriptionsFallBackToTheCodeAndAText) {
  EXPECT_EQ(RestricaoVeiculoToDescricao(0), "0-NÃO HÁ");
  EXPECT_EQ(RestricaoVeiculoToDescricao(9), "9-OUTRAS");
  EXPECT_EQ(RestricaoVeiculoToDescricao(5), "5NÃO DEFINIDO");
  EXPECT_EQ(RestricaoVeiculoToDescricao(-1), "-1NÃO DEFINIDO");

  const struct {
    const char* colour;
    const char* description;
  } colours[] = {
      {"1", "01-AMARELO"},    {"01", "01-AMARELO"},     {"07", "07-GRENÁ"},
      {"16", "16-FANTASIA"},  {"99", "99NÃO DEFINIDA"}, {"", "NÃO DEFINIDA"},
      {"0", "0NÃO DEFINIDA"}, {"AZ", "AZNÃO DEFINIDA"}, {"1A", "1ANÃO DEFINIDA"},
  };
  for (const auto& c : colours) {
    SCOPED_TRACE(c.colour);
    EXPECT_EQ(CorVeiculoToDescricao(c.colour), c.description);
  }

  EXPECT_EQ(VINVeiculoToDescricao("R"), "R-REMARCADO");
  EXPECT_EQ(VINVeiculoToDescricao("N"), "N-NORMAL");
  EXPECT_EQ(VINVeiculoToDescricao("r"), "NÃO DEFINIDA");
  EXPECT_EQ(VINVeiculoToDescricao(""), "NÃO DEFINIDA");

  EXPECT_EQ(EspecieVeiculoToDescricao(5), "05-TRAÇÃO");
  EXPECT_EQ(EspecieVeiculoToDescricao(8), "8NÃO DEFINIDA");
  EXPECT_EQ(TipoVeiculoToDescricao(26), "26-MOTOR-CASA");
  EXPECT_EQ(TipoVeiculoToDescricao(14), "14-CAMINHÃO");
  EXPECT_EQ(TipoVeiculoToDescricao(0), "0NÃO DEFINIDO");
  EXPECT_EQ(CombustivelVeiculoToDescricao("18"), "18-GASOLINA/ELÉTRICO");
  EXPECT_EQ(CombustivelVeiculoToDescricao("02"), "02-GASOLINA");
  EXPECT_EQ(CombustivelVeiculoToDescricao("19"), "19NÃO DEFINIDO");
  EXPECT_EQ(CombustivelVeiculoToDescricao("x"), "xNÃO DEFINIDO");
}

}  // namespace
}  // namespace fiscal
