// The end of a fuel station's day and the pharmacy-benefit sale from the command line:
// emissor-posto reading the concentrator and generating the remaining balance, emissor-ecf selling
// the pending fuellings on the stand-in printer and running the benefit exchange against the
// simulated PBM.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "pos/tests/saida_ferramenta.h"
#include "testsupport/concentrador_simulado.h"
#include "testsupport/pbm_simulado.h"
#include "testsupport/process.h"

namespace {

using postest::Saida;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A station of one fuel (gasoline, product 7, tank 1, nozzles "01" and "02"), the default
// customer 1, a cash payment method, the till's printer (model 2) and two medicines.
const char* const kCadastro[] = {
    "insert into contato (id, nome, cnpj_cpf, ativo) values (1, 'JOSE DA SILVA', "
    "'111.444.777-35', 'T')",
    "insert into classificacao (id, descricao, tipo, tipo_movimento, baixar_estoque, modelo, "
    "apropriar_icms_ap) values (1, 'VENDA', 0, 1, 'S', '2D', 'N')",
    "insert into forma_pagto (id, descricao, gerar_conta, movimeno_caixa, ativo, forma_pagto, "
    "quant_pagtos) values (1, 'DINHEIRO', 'N', 'N', 'T', '0', 1)",
    "update config set cliente_padrao = 1, vendedor_padrao = 1, classifica_padrao = 1, "
    "formapag_padrao = 1",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, preco_venda, combustivel, "
    "controlar_estoque) values (7, 'GASOLINA COMUM', 'T', '27101259', 'N', 'N', 'N', 'LT', "
    "'7890000000007', 1, 0, 5, 'S', 'S')",
    "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
    "values (1, 1, 7, 5000, 0)",
    "insert into tanques_abastec (id, tanque_numero, id_produto) values (1, 11, 7)",
    "insert into bombas_abastec (id, bomba_numero) values (1, 1)",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante, preco, "
    "ativo) values (1, 1, 1, '01', 1000, 5, 'S')",
    "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante, preco, "
    "ativo) values (2, 1, 1, '02', 500, 5, 'S')",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, preco_venda) values (1, "
    "'DIPIRONA 500MG', 'T', '30049099', 'N', 'N', 'N', 'CX', '7891234567895', 1, 0, 15)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, preco_venda) values (2, "
    "'LOSARTANA 50MG', 'T', '30049099', 'N', 'N', 'N', 'CX', '7896004703398', 1, 0, 30)",
    "alter sequence abastecimentos_id restart with 100",
};

// Runs two tools, emissor-posto and emissor-ecf, on one program folder and one database, so what
// the station side records can be sold by the printer side. Each test works only through command
// lines and judges them by exit code, output, the printer's log and the requests received by the
// simulated devices.
class FimDoDiaTest : public apptest::DatabaseTest {
 protected:
  // The base SetUp has to run first, as config.ini takes the path of the database it provides.
  void SetUp() override {
    DatabaseTest::SetUp();
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    // Serial and grand total are written scrambled, the rest in plain text. CONVENIO is needed by
    // the benefit sale, whose linked coupon is expected in the log under the name "Convenio".
    testsupport::writeFile(
        pasta_ / "ArqVerifica.ini",
        "[PAFECF]\r\nSerial=" + app::EmbaralhaTexto("EMISSOR0000000000001") +
            "\r\nGTECF=" + app::EmbaralhaTexto("0,00") +
            "\r\nModelo=2\r\nPorta=COM1\r\nCAIXA=007\r\n"
            "[FORMAPAGTO]\r\nDINHEIRO=Dinheiro\r\nCARTAO=Cartao\r\nCONVENIO=Convenio\r\n"
            "[GERAL]\r\nDECIMAIS=2\r\nINDICE_GERENCIAL=4\r\n");
    // Runs in the order of the list, so tank, pump and product exist before the nozzles that refer
    // to them. The last statement moves the fuelling sequence to 100, away from the ids 1 and 2
    // that the tests choose themselves.
    for (const char* sql : kCadastro)
      database().execute(QString::fromUtf8(sql));
  }
  // A fuelling of today: nozzle, totaliser at its end, litres, status.
  void abastecimento(int id, const char* bico, double encerrante, double litros, int status) {
    // The price is fixed at 5, the nozzles' own, and the total follows from it: 40 litres give
    // 200. encerrante is the reading after the fuelling, so the fuelling began at encerrante minus
    // litros. The day is the database's current date, with a fixed time of 08:00.
    database().execute(
        QStringLiteral(
            "insert into abastecimentos (id, num_bico, data, hora, encerrante, litros, "
            "preco_unit, valor_total, status_abastec, remanecente, idproduto, data_abast, "
            "hora_abastec) values (?, ?, current_date, '1899-12-30 08:00:00', ?, ?, 5, ?, ?, 'N', "
            "7, current_date, '1899-12-30 08:00:00')"),
        {id, QString::fromUtf8(bico), encerrante, litros, litros * 5, status});
  }

