#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/credito_icms_entrada.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"

namespace {

using fiscalfiles::CreditoDaEntrada;
using spedtest::ArquivoLido;
using spedtest::LinhaSped;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(CreditoIcmsDaEntrada, TheOperationDecidesWhetherTheEntryCredits) {
  const struct {
    const char* cfop;
    const char* situacao;
    bool classificacaoDoAtivo;
    CreditoDaEntrada credito;
  } casos[] = {
      {"1102", "000", false, CreditoDaEntrada::credita},
      {"2102", "20", false, CreditoDaEntrada::credita},
      {"1202", "000", false, CreditoDaEntrada::credita},  // a customer's return
      {"1401", "010", false, CreditoDaEntrada::credita},  // an input under ST, for production
      {"1403", "010", false, CreditoDaEntrada::substituicao},
      {"2403", "000", false, CreditoDaEntrada::substituicao},
      {"1102", "060", false, CreditoDaEntrada::substituicao},  // retained before, any CFOP
      {"1652", "60", false, CreditoDaEntrada::substituicao},
      {"1652", "561", false, CreditoDaEntrada::substituicao},  // fuel, retained before
      {"1556", "000", false, CreditoDaEntrada::usoEConsumo},
      {"2407", "010", false, CreditoDaEntrada::usoEConsumo},
      {"2551", "000", false, CreditoDaEntrada::ativo},
      {"1406", "010", false, CreditoDaEntrada::ativo},
      {"1102", "000", true, CreditoDaEntrada::ativo},  // classified as an asset purchase
      {" 1551 ", "000", false, CreditoDaEntrada::ativo},
      {"5551", "000", false, CreditoDaEntrada::credita},  // an exit is no entry of the asset
      {"5403", "010", false, CreditoDaEntrada::credita},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.cfop) + " " + c.situacao);
    EXPECT_EQ(fiscalfiles::CreditoIcmsDaEntrada(c.cfop, c.situacao, c.classificacaoDoAtivo),
              c.credito);
  }
}

// The month of credito_entradas.sql (its totals worked out by hand there): a purchase under
// ICMS-ST, one for use and consumption, one for the fixed assets and an ordinary one.
class CreditoEntradasTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    carrega("credito_entradas.sql");
  }

  // The file emissor-sped `comando` writes for the month, read and checked.
  ArquivoLido arquivo(const std::string& comando, const std::string& configuracao,
                      const std::vector<std::string>& opcoes,
                      const spedtest::QuantidadeCampos& campos, const char* blocos) {
    const std::filesystem::path saida = pasta_ / (comando + ".txt");
    const testsupport::CommandResult resultado = emissorSped(comando, configuracao, opcoes, saida);
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    const std::string bytes = testsupport::readFile(saida);
    ArquivoLido lido = spedtest::LeArquivoSped(bytes, campos, blocos);
    EXPECT_THAT(lido.problemas, IsEmpty());
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
    return lido;
  }

  // The EFD ICMS/IPI of the month, its entries and assessment against the hand totals.
  void confereEfdIcmsIpi();

  static std::vector<std::string> textos(const ArquivoLido& lido, const std::string& registro) {
    std::vector<std::string> linhas;
    for (const LinhaSped& linha : lido.doRegistro(registro))
      linhas.push_back(spedtest::TextoLinha(linha));
    return linhas;
  }
};

// The forklift is of the fixed assets by its purchase's classification, or by its CFOP (2551)
// alone under an ordinary classification: the same files either way.
const char* const kAtivoPor[] = {"classificação", "CFOP"};

// The entries' C170 and C190 carry an ICMS base, rate and value only where the entry credits;
// the ST the supplier retained stays as the document shows it. E110 credits the ordinary purchase
// alone and the forklift's instalment through the CIAP (E111).
TEST_F(CreditoEntradasTest, EfdIcmsIpiCreditsOnlyWhatTheOperationGives) {
  for (const char* ativoPor : kAtivoPor) {
    SCOPED_TRACE(ativoPor);
    if (std::string(ativoPor) == "CFOP")
      exec("update compras set id_classificacao = 1 where id = 3");
    confereEfdIcmsIpi();
  }
}

