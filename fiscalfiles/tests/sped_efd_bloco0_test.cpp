#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "app/data/database.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/test_paths.h"

namespace {

using spedtest::dia;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::ThrowsMessage;

std::string latin1ParaUtf8(const std::string& bytes) {
  std::string texto;
  for (const char c : bytes)
    fiscal::utf8::append(texto, static_cast<unsigned char>(c));
  return texto;
}

// The lines of a hand-worked file of tests/data/sped, its "#" notes left out.
std::vector<std::string> linhasEsperadas(const std::string& arquivo) {
  const std::string texto = testsupport::readFile(testsupport::testDataDir() / "sped" / arquivo);
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    std::size_t fim = texto.find('\n', inicio);
    if (fim == std::string::npos) fim = texto.size();
    const std::string linha = texto.substr(inicio, fim - inicio);
    if (!linha.empty() && linha[0] != '#') linhas.push_back(linha);
    inicio = fim + 1;
  }
  return linhas;
}

// What the feeder told the caller's label and bar, in order.
class ProgressoGravado final : public fiscalfiles::ProgressoSPED {
 public:
  void Mensagem(const QString& texto) override {
    chamadas.push_back("texto " + texto.toStdString());
  }
  void Maximo(int maximo) override { chamadas.push_back("maximo " + std::to_string(maximo)); }
  void Posicao(int posicao) override { chamadas.push_back("posicao " + std::to_string(posicao)); }
  void ProcessaMensagens() override { chamadas.push_back("processa"); }
  std::vector<std::string> chamadas;
};

class Bloco0Test : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_bloco0.sql");
  }

  fiscalfiles::TSPED_EFD& efd() { return *dmSped_->oSpedEFD; }

  struct Argumentos {
    QString empresa = QStringLiteral("1");
    fiscal::DateTime de = dia(2026, 3, 1);
    fiscal::DateTime ate = dia(2026, 3, 31);
    bool blocoG = true;
    bool blocoH = true;
    int codVer = 19;
    int perfil = 0;
    int indicador = 1;
    int codFin = 0;
    bool bensConsumo = false;
    fiscal::DateTime inventario = dia(2026, 3, 31);
    QString classificacao{};  // [SPED] CLAS_ESTAB_IND
  };
  void bloco0(const Argumentos& a) {
    efd().DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, a.de, a.ate,
                       a.empresa, a.blocoG, a.blocoH, a.codVer, a.perfil, a.indicador, a.codFin,
                       a.bensConsumo, a.inventario, a.classificacao);
  }
  void bloco0() { bloco0(Argumentos{}); }

  std::vector<std::string> linhasDoBloco0() {
    const spedtest::ArquivoLido lido = spedtest::LeArquivoSped(
        sped_.Conteudo(), spedtest::CamposEFDICMSIPI(), spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(lido.problemas, testing::IsEmpty());
    std::vector<std::string> linhas;
    for (const std::string& linha : lido.textosDoBloco('0'))
      linhas.push_back(latin1ParaUtf8(linha));
    return linhas;
  }
};

TEST_F(Bloco0Test, MatchesTheLinesWorkedOutByHand) {
  efd().sNotasEntrada = true;
  ProgressoGravado progresso;
  efd().sProgresso = &progresso;
  bloco0();
  EXPECT_THAT(linhasDoBloco0(), ElementsAreArray(linhasEsperadas("efd_bloco0_esperado.txt")));
  EXPECT_TRUE(efd().sControleBlocoG);

  // The inventory: only the products with stock on the date (101 counts the 3 sold after it).
  std::vector<std::string> inventario;
  for (inventario_.first(); !inventario_.eof(); inventario_.next()) {
    inventario.push_back(
        (QStringList{
             inventario_.fieldByName(QStringLiteral("cd_produto")).asString(),
             inventario_.fieldByName(QStringLiteral("unidade")).asString(),
             QString::number(inventario_.fieldByName(QStringLiteral("quantidade")).asFloat()),
             QString::number(inventario_.fieldByName(QStringLiteral("valor")).asFloat()),
             QString::number(inventario_.fieldByName(QStringLiteral("total")).asFloat())})
            .join(u'|')
            .toStdString());
  }
  EXPECT_THAT(inventario, ElementsAre("100|UN|40|0.5|20", "101|SC|13|20|260"));

  // Four stock rows of the company outside goods for consumption, each reported.
  EXPECT_THAT(progresso.chamadas,
              ElementsAre("texto Processando o inventário", "maximo 4",
                          "texto Processando o inventário:000001/000004", "posicao 1", "processa",
                          "texto Processando o inventário:000002/000004", "posicao 2", "processa",
                          "texto Processando o inventário:000003/000004", "posicao 3", "processa",
                          "texto Processando o inventário:000004/000004", "posicao 4", "processa"));
}

