#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/data/schema.h"
#include "app/tests/database_fixture.h"
#include "app/tests/schema_upgrade_support.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Whether a commit cut short left pages of relations that have no table.
bool pagesWithoutTable(const fs::path& file) {
  return isql(file,
              "select count(*) as paginas from rdb$pages p where not exists "
              "(select 1 from rdb$relations r where r.rdb$relation_id = p.rdb$relation_id);\n")
             .find("PAGINAS                         0") == std::string::npos;
}

// A step whose tables and keys were being committed when the power went: cut after pages all
// along the commit, the next start finishes the upgrade with the schema a database made in one go
// has. Cut after some pages, Firebird keeps the pages of tables that never came to be, and without
// freeing them the step can never be made again ("cannot create index PK_CUPOM_FECHAMENTO"), nor
// the table of the upgrade's lock in a database made before it.
TEST(SchemaUpgradeCut, ACommitCutAllAlongIsRedoneWhole) {
  testsupport::TempDir dir;
  // The database as step 460 (new tables with their keys, a generator and indexes) finds it:
  // the test database, which has every step, without that step.
  const fs::path snapshot = dir / "antes.fdb";
  fs::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, snapshot);
  const std::string expected = catalogOf(snapshot);
  isql(snapshot,
       "drop table CUPOM_FECHAMENTO_ABAST;\ndrop table CUPOM_FECHAMENTO;\n"
       "drop sequence CUPOM_FECHAMENTO_ID;\n"
       "delete from SCHEMA_PASSO where NUMERO in (460, 492);\n"
       "commit;\n");

  int cuts = 0;
  int leftPages = 0;
  // Every ninth page keeps the run short and still cuts where tables are half made.
  for (int write = 1; write <= 400; write += 9) {
    SCOPED_TRACE("page " + std::to_string(write));
    const fs::path database = dir / "cortado.fdb";
    fs::remove(database);
    fs::copy_file(snapshot, database);
    const auto cut =
        start(app::defaultSchemaDir(), database, "460:gravando:" + std::to_string(write));
    if (cut.exitCode == 0) break;  // the commit wrote fewer pages
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ++cuts;
    if (pagesWithoutTable(database)) {
      ++leftPages;
      // The same cut in a database of a version without the upgrade's lock: the lock's table is
      // the first table the next start makes, over those pages.
      const fs::path old = dir / "antigo.fdb";
      fs::remove(old);
      fs::copy_file(database, old);
      isql(old, "drop table SCHEMA_ATUALIZACAO;\ncommit;\n");
      const auto first = start(app::defaultSchemaDir(), old);
      ASSERT_EQ(first.exitCode, 0) << first.output << first.errors;
      EXPECT_EQ(catalogDifferences(catalogOf(old), expected), "");
    }
    const auto next = start(app::defaultSchemaDir(), database);
    ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
    EXPECT_EQ(catalogDifferences(catalogOf(database), expected), "");
  }
  EXPECT_GT(cuts, 3);
  EXPECT_GT(leftPages, 0);  // the fault this guards against did occur among the cuts
  std::printf("cortes=%d com_paginas_sem_tabela=%d\n", cuts, leftPages);
}

// An upgrade from an empty database through every step, each step cut short once (after its
// first statement, inside its commit or once committed, in turn), each cut followed by a start
// that finishes the steps up to it: it puts back the copy the cut start took (the database as
// that start found it) and runs the step again, or, on a database being made, redoes the step or
// goes on from it. The last start ends with the schema of a database made in one go (the test
// database). The steps a start sees are those up to the one cut, so a step that mends another
// runs in its own turn and is cut as well.
//
// The cuts end the start's process, which loses nothing the engine handed to the system: the
// database is made, empty as a start makes it, with the engine's writes not waited for, so the two
// hundred starts do not each wait for the disk (on a machine whose disk other work keeps busy,
// that wait made up most of the test's time). What a power cut leaves is the copy tests' part.
TEST(SchemaUpgradeCut, AnUpgradeCutInEveryStepEndsWithTheFullSchema) {
  testsupport::TempDir dir;
  const fs::path database = dir / "cortado.fdb";
  const fs::path steps = dir / "passos";
  fs::create_directories(steps);
  app::ConnectionSettings made;
  made.path = QString::fromStdString(database.string());
  app::createDatabaseFile(made, false);
  const char* points[] = {":1", ":gravando:1", ":gravado"};
  int cuts = 0;
  for (const int step : stepNumbers()) {
    const std::string at = std::to_string(step) + points[cuts % 3];
    SCOPED_TRACE(at);
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%03d_", step);
    for (const auto& entry : fs::directory_iterator(app::defaultSchemaDir())) {
      if (entry.path().filename().string().rfind(prefix, 0) == 0)
        fs::copy_file(entry.path(), steps / entry.path().filename());
    }
    const auto cut = start(steps, database, at);
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ++cuts;
    const auto next = start(steps, database);
    ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
  }
  const auto last = start(app::defaultSchemaDir(), database);
  ASSERT_EQ(last.exitCode, 0) << last.output << last.errors;
  EXPECT_EQ(catalogDifferences(catalogOf(database), catalogOf(EMISSOR_TEST_DATABASE_TEMPLATE)), "");
  std::printf("cortes=%d\n", cuts);
}

