#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QStringList>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "app/tests/database_fixture.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

constexpr int kKilled = 128;  // runCommand's exit code for a process ended by a signal

// The steps of the program's schema folder whose number is at most `last`, copied into `dir`.
std::vector<int> copySteps(const fs::path& dir, int last) {
  static const std::regex name(R"(^(\d{3})_[a-z0-9_]+\.sql$)");
  std::set<int> numbers;
  for (const auto& entry : fs::directory_iterator(app::defaultSchemaDir())) {
    std::smatch match;
    const std::string file = entry.path().filename().string();
    if (!std::regex_match(file, match, name)) continue;
    const int number = std::stoi(match[1].str());
    if (number > last) continue;
    fs::copy_file(entry.path(), dir / file);
    numbers.insert(number);
  }
  return {numbers.begin(), numbers.end()};
}

// A start of the program on `database`, stopped at `point` when given.
testsupport::CommandResult start(const fs::path& steps, const fs::path& database,
                                 const std::string& point = {}) {
  std::vector<std::string> arguments{EMISSOR_SCHEMA_UPGRADE_TOOL, "--esquema", steps.string()};
  if (!point.empty()) {
    arguments.push_back("--parar");
    arguments.push_back(point);
  }
  arguments.push_back(database.string());
  return testsupport::runCommand(arguments, {}, testsupport::kToolTimeOutSeconds);
}

// What the steps made, as text, without what Firebird names by itself (those names come from
// counters a transaction cut short has already moved): columns with their types and defaults,
// indexes with their columns, keys and checks by table and index, procedures, functions,
// triggers, generators, exceptions, and the steps recorded. Tables left by a cut commit, if any,
// show up here as well.
QString catalogOf(const fs::path& file) {
  app::Database database(QStringLiteral("catalogo-%1").arg(QString::fromStdString(file.string())));
  database.open(app::ConnectionSettings{QString::fromStdString(file.string()), {}, {}});
  const char* queries[] = {
      "select trim(rf.rdb$relation_name), trim(rf.rdb$field_name), rf.rdb$field_position, "
      "f.rdb$field_type, f.rdb$field_length, f.rdb$field_scale, coalesce(rf.rdb$null_flag, 0), "
      "cast(coalesce(rf.rdb$default_source, f.rdb$default_source, '') as varchar(200)), "
      "cast(coalesce(f.rdb$computed_source, '') as varchar(500)) "
      "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
      "where rf.rdb$system_flag = 0 order by 1, 2",
      "select iif(i.rdb$index_name starting with 'RDB$', '-', trim(i.rdb$index_name)), "
      "trim(i.rdb$relation_name), coalesce(i.rdb$unique_flag, 0), coalesce(i.rdb$index_type, 0), "
      "coalesce(i.rdb$index_inactive, 0), "
      "cast(coalesce(i.rdb$expression_source, '') as varchar(500)), "
      "(select list(trim(s.rdb$field_name), ',') from rdb$index_segments s "
      " where s.rdb$index_name = i.rdb$index_name) "
      "from rdb$indices i where coalesce(i.rdb$system_flag, 0) = 0 order by 2, 7, 1, 6",
      "select iif(c.rdb$constraint_name starting with 'INTEG_', '-', "
      "trim(c.rdb$constraint_name)), trim(c.rdb$relation_name), trim(c.rdb$constraint_type), "
      "(select list(trim(s.rdb$field_name), ',') from rdb$index_segments s "
      " where s.rdb$index_name = c.rdb$index_name) "
      "from rdb$relation_constraints c order by 2, 3, 4, 1",
      "select trim(rdb$procedure_name), char_length(rdb$procedure_source) from rdb$procedures "
      "where coalesce(rdb$system_flag, 0) = 0 order by 1",
      "select trim(rdb$function_name), char_length(rdb$function_source) from rdb$functions "
      "where coalesce(rdb$system_flag, 0) = 0 order by 1",
      "select trim(rdb$trigger_name), trim(coalesce(rdb$relation_name, '')), rdb$trigger_type "
      "from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 and "
      "rdb$trigger_name not starting with 'CHECK_' order by 1",
      "select trim(rdb$generator_name) from rdb$generators where coalesce(rdb$system_flag, 0) = 0 "
      "order by 1",
      "select trim(rdb$exception_name), rdb$message from rdb$exceptions order by 1",
      "select NUMERO, ARQUIVO, NOMEADO from SCHEMA_PASSO order by 1",
  };
  QStringList lines;
  for (const char* sql : queries) {
    QSqlQuery query = database.execute(QString::fromUtf8(sql));
    while (query.next()) {
      QStringList row;
      for (int i = 0; query.record().count() > i; ++i)
        row << query.value(i).toString();
      lines << row.join(u'|');
    }
  }
  database.close();
  return lines.join(u'\n');
}

