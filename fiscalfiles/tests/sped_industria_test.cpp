#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/declaracao_importacao.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/dm_sped.h"
#include "fiscalfiles/pessoa_juridica.h"
#include "fiscalfiles/sintegra_arquivo.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "fiscalfiles/tipo_do_item.h"
#include "testsupport/process.h"
#include "testsupport/separa_linhas.h"
#include "testsupport/test_paths.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

// The import's note 301 of industria.sql (its item of product 500 under DI 2605123456) stored as
// the program stores a note's XML, and read as every start reads it: the entry, stored before,
// takes its declaration.
void GuardaXmlDaImportacao(app::Database& banco) {
  banco.execute(QStringLiteral("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)"),
                {QStringLiteral("NFe35260311222333000181550020000003011000003010"),
                 QString::fromStdString(testsupport::readFile(testsupport::testDataDir() / "sped" /
                                                              "importacao_301.xml"))});
  app::Transaction transacao(banco);
  EXPECT_EQ(app::guardaDeclaracoesDeImportacao(banco), 1);
  EXPECT_EQ(app::guardaDeclaracoesDeImportacao(banco), 0) << "read once";
  transacao.commit();
}

// The lines of `lido` from the first of register `registro` whose field `campo` is `valor` up to
// the next line of that register or of `fim`.
std::vector<std::string> Secao(const ArquivoLido& lido, const std::string& registro,
                               std::size_t campo, const std::string& valor) {
  std::vector<std::string> linhas;
  bool dentro = false;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == registro) {
      if (dentro) break;
      dentro = linha.campos[campo] == valor;
    } else if (dentro && linha.registro.rfind("C1", 0) != 0) {
      break;
    }
    if (dentro) linhas.push_back(spedtest::TextoLinha(linha));
  }
  return linhas;
}

// The month of industria.sql (hand-worked amounts in its comment) in the EFD ICMS/IPI of an
// industry, with the purchases, block G and the CIAP's adjustment code of the company's state.
class IndustriaEfdTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("industria.sql");
    app::gIDEmpresa = 1;
    efd().sNotasEntrada = true;
    efd().sCodRecUF[QStringLiteral("CODAJ_CIAP_SP")] = QStringLiteral("SP020001");
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  ArquivoLido arquivo() { return Escreve(*dmSped_, sped_, dia(2026, 3, 1), dia(2026, 3, 31)); }

  // The file of the month from `datai` to `dataf`, by writers of its own.
  ArquivoLido arquivoDe(fiscal::DateTime datai, fiscal::DateTime dataf) {
    fiscal::sped::TFiscalSPEDFiscal sped;
    fiscal::sped::TFiscalSPEDPisCofins spedPC;
    fiscalfiles::TDmSPED dm(database(), pasta_.path(), sped, spedPC, dialogs_);
    EXPECT_TRUE(dm.Dados_Empresa(1));
    EXPECT_TRUE(dm.Dados_Contador(7));
    sped.DT_INI = datai;
    sped.DT_FIN = dataf;
    dm.oSpedEFD->sNotasEntrada = true;
    dm.oSpedEFD->sCodRecUF = efd().sCodRecUF;
    return Escreve(dm, sped, datai, dataf);
  }

  ArquivoLido Escreve(fiscalfiles::TDmSPED& dm, fiscal::sped::TFiscalSPEDFiscal& sped,
                      fiscal::DateTime datai, fiscal::DateTime dataf) {
    fiscalfiles::TSPED_EFD& escritor = *dm.oSpedEFD;
    escritor.DadosBloco_0(inventario_, ufst_, dm.CdsEmpresa, dm.CdsContabil, datai, dataf,
                          QStringLiteral("1"), true, false, 19, 0, 0, 0, false, dataf,
                          QStringLiteral("00"));
    escritor.DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                          datai, dataf, false, false, 0);
    escritor.DadosBloco_D();
    escritor.DadosBloco_E(ufst_, datai, dataf, QStringLiteral("046-2"), QStringLiteral("1"), false,
                          0);
    escritor.DadosBloco_G(datai, dataf, QStringLiteral("1"));
    escritor.DadosBloco_H(inventario_, false, datai, dataf);
    escritor.DadosBloco_9();
    ArquivoLido lido = spedtest::LeArquivoSped(sped.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                               spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }

  static std::vector<std::string> textos(const ArquivoLido& lido, const char* registro) {
    std::vector<std::string> linhas;
    for (const LinhaSped& linha : lido.doRegistro(registro))
      linhas.push_back(spedtest::TextoLinha(linha));
    return linhas;
  }
};

