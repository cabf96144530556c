#include "app/data/statement_cache.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <string>
#include <vector>

#include "app/tests/database_fixture.h"
#include "testsupport/process.h"

namespace apptest {
namespace {

class StatementCacheTest : public DatabaseTest {
 protected:
  void insertContact(int id, const QString& name) {
    database().execute(QStringLiteral("insert into CONTATO (ID, NOME, ATIVO) values (?, ?, 'T')"),
                       {id, name});
  }
  QString nameOf(int id) {
    QSqlQuery query =
        database().execute(QStringLiteral("select NOME from CONTATO where ID = ?"), {id});
    return query.next() ? query.value(0).toString() : QStringLiteral("<none>");
  }
  static app::StatementCount since(const app::StatementCount& before) {
    const app::StatementCount now = app::statementCount();
    return {now.prepared - before.prepared, now.reused - before.reused};
  }
};

// A statement is compiled once per connection and runs again in any later transaction, or in
// none, seeing that transaction's own work.
TEST_F(StatementCacheTest, AStatementIsPreparedOnceAndRunsInEveryTransaction) {
  insertContact(1, QStringLiteral("ANA"));
  EXPECT_EQ(nameOf(1), QStringLiteral("ANA"));
  const app::StatementCount before = app::statementCount();
  {
    app::Transaction transaction(database());
    database().execute(QStringLiteral("update CONTATO set NOME = ? where ID = ?"),
                       {QStringLiteral("BIA"), 1});
    EXPECT_EQ(nameOf(1), QStringLiteral("BIA"));  // its own uncommitted work
  }
  EXPECT_EQ(nameOf(1), QStringLiteral("ANA"));  // rolled back
  {
    app::Transaction transaction(database());
    database().execute(QStringLiteral("update CONTATO set NOME = ? where ID = ?"),
                       {QStringLiteral("CAIO"), 1});
    transaction.commit();
  }
  EXPECT_EQ(nameOf(1), QStringLiteral("CAIO"));
  const app::StatementCount count = since(before);
  EXPECT_EQ(count.prepared, 1u);  // the update; the select was prepared before
  EXPECT_EQ(count.reused, 4u);
}

// A statement's cursor is closed by the library whenever it may be open: a select left half read
// runs again from its first row, in the same transaction, after a commit and after a rollback;
// a write between them, whose closes never reach the library, changes nothing.
TEST_F(StatementCacheTest, ASelectLeftHalfReadRunsAgainFromItsFirstRow) {
  for (int id = 1; id <= 3; ++id)
    insertContact(id, QStringLiteral("C%1").arg(id));
  const QString lista = QStringLiteral("select ID from CONTATO where ID <= ? order by ID");
  const auto primeiro = [&] {
    QSqlQuery query = database().newQuery();
    query.setForwardOnly(true);
    EXPECT_TRUE(query.prepare(lista));
    query.addBindValue(3);
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    EXPECT_TRUE(query.next());
    const int id = query.value(0).toInt();
    // Run again while its cursor is open, on the same statement.
    query.addBindValue(3);
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    EXPECT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), id);
    return id;
  };
  for (const bool confirma : {true, false}) {
    SCOPED_TRACE(confirma ? "commit" : "rollback");
    {
      app::Transaction transaction(database());
      EXPECT_EQ(primeiro(), 1);
      database().execute(QStringLiteral("update CONTATO set NOME = NOME where ID = ?"), {2});
      EXPECT_EQ(primeiro(), 1);
      if (confirma) transaction.commit();
    }
    EXPECT_EQ(primeiro(), 1);
    EXPECT_EQ(nameOf(2), QStringLiteral("C2"));
  }
}

// A statement handed back prepared describes its columns and parameters as the library did the
// first time: names, types and values alike, for one column and for several.
TEST_F(StatementCacheTest, AStatementHandedBackDescribesItsColumnsAsTheFirstTime) {
  insertContact(7, QStringLiteral("DORA"));
  struct Caso {
    QString sql;
    std::vector<QVariant> parametros;
  };
  const Caso casos[] = {
      {QStringLiteral("select NOME from CONTATO where ID = ?"), {7}},
      {QStringLiteral("select ID, NOME, cast(? as numeric(15,2)) as VALOR, "
                      "cast(? as timestamp) as MOMENTO from CONTATO where ID = ? and NOME = ?"),
       {QStringLiteral("12.5"), QDateTime(QDate(2026, 3, 1), QTime(10, 30)), 7,
        QStringLiteral("DORA")}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.sql.toStdString());
    std::vector<std::vector<std::string>> vistos;
    for (int vez = 0; vez < 3; ++vez) {
      QSqlQuery query = database().execute(caso.sql, caso.parametros);
      ASSERT_TRUE(query.next());
      const QSqlRecord record = query.record();
      std::vector<std::string> visto;
      visto.reserve(static_cast<std::size_t>(record.count()));
      for (int i = 0; i < record.count(); ++i) {
        visto.push_back(record.fieldName(i).toStdString() + ":" +
                        std::string(record.field(i).metaType().name()) + ":" +
                        std::to_string(record.field(i).precision()) + "=" +
                        query.value(i).toString().toStdString());
      }
      vistos.push_back(visto);
    }
    EXPECT_EQ(vistos[1], vistos[0]);
    EXPECT_EQ(vistos[2], vistos[0]);
    EXPECT_EQ(vistos[0].back().substr(vistos[0].back().find('=') + 1),
              caso.parametros.size() == 1 ? "DORA" : "2026-03-01T10:30:00.000");
  }
}

