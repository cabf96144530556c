#include "app/data/statement_cache.h"

#include <gtest/gtest.h>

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

// The statement log's hook on the client library's calls is the test program's own: a production
// program built on the same library (its statement cache on the prepare call) leaves the calls
// that run a statement and hand out its rows to the library.
TEST(StatementLogHook, AProductionProgramLeavesTheRowCallsToTheLibrary) {
  const auto symbols =
      testsupport::runCommand({"nm", "-D", "--defined-only", EMISSOR_CREATE_DATABASE_TOOL}, {},
                              testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(symbols.exitCode, 0) << symbols.errors;
  EXPECT_NE(symbols.output.find(" isc_dsql_prepare\n"), std::string::npos) << symbols.output;
  for (const char* call : {" isc_dsql_fetch\n", " isc_dsql_execute\n", " isc_dsql_execute2\n"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(symbols.output.find(call), std::string::npos) << symbols.output;
  }
}

}  // namespace
}  // namespace apptest