// The press bought for the fixed assets is a document of block C like any purchase, its ICMS
// declared without a credit of its own (the CIAP takes it in instalments) and its IPI-free value
// in E510; E110 credits only the other entries.
TEST_F(IndustriaEfdTest, AnAssetPurchaseIsInBlockCWithoutAnImmediateCredit) {
  const ArquivoLido lido = arquivo();
  std::vector<LinhaSped> prensa;
  bool dentro = false;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == "C100")
      dentro = linha.campos[6] == "7001";
    else if (linha.registro.rfind("C1", 0) != 0)
      dentro = false;
    if (dentro) prensa.push_back(linha);
  }
  ASSERT_EQ(prensa.size(), 3u);
  EXPECT_THAT(spedtest::TextoLinha(prensa[0]),
              testing::StartsWith("|C100|0|1|F00031|55|00|001|7001|"));
  EXPECT_EQ(prensa[0].campos[10], "180000,00");  // VL_DOC
  EXPECT_EQ(prensa[0].campos[19], "0,00");       // VL_BC_ICMS
  EXPECT_EQ(prensa[0].campos[20], "0,00");       // VL_ICMS
  EXPECT_EQ(prensa[1].campos[13], "0,00");       // C170 VL_ICMS
  EXPECT_EQ(spedtest::TextoLinha(prensa[2]),
            "|C190|000|1551|0,00|180000,00|0,00|0,00|0,00|0,00|0,00|0,00||");
  const std::vector<LinhaSped> e110 = lido.doRegistro("E110");
  ASSERT_EQ(e110.size(), 1u);
  EXPECT_EQ(e110[0].campos[4], "12469,75");  // VL_TOT_CREDITOS: the import's ICMS alone
  EXPECT_THAT(textos(lido, "E510"), testing::Contains("|E510|1551|49|180000,00|0,00|0,00|"));
}

// Block G credits each asset of the last 48 months its instalment: the press of the month (IM,
// 1st), the forklift of October 2025 (SI, 6th), the lathe of April 2022 (SI, 48th); the drill of
// March 2022 had its 48th in February, and ends its appropriation (BA) without one. The instalments
// times the share of taxed exits is the month's credit, adjusted in E110 through E111.
TEST_F(IndustriaEfdTest, TheCiapCreditsEachAssetItsInstalmentByTheShareOfTaxedExits) {
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "G110"),
              ElementsAre("|G110|01032026|31032026|5760,00|570,00|15000,00|17000,00|0,88235294|"
                          "502,94|0,00|"));
  EXPECT_THAT(textos(lido, "G125"),
              ElementsAre("|G125|524|01032026|BA|||||||",
                          "|G125|523|01032026|SI|960,00|0,00|0,00|0,00|48|20,00|",
                          "|G125|522|01032026|SI|4800,00|0,00|0,00|0,00|6|100,00|",
                          "|G125|521|20032026|IM|21600,00|0,00|0,00|0,00|1|450,00|"));
  EXPECT_THAT(textos(lido, "G130"),
              ElementsAre("|G130|1|F00031|55|001|7001|35260360701190000104550010000070011000070017|"
                          "20032026||"));
  EXPECT_THAT(textos(lido, "E111"),
              ElementsAre("|E111|SP020001|Cr\xE9"
                          "dito de ICMS do ativo imobilizado (CIAP)|502,94|"));
  const std::vector<LinhaSped> e110 = lido.doRegistro("E110");
  ASSERT_EQ(e110.size(), 1u);
  EXPECT_EQ(e110[0].campos[6], "502,94");  // VL_TOT_AJ_CREDITOS
  // 2.400,00 of debits less 12.469,75 and 502,94 of credits, carried forward.
  EXPECT_EQ(e110[0].campos[12], "10572,69");
  std::vector<std::string> bens;
  for (const LinhaSped& linha : lido.doRegistro("0300"))
    bens.push_back(linha.campos[0] + " " + linha.campos[5]);
  EXPECT_THAT(bens, ElementsAre("521 48", "522 48", "523 48", "524 48"));
}

