#pragma once
// Every test gets its own embedded Firebird database in a temporary folder: a copy of the one
// emissor-criabanco made from db/ with the start-up data, opened as the main connection
// (gConexao).

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace apptest {

// The embedded engine's lock and temporary folders, set once per test process before the first
// connection (DatabaseTest does it itself).
void prepareEngineOnce();

// The database emissor-criabanco made from db/ with the start-up data, which every test copies.
std::filesystem::path templateDatabase();

// Writes definicoes/VERSAO of `schemaDir` (a copy of db/) as a developer who changed its
// definitions does: the number one above the one there, and the digest of the definitions now.
void raiseDefinitionsVersion(const std::filesystem::path& schemaDir);

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  app::Database& database() { return *database_; }
  const app::ConnectionSettings& settings() const { return settings_; }
  // Runs `sql` through isql-fb on the test database, independently of our layer (close the
  // connection first: the embedded engine holds the file while it is open).
  testsupport::CommandResult isql(const QString& sql);
  // The rows of `sql` through isql-fb, without headings, each trimmed of its spaces (blank
  // lines left out); the connection is closed meanwhile and opened again after.
  std::vector<std::string> isqlRows(const std::string& sql);
  // The first column of the first row of `sql` through our connection, as text.
  QString scalar(const QString& sql);
  // Runs the statements of a script through our connection, in one transaction: "--" lines
  // are notes, ";" at a line's end ends a statement.
  void runScript(const std::filesystem::path& script);
  // Runs a headless tool (`arguments`, no shell) on the test database: the connection is
  // closed while it runs (the embedded engine holds the file) and opened again after.
  testsupport::CommandResult runTool(const std::vector<std::string>& arguments, int timeoutSeconds);

  testsupport::TempDir folder_;
  app::ConnectionSettings settings_;
  std::unique_ptr<app::Database> database_;
  app::ScriptedDialogService dialogs_;
};

}  // namespace apptest
