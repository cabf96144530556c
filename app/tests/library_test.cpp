/*
 * Runs the save, key-generator and transaction routines against a Firebird database that the
 * DatabaseTest fixture provides. A typical test fills a record in a client dataset, hands it to
 * app::GravaClientDataSet, and then reads the table through scalar(), so the assertions see what
 * was stored and not what the dataset holds. Messages go to the fixture's dialogs_ object, where a
 * test checks their text and number. Handlers hooked into the post let a test refuse, fail or
 * start a second save in the middle of the first. The last tests work on app::Transaction
 * directly: closing the connection under it, its isolation, and its lock timeout.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <chrono>

#include "app/data/client_dataset.h"
#include "app/data/transaction_parameters.h"
#include "app/routines/library.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/core/exceptions.h"

namespace apptest {
namespace {

using app::ClientDataSet;
using app::DataSetProvider;
using app::SqlQuery;
using app::TDataSetState;

// The contact register as its data module binds it: a new record takes its key from the
// generator and the defaults; BeforePost may refuse with a warning and a silent abort.
struct Contacts {
  // The beforePost handler captures this and a reference to dialogs, so a Contacts object must
  // stay where it was built, and the dialog service must outlive it.
  explicit Contacts(app::Database& database, app::DialogService& dialogs)
      : query(database, QStringLiteral("select * from contato where contato.id = :pID")),
        provider(query),
        cds(provider) {
    provider.setTableName(QStringLiteral("CONTATO"));
    // Runs when add() appends. As add() sets nothing but NOME, the values of ID, ATIVO and
    // TIPO_CONTATO come from here unless a test overwrites them.
    cds.onNewRecord = [](ClientDataSet& ds) {
      ds.fieldByName(QStringLiteral("ID")).setAsInteger(app::ProximoID(QStringLiteral("CONTATO")));
      ds.fieldByName(QStringLiteral("ATIVO")).setAsString(QStringLiteral("T"));
      ds.fieldByName(QStringLiteral("TIPO_CONTATO")).setAsString(QStringLiteral("A"));
    };
    cds.beforePost = [this, &dialogs](ClientDataSet& ds) {
      // The refusal has to leave the handler by its abort; if it returned, the nested hook below
      // would still run for a record without a name.
      if (ds.fieldByName(QStringLiteral("NOME")).asString().isEmpty()) {
        app::RecusaRegistro(dialogs, QStringLiteral("Informe o nome do contato."));
      }
      // The hook runs inside the post, hence inside the transaction of the save. The test for null
      // is needed because calling an empty std::function throws.
      if (nested) nested(ds);
    };
    // No test stores a contact under -1, so the dataset opens without rows but with its fields,
    // ready for append().
    cds.params().setValue(QStringLiteral("pID"), -1);
    cds.open();
  }
  // Leaves the record unposted in insert state; GravaClientDataSet does the post. An empty name is
  // the way to provoke the refusal in beforePost.
  void add(const QString& name) {
    cds.append();
    cds.fieldByName(QStringLiteral("NOME")).setAsString(name);
  }
  // The order of these three declarations matters: provider is built from query and cds from
  // provider, and they are destroyed in reverse.
  SqlQuery query;
  DataSetProvider provider;
  ClientDataSet cds;
  // Optional work for the middle of a post, given the dataset being posted. Tests use it to raise
  // errors there or to save a second dataset.
  std::function<void(ClientDataSet&)> nested;
};

using LibraryTest = DatabaseTest;

TEST_F(LibraryTest, ProximoIdGivesConsecutiveValues) {
  const int first = app::ProximoID(QStringLiteral("CONTATO"));
  EXPECT_EQ(app::ProximoID(QStringLiteral("CONTATO")), first + 1);
  // The lower-case name must reach the same generator: the third call gives first + 2 and does not
  // begin a count of its own.
  EXPECT_EQ(app::ProximoID(QStringLiteral("contato")), first + 2);
}

TEST_F(LibraryTest, ProximoIdOfAMissingGeneratorRaisesTheDatabaseError) {
  try {
    app::ProximoID(QStringLiteral("NAO_EXISTE"));
    FAIL() << "no error";
  } catch (const app::EDatabaseError& error) {
    // The message names NAO_EXISTE_ID, which shows that the generator looked for is the table name
    // with _ID appended.
    EXPECT_TRUE(error.text().contains(QStringLiteral("NAO_EXISTE_ID is not defined")))
        << error.what();
  }
  // Not an identifier: refused before any SQL is built.
  EXPECT_THROW(app::ProximoID(QStringLiteral("CONTATO_ID,1) FROM RDB$DATABASE; --")),
               app::EDatabaseError);
}

TEST_F(LibraryTest, GravaClientDataSetSavesInOneTransaction) {
  Contacts contacts(database(), dialogs_);
  contacts.add(QStringLiteral("ANA"));
  EXPECT_TRUE(app::GravaClientDataSet(contacts.cds, dialogs_));
  EXPECT_EQ(contacts.cds.state(), TDataSetState::dsBrowse);
  // An empty change log means the row counts as stored; a leftover entry would be sent again by
  // the next save.
  EXPECT_EQ(contacts.cds.changeCount(), 0);
  EXPECT_FALSE(database().inTransaction());
  EXPECT_EQ(scalar(QStringLiteral("select NOME from CONTATO")), QStringLiteral("ANA"));
  EXPECT_TRUE(dialogs_.shown().empty());
  // Nothing to save: a transaction is started and committed, and that is all.
  EXPECT_TRUE(app::GravaClientDataSet(contacts.cds, dialogs_));
  EXPECT_LE(app::gDescTransacao.TransactionID, 65634u);
}

TEST_F(LibraryTest, ARefusingBeforePostKeepsTheRecordAndWritesNothing) {
  Contacts contacts(database(), dialogs_);
  contacts.add(QString());
  EXPECT_FALSE(app::GravaClientDataSet(contacts.cds, dialogs_));
  // The record stays in insert state with its input, which is what allows the second save below to
  // reuse it instead of appending again.
  EXPECT_EQ(contacts.cds.state(), TDataSetState::dsInsert);
  EXPECT_FALSE(database().inTransaction());
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("0"));
  // Comparing the whole list also proves that the abort itself adds no second box after the
  // warning.
  EXPECT_EQ(dialogs_.texts(), std::vector<QString>{QStringLiteral("Informe o nome do contato.")});

  // The operator completes the record and saves again.
  contacts.cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("ANA"));
  EXPECT_TRUE(app::GravaClientDataSet(contacts.cds, dialogs_));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("1"));
}

TEST_F(LibraryTest, ARefusedSaveKeepsWhatTheControlsWrote) {
  Contacts contacts(database(), dialogs_);
  contacts.add(QString());
  // A bound control writes its pending text when the record is posted.
  QString pendente = QStringLiteral("SÃO PAULO");
  // Plays the part of an edit control. It clears pendente after writing, so the text reaches the
  // field once, and the second save has nothing left to write.
  const auto controle = contacts.cds.subscribe([&](app::DataEvent event, const app::Field*) {
    if (event != app::DataEvent::updateRecord || pendente.isEmpty()) return;
    contacts.cds.fieldByName(QStringLiteral("CIDADE_END")).setAsString(pendente);
    pendente.clear();
  });
  EXPECT_FALSE(app::GravaClientDataSet(contacts.cds, dialogs_));
  // The text is in the field although beforePost refused, so updateRecord is sent before the
  // refusal and the refusal does not undo what it wrote.
  EXPECT_EQ(contacts.cds.fieldByName(QStringLiteral("CIDADE_END")).asString(),
            QStringLiteral("SÃO PAULO"));
  contacts.cds.fieldByName(QStringLiteral("NOME")).setAsString(QStringLiteral("ANA"));
  EXPECT_TRUE(app::GravaClientDataSet(contacts.cds, dialogs_));
  // pendente was already empty at the second save, so this city can only come from the record kept
  // after the refused one.
  EXPECT_EQ(scalar(QStringLiteral("select CIDADE_END from CONTATO")), QStringLiteral("SÃO PAULO"));
}

TEST_F(LibraryTest, AFailureRollsBackAndShowsItsMessageOnce) {
  // This row takes key 1 for the first case and is also the one row that the count in the loop
  // expects after each failure.
  database().execute(QStringLiteral("insert into CONTATO (ID, NOME, ATIVO) values (1, 'X', 'T')"));
  const struct {
    const char* name;
    // Called after add(), so it alters a record that already has its key, its defaults and the
    // name ANA. It can spoil a field at once or set nested to fail during the post.
    std::function<void(Contacts&)> arrange;
    const char* message;  // a part of the one box shown
  } cases[] = {
      {"the key is taken",
       [](Contacts& c) { c.cds.fieldByName(QStringLiteral("ID")).setAsInteger(1); }, "PK_CONTATO"},
      {"a text that is no number",
       [](Contacts& c) {
         // Done in the hook and not directly, so that the conversion error arises inside the save,
         // which has to catch it.
         c.nested = [](ClientDataSet& ds) {
           ds.fieldByName(QStringLiteral("ID")).setAsString(QStringLiteral("x1"));
         };
       },
       "'x1' não é um valor inteiro válido"},
      {"a handler's conversion error",
       [](Contacts& c) {
         c.nested = [](ClientDataSet&) {
           // This exception does not come from the database, yet the save must treat it alike:
           // roll back, show its text and return false.
           throw fiscal::EConvertError("'1,2,3' is not a valid floating point value");
         };
       },
       "'1,2,3' is not a valid floating point value"},
      {"a required field is empty",
       [](Contacts& c) { c.cds.fieldByName(QStringLiteral("ATIVO")).clear(); },
       "O campo 'ATIVO' deve ter um valor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the boxes of the previous case, so the size check below counts this case alone. It is
    // the same object, so references to it stay valid.
    dialogs_ = {};
    Contacts contacts(database(), dialogs_);
    contacts.add(QStringLiteral("ANA"));
    c.arrange(contacts);
    EXPECT_FALSE(app::GravaClientDataSet(contacts.cds, dialogs_));
    // This holds for the taken key too, where it is the server that refuses the row: the save has
    // to bring the record back to insert state with its values.
    EXPECT_EQ(contacts.cds.state(), TDataSetState::dsInsert);
    EXPECT_EQ(contacts.cds.fieldByName(QStringLiteral("NOME")).asString(), QStringLiteral("ANA"));
    EXPECT_FALSE(database().inTransaction());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("1"));
    // ASSERT and not EXPECT, because the next line indexes the first box and must not run on an
    // empty list.
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_TRUE(dialogs_.shown()[0].text.contains(QString::fromUtf8(c.message)))
        << dialogs_.shown()[0].text.toStdString();
  }
}

// The contact's post saves an address through its own GravaClientDataSet, as the contact
// register does with the postal-code cache.
struct NestedSave : LibraryTest {
  // The base SetUp has to come first: the Triplet constructor opens its query and needs the
  // database ready.
  void SetUp() override {
    LibraryTest::SetUp();
    addresses = std::make_unique<Triplet>(database());
  }
  // Query, provider and dataset over the address table, declared in the order they depend on each
  // other. The postal code "-" matches no row the tests write, so the dataset opens empty.
  struct Triplet {
    explicit Triplet(app::Database& database)
        : query(database, QStringLiteral("select * from endereco where endereco.cep = :pCep")),
          provider(query),
          cds(provider) {
      provider.setTableName(QStringLiteral("ENDERECO"));
      cds.params().setValue(QStringLiteral("pCep"), QStringLiteral("-"));
      cds.open();
    }
    SqlQuery query;
    DataSetProvider provider;
    ClientDataSet cds;
  };
  // Appends one address and saves it with a GravaClientDataSet call of its own. Called from the
  // nested hook, that call finds the contact's transaction open and joins it; the result is that
  // of the inner save alone.
  bool saveAddress(const QString& street) {
    addresses->cds.append();
    addresses->cds.fieldByName(QStringLiteral("ID"))
        .setAsInteger(app::ProximoID(QStringLiteral("ENDERECO")));
    addresses->cds.fieldByName(QStringLiteral("ENDERECO")).setAsString(street);
    addresses->cds.fieldByName(QStringLiteral("CEP")).setAsString(QStringLiteral("01001-000"));
    return app::GravaClientDataSet(addresses->cds, dialogs_);
  }
  // Held by pointer because it can be built only in SetUp, once the database is available, and not
  // with the fixture's members.
  std::unique_ptr<Triplet> addresses;
};

TEST_F(NestedSave, JoinsTheOuterTransactionAndOneCommitWritesBoth) {
  Contacts contacts(database(), dialogs_);
  bool inner = false;
  contacts.nested = [&](ClientDataSet&) {
    // The outer save must have begun its transaction before posting, or the address would be
    // committed by itself.
    EXPECT_TRUE(database().inTransaction());
    inner = saveAddress(QStringLiteral("PRAÇA DA SÉ"));
    // Joined: not committed yet, so the outer transaction alone sees it.
    EXPECT_TRUE(database().inTransaction());
  };
  contacts.add(QStringLiteral("ANA"));
  EXPECT_TRUE(app::GravaClientDataSet(contacts.cds, dialogs_));
  EXPECT_TRUE(inner);
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("1"));
  EXPECT_EQ(scalar(QStringLiteral("select ENDERECO from ENDERECO")), QStringLiteral("PRAÇA DA SÉ"));
  // The inner save made no commit of its own, yet its change log must be empty once the outer one
  // has written both rows; otherwise the address would still count as unsaved.
  EXPECT_EQ(addresses->cds.changeCount(), 0);
}

TEST_F(NestedSave, AFailureRollsBothBack) {
  const struct {
    const char* name;
    bool innerFails;  // else the outer fails after the inner saved
  } cases[] = {{"the nested save fails", true}, {"the outer save fails after it", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_ = {};
    Contacts contacts(database(), dialogs_);
    contacts.nested = [&](ClientDataSet&) {
      if (c.innerFails) {
        // Runs within the contact's transaction, so the rollback removes this row too; that is why
        // the address count at the end is 0 and not 1.
        database().execute(
            QStringLiteral("insert into ENDERECO (ID, ENDERECO) values (9999, 'X')"));
        addresses->cds.append();
        addresses->cds.fieldByName(QStringLiteral("ID")).setAsInteger(9999);  // duplicate key
        addresses->cds.fieldByName(QStringLiteral("ENDERECO")).setAsString(QStringLiteral("RUA"));
        // The failed inner save returns false and does not throw, so the hook ends normally. The
        // outer save must fail all the same, or it would commit half of the work.
        EXPECT_FALSE(app::GravaClientDataSet(addresses->cds, dialogs_));
      } else {
        EXPECT_TRUE(saveAddress(QStringLiteral("RUA")));
        // Gives the contact key -5 and then stores another row under that key in the same
        // transaction. The outer insert therefore collides after the address was accepted.
        contacts.cds.fieldByName(QStringLiteral("ID")).setAsInteger(-5);
        database().execute(
            QStringLiteral("insert into CONTATO (ID, NOME, ATIVO) values (-5, 'X', 'T')"));
      }
    };
    contacts.add(QStringLiteral("ANA"));
    EXPECT_FALSE(app::GravaClientDataSet(contacts.cds, dialogs_));
    EXPECT_FALSE(database().inTransaction());
    EXPECT_EQ(contacts.cds.state(), TDataSetState::dsInsert);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from ENDERECO")), QStringLiteral("0"));
    EXPECT_EQ(dialogs_.shown().size(), 1u);  // the failure's own message, once
    // The address was not saved: still being inserted, or still in the change log.
    EXPECT_TRUE(addresses->cds.state() == TDataSetState::dsInsert ||
                addresses->cds.changeCount() > 0);
    // addresses is shared by both cases, so the unsaved address is dropped here; otherwise the
    // second case would start with a leftover record or change.
    addresses->cds.cancelUpdates();
  }
}

TEST_F(LibraryTest, ContaRegistrosCountsAndLeavesTheFirstRecord) {
  for (int id = 1; id <= 3; ++id) {
    database().execute(
        QStringLiteral(
            "insert into GRUPO (ID, DESCRICAO, ATIVO, ATIVO_VENDA) values (?, ?, 'T', 'T')"),
        {id, QStringLiteral("G%1").arg(id)});
  }
  SqlQuery query(database(), QStringLiteral("select * from grupo order by id"));
  DataSetProvider provider(query);
  ClientDataSet groups(provider);
  groups.open();
  // Moves to the third record first, so that finding record 1 afterwards proves that
  // ContaRegistros itself moved the cursor.
  groups.last();
  EXPECT_EQ(app::ContaRegistros(groups), 3);
  EXPECT_EQ(groups.recNo(), 1);
  EXPECT_EQ(groups.fieldByName(QStringLiteral("ID")).asInteger(), 1);
}

TEST(RetornaVersaoExe, GivesFourNumbers) {
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d+\.\d+\.\d+\.\d+$)"))
                  .match(app::RetornaVersaoExe())
                  .hasMatch());
}

TEST_F(LibraryTest, IsqlReadsTheRowsWeWrote) {
  Contacts contacts(database(), dialogs_);
  contacts.add(QStringLiteral("JOSÉ DA SILVA"));
  contacts.cds.fieldByName(QStringLiteral("LIMITE_CRED"))
      .setAsMoney(*fiscal::Money::parse("1234.56"));
  contacts.cds.fieldByName(QStringLiteral("DATA_CAD"))
      .setAsDateTime(*fiscal::DateTime::fromDate(2024, 2, 29));
  ASSERT_TRUE(app::GravaClientDataSet(contacts.cds, dialogs_));
  // isql reads through a connection of its own, so its output shows what the save committed, not
  // what this connection still holds.
  database().close();

  const auto result =
      isql(QStringLiteral("set list on;\nselect NOME, LIMITE_CRED, cast(DATA_CAD as date) as DIA, "
                          "ATIVO from CONTATO;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_NE(result.output.find("JOSÉ DA SILVA"), std::string::npos) << result.output;
  // The value was set as 1234.56; isql prints the column with four decimals.
  EXPECT_NE(result.output.find("1234.5600"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("2024-02-29"), std::string::npos) << result.output;
}

TEST_F(LibraryTest, GuardsAliveWhenTheConnectionClosesBecomeInert) {
  const QString insert =
      QStringLiteral("insert into CONTATO (ID, NOME, ATIVO) values (?, 'ANA', 'T')");
  {
    // outer begins the transaction and joined takes part in it. Both are still alive when the
    // connection closes, so both destructors run with nothing left to roll back.
    app::Transaction outer(database());
    app::Transaction joined(database());
    database().execute(insert, {1});
    database().close();  // rolls the insert back
    try {
      // Committing must raise an error, since a silent return would let the caller believe that
      // row 1 was stored.
      outer.commit();
      ADD_FAILURE() << "a closed connection's transaction was committed";
    } catch (const app::EDatabaseError& error) {
      EXPECT_EQ(error.text(), QStringLiteral("Conexão fechada com transação aberta"));
    }
  }  // neither destructor touches the new connection
  database().open(settings());
  EXPECT_FALSE(database().inTransaction());
  {
    app::Transaction next(database());
    EXPECT_TRUE(next.owner());  // a transaction of its own, not a join of a dead one
    EXPECT_TRUE(database().inTransaction());
    database().execute(insert, {2});
  }  // rolled back
  // Zero covers both rows: 1 went with the closed connection, 2 with the destructor of next, which
  // was not committed.
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), QStringLiteral("0"));
  app::Transaction last(database());
  database().execute(insert, {3});
  last.commit();
  // list(ID) joins the keys into one text, so "3" shows in one step that rows 1 and 2 are absent.
  EXPECT_EQ(scalar(QStringLiteral("select list(ID) from CONTATO")), QStringLiteral("3"));
}

TEST_F(LibraryTest, TransactionsAreReadCommittedWithALockTimeout) {
  // Joins both settings of the current transaction into one text, the isolation mode, a blank and
  // the timeout in seconds, so a single scalar() call can check them.
  const QString sql = QStringLiteral(
      "select mon$isolation_mode || ' ' || mon$lock_timeout from mon$transactions "
      "where mon$transaction_id = current_transaction");
  EXPECT_EQ(scalar(sql), QStringLiteral("2 %1").arg(app::kLockTimeoutSeconds));  // statement alone
  // The same query again, now inside an explicit transaction: both ways of starting one must use
  // the same settings.
  app::Transaction transaction = app::IniciaTransacao();
  EXPECT_EQ(scalar(sql), QStringLiteral("2 %1").arg(app::kLockTimeoutSeconds));
}

TEST_F(LibraryTest, ARowLockedByAnotherConnectionFailsAfterTheTimeoutInsteadOfWaiting) {
  database().execute(
      QStringLiteral("insert into CONTATO (ID, NOME, ATIVO) values (1, 'ANA', 'T')"));
  // The lock needs a second connection; an update on database() would belong to the same
  // connection and would not conflict.
  app::Database other(QStringLiteral("outra estação"));
  other.open(settings());
  app::Transaction holding(other);
  other.execute(QStringLiteral("update CONTATO set NOME = 'BIA' where ID = 1"));

  // A steady clock, because a change of the system time during the wait would falsify the measured
  // span.
  const auto start = std::chrono::steady_clock::now();
  try {
    database().execute(QStringLiteral("update CONTATO set NOME = 'CAIO' where ID = 1"));
    FAIL() << "the locked row was written";
  } catch (const app::EDatabaseError& error) {
    EXPECT_TRUE(error.text().contains(QStringLiteral("update conflicts with concurrent update")))
        << error.what();
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound, with one second of slack, proves that the statement did wait; the upper bound
  // leaves 30 seconds for a slow machine and still catches an endless wait.
  EXPECT_GE(waited, std::chrono::seconds(app::kLockTimeoutSeconds - 1));
  EXPECT_LT(waited, std::chrono::seconds(app::kLockTimeoutSeconds + 30));
  // The holder kept its lock throughout and can still commit, so BIA is stored and CAIO is not.
  holding.commit();
  EXPECT_EQ(scalar(QStringLiteral("select NOME from CONTATO where ID = 1")), QStringLiteral("BIA"));
}

}  // namespace
}  // namespace apptest