// An asset's units leave the CIAP by the exit notes of its product: sold (AT), written off as lost
// (PE), returned to its supplier (OT), each dated by its note and without instalment from that
// month on; one of two units sold leaves the other its instalments. The month after its 48th
// instalment ends an asset (BA), and then it is gone from block G. Amounts in ciap_saidas.sql.
TEST_F(IndustriaEfdTest, AnAssetGoneOrAtTheEndOfItsInstalmentsTakesNoMore) {
  carrega("ciap_saidas.sql");
  const struct {
    const char* mes;
    fiscal::DateTime inicio, fim;
    const char* g110;
    std::vector<std::string> g125;
    std::vector<std::string> e111;
    std::vector<std::string> bens;  // 0300
  } casos[] = {
      {"March",
       dia(2026, 3, 1),
       dia(2026, 3, 31),
       "|G110|01032026|31032026|8160,00|620,00|15000,00|43000,00|0,34883721|216,28|0,00|",
       {"|G125|524|01032026|BA|||||||", "|G125|523|01032026|SI|960,00|0,00|0,00|0,00|48|20,00|",
        "|G125|522|01032026|SI|4800,00|0,00|0,00|0,00|6|100,00|", "|G125|526|18032026|PE|||||||",
        "|G125|527|01032026|SI|2400,00|0,00|0,00|0,00|4|50,00|", "|G125|527|20032026|AT|||||||",
        "|G125|525|16032026|AT|||||||", "|G125|528|25032026|OT|||||||",
        "|G125|521|20032026|IM|21600,00|0,00|0,00|0,00|1|450,00|"},
       {"|E111|SP020001|Cr\xE9"
        "dito de ICMS do ativo imobilizado (CIAP)|216,28|"},
       {"521", "522", "523", "524", "525", "526", "527", "528"}},
      {"April",
       dia(2026, 4, 1),
       dia(2026, 4, 30),
       "|G110|01042026|30042026|28800,00|600,00|0,00|0,00|0,00000000|0,00|0,00|",
       {"|G125|523|01042026|BA|||||||", "|G125|522|01042026|SI|4800,00|0,00|0,00|0,00|7|100,00|",
        "|G125|527|01042026|SI|2400,00|0,00|0,00|0,00|5|50,00|",
        "|G125|521|01042026|SI|21600,00|0,00|0,00|0,00|2|450,00|"},
       {},
       {"521", "522", "523", "527"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.mes);
    const ArquivoLido lido = arquivoDe(c.inicio, c.fim);
    EXPECT_THAT(textos(lido, "G110"), ElementsAre(c.g110));
    EXPECT_EQ(textos(lido, "G125"), c.g125);
    EXPECT_EQ(textos(lido, "E111"), c.e111);
    std::vector<std::string> bens;
    for (const LinhaSped& linha : lido.doRegistro("0300"))
      bens.push_back(linha.campos[0]);
    EXPECT_EQ(bens, c.bens);
  }
}

// A purchase item of an asset typed without a quantity is one asset: it keeps its instalments, and
// an exit of one unit of its product takes it out.
TEST_F(IndustriaEfdTest, AnAssetWithoutAQuantityIsOneUnit) {
  exec("UPDATE COMPRAS_ITENS SET QUANTIDADE = 0 WHERE ID IN (810, 820)");
  carrega("ciap_saidas.sql");
  exec("UPDATE PEDIDO_ITENS SET IDPRODUTO = 522, CFOP = '5551' WHERE ID = 1050");
  const ArquivoLido lido = arquivo();
  EXPECT_THAT(textos(lido, "G125"),
              testing::IsSupersetOf({"|G125|522|26032026|AT|||||||",
                                     "|G125|521|20032026|IM|21600,00|0,00|0,00|0,00|1|450,00|"}));
  EXPECT_THAT(textos(lido, "G125"),
              testing::Not(testing::Contains(HasSubstr("|522|01032026|SI|"))));
}

// A month with a CIAP credit and no adjustment code for the company's state stops before block E
// is written, naming the setting.
TEST_F(IndustriaEfdTest, ACiapCreditWithoutTheStatesAdjustmentCodeIsRefused) {
  efd().sCodRecUF.clear();
  EXPECT_THAT([&] { arquivo(); },
              ThrowsMessage<fiscalfiles::EParametroSPED>(HasSubstr("CODAJ_CIAP_SP")));
}

// Each item's type is what the month's operations tell of it. The own product 510 is sold only
// under keys, whose notes declare no items here: a shelf the shop in Rio returns (CFOP 2201, which
// tells no type of its own) declares it, of the type its sales (5101, 6101) tell, own production.
TEST_F(IndustriaEfdTest, EachItemIsOfTheTypeItsOperationsTell) {
  exec(
      "INSERT INTO COMPRAS (ID, NOTA, IDFORNECEDOR, DATA_COMPRA, ID_CLASSIFICACAO, VALOR, "
      "VALOR_TOTAL, CANCELADO, IDEMPRESA, BASE_ICMS, VALOR_ICMS, DEVOLUCAO) VALUES (89, '9001', "
      "40, '2026-03-25 10:00', 1, 500, 500, 'N', 1, 500, 60, 'S')");
  exec(
      "INSERT INTO COMPRAS_ITENS (ID, IDCOMPRA, IDPRODUTO, DESCRICAO, QUANTIDADE, VALOR, "
      "VALOR_TOTAL, CANCELADO, CST, CFOP, ALIQ_ICMS, BASE_ICMS, VALOR_ICMS) VALUES (890, 89, 510, "
      "'ESTANTE DE ACO', 1, 500, 500, 'N', '000', '2201', 12, 500, 60)");
  const ArquivoLido lido = arquivo();
  std::map<std::string, std::string> tipos;
  for (const LinhaSped& linha : lido.doRegistro("0200"))
    tipos[linha.campos[0]] = linha.campos[5];
  const std::map<std::string, std::string> esperados = {
      {"500", "01"}, {"510", "04"}, {"521", "08"}, {"530", "07"}};
  EXPECT_EQ(tipos, esperados);
}

// The import's declaration, read from its note's stored XML, follows its C100 with the PIS and
// COFINS paid on the import.
TEST_F(IndustriaEfdTest, AnImportsDeclarationFollowsItsNote) {
  GuardaXmlDaImportacao(database());
  const std::vector<std::string> importacao = Secao(arquivo(), "C100", 6, "301");
  ASSERT_EQ(importacao.size(), 3u);
  EXPECT_EQ(importacao[1], "|C120|0|2605123456|945,00|4342,50||");
  EXPECT_THAT(importacao[2], testing::StartsWith("|C190|"));
}

// The declarations the import items of a note name, each by its product; an item whose product
// the note does not name takes the note's declaration when it names one only.
TEST(DeclaracoesDaNota, EachImportItemTakesItsOwnDeclaration) {
  const auto item = [](const char* numero, const char* produto, const char* cfop,
                       const char* declaracao) {
    return std::string("<det nItem=\"") + numero + "\"><prod><cProd>" + produto + "</cProd><CFOP>" +
           cfop + "</CFOP>" +
           (*declaracao != 0 ? std::string("<DI><nDI>") + declaracao + "</nDI></DI>"
                             : std::string()) +
           "</prod></det>";
  };
  const auto nota = [](const std::string& itens) {
    return "<NFe><infNFe Id=\"NFe35260311222333000181550020000003011000003010\" "
           "versao=\"4.00\">" +
           itens + "</infNFe></NFe>";
  };
  const std::string duas =
      nota(item("1", "500", "3101", "2605000001") + item("2", "501", "3102", "2605000002") +
           item("3", "502", "1102", "X"));
  const std::string uma =
      nota(item("1", "500", "3101", "2605000001") + item("2", "501", "3101", ""));
  const struct {
    const char* caso;
    const std::string* xml;
    const char* produto;
    const char* declaracao;
  } casos[] = {
      {"a sua", &duas, "501", "2605000002"},
      {"outra declaração, outro item", &duas, "500", "2605000001"},
      {"produto fora da nota de duas declarações", &duas, "999", ""},
      {"item de compra no país", &duas, "502", ""},
      {"produto fora da nota de uma declaração", &uma, "999", "2605000001"},
      {"item sem declaração na nota de uma", &uma, "501", "2605000001"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(app::DeclaracoesDaNota(*c.xml).doItem(c.produto), c.declaracao);
  }
}

TEST(TipoDoItem, TheOperationTellsTheType) {
  const struct {
    const char* cfop;
    bool ativo;
    const char* tipo;  // empty: nothing told
  } casos[] = {
      {"5101", false, "04"}, {"6101", false, "04"}, {"7101", false, "04"}, {"5401", false, "04"},
      {"5102", false, ""},   {"1101", false, "01"}, {"2101", false, "01"}, {"3101", false, "01"},
      {"2551", false, "08"}, {"1102", true, "08"},  {"1556", false, "07"}, {"2407", false, "07"},
      {"1933", false, "09"}, {"1102", false, ""},   {"51O1", false, ""},   {"", false, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.cfop) + (c.ativo ? " ativo" : ""));
    const auto tipo = fiscalfiles::TipoPelaOperacao(c.cfop, c.ativo);
    EXPECT_EQ(tipo ? std::string(fiscal::sped::CodigoSped(*tipo)) : std::string(), c.tipo);
  }
  // Several operations: a product of own production bought as a raw material too is a finished
  // product; nothing told is goods for resale.
  fiscalfiles::TiposDosItens tipos;
  tipos.soma(1, "1101", false);
  tipos.soma(1, "5101", false);
  tipos.soma(2, "5102", false);
  EXPECT_EQ(tipos.tipo(1), fiscal::sped::tiProdutoAcabado);
  EXPECT_EQ(tipos.tipo(2), fiscal::sped::tiMercadoriaRevenda);
}

}  // namespace