// A start cut short while it applied two changed definitions (after the first, inside the commit,
// once committed): the next start finishes, with both in the database, and the one after it has
// nothing left to apply.
TEST(SchemaUpgradeCut, ACutWhileDefinitionsAreAppliedLeavesAStartThatFinishes) {
  testsupport::TempDir dir;
  const fs::path schema = dir / "esquema";
  fs::copy(app::defaultSchemaDir(), schema, fs::copy_options::recursive);
  for (const char* name : {"SINTEGRA_DIGITOS", "PROC_CLONAR_PRODUTO"}) {
    const fs::path file = schema / "definicoes" / (std::string(name) + ".sql");
    std::string text = testsupport::readFile(file);
    const std::size_t begin = text.find("BEGIN");
    ASSERT_NE(begin, std::string::npos) << name;
    text.insert(begin + 5, "\n  /* revisto */");
    testsupport::writeFile(file, text);
  }
  raiseDefinitionsVersion(schema);
  const std::string both =
      "select (select count(*) from rdb$functions where rdb$function_source containing "
      "'/* revisto */') + (select count(*) from rdb$procedures where rdb$procedure_source "
      "containing '/* revisto */') as revistos from rdb$database;\n";
  for (const char* point : {"1000:1", "1000:gravando:1", "1000:gravado"}) {
    SCOPED_TRACE(point);
    const fs::path database = dir / "cortado.fdb";
    fs::remove(database);
    fs::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, database);
    const auto cut = start(schema, database, point);
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    const auto next = start(schema, database);
    ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
    EXPECT_THAT(isql(database, both), HasSubstr("REVISTOS                        2\n"));
    const auto again = start(schema, database, "1000:1");
    EXPECT_EQ(again.exitCode, 0) << again.output << again.errors;
  }
}

// A database made before the key steps (451, 452) and the step that mends 452 (490), whose
// Reducao Z 15 holds the totalizer 1800 twice with the same reading, 300,10: one reading, the
// copy an import left.
void makeDatabaseAtStep301(const fs::path& file) {
  fs::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, file);
  isql(file,
       withoutTheKeySteps("451, 452, 490, 510, 511, 512, 513") +
           "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO) values (10, 1, "
           "'SERIE01', 15);\n"
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (100, 10, "
           "'1800', 300.1);\n"
           "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (101, 10, "
           "'1800', 300.1);\n"
           "commit;\n");
}

// The totalizers of Reducao Z 15 that count (those not set aside), and the steps 452 and 490
// recorded.
std::string totalizersAndSteps(const fs::path& file) {
  const std::string listed =
      isql(file,
           "select cast(list(cast(TOTALIZADOR as numeric(18, 2)), ' ') as varchar(100)) as "
           "totalizadores from REGISTRO60A where ID_REG60M = 10 and ID not in (select "
           "ID_REGISTRO from REGISTRO_SEPARADO where TABELA = 'REGISTRO60A');\n"
           "select count(*) as passos from SCHEMA_PASSO where NUMERO in (452, 490);\n");
  std::string lines;  // without the blank lines between the queries
  for (const std::string& line : testsupport::completeLines(listed)) {
    if (!line.empty()) lines += line + "\n";
  }
  return lines;
}

// A start cut short after step 452 added the copy's reading into the totalizer kept and before
// step 490 gave it back its own: on a database that has run neither, both are one transaction, so
// the totalizer on disk is 300,10 (neither ran) or 300,10 (both ran), never 600,20; the next start
// finishes the upgrade with it single.
TEST(SchemaUpgradeCut, ACutBetweenTheCopyStepAndItsMendingLeavesTheTotalizersSingle) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "passo301.fdb";
  makeDatabaseAtStep301(snapshot);
  const struct {
    const char* point;
    const char* afterCut;
  } cases[] = {
      // 452 ran whole, 490 had begun.
      {"490:1", "TOTALIZADORES                   300.10\nPASSOS                          0\n"},
      // Both committed together: the cut finds them done.
      {"452:gravado",
       "TOTALIZADORES                   300.10\nPASSOS                          2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    const fs::path database = dir / "cortado.fdb";
    fs::remove(database);
    fs::copy_file(snapshot, database);
    const auto cut = start(app::defaultSchemaDir(), database, c.point);
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    EXPECT_EQ(totalizersAndSteps(database), c.afterCut);
    const auto next = start(app::defaultSchemaDir(), database);
    ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
    EXPECT_EQ(totalizersAndSteps(database),
              "TOTALIZADORES                   300.10\nPASSOS                          2\n");
  }
}

