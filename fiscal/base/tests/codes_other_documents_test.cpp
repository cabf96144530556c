#include "fiscal/base/codes/codes_other_documents.h"

#include <gtest/gtest.h>

#include "fiscal/base/tests/code_table_checks.h"

namespace fiscal {
namespace {

using testing::expectEveryValueRoundTrips;
using testing::expectReading;

TEST(OtherDocumentCodes, EveryValueRoundTrips) {
  expectEveryValueRoundTrips(trOutros, TipoRodadoToStr, StrToTipoRodado);
  expectEveryValueRoundTrips(tcSider, TipoCarroceriaToStr, StrToTipoCarroceria);
  expectEveryValueRoundTrips(moNFProdutor, ModeloNFToStr, StrToModeloNF);
  expectEveryValueRoundTrips(tpOutros, PropToStr, StrToProp);
  expectEveryValueRoundTrips(uMMBTU, UnidMedToStr, StrToUnidMed);
  expectEveryValueRoundTrips(mdMultimodal, ModalToStr, StrToModal);
  expectEveryValueRoundTrips(tnCabotagem, TipoNavegacaoToStr, StrToTipoNavegacao);
  expectEveryValueRoundTrips(tiNao, IndicadorToStr, StrToIndicador);
  expectEveryValueRoundTrips(utOutros, UnidTranspToStr, StrToUnidTransp);
  expectEveryValueRoundTrips(ucOutros, UnidCargaToStr, StrToUnidCarga);
  expectEveryValueRoundTrips(RTRegimeNormal, RegTribToStr, StrToRegTrib);
  expectEveryValueRoundTrips(irNao, indRatISSQNToStr, StrToindRatISSQN);
  expectEveryValueRoundTrips(irTruncamento, indRegraToStr, StrToindRegra);
  expectEveryValueRoundTrips(mpOutros, CodigoMPToStr, StrToCodigoMP);
}

TEST(OtherDocumentCodes, ReadingIgnoresCaseAndAMissGivesTheFirstRow) {
  expectReading(StrToIndicador, "0", tiNao, true);
  expectReading(StrToIndicador, "2", tiSim, false);
  expectReading(StrToindRegra, "t", irTruncamento, true);
  expectReading(StrToindRatISSQN, "s", irSim, true);
  expectReading(StrToindRatISSQN, "X", irSim, false);
  expectReading(StrToModal, "07", mdRodoviario, false);
  expectReading(StrToModal, "1", mdRodoviario, false);
  expectReading(StrToTipoRodado, "07", trNaoAplicavel, false);
  expectReading(StrToModeloNF, "02", moNF011AAvulsa, false);
  expectReading(StrToCodigoMP, "14", mpDinheiro, false);
}

TEST(OtherDocumentCodes, RegimeHasTwoRowsForTheNormalRegime) {
  EXPECT_EQ(RegTribToStr(RTSimplesNacional), "1");
  EXPECT_EQ(RegTribToStr(RTRegimeNormal), "3");
  expectReading(StrToRegTrib, "0", RTRegimeNormal, true);
  expectReading(StrToRegTrib, "3", RTRegimeNormal, true);
  expectReading(StrToRegTrib, "2", RTRegimeNormal, false);
}

TEST(OtherDocumentCodes, PaymentMeansDescriptions) {
  EXPECT_EQ(CodigoMPToDescricao(mpDinheiro), "Dinheiro");
  EXPECT_EQ(CodigoMPToDescricao(mpCartaodeDebito), "Cartão de Débito");
  EXPECT_EQ(CodigoMPToDescricao(mpValeCombustivel), "Vale Combustível");
  EXPECT_EQ(CodigoMPToDescricao(mpOutros), "Outros");
  EXPECT_EQ(CodigoMPToStr(mpOutros), "99");
}

}  // namespace
}  // namespace fiscal