  // A tool on the program folder; the test's connection is closed while it runs.
  Saida roda(const char* ferramenta, std::vector<std::string> argumentos) {
    // The tool's path must be the first element; folder and log come before the command. Both
    // tools get the same log path.
    argumentos.insert(argumentos.begin(), {ferramenta, "--pasta", pasta_.path().string(), "--log",
                                           (pasta_ / "ecf.log").string()});
    const testsupport::CommandResult resultado =
        runTool(argumentos, testsupport::kToolTimeOutSeconds);
    // Exit code and error text are copied; the lines are filled in below from standard output, one
    // entry each without its line feed.
    Saida saida{resultado.exitCode, {}, resultado.errors};
    std::istringstream linhas(resultado.output);
    for (std::string linha; std::getline(linhas, linha);)
      saida.linhas.push_back(linha);
    return saida;
  }
  Saida posto(std::vector<std::string> argumentos) {
    return roda(EMISSOR_POSTO_TOOL, std::move(argumentos));
  }
  Saida ecf(std::vector<std::string> argumentos) {
    // The exchange folders go after the command, and on every call, even for commands that do not
    // use them. They must be the same two folders that PbmSimulado is given, or the requests would
    // find no answer.
    argumentos.insert(argumentos.end(), {"--envio", (pasta_ / "envio").string(), "--resposta",
                                         (pasta_ / "resposta").string()});
    return roda(EMISSOR_ECF_TOOL, std::move(argumentos));
  }

