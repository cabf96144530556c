// The fiscal side's records of the main data module with the real PAF-ECF object: register A2
// on Firebird (read back by isql-fb, two connections, a racing terminal), the documents of the
// fiscal printer, the technical data, the terminals, the first COO and the order volumes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"

namespace {

using ::testing::HasSubstr;

// Turns a UTF-8 literal into the QString that SQL texts, field names and values need here.
QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The result is dereferenced directly, so the arguments must form a real calendar date.
fiscal::DateTime dia(int ano, unsigned mes, unsigned d) {
  return *fiscal::DateTime::fromDate(ano, mes, d);
}

// A main data module with its PAF-ECF object on a connection.
struct Modulo {
  // Ties one PAF-ECF object and one data module to the same connection. A test can build a second
  // Modulo on another connection to play another terminal.
  Modulo(app::Database& banco, app::DialogService& dialogs, const std::filesystem::path& pasta,
         const fiscal::Clock& relogio)
      : paf(pos::TFuncoesPAF::CrieInstancia(pasta, &banco)),
        dm(std::make_unique<app::TDmTorvane>(banco, dialogs, pasta / "EMISSOR8.exe", *paf,
                                             relogio)) {
    dm->setCupomFiscal(*paf);
  }
  // Must stay declared before dm: members are built in this order, and the module is given *paf.
  // They are destroyed in reverse, so the module goes before the object it refers to.
  std::unique_ptr<pos::TFuncoesPAF> paf;
  std::unique_ptr<app::TDmTorvane> dm;
};

// Fixture with one module on the test database, a temporary folder and a clock fixed at 10:30 on
// 15 March 2024. Tests save through dm() and check the result with SQL, or with isql for a view
// from outside the program.
class DmTorvanePaf : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    // The base class goes first because the module is built on its connection.
    DatabaseTest::SetUp();
    // The company that new rows take as IDEMPRESA. It is a global, so it is set again for each
    // test.
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    modulo_ = std::make_unique<Modulo>(database(), dialogs_, pasta_.path(), relogio_);
  }
  void TearDown() override {
    // The module uses the connection, so it is released before the base class takes the database
    // down.
    modulo_.reset();
    DatabaseTest::TearDown();
  }
  app::TDmTorvane& dm() { return *modulo_->dm; }
  pos::TFuncoesPAF& paf() { return *modulo_->paf; }
  // The parameters fill the ? marks of the statement in order.
  void exec(const char* sql, const std::vector<QVariant>& parametros = {}) {
    database().execute(q(sql), parametros);
  }
  // The rows of `sql` through isql-fb, one "COLUMN value" line each; the connection is closed
  // while it runs (the embedded engine holds the file).
  std::string isqlLista(const char* sql) {
    // isql reads the file as a separate program, so what it prints has really been committed and
    // is not just visible to this connection.
    database().close();
    const auto resultado = isql(q("set list on;\n%1;\n").arg(q(sql)));
    // Opened again before the exit code is checked, so the rest of the test has its connection
    // even when isql fails.
    database().open(settings());
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    std::string linhas;
    std::string linha;
    // The added line break makes the loop finish the last line even if the output does not end
    // with one.
    for (const char c : resultado.output + "\n") {
      if (c != '\n') {
        linha += c;
        continue;
      }
      // Cuts the padding after the values. A line that is empty or all blanks gives npos and is
      // dropped, so the expected text needs neither.
      const std::size_t fim = linha.find_last_not_of(' ');
      if (fim != std::string::npos) linhas += linha.substr(0, fim + 1) + "\n";
      linha.clear();
    }
    return linhas;
  }

  testsupport::TempDir pasta_;
  fiscal::FixedClock relogio_{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  std::unique_ptr<Modulo> modulo_;
};

