/*
 * Exercises the client dataset against a test database and as a bare in-memory list, together with
 * the mask formatting of displayed values. The database tests mostly load rows through a Triplet,
 * change them by append or edit, field writes and post, and send the change log with applyUpdates.
 * They then look at the table by separate SQL or through a second dataset, so that a value merely
 * held in memory cannot pass for a stored one. The in-memory tests define their own fields, call
 * createDataSet, and check order, search, events and observers without a connection.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/display_format.h"
#include "app/data/statement_cache.h"
#include "app/tests/database_fixture.h"

namespace apptest {
namespace {

using app::ClientDataSet;
using app::TDataSetState;
using app::TFieldType;
using app::TUpdateMode;

using Triplet = app::DataSetTriplet;

// The result of fromParts is dereferenced without a check, so the arguments must form a real date
// and time. Seconds and the last part are zero, and with the defaults the moment is midnight.
fiscal::DateTime date(int year, unsigned month, unsigned day, unsigned hour = 0,
                      unsigned minute = 0) {
  return *fiscal::DateTime::fromParts({year, month, day, hour, minute, 0, 0});
}

// Adds shortcuts for the CONTATO table to the database fixture. Both go straight to the database,
// past the dataset under test, so they can prepare rows it has not read and check what it really
// wrote.
class ClientDataSetTest : public DatabaseTest {
 protected:
  // Fills ID, NOME and ATIVO, plus the city; when no city is given, an empty QVariant is bound and
  // the column holds NULL.
  void insertContact(int id, const QString& name, const QVariant& city = {}) {
    database().execute(
        QStringLiteral("insert into CONTATO (ID, NOME, ATIVO, CIDADE_END) values (?, ?, 'T', ?)"),
        {id, name, city});
  }
  // The column name is spliced into the SQL, since a name cannot be bound as a parameter. NULL
  // comes back as the text <null>, which keeps it apart from an empty string.
  QString contactText(int id, const QString& column) {
    return scalar(QStringLiteral("select coalesce(%1, '<null>') from CONTATO where ID = %2")
                      .arg(column)
                      .arg(id));
  }
};

// Runs its tests once per update mode, because the mode decides which columns identify the row in
// the statements that applyUpdates sends.
class ApplyUpdatesTest : public ClientDataSetTest,
                         public ::testing::WithParamInterface<TUpdateMode> {};

TEST_P(ApplyUpdatesTest, InsertEditAndDeleteReachTheTable) {
  insertContact(1, QStringLiteral("ANA"));
  Triplet contacts(database(), QStringLiteral("select * from contato"), QStringLiteral("CONTATO"));
  // Set before the first change is applied, so the three kinds of statement below run under the
  // mode being tested.
  contacts.Dsp.setUpdateMode(GetParam());
  contacts.Cds.open();

  contacts.Cds.append();
  contacts.Cds.fieldByName(QStringLiteral("ID")).setAsInteger(2);
  contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("JOÃO"));
  contacts.Cds.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
  contacts.Cds.post();
  contacts.Cds.applyUpdates();
  // An empty log after the apply means the insert will not be sent again by the later applies of
  // this test.
  EXPECT_EQ(contacts.Cds.changeCount(), 0);
  EXPECT_EQ(contactText(2, QStringLiteral("NOME")), QStringLiteral("JOÃO"));

  // The cursor stands on the appended JOÃO; without moving back to ANA the edit would change the
  // wrong row.
  ASSERT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {1}));
  contacts.Cds.edit();
  contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("ANA MARIA"));
  // The city was NULL when read. Matching by all columns must therefore find a row whose old value
  // is NULL, which a plain equals comparison in SQL never does.
  contacts.Cds.fieldByName(QStringLiteral("CIDADE_END")).setAsString(QStringLiteral("SÃO PAULO"));
  contacts.Cds.post();
  contacts.Cds.applyUpdates();
  EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("ANA MARIA"));
  EXPECT_EQ(contactText(1, QStringLiteral("CIDADE_END")), QStringLiteral("SÃO PAULO"));
  EXPECT_EQ(contactText(2, QStringLiteral("NOME")), QStringLiteral("JOÃO"));  // untouched

  // This row was inserted by the dataset itself and not read again, so the delete must find it by
  // the values kept from the insert.
  ASSERT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {2}));
  contacts.Cds.deleteRecord();
  contacts.Cds.applyUpdates();
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("1"));
  EXPECT_EQ(contacts.Cds.recordCount(), 1);
}

// Changes a row behind the dataset's back, then applies an edit made on the old copy. By key the
// row is still found; by all columns the old city SANTOS no longer matches CAMPINAS and the apply
// must fail.
TEST_P(ApplyUpdatesTest, ARowChangedByAnotherUserIsFoundOnlyByKey) {
  insertContact(1, QStringLiteral("ANA"), QStringLiteral("SANTOS"));
  Triplet contacts(database(), QStringLiteral("select * from contato"), QStringLiteral("CONTATO"));
  contacts.Dsp.setUpdateMode(GetParam());
  contacts.Cds.open();
  // Must come after open and before the apply: the dataset keeps SANTOS as the value it read while
  // the table already holds CAMPINAS.
  database().execute(QStringLiteral("update CONTATO set CIDADE_END = 'CAMPINAS' where ID = 1"));

  contacts.Cds.edit();
  contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("ANA MARIA"));
  contacts.Cds.post();
  if (GetParam() == TUpdateMode::upWhereKeyOnly) {
    contacts.Cds.applyUpdates();
    EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("ANA MARIA"));
    // CAMPINAS survives because the update writes the changed NOME and not the city, for which the
    // dataset still holds SANTOS.
    EXPECT_EQ(contactText(1, QStringLiteral("CIDADE_END")), QStringLiteral("CAMPINAS"));
  } else {
    try {
      contacts.Cds.applyUpdates();
      // Reached only when applyUpdates did not throw. FAIL records the failure and returns from
      // the test, so it is not mistaken for the expected exception.
      FAIL() << "the changed row was overwritten";
    } catch (const app::EDatabaseError& error) {
      EXPECT_EQ(error.text(),
                QStringLiteral("Registro não encontrado ou alterado por outro usuário"));
    }
    EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("ANA"));
    EXPECT_EQ(contacts.Cds.changeCount(), 1);  // the change is kept for another try
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ApplyUpdatesTest,
                         ::testing::Values(TUpdateMode::upWhereKeyOnly, TUpdateMode::upWhereAll),
                         [](const auto& row) {
                           // The text becomes part of the test's name, where GoogleTest accepts
                           // only letters, digits and underscores and needs a different one for
                           // each parameter.
                           return row.param == TUpdateMode::upWhereKeyOnly ? "ByKey"
                                                                           : "ByAllColumns";
                         });

// The after-apply event runs once, inside the apply's transaction: what it writes commits with
// the change log, and its failure rolls both back and keeps the log.
// Reading the current record again touches that record alone: the others keep what was read,
// also where another user changed them since.
TEST_F(ClientDataSetTest, RefreshRecordReadsOnlyTheCurrentRecordAgain) {
  for (const auto& [id, name] : {std::pair{1, "ANA"}, {2, "BIA"}, {3, "CAIO"}})
    insertContact(id, QString::fromUtf8(name));
  // The explicit order fixes the rows at 1, 2, 3, which the comparisons of joined names below rely
  // on.
  Triplet contacts(database(), QStringLiteral("select * from contato order by id"),
                   QStringLiteral("CONTATO"));
  contacts.Cds.open();
  app::SqlQuery one(database(), QStringLiteral("select * from contato where id = :pID"));
  // Joins the names of all rows by index. It uses valueAt and does not move the cursor, so
  // current() afterwards still tells which record refreshRecord left as the current one.
  const auto names = [&] {
    QStringList all;
    for (int row = 0; row < contacts.Cds.recordCount(); ++row)
      all << contacts.Cds
                 .valueAt(row, contacts.Cds.fieldByName(QStringLiteral("NOME")).columnIndex())
                 .toString();
    return all.join(u',');
  };
  const auto current = [&] { return contacts.Cds.fieldByName(QStringLiteral("NOME")).asString(); };
  database().execute(QStringLiteral("update contato set nome = 'BEATRIZ' where id = 2"));
  // This change must stay unseen: the refresh below is for record 2, and CAIO has to remain in the
  // dataset although the table says CAROLINA.
  database().execute(QStringLiteral("update contato set nome = 'CAROLINA' where id = 3"));

  ASSERT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {2}));
  // The query's parameter has to name the record the cursor is on; refreshRecord gets the row from
  // this query, not from the dataset's own statement.
  one.params().setValue(QStringLiteral("pID"), 2);
  contacts.Cds.refreshRecord(one);
  EXPECT_EQ(names(), QStringLiteral("ANA,BEATRIZ,CAIO"));
  EXPECT_EQ(current(), QStringLiteral("BEATRIZ"));

  // In a sorted dataset the record takes its new place and stays current.
  contacts.Cds.setIndexFieldNames(QStringLiteral("NOME"));
  database().execute(QStringLiteral("update contato set nome = 'ZULEIDE' where id = 2"));
  ASSERT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {2}));
  contacts.Cds.refreshRecord(one);
  // Sorted by name the list was ANA, BEATRIZ, CAIO. With its new name record 2 moves from the
  // second place to the third, and the cursor goes with it.
  EXPECT_EQ(names(), QStringLiteral("ANA,CAIO,ZULEIDE"));
  EXPECT_EQ(current(), QStringLiteral("ZULEIDE"));

  // Gone from the table, it leaves the dataset; its neighbour becomes current.
  database().execute(QStringLiteral("delete from contato where id = 2"));
  // The parameter still holds 2, so the query now returns no row, which is how refreshRecord
  // learns that the record is gone.
  contacts.Cds.refreshRecord(one);
  EXPECT_EQ(names(), QStringLiteral("ANA,CAIO"));
  // ZULEIDE was the last row, so the neighbour that becomes current is the one before it.
  EXPECT_EQ(current(), QStringLiteral("CAIO"));

  // Other columns than the dataset's, or changes not applied yet, are refused.
  app::SqlQuery name(database(), QStringLiteral("select nome from contato where id = 3"));
  // This query finds the row but brings NOME alone, which could not fill the other columns of the
  // record.
  EXPECT_THROW(contacts.Cds.refreshRecord(name), app::EDatabaseError);
  contacts.Cds.edit();
  contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("CAIO JR"));
  contacts.Cds.post();
  one.params().setValue(QStringLiteral("pID"), 3);
  // Reading the row again would discard the posted but unapplied CAIO JR. The call must throw and
  // leave that value in place, as the next line checks.
  EXPECT_THROW(contacts.Cds.refreshRecord(one), app::EDatabaseError);
  EXPECT_EQ(current(), QStringLiteral("CAIO JR"));
}

// Runs applyUpdates three times: with an empty log, with a handler that throws, and with one that
// succeeds. The counter tells whether the handler ran; the table and the log tell whether its work
// shared the fate of the apply.
TEST_F(ClientDataSetTest, AfterApplyWorkStandsOrFallsWithTheApply) {
  insertContact(1, QStringLiteral("ANA"));
  Triplet contacts(database(), QStringLiteral("select * from contato"), QStringLiteral("CONTATO"));
  contacts.Cds.open();
  int calls = 0;
  bool falha = false;
  contacts.Cds.afterApplyUpdates = [&](ClientDataSet&) {
    ++calls;
    // Being inside a transaction here is what lets a throw from the handler undo the row updates
    // already sent.
    EXPECT_TRUE(database().inTransaction());
    database().execute(QStringLiteral("update CONTATO set CIDADE_END = 'SANTOS' where ID = 1"));
    // Thrown after the handler's own update has run, so the test also covers undoing what the
    // handler wrote.
    if (falha) throw app::EDatabaseError(QStringLiteral("falhou depois"));
  };
  contacts.Cds.applyUpdates();
  // With an empty log the handler must not run at all, or its update would touch the table without
  // any change to accompany.
  EXPECT_EQ(calls, 0) << "nothing to apply";

  contacts.Cds.edit();
  contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("BIA"));
  contacts.Cds.post();
  falha = true;
  EXPECT_THROW(contacts.Cds.applyUpdates(), app::EDatabaseError);
  EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("ANA"));
  // SANTOS had been written when the handler threw; NULL shows that it was rolled back along with
  // BIA.
  EXPECT_EQ(contactText(1, QStringLiteral("CIDADE_END")), QStringLiteral("<null>"));
  // The edit still waits in the log, so the next apply can send it without the user typing it
  // again.
  EXPECT_EQ(contacts.Cds.changeCount(), 1);
  falha = false;
  contacts.Cds.applyUpdates();
  // One call from the failed apply and one from this one; the apply of the empty log added none.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("BIA"));
  EXPECT_EQ(contactText(1, QStringLiteral("CIDADE_END")), QStringLiteral("SANTOS"));
  EXPECT_EQ(contacts.Cds.changeCount(), 0);
}

// Two saves of one dataset inside the caller's transaction write each row once; when the
// caller's transaction rolls back, the log holds every change again for the next try.
TEST_F(ClientDataSetTest, AppliesInsideOneTransactionWriteEachRowOnce) {
  insertContact(1, QStringLiteral("ANA"));
  insertContact(3, QStringLiteral("CARLA"));
  Triplet contacts(database(), QStringLiteral("select * from contato order by id"),
                   QStringLiteral("CONTATO"));
  contacts.Cds.open();
  const auto newContact = [&](int id, const char* name) {
    contacts.Cds.append();
    contacts.Cds.fieldByName(QStringLiteral("ID")).setAsInteger(id);
    contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QString::fromUtf8(name));
    contacts.Cds.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
    contacts.Cds.post();
  };
  const auto count = [&] { return scalar(QStringLiteral("select count(*) from CONTATO")); };

  // The rolled-back round goes first and restores the starting rows at its end, so the committed
  // round begins from the same state.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    {
      // Declared in its own block because leaving the block without commit is what rolls the work
      // back.
      app::Transaction transaction(database());
      newContact(2, "BIA");
      contacts.Cds.applyUpdates();
      ASSERT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {1}));
      contacts.Cds.edit();
      contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("ANA MARIA"));
      contacts.Cds.post();
      ASSERT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {3}));
      contacts.Cds.deleteRecord();
      newContact(4, "DORA");
      contacts.Cds.applyUpdates();  // the row of BIA is not written again
      ASSERT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {2}));
      contacts.Cds.edit();
      contacts.Cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("BEATRIZ"));
      contacts.Cds.post();
      contacts.Cds.applyUpdates();  // an update of the row inserted above
      EXPECT_EQ(contacts.Cds.changeCount(), 0);
      // In the first round nothing is called here and the end of the block undoes the three
      // applies together.
      if (commit) transaction.commit();
    }
    // What the table holds as far as the dataset knows, beside what it shows.
    const auto noDataSet = [&](int id) {
      EXPECT_TRUE(contacts.Cds.locate(QStringLiteral("ID"), {id}));
      const app::Field& nome = contacts.Cds.fieldByName(QStringLiteral("NOME"));
      return std::pair{nome.value().toString(), nome.valueInTable()};
    };
    if (commit) {
      // After the commit both sides agree, so a later edit would be compared with the value the
      // table really holds.
      EXPECT_EQ(noDataSet(1),
                std::pair(QStringLiteral("ANA MARIA"), QVariant(QStringLiteral("ANA MARIA"))));
      EXPECT_EQ(noDataSet(2),
                std::pair(QStringLiteral("BEATRIZ"), QVariant(QStringLiteral("BEATRIZ"))));
      // Rows 1, 2 and 4 remain: two were there at the start, two were added and one was deleted.
      EXPECT_EQ(count(), QStringLiteral("3"));
      EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("ANA MARIA"));
      EXPECT_EQ(contactText(2, QStringLiteral("NOME")), QStringLiteral("BEATRIZ"));
      EXPECT_EQ(contactText(4, QStringLiteral("NOME")), QStringLiteral("DORA"));
      EXPECT_EQ(contacts.Cds.changeCount(), 0);
    } else {
      EXPECT_EQ(count(), QStringLiteral("2"));
      EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("ANA"));
      // The user still sees ANA MARIA, but the value known to be in the table has gone back to
      // ANA. Keeping the new value there would make the next save believe there was nothing to
      // write.
      EXPECT_EQ(noDataSet(1),
                std::pair(QStringLiteral("ANA MARIA"), QVariant(QStringLiteral("ANA"))));
      // The insert of this row was undone, so there is no table value at all: an empty QVariant,
      // not BIA from the first apply.
      EXPECT_EQ(noDataSet(2), std::pair(QStringLiteral("BEATRIZ"), QVariant()));
      // Two inserts, one change and one deletion wait for the next save, which writes them.
      EXPECT_EQ(contacts.Cds.changeCount(), 4);
      // Run outside the caller's transaction. It writes the four restored changes, giving the same
      // three rows as a commit would have.
      contacts.Cds.applyUpdates();
      EXPECT_EQ(noDataSet(1),
                std::pair(QStringLiteral("ANA MARIA"), QVariant(QStringLiteral("ANA MARIA"))));
      EXPECT_EQ(count(), QStringLiteral("3"));
      EXPECT_EQ(contactText(2, QStringLiteral("NOME")), QStringLiteral("BEATRIZ"));
      EXPECT_EQ(contactText(1, QStringLiteral("NOME")), QStringLiteral("ANA MARIA"));
      // Back to the first state for the committed round.
      database().execute(QStringLiteral("delete from CONTATO where ID in (2, 4)"));
      database().execute(QStringLiteral("update CONTATO set NOME = 'ANA' where ID = 1"));
      insertContact(3, QStringLiteral("CARLA"));
      // The rows were reset by direct SQL, so the dataset must read them again; otherwise it would
      // start the next round with its old records.
      contacts.Cds.close();
      contacts.Cds.open();
    }
  }
}

// Covers a dataset that is closed and opened between an apply and the rollback of the caller's
// transaction. The rollback must not put the old deletion into the log of rows read afterwards.
TEST_F(ClientDataSetTest, ARollbackLeavesRowsReadSinceAlone) {
  insertContact(1, QStringLiteral("ANA"));
  Triplet contacts(database(), QStringLiteral("select * from contato order by id"),
                   QStringLiteral("CONTATO"));
  contacts.Cds.open();
  {
    app::Transaction transaction(database());
    // After open the cursor is on the single row, so no locate is needed before deleting it.
    contacts.Cds.deleteRecord();
    contacts.Cds.applyUpdates();
    // Read again before the transaction ends, as a screen does after a failed step.
    contacts.Cds.close();
    contacts.Cds.open();
  }
  // The deletion that was rolled back is not waiting in the new rows' log.
  EXPECT_EQ(contacts.Cds.changeCount(), 0);
  // A deletion brought back by mistake would be sent here and leave the table empty; the count of
  // 1 rules that out.
  contacts.Cds.applyUpdates();
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("1"));
}

TEST_F(ClientDataSetTest, JoinColumnsAreReadButNeverWritten) {
  // The order has COO 123 and CCF 45 while its item has zeros in both columns, so a mix-up of the
  // two tables shows in the values.
  database().execute(QStringLiteral(
      "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, COO, CCF) "
      "values (7, 1, 1, 1, 1, 123, 45)"));
  database().execute(
      QStringLiteral("insert into PEDIDO_ITENS (ID, IDPEDIDO, IDPRODUTO, COO, CCF, QUANTIDADE) "
                     "values (1, 7, 1, 0, 0, 2)"));
  // The third argument names the one table that applyUpdates writes to, although the statement
  // reads from two.
  Triplet items(database(),
                QStringLiteral("select pedido_itens.*,pedido.coo,pedido.ccf from pedido_itens "
                               "inner join pedido on pedido.id = pedido_itens.idpedido "
                               "where pedido_itens.idpedido = :pID"),
                QStringLiteral("PEDIDO_ITENS"));
  items.Cds.params().setValue(QStringLiteral("pID"), 7);
  items.Cds.open();
  ASSERT_EQ(items.Cds.recordCount(), 1);
  // Both tables have a COO and a CCF. The first occurrence keeps its name and the joined one is
  // reached with the suffix _1.
  EXPECT_EQ(items.Cds.fieldByName(QStringLiteral("COO_1")).asInteger(), 123);
  EXPECT_EQ(items.Cds.fieldByName(QStringLiteral("CCF_1")).asInteger(), 45);
  EXPECT_EQ(items.Cds.fieldByName(QStringLiteral("COO")).asInteger(), 0);

  items.Cds.edit();
  items.Cds.fieldByName(QStringLiteral("COO_1")).setAsInteger(999);
  // A second change in the same record that does belong to PEDIDO_ITENS. Its arrival as 3.5 shows
  // that the update ran and left COO_1 out, rather than not running at all.
  items.Cds.fieldByName(QStringLiteral("QUANTIDADE")).setAsFloat(3.5);
  items.Cds.post();
  items.Cds.applyUpdates();
  EXPECT_EQ(scalar(QStringLiteral("select COO from PEDIDO where ID = 7")), QStringLiteral("123"));
  // The 999 must not land in the item's own COO either, which a mapping that simply dropped the
  // suffix would cause.
  EXPECT_EQ(scalar(QStringLiteral("select COO from PEDIDO_ITENS where ID = 1")),
            QStringLiteral("0"));
  EXPECT_EQ(scalar(QStringLiteral("select QUANTIDADE from PEDIDO_ITENS where ID = 1")),
            QStringLiteral("3.5"));
}

// The columns of a statement are asked of the driver once per connection; a changed schema is
// seen after the schema runner's change or on a new connection.
TEST_F(ClientDataSetTest, ColumnsOfAStatementFollowTheSchemaOfTheConnection) {
  // The condition is meant to match no row; the test needs the columns of the statement, not its
  // data.
  const QString sql = QStringLiteral("select * from agenda where id = -1");
  const auto columns = [&] {
    // A new Triplet at each call, so an outdated count can come only from what the connection
    // remembers about the statement text.
    Triplet agenda(database(), sql);
    agenda.Cds.open();
    return agenda.Cds.fieldCount();
  };
  const int before = columns();
  // A second opening with an unchanged schema must give the same number of fields when the
  // remembered description is used.
  EXPECT_EQ(columns(), before);
  const struct {
    const char* name;
    std::function<void()> afterChange;
  } ways[] = {
      {"told by the schema runner", [&] { database().forgetColumns(); }},
      {"on a new connection",
       [&] {
         database().close();
         database().open(settings());
       }},
  };
  // Serves twice: as the expected number of fields and as a suffix for the new column. With 20
  // fields at the start the columns are extra_20 and extra_21, so the names never clash.
  int expected = before;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    database().execute(QStringLiteral("alter table agenda add extra_%1 integer").arg(expected));
    way.afterChange();
    // The increment happens inside the comparison: each round added one column, and the raised
    // value also names the column of the next round.
    EXPECT_EQ(columns(), ++expected);
  }
}

// Every column is described as the driver itself describes it (name, value type, table, length,
// precision, NOT NULL, client type): each table of the schema, a join, expressions, and NUMERIC
// columns whose NOT NULL is the column's own, its domain's or none.
TEST_F(ClientDataSetTest, ColumnsAreDescribedAsTheDriverDescribesThem) {
  // Gives the column taxa a NOT NULL that comes from its domain, while preco declares its own and
  // peso has none.
  database().execute(QStringLiteral("create domain valor_obrigatorio numeric(15, 2) not null"));
  database().execute(
      QStringLiteral("create table medidas (id integer not null, preco numeric(15, 2) not null, "
                     "peso numeric(9, 3), taxa valor_obrigatorio, aliquota decimal(5, 4), "
                     "total double precision, grande numeric(18, 4), nome varchar(20))"));
  // The schema has just been changed by direct SQL, so descriptions kept from before are dropped.
  database().forgetColumns();
  // These hand-written statements cover what plain table reads do not: computed columns without a
  // table behind them, an alias with two spaces in it, and column names that occur twice in a
  // join.
  std::vector<QString> statements = {
      QStringLiteral("select * from medidas"),
      QStringLiteral("select m.preco * 2 as dobro, cast(1.5 as numeric(9, 3)) as fixo, "
                     "m.peso as \"peso  informado\", m.* from medidas m"),
      QStringLiteral("select pedido_itens.*, pedido.coo, pedido.ccf from pedido_itens "
                     "inner join pedido on pedido.id = pedido_itens.idpedido"),
  };
  // A system flag of 0 or NULL marks the relations that are not Firebird's own. Names in the
  // catalog are padded with spaces, hence the trim before they go into a statement.
  QSqlQuery tables =
      database().execute(QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                        "where coalesce(rdb$system_flag, 0) = 0 order by 1"));
  while (tables.next())
    statements.push_back(QStringLiteral("select * from %1").arg(tables.value(0).toString()));
  // Guards the loop below: if the catalog query returned too little, the comparisons would pass
  // without having checked the schema.
  ASSERT_GT(statements.size(), 50u);

  for (const QString& sql : statements) {
    SCOPED_TRACE(sql.toStdString());
    QSqlQuery query = database().newQuery();
    // Must be set before exec, since it tells the driver how to fetch the result.
    query.setForwardOnly(true);
    ASSERT_TRUE(query.exec(sql)) << query.lastError().text().toStdString();
    // Our description gets both the statement text and the executed query; the driver's record of
    // the same query is the yardstick.
    const QSqlRecord ours = database().columnsOf(sql, query);
    const QSqlRecord driver = query.record();
    // Stops this test when the counts differ, because the loop uses one index for both records.
    ASSERT_EQ(ours.count(), driver.count());
    for (int i = 0; i < driver.count(); ++i) {
      const QSqlField a = ours.field(i);
      const QSqlField b = driver.field(i);
      SCOPED_TRACE(b.name().toStdString());
      EXPECT_EQ(a.name(), b.name());
      EXPECT_EQ(a.metaType().id(), b.metaType().id());
      EXPECT_EQ(a.tableName(), b.tableName());
      EXPECT_EQ(a.length(), b.length());
      EXPECT_EQ(a.precision(), b.precision());
      // This is where the NOT NULL variants matter: the column's own, the one from its domain, and
      // none must match what the driver reports.
      EXPECT_EQ(a.requiredStatus(), b.requiredStatus());
      EXPECT_EQ(a.typeID(), b.typeID());
    }
  }
}

// Describing a table's NUMERIC columns reads the catalog once for the table, not once for each
// column: opening the order lists prepares the statement and that one reading.
TEST_F(ClientDataSetTest, NumericColumnsOfATableAreLookedUpInOneReading) {
  // The counter runs on across the process, so the test compares the difference and not the total.
  const app::StatementCount before = app::statementCount();
  Triplet orders(database(), QStringLiteral("select * from pedido where id = -1"));
  orders.Cds.open();
  // Makes sure the table is wide enough for the test to mean something; a lookup for each NUMERIC
  // column would then push the count past two.
  EXPECT_GT(orders.Cds.fieldCount(), 30);
  EXPECT_EQ(app::statementCount().prepared - before.prepared, 2u);
}

TEST_F(ClientDataSetTest, CharValuesComeBackAsStored) {
  const struct {
    const char* column;
    const char* written;
    const char* read;
  } cases[] = {
      {"DDI", "55", "55 "},          // CHAR(3) keeps its padding
      {"DDI", "", "   "},            // an empty CHAR is all spaces
      {"COD_PAIS", "8999", "8999"},  // a code the country table does not hold
      {"PAIS", "BRASIL", "BRASIL"},  // VARCHAR is not padded
      {"PAIS", "ÁUSTRIA", "ÁUSTRIA"},
  };
  // Raised before use, so the five cases take 1001 to 1005 as keys and do not collide with one
  // another.
  int key = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.column) + "=" + c.written);
    Triplet countries(database(), QStringLiteral("select * from cod_pais"),
                      QStringLiteral("COD_PAIS"));
    countries.Cds.open();
    countries.Cds.append();
    countries.Cds.fieldByName(QStringLiteral("COD_PAIS")).setAsString(QString::number(++key));
    // A filler for the cases that test another column; the two PAIS cases overwrite it just below.
    countries.Cds.fieldByName(QStringLiteral("PAIS")).setAsString(QStringLiteral("X"));
    // Comes after the defaults so that the tested value wins. For COD_PAIS it replaces the
    // generated key 1003 with 8999.
    countries.Cds.fieldByName(QString::fromUtf8(c.column))
        .setAsString(QString::fromUtf8(c.written));
    countries.Cds.post();
    countries.Cds.applyUpdates();

    // A second dataset reads the row from the table. The first one could still be showing the
    // value as typed, without the padding.
    Triplet again(database(), QStringLiteral("select * from cod_pais where cod_pais = :pCod"));
    // The key is taken from the saved record rather than from the counter, because one of the
    // cases changes the key itself.
    again.Cds.params().setValue(QStringLiteral("pCod"),
                                countries.Cds.fieldByName(QStringLiteral("COD_PAIS")).asString());
    again.Cds.open();
    ASSERT_EQ(again.Cds.recordCount(), 1);
    EXPECT_EQ(again.Cds.fieldByName(QString::fromUtf8(c.column)).asString(),
              QString::fromUtf8(c.read));
  }
}

TEST_F(ClientDataSetTest, NullsReadAsTheEmptyValueOfTheirType) {
  // Fills a small set of columns and leaves those listed in the cases below as NULL.
  database().execute(QStringLiteral(
      "insert into PRODUTOS (ID, DESCRICAO, ATIVO, CODIGO_NCM, EDITA_DESC_PED, BENS_CONSUMO, "
      "PROD_COMPONENTE) values (1, 'CANETA', 'T', '96081000', 'N', 'N', 'N')"));
  Triplet products(database(), QStringLiteral("select * from produtos"),
                   QStringLiteral("PRODUTOS"));
  products.Cds.open();
  // One column for each field type, because a NULL has to be turned into text, number, money and
  // date whatever the declared type is.
  const struct {
    const char* column;
    TFieldType type;
  } cases[] = {
      {"REFERENCIA", TFieldType::ftString},  {"GARANTIA", TFieldType::ftFixedChar},
      {"GRUPO", TFieldType::ftInteger},      {"ESTOQUE", TFieldType::ftFloat},
      {"PRECO_VENDA", TFieldType::ftFMTBcd}, {"DATA_ESTOQUE", TFieldType::ftDateTime},
      {"DT_INI_PROMO", TFieldType::ftDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    app::Field& field = products.Cds.fieldByName(QString::fromUtf8(c.column));
    EXPECT_EQ(field.dataType(), c.type);
    EXPECT_TRUE(field.isNull());
    // Comparing with QString() accepts a null or an empty string, as Qt treats the two as equal;
    // isNull above is what tells a NULL from an empty text.
    EXPECT_EQ(field.asString(), QString());
    EXPECT_EQ(field.displayText(), QString());
    EXPECT_EQ(field.asInteger(), 0);
    EXPECT_EQ(field.asFloat(), 0.0);
    EXPECT_EQ(field.asMoney(), fiscal::Money());
    EXPECT_TRUE(field.asDateTime().isEmpty());
  }

  // An empty text clears a number or a date; clear() writes NULL back.
  products.Cds.edit();
  // Stored as 3 first, so that the clear() further down has a real value to replace with NULL.
  products.Cds.fieldByName(QStringLiteral("GRUPO")).setAsInteger(3);
  products.Cds.fieldByName(QStringLiteral("ESTOQUE")).setAsString(QString());
  products.Cds.fieldByName(QStringLiteral("DT_INI_PROMO")).setAsString(QString());
  products.Cds.fieldByName(QStringLiteral("REFERENCIA")).setAsString(QStringLiteral("R1"));
  products.Cds.post();
  products.Cds.applyUpdates();
  EXPECT_TRUE(products.Cds.fieldByName(QStringLiteral("ESTOQUE")).isNull());
  EXPECT_TRUE(products.Cds.fieldByName(QStringLiteral("DT_INI_PROMO")).isNull());
  // A second edit and apply, separate from the first, so that clear() acts on a value already
  // saved in the table.
  products.Cds.edit();
  products.Cds.fieldByName(QStringLiteral("GRUPO")).clear();
  products.Cds.post();
  products.Cds.applyUpdates();
  // In SQL, joining NULL to a text gives NULL, so GRUPO is first turned into the word null. With
  // REFERENCIA at R1 the whole becomes nullR1, which checks both columns in one reading.
  EXPECT_EQ(
      scalar(QStringLiteral("select coalesce(cast(GRUPO as varchar(5)), 'null') || REFERENCIA "
                            "from PRODUTOS where ID = 1")),
      QStringLiteral("nullR1"));
}

TEST_F(ClientDataSetTest, TypedValuesRoundTripExactly) {
  insertContact(1, QStringLiteral("ANA"));
  Triplet contacts(database(), QStringLiteral("select * from contato"), QStringLiteral("CONTATO"));
  contacts.Cds.open();
  // The limit is optional because that is what Money::parse returns; the loop dereferences it, so
  // each amount listed must be one that parses.
  const struct {
    const char* name;
    std::optional<fiscal::Money> limit;
    fiscal::DateTime registered;
  } cases[] = {
      {"cents that are not binary", fiscal::Money::parse("0.29"), date(2024, 1, 31, 14, 5)},
      {"four decimals", fiscal::Money::parse("12345678.1235"), date(2019, 2, 17)},
      {"negative", fiscal::Money::parse("-2.675"), date(1999, 12, 31, 23, 59)},
      // Midnight of a day that began with a daylight-saving change (no 00:00 that day).
      {"midnight skipped by the old summer time", fiscal::Money::parse("1"), date(2018, 11, 4)},
      {"half past midnight of that day", fiscal::Money::parse("1"), date(2018, 11, 4, 0, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases write to the same contact in turn, so each one also overwrites the values of the
    // case before.
    contacts.Cds.edit();
    contacts.Cds.fieldByName(QStringLiteral("LIMITE_CRED")).setAsMoney(*c.limit);
    contacts.Cds.fieldByName(QStringLiteral("DATA_CAD")).setAsDateTime(c.registered);
    contacts.Cds.post();
    contacts.Cds.applyUpdates();

    // Reads through a new dataset, so the comparison is with what the table gives back and not
    // with the fields just set.
    Triplet again(database(), QStringLiteral("select * from contato"));
    again.Cds.open();
    EXPECT_EQ(again.Cds.fieldByName(QStringLiteral("LIMITE_CRED")).asMoney(), *c.limit);
    // The expected text is derived from the amount: 0.2900 becomes 0,2900 and loses its trailing
    // zeros to give 0,29. For 1.0000 the comma goes as well, leaving 1.
    EXPECT_EQ(again.Cds.fieldByName(QStringLiteral("LIMITE_CRED")).asString(),
              QString::fromStdString(c.limit->toXml(4))
                  .replace(u'.', u',')
                  .remove(QRegularExpression(QStringLiteral(",?0+$"))));
    EXPECT_EQ(again.Cds.fieldByName(QStringLiteral("DATA_CAD")).asDateTime(), c.registered);
  }
}

TEST_F(ClientDataSetTest, AColonInsideALiteralIsNoParameter) {
  // The name contains a colon followed by digits, the shape of a parameter. The row is found only
  // if the quoted 10:30 stays as it is while :pID is still bound.
  insertContact(1, QStringLiteral("ANA 10:30"));
  Triplet contacts(database(),
                   QStringLiteral("select * from contato where nome = 'ANA 10:30' and id = :pID"));
  contacts.Cds.params().setValue(QStringLiteral("pID"), 1);
  contacts.Cds.open();
  EXPECT_EQ(contacts.Cds.recordCount(), 1);
}

TEST_F(ClientDataSetTest, DateParametersAreBoundAsDates) {
  // Id 1 opens on 5 March and id 2 on 6 March, both at midnight, so a parameter bound as a pure
  // date can equal the stored moment.
  for (int id = 1; id <= 2; ++id) {
    database().execute(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, IDFUNC, IDEMPRESA, "
                                      "IDOPERADOR) values (?, ?, 1, 1, 1)"),
                       {id, app::toQDateTime(date(2024, 3, 4 + static_cast<unsigned>(id)))});
  }
  Triplet cash(database(), QStringLiteral("select * from caixa where caixa.data_abertura = :pData"),
               QStringLiteral("CAIXA"));
  const struct {
    fiscal::DateTime day;
    int id;  // 0: no row
  } cases[] = {{date(2024, 3, 6), 2}, {date(2024, 3, 5), 1}, {date(2024, 3, 7), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Only the parameter changes between rounds; reopen then runs the same statement again with
    // the new day.
    cash.Cds.params().setDate(QStringLiteral("pData"), c.day);
    EXPECT_EQ(cash.reopen(), c.id != 0);  // the Dados_ answer
    // With no row found, the field of the empty dataset reads as 0, which is why 0 can stand for
    // no row in the table of cases.
    EXPECT_EQ(cash.Cds.fieldByName(QStringLiteral("ID")).asInteger(), c.id);
  }
}

// A scratch list like the customer screens keep: no table behind it.
void defineScratchList(ClientDataSet& list) {
  list.addFieldDef(QStringLiteral("ID"), TFieldType::ftString, 10);
  list.addFieldDef(QStringLiteral("DESCRICAO"), TFieldType::ftString, 50);
  list.addFieldDef(QStringLiteral("VALOR"), TFieldType::ftFloat);
  list.addFieldDef(QStringLiteral("DATA"), TFieldType::ftDate);
  // Comes last, once the fields are known. It leaves the list open and empty, ready for append.
  list.createDataSet();
}

// Adds and posts one row, leaving the cursor on it. Value and day are passed as QVariant so that a
// caller can store NULL in either.
void addRow(ClientDataSet& list, const QString& id, const QString& description,
            const QVariant& value, const QVariant& day = {}) {
  list.append();
  list.fieldByName(QStringLiteral("ID")).setAsString(id);
  list.fieldByName(QStringLiteral("DESCRICAO")).setAsString(description);
  list.fieldByName(QStringLiteral("VALOR")).setValue(value);
  list.fieldByName(QStringLiteral("DATA")).setValue(day);
  list.post();
}

// Walks the list from first to eof in its current order and returns the ids joined by commas. It
// moves the cursor, so a caller that needs a certain record must position again.
QString idsInOrder(ClientDataSet& list) {
  QStringList ids;
  for (list.first(); !list.eof(); list.next())
    ids << list.fieldByName(QStringLiteral("ID")).asString();
  return ids.join(u',');
}

// Covers the life of a list without a table: creation, two rows, a cancelled edit, refused
// operations and emptying.
TEST(InMemoryDataSet, HoldsRowsWithoutATable) {
  ClientDataSet list;
  defineScratchList(list);
  EXPECT_EQ(list.state(), TDataSetState::dsBrowse);
  EXPECT_TRUE(list.isEmpty());
  addRow(list, QStringLiteral("1"), QStringLiteral("MARIA"), 10.5);
  addRow(list, QStringLiteral("2"), QStringLiteral("JOSÉ"), QVariant());
  EXPECT_EQ(list.recordCount(), 2);
  EXPECT_EQ(list.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("JOSÉ"));

  list.first();
  list.edit();
  // The text uses a decimal comma. The cancel that follows must bring back 10.5, the value posted
  // before the edit.
  list.fieldByName(QStringLiteral("VALOR")).setAsString(QStringLiteral("7,25"));
  list.cancel();
  EXPECT_EQ(list.fieldByName(QStringLiteral("VALOR")).asFloat(), 10.5);

  // There is no table to send the rows to, so an apply is an error and not a silent success.
  EXPECT_THROW(list.applyUpdates(), app::EDatabaseError);
  // The cancel returned the list to browsing, and a field can be written only between edit or
  // append and post.
  EXPECT_THROW(list.fieldByName(QStringLiteral("VALOR")).setAsFloat(1), app::EDatabaseError);
  list.emptyDataSet();
  EXPECT_TRUE(list.isEmpty());
  // The fields stay defined after the rows are gone, and reading one gives NULL instead of
  // failing.
  EXPECT_TRUE(list.fieldByName(QStringLiteral("DESCRICAO")).isNull());
}

// Sorts one set of four rows in several ways. The two MARIA rows tell a stable sort from a chosen
// order: by DESCRICAO alone row 1 stays ahead of row 3, and with DATA added January puts 3 ahead
// of 1.
TEST(InMemoryDataSet, SortsByTheIndexFields) {
  ClientDataSet list;
  defineScratchList(list);
  addRow(list, QStringLiteral("1"), QStringLiteral("MARIA"), 30, QDate(2024, 5, 1));
  addRow(list, QStringLiteral("2"), QStringLiteral("ANA"), 100, QDate(2023, 1, 1));
  addRow(list, QStringLiteral("3"), QStringLiteral("MARIA"), QVariant(), QDate(2024, 1, 1));
  addRow(list, QStringLiteral("4"), QStringLiteral("BRUNO"), 9.5, QVariant());
  const struct {
    const char* index;
    const char* order;
  } cases[] = {
      {"", "1,2,3,4"},           // the order of entry
      {"DESCRICAO", "2,4,1,3"},  // equal keys keep their order
      {"VALOR", "3,4,1,2"},      // null first, then numerically (9.5 < 30 < 100)
      {"DATA", "4,2,3,1"},      {"DESCRICAO;DATA", "2,4,3,1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    // Changes the order of the rows already loaded; the empty index comes first and gives back the
    // order of entry.
    list.setIndexFieldNames(QString::fromUtf8(c.index));
    EXPECT_EQ(idsInOrder(list), QString::fromUtf8(c.order));
  }
  // A posted row takes its place in the order and the cursor follows it.
  list.setIndexFieldNames(QStringLiteral("DESCRICAO"));
  addRow(list, QStringLiteral("5"), QStringLiteral("BEATRIZ"), 1);
  EXPECT_EQ(list.fieldByName(QStringLiteral("ID")).asString(), QStringLiteral("5"));
  // BEATRIZ falls between ANA and BRUNO, so the row added last stands second. Record numbers count
  // from 1.
  EXPECT_EQ(list.recNo(), 2);
  EXPECT_THROW(list.setIndexFieldNames(QStringLiteral("NAO_EXISTE")), app::EDatabaseError);
}

// Rows 1 and 3 hold the same name in different case and the same VALOR, so each option or added
// field decides which of them is found.
TEST(InMemoryDataSet, LocateFindsTheFirstMatchingRecord) {
  ClientDataSet list;
  defineScratchList(list);
  addRow(list, QStringLiteral("1"), QStringLiteral("Maria Souza"), 30, QDate(2024, 5, 1));
  addRow(list, QStringLiteral("2"), QStringLiteral("ANA"), 100, QDate(2023, 1, 1));
  addRow(list, QStringLiteral("3"), QStringLiteral("MARIA SOUZA"), 30, QDate(2024, 1, 1));
  const struct {
    const char* name;
    const char* fields;
    std::vector<QVariant> values;
    app::LocateOptions options;
    const char* found;  // nullptr: not found, the cursor stays
  } cases[] = {
      {"exact text", "DESCRICAO", {QStringLiteral("ANA")}, {}, "2"},
      {"case matters by default", "DESCRICAO", {QStringLiteral("maria souza")}, {}, nullptr},
      {"case insensitive", "DESCRICAO", {QStringLiteral("maria souza")}, {true, false}, "1"},
      {"partial key", "DESCRICAO", {QStringLiteral("MARIA")}, {false, true}, "3"},
      {"number given as text", "VALOR", {QStringLiteral("100")}, {}, "2"},
      {"two fields", "VALOR;DATA", {30, QDate(2024, 1, 1)}, {}, "3"},
      {"date given as text", "DATA", {QStringLiteral("01/05/2024")}, {}, "1"},
      {"no match", "VALOR", {31}, {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every search starts from the last row. A hit on row 1 or 2 thus proves that the search does
    // not go forward from the cursor, and a miss must leave it on row 3.
    list.last();
    // The returned flag is needed beside the id: finding row 3 and finding nothing both end with
    // the cursor on row 3.
    EXPECT_EQ(list.locate(QString::fromUtf8(c.fields), c.values, c.options), c.found != nullptr);
    EXPECT_EQ(list.fieldByName(QStringLiteral("ID")).asString(),
              QString::fromUtf8(c.found != nullptr ? c.found : "3"));
  }
}

// Records the events in one string and compares it at the end, so a missing, repeated or misplaced
// event fails the test.
TEST(InMemoryDataSet, EventsRunAtTheirMoments) {
  ClientDataSet list;
  defineScratchList(list);
  QStringList seen;
  // Runs inside append, before the caller writes its own fields, which makes it the place for
  // default values.
  list.onNewRecord = [&](ClientDataSet& ds) {
    seen << QStringLiteral("new");
    ds.fieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("PADRÃO"));
  };
  list.beforePost = [&](ClientDataSet& ds) {
    seen << QStringLiteral("beforePost");
    // Throwing here refuses the post: the first attempt has no ID and fails, the second one has it
    // and goes through.
    if (ds.fieldByName(QStringLiteral("ID")).isNull()) throw app::EAbort();
  };
  list.afterPost = [&](ClientDataSet&) { seen << QStringLiteral("afterPost"); };
  list.afterScroll = [&](ClientDataSet&) { seen << QStringLiteral("scroll"); };
  // Always throws, so the deletion below must be stopped before the row is removed.
  list.beforeDelete = [&](ClientDataSet&) {
    seen << QStringLiteral("beforeDelete");
    throw app::EAbort();
  };

  list.append();
  EXPECT_EQ(list.fieldByName(QStringLiteral("DESCRICAO")).asString(), QStringLiteral("PADRÃO"));
  EXPECT_THROW(list.post(), app::EAbort);
  EXPECT_EQ(list.state(), TDataSetState::dsInsert);  // a refused post keeps the record
  list.fieldByName(QStringLiteral("ID")).setAsString(QStringLiteral("1"));
  list.post();
  // Accounts for the single scroll in the expected list; the append and the posts before it add
  // none.
  list.first();
  EXPECT_THROW(list.deleteRecord(), app::EAbort);
  EXPECT_EQ(list.recordCount(), 1);
  EXPECT_EQ(seen.join(u' '),
            QStringLiteral("new beforePost beforePost afterPost scroll beforeDelete"));
}

// The observers of data-aware controls hear every change of position, state and value, and a
// registration ends with its handle or with the dataset.
TEST(InMemoryDataSet, ObserversFollowTheDataSet) {
  // Held by a pointer so that the test can destroy the dataset while the subscription still
  // exists.
  auto list = std::make_unique<ClientDataSet>();
  defineScratchList(*list);
  QStringList heard;
  auto subscription = list->subscribe([&](app::DataEvent event, const app::Field* field) {
    // Indexed by the numeric value of the event, so the words must stand in the order in which
    // DataEvent declares its members.
    static const char* const names[] = {"data", "record", "state", "field", "update"};
    heard << QString::fromUtf8(names[static_cast<int>(event)]) +
                 (field != nullptr ? u':' + field->fieldName() : QString());
  });
  list->append();
  list->fieldByName(QStringLiteral("ID")).setAsInteger(1);
  list->post();
  list->append();
  list->fieldByName(QStringLiteral("ID")).setAsInteger(2);
  // The second record is not posted yet but is already visible at index 1. valueAt counts rows
  // from 0, whereas setRecNo and recNo count from 1.
  EXPECT_EQ(list->valueAt(1, 0), QVariant(2)) << "the inserted record is the row after the last";
  list->post();
  heard.clear();
  list->setRecNo(1);
  list->edit();
  // While record 1 is being edited, reading it by index must still give its value.
  EXPECT_EQ(list->valueAt(0, 0), QVariant(1));
  list->cancel();
  // One event for each step since the clear: the move gives record, the edit gives state and the
  // cancel gives data.
  EXPECT_EQ(heard.join(u' '), QStringLiteral("record state data"));
  EXPECT_EQ(list->recNo(), 1);

  // The handle is moved into a local of the small block below and ends at its closing brace. The
  // next move must then be heard by the first observer alone, with no x in the result.
  auto other =
      list->subscribe([&](app::DataEvent, const app::Field*) { heard << QStringLiteral("x"); });
  { [[maybe_unused]] const auto ended = std::move(other); }
  heard.clear();
  list->setRecNo(2);
  EXPECT_EQ(heard.join(u' '), QStringLiteral("record"));
  // The subscription is destroyed after this, at the end of the test, and must cope with a dataset
  // that no longer exists.
  list.reset();  // the handle outlives the dataset safely
}

TEST(DisplayFormat, FollowsTheMaskInBrazilianConventions) {
  const struct {
    const char* mask;
    double value;
    const char* text;
  } numbers[] = {
      {"###,###,##0.00", 1234567.891, "1.234.567,89"},
      {"###,###,##0.00", 0.005, "0,01"},  // halves away from zero from the decimal value
      {"###,###,##0.00", -2.675, "-2,68"},
      {"###,###,###0.000", 12.5, "12,500"},
      {"##,##0.00", 0, "0,00"},
      {"0.###", 3.1, "3,1"},
      {"R$ ###,##0.00", 1500.5, "R$ 1.500,50"},  // literal text around the placeholders
      {"0.0 kg", 2.25, "2,3 kg"},
      {"#,##0", 999999.5, "1.000.000"},
  };
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.mask);
    // Rounding may carry through all the groups: 999999.5 without decimals becomes 1.000.000, one
    // group longer than the number given.
    EXPECT_EQ(app::formatFloatMask(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.text));
  }
  // Month 3 and minute 7 differ on purpose, since mm means the month in the date mask and the
  // minutes in hh:mm.
  const fiscal::DateTime moment = date(2024, 3, 5, 8, 7);
  EXPECT_EQ(app::formatDateTimeMask(QStringLiteral("dd/mm/yyyy"), moment),
            QStringLiteral("05/03/2024"));
  EXPECT_EQ(app::formatDateTimeMask(QStringLiteral("hh:mm"), moment), QStringLiteral("08:07"));
  EXPECT_EQ(app::defaultDateTimeText(moment), QStringLiteral("05/03/2024 08:07:00"));
  // At midnight the default text leaves the time out, while the moment above shows it down to the
  // seconds.
  EXPECT_EQ(app::defaultDateTimeText(date(2024, 3, 5)), QStringLiteral("05/03/2024"));
  EXPECT_EQ(app::defaultFloatText(12.5), QStringLiteral("12,5"));
}

// Checks that a display format belongs to the declared field and is not lost when the dataset is
// closed and its columns are read again.
TEST_F(ClientDataSetTest, DisplayFormatsOfPersistentFieldsSurviveReopening) {
  database().execute(
      QStringLiteral("insert into CONTATO (ID, NOME, ATIVO, LIMITE_CRED, DATA_CAD) values "
                     "(1, 'ANA', 'T', 1500.5, '2024-03-05 10:00')"));
  Triplet contacts(database(), QStringLiteral("select * from contato"), QStringLiteral("CONTATO"));
  // Declared before the first open, so the fields exist with their formats before the statement's
  // columns are known.
  contacts.Cds.declareField(QStringLiteral("LIMITE_CRED"))
      .setDisplayFormat(QStringLiteral("###,###,##0.00"));
  contacts.Cds.declareField(QStringLiteral("DATA_CAD"))
      .setDisplayFormat(QStringLiteral("dd/mm/yyyy"));
  // The first round opens the dataset for the first time, the second reopens it; the formats are
  // set once, before both.
  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    contacts.Cds.close();
    contacts.Cds.open();
    EXPECT_EQ(contacts.Cds.fieldByName(QStringLiteral("LIMITE_CRED")).displayText(),
              QStringLiteral("1.500,50"));
    // The stored moment has a time of 10:00, which the mask drops; without the format the default
    // text would show it.
    EXPECT_EQ(contacts.Cds.fieldByName(QStringLiteral("DATA_CAD")).displayText(),
              QStringLiteral("05/03/2024"));
  }
}

}  // namespace
}  // namespace apptest
