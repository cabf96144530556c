// emissor-paf on a program folder whose config.ini names the test's database: each command once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/routines/record_digest.h"
#include "app/tests/chave_ead_teste.h"
#include "app/tests/database_fixture.h"
#include "fiscal/dfe/tests/test_certificates.h"
#include "pos/tests/saida_ferramenta.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace {

using postest::Saida;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class EmissorPafTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    apptest::gravaChaveEAD(pasta_.path());
  }
  void exec(const char* sql) { database().execute(QString::fromUtf8(sql)); }

  // The driver on the program folder; the test's connection is closed while it runs (the
  // embedded engine holds the file).
  Saida roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_PAF_TOOL, "--pasta", pasta_.path().string()});
    const testsupport::CommandResult resultado =
        runTool(argumentos, testsupport::kToolTimeOutSeconds);
    return {resultado.exitCode, testsupport::completeLines(resultado.output), resultado.errors};
  }

  testsupport::TempDir pasta_;
};

TEST_F(EmissorPafTest, RunsEachCommand) {
  exec(
      "insert into dados_pdv (caixa, ativo, sincronizado, serial_ecf, data_sb, hora_sb) "
      "values ('001', 'T', 'S', 'SERIE01', '2023-11-02', '14:05:09')");
  exec("insert into dados_pdv (caixa, ativo, sincronizado) values ('002', 'T', 'S')");
  exec("insert into registro60m (id, idempresa, coo_final) values (1, 1, 120)");
  exec(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, id_cor, id_tamanho) values (7, 'CAMISETA', 'T', '61091000', 'N', 'N', "
      "'N', 2, 3)");
  exec(
      "insert into caixa (id, data_abertura, idfunc, idempresa, caixa, idoperador) "
      "values (1, '2024-03-15', 1, 1, '001', 1)");
  exec("insert into caixa_mov (id, id_caixa, idfunc, dc, valor) values (1, 1, 1, 'C', 100)");
  exec("insert into caixa_mov (id, id_caixa, idfunc, dc, valor) values (2, 1, 1, 'D', 14.5)");
  exec(
      "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador) "
      "values (1, 1, 1, '01')");

  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string linha;  // a line the output holds
  } passos[] = {
      {{"grava-ini", "SERIE01", "1000,50"}, 0, "arquivo=" + (pasta_ / "ArqVerifica.ini").string()},
      {{"grava-ini", "ABC?", "1,00"},
       1,
       "O valor da chave PAFECF/Serial não pode ser gravado em ArqVerifica.ini."},
      {{"a2", "15/03/2024", "DINHEIRO", "3", "10,50"},
       0,
       "id=1 data=15/03/2024 descricao=DINHEIRO tipo=3 valor=10.50"},
      {{"a2", "2024-03-15", "DINHEIRO", "3", "2", "subtrai"},
       0,
       "id=1 data=15/03/2024 descricao=DINHEIRO tipo=3 valor=8.50"},
      {{"pdv-nao-sincronizado"}, 0, "caixa=002 sincronizado=N"},
      {{"impressora", "001"}, 0, "pDataSP=20231102"},
      {{"impressora", "009"}, 1, "Caixa 009 não encontrado."},
      {{"coo-inicial"}, 0, "coo=121"},
      {{"grade", "7", "2", "3"}, 0, "grade=S"},
      {{"grade", "7", "2", "4"}, 0, "grade=N"},
      {{"saldo-caixa", "001", "15/03/2024"}, 0, "saldo=85.50"},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(postest::nomeDoPasso(p.argumentos));
    const Saida saida = roda(p.argumentos);
    EXPECT_EQ(saida.codigo, p.codigo) << saida.erros;
    EXPECT_THAT(saida.linhas, Contains(p.linha));
  }

  // The settings written above, every field in declaration order, then the nozzle rows.
  testsupport::writeFile(pasta_ / "ArqVerifica.ini",
                         testsupport::readFile(pasta_ / "ArqVerifica.ini") +
                             "[POSTO]\r\nTANQUE_1=" + app::EmbaralhaTexto("00001") +
                             "\r\nBOMBA_1=" + app::EmbaralhaTexto("00002") +
                             "\r\nBICO_1=" + app::EmbaralhaTexto("01") + "\r\n");
  const Saida ini = roda({"ini"});
  ASSERT_EQ(ini.codigo, 0) << ini.erros;
  ASSERT_GT(ini.linhas.size(), 6u);
  EXPECT_EQ(
      std::vector<std::string>(ini.linhas.begin(), ini.linhas.begin() + 6),
      (std::vector<std::string>{"sCdsControleDoc=CONTROLEDOCECF", "sCdsDadosTecnico=DADOS_TECNICOS",
                                "gNomeArqINI=", "gSerial=SERIE01", "gGT=1000,50", "gCaixa="}));
  EXPECT_EQ(ini.linhas.back(), "tanque=1 bomba=2 bico=01");
  EXPECT_EQ(ini.linhas[ini.linhas.size() - 2], "Hwnd=");

  const Saida md5 = roda({"md5"});
  ASSERT_EQ(md5.codigo, 0) << md5.erros;
  const auto md5sum = testsupport::runCommand({"md5sum", (pasta_ / "ArqMD5.txt").string()});
  std::string digest = md5sum.output.substr(0, 32);
  std::transform(digest.begin(), digest.end(), digest.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(md5.linhas, std::vector<std::string>{"md5=" + digest +
                                                 " arquivo=" + (pasta_ / "ArqMD5.txt").string()});

  const Saida uso = roda({"a2", "15/03/2024", "DINHEIRO", "tres", "1"});
  EXPECT_EQ(uso.codigo, 2);
  EXPECT_THAT(uso.erros, HasSubstr("uso: emissor-paf"));
  EXPECT_THAT(uso.erros, HasSubstr("saldo-caixa CAIXA DATA"));
}