// Seven saves in sequence end in four rows, because a row is found by day, description cut to 25
// characters, and type. DINHEIRO of the 15th gets 48 + 10.25 + 0 = 58.25; the cut card description
// gets 100 + 1 = 101. The steps build on each other, so their order matters.
TEST_F(DmTorvanePaf, RegisterA2AddsToTheRowOfItsDayDescriptionAndType) {
  const fiscal::DateTime hoje = dia(2024, 3, 15);
  const fiscal::DateTime ontem = dia(2024, 3, 14);
  const QString longa = q("CARTAO DE CREDITO PARCELADO 30");  // 30 characters
  const struct {
    const char* nome;
    fiscal::DateTime data;
    QString descricao;
    int tipo;
    double valor;
    // False subtracts the value; on a missing row that means 0 - 7.50 = -7.50.
    bool somar;
  } passos[] = {
      {"first payment of the day creates the row", hoje, q("DINHEIRO"), 3, 48, true},
      {"second payment adds to it", hoje, q("DINHEIRO"), 3, 10.25, true},
      {"change equal to the value adds 0", hoje, q("DINHEIRO"), 3, 20 - 20, true},
      {"subtracting from a missing row makes it negative", hoje, q("CHEQUE"), 3, 7.5, false},
      {"yesterday's payment goes to yesterday's row", ontem, q("DINHEIRO"), 3, 3, true},
      {"a long description is cut to 25", hoje, longa, 3, 100, true},
      {"and found again by its first 25", hoje, longa, 3, 1, true},
  };
  for (const auto& p : passos) {
    SCOPED_TRACE(p.nome);
    EXPECT_TRUE(dm().GravaRegistroA2(p.data, p.descricao, p.tipo, p.valor, p.somar));
    // Each save renews the row's digest.
    QSqlQuery linha =
        database().execute(q("select id from paf_registro_a2 where data_movimento = ? and "
                             "descricao = ? and cod_tipo = ?"),
                           {app::toQDate(p.data), p.descricao.left(25), p.tipo});
    ASSERT_TRUE(linha.next());
    // Loads the row again by its id, so the digest is worked out over the values as stored and not
    // over those left in memory by the save.
    ASSERT_TRUE(dm().Dados_RegistroA2(linha.value(0).toInt()));
    EXPECT_EQ(dm().CdsRegistroA2.fieldByName(q("MD5REGISTRO")).asString().toStdString(),
              app::CalculaMD5Registro(dm().CdsRegistroA2));
  }
  EXPECT_TRUE(dialogs_.texts().empty());
  // Sorting by id lists the rows in the order they were created.
  EXPECT_EQ(isqlLista("select data_movimento, descricao, cod_tipo, valor from paf_registro_a2 "
                      "order by id"),
            "DATA_MOVIMENTO                  2024-03-15\n"
            "DESCRICAO                       DINHEIRO\n"
            "COD_TIPO                        3\n"
            "VALOR                           58.25\n"
            "DATA_MOVIMENTO                  2024-03-15\n"
            "DESCRICAO                       CHEQUE\n"
            "COD_TIPO                        3\n"
            "VALOR                           -7.50\n"
            "DATA_MOVIMENTO                  2024-03-14\n"
            "DESCRICAO                       DINHEIRO\n"
            "COD_TIPO                        3\n"
            "VALOR                           3.00\n"
            "DATA_MOVIMENTO                  2024-03-15\n"
            "DESCRICAO                       CARTAO DE CREDITO PARCELA\n"
            "COD_TIPO                        3\n"
            "VALOR                           101.00\n");

  // Both ends of the period are included: one row for the 14th alone, four for the 14th to the
  // 15th. The answer is false when the period holds no row.
  EXPECT_TRUE(dm().Dados_RegistroA2(ontem, ontem));
  EXPECT_EQ(dm().CdsRegistroA2.recordCount(), 1);
  EXPECT_TRUE(dm().Dados_RegistroA2(ontem, hoje));
  EXPECT_EQ(dm().CdsRegistroA2.recordCount(), 4);
  EXPECT_FALSE(dm().Dados_RegistroA2(dia(2024, 3, 16), dia(2024, 3, 31)));
}