namespace {

// The month of industria.sql in the EFD-Contribuições of the non-cumulative incidence, its notes
// one by one (individual) or consolidated.
class IndustriaPcTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("industria.sql");
    app::gIDEmpresa = 1;
  }

  ArquivoLido arquivo(bool individual) {
    fiscalfiles::TSPED_PC& pc = *dmSped_->oSpedPC;
    pc.sNotasEntrada = true;
    pc.sEscrituracaoIndividual = individual;
    app::ClientDataSet& empresa = dmSped_->CdsEmpresa;
    pc.DadosBlocoPC_0(empresa, dmSped_->CdsContabil, dia(2026, 3, 1), dia(2026, 3, 31), 5,
                      fiscalfiles::kSemSituacaoEspecial, 0, 0, QString(), QStringLiteral("1"), 0, 0,
                      0, 2);
    pc.DadosBlocoPC_A(empresa, dia(2026, 3, 1), dia(2026, 3, 31), 1);
    pc.DadosBlocoPC_C(empresa, dia(2026, 3, 1), dia(2026, 3, 31), 1, 2, false);
    pc.DadosBlocoPC_D();
    pc.DadosBlocoPC_F(empresa, dia(2026, 3, 1), dia(2026, 3, 31), 1, 2);
    pc.DadosBlocoPC_M();
    pc.DadosBlocoPC_1(empresa, dia(2026, 3, 1), dia(2026, 3, 31), 2);
    pc.DadosBlocoPC_9();
    ArquivoLido lido = spedtest::LeArquivoSped(
        spedPC_.Conteudo(), spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }
};

// The import's credit is taken on the base of its PIS/COFINS-Importação, 45.000,00, never with
// the note's other charges (the taxes themselves, Siscomex and ICMS, 17.911,48), and is of the
// import's type 108, whichever way the notes are written.
TEST_F(IndustriaPcTest, AnImportsCreditIsTakenOnItsImportBaseAsAnImportsCredit) {
  for (const bool individual : {true, false}) {
    SCOPED_TRACE(individual ? "individual" : "consolidated");
    spedPC_.LimpaRegistros();
    const ArquivoLido lido = arquivo(individual);
    std::vector<std::string> m100;
    for (const char* registro : {"M100", "M105", "M500", "M505"})
      for (const LinhaSped& linha : lido.doRegistro(registro))
        m100.push_back(spedtest::TextoLinha(linha));
    EXPECT_THAT(m100, ElementsAre(HasSubstr("|M100|108|0|45000,00|2,1000|||945,00|"),
                                  "|M105|02|50|45000,00||45000,00|45000,00||||",
                                  HasSubstr("|M500|108|0|45000,00|9,6500|||4342,50|"),
                                  "|M505|02|50|45000,00||45000,00|45000,00||||"));
  }
}