// A start cut short right after step 512 brought orders back with their notes, or inside 625,
// which gives them what they lack: on a database that has run none of 512, 520, 625 and 640 they
// are one transaction, so the cut finds them all recorded or none, never an order brought back
// with its money half moved.
TEST(SchemaUpgradeCut, NoCutLeavesAnOrdersMoneyHalfMoved) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "passo301.fdb";
  makeDatabaseAtStep301(snapshot);
  isql(snapshot, "delete from SCHEMA_PASSO where NUMERO in (520, 625, 640);\ncommit;\n");
  const struct {
    const char* point;
    const char* recorded;
  } cases[] = {{"512:gravado", "4"}, {"625:1", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    const fs::path database = dir / "cortado.fdb";
    fs::remove(database);
    fs::copy_file(snapshot, database);
    const auto cut = start(app::defaultSchemaDir(), database, c.point);
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    EXPECT_THAT(isql(database,
                     "select count(*) as passos from SCHEMA_PASSO where NUMERO in (512, 520, "
                     "625, 640);\n"),
                HasSubstr(std::string("PASSOS                          ") + c.recorded + "\n"));
  }
}

// Waits for the file `path` to appear, at most five minutes; answers whether it did.
bool appears(const fs::path& path) {
  for (int tenth = 0; tenth < 3000 && !fs::exists(path); ++tenth)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return fs::exists(path);
}

// Two starts upgrading one database at the same moment, in the shared server mode of a program
// folder: while one holds the upgrade (paused inside a step), another that may wait one second
// stops with the sentence that says so and how long it waited, never the engine's text; one that
// may wait longer waits for it and then finds nothing to do, and says so; the database ends with
// the schema of one made in one go.
TEST(SchemaUpgradeAtOnce, AStartThatFindsAnotherUpgradingWaitsForItOrSaysSo) {
  testsupport::TempDir dir;
  app::gravaFirebirdConf(dir.path());
  const fs::path database = dir / "banco.fdb";
  const fs::path signal = dir / "continua";
  const std::vector<std::string> folder{"--pasta", dir.path().string()};
  const auto with = [&](std::vector<std::string> options) {
    options.insert(options.end(), folder.begin(), folder.end());
    return options;
  };
  auto first = std::async(std::launch::async, [&] {
    return startWith(database, with({"--pausa", "530:1", "--sinal", signal.string()}));
  });
  ASSERT_TRUE(appears(signal.string() + ".pausado"));

  const auto refused = startWith(database, with({"--espera", "1"}));
  EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errors;
  EXPECT_THAT(refused.output,
              HasSubstr("recusa=Outro início do programa está atualizando este banco de dados (" +
                        database.string() + ") e não terminou enquanto este esperou, "));
  EXPECT_THAT(refused.output,
              testing::ContainsRegex(" esperou, [0-9]+ segundos?\\. Aguarde que ele termine e "
                                     "abra o programa de novo\\.\n"));
  EXPECT_EQ(refused.errors, "");

  const fs::path waitingSignal = dir / "aguarda";
  auto waiting = std::async(std::launch::async, [&] {
    return startWith(database, with({"--sinal", waitingSignal.string()}));
  });
  const bool waits = appears(waitingSignal.string() + ".aguardando");
  testsupport::writeFile(signal, "continua\n");
  const auto upgraded = first.get();
  const auto after = waiting.get();
  ASSERT_TRUE(waits) << after.output << after.errors;
  EXPECT_EQ(upgraded.exitCode, 0) << upgraded.output << upgraded.errors;
  EXPECT_EQ(after.exitCode, 0) << after.output << after.errors;
  EXPECT_THAT(after.output, HasSubstr("passos=0\n"));
  EXPECT_THAT(after.output,
              HasSubstr("espera=Outro início do programa atualizava este banco de dados: este "
                        "esperou que ele terminasse e o encontrou atualizado.\n"));
  EXPECT_EQ(catalogDifferences(catalogOf(database), catalogOf(EMISSOR_TEST_DATABASE_TEMPLATE)), "");
}

}  // namespace
}  // namespace apptest