// A lookup that fails must not be taken for a row not found: that would lead to an insert and, in
// time, to two rows for the same day, description and type.
TEST_F(DmTorvanePaf, ALookupErrorOfRegisterA2IsRaisedAndAddsNoRow) {
  // A lookup that cannot run: without its unique key nothing else would stop a second row.
  exec("alter table paf_registro_a2 drop constraint uq_paf_registro_a2");
  // Renaming a column that the lookup names makes the query itself fail, rather than return
  // nothing.
  exec("alter table paf_registro_a2 alter column descricao to descricao_antiga");
  EXPECT_THROW(dm().GravaRegistroA2(dia(2024, 3, 15), q("DINHEIRO"), 3, 10, true),
               app::EDatabaseError);
  EXPECT_EQ(scalar(q("select count(*) from paf_registro_a2")), q("0"));
  EXPECT_TRUE(dialogs_.texts().empty());
}

// Two modules on separate connections take turns on one row, so each has to add to the value the
// other has just committed. A module that kept its old value would lose the other's amounts.
TEST_F(DmTorvanePaf, TwoConnectionsAddInTurnToTheSameRow) {
  app::Database segunda(q("segundo-terminal"));
  segunda.open(settings());
  {
    // Its own block, so the second module is gone before its connection is closed.
    Modulo outro(segunda, dialogs_, pasta_.path(), relogio_);
    for (int i = 1; i <= 10; ++i) {
      // The first module adds 1 to 10, which is 55, and the second adds ten times 0.5, which is 5:
      // one row of 60.00.
      ASSERT_TRUE(dm().GravaRegistroA2(dia(2024, 3, 15), q("DINHEIRO"), 3, i, true));
      ASSERT_TRUE(outro.dm->GravaRegistroA2(dia(2024, 3, 15), q("DINHEIRO"), 3, 0.5, true));
    }
  }
  segunda.close();
  EXPECT_EQ(scalar(q("select count(*) || ' ' || sum(valor) from paf_registro_a2")), q("1 60.00"));
}

// Another terminal holds its own change to register A2 (a new row, or the row locked) and
// commits it a moment later, while this module saves the same row.
void terminalConcorrente(const app::ConnectionSettings& banco, const char* sql,
                         std::promise<void>& iniciado) {
  // Opened inside the thread because a Qt SQL connection may be used only by the thread that
  // created it.
  app::Database outro(q("terminal-concorrente"));
  outro.open(banco);
  {
    app::Transaction transacao(outro);
    outro.execute(q(sql));
    // Signalled after the statement has run, so the waiting test starts its save when the change
    // is already pending.
    iniciado.set_value();
    // Keeps the change uncommitted long enough for the test's save to run into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    transacao.commit();
  }
  outro.close();
}