// The import's declaration with the PIS and COFINS paid on it: under its note (C120, before the
// items) one by one, under its product's consolidation (C199, after its C191 and C195)
// consolidated.
TEST_F(IndustriaPcTest, AnImportsDeclarationFollowsItsNoteOrItsConsolidation) {
  GuardaXmlDaImportacao(database());
  for (const bool individual : {true, false}) {
    SCOPED_TRACE(individual ? "individual" : "consolidated");
    spedPC_.LimpaRegistros();
    const ArquivoLido lido = arquivo(individual);
    const std::vector<std::string> secao =
        individual ? Secao(lido, "C100", 6, "301") : Secao(lido, "C190", 3, "500");
    ASSERT_GE(secao.size(), 2u);
    if (individual) {
      EXPECT_EQ(secao[1], "|C120|0|2605123456|945,00|4342,50||");
      EXPECT_THAT(secao[2], testing::StartsWith("|C170|"));
    } else {
      EXPECT_EQ(secao.back(), "|C199|0|2605123456|945,00|4342,50||");
    }
  }
}

// A sale's other expenses are its note's vOutro, the item's surcharge and the order's surcharge
// and other expenses shared over the items, as the EFD ICMS/IPI declares them.
TEST_F(IndustriaPcTest, ASalesOtherExpensesAreItsNotesOwn) {
  exec("update pedido_itens set acrescimo = 2, valor_total = 10002 where id = 900");
  exec(
      "update pedido set acrescimo = 4, outras_despesas = 6, valor_outros = 0, "
      "valor_total = 10012 where id = 90");
  std::map<std::string, std::string> outras;
  for (const LinhaSped& linha : arquivo(true).doRegistro("C100"))
    outras[linha.campos[0] + " " + linha.campos[6]] = linha.campos[18];  // VL_OUT_DA
  EXPECT_EQ(outras["1 401"], "12,00");
  EXPECT_EQ(outras["1 402"], "0,00");
  EXPECT_EQ(outras["0 301"], "17911,48") << "a purchase's as entered";
}

// Who issued an entry's note, as each file declares it: the EFD ICMS/IPI and the
// EFD-Contribuições (C100 IND_EMIT, 0 own) and Sintegra (record 50, "P" own). The import is the
// company's own note (its key carries its CNPJ), the press and the gloves their supplier's; a key
// with the company's CNPJ but a wrong check digit tells nothing, so the entry's mark decides (no
// return: a third party's), as it does for a return entered without a key (the company's own) and
// for a purchase without a key nor a mark (a third party's).
TEST_F(IndustriaPcTest, EveryFileTellsAnEntrysIssuerAlike) {
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, id_classificacao, valor, "
      "valor_total, cancelado, idempresa, base_icms, valor_icms, chave_nfe, status_nfe, "
      "devolucao) values (97, '9001', 31, '2026-03-26 10:00', 1, 10, 10, 'N', 1, 0, 0, "
      "'35260311222333000181550020000090011000090010', '100', 'N')");
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, id_classificacao, valor, "
      "valor_total, cancelado, idempresa, base_icms, valor_icms, devolucao) values (98, '9002', "
      "42, '2026-03-27 10:00', 1, 10, 10, 'N', 1, 0, 0, 'S')");
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, id_classificacao, valor, "
      "valor_total, cancelado, idempresa, base_icms, valor_icms) values (99, '9003', 31, "
      "'2026-03-28 10:00', 1, 10, 10, 'N', 1, 0, 0)");
  for (const char* item :
       {"970, 97, 530, '1102'", "980, 98, 510, '1202'", "990, 99, 530, '1556'"}) {
    exec((std::string("insert into compras_itens (id, idcompra, idproduto, cfop, descricao, "
                      "quantidade, valor, valor_total, cancelado, cst, aliq_icms, base_icms, "
                      "valor_icms, cst_pis, cst_cofins) select ") +
          item + ", 'ITEM', 1, 10, 10, 'N', '090', 0, 0, 0, '98', '98' from rdb$database")
             .c_str());
  }
  const std::map<std::string, std::string> esperados = {
      {"301", "0"}, {"7001", "1"}, {"7002", "1"}, {"9001", "1"}, {"9002", "0"}, {"9003", "1"}};

  fiscalfiles::TSPED_EFD& efd = *dmSped_->oSpedEFD;
  efd.sNotasEntrada = true;
  efd.DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                   dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 0, 1, 0, false,
                   dia(2026, 3, 31), QString());
  efd.DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                   dia(2026, 3, 1), dia(2026, 3, 31), false, false, 0);
  efd.DadosBloco_9();
  const ArquivoLido icmsIpi = spedtest::LeArquivoSped(
      sped_.Conteudo(), spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
  const auto emitentesC100 = [](const ArquivoLido& lido) {
    std::map<std::string, std::string> emitentes;
    for (const LinhaSped& linha : lido.doRegistro("C100"))
      if (linha.campos[0] == "0") emitentes[linha.campos[6]] = linha.campos[1];
    return emitentes;
  };
  EXPECT_EQ(emitentesC100(icmsIpi), esperados) << "EFD ICMS/IPI";
  // The press's note, of the fixed assets, gives no credit through block C of the
  // EFD-Contribuições and is not there.
  std::map<std::string, std::string> semOAtivo = esperados;
  semOAtivo.erase("7001");
  EXPECT_EQ(emitentesC100(arquivo(true)), semOAtivo) << "EFD-Contribuições";

  fiscalfiles::OpcoesSintegra opcoes;
  opcoes.empresa = 1;
  opcoes.de = dia(2026, 3, 1);
  opcoes.ate = dia(2026, 3, 31);
  opcoes.saida = pasta_ / "sintegra.txt";
  fiscalfiles::GravaArquivoSintegra(database(), pasta_.path(), dialogs_, opcoes);
  // Record 50: number in 46-51, CFOP in 52-55 (an entry's from 1 to 3), emitter in 56.
  std::map<std::string, std::string> sintegra;
  for (const std::string& linha : testsupport::separaLinhas(testsupport::readFile(opcoes.saida))) {
    if (linha.rfind("50", 0) != 0 || linha.size() <= 56 || linha[51] > '3') continue;
    sintegra[std::to_string(std::stoi(linha.substr(45, 6)))] = linha[55] == 'P' ? "0" : "1";
  }
  EXPECT_EQ(sintegra, esperados) << "Sintegra";
}

