#include "app/tests/database_fixture.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include <filesystem>

#include "app/data/schema.h"
#include "app/routines/library.h"

namespace apptest {

namespace {

// The Qt application the SQL driver plugins need, and the embedded engine's lock and temporary
// folders, once per test process.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    app::prepareEmbeddedEngine(engineState_.path());
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  testsupport::TempDir engineState_;
  std::unique_ptr<QCoreApplication> application_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void DatabaseTest::SetUp() {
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
