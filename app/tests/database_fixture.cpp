#include "app/tests/database_fixture.h"

#include <QSqlQuery>
#include <QVariant>

#include <filesystem>

#include "app/data/schema.h"
#include "app/routines/library.h"

namespace apptest {

void prepareEngineOnce() {
  static const testsupport::TempDir engineState;
  static const bool prepared = [] {
    app::prepareEmbeddedEngine(engineState.path());
    return true;
  }();
  (void)prepared;
}

void DatabaseTest::SetUp() {
  prepareEngineOnce();
  settings_.path = QString::fromStdString((folder_ / "TESTE.FDB").string());
  std::filesystem::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, settings_.path.toStdString());
  database_ = std::make_unique<app::Database>(QStringLiteral("teste"));
  database_->open(settings_);
  app::gConexao = database_.get();
}

void DatabaseTest::TearDown() {
  app::gConexao = nullptr;
  database_.reset();
}

testsupport::CommandResult DatabaseTest::isql(const QString& sql) {
  return testsupport::runCommand(
      {"isql-fb", "-q", "-ch", "UTF8", "-user", "SYSDBA", settings_.path.toStdString()},
      sql.toStdString(), 30);
}

QString DatabaseTest::scalar(const QString& sql) {
  QSqlQuery query = database_->execute(sql);
  return query.next() ? query.value(0).toString() : QString();
}

}  // namespace apptest