  // One folder per test, holding the configuration, the printer's state and log, and the send and
  // reply folders of the benefit exchange.
  testsupport::TempDir pasta_;
};

// Covers the command without and then with a configured concentrator, in this order because the
// row inserted halfway stays for the rest of the test.
TEST_F(FimDoDiaTest, TheConcentratorIsReadFromTheCommandLine) {
  Saida saida = posto({"concentrador", "01"});
  EXPECT_EQ(saida.codigo, 1);
  // The refusal is an ordinary output line, and the only one.
  EXPECT_THAT(saida.linhas, ElementsAre("Nenhum concentrador configurado."));

  testsupport::ConcentradorRede concentrador;
  // The answer has leading spaces, leading zeros and a decimal comma; "  001002,500" must be read
  // as 1002.5.
  concentrador.responde("01", "  001002,500");
  // The port is asked of the simulator, which is already listening, so the row has to be inserted
  // after it is created.
  database().execute(QStringLiteral("insert into config_posto (id, porta_cbc, ip_cbc, tipo_cbc, "
                                    "porta_ip_cbc) values (1, 0, '127.0.0.1', 1, ?)"),
                     {concentrador.porta()});
  saida = posto({"concentrador", "01"});
  EXPECT_EQ(saida.codigo, 0) << saida.erros;
  EXPECT_THAT(saida.linhas, ElementsAre("bico=01 encerrante=1002.5"));
  // One reading sends exactly one request, with the nozzle's code at its end.
  EXPECT_THAT(concentrador.pedidos(), ElementsAre("LE L 01"));
  // Waits up to 60 seconds for the connections to be closed, so a tool that left one open would
  // fail here.
  EXPECT_TRUE(concentrador.aguardaFechadas(std::chrono::seconds(60)));
}

// Two fuellings leave a hole between their readings; the first run must fill it with a fuelling of
// its own and the second must find nothing left to fill.
TEST_F(FimDoDiaTest, TheRemainingBalanceIsGeneratedOnTheMovementDayOfThePrinter) {
  // Nozzle 02: 500-510 and 514-520 on coupons, a gap of 4.
  abastecimento(1, "02", 510, 10, 4);
  // Ends at 520 with 6 litres, so it began at 514, while the one before ended at 510.
  abastecimento(2, "02", 520, 6, 4);
  Saida saida = posto({"remanescente", "--estado", (pasta_ / "ecf.ini").string()});
  ASSERT_EQ(saida.codigo, 0) << saida.erros << testing::PrintToString(saida.linhas);
  // The generated fuelling covers 510 to 514: it ends at 514 with 4 litres, which at 5 make 20. It
  // gets status 1, the status of a fuelling waiting to be sold, unlike the two already on coupons
  // with 4.
  EXPECT_THAT(saida.linhas,
              Contains(HasSubstr("bico=02 encerrante=514 litros=4 preco=5 total=20 status=1")));
  EXPECT_THAT(saida.linhas, Contains(HasSubstr("remanecente=S automatico=S produto=7")));
  EXPECT_THAT(saida.linhas, Contains("remanescentes=1"));
  // The movement day came from the printer.
  EXPECT_THAT(testsupport::readFile(pasta_ / "ecf.log"), HasSubstr("DataMovimento"));

  // Repeated as at the closing of the day. The row generated by the first run now joins the two
  // readings, so the count is 0.
  saida = posto({"remanescente", "--fechamento", "--estado", (pasta_ / "ecf.ini").string()});
  EXPECT_EQ(saida.codigo, 0) << saida.erros;
  EXPECT_THAT(saida.linhas, Contains("remanescentes=0"));
}

// Follows one till through two sales: the pending fuelling first, then the medicines authorised by
// the PBM. The requests, the printer's log and the authorisation's state all build on the earlier
// calls.
TEST_F(FimDoDiaTest, PendingFuellingsAreSoldAndABenefitSaleGoesThrough) {
  // Begins at 1000, the reading registered for nozzle 01, and ends at 1040. Status 1 makes it
  // pending; the sale must turn it into 4 and write the coupon's number on it.
  abastecimento(1, "01", 1040, 40, 1);
  Saida saida = ecf({"pendentes"});
  ASSERT_EQ(saida.codigo, 0) << saida.erros << testing::PrintToString(saida.linhas);
  EXPECT_THAT(saida.linhas,
              Contains(HasSubstr("coo=1 confirmada=S cancelado=N total=200.00 abastecimento=1 "
                                 "status=4 coo_abastecimento=1")));
  // The footer carries the start and end readings and the volume: 1040 less 40 gives 1000. The log
  // writes line breaks as visible characters, hence the doubled backslashes.
  EXPECT_THAT(testsupport::readFile(pasta_ / "ecf.log"),
              HasSubstr("FechaCupom|#CF:B01 EI0001000,000 EF0001040,000 V40,000A\\r\\n"));

  // The PBM authorises two medicines and confirms the sale with a receipt of three lines.
  testsupport::PbmSimulado pbm(pasta_ / "envio", pasta_ / "resposta");
  // Called for each request file and chooses the answer by its name. The script stays in force
  // until the next call to roteiro, so the same authorisation serves the consultation, the sale
  // and the consultation after it.
  pbm.roteiro([](const testsupport::PedidoPBM& p) -> std::optional<std::vector<std::string>> {
    // The first four characters of a request are its sequence number, which the header of the
    // answer repeats.
    const std::string sequencia = p.linhas.at(0).substr(0, 4);
    if (p.arquivo == "TesteDeAtividade.txt")
      return std::vector<std::string>{
          testsupport::PbmSimulado::cabecalho(sequencia, "11", "OK", "")};
    // The receipt travels as one line with @ between its parts: PBM, VENDA OK and FIM reach the
    // printer as three lines.
    if (p.arquivo == "Venda.txt") {
      return std::vector<std::string>{
          testsupport::PbmSimulado::cabecalho(sequencia, "13", "OK", ""), "PBM@VENDA OK@FIM"};
    }
    // Any other request, here Consulta.txt, gets the authorisation and one line per medicine. The
    // fields have fixed widths and no separators: 13 digits of EAN, 2 of quantity, then amounts of
    // 7 digits with the last two as cents, so 0001234 is 12.34 and 0000150 is 1.50. Changing the
    // length of one piece would shift all those after it.
    return std::vector<std::string>{testsupport::PbmSimulado::cabecalho(sequencia, "12", "OK", "") +
                                        "000000098765" + "11222333000181" + "PLANO001" +
                                        std::string(30, ' ') + std::string(40, ' ') + "1",
                                    "7891234567895"
                                    "03"
                                    "0001234"
                                    "0001234"
                                    "0001234"
                                    "0000200"
                                    "0000150"
                                    "0000400"
                                    "00000"
                                    "00000",
                                    "7896004703398"
                                    "01"
                                    "0002550"
                                    "0002550"
                                    "0002550"
                                    "0000000"
                                    "0000000"
                                    "0001000"
                                    "00000"
                                    "00000"};
  });
  // The number is typed with a point and without leading zeros, yet must match 000000098765. With
  // --pedido the command also makes an order of the authorisation.
  saida = ecf({"pbm-consulta", "98.765", "--pedido"});
  ASSERT_EQ(saida.codigo, 0) << saida.erros << testing::PrintToString(saida.linhas);
  EXPECT_THAT(saida.linhas, Contains(HasSubstr("autorizacao=000000098765")));
  EXPECT_THAT(saida.linhas, Contains("ean=7891234567895 quantidade=3 preco_venda=12.34 "
                                     "a_receber=2.00 subsidio=1.50 reembolso=4.00"));
  EXPECT_THAT(saida.linhas, Contains("utilizada=N"));
  // The total uses the PBM's prices, not the 15 and 30 registered for the products: 3 x 12.34 +
  // 25.50 = 62.52. The reimbursement agrees with 3 x (2.00 + 1.50 + 4.00) + 10.00 = 32.50.
  EXPECT_THAT(saida.linhas, Contains(HasSubstr("total=62.52 reembolso=32.50")));
  std::string pedido;
  // Takes the order's number from between "pedido=", which is 7 characters long, and the next
  // space: in "pedido=12 x" the space is at 9, so 2 characters are kept. Without a space the rest
  // of the line is taken.
  for (const std::string& linha : saida.linhas)
    if (linha.rfind("pedido=", 0) == 0) pedido = linha.substr(7, linha.find(' ') - 7);
  // Fatal, because the next command needs the number as its argument.
  ASSERT_FALSE(pedido.empty());

  saida = ecf({"pbm-reembolso", pedido});
  // The same 32.50, now computed from the stored order alone: the list of requests below has none
  // for this command.
  EXPECT_THAT(saida.linhas, ElementsAre("reembolso=32.50"));

  saida = ecf({"pbm-venda", "1", "1", "98765"});
  ASSERT_EQ(saida.codigo, 0) << saida.erros << testing::PrintToString(saida.linhas);
  EXPECT_THAT(saida.linhas, Contains("comprovante=VENDA OK"));
  const std::string log = testsupport::readFile(pasta_ / "ecf.log");
  // The linked coupon is opened for the whole 62.52 under the payment name configured in SetUp.
  EXPECT_THAT(log, HasSubstr("AbreCupomVinculado|1|Convenio|62.52\n"));
  // The receipt is printed with a single command, its three parts separated by line breaks.
  EXPECT_THAT(log, HasSubstr("LinhaRelatorioGerencial|PBM\\r\\nVENDA OK\\r\\nFIM\\r\\n"));
  // The requests went into the send folder given.
  std::vector<std::string> arquivos;
  for (const testsupport::PedidoPBM& p : pbm.pedidos())
    arquivos.push_back(p.arquivo);
  // Each conversation opens with the activity test. The first consultation sends two requests and
  // the sale three, consulting again before it sends Venda.txt.
  EXPECT_THAT(arquivos, ElementsAre("TesteDeAtividade.txt", "Consulta.txt", "TesteDeAtividade.txt",
                                    "Consulta.txt", "Venda.txt"));

  // The authorisation is now an order's.
  saida = ecf({"pbm-consulta", "98765"});
  // The same query answered N before the sale, so the S comes from what the sale recorded in the
  // database.
  EXPECT_THAT(saida.linhas, Contains("utilizada=S"));
  // A refusal of the PBM.
  pbm.roteiro([](const testsupport::PedidoPBM& p) -> std::optional<std::vector<std::string>> {
    // Replaces the earlier script and refuses whatever is asked, still repeating the sequence
    // number so that the answer belongs to its request.
    return std::vector<std::string>{
        testsupport::PbmSimulado::cabecalho(p.linhas.at(0).substr(0, 4), "11", "NO", "FORA DO AR")};
  });
  saida = ecf({"pbm-consulta", "98765"});
  EXPECT_EQ(saida.codigo, 1);
  // The command stops at the activity test: this sentence is the whole output, with no line about
  // the authorisation.
  EXPECT_THAT(saida.linhas, ElementsAre("Servidor PBM INATIVO !"));
}

}  // namespace
