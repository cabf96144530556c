// emissor-ecf on a program folder whose config.ini names the test's database: the coupon of an
// order against golden command logs of the stand-in printer (each line annotated in the golden
// file), the order stamped as isql-fb reads it, and each other command once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "app/tests/periferia_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "pos/tests/log_golden.h"
#include "pos/tests/saida_ferramenta.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

using postest::Saida;
using postest::semNotas;

// The products of the order sold in the golden coupons: one of each tax classification.
const char* const kCupom[] = {
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, preco_venda) values "
    "(10, 'ACUCAR CRISTAL', 'T', '17019900', 'N', 'N', 'N', 'KG', '7890000000010', 0, 0, 'S', 4.5)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, preco_venda) values "
    "(11, 'REFRIGERANTE COLA 2L', 'T', '22021000', 'N', 'N', 'N', 'UN', '7890000000011', 1, 0, "
    "'N', 8)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, preco_venda) values "
    "(12, 'BISCOITO RECHEADO DE MORANGO  PACOTE 140', 'T', '19053100', 'N', 'N', 'N', 'PC', "
    "'7890000000012', 2, 7, 'N', 10.339)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, preco_venda) values "
    "(13, 'SACOLA', 'T', '39232190', 'N', 'N', 'N', 'UN', '7890000000013', 3, 0, 'N', 0.25)",
    "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
    "prod_componente, unidade, ean13, tributacao, aliquota_icms, fracionado, preco_venda) values "
    "(14, 'VINHO TINTO SECO', 'T', '22042100', 'N', 'N', 'N', 'GF', '7890000000014', 4, 12, 'N', "
    "50)",
    "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, idempresa, "
    "modelo, valor, desconto, acrescimo, valor_total, cancelado, confirmada) values (10, "
    "'0000000010', 1, 1, 1, 1, '65', 108.5, 1, 3, 110.5, 'N', 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (10, 10, 10, 1, "
    "'ACUCAR CRISTAL', '7890000000010', 'KG', 2, 4.5, 0, 0, 9, 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (11, 10, 11, 2, "
    "'REFRIGERANTE COLA 2L', '7890000000011', 'UN', 1, 8, 0, 0, 8, 'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (12, 10, 13, 3, "
    "'SACOLA', '7890000000013', 'UN', 1, 0.25, 0, 0, 0.25, 'S')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (13, 10, 12, 4, "
    "'BISCOITO RECHEADO DE MORANGO  PACOTE 140', '7890000000012', 'PC', 3, 10.339, 0, 0, 31.017, "
    "'N')",
    "insert into pedido_itens (id, idpedido, idproduto, num_item, descricao, ean13, unidade, "
    "quantidade, valor, desconto, acrescimo, valor_total, cancelado) values (14, 10, 14, 5, "
    "'VINHO TINTO SECO', '7890000000014', 'GF', 1, 50, 1, 3, 52, 'N')",
    "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
    "descricao, valor, troco, desconto) values (10, 10, 1, 'N', 0, 'DINHEIRO', 60, 0, 0)",
    "insert into pedido_formapag (id, idpedido, id_formapag_cupom, vincular, tipo_documento, "
    "descricao, valor, troco, desconto) values (11, 10, 2, 'S', 2, 'CARTAO', 39.99, 0, 0)",
};

