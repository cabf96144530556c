// emissor-posto on a program folder whose config.ini names the test's database: the commands one
// after the other on one fuel station, as an operator's day would run them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "pos/tests/saida_ferramenta.h"
#include "testsupport/process.h"

namespace {

using postest::Saida;
using ::testing::Contains;
using ::testing::HasSubstr;

class EmissorPostoTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    // Prices with three decimals.
    testsupport::writeFile(pasta_ / "ArqVerifica.ini", "[GERAL]\r\nDECIMAIS=3\r\n");
    const char* const posto[] = {
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, estoque, preco_venda, combustivel) values (7, 'GASOLINA COMUM', 'T', "
        "'27101259', 'N', 'N', 'N', 0, 5.89, 'S')",
        "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
        "values (1, 1, 7, 1000, 0)",
        "insert into tanques_abastec (id, tanque_numero, id_produto) values (1, 11, 7)",
        "insert into bombas_abastec (id, bomba_numero) values (3, 33)",
        "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante) "
        "values (1, 1, 3, '01', 1000)",
        "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante) "
        "values (2, 1, 3, '02', 500)",
        "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, "
        "numero_doc, data_entrega, hora_entrega, cancelado) values (1, 1, 1, 1, 1, '77', "
        "'2024-03-15', '1899-12-30 10:12:13', 'N')",
        "insert into pedido_itens (id, idpedido, idproduto, quantidade, valor, cfop, cancelado) "
        "values (1, 1, 7, 40, 5.899, '5929', 'N')",
    };
    for (const char* sql : posto)
      database().execute(QString::fromUtf8(sql));
  }

  // The driver on the program folder; the test's connection is closed while it runs (the
  // embedded engine holds the file).
  Saida roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_POSTO_TOOL, "--pasta", pasta_.path().string()});
    const testsupport::CommandResult resultado =
        runTool(argumentos, testsupport::kToolTimeOutSeconds);
    return {resultado.exitCode, testsupport::completeLines(resultado.output), resultado.errors};
  }

  testsupport::TempDir pasta_;
};

TEST_F(EmissorPostoTest, RunsAStationsDay) {
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string linha;  // what a line of the output holds
  } passos[] = {
      {{"posto-ini"}, 0, "tanque=11 bomba=33 bico=02"},
      // A fourth decimal of the price is refused, and "5.499" reads two ways
      // (AnAmountIsStoredAsTypedOrRefused).
      {{"abastece", "02", "510", "10", "5,499"},
       0,
       "abastecimento=1 bico=02 encerrante=510 litros=10 preco=5.499 total=54.99 status=1 nota= "
       "coo= serie= data_emissao= hora_emissao= remanecente=N automatico=N produto=7"},
      {{"abastece", "09", "10", "1", "5"}, 1, "Bico não encontrado: 09"},
      {{"status", "1", "4", "31", "", "15/03/2024", "09:10:00"}, 0, "status=4"},
      {{"status", "1", "4", "31", "", "15/03/2024", "09:10:00"}, 0, "data_emissao=15/03/2024"},
      {{"status", "99", "4", "31", ""}, 1, "Abastecimento 99 não encontrado."},
      {{"nfe-enviada", "1", "77"},
       0,
       "item=1 abastecimento=2 id_bico=1 id_bomba=3 id_tanque=1 ei=1000 ef=1040"},
      {{"nfe-enviada", "1", "77"},
       0,
       "abastecimento=2 bico=01 encerrante=1040 litros=40 "
       "preco=5.899 total=235.96 status=3 nota=77 coo=0 serie= "
       "data_emissao=15/03/2024 hora_emissao=10:12:13 "
       "remanecente=N automatico=S produto=7"},
      {{"nfe-cancelada", "1"}, 0, "data_emissao=15/03/2024"},
      {{"estoque-fisico", "11", "940"}, 0, "tanque=11 est_fisico=940"},
      {{"estoque-fisico", "12", "940"}, 1, "Tanque 12 não encontrado."},
      {{"confronta"},
       0,
       "perda=1 tanque=11 bico=01 quantidade=10 descricao=GASOLINA COMUM "
       "resolvido=N"},
      {{"manutencao", "01", "1500.25", "1500.75", "14/03/2024", "09:45:12", "L1", "L2", "PLACA"},
       0,
       "placa=1 encerrante_out=1500.25 encerrante_in=1500.75 vespeb=0.5 lacre_out=L1 lacre_in=L2 "
       "data=14/03/2024 hora=09:45:12"},
      {{"lmc-livro", "1", "1", "01/03/2024", "0"},
       0,
       "livro=1 paginas=1 abertura=01/03/2024 fechamento= pagina_atual=0"},
      {{"lmc-pagina", "1", "7", "14/03/2024"},
       0,
       "pagina=1 data=14/03/2024 produto=7 estoque=950 descricao=GASOLINA COMUM"},
      {{"lmc-pagina", "1", "7", "15/03/2024"}, 1, "O livro LMC não possui páginas disponíveis!"},
      {{"consulta", "RetornaBicoProduto", "7"}, 0, "RetornaBicoProduto=01"},
      {{"consulta", "RetornaUltimoEncerranteBico", "01"}, 0, "RetornaUltimoEncerranteBico=1040"},
      {{"consulta", "RetornaQuantVendida", "14/03/2024", "01"}, 0, "RetornaQuantVendida=40"},
      {{"consulta", "VerificaInformacaoEstFisico"}, 0, "VerificaInformacaoEstFisico=N"},
      {{"consulta", "RetornaDadosVespeb", "1", "2024-03-14"}, 0, "pEnc_In=1500.75"},
      {{"consulta", "VerificaPermissaoImprimirCupomLivre"},
       0,
       "Mensagem=Existem abastecimentos pendentes. Verifique!"},
      {{"consulta", "RetornaNumeroPagina", "1"}, 0, "RetornaNumeroPagina=2"},
      {{"consulta", "RetornaEncerranteFim", "15/03/2024", "0' or '1'='1"},
       0,
       "RetornaEncerranteFim=0"},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(postest::nomeDoPasso(p.argumentos));
    const Saida saida = roda(p.argumentos);
    EXPECT_EQ(saida.codigo, p.codigo) << saida.erros;
    EXPECT_THAT(saida.linhas, Contains(HasSubstr(p.linha)));
  }

  // The [POSTO] section as the PAF-ECF object reads it, the other settings kept.
  const std::string ini = testsupport::readFile(pasta_ / "ArqVerifica.ini");
  EXPECT_THAT(ini, HasSubstr("DECIMAIS=3"));
  EXPECT_THAT(ini, HasSubstr("BICO_2=" + app::EmbaralhaTexto("02")));
  EXPECT_THAT(ini, HasSubstr("TANQUE_1=" + app::EmbaralhaTexto("00011")));
}