// A register A2 amount is stored as typed or refused with nothing stored: never an exponent read
// as 0, a negative amount, more than the file's field of 12 digits holds (the amount or the day's
// total), a fraction of a cent dropped, nor "1.000" read as one. Each row starts from what the
// rows before it stored.
TEST_F(EmissorPafTest, ARegisterA2AmountIsStoredAsTypedOrRefused) {
  const std::string campo = "\"Valor do registro A2\"";
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string mensagem;  // the last line
    const char* gravado;   // the day's total stored after it, "" for no row
  } casos[] = {
      {{"1e300"}, 1, "Valor inválido: \"1e300\". Informe o valor em reais, como 10 ou 12,50.", ""},
      {{"-5"},
       1,
       "Não é permitido valor negativo em Valor do registro A2: informe um valor de 0 a "
       "9.999.999.999,99.",
       ""},
      {{"99999999999999"},
       1,
       "O valor 99.999.999.999.999,00 em " + campo +
           " passa do que o arquivo do PAF-ECF comporta nesse campo: no máximo 9.999.999.999,99.",
       ""},
      {{"0,001"},
       1,
       "O valor 0,001 em " + campo +
           " tem mais casas decimais do que o arquivo do PAF-ECF leva nesse campo: no máximo 2 "
           "(centavos, como 0,01).",
       ""},
      {{"1.000"},
       1,
       "O valor 1.000 pode ter o ponto entre os milhares ou antes das casas decimais: escreva "
       "1000 para o número inteiro ou 1,000 para o número com casas decimais.",
       ""},
      {{"1.000,50"}, 0, "id=1 data=15/03/2024 descricao=DINHEIRO tipo=3 valor=1000.50", "1000.50"},
      {{"9999999999"},
       1,
       "O total do registro A2 \"DINHEIRO\" do dia 15/03/2024 ficaria em 10.000.000.999,50: O "
       "valor 10.000.000.999,50 em " +
           campo +
           " passa do que o arquivo do PAF-ECF comporta nesse campo: no máximo "
           "9.999.999.999,99.",
       "1000.50"},
  };
  for (const auto& c : casos) {
    std::vector<std::string> argumentos = {"a2", "15/03/2024", "DINHEIRO", "3"};
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    SCOPED_TRACE(postest::nomeDoPasso(argumentos));
    const Saida saida = roda(argumentos);
    EXPECT_EQ(saida.codigo, c.codigo) << saida.erros;
    EXPECT_EQ(saida.linhas.empty() ? std::string() : saida.linhas.back(), c.mensagem);
    const QString gravado = scalar(QStringLiteral(
        "select coalesce(list(cast(valor as numeric(18, 2))), '') from paf_registro_a2"));
    EXPECT_EQ(gravado.toStdString(), c.gravado);
  }
}