// Shared setting for the command tests. Each test starts with a database holding order 10, a
// program folder of its own and the till configured as printer model 2; it then runs the real tool
// as a child process and judges it by exit code, output lines, command log and database rows. The
// runs of one test share that folder and database, so what one command leaves behind is the
// starting point of the next.
class EmissorEcfTest : public apptest::DatabaseTest {
 protected:
  // The base SetUp comes first because it provides the database whose path goes into config.ini.
  // The rows of kPedidoPeriferia go in before those of kCupom, whose order points to customer,
  // seller, classification and company 1 without inserting them.
  void SetUp() override {
    DatabaseTest::SetUp();
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
    for (const char* sql : apptest::kPedidoPeriferia)
      exec(sql);
    for (const char* sql : kCupom)
      exec(sql);
    // A default so that a test need not configure the printer; a later call to configura replaces
    // the file.
    configura(2, "EMISSOR0000000000001");
  }
  void exec(const char* sql) { database().execute(QString::fromUtf8(sql)); }
  // Writes the whole ArqVerifica.ini anew, so nothing of an earlier call survives. The serial and
  // the grand total are stored scrambled by EmbaralhaTexto, while model, port, till and payment
  // names are plain text. The till 007 set here is the one the tests expect back in "caixa=007"
  // and in the order's CAIXA column.
  void configura(int modelo, const std::string& serial) {
    testsupport::writeFile(
        pasta_ / "ArqVerifica.ini",
        "[PAFECF]\r\nSerial=" + app::EmbaralhaTexto(serial) +
            "\r\nGTECF=" + app::EmbaralhaTexto("0,00") + "\r\nModelo=" + std::to_string(modelo) +
            "\r\nPorta=COM1\r\nCAIXA=007\r\n"
            "[FORMAPAGTO]\r\nDINHEIRO=Dinheiro\r\nCARTAO=Cartao\r\nCHEQUE=Cheque\r\n"
            "[GERAL]\r\nDECIMAIS=2\r\nINDICE_GERENCIAL=4\r\n");
  }

  // The driver on the program folder; the test's connection is closed while it runs (the
  // embedded engine holds the file).
  Saida roda(std::vector<std::string> argumentos) {
    // Both inserts go to the front, so the second ends up ahead of the first: tool, --pasta,
    // --log, then --relogio with its instant, then the command. The program has to be the first
    // element. With relogio_ empty this insert adds nothing and the tool runs on the real clock.
    argumentos.insert(argumentos.begin(), relogio_.begin(), relogio_.end());
    argumentos.insert(argumentos.begin(), {EMISSOR_ECF_TOOL, "--pasta", pasta_.path().string(),
                                           "--log", (pasta_ / "ecf.log").string()});
    const testsupport::CommandResult resultado =
        runTool(argumentos, testsupport::kToolTimeOutSeconds);
    // Exit code and error text are taken as they come; the list of lines starts empty and is
    // filled below from standard output.
    Saida saida{resultado.exitCode, {}, resultado.errors};
    std::istringstream linhas(resultado.output);
    // getline drops the line feed, and a final one does not produce an extra empty line, so
    // ElementsAre and Contains can compare whole lines.
    for (std::string linha; std::getline(linhas, linha);)
      saida.linhas.push_back(linha);
    return saida;
  }
  // The rows of `sql` through isql-fb, "COLUMN value" each, as a map (the connection is closed
  // while isql-fb reads the file).
  std::map<std::string, std::string> isqlLinha(const char* sql) {
    // The connection is opened again below, so a test can go on using database() after the call.
    database().close();
    // The semicolon is added here, so the query is passed without one. List mode prints one column
    // to a line, which is what the loop below relies on.
    const auto resultado = isql(QStringLiteral("set list on;\n%1;\n").arg(QString::fromUtf8(sql)));
    database().open(settings());
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a failed
    // query the map lacks its columns, and the callers' at() then throws instead of comparing an
    // invented empty text.
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    std::map<std::string, std::string> colunas;
    std::istringstream linhas(resultado.output);
    for (std::string linha; std::getline(linhas, linha);) {
      // The name ends at the first space and the value starts at the next character that is not
      // one: "COO      1" gives COO and "1". Lines with no space, blank ones included, are
      // skipped.
      const std::size_t espaco = linha.find(' ');
      if (espaco == std::string::npos) continue;
      const std::size_t valor = linha.find_first_not_of(' ', espaco);
      // A column holding nothing but padding is kept as an empty text rather than left out. Every
      // row writes to the same keys, so with several rows the last one wins; the queries are meant
      // to return a single row.
      colunas[linha.substr(0, espaco)] = valor == std::string::npos ? "" : linha.substr(valor);
    }
    return colunas;
  }

  // Holds config.ini, ArqVerifica.ini, EstadoECF.ini and ecf.log, so the runs of a test see each
  // other's printer state.
  testsupport::TempDir pasta_;
  std::vector<std::string> relogio_;  // "--relogio" and its instant, given to every run
};