void CreditoEntradasTest::confereEfdIcmsIpi() {
  const ArquivoLido lido = arquivo(
      "efd",
      "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n"
      "CODAJ_CIAP_SP=SP020001\r\n",
      {"--entradas", "--bloco-g"}, spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  // The forklift in the CIAP, bought in the month (IM), its first instalment.
  std::vector<std::string> bens;
  for (const LinhaSped& linha : lido.doRegistro("G125"))
    bens.push_back(linha.campos[0] + " " + linha.campos[2] + " " + linha.campos[3] + " " +
                   linha.campos[7] + " " + linha.campos[8]);
  EXPECT_THAT(bens, ElementsAre("302 IM 3600,00 1 75,00"));

  // Per item: CST, CFOP, VL_BC_ICMS, ALIQ_ICMS, VL_ICMS, VL_BC_ICMS_ST, VL_ICMS_ST.
  std::vector<std::string> itens;
  for (const LinhaSped& linha : lido.doRegistro("C170")) {
    itens.push_back(linha.campos[8] + " " + linha.campos[9] + " " + linha.campos[11] + " " +
                    linha.campos[12] + " " + linha.campos[13] + " " + linha.campos[14] + " " +
                    linha.campos[16]);
  }
  EXPECT_THAT(
      itens,
      ElementsAre("010 1403 0,00 0,00 0,00 1400,00 72,00", "000 1556 0,00 0,00 0,00 0,00 0,00",
                  "000 2551 0,00 0,00 0,00 0,00 0,00", "000 1102 2000,00 18,00 360,00 0,00 0,00",
                  "000 5102 1500,00 18,00 270,00 0,00 0,00"));
  EXPECT_THAT(textos(lido, "C190"),
              ElementsAre("|C190|010|1403|0,00|1072,00|0,00|0,00|1400,00|72,00|0,00|0,00||",
                          "|C190|000|1556|0,00|200,00|0,00|0,00|0,00|0,00|0,00|0,00||",
                          "|C190|000|2551|0,00|30000,00|0,00|0,00|0,00|0,00|0,00|0,00||",
                          "|C190|000|1102|18,00|2000,00|2000,00|360,00|0,00|0,00|0,00|0,00||",
                          "|C190|000|5102|18,00|1500,00|1500,00|270,00|0,00|0,00|0,00|0,00||"));
  // The header states what its analytic records credit (VL_BC_ICMS, VL_ICMS).
  std::vector<std::string> notas;
  for (const LinhaSped& linha : lido.doRegistro("C100"))
    notas.push_back(linha.campos[6] + " " + linha.campos[19] + " " + linha.campos[20]);
  EXPECT_THAT(notas, ElementsAre("5001 0,00 0,00", "5002 0,00 0,00", "9001 0,00 0,00",
                                 "5003 2000,00 360,00", "1001 1500,00 270,00"));
  // The forklift's instalment, 3.600,00 / 48, all of it: the month's only exit is taxed.
  std::vector<std::string> ajustes;
  for (const LinhaSped& linha : lido.doRegistro("E111"))
    ajustes.push_back(linha.campos[0] + " " + linha.campos[2]);
  EXPECT_THAT(ajustes, ElementsAre("SP020001 75,00"));
  EXPECT_THAT(textos(lido, "E110"),
              ElementsAre("|E110|270,00|0,00|0,00|0,00|360,00|0,00|75,00|0,00|0,00|0,00|0,00|"
                          "0,00|165,00|0,00|"));
}

// Goods whose ICMS was charged before by ST (situation 60) bought for resale under an ordinary
// purchase's CFOP (1102, not 1403): no credit, whatever ICMS the row was typed with. Purchase
// 5005 from F00021: 20 x 25,00 of 300 = 500,00, the row holding a base of 500,00 and 18 % =
// 90,00. Its C170, C190 and C100 carry no ICMS, and E110 credits 360,00 as before (a credit of
// the row's 90,00 would make it 450,00). The EFD-Contribuições' C170 and C100 the same.
TEST_F(CreditoEntradasTest, GoodsChargedBeforeByStGiveNoCreditUnderAnyCfop) {
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, base_icms, valor_icms, base_icms_st, "
      "valor_icms_st, valor_pis, valor_cofins, valor_ipi, devolucao, valor_frete, valor_outros, "
      "valor_seguro) values (5, '5005', 21, '2026-03-16 09:00', '2026-03-16 00:00', 1, 500, 0, "
      "500, 'N', 1, 500, 90, 0, 0, 0, 0, 0, 'N', 0, 0, 0)");
  exec(
      "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, cst_pis, cst_cofins) "
      "values (5, 5, 300, 'REFRIGERANTE LATA', 20, 25, 500, 'N', '060', '1102', 18, 500, 90, "
      "'70', '70')");
  const auto daNota = [](const ArquivoLido& lido, const std::string& registro) {
    std::vector<std::string> linhas;
    std::string nota;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C100") nota = linha.campos[6];
      if (linha.registro == registro && nota == "5005")
        linhas.push_back(registro == "C100" ? linha.campos[19] + " " + linha.campos[20]
                         : registro == "C170"
                             ? linha.campos[8] + " " + linha.campos[9] + " " + linha.campos[11] +
                                   " " + linha.campos[12] + " " + linha.campos[13]
                             : spedtest::TextoLinha(linha));
    }
    return linhas;
  };
  // The situation as typed, with its origin or without.
  for (const char* cst : {"060", "60"}) {
    SCOPED_TRACE(cst);
    exec(("update compras_itens set cst = '" + std::string(cst) + "' where id = 5").c_str());
    const ArquivoLido efd = arquivo(
        "efd",
        "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n"
        "CODAJ_CIAP_SP=SP020001\r\n",
        {"--entradas", "--bloco-g"}, spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(daNota(efd, "C100"), ElementsAre("0,00 0,00"));
    EXPECT_THAT(daNota(efd, "C170"), ElementsAre("060 1102 0,00 0,00 0,00"));
    EXPECT_THAT(daNota(efd, "C190"),
                ElementsAre("|C190|060|1102|0,00|500,00|0,00|0,00|0,00|0,00|0,00|0,00||"));
    EXPECT_THAT(textos(efd, "E110"),
                ElementsAre("|E110|270,00|0,00|0,00|0,00|360,00|0,00|75,00|0,00|0,00|0,00|0,00|"
                            "0,00|165,00|0,00|"));
    const ArquivoLido contribuicoes =
        arquivo("contribuicoes",
                "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_"
                "INFORMADA=1\r\nESCRITURAAPUR=2\r\n",
                {"--entradas", "--individual"}, spedtest::CamposEFDContribuicoes(),
                spedtest::kBlocosEFDContribuicoes);
    EXPECT_THAT(daNota(contribuicoes, "C100"), ElementsAre("0,00 0,00"));
    EXPECT_THAT(daNota(contribuicoes, "C170"), ElementsAre("060 1102 0,00 0,00 0,00"));
  }
}