TEST_F(EmissorPafTest, RunsTheBlocoXAndDayStockCommandsForTheCompany) {
  if (!testsupport::requireProgram("xmlsec1")) return;
  const dfetest::TestCertificates& certificados = dfetest::certificates();
  ASSERT_EQ(certificados.error, "");
  std::filesystem::create_directories(pasta_ / "Certificados");
  std::filesystem::copy_file(certificados.validPfx, pasta_ / "Certificados" / "empresa.pfx");
  exec(
      "update config set nfe_serie_certf = '1A2B3C4D5E6F', nfe_senha_certf = 'segredo123' "
      "where id_empresa = 1");
  exec("update empresa set cnpj_cpf = '11.222.333/0001-81' where id = 1");
  exec(
      "insert into registro60m (id, idempresa, data_movimento, seriaecf, caixa, contador_reducao, "
      "coo_final, venda_bruta, grande_total) "
      "values (1, 1, '2024-03-14', 'BE0512', '001', 5, 50, 10, 100)");
  exec(
      "insert into registro60a (id, id_reg60m, aliquota_trib, totalizador) "
      "values (1, 1, '1800', 10)");
  exec(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, estoque, controlar_estoque, combustivel) "
      "values (7, 'CERVEJA', 'T', '22030000', 'N', 'N', 'N', 3, 'S', 'N')");
  exec(
      "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
      "values (1, 1, 7, 11, 0)");

  const std::string reducao = (pasta_ / "reducao.xml").string();
  const std::string estoque = (pasta_ / "estoque.xml").string();
  const std::string log = (pasta_ / "ecf.log").string();
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string linha;  // the start of a line the output holds
    bool hoje = false;  // followed by the date of the run (the day stock's is today's)
  } passos[] = {
      {{"blocox-reducao", "01/03/2024", "31/03/2024", reducao}, 0, "arquivo=" + reducao},
      {{"blocox-reducao", "01/04/2024", "30/04/2024", reducao}, 0, "arquivos=0"},
      {{"estoque-dia"}, 0, "produto=7 estoque_dia=11.000 data=", true},
      {{"blocox-estoque", estoque}, 0, "arquivo=" + estoque + " produtos=1"},
      {{"--empresa", "2", "blocox-estoque", estoque}, 1, "Empresa 2 não encontrada."},
      {{"--responder", "nao", "--ecf-log", log, "estoque-dia"},
       0,
       "produto=7 estoque_dia=11.000 data=",
       true},
  };
  const auto dia = [] {
    return QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")).toStdString();
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(postest::nomeDoPasso(p.argumentos));
    // The day the tool saw is the one before or the one after its run, should midnight pass.
    const std::string antes = dia();
    const Saida saida = roda(p.argumentos);
    const std::string depois = dia();
    EXPECT_EQ(saida.codigo, p.codigo) << saida.erros;
    if (p.hoje) {
      EXPECT_THAT(saida.linhas, Contains(::testing::AnyOf(StartsWith(p.linha + antes),
                                                          StartsWith(p.linha + depois))));
    } else {
      EXPECT_THAT(saida.linhas, Contains(StartsWith(p.linha)));
    }
  }
  for (const std::string& arquivo : {reducao, estoque}) {
    const auto verificacao = testsupport::runCommand(
        {"xmlsec1", "--verify", "--trusted-pem", certificados.caPem.string(), arquivo});
    EXPECT_EQ(verificacao.exitCode, 0) << arquivo << ": " << verificacao.errors;
  }
  // None of these commands talks to the fiscal printer.
  EXPECT_FALSE(std::filesystem::exists(log));

  for (const char* opcao : {"--responder", "--empresa"}) {
    const Saida uso = roda({opcao, "talvez", "estoque-dia"});
    EXPECT_EQ(uso.codigo, 2);
    EXPECT_THAT(uso.erros, HasSubstr("[--empresa N] [--responder sim|nao] [--ecf-log ARQUIVO]"));
  }
}

}  // namespace