// One coupon to compare. The name becomes the suffix of the test's name, so it must be unique and
// made of letters, digits and underscores; golden is a file name inside the cupom_fiscal test
// data.
struct CasoCupom {
  const char* name;
  int modelo;
  const char* cpf;  // the consumer's CPF
  const char* golden;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CasoCupom. Without it a failure would print the raw bytes of the struct.
void PrintTo(const CasoCupom& caso, std::ostream* out) {
  *out << caso.name;
}

// Adds a parameter to the fixture, so SetUp has already run with the default printer when a case
// picks its own model.
class CupomGolden : public EmissorEcfTest, public testing::WithParamInterface<CasoCupom> {};

// Sells order 10 once per case and checks three results of the same run: the printer's command
// log, the counters stamped on the order and the row recorded for the coupon.
TEST_P(CupomGolden, ThePrinterIsToldTheOrderItemByItem) {
  const CasoCupom& caso = GetParam();
  configura(caso.modelo, "EMISSOR0000000000001");
  // Contact 1 is the customer of order 10, so its CPF is the one that reaches the coupon.
  database().execute(QStringLiteral("update contato set cnpj_cpf = ? where id = 1"),
                     {QString::fromUtf8(caso.cpf)});
  // No --relogio is given here, so the printer's clock is the real one and can only be held to a
  // window around the run, widened by a second at each end.
  const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
  const Saida saida = roda({"cupom", "10"});
  const QDateTime depois = QDateTime::currentDateTime().addSecs(1);
  // Fatal, since without a coupon the log and the rows below have nothing to say.
  ASSERT_EQ(saida.codigo, 0) << saida.erros << testing::PrintToString(saida.linhas);

  const std::filesystem::path golden = testsupport::testDataDir() / "cupom_fiscal" / caso.golden;
  const std::string log = testsupport::readFile(pasta_ / "ecf.log");
  // A golden that exists is not rewritten even in update mode, because the log has none of the
  // notes written by hand in it; the run falls through to the comparison instead. Only a golden
  // not there yet is created from the raw log, and the test ends before the row checks.
  if (testsupport::updatingGoldens() && !std::filesystem::exists(golden)) {
    testsupport::expectGolden(golden, log);  // a first golden, to be annotated by hand
    return;
  }
  // The notes are stripped from the golden, so they can be reworded without changing the result.
  EXPECT_EQ(log, semNotas(testsupport::readFile(golden)));

  // The order carries the coupon: its counters, till, printer and the printer's clock.
  const auto pedido = isqlLinha(
      "select coo, ccf, gnf, caixa, numserieecf, dav, cast(data_entrega as date) as data, "
      "cast(hora_entrega as time) as hora from pedido where id = 10");
  // First document of a new printer state: document and coupon counters go to 1 and the non-fiscal
  // counter stays at 0. The keys are in capitals because Firebird folds unquoted names and aliases
  // to upper case, however the query spells them.
  EXPECT_EQ(pedido.at("COO"), "1");
  EXPECT_EQ(pedido.at("CCF"), "1");
  EXPECT_EQ(pedido.at("GNF"), "0");
  EXPECT_EQ(pedido.at("CAIXA"), "007");
  // The serial in clear, although ArqVerifica.ini holds it scrambled.
  EXPECT_EQ(pedido.at("NUMSERIEECF"), "EMISSOR0000000000001");
  EXPECT_EQ(pedido.at("DAV"), "N");
  // Joins the two casts back into one instant. The time comes with a fraction after the seconds,
  // so only its first eight characters are parsed: "10:15:30.0000" becomes 10:15:30.
  const QDateTime impressora =
      QDateTime(QDate::fromString(QString::fromStdString(pedido.at("DATA")), Qt::ISODate),
                QTime::fromString(QString::fromStdString(pedido.at("HORA")).left(8),
                                  QStringLiteral("HH:mm:ss")));
  // The parsed time has whole seconds, so the lower bound is cut to the second as well: a run
  // started at 10:00:01.700 gives 10:00:00.700, cut to 10:00:00.
  EXPECT_GE(impressora, antes.addMSecs(-antes.time().msec()));
  EXPECT_LE(impressora, depois);
  // The coupon's document, a second before the printer's clock at its opening.
  const auto documento = isqlLinha(
      "select sigla, coo, caixa, cast(data as date) as data, cast(hora as time) as hora "
      "from controledocecf");
  // The query has no condition, so it relies on the coupon's row being the only one in the table.
  EXPECT_EQ(documento.at("SIGLA"), "RV");
  EXPECT_EQ(documento.at("COO"), "1");
  EXPECT_EQ(documento.at("CAIXA"), "007");
  EXPECT_EQ(documento.at("DATA"), pedido.at("DATA"));
  // With the order stamped 10:15:30 the document must say 10:15:29.
  EXPECT_EQ(QTime::fromString(QString::fromStdString(documento.at("HORA")).left(8),
                              QStringLiteral("HH:mm:ss")),
            impressora.time().addSecs(-1));
}

// Three forms of the consumer's CPF, each with its own golden: formatted, empty, and a text that
// is not empty yet holds no digit. The empty one also covers printer model 1. The lambda gives
// each test the name of its case instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Consumidores, CupomGolden,
    testing::Values(
        CasoCupom{"identified_model_2", 2, "111.444.777-35", "ecf_cupom_identificado.txt"},
        CasoCupom{"without_a_cpf_model_1", 1, "", "ecf_cupom_sem_cpf_modelo1.txt"},
        CasoCupom{"punctuation_only_cpf_model_2", 2, " .-/ ", "ecf_cupom_cpf_pontuacao.txt"}),
    [](const testing::TestParamInfo<CasoCupom>& caso) { return caso.param.name; });

}  // namespace