// The import is the company's own note (its key carries the company's CNPJ), as the EFD ICMS/IPI
// declares it; the press, here bought for resale (a fixed asset's note is not in block C), is a
// supplier's.
TEST_F(IndustriaPcTest, AnEntrysIssuerIsWhatItsKeySays) {
  exec("update compras set id_classificacao = 1 where id = 81");
  exec("update compras_itens set cfop = '1102' where id = 810");
  const ArquivoLido lido = arquivo(true);
  std::map<std::string, std::string> emitentes;
  for (const LinhaSped& linha : lido.doRegistro("C100"))
    if (linha.campos[0] == "0") emitentes[linha.campos[6]] = linha.campos[1];
  EXPECT_EQ(emitentes["301"], "0");
  EXPECT_EQ(emitentes["7001"], "1");
}

// Rows sharing a CNPJ root are one legal entity, whose head office is the row of order 0001
// (none when no row has it); a company without a full CNPJ is an entity of its own.
TEST_F(IndustriaPcTest, TheRowsOfOneCnpjRootAreOneLegalEntity) {
  exec(
      "INSERT INTO EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, UF, CRT, COD_ASSIN, PERFIL_PAFECF) "
      "VALUES (3, 'COMERCIO SEM MATRIZ', '22.333.444/0003-17', 'SP', 3, 0, 'V')");
  exec(
      "INSERT INTO EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, UF, CRT, COD_ASSIN, PERFIL_PAFECF) "
      "VALUES (4, 'COMERCIO SEM MATRIZ', '22333444000290', 'SP', 3, 0, 'V')");
  exec(
      "INSERT INTO EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, UF, CRT, COD_ASSIN, PERFIL_PAFECF) "
      "VALUES (5, 'PRODUTOR RURAL', '529.982.247-25', 'SP', 3, 0, 'V')");
  exec(
      "INSERT INTO EMPRESA (ID, RAZAO_SOCIAL, UF, CRT, COD_ASSIN, PERFIL_PAFECF) "
      "VALUES (6, 'SEM CNPJ', 'SP', 3, 0, 'V')");
  const struct {
    const char* nome;
    int empresa;
    std::optional<int> matriz;
    std::vector<int> estabelecimentos;
  } casos[] = {
      {"the head office", 1, 1, {1, 2}},
      {"its branch", 2, 1, {1, 2}},
      {"a root without 0001", 3, std::nullopt, {3, 4}},
      {"a CPF", 5, 5, {5}},
      {"no CNPJ", 6, 6, {6}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const auto pessoa = fiscalfiles::PessoaJuridicaDaEmpresa(database(), c.empresa);
    ASSERT_TRUE(pessoa.has_value());
    EXPECT_EQ(pessoa->matriz, c.matriz);
    EXPECT_EQ(pessoa->estabelecimentos, c.estabelecimentos);
  }
  EXPECT_FALSE(fiscalfiles::PessoaJuridicaDaEmpresa(database(), 99).has_value());
}

// The legal entity's file: the head office's 0000, a 0140 per establishment with the
// participants and items of its own documents, each establishment's notes under its own C010,
// and block M over both (the branch's sale of 3.295,00 with the head office's 17.000,00).
TEST_F(IndustriaPcTest, TheLegalEntitysFileHoldsEachEstablishmentUnderItsOwnRecords) {
  const auto pessoa = fiscalfiles::PessoaJuridicaDaEmpresa(database(), 1);
  ASSERT_TRUE(pessoa.has_value());
  ASSERT_TRUE(dmSped_->Dados_PessoaJuridica(*pessoa));
  const ArquivoLido lido = arquivo(true);
  ASSERT_EQ(lido.doRegistro("0000").size(), 1u);
  EXPECT_EQ(spedtest::TextoLinha(lido.doRegistro("0000")[0]),
            "|0000|006|0|||01032026|31032026|METALURGICA EXEMPLO LTDA|11222333000181|SP|3550308||"
            "00|0|");
  std::vector<std::string> estabelecimentos;
  for (const LinhaSped& linha : lido.doRegistro("0140"))
    estabelecimentos.push_back(spedtest::TextoLinha(linha));
  EXPECT_THAT(estabelecimentos,
              ElementsAre("|0140|000001|METALURGICA EXEMPLO LTDA|11222333000181|SP|110042490114|"
                          "3550308|||",
                          "|0140|000002|METALURGICA EXEMPLO LTDA|11222333000262|SP|244132084003|"
                          "3509502|||"));

  // What each establishment's records hold, by its CNPJ: participants and items under 0140,
  // notes (C100 IND_OPER and number) under C010.
  std::map<std::string, std::vector<std::string>> cadastros;
  std::map<std::string, std::vector<std::string>> notas;
  std::string estabelecimento;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == "0140") estabelecimento = linha.campos[2];
    if (linha.registro == "C010") estabelecimento = linha.campos[0];
    if (linha.registro == "0150" || linha.registro == "0200")
      cadastros[estabelecimento].push_back(linha.registro + " " + linha.campos[0]);
    if (linha.registro == "C100")
      notas[estabelecimento].push_back(linha.campos[0] + " " + linha.campos[6]);
  }
  EXPECT_THAT(cadastros["11222333000262"],
              testing::UnorderedElementsAre("0150 C00042", "0150 F00031", "0200 500", "0200 510"));
  EXPECT_THAT(
      cadastros["11222333000181"],
      testing::UnorderedElementsAre("0150 C00040", "0150 C00042", "0150 F00031", "0150 F00050",
                                    "0200 500", "0200 510", "0200 521", "0200 530"));
  EXPECT_THAT(notas["11222333000262"], testing::UnorderedElementsAre("0 7100", "1 1"));
  // The press's note (7001), of the fixed assets, gives no credit through block C.
  EXPECT_THAT(notas["11222333000181"],
              testing::UnorderedElementsAre("0 301", "0 7002", "1 401", "1 402", "1 403"));

  std::vector<std::string> m210;
  for (const char* registro : {"M210", "M610"})
    for (const LinhaSped& linha : lido.doRegistro(registro))
      m210.push_back(spedtest::TextoLinha(linha));
  EXPECT_THAT(m210,
              ElementsAre("|M210|01|20295,00|20295,00|0,00|0,00|20295,00|1,6500|||334,87|0,00|"
                          "0,00|0,00|0,00|334,87|",
                          "|M610|01|20295,00|20295,00|0,00|0,00|20295,00|7,6000|||1542,42|"
                          "0,00|0,00|0,00|0,00|1542,42|"));
  // The credits of both: the branch's raw material at the basic rates, on its 1.000,00 less the
  // 180,00 of ICMS its note states (Lei 14.592/2023): 820,00 x 1,65 % = 13,53, x 7,6 % = 62,32;
  // the head office's import, whose base holds no ICMS.
  std::vector<std::string> creditos;
  for (const char* registro : {"M100", "M500"})
    for (const LinhaSped& linha : lido.doRegistro(registro))
      creditos.push_back(linha.registro + " " + linha.campos[0] + " " + linha.campos[2] + " " +
                         linha.campos[6]);
  EXPECT_THAT(creditos, ElementsAre("M100 101 820,00 13,53", "M100 108 45000,00 945,00",
                                    "M500 101 820,00 62,32", "M500 108 45000,00 4342,50"));
}