// A purchase whose items' bases the supplier reduced: each analytic record declares the goods
// its reduction left untaxed, never the ST the supplier retained on top of them.
TEST_F(CreditoEntradasTest, AReducedEntryDeclaresTheGoodsItsReductionLeftUntaxed) {
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, base_icms, valor_icms, base_icms_st, "
      "valor_icms_st, valor_pis, valor_cofins, valor_ipi, devolucao, valor_frete, valor_outros, "
      "valor_seguro) values (5, '5004', 21, '2026-03-14 09:00', '2026-03-14 00:00', 1, 300, 0, "
      "307.2, 'N', 1, 160, 28.8, 140, 7.2, 0, 0, 0, 'N', 0, 0, 0)");
  // An input under ST for production (CST 70, 1401): 200.00 less 50 %, 100.00 at 18 %; ST base
  // 200.00 x 1.4 less 50 % = 140.00, 25.20 - 18.00 = 7.20. Goods for resale (CST 20, 1102):
  // 100.00 less 40 %, 60.00 at 18 %.
  const char* const itens[] = {
      "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, reducao_base, "
      "aliq_icms_st, base_icms_st, valor_icms_st) values (5, 5, 300, 'REFRIGERANTE LATA', 10, 20, "
      "200, 'N', '070', '1401', 18, 100, 18, 50, 18, 140, 7.2)",
      "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, reducao_base) values "
      "(6, 5, 303, 'CIMENTO 50KG', 10, 10, 100, 'N', '020', '1102', 18, 60, 10.8, 40)",
  };
  for (const char* sql : itens)
    exec(sql);

  const ArquivoLido lido =
      arquivo("efd", "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n",
              {"--entradas"}, spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  std::vector<std::string> analiticos;
  std::string nota;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == "C100") nota = linha.campos[6];
    if (linha.registro == "C190" && nota == "5004")
      analiticos.push_back(spedtest::TextoLinha(linha));
  }
  // 100.00 - 60.00 = 40.00; 200.00 - 100.00 = 100.00, the group's operation 207.20 holding its ST.
  EXPECT_THAT(analiticos,
              ElementsAre("|C190|020|1102|18,00|100,00|60,00|10,80|0,00|0,00|40,00|0,00||",
                          "|C190|070|1401|18,00|207,20|100,00|18,00|140,00|7,20|100,00|0,00||"));
}