// A step of the order's coupon that the printer refuses is told with the printer's reason, and
// the coupon is cancelled.
TEST_F(EmissorEcfTest, ARefusedCouponStepIsToldWithThePrintersReason) {
  // The failure is named by printer command, optionally with a number after a colon: VendeItem:2
  // makes the second item the one refused. A refused item ends with code 1, a refused payment with
  // 2.
  const struct {
    const char* falha;
    int codigo;
    const char* mensagem;
  } casos[] = {
      {"VendeItem:2", 1, "O item 2 não foi registrado no ECF: Falha simulada em VendeItem."},
      {"EfetuaPagamento", 2,
       "Não foi possível fechar o cupom fiscal no ECF: Falha simulada em EfetuaPagamento."},
  };
  // Both cases sell the same order 10 in the same database, so the second run starts from what the
  // cancelled coupon of the first left behind.
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.falha);
    const Saida saida = roda({"--falha", caso.falha, "cupom", "10"});
    EXPECT_EQ(saida.codigo, caso.codigo) << saida.erros;
    // Compares a whole output line, so the sentence must match to its last character.
    EXPECT_THAT(saida.linhas, Contains(caso.mensagem)) << testing::PrintToString(saida.linhas);
    // The line breaks at both ends pin a complete log line, with 0 as its one argument.
    EXPECT_THAT(testsupport::readFile(pasta_ / "ecf.log"), HasSubstr("\nCancelaCupom|0\n"));
  }
}