// Every amount a command stores is read as typed and bounded by its field, or refused with the
// sentence that says why and nothing stored: no exponent, no negative, nothing past the field,
// no decimal the field does not take, and "1.000" never one litre.
TEST_F(EmissorPostoTest, AnAmountIsStoredAsTypedOrRefused) {
  const std::string ambiguo =
      "O valor 1.000 pode ter o ponto entre os milhares ou antes das casas decimais: escreva 1000 "
      "para o número inteiro ou 1,000 para o número com casas decimais.";
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string linha;  // a line of the output
  } casos[] = {
      {{"abastece", "02", "510", "10", "1e300"},
       1,
       "Valor inválido em \"Preço\": \"1e300\". Informe um número, como 10 ou 12,50."},
      {{"abastece", "01", "x", "1", "1"},
       1,
       "Valor inválido em \"Encerrante\": \"x\". Informe um número, como 10 ou 12,50."},
      {{"abastece", "02", "510", "-5", "5"},
       1,
       "Não é permitido valor negativo em Litros: informe um valor de 0 a 99.999.999.999,999."},
      {{"abastece", "02", "99999999999999", "10", "5"},
       1,
       "O valor 99.999.999.999.999,000 em \"Encerrante\" passa do que o registro do posto "
       "comporta nesse campo: no máximo 999.999.999.999,999."},
      {{"abastece", "02", "510", "0,0001", "5"},
       1,
       "O valor 0,0001 em \"Litros\" tem mais casas decimais do que o registro do posto leva "
       "nesse campo: no máximo 3 (como 0,001)."},
      // The shop's prices have three decimals: a fourth is refused, not cut.
      {{"abastece", "02", "510", "10", "5.4999"},
       1,
       "O valor 5.4999 em \"Preço\" tem mais casas decimais do que o registro do posto leva "
       "nesse campo: no máximo 3 (como 0,001)."},
      {{"abastece", "02", "510", "1.000", "5"}, 1, ambiguo},
      {{"abastece", "02", "510", "10", "5.499"},
       1,
       "O valor 5.499 pode ter o ponto entre os milhares ou antes das casas decimais: escreva "
       "5499 para o número inteiro ou 5,499 para o número com casas decimais."},
      // 10.000.000.000 litres at 1.000,00: a total the note's item cannot carry.
      {{"abastece", "02", "510", "10000000000", "1000"},
       1,
       "O valor 10.000.000.000.000,00 em \"Valor Total\" passa do que a NF-e comporta nesse "
       "campo: no máximo 9.999.999.999.999,99."},
      {{"abastece", "02", "1.510,5", "0,001", "5,899"},
       0,
       "abastecimento=1 bico=02 encerrante=1510.5 litros=0.001 preco=5.899"},
      {{"estoque-fisico", "11", "1e300"},
       1,
       "Valor inválido em \"Estoque físico\": \"1e300\". Informe um número, como 10 ou 12,50."},
      {{"estoque-fisico", "11", "1.000"}, 1, ambiguo},
      {{"estoque-fisico", "11", "1.000,5"}, 0, "tanque=11 est_fisico=1000.5"},
      {{"manutencao", "01", "-5", "1500.75", "14/03/2024", "09:45:12"},
       1,
       "Não é permitido valor negativo em Encerrante: informe um valor de 0 a "
       "999.999.999.999,999."},
      {{"manutencao", "01", "1500.25", "1.000", "14/03/2024", "09:45:12"}, 1, ambiguo},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(postest::nomeDoPasso(c.argumentos));
    const Saida saida = roda(c.argumentos);
    EXPECT_EQ(saida.codigo, c.codigo) << saida.erros;
    EXPECT_THAT(saida.linhas, Contains(HasSubstr(c.linha)));
  }
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from abastecimentos")), QStringLiteral("1"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from placas_abastec")), QStringLiteral("0"));
  EXPECT_EQ(scalar(QStringLiteral("select est_fisico from tanques_abastec where id = 1")),
            QStringLiteral("1000.5"));
}

TEST_F(EmissorPostoTest, RefusesAWrongCommandLine) {
  for (const std::vector<std::string>& argumentos :
       std::vector<std::vector<std::string>>{{},
                                             {"abastece", "01"},
                                             {"consulta", "RotinaQueNaoExiste"},
                                             {"consulta", "RetornaBicoProduto"},
                                             {"status", "1", "4", "0", "", "15/03/2024"}}) {
    const Saida saida = roda(argumentos);
    EXPECT_EQ(saida.codigo, 2);
    EXPECT_THAT(saida.erros, HasSubstr("uso: emissor-posto"));
  }
}

}  // namespace