TEST_F(Bloco0Test, WithoutPurchasesAssetsOrInventory) {
  bloco0(Argumentos{.blocoG = false, .blocoH = false});
  const std::vector<std::string> linhas = linhasDoBloco0();
  std::vector<std::string> registros;
  registros.reserve(linhas.size());
  for (const std::string& linha : linhas)
    registros.push_back(linha.substr(1, 4) + (linha.substr(1, 4) == "0150"
                                                  ? linha.substr(5, linha.find('|', 6) - 5)
                                                  : std::string()));
  // Customers only; units and items of the sales, notes and coupons only (the untaxed coupon
  // item too).
  EXPECT_THAT(registros,
              ElementsAre("0000", "0001", "0005", "0100", "0150|C00021", "0150|C00025",
                          "0150|C123456", "0150|C123457", "0190", "0190", "0190", "0190", "0190",
                          "0200", "0200", "0200", "0200", "0200", "0200", "0990"));
  EXPECT_EQ(inventario_.recordCount(), 0);
  EXPECT_FALSE(efd().sControleBlocoG);
}

TEST_F(Bloco0Test, AssetsWithoutPurchasesGiveNoAccountsNorCostCentres) {
  exec("delete from compras_itens where idcompra in (4, 5, 6, 7)");
  exec("delete from compras where id in (4, 5, 6, 7)");
  efd().sControleBlocoG = true;  // left from an earlier run
  bloco0(Argumentos{.blocoH = false});
  for (const std::string& linha : linhasDoBloco0()) {
    SCOPED_TRACE(linha);
    EXPECT_THAT(linha.substr(0, 6), testing::Not(testing::AnyOf("|0300|", "|0500|", "|0600|")));
  }
  EXPECT_FALSE(efd().sControleBlocoG);
}

TEST_F(Bloco0Test, GoodsForConsumptionEnterTheInventoryWhenAsked) {
  bloco0(Argumentos{.blocoG = false, .bensConsumo = true});
  std::vector<int> produtos;
  for (inventario_.first(); !inventario_.eof(); inventario_.next())
    produtos.push_back(inventario_.fieldByName(QStringLiteral("cd_produto")).asInteger());
  EXPECT_THAT(produtos, ElementsAre(100, 101, 200));
}