// Consolidated, each establishment's notes are consolidated under its own C010: the sales of
// item 510 (C180) and the purchases (C190) of each apart, but the press of the fixed assets.
TEST_F(IndustriaPcTest, EachEstablishmentsConsolidationsAreItsOwn) {
  const auto pessoa = fiscalfiles::PessoaJuridicaDaEmpresa(database(), 1);
  ASSERT_TRUE(pessoa.has_value());
  ASSERT_TRUE(dmSped_->Dados_PessoaJuridica(*pessoa));
  const ArquivoLido lido = arquivo(false);
  std::map<std::string, std::vector<std::string>> consolidacoes;
  std::string estabelecimento;
  for (const LinhaSped& linha : lido.linhas) {
    if (linha.registro == "C010") estabelecimento = linha.campos[0];
    if (linha.registro == "C180" || linha.registro == "C190")
      consolidacoes[estabelecimento].push_back(linha.registro + " " + linha.campos[3] + " " +
                                               linha.campos[6]);
  }
  EXPECT_THAT(consolidacoes["11222333000262"], ElementsAre("C180 510 3295,00", "C190 500 1000,00"));
  EXPECT_THAT(consolidacoes["11222333000181"],
              ElementsAre("C180 510 17000,00", "C190 500 45000,00", "C190 530 100,00"));
}