// The steps form one sequence and cannot be reordered freely: the counters run on from step to
// step, and some steps change a file that the next one reads.
TEST_F(EmissorEcfTest, RunsEachCommand) {
  // Ties the configured serial to till 003 of company 1. The step "empresa" expects this 003,
  // while the documents carry the 007 of ArqVerifica.ini.
  exec(
      "insert into dados_pdv (caixa, ativo, serial_ecf, idempresa) values "
      "('003', 'T', 'EMISSOR0000000000001', 1)");
  // The printer state kept between runs, which two of the steps edit to prepare the next.
  const std::filesystem::path estado = pasta_ / "EstadoECF.ini";
  // One day for the whole run, whatever the time it starts: the day's movement is opened, found
  // open and then left for the next day.
  relogio_ = {"--relogio", "15/03/2024 10:00:00"};
  // Refused amounts use no document number, so the first accepted withdrawal gets coo=1. The
  // management report that fails has already used one: it follows coo=5 gnf=5 grg=1, and the daily
  // reduction later shows coo=7 gnf=6 grg=2. The reduction adds to coo and crz but not to gnf. A
  // step's depois runs after its checks and sets the scene for the step below it; left empty, it
  // does nothing.
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string linha;  // a line the output holds
    std::function<void()> depois = {};
  } passos[] = {
      {{"sangria", "0"}, 1, "documento="},
      {{"sangria", "-5"}, 1, "documento="},
      {{"sangria", "abc"},
       1,
       "Valor inválido em \"Valor\": \"abc\". Informe um número, como 10 ou 12,50."},
      {{"sangria", "10,50"}, 0, "documento=CN coo=1 gnf=1 grg=0 cdc=0 caixa=007"},
      {{"suprimento", "5"}, 0, "documento=CN coo=2 gnf=2 grg=0 cdc=0 caixa=007"},
      {{"leitura-x"}, 0, "coo=3 ccf=0 gnf=3 grg=0 cdc=0 crz=0 cro=1"},
      {{"abre-jornada", "0"}, 0, "coo=4 ccf=0 gnf=4 grg=0 cdc=0 crz=0 cro=1"},
      {{"jornada"}, 0, "jornada=S"},
      {{"gerencial", "-3", "LINHA UM", "LINHA DOIS"},
       0,
       "documento=RG coo=5 gnf=5 grg=1 cdc=0 caixa=007"},
      {{"--falha", "DataHora:3", "gerencial", "0", "LINHA"},
       2,
       "Erro ao comunicar com a impressora!!!"},
      {{"reducao-z"},
       1,
       "Para emitir a redução do dia, use a opção para fechar a Jornada Fiscal!",
       // The movement becomes yesterday's, as if the day had not been closed.
       [&] {
         // Sets the movement one day before the fixed clock of 15/03/2024. The reduction just
         // refused for the current day is then accepted by the next step, and the day counts as
         // not opened afterwards.
         auto ini = fiscal::IniStore::fromFile(estado);
         ini.writeString("ECF", "DataMovimento", "14/03/2024");
         ini.saveFile(estado);
       }},
      {{"reducao-z"}, 0, "coo=7 ccf=0 gnf=6 grg=2 cdc=0 crz=1 cro=1"},
      {{"jornada"}, 0, "jornada=N"},  // today is not opened yet
      {{"atualiza-ini"},
       0,
       "serial=EMISSOR0000000000001 gt=0,00",
       [&] {
         // Adds a rate to the end of the state as a section of its own, so that the next step has
         // one to list: key 01 with 7.00 is expected back as "totalizador=01 aliquota=7.00".
         testsupport::writeFile(
             estado, testsupport::readFile(estado) + "[Aliquotas]\r\n01=7.00|T|0.00\r\n");
       }},
      {{"aliquotas"}, 0, "totalizador=01 aliquota=7.00"},
      {{"empresa"}, 0, "empresa=1 caixa=003"},
      {{"totais", "1"},
       0,
       "total=62.50 sem_desconto=62.50 descontos=0.00 menor_diferenca=0.00 pagamentos=64.50"},
      {{"comandas", "2", "1"}, 0, "comanda=2"},
      {{"md5", "0", "1"}, 0, "md5=N"},
      {{"ajusta-md5", "1"}, 0, "md5=S"},
      {{"md5", "0", "1"}, 0, "md5=S"},
      {{"md5", "11", "1"}, 2, "Tipo de registro desconhecido: 11"},
      {{"verifica"}, 0, "verificacao=S", [&] { configura(2, "OUTRA"); }},
      {{"verifica"}, 1, "Serial do ECF não confere. Verifique!"},
  };
  for (const auto& p : passos) {
    // Names the step in a failure message, since all of them share the same expectations.
    SCOPED_TRACE(postest::nomeDoPasso(p.argumentos));
    const Saida saida = roda(p.argumentos);
    EXPECT_EQ(saida.codigo, p.codigo) << saida.erros;
    // A fragment of a line is enough, so a step states only the fields it is about.
    EXPECT_THAT(saida.linhas, Contains(HasSubstr(p.linha))) << testing::PrintToString(saida.linhas);
    // Runs even if an expectation above failed, so the later steps still find the files they need.
    if (p.depois) p.depois();
  }
  // Typed as "10,50", the amount goes to the printer with a decimal point. The log is read after
  // all the steps, so it has to keep the commands of earlier runs.
  EXPECT_THAT(testsupport::readFile(pasta_ / "ecf.log"), HasSubstr("\nSangria|10.50\n"));

  // Three wrong calls: a command without its arguments, an unknown command, and a failure numbered
  // 0, as the numbering starts at 1. The first element spells out its type so that the compiler
  // can deduce the list; the others can then be plain braces.
  for (const std::vector<std::string>& uso :
       {std::vector<std::string>{"gerencial"}, {"nada"}, {"--falha", "LeituraX:0", "leitura-x"}}) {
    const Saida saida = roda(uso);
    EXPECT_EQ(saida.codigo, 2);
    // The usage text goes to the error output, whereas the refusals above are read from the
    // ordinary lines.
    EXPECT_THAT(saida.erros, HasSubstr("uso: emissor-ecf"));
    EXPECT_THAT(saida.erros, HasSubstr("comandas QUANTIDADE PRIMEIRO"));
  }
}