// The forklift gives no PIS/COFINS credit through block C, in the notes one by one as in their
// consolidation: the credit bases are the purchase under ICMS-ST's and the ordinary one's, each
// less the ICMS its note states (Lei 14.592/2023): 1.000,00 - 180,00 + 2.000,00 - 360,00 =
// 2.460,00; x 1,65 % = 40,59, x 7,6 % = 186,96.
TEST_F(CreditoEntradasTest, EfdContribuicoesLeavesTheFixedAssetOutOfBlockC) {
  const struct {
    const char* escrituracao;
    std::vector<std::string> opcoes;
  } casos[] = {{"notas", {"--entradas", "--individual"}}, {"consolidada", {"--entradas"}}};
  for (const char* ativoPor : kAtivoPor)
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(ativoPor) + ", " + c.escrituracao);
      if (std::string(ativoPor) == "CFOP")
        exec("update compras set id_classificacao = 1 where id = 3");
      const ArquivoLido lido =
          arquivo("contribuicoes",
                  "[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_"
                  "INFORMADA=1\r\nESCRITURAAPUR=2\r\n",
                  c.opcoes, spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
      std::vector<std::string> cfops;
      for (const char* registro : {"C170", "C191"})
        for (const LinhaSped& linha : lido.doRegistro(registro))
          cfops.push_back(linha.campos[registro == std::string("C170") ? 9 : 2]);
      EXPECT_THAT(cfops, testing::Not(testing::Contains("2551")));
      // The notes' headers state the ICMS their items credit (VL_BC_ICMS, VL_ICMS).
      std::vector<std::string> notas;
      for (const LinhaSped& linha : lido.doRegistro("C100"))
        notas.push_back(linha.campos[6] + " " + linha.campos[19] + " " + linha.campos[20]);
      if (std::string(c.escrituracao) == "notas") {
        EXPECT_THAT(notas, ElementsAre("5001 0,00 0,00", "5002 0,00 0,00", "5003 2000,00 360,00",
                                       "1001 1500,00 270,00"));
      }
      EXPECT_THAT(textos(lido, "M100"),
                  ElementsAre("|M100|101|0|2460,00|1,6500|||40,59|0,00|0,00|0,00|40,59|1|24,75|"
                              "15,84|"));
      EXPECT_THAT(textos(lido, "M105"), ElementsAre("|M105|01|50|2460,00||2460,00|2460,00||||"));
      EXPECT_THAT(textos(lido, "M500"),
                  ElementsAre("|M500|101|0|2460,00|7,6000|||186,96|0,00|0,00|0,00|186,96|1|"
                              "114,00|72,96|"));
    }
}

}  // namespace