TEST_F(Bloco0Test, StopsBeforeAnyRecordOnAValueOutOfRange) {
  const struct {
    const char* caso;
    Argumentos argumentos;
    const char* mensagem;
  } casos[] = {
      {"the first version", {.codVer = 0}, "Versão do leiaute não implementada: 001 (COD_VER 0)"},
      {"the 2025 version", {.codVer = 18}, "não implementada: 019 (COD_VER 18)"},
      {"a version to come", {.codVer = 20}, "não implementada: 021 (COD_VER 20)"},
      {"profile D", {.perfil = 3}, "Perfil inválido (PERFIL): 3"},
      {"a negative profile", {.perfil = -1}, "Perfil inválido (PERFIL): -1"},
      {"indicator 2", {.indicador = 2}, "Indicador de atividade inválido (INDICADOR): 2"},
      {"finality 2", {.codFin = 2}, "Finalidade do arquivo inválida (COD_FIN): 2"},
      {"an industrial company without its classification",
       {.indicador = 0},
       "A classificação do estabelecimento industrial ([SPED] CLAS_ESTAB_IND) não foi informada"},
      {"a classification past the table",
       {.indicador = 0, .classificacao = QStringLiteral("10")},
       "Classificação do estabelecimento industrial inválida ([SPED] CLAS_ESTAB_IND): \"10\""},
      {"a classification of three digits",
       {.indicador = 0, .classificacao = QStringLiteral("005")},
       "inválida ([SPED] CLAS_ESTAB_IND): \"005\""},
      {"a classification that is no number",
       {.indicador = 0, .classificacao = QStringLiteral("0A")},
       "inválida ([SPED] CLAS_ESTAB_IND): \"0A\""},
      {"a negative classification",
       {.indicador = 0, .classificacao = QStringLiteral("-1")},
       "inválida ([SPED] CLAS_ESTAB_IND): \"-1\""},
      {"a company that is no number",
       {.empresa = QStringLiteral("1a")},
       "Código de empresa inválido: \"1a\""},
      {"two months", {.ate = dia(2026, 4, 1)}, "Período inválido: 01/03/2026 a 01/04/2026"},
      {"end before start",
       {.de = dia(2026, 3, 10), .ate = dia(2026, 3, 9)},
       "Período inválido: 10/03/2026 a 09/03/2026"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_THAT([&] { bloco0(c.argumentos); },
                ThrowsMessage<fiscalfiles::EParametroSPED>(HasSubstr(c.mensagem)));
    EXPECT_TRUE(sped_.Arquivo().registros("0000").empty());
    EXPECT_TRUE(sped_.Arquivo().registros("0150").empty());
  }
  exec("update empresa set cod_municipio = '35A0308' where id = 1");
  ASSERT_TRUE(dmSped_->Dados_Empresa(1));
  EXPECT_THAT([&] { bloco0(); }, ThrowsMessage<fiscalfiles::EParametroSPED>(
                                     HasSubstr("Código de município inválido")));
  EXPECT_TRUE(sped_.Arquivo().registros("0000").empty());
}

// An industrial company (INDICADOR 0) declares its classification in 0002, right after 0001, in
// the two digits of table 4.5.5; any other activity has no 0002 and leaves the setting unread.
TEST_F(Bloco0Test, AnIndustrialCompanyDeclaresItsClassification) {
  const struct {
    const char* caso;
    int indicador;
    const char* classificacao;
    std::vector<std::string> inicio;
  } casos[] = {
      {"one digit", 0, " 5 ", {"|0000|", "|0001|0|", "|0002|05|", "|0005|"}},
      {"two digits", 0, "09", {"|0000|", "|0001|0|", "|0002|09|", "|0005|"}},
      {"transformation", 0, "00", {"|0000|", "|0001|0|", "|0002|00|", "|0005|"}},
      {"another activity", 1, "xx", {"|0000|", "|0001|0|", "|0005|", "|0100|"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    sped_.LimpaRegistros();
    bloco0(Argumentos{.blocoG = false,
                      .blocoH = false,
                      .indicador = c.indicador,
                      .classificacao = QString::fromUtf8(c.classificacao)});
    std::vector<std::string> inicio;
    for (const std::string& linha : linhasDoBloco0()) {
      if (inicio.size() == 4) break;
      inicio.push_back(linha.rfind("|0001|", 0) == 0 || linha.rfind("|0002|", 0) == 0
                           ? linha
                           : linha.substr(0, 6));
    }
    EXPECT_EQ(inicio, c.inicio);
  }
}

// The stock at the end of 10/03/2026 of a product with 100 in stock now, after one movement.
TEST_F(Bloco0Test, EstoqueNaDataRollsTheStockBackFromTheNextDay) {
  const struct {
    const char* caso;
    const char* tabela;  // "pedido" or "compras"
    const char* quando;
    int empresa;
    const char* documentoCancelado;
    const char* itemCancelado;
    double esperado;
  } casos[] = {
      {"a sale at 15:00 on the date", "pedido", "2026-03-10 15:00", 1, "N", "N", 100},
      {"a sale at the first moment after it", "pedido", "2026-03-11 00:00", 1, "N", "N", 107},
      {"a purchase after it", "compras", "2026-03-12 08:00", 1, "N", "N", 93},
      {"a purchase at 23:59 on the date", "compras", "2026-03-10 23:59", 1, "N", "N", 100},
      {"a cancelled order", "pedido", "2026-03-11 00:00", 1, "S", "N", 100},
      {"a cancelled item", "pedido", "2026-03-11 00:00", 1, "N", "S", 100},
      {"a cancelled purchase", "compras", "2026-03-12 08:00", 1, "S", "N", 100},
      {"another company's sale", "pedido", "2026-03-11 00:00", 2, "N", "N", 100},
  };
  int produto = 500;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ++produto;
    exec(
        "insert into produtos (id, descricao, codigo_ncm, ativo, edita_desc_ped, bens_consumo, "
        "prod_componente) values (?, 'MOVIMENTO', '1', 'S', 'N', 'N', 'N')",
        {produto});
    if (std::string(c.tabela) == "pedido") {
      exec(
          "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
          "data_pedido, cancelado) values (?, 21, 1, 1, ?, ?, ?)",
          {produto, c.empresa, QString::fromUtf8(c.quando),
           QString::fromUtf8(c.documentoCancelado)});
      exec(
          "insert into pedido_itens (id, idpedido, idproduto, quantidade, cancelado) "
          "values (?, ?, ?, 7, ?)",
          {produto, produto, produto, QString::fromUtf8(c.itemCancelado)});
    } else {
      exec(
          "insert into compras (id, idfornecedor, id_classificacao, idempresa, data_compra, "
          "cancelado) values (?, 21, 1, ?, ?, ?)",
          {produto, c.empresa, QString::fromUtf8(c.quando),
           QString::fromUtf8(c.documentoCancelado)});
      exec(
          "insert into compras_itens (id, idcompra, idproduto, quantidade, cancelado) "
          "values (?, ?, ?, 7, ?)",
          {produto, produto, produto, QString::fromUtf8(c.itemCancelado)});
    }
    EXPECT_DOUBLE_EQ(efd().EstoqueNaData(produto, 1, 100, dia(2026, 3, 10)), c.esperado);
  }
}

TEST_F(Bloco0Test, GravaInventarioClampsAndAFailureEndsTheRun) {
  efd().GravaInventario(inventario_, 7, 2.5, -3, QStringLiteral("UN"));
  inventario_.first();
  EXPECT_EQ(inventario_.fieldByName(QStringLiteral("quantidade")).asFloat(), 0);
  EXPECT_EQ(inventario_.fieldByName(QStringLiteral("total")).asFloat(), 0);

  // A dataset without the total: the error is shown and the block ends, no row half-made.
  app::ClientDataSet semTotal;
  semTotal.addFieldDef(QStringLiteral("cd_produto"), app::TFieldType::ftInteger);
  semTotal.addFieldDef(QStringLiteral("unidade"), app::TFieldType::ftString, 6);
  semTotal.addFieldDef(QStringLiteral("quantidade"), app::TFieldType::ftFloat);
  semTotal.addFieldDef(QStringLiteral("valor"), app::TFieldType::ftFloat);
  semTotal.createDataSet();
  EXPECT_THROW(efd().DadosBloco_0(semTotal, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil,
                                  dia(2026, 3, 1), dia(2026, 3, 31), QStringLiteral("1"), false,
                                  true, 19, 0, 1, 0, false, dia(2026, 3, 31), QString()),
               app::EAbort);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, QStringLiteral("Erro ao gravar inventário. Verifique!"));
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::error);
  EXPECT_EQ(semTotal.recordCount(), 0);
}

}  // namespace