// A cash withdrawal or supply, and the supply that opens the day, go to the printer as typed or
// are refused with the sentence that says why and nothing printed: no exponent, no negative,
// nothing past the field, no fraction of a cent, and "1.000" never one real.
TEST_F(EmissorEcfTest, ACashAmountGoesToThePrinterAsTypedOrIsRefused) {
  // Uses the serial that configura wrote in SetUp, so the till is found for the configured
  // printer.
  exec(
      "insert into dados_pdv (caixa, ativo, serial_ecf, idempresa) values "
      "('003', 'T', 'EMISSOR0000000000001', 1)");
  // Gives every run the same day, so midnight cannot pass between two cases.
  relogio_ = {"--relogio", "15/03/2024 10:00:00"};
  // One sentence for two commands: a point followed by three digits could mean a thousand or one
  // with three decimals, so neither reading is chosen.
  const std::string ambiguo =
      "O valor 1.000 pode ter o ponto entre os milhares ou antes das casas decimais: escreva 1000 "
      "para o número inteiro ou 1,000 para o número com casas decimais.";
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string linha;  // a line of the output
  } casos[] = {
      {{"sangria", "1e300"},
       1,
       "Valor inválido em \"Valor\": \"1e300\". Informe um número, como 10 ou 12,50."},
      {{"sangria", "-5"},
       1,
       "Não é permitido valor negativo em Valor: informe um valor de 0 a 9.999.999.999,99."},
      {{"suprimento", "99999999999999"},
       1,
       "O valor 99.999.999.999.999,00 em \"Valor\" passa do que o ECF comporta nesse campo: no "
       "máximo 9.999.999.999,99."},
      {{"sangria", "0,001"},
       1,
       "O valor 0,001 em \"Valor\" tem mais casas decimais do que o ECF leva nesse campo: no "
       "máximo 2 (centavos, como 0,01)."},
      {{"suprimento", "1.000"}, 1, ambiguo},
      {{"abre-jornada", "1.000"}, 1, ambiguo},
      {{"abre-jornada", "1e300"},
       1,
       "Valor inválido em \"Valor\": \"1e300\". Informe um número, como 10 ou 12,50."},
      {{"sangria", "1.000,50"}, 0, "documento=CN coo=1"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(postest::nomeDoPasso(c.argumentos));
    // All cases share one printer state and one database, which is what lets the checks after the
    // loop speak for the whole series.
    const Saida saida = roda(c.argumentos);
    EXPECT_EQ(saida.codigo, c.codigo) << saida.erros;
    EXPECT_THAT(saida.linhas, Contains(HasSubstr(c.linha))) << testing::PrintToString(saida.linhas);
  }
  // Only the last reached the printer, and only its document was recorded.
  const std::string log = testsupport::readFile(pasta_ / "ecf.log");
  EXPECT_THAT(log, HasSubstr("\nSangria|1000.50\n"));
  // No supply may appear at all, as each one tried was refused. The log is printed on failure to
  // show which command got through.
  EXPECT_EQ(log.find("Suprimento|"), std::string::npos) << log;
  // Neither refused opening of the day may have reached its reading, so the amount has to be
  // judged before the first printer command.
  EXPECT_EQ(log.find("LeituraX"), std::string::npos) << log;
  // Counted through the test's own connection once the runs are over; the one row belongs to the
  // withdrawal of 1000.50.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from controledocecf")), QStringLiteral("1"));
}