// Two company rows of one whole CNPJ (here the branch typed twice, once without its punctuation)
// would declare one establishment twice: the entity's EFD-Contribuições is refused, whichever of
// its companies asks, naming both rows and the command that rewrites a company.
TEST_F(IndustriaPcTest, TwoCompaniesOfOneCnpjRefuseTheEntitysFile) {
  exec(
      "INSERT INTO EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, COD_MUNICIPIO, UF, "
      "IDCONTADOR, CRT, COD_ASSIN, PERFIL_PAFECF) VALUES (3, 'METALURGICA EXEMPLO LTDA', "
      "'11222333000262', '244.132.084.003', '3509502', 'SP', 7, 3, 0, 'V')");
  const auto pessoa = fiscalfiles::PessoaJuridicaDaEmpresa(database(), 1);
  ASSERT_TRUE(pessoa.has_value());
  EXPECT_EQ(pessoa->cnpjRepetido, std::make_optional(std::make_pair(2, 3)));

  const std::string contribuicoes =
      "[SPEDPC]\r\nCOD_VERPC=5\r\nINDICADORPC=0\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_"
      "INFORMADA=1\r\n"
      "ESCRITURAAPUR=2\r\n";
  const std::filesystem::path saida = pasta_.path() / "arquivo.txt";
  for (const char* empresa : {"1", "3"}) {
    SCOPED_TRACE(empresa);
    const testsupport::CommandResult recusa =
        emissorSped("contribuicoes", contribuicoes,
                    {"--entradas", "--individual", "--empresa", empresa}, saida);
    EXPECT_EQ(recusa.exitCode, 1) << recusa.errors;
    EXPECT_THAT(recusa.errors,
                HasSubstr("As empresas 2 e 3 têm o mesmo CNPJ (11.222.333/0002-62)"));
    EXPECT_THAT(recusa.errors, HasSubstr("emissor-criabanco --pasta PASTA --empresa ARQUIVO.ini "
                                         "--id-empresa N"));
    EXPECT_FALSE(std::filesystem::exists(saida));
  }
}

// emissor-sped: asked for the branch, the EFD-Contribuições is refused naming the head office's
// --empresa, while the branch's EFD ICMS/IPI is its own; the head office's file is the entity's
// and passes the consistency reader.
TEST_F(IndustriaPcTest, TheBranchFilesItsOwnEfdAndTheHeadOfficeTheEntitysContribuicoes) {
  const std::string efd =
      "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=0\r\nCLAS_ESTAB_IND=05\r\nCODREC=046-2\r\n"
      "CODAJ_CIAP_SP=SP020001\r\n";
  const std::string contribuicoes =
      "[SPEDPC]\r\nCOD_VERPC=5\r\nINDICADORPC=0\r\n[REGIME_APURACAO]\r\nINCIDENCIA=0\r\nINCIDENCIA_"
      "INFORMADA=1\r\n"
      "ESCRITURAAPUR=2\r\n";
  const std::filesystem::path saida = pasta_.path() / "arquivo.txt";

  // A branch, and an establishment whose head office is not in the database.
  exec(
      "INSERT INTO EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, UF, IDCONTADOR, CRT, COD_ASSIN, "
      "PERFIL_PAFECF) VALUES (3, 'COMERCIO FILIAL', '22.333.444/0003-17', 'SP', 7, 3, 0, 'V')");
  const struct {
    const char* empresa;
    const char* mensagem;
  } recusas[] = {
      {"2",
       "é uma filial da empresa 1 (CNPJ 11.222.333/0001-81): a EFD-Contribuições é uma só "
       "para a pessoa jurídica, gerada para a matriz com os documentos de todos os "
       "estabelecimentos. Gere-a com --empresa 1.\n"},
      {"3",
       "cuja matriz (o CNPJ de mesma raiz com o número 0001) não está cadastrada neste "
       "banco"},
  };
  for (const auto& c : recusas) {
    SCOPED_TRACE(c.empresa);
    const testsupport::CommandResult recusa =
        emissorSped("contribuicoes", contribuicoes,
                    {"--entradas", "--individual", "--empresa", c.empresa}, saida);
    EXPECT_EQ(recusa.exitCode, 1) << recusa.errors;
    EXPECT_THAT(recusa.errors, HasSubstr(c.mensagem));
    EXPECT_FALSE(std::filesystem::exists(saida));
  }

  const testsupport::CommandResult daFilial =
      emissorSped("efd", efd, {"--entradas", "--empresa", "2"}, saida);
  ASSERT_EQ(daFilial.exitCode, 0) << daFilial.errors;
  const std::string arquivoDaFilial = testsupport::readFile(saida);
  EXPECT_THAT(arquivoDaFilial, HasSubstr("|METALURGICA EXEMPLO LTDA|11222333000262||SP|"
                                         "244132084003|3509502|"));
  EXPECT_THAT(arquivoDaFilial, testing::Not(HasSubstr("11222333000181|")));
  std::filesystem::remove(saida);

  const testsupport::CommandResult daPessoa =
      emissorSped("contribuicoes", contribuicoes, {"--entradas", "--individual"}, saida);
  ASSERT_EQ(daPessoa.exitCode, 0) << daPessoa.errors;
  EXPECT_THAT(fiscaltest::ConsisteArquivoFiscal(saida), IsEmpty());
  const std::string arquivoDaPessoa = testsupport::readFile(saida);
  EXPECT_THAT(arquivoDaPessoa, HasSubstr("|C010|11222333000181|2|"));
  EXPECT_THAT(arquivoDaPessoa, HasSubstr("|C010|11222333000262|2|"));
}

}  // namespace
