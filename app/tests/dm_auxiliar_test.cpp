/*
 * Runs the auxiliary data module against a real database and checks what its queries leave in its
 * datasets. A test inserts rows or replaces a stored procedure through plain SQL, calls one
 * method, then reads the method's answer and the dataset it filled. The company number is a global
 * that the queries read, so it has to be set before the call. The scripted dialogs show whether a
 * failure went to the user or to the caller as an exception.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using fiscal::DateTime;

// The result of fromDate is dereferenced without a test, so pass only dates that exist in the
// calendar.
DateTime date(int year, unsigned month, unsigned day) {
  return *DateTime::fromDate(year, month, day);
}

// 44 digits without the "NFe" prefix. The table stores the prefixed form, and the module adds the
// prefix itself.
const QString kChave = QStringLiteral("35260311222333000181550010000001231000001234");

class DmAuxiliarTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The company is a global that outlives a test, and one test sets it to 4, so each test starts
    // again from 1.
    app::gIDEmpresa = 1;
    dm_ = std::make_unique<app::TDmAuxiliar>(database(), dialogs_);
  }
  void TearDown() override {
    // The module was built on database(), so it goes before the base class tears the database
    // down.
    dm_.reset();
    DatabaseTest::TearDown();
  }
  // Pass the name in capitals. Firebird stores unquoted names in upper case and the comparison is
  // exact, so a lower-case name would count 0 and the create would fail on a table that exists.
  void ensureTable(const QString& name, const QString& columns) {
    if (scalar(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = '%1'")
                   .arg(name)) == QStringLiteral("0")) {
      database().execute(QStringLiteral("create table %1 (%2)").arg(name, columns));
    }
  }

  std::unique_ptr<app::TDmAuxiliar> dm_;
};

TEST_F(DmAuxiliarTest, StoredXmlIsReadAndDeletedByItsKey) {
  database().execute(QStringLiteral("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)"),
                     {QStringLiteral("NFe") + kChave, QStringLiteral("<NFe>assinada</NFe>")});
  // Pasted into the SQL text, this key would turn the condition into one that is true for each
  // row. Bound as a parameter it matches just this row, which the record count of 1 below
  // confirms.
  database().execute(QStringLiteral("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)"),
                     {QStringLiteral("NFe' or '1'='1"), QStringLiteral("<NFe/>")});

  EXPECT_FALSE(dm_->Dados_NFeXML(kChave.mid(3)));  // the prefix is added, not a match of the end
  ASSERT_TRUE(dm_->Dados_NFeXML(kChave));
  EXPECT_EQ(dm_->CdsNFeXml.fieldByName(QStringLiteral("ARQUIVO_XML")).asString(),
            QStringLiteral("<NFe>assinada</NFe>"));
  // A key holding a quote is a value like any other.
  EXPECT_TRUE(dm_->Dados_NFeXML(QStringLiteral("' or '1'='1")));
  EXPECT_EQ(dm_->CdsNFeXml.recordCount(), 1);

  dm_->Exclui_NFeXML(QStringLiteral("00000000000000000000000000000000000000000000"));
  dm_->Exclui_NFeXML(QStringLiteral("' or '1'='1"));
  // Of the two rows stored, the unknown key removes none and the quoted key removes its own, so
  // the row of kChave is the one left.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_xml")), QStringLiteral("1"));
  dm_->Exclui_NFeXML(kChave);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from nfe_xml")), QStringLiteral("0"));
  EXPECT_FALSE(dm_->Dados_NFeXML(kChave));
  // A key that isn't found is reported by the return value alone, without a message box.
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(DmAuxiliarTest, RegisterProceduresWithThePeriodAndCompany) {
  // This body echoes its input, so the row shows which arguments arrived. Subtracting two dates
  // gives days: March 31 minus March 1 is 30.
  database().execute(QStringLiteral(
      "create or alter procedure proc_registro_50 (pdatai date, pdataf date, pempresa integer) "
      "returns (dias integer, empresa integer) as begin dias = pdataf - pdatai; "
      "empresa = pempresa; suspend; end"));
  // The module was built while the company was 1. Getting 4 back shows that the number is read at
  // each call and not kept from construction.
  app::gIDEmpresa = 4;
  ASSERT_TRUE(dm_->AbreDadosRegistro50(date(2026, 3, 1), date(2026, 3, 31)));
  EXPECT_EQ(dm_->CdsRegistros.fieldByName(QStringLiteral("DIAS")).asInteger(), 30);
  EXPECT_EQ(dm_->CdsRegistros.fieldByName(QStringLiteral("EMPRESA")).asInteger(), 4);

  // A procedure without rows answers false; a missing one passes the error to the caller, the
  // register-60 day queries too (a file without their records is no file).
  EXPECT_FALSE(dm_->AbreDadosRegistro60D(date(2026, 3, 1)));
  EXPECT_FALSE(dm_->AbreDadosRegistro60I(date(2026, 3, 1)));
  EXPECT_FALSE(
      dm_->AbreDadosRegistro60R(date(2026, 3, 1), date(2026, 3, 31), QStringLiteral("BE0901")));
  // The drops come after the checks for empty results, because those need the procedures to exist.
  database().execute(QStringLiteral("drop procedure proc_registro_51"));
  database().execute(QStringLiteral("drop procedure proc_registro_60d"));
  database().execute(QStringLiteral("drop procedure proc_registro_60r"));
  EXPECT_THROW(dm_->AbreDadosRegistro51(date(2026, 3, 1), date(2026, 3, 31)), app::EDatabaseError);
  EXPECT_THROW(dm_->AbreDadosRegistro60D(date(2026, 3, 1)), app::EDatabaseError);
  EXPECT_THROW(
      dm_->AbreDadosRegistro60R(date(2026, 3, 1), date(2026, 3, 31), QStringLiteral("BE0901")),
      app::EDatabaseError);
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(DmAuxiliarTest, Register61SummariesOfTheCompany) {
  ensureTable(QStringLiteral("REGISTRO61"),
              QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, DATA_EMISSAO TIMESTAMP, "
                             "NUM_ORDEM VARCHAR(10), SERIE CHAR(2), IDPRODUTO INTEGER NOT NULL, "
                             "DESCRICAO VARCHAR(50), QUANTIDADE DOUBLE PRECISION, "
                             "VALOR DOUBLE PRECISION, TOTAL DOUBLE PRECISION, "
                             "IDEMPRESA INTEGER NOT NULL, ID_CLIENTE INTEGER, CST VARCHAR(3), "
                             "ALIQ_ICMS DOUBLE PRECISION"));
  // Contact 1 and product 1 are what the rows below refer to. The summaries take NOME from the
  // contact and UNIDADE from the product.
  database().execute(
      QStringLiteral("insert into contato (id, nome, cnpj_cpf, ativo) "
                     "values (1, 'ANA', '12345678909', 'T')"));
  database().execute(
      QStringLiteral("insert into produtos (id, descricao, ativo, codigo_ncm, "
                     "edita_desc_ped, bens_consumo, prod_componente, unidade) "
                     "values (1, 'ARROZ', 'T', '10063021', 'N', 'N', 'N', 'KG')"));
  // Quantity is fixed at 1, so the same amount serves as both unit value and total.
  const auto row = [this](int id, DateTime day, const char* number, double valor, int company) {
    database().execute(
        QStringLiteral("insert into registro61 (id, data_emissao, num_ordem, serie, idproduto, "
                       "descricao, quantidade, valor, total, idempresa, id_cliente) "
                       "values (?, ?, ?, 'D', 1, 'ARROZ', 1, ?, ?, ?, 1)"),
        {id, app::toQDateTime(day), QString::fromLatin1(number), valor, valor, company});
  };
  // Rows 1 to 3 belong to company 1 in March. Row 4 is another company's and row 5 falls in April;
  // their amount of 100 would stand out in a sum if a filter let them in.
  row(1, date(2026, 3, 2), "10", 5, 1);
  row(2, date(2026, 3, 2), "10", 7, 1);
  row(3, date(2026, 3, 5), "11", 1, 1);
  row(4, date(2026, 3, 2), "12", 100, 2);
  row(5, date(2026, 4, 1), "13", 100, 1);

  // One record per document: number 10 joins rows 1 and 2 into 5 + 7 = 12, and number 11 stands
  // alone, hence two records.
  ASSERT_TRUE(dm_->AbreDadosReg61R4(date(2026, 3, 1), date(2026, 3, 31)));
  auto& documents = dm_->CdsGeral;
  EXPECT_EQ(documents.recordCount(), 2);
  // Sorting by number puts document 10 first, so the checks below don't depend on the order the
  // query returns.
  documents.setIndexFieldNames(QStringLiteral("NUM_ORDEM"));
  documents.first();
  EXPECT_EQ(documents.fieldByName(QStringLiteral("NUM_ORDEM")).asString(), QStringLiteral("10"));
  EXPECT_DOUBLE_EQ(documents.fieldByName(QStringLiteral("VALOR")).asFloat(), 12);
  // SERIE is CHAR(2), so the stored 'D' comes back padded with a blank.
  EXPECT_EQ(documents.fieldByName(QStringLiteral("SERIE")).asString(), QStringLiteral("D "));
  EXPECT_EQ(documents.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("ANA"));

  // This call refills CdsGeral, the dataset the previous summary used, so that one has to be
  // checked first. Here the two items of document 10 stay apart, which gives three records.
  ASSERT_TRUE(dm_->AbreDadosReg61R5(date(2026, 3, 1), date(2026, 3, 31)));
  EXPECT_EQ(dm_->CdsGeral.recordCount(), 3);
  EXPECT_EQ(dm_->CdsGeral.fieldByName(QStringLiteral("UNIDADE")).asString().trimmed(),
            QStringLiteral("KG"));
  EXPECT_NE(dm_->CdsGeral.findField(QStringLiteral("DATA_EMISSAO")), nullptr);
  EXPECT_FALSE(dm_->AbreDadosReg61R5(date(2026, 5, 1), date(2026, 5, 31)));
}

TEST_F(DmAuxiliarTest, PafMovementIdOfTheDay) {
  // Without the table the query fails: an error box and 0.
  if (scalar(QStringLiteral("select count(*) from rdb$relations "
                            "where rdb$relation_name = 'PAF_REGISTRO_A2'")) ==
      QStringLiteral("0")) {
    EXPECT_EQ(dm_->RetornaIDA2Movimento(date(2026, 3, 2), QStringLiteral("DINHEIRO"), 1), 0);
    ASSERT_EQ(dialogs_.shown().size(), 1U);
    EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::error);
  }
  ensureTable(QStringLiteral("PAF_REGISTRO_A2"),
              QStringLiteral("ID INTEGER NOT NULL PRIMARY KEY, DATA_MOVIMENTO TIMESTAMP, "
                             "DESCRICAO VARCHAR(50), COD_TIPO INTEGER"));
  database().execute(QStringLiteral("insert into paf_registro_a2 (id, data_movimento, descricao, "
                                    "cod_tipo) values (9, ?, 'DINHEIRO', 1)"),
                     {app::toQDateTime(date(2026, 3, 2))});
  // The first case matches the stored row. Each of the others changes one criterion, and a single
  // mismatch is enough to get 0.
  const struct {
    const char* name;
    DateTime day;
    const char* description;
    int kind;
    int id;
  } cases[] = {
      {"found", date(2026, 3, 2), "DINHEIRO", 1, 9},
      {"another day", date(2026, 3, 3), "DINHEIRO", 1, 0},
      {"another description", date(2026, 3, 2), "CARTAO", 1, 0},
      {"another kind", date(2026, 3, 2), "DINHEIRO", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dm_->RetornaIDA2Movimento(c.day, QString::fromLatin1(c.description), c.kind), c.id);
    // CdsGeral also serves the register 61 summaries, so the lookup has to leave it closed whether
    // or not a row was found.
    EXPECT_FALSE(dm_->CdsGeral.active());
  }
}

TEST_F(DmAuxiliarTest, InMemoryListsAreCreatedEmpty) {
  // These lists have no query behind them: they must be open as soon as the module is built, ready
  // for append.
  for (app::ClientDataSet* list :
       {&dm_->CdsRegAuxVP, &dm_->ControleLinhaBloco, &dm_->CdsListaEstoque}) {
    EXPECT_TRUE(list->active());
    EXPECT_TRUE(list->isEmpty());
  }
  dm_->CdsRegAuxVP.append();
  dm_->CdsRegAuxVP.fieldByName(QStringLiteral("Registro")).setAsString(QStringLiteral("50"));
  dm_->CdsRegAuxVP.fieldByName(QStringLiteral("Total")).setAsInteger(3);
  dm_->CdsRegAuxVP.post();
  EXPECT_EQ(dm_->CdsRegAuxVP.recordCount(), 1);
  EXPECT_EQ(dm_->CdsListaEstoque.fieldByName(QStringLiteral("DESCRICAO")).size(), 50);
}

}  // namespace
}  // namespace apptest