// The relations whose pages a commit cut short left without a table.
int pagesWithoutTable(const fs::path& file) {
  app::Database database(QStringLiteral("paginas-%1").arg(QString::fromStdString(file.string())));
  database.open(app::ConnectionSettings{QString::fromStdString(file.string()), {}, {}});
  QSqlQuery query = database.execute(QStringLiteral(
      "select count(distinct p.rdb$relation_id) from rdb$pages p where not exists "
      "(select 1 from rdb$relations r where r.rdb$relation_id = p.rdb$relation_id)"));
  query.next();
  const int count = query.value(0).toInt();
  database.close();
  return count;
}

// A step whose tables and keys were being committed when the power went: cut after each page the
// commit writes, the next start finishes the upgrade with the schema a database made in one go
// has. Cut after some pages, Firebird keeps the pages of tables that never came to be.
TEST(SchemaUpgradeCut, ACommitCutAtEveryPageWrittenIsRedoneWhole) {
  constexpr int kStep = 460;  // new tables with their keys, a generator and indexes
  testsupport::TempDir dir;
  fs::create_directories(dir / "passos");
  copySteps(dir / "passos", kStep);
  const fs::path reference = dir / "referencia.fdb";
  ASSERT_EQ(start(dir / "passos", reference).exitCode, 0);
  const QString expected = catalogOf(reference);

  // The database as the step finds it.
  testsupport::TempDir before;
  copySteps(before.path(), kStep - 1);
  const fs::path snapshot = dir / "antes.fdb";
  ASSERT_EQ(start(before.path(), snapshot).exitCode, 0);

  int cuts = 0;
  int leftPages = 0;
  for (int write = 1; write <= 200; ++write) {
    SCOPED_TRACE("page " + std::to_string(write));
    const fs::path database = dir / "cortado.fdb";
    fs::remove(database);
    fs::copy_file(snapshot, database);
    const auto cut = start(dir / "passos", database,
                           std::to_string(kStep) + ":gravando:" + std::to_string(write));
    if (cut.exitCode == 0) break;  // the commit wrote fewer pages: every one was cut after
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ++cuts;
    if (pagesWithoutTable(database) > 0) ++leftPages;
    const auto next = start(dir / "passos", database);
    ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
    EXPECT_EQ(catalogOf(database), expected);
  }
  EXPECT_GT(cuts, 3);
  EXPECT_GT(leftPages, 0);  // the fault this guards against did occur among the cuts
  std::printf("cortes=%d com_paginas_sem_tabela=%d\n", cuts, leftPages);
}

// An upgrade from an empty database through every step, cut short in each step after its first
// statement, inside its commit and once it is committed, each cut followed by a start that redoes
// the step; the last start ends with the schema a database made in one go has.
TEST(SchemaUpgradeCut, AnUpgradeCutInEveryStepEndsWithTheFullSchema) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "passos");
  const std::vector<int> steps = copySteps(dir / "passos", 999);
  const fs::path reference = dir / "referencia.fdb";
  ASSERT_EQ(start(dir / "passos", reference).exitCode, 0);

  const fs::path database = dir / "cortado.fdb";
  int cuts = 0;
  for (const int step : steps) {
    for (const char* point : {":1", ":gravando:1", ":gravado"}) {
      const std::string at = std::to_string(step) + point;
      SCOPED_TRACE(at);
      const auto cut = start(dir / "passos", database, at);
      ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
      ++cuts;
    }
  }
  const auto last = start(dir / "passos", database);
  ASSERT_EQ(last.exitCode, 0) << last.output << last.errors;
  EXPECT_EQ(catalogOf(database), catalogOf(reference));
  std::printf("cortes=%d passos=%zu\n", cuts, steps.size());
}

}  // namespace
}  // namespace apptest
