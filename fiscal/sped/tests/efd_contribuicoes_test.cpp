#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fiscal/base/time/date_time.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/efd_contribuicoes_leiaute.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/verificador_sped.h"

namespace {

using fiscal::sped::ERegistroSped;
using fiscal::sped::Registro;
using fiscal::sped::TFiscalSPEDPisCofins;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

fiscal::DateTime dia(int ano, unsigned mes, unsigned d) {
  return *fiscal::DateTime::fromDate(ano, mes, d);
}

// Every register of the writer's layout has the field count the guide gives it.
TEST(SpedContribuicoesLeiaute, FieldCountsMatchTheGuide) {
  const spedtest::QuantidadeCampos& guia = spedtest::CamposEFDContribuicoes();
  for (const auto& bloco : fiscal::sped::LeiauteEFDContribuicoes().blocos) {
    for (const auto& registro : bloco.registros) {
      SCOPED_TRACE(std::string(registro.codigo));
      const auto it = guia.find(registro.codigo);
      ASSERT_NE(it, guia.end());
      EXPECT_EQ(static_cast<int>(registro.campos.size()) + 1, it->second);
    }
  }
}

// The situation enumerations follow the published table: every code of it, and nothing else.
TEST(SpedContribuicoesTipos, SituationTablesHoldEveryPublishedCodeOnly) {
  const std::vector<int> publicados{1,  2,  3,  4,  5,  6,  7,  8,  9,  49, 50,
                                    51, 52, 53, 54, 55, 56, 60, 61, 62, 63, 64,
                                    65, 66, 67, 70, 71, 72, 73, 74, 75, 98, 99};
  for (int numero = -1; numero <= 100; ++numero) {
    SCOPED_TRACE(numero);
    const bool publicado =
        std::find(publicados.begin(), publicados.end(), numero) != publicados.end();
    const auto pis = fiscal::sped::CstPisDoNumero(numero);
    const auto cofins = fiscal::sped::CstCofinsDoNumero(numero);
    ASSERT_EQ(pis.has_value(), publicado);
    ASSERT_EQ(cofins.has_value(), publicado);
    if (!publicado) continue;
    const std::string codigo = (numero < 10 ? "0" : "") + std::to_string(numero);
    EXPECT_EQ(fiscal::sped::CodigoSped(*pis), codigo);
    EXPECT_EQ(fiscal::sped::CodigoSped(*cofins), codigo);
  }
  // The enumerations run in the table's order, from 01 to 99.
  EXPECT_EQ(fiscal::sped::CstPisDoNumero(1), fiscal::sped::stpisValorAliquotaNormal);
  EXPECT_EQ(fiscal::sped::CstPisDoNumero(99), fiscal::sped::stpisOutrasOperacoes);
  EXPECT_EQ(fiscal::sped::CstCofinsDoNumero(49), fiscal::sped::stcofinsOutrasOperacoesSaida);
  for (const int ipi : {0, 5, 49, 50, 55, 99})
    EXPECT_TRUE(fiscal::sped::CstIpiDoNumero(ipi).has_value()) << ipi;
  for (const int ipi : {6, 48, 56, 98})
    EXPECT_FALSE(fiscal::sped::CstIpiDoNumero(ipi).has_value()) << ipi;
}

TEST(SpedContribuicoesArquivo, LocalizaRegistroLooksUnderOneEstablishment) {
  TFiscalSPEDPisCofins sped;
  Registro& matriz = sped.Bloco_0.Registro0140New();
  Registro& participante = sped.Bloco_0.Registro0150New();
  participante.setTexto("COD_PART", "C00001");
  sped.Bloco_0.Registro0200New().setTexto("COD_ITEM", "7");
  Registro& filial = sped.Bloco_0.Registro0140New();
  sped.Bloco_0.Registro0190New().setTexto("UNID", "UN");

  const auto daMatriz = sped.Bloco_0.Estabelecimento(matriz);
  const auto daFilial = sped.Bloco_0.Estabelecimento(filial);
  EXPECT_EQ(daMatriz.Registro0150.LocalizaRegistro("C00001"), &participante);
  EXPECT_EQ(daFilial.Registro0150.LocalizaRegistro("C00001"), nullptr);
  EXPECT_NE(daMatriz.Registro0200.LocalizaRegistro("7"), nullptr);
  EXPECT_EQ(daFilial.Registro0200.LocalizaRegistro("7"), nullptr);
  EXPECT_EQ(daMatriz.Registro0190.LocalizaRegistro("UN"), nullptr);
  EXPECT_NE(daFilial.Registro0190.LocalizaRegistro("UN"), nullptr);
  EXPECT_EQ(daMatriz.Registro0150.Count(), 1);
  EXPECT_EQ(daFilial.Registro0150.Count(), 0);
  EXPECT_THAT([&] { sped.Bloco_0.Estabelecimento(participante); },
              ThrowsMessage<ERegistroSped>(HasSubstr("não é um estabelecimento")));
  // A participant needs its establishment.
  TFiscalSPEDPisCofins vazio;
  EXPECT_THAT([&] { vazio.Bloco_0.Registro0150New(); },
              ThrowsMessage<ERegistroSped>(HasSubstr("sem um registro 0140")));
}

TEST(SpedContribuicoesArquivo, BlocksNobodyFilledAreOpenedWithoutDataAndClosed) {
  TFiscalSPEDPisCofins sped;
  sped.DT_INI = dia(2026, 3, 1);
  sped.DT_FIN = dia(2026, 3, 31);
  Registro& abertura = sped.Bloco_0.Registro0000New();
  abertura.setTexto("COD_VER", TFiscalSPEDPisCofins::kVersaoLeiaute);
  abertura.setCodigo("IND_SIT_ESP", fiscal::sped::indNenhum);
  sped.Bloco_0.Registro0001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  sped.Bloco_0.Registro0140New().setTexto("CNPJ", "11222333000181");
  sped.Bloco_C.RegistroC001New().setCodigo("IND_MOV", fiscal::sped::imComDados);
  sped.WriteBloco_9();
  EXPECT_THAT([&] { sped.Bloco_A.RegistroA010New(); },
              ThrowsMessage<ERegistroSped>(HasSubstr("depois do bloco 9")));
  sped.WriteBloco_9();  // a second time changes nothing

  const spedtest::ArquivoLido lido = spedtest::LeArquivoSped(
      sped.Conteudo(), spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
  EXPECT_THAT(lido.problemas, testing::IsEmpty());
  EXPECT_THAT(lido.textosDoBloco('0'),
              ElementsAre("|0000|006||||01032026|31032026||||||||", "|0001|0|",
                          "|0140|||11222333000181||||||", "|0990|4|"));
  // C001 asked for data and was given none; I and P are never filled.
  for (const char bloco : {'A', 'C', 'D', 'F', 'I', 'M', 'P', '1'}) {
    SCOPED_TRACE(bloco);
    const std::string letra(1, bloco);
    EXPECT_THAT(lido.textosDoBloco(bloco),
                ElementsAre("|" + letra + "001|1|", "|" + letra + "990|2|"));
  }
}

}  // namespace