// The save has to wait for the other terminal's commit and then add to its result. The first case
// ends with 5 + 3 = 8, the second with 5 + 10 + 3 = 18, both in one row. A second row would change
// the count, and a lost update the sum.
TEST_F(DmTorvanePaf, ARacingTerminalsRowIsAddedToNotDuplicated) {
  const struct {
    const char* nome;
    const char* antes;  // a row committed before
    const char* concorrente;
    const char* total;
  } casos[] = {
      {"a row inserted meanwhile", nullptr,
       "insert into paf_registro_a2 (id, data_movimento, descricao, cod_tipo, valor) "
       "values (gen_id(paf_registro_a2_id, 1), '2024-03-15', 'DINHEIRO', 3, 5)",
       "1 8.00"},
      {"a row held by an update",
       "insert into paf_registro_a2 (id, data_movimento, descricao, cod_tipo, valor) "
       "values (gen_id(paf_registro_a2_id, 1), '2024-03-15', 'DINHEIRO', 3, 5)",
       "update paf_registro_a2 set valor = valor + 10", "1 18.00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // Clears the row of the case before, so that the count and the sum belong to this case.
    exec("delete from paf_registro_a2");
    if (c.antes != nullptr) exec(c.antes);
    std::promise<void> iniciado;
    // std::thread copies its arguments, and a promise cannot be copied, so it is passed by
    // reference. It lives until after the join below.
    std::thread terminal(terminalConcorrente, settings(), c.concorrente, std::ref(iniciado));
    iniciado.get_future().wait();
    const bool gravado = dm().GravaRegistroA2(dia(2024, 3, 15), q("DINHEIRO"), 3, 3, true);
    // Joined before the checks, so the other terminal has committed and closed by the time the row
    // is read.
    terminal.join();
    EXPECT_TRUE(gravado);
    EXPECT_TRUE(dialogs_.texts().empty());
    EXPECT_EQ(scalar(q("select count(*) || ' ' || sum(valor) from paf_registro_a2")), q(c.total));
  }
}

// Appending a row fills its id and, for the documents, the printer's counters; saving adds the
// digest. The digest is compared with one worked out over the saved record.
TEST_F(DmTorvanePaf, NewRowsOfTheTechnicalDataAndTheDocumentsTakeTheirDefaultsAndDigest) {
  // append() takes the defaults from these fields of the PAF-ECF object, so they are set first.
  // The distinct numbers 11 to 14 would reveal two counters swapped.
  paf().gCaixa = q("0007");
  paf().gCOO = 11;
  paf().gGNF = 12;
  paf().gGRG = 13;
  paf().gCDC = 14;
  app::ClientDataSet& documentos = dm().CdsControleDoc;
  documentos.append();
  // Reads the current record at each call, so the same helper serves after append and again after
  // saving.
  const auto doc = [&](const char* nome) { return documentos.fieldByName(q(nome)).asString(); };
  EXPECT_EQ(doc("IDEMPRESA") + q(" ") + doc("COO") + q(" ") + doc("GNF") + q(" ") + doc("GRG") +
                q(" ") + doc("CDC") + q(" ") + doc("CAIXA"),
            q("1 11 12 13 14 0007"));  // a four-character cash register
  EXPECT_GT(documentos.fieldByName(q("ID")).asInteger(), 0);
  documentos.fieldByName(q("SIGLA")).setAsString(q("RV"));
  documentos.fieldByName(q("DATA")).setAsDateTime(dia(2024, 3, 15));
  ASSERT_TRUE(app::GravaClientDataSet(documentos, dialogs_));
  EXPECT_EQ(doc("MD5REGISTRO").toStdString(), app::CalculaMD5Registro(documentos));

  app::ClientDataSet& tecnicos = dm().CdsDadosTecnicos;
  tecnicos.append();
  EXPECT_GT(tecnicos.fieldByName(q("ID")).asInteger(), 0);
  const QString empresa(100, u'E');  // as wide as the column now is
  // Writing out std::pair in the first element gives the list its type; the braces that follow are
  // converted to it.
  for (const auto& [nome, valor] : {std::pair{"EMPRESA", empresa},
                                    {"NR_LAUDO_TECNICO", QString(50, u'L')},
                                    {"CNPJ", QString(36, u'1')},
                                    {"INSCEST", QString(40, u'2')},
                                    {"INSCMUN", QString(40, u'3')},
                                    {"DENOMINACAO", QString(100, u'D')},
                                    {"ENDERECO", QString(200, u'R')},
                                    {"TELEFONE", QString(30, u'9')}}) {
    tecnicos.fieldByName(q(nome)).setAsString(valor);
  }
  // The text after << is evaluated on failure only, so back() is not called on an empty list when
  // the save succeeds.
  ASSERT_TRUE(app::GravaClientDataSet(tecnicos, dialogs_)) << dialogs_.texts().back().toStdString();
  EXPECT_EQ(tecnicos.fieldByName(q("MD5REGISTRO")).asString().toStdString(),
            app::CalculaMD5Registro(tecnicos));
  // The table has kept the 100 characters; nothing was cut on the way.
  EXPECT_EQ(scalar(q("select char_length(empresa) from dados_tecnicos")), q("100"));
}

// An empty cash register means no filter on it, and both ends of the period count: the 15th to the
// 16th gives documents 2, 3 and 4, or 2 and 4 for register 001.
TEST_F(DmTorvanePaf, TheDocumentsOfAPeriodOfEveryOrOneCashRegister) {
  const struct {
    int id;
    const char* data;
    const char* caixa;
  } documentos[] = {{1, "2024-03-14", "001"},
                    {2, "2024-03-15", "001"},
                    {3, "2024-03-15", "0002"},
                    {4, "2024-03-16", "001"},
                    {5, "2024-03-17", "0002"}};
  for (const auto& d : documentos) {
    exec("insert into controledocecf (id, data, caixa, idempresa) values (?, ?, ?, 1)",
         {d.id, q(d.data), q(d.caixa)});
  }
  // Walks the dataset and joins the ids. They have one digit each, so "234" can be read as three
  // documents.
  const auto ids = [&] {
    QString lista;
    for (dm().CdsControleDoc.first(); !dm().CdsControleDoc.eof(); dm().CdsControleDoc.next())
      lista += dm().CdsControleDoc.fieldByName(q("ID")).asString();
    return lista;
  };
  const struct {
    const char* nome;
    fiscal::DateTime de, ate;
    const char* caixa;
    const char* esperado;
  } casos[] = {
      {"every cash register", dia(2024, 3, 15), dia(2024, 3, 16), "", "234"},
      {"one cash register", dia(2024, 3, 15), dia(2024, 3, 16), "001", "24"},
      {"four-character register", dia(2024, 3, 14), dia(2024, 3, 17), "0002", "35"},
      {"a period without documents", dia(2024, 3, 18), dia(2024, 3, 19), "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // The answer tells whether a document was found, so it must be false exactly where the
    // expected list is empty.
    EXPECT_EQ(dm().Dados_DocECF(c.de, c.ate, q(c.caixa)), *c.esperado != '\0');
    // Sorted here by ID, so the comparison does not depend on the order in which the rows were
    // fetched.
    dm().CdsControleDoc.setIndexFieldNames(q("ID"));
    EXPECT_EQ(ids(), q(c.esperado));
  }
}

// The terminal's row is copied into the PAF-ECF object, with the date as eight digits and the time
// as six. A missing date gives blanks of the same widths and blanks the time as well.
TEST_F(DmTorvanePaf, ATerminalsPrinterWithoutSoftwareDateHasBlankDateAndTime) {
  exec(
      "insert into dados_pdv (caixa, ativo, letra_add, modelo_ecf, tipo_ecf, marca_ecf, "
      "serial_ecf, versao_ecf, data_sb, hora_sb) values ('001', 'T', 'A', 'MP-2100', 'ECF-IF', "
      "'MARCA', 'SERIE01', '01.00.01', '2023-11-02', '14:05:09')");
  // Has a time but no date, the combination that must come out as blanks for both.
  exec(
      "insert into dados_pdv (caixa, ativo, serial_ecf, hora_sb) "
      "values ('002', 'T', 'SERIE02', '14:05:09')");
  const struct {
    const char* caixa;
    bool existe;
    const char* serial;
    const char* data;
    const char* hora;
  } casos[] = {
      {"001", true, "SERIE01", "20231102", "140509"},
      {"002", true, "SERIE02", "        ", "      "},   // the time of an unknown date is unknown
      {"003", false, "SERIE02", "        ", "      "},  // nothing changes
  };
  // The order counts: register 003 does not exist and leaves the fields as they were, so the
  // values expected for it are those of 002.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caixa);
    EXPECT_EQ(dm().RetornaDadosImpressora(q(c.caixa)), c.existe);
    EXPECT_EQ(paf().pSerial, q(c.serial));
    EXPECT_EQ(paf().pDataSP, q(c.data));
    EXPECT_EQ(paf().pHoraSP, q(c.hora));
  }
  // Loaded again because the loop ended with the data of register 002.
  ASSERT_TRUE(dm().RetornaDadosImpressora(q("001")));
  EXPECT_EQ(paf().pLetraMFAds + q("|") + paf().pMarcaECF + q("|") + paf().pModeloECF + q("|") +
                paf().pTipoECF + q("|") + paf().pVersao,
            q("A|MARCA|MP-2100|ECF-IF|01.00.01"));
}

// The next COO is the highest coo_final plus one, 120 + 1 = 121, and 1 when there are no rows. The
// highest value comes first by id and is followed by 95 and a null, so taking the last row would
// give another answer.
TEST_F(DmTorvanePaf, TheFirstCOOFollowsTheHighestOfTheReducaoZRows) {
  EXPECT_EQ(dm().RetornaCOOInicialRegistro(), q("1"));
  exec("insert into registro60m (id, idempresa, coo_final) values (1, 1, 120)");
  exec("insert into registro60m (id, idempresa, coo_final) values (2, 1, 95)");
  exec("insert into registro60m (id, idempresa, coo_final) values (3, 1, null)");
  EXPECT_EQ(dm().RetornaCOOInicialRegistro(), q("121"));
}

// The number of a new volume counts both what the table holds and what is still waiting in the
// dataset, and starts again at 1 for another order.
TEST_F(DmTorvanePaf, AVolumeFollowsTheSavedAndTheUnsavedVolumesOfItsOrder) {
  for (const int pedido : {1, 2}) {
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa) values (?, ?, 10, 2, 1, 1)",
        {pedido, QString::number(pedido)});
  }
  app::ClientDataSet& volumes = dm().CdsNFeVolumes;
  // Reads NUMITEM right after append, which is when the number is given, and then fills in the
  // volume. post() keeps the row in the dataset; writing it to the table takes GravaClientDataSet.
  const auto novo = [&] {
    volumes.append();
    const int numero = volumes.fieldByName(q("NUMITEM")).asInteger();
    volumes.fieldByName(q("QUANTIDADE")).setAsInteger(1);
    volumes.fieldByName(q("DESCRICAO")).setAsString(q("CAIXA"));
    volumes.fieldByName(q("PESO_LIQUIDO")).setAsFloat(1);
    volumes.fieldByName(q("PESO_BRUTO")).setAsFloat(1.5);
    volumes.post();
    return numero;
  };
  // Saved one at a time.
  dm().Dados_Pedido(1);
  dm().Dados_VolumesNFe(1);
  EXPECT_EQ(novo(), 1);
  ASSERT_TRUE(app::GravaClientDataSet(volumes, dialogs_));
  // The first volume is already saved, so this number follows the saved one.
  EXPECT_EQ(novo(), 2);
  ASSERT_TRUE(app::GravaClientDataSet(volumes, dialogs_));
  // Two appended before saving.
  dm().Dados_Pedido(2);
  dm().Dados_VolumesNFe(2);
  EXPECT_EQ(novo(), 1);
  // The first volume of order 2 is posted but not saved. A number taken from the table alone would
  // be 1 again.
  EXPECT_EQ(novo(), 2);
  // One save writes both waiting volumes.
  ASSERT_TRUE(app::GravaClientDataSet(volumes, dialogs_));
  // The inner select sorts the rows before list joins them, so the text has a known order.
  EXPECT_EQ(scalar(q("select list(id_pedido || '/' || numitem, ' ') from "
                     "(select * from pedido_nfe_volumes order by id_pedido, numitem)")),
            q("1/1 1/2 2/1 2/2"));
}

}  // namespace