// Two queries of one text alive at once each have a statement of their own.
TEST_F(StatementCacheTest, NestedQueriesOfOneTextKeepTheirOwnRows) {
  for (int id = 1; id <= 3; ++id)
    insertContact(id, QStringLiteral("C%1").arg(id));
  const QString sql = QStringLiteral("select ID from CONTATO where ID between ? and ? order by ID");
  std::vector<int> pairs;
  QSqlQuery outer = database().execute(sql, {1, 3});
  while (outer.next()) {
    const int first = outer.value(0).toInt();
    QSqlQuery inner = database().execute(sql, {first, 3});
    while (inner.next())
      pairs.push_back(first * 10 + inner.value(0).toInt());
  }
  EXPECT_EQ(pairs, (std::vector<int>{11, 12, 13, 22, 23, 33}));
}

// A schema change on the connection is seen by the statements prepared before it, also by one
// whose query was alive while the schema changed.
TEST_F(StatementCacheTest, AChangedSchemaIsSeenByTheNextQuery) {
  const QString sql = QStringLiteral("select * from AGENDA where ID = -1");
  const auto columns = [&] { return database().execute(sql).record().count(); };
  const int before = columns();
  EXPECT_EQ(columns(), before);
  {
    QSqlQuery alive = database().execute(sql);
    database().execute(QStringLiteral("alter table AGENDA add EXTRA_1 integer"));
    EXPECT_EQ(alive.record().count(), before);
  }
  EXPECT_EQ(columns(), before + 1);
  database().execute(QStringLiteral("alter table AGENDA add EXTRA_2 integer"));
  EXPECT_EQ(columns(), before + 2);
}

// The schema runner's word that the schema changed (Database::forgetColumns) drops the
// statements kept on the connection, as a change made on the connection itself does: the next
// query of the same text is compiled again.
TEST_F(StatementCacheTest, ForgettingTheColumnsDropsTheKeptStatements) {
  const QString sql = QStringLiteral("select ID from AGENDA where ID = -1");
  database().execute(sql).next();
  app::StatementCount before = app::statementCount();
  database().execute(sql).next();
  EXPECT_EQ(since(before).reused, 1u);
  database().forgetColumns();
  before = app::statementCount();
  database().execute(sql).next();
  EXPECT_EQ(since(before).prepared, 1u);
  EXPECT_EQ(since(before).reused, 0u);
}

// At most kKeptStatementsPerConnection statements wait on a connection; the least recently used
// are compiled again.
TEST_F(StatementCacheTest, KeepsABoundedNumberOfStatements) {
  const auto run = [&](int n) {
    database().execute(QStringLiteral("select %1 from RDB$DATABASE").arg(n)).next();
  };
  const int many = static_cast<int>(app::kKeptStatementsPerConnection) + 1;
  for (int n = 0; n < many; ++n)
    run(n);
  app::StatementCount before = app::statementCount();
  run(many - 1);
  EXPECT_EQ(since(before).reused, 1u);
  before = app::statementCount();
  run(0);
  EXPECT_EQ(since(before).prepared, 1u);
}

// The statement log's hook on the rows is the test program's own: a production program built on
// the same library (its statement cache on the prepare, run and close calls) leaves the call that
// hands out a statement's rows to the library.
TEST(StatementLogHook, AProductionProgramLeavesTheRowCallsToTheLibrary) {
  const auto symbols =
      testsupport::runCommand({"nm", "-D", "--defined-only", EMISSOR_CREATE_DATABASE_TOOL}, {},
                              testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(symbols.exitCode, 0) << symbols.errors;
  for (const char* call : {" isc_dsql_prepare\n", " isc_dsql_execute\n", " isc_dsql_execute2\n"}) {
    SCOPED_TRACE(call);
    EXPECT_NE(symbols.output.find(call), std::string::npos) << symbols.output;
  }
  EXPECT_EQ(symbols.output.find(" isc_dsql_fetch\n"), std::string::npos) << symbols.output;
}

}  // namespace
}  // namespace apptest
