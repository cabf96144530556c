#include "app/tests/database_fixture.h"

#include <QSqlQuery>
#include <QVariant>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/data/schema.h"
#include "app/data/schema_definicoes.h"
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

std::filesystem::path templateDatabase() {
  return EMISSOR_TEST_DATABASE_TEMPLATE;
}

void raiseDefinitionsVersion(const std::filesystem::path& schemaDir) {
  const int number = app::definitionsVersionFile(schemaDir).number + 1;
  testsupport::writeFile(schemaDir / "definicoes" / "VERSAO",
                         "versao=" + std::to_string(number) + "\ndigesto=" +
                             app::definitionsDigest(app::definitionsIn(schemaDir)).toStdString() +
                             "\n");
}

void DatabaseTest::SetUp() {
  prepareEngineOnce();
  settings_.path = QString::fromStdString((folder_ / "TESTE.FDB").string());
  std::filesystem::copy_file(templateDatabase(), settings_.path.toStdString());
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
      sql.toStdString(), testsupport::kToolTimeOutSeconds);
}

std::vector<std::string> DatabaseTest::isqlRows(const std::string& sql) {
  database_->close();
  const testsupport::CommandResult result =
      isql(QString::fromStdString("set heading off;\n" + sql + ";\n"));
  database_->open(settings_);
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  std::vector<std::string> rows;
  std::istringstream output(result.output);
  for (std::string line; std::getline(output, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    rows.push_back(line.substr(start, line.find_last_not_of(' ') - start + 1));
  }
  return rows;
}

QString DatabaseTest::scalar(const QString& sql) {
  QSqlQuery query = database_->execute(sql);
  return query.next() ? query.value(0).toString() : QString();
}

void DatabaseTest::runScript(const std::filesystem::path& script) {
  const std::string text = testsupport::readFile(script);
  app::Transaction transaction(*database_);
  std::string statement;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    if (!line.empty() && line.back() == ';') {
      statement.erase(statement.find_last_of(';'));
      database_->execute(QString::fromStdString(statement));
      statement.clear();
    }
  }
  transaction.commit();
}

testsupport::CommandResult DatabaseTest::runTool(const std::vector<std::string>& arguments,
                                                 int timeoutSeconds) {
  database_->close();
  testsupport::CommandResult result = testsupport::runCommand(arguments, {}, timeoutSeconds);
  database_->open(settings_);
  return result;
}

}  // namespace apptest
