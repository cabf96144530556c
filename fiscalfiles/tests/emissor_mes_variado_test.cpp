#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/tests/mes_fiscal.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"
#include "testsupport/separa_linhas.h"
#include "testsupport/test_paths.h"

namespace {

using testing::IsEmpty;

// Whether some line starts with `inicio` and holds `trecho` from column `coluna` (0-based).
bool Tem(const std::string& bytes, const std::string& inicio, std::size_t coluna = 0,
         const std::string& trecho = {}) {
  for (const std::string& linha : testsupport::separaLinhas(bytes))
    if (linha.rfind(inicio, 0) == 0 && linha.compare(coluna, trecho.size(), trecho) == 0)
      return true;
  return false;
}

// Something the file must hold, and how to find it in the file's bytes.
struct Presenca {
  const char* oque;
  bool (*acha)(const std::string& bytes);
};

// One run of emissor-sped on the varied month and what its file must hold.
struct Execucao {
  const char* nome;
  const char* comando;
  std::string configuracao;  // the SPED sections of the configuration file
  std::vector<std::string> opcoes;
  std::vector<Presenca> presencas;
};

void PrintTo(const Execucao& execucao, std::ostream* saida) {
  *saida << execucao.nome;
}

constexpr const char* kIndustrial =
    "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=0\r\nCLAS_ESTAB_IND=00\r\nCODREC=046-"
    "2\r\nCODREC_ST_SP=063-2\r\n";
constexpr const char* kPerfilB =
    "[SPED]\r\nCOD_VER=19\r\nPERFIL=1\r\nINDICADOR=1\r\nCODREC=046-2\r\nCODREC_ST_SP=063-2\r\n";

// The EFD-Contribuições settings of the layout in force and the assessment's `regime`.
std::string Contribuicoes(const char* regime) {
  return std::string("[SPEDPC]\r\nCOD_VERPC=5\r\n[REGIME_APURACAO]\r\n") + regime;
}

// What each file kind holds of the month.
const Presenca k0002{"0002 of the industrial establishment",
                     [](const std::string& b) { return Tem(b, "|0002|00|"); }};
const Presenca kCombustivel{"the fuel's daily movement",
                            [](const std::string& b) { return Tem(b, "|1310|"); }};
const Presenca kNfeCancelada{"a cancelled NF-e as a C100 of situation 02",
                             [](const std::string& b) { return Tem(b, "|C100|1|0||55|02|"); }};
const Presenca kNfceCancelada{"a cancelled NFC-e as a C100 of situation 02",
                              [](const std::string& b) { return Tem(b, "|C100|1|0||65|02|"); }};
const Presenca kFrete{
    "a note's freight of the sender's account", [](const std::string& b) {
      for (const std::string& linha : testsupport::separaLinhas(b))
        if (linha.rfind("|C100|1|", 0) == 0 && linha.find("|0|25,00|") != std::string::npos)
          return true;
      return false;
    }};
const Presenca kCreditos{"the credits of the period", [](const std::string& b) {
                           return Tem(b, "|M100|101|") && Tem(b, "|M500|101|");
                         }};
const Presenca kDevolucao{"a returned sale's credit (nature 12)",
                          [](const std::string& b) { return Tem(b, "|M105|12|50|"); }};
const Presenca kRateio{"the revenue the credits are apportioned by",
                       [](const std::string& b) { return Tem(b, "|0111|"); }};
const Presenca kSemCreditos{"no credit in the cumulative incidence",
                            [](const std::string& b) { return !Tem(b, "|M100|"); }};

const Presenca kPerdaMedida{"the gasoline's loss the LMC page measured on 10/03",
                            [](const std::string& b) {
                              for (const std::string& linha : testsupport::separaLinhas(b))
                                if (linha.rfind("|1300|46|10032026|", 0) == 0 &&
                                    linha.find("|35,500|0,000|") != std::string::npos)
                                  return true;
                              return false;
                            }};
const Presenca kIntervencao{
    "the intervention that replaced nozzle 02's totaliser",
    [](const std::string& b) { return Tem(b, "|1320|02|1|TROCA DO ENCERRANTE|"); }};
const Presenca kServicoNoBlocoF{"the car-wash services in block F", [](const std::string& b) {
                                  return Tem(b, "|F500|625,50|") || Tem(b, "|F550|625,50|");
                                }};
const Presenca kServicoNoBlocoA{
    "the car-wash services' document in block A",
    [](const std::string& b) { return Tem(b, "|A100|1|0|C00002|00|||7001|"); }};

const Presenca kSintegra61{"the consumer notes outside the printers (record 61)",
                           [](const std::string& b) { return Tem(b, "61 "); }};

const Execucao kExecucoes[] = {
    {"EfdIndustrialComOpcoes",
     "efd",
     kIndustrial,
     {"--entradas", "--bloco-g", "--bloco-h", "--inventario", "31/03/2026", "--verifica-st-ipi",
      "--indice-despesas"},
     {k0002, kNfeCancelada, kCombustivel, kPerdaMedida, kIntervencao}},
    {"EfdPerfilB",
     "efd",
     kPerfilB,
     {"--entradas", "--bloco-h"},
     {kNfeCancelada, kCombustivel, kPerdaMedida, kIntervencao}},
    {"ContribuicoesNaoCumulativaIndividual",
     "contribuicoes",
     Contribuicoes("INCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\nESCRITURAAPUR=2\r\n"),
     {"--entradas", "--individual"},
     {kNfeCancelada, kNfceCancelada, kFrete, kCreditos, kDevolucao, kServicoNoBlocoA}},
    {"ContribuicoesNaoCumulativaConsolidada",
     "contribuicoes",
     Contribuicoes("INCIDENCIA=0\r\nINCIDENCIA_INFORMADA=1\r\nESCRITURAAPUR=2\r\n"),
     {"--entradas"},
     {kNfceCancelada, kCreditos, kDevolucao}},
    {"ContribuicoesAmbasIncidencias",
     "contribuicoes",
     Contribuicoes("INCIDENCIA=2\r\nAPROPRIACRED=1\r\nESCRITURAAPUR=2\r\n"),
     {"--entradas", "--individual"},
     {kNfeCancelada, kCreditos, kRateio}},
    {"ContribuicoesCumulativa",
     "contribuicoes",
     Contribuicoes("INCIDENCIA=1\r\nESCRITURAAPUR=2\r\n"),
     {"--entradas", "--individual"},
     {kNfeCancelada, kSemCreditos}},
    {"ContribuicoesCaixa",
     "contribuicoes",
     Contribuicoes("INCIDENCIA=1\r\nESCRITURAAPUR=0\r\n"),
     {"--entradas"},
     {kSemCreditos, kServicoNoBlocoF}},
    {"ContribuicoesCompetencia",
     "contribuicoes",
     Contribuicoes("INCIDENCIA=1\r\nESCRITURAAPUR=1\r\n"),
     {"--entradas"},
     {kSemCreditos, kServicoNoBlocoF}},
    {"Sintegra",
     "sintegra",
     "",
     {"--60d", "--60i", "--60r", "--inventario", "31/03/2026"},
     {kSintegra61}},
    {"SintegraTexto", "sintegra", "", {"--texto", "--60d", "--60i", "--60r"}, {kSintegra61}},
};

// Each file of a month as varied as an ordinary busy shop's (mes_fiscal.h, 100 notes) passes the
// consistency reader and holds what the month gives it.
class EmissorSpedMesVariadoTest : public spedtest::SpedBancoTest,
                                  public testing::WithParamInterface<Execucao> {};

TEST_P(EmissorSpedMesVariadoTest, WritesAConsistentFileOfTheMonth) {
  const Execucao& c = GetParam();
  fiscaltest::GeraMesFiscal(database(), 100);
  const std::filesystem::path saida = pasta_ / "arquivo.txt";
  const testsupport::CommandResult resultado =
      emissorSped(c.comando, c.configuracao, c.opcoes, saida, "01/03/2026", "31/03/2026", 300);
  ASSERT_EQ(resultado.exitCode, 0) << resultado.errors;
  EXPECT_THAT(fiscaltest::ConsisteArquivoFiscal(saida), IsEmpty());
  const std::string bytes = testsupport::readFile(saida);
  for (const Presenca& presenca : c.presencas)
    EXPECT_TRUE(presenca.acha(bytes)) << presenca.oque;
}

INSTANTIATE_TEST_SUITE_P(Casos, EmissorSpedMesVariadoTest, testing::ValuesIn(kExecucoes),
                         [](const testing::TestParamInfo<Execucao>& caso) {
                           return std::string(caso.param.nome);
                         });

// The month's own rows never take a number its caller already holds: a register with a product
// 900, an order 900001 (as a month of 8,000 notes makes for itself) and classifications 1 to 3
// still gets the car-wash order, once, with a product and a classification of its own.
class MesVariadoNumerosTest : public spedtest::SpedBancoTest {};

TEST_F(MesVariadoNumerosTest, TakesNumbersTheCallerDoesNotHold) {
  exec(
      "insert into produtos (id, descricao, unidade, codigo_ncm, tributacao, aliquota_icms, "
      "preco_compra, ativo, edita_desc_ped, bens_consumo, prod_componente, combustivel) values "
      "(900, 'PRODUTO DO CADASTRO', 'UN', '69041000', 1, 18, 10, 'S', 'N', 'N', 'N', 'N')");
  for (const int classificacao : {1, 2, 3}) {
    exec(
        "insert into classificacao (id, descricao, tipo, apropriar_icms_ap) values "
        "(?, 'VENDA DO CADASTRO', 1, 'N')",
        {classificacao});
  }
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
      "cancelado, valor, valor_total) values (900001, 1, 1, 3, 1, '2026-02-10', 'N', 5, 5)");
  ASSERT_NO_THROW(fiscaltest::GeraMesFiscal(database(), 100));
  QSqlQuery lavagem = database().execute(QStringLiteral(
      "select count(*), min(p.id), min(i.idproduto), min(c.tipo) from pedido p join pedido_itens "
      "i on i.idpedido = p.id join classificacao c on c.id = p.id_classificacao "
      "where i.descricao = 'LAVAGEM COMPLETA'"));
  ASSERT_TRUE(lavagem.next());
  EXPECT_EQ(lavagem.value(0).toInt(), 1);
  EXPECT_NE(lavagem.value(1).toInt(), 900001);
  EXPECT_NE(lavagem.value(2).toInt(), 900);
  EXPECT_EQ(lavagem.value(3).toInt(), 4);  // its own service classification
}

}  // namespace
