// The copy a start takes of the database before its first step, and the start that puts it back
// when the start that took it was cut short: a cut at the write counts of the commits a cut
// breaks (steps 451 to 511 on a database with imported copies, 600's DROP TABLE, the newest step),
// each followed by a start that must end with the money, the notes and the steps of an upgrade
// that was never cut; the copy's room, its holder and a server's database.
//
// The write counts: by default the first and last write of each commit, every few between and the
// counts the audit named; EMISSOR_CORTES_TODOS=1 cuts at every one of them (minutes more).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/data/schema.h"
#include "app/data/schema_copia.h"
#include "app/tests/database_fixture.h"
#include "app/tests/firebird_test_server.h"
#include "app/tests/schema_upgrade_support.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using testing::HasSubstr;

constexpr const char* kCopySuffix = ".antes-da-atualizacao";

bool everyCount() {
  const char* every = std::getenv("EMISSOR_CORTES_TODOS");
  return every != nullptr && std::string(every) == "1";
}

// The counts from `first` to `last` a test cuts at: every one with EMISSOR_CORTES_TODOS=1;
// otherwise the first, the last, every `step`-th between, and the `named` ones.
std::vector<long> countsToCut(long first, long last, long step, std::vector<long> named = {}) {
  std::set<long> counts;
  if (everyCount()) {
    for (long count = first; count <= last; ++count)
      counts.insert(count);
  } else {
    for (long count = first; count < last; count += std::max(1L, step))
      counts.insert(count);
    counts.insert(last);
  }
  counts.insert(named.begin(), named.end());
  return {counts.begin(), counts.end()};
}

// The writes a start made by each point of its steps ("510:gravando", "511:gravado"...) and the
// statements of each step ("511" → 4), from a start on a copy of `snapshot` that counts them.
struct Stages {
  std::map<std::string, long> writes;
  std::map<int, int> statements;
};

Stages stagesOf(const fs::path& snapshot, const fs::path& dir) {
  const fs::path database = dir / "contado.fdb";
  fs::remove(database);
  fs::copy_file(snapshot, database);
  const auto run = startWith(database, {"--esquema", app::defaultSchemaDir().string(), "--contar"});
  EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
  static const std::regex line(R"(^estagio=(\d+):(\w+):(\d+):(\d+)$)");
  Stages stages;
  for (const std::string& text : testsupport::completeLines(run.output)) {
    std::smatch match;
    if (!std::regex_match(text, match, line)) continue;
    const int step = std::stoi(match[1].str());
    if (match[2].str() == "instrucao") {
      stages.statements[step] = std::max(stages.statements[step], std::stoi(match[3].str()));
    } else {
      stages.writes[match[1].str() + ":" + match[2].str()] = std::stol(match[4].str());
    }
  }
  fs::remove(database);
  return stages;
}

// What an upgrade leaves that a cut must not change: the catalog and the steps recorded, and each
// order's money and note, what is set aside and the totalizers that count (rows compared by
// their contents: an identifier a generator gave may differ after a start was cut).
std::string stateOf(const fs::path& database) {
  return isql(
      database,
      catalogSql() +
          "select P.ID, P.NUMDAV, P.COO, P.NUMERO_REPETIDO, cast(P.VALOR_TOTAL as "
          "numeric(18, 2)) as VALOR, P.CHAVE_NFE, P.STATUS_NFE, P.DATA_EMISSAO_NFE, "
          "P.CANCELADO from PEDIDO P order by P.ID;\n"
          "select IDPEDIDO, ID_CAIXA, DC, cast(VALOR as numeric(18, 2)) as VALOR, DATA_MOV "
          "from CAIXA_MOV order by IDPEDIDO, ID_CAIXA, DATA_MOV, VALOR;\n"
          "select ID_PEDIDO, cast(VALOR as numeric(18, 2)) as VALOR, NUM_CHEQUE from CHEQUES "
          "order by 1, 2, 3;\n"
          "select IDPEDIDO, cast(VALOR_CONTA as numeric(18, 2)) as VALOR, DATA_QUIT from "
          "CONTAS order by 1, 2, 3;\n"
          "select ID_REG60M, ALIQUOTA_TRIB, cast(TOTALIZADOR as numeric(18, 2)) as T from "
          "REGISTRO60A where ID not in (select ID_REGISTRO from REGISTRO_SEPARADO where "
          "TABELA = 'REGISTRO60A') order by 1, 2, 3;\n"
          "select PASSO, TABELA, ID_REGISTRO, ID_MANTIDO, MOTIVO from REGISTRO_SEPARADO "
          "order by 1, 2, 3, 4;\n"
          "select ID, CRT from EMPRESA order by 1;\n");
}

fs::path copyOf(const fs::path& database) {
  return database.string() + kCopySuffix;
}

// What the cuts of one test came to, printed for the closing note.
struct Tally {
  int cuts = 0;     // starts ended at their point
  int through = 0;  // starts that wrote less than the count and finished
  int putBack = 0;  // next starts that put the copy back
  std::string counts;
};

// A start on a copy of `snapshot` cut at `point`, then a start that must end with `expected` and
// leave no copy behind.
void cutAndStartAgain(const fs::path& snapshot, const fs::path& dir, const std::string& point,
                      const std::string& expected, Tally& tally) {
  SCOPED_TRACE(point);
  const fs::path database = dir / "cortado.fdb";
  fs::remove(database);
  fs::remove(copyOf(database));
  fs::copy_file(snapshot, database);
  const auto cut = start(app::defaultSchemaDir(), database, point);
  if (cut.exitCode == 0) {
    ++tally.through;
  } else {
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ++tally.cuts;
  }
  tally.counts += (tally.counts.empty() ? "" : " ") + point;
  const auto next = start(app::defaultSchemaDir(), database);
  ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
  if (next.output.find("aviso=A atualização anterior do banco de dados") != std::string::npos)
    ++tally.putBack;
  const std::string state = stateOf(database);
  EXPECT_EQ(state, expected) << catalogDifferences(state, expected);
  EXPECT_FALSE(fs::exists(copyOf(database)));
  EXPECT_FALSE(fs::exists(copyOf(database).string() + ".parcial"));
}

std::string printed(const char* name, const Tally& tally) {
  return std::string(name) + ": cortes=" + std::to_string(tally.cuts) +
         " terminados_antes=" + std::to_string(tally.through) +
         " copias_postas_de_volta=" + std::to_string(tally.putBack) + " pontos=" + tally.counts;
}

// The key of an authorised note of order `numero`.
std::string key(int numero) {
  char digits[10];
  std::snprintf(digits, sizeof digits, "%09d", numero);
  const std::string n = digits;
  return "3524031122233300018155001" + n + "1" + n.substr(1) + "0";
}

// A database as a shop's stood before the key steps (451, 452) and those after them that mend
// what they did (490 to 520), with the copies an import left: a sale of DAV 701 imported twice,
// its cash paid in two parts at two tills; a coupon imported twice, paid in two parts at one
// moment; two sales of DAV 706, each with its own authorised note and cash; a Reducao Z imported
// twice.
void makeDatabaseBeforeTheKeySteps(const fs::path& file) {
  fs::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, file);
  isql(file, withoutTheKeySteps("451, 452, 490, 510, 511, 512, 513, 520"));
  std::string sql;
  const auto order = [&](int id, const char* dav, int coo, int valor) {
    sql +=
        "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
        "COO, NUMSERIEECF, CONFIRMADA, VALOR_TOTAL) values (" +
        std::to_string(id) + ", 1, 1, 1, 1, " +
        (dav == nullptr ? std::string("null") : "'" + std::string(dav) + "'") + ", " +
        std::to_string(coo) + ", " + (coo > 0 ? "'SERIE09'" : "null") + ", 'S', " +
        std::to_string(valor) + ");\n";
  };
  const auto cash = [&](int id, int till, int pedido, int valor, const char* when) {
    sql += "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values (" +
           std::to_string(id) + ", " + std::to_string(till) + ", 1, " + std::to_string(pedido) +
           ", 'C', " + std::to_string(valor) + ", '" + when + "');\n";
  };
  order(100, "0000000701", 0, 100);
  order(101, "0000000701", 0, 100);
  cash(10001, 1, 100, 50, "2024-03-14 10:00");
  cash(10002, 3, 100, 50, "2024-03-15 09:00");
  order(104, nullptr, 950, 60);
  order(105, nullptr, 950, 60);
  cash(10401, 1, 104, 30, "2024-03-14 11:00");
  cash(10402, 1, 104, 30, "2024-03-14 11:00");
  order(180, "0000000706", 0, 10);
  order(181, "0000000706", 0, 15);
  for (const int id : {180, 181}) {
    sql += "update PEDIDO set CHAVE_NFE = '" + key(id) +
           "', STATUS_NFE = '100', DATA_ENTREGA = '2024-03-14' where ID = " + std::to_string(id) +
           ";\n";
  }
  cash(18001, 1, 180, 10, "2024-03-14 14:00");
  cash(18101, 2, 181, 15, "2024-03-14 14:10");
  sql +=
      "insert into REGISTRO60M (ID, IDEMPRESA, SERIAECF, CONTADOR_REDUCAO, DATA_MOVIMENTO, "
      "VENDA_BRUTA) values (95, 1, 'SERIE09', 30, '2024-03-14', 100);\n"
      "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (950, 95, "
      "'01T1800', 60);\n"
      "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (951, 95, "
      "'F1', 40);\n"
      "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (960, 95, "
      "'01T1800', 60);\n"
      "insert into REGISTRO60A (ID, ID_REG60M, ALIQUOTA_TRIB, TOTALIZADOR) values (961, 95, "
      "'F1', 40);\n"
      "commit;\n";
  isql(file, sql);
}

// The orders an upgraded shop holds after the key steps: the order kept of DAV 701 and the
// order of that number with a note of its own beside it, their cash at three tills; an order
// without its value, paid 40; the cash of an order the shop deleted.
constexpr const char* kCopiesAfterTheKeySteps =
    "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
    "CONFIRMADA, VALOR_TOTAL) values (100, 1, 1, 1, 1, '0000000701', 'S', 100);\n"
    "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
    "CONFIRMADA, VALOR_TOTAL, NUMERO_REPETIDO, CHAVE_NFE, STATUS_NFE, DATA_ENTREGA) values "
    "(101, 1, 1, 1, 1, '0000000701', 'S', 80, 1, '35240311222333000181550010000001011000001010', "
    "'100', '2024-03-14');\n"
    "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, NUMDAV, "
    "CONFIRMADA) values (110, 1, 1, 1, 1, '0000000710', 'S');\n"
    "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
    "(10001, 1, 1, 100, 'C', 50, '2024-03-14 10:00');\n"
    "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
    "(10002, 3, 1, 100, 'C', 50, '2024-03-15 09:00');\n"
    "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
    "(10101, 2, 1, 101, 'C', 80, '2024-03-14 11:00');\n"
    "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
    "(11001, 1, 1, 110, 'C', 40, '2024-03-16 10:00');\n"
    "insert into CAIXA_MOV (ID, ID_CAIXA, IDFUNC, IDPEDIDO, DC, VALOR, DATA_MOV) values "
    "(19901, 1, 1, 199, 'C', 25, '2024-03-16 11:00');\n"
    "commit;\n";

// A database before step 600 with the table it drops holding a month's balances, and the copies.
void makeDatabaseBeforeStep600(const fs::path& file) {
  fs::copy_file(EMISSOR_TEST_DATABASE_TEMPLATE, file);
  isql(file,
       "create table EFD_SALDO_DIFAL (IDEMPRESA integer not null, UF char(2) not null, MES date "
       "not null, SALDO_CREDOR_DIFAL numeric(18,2) default 0 not null, SALDO_CREDOR_FCP "
       "numeric(18,2) default 0 not null, constraint PK_EFD_SALDO_DIFAL primary key (IDEMPRESA, "
       "UF, MES));\n"
       "create index IX_EFD_SALDO_DIFAL_MES on EFD_SALDO_DIFAL (IDEMPRESA, MES);\ncommit;\n"
       "insert into EFD_SALDO_DIFAL values (1, 'CE', '2026-02-01', 99, 9);\n"
       "insert into EFD_SALDO_DIFAL values (1, 'BA', '2026-02-01', 12, 1);\n"
       "delete from SCHEMA_PASSO where NUMERO = 600;\ncommit;\n" +
           std::string(kCopiesAfterTheKeySteps));
}

// What `snapshot` becomes upgraded whole, without a cut (a copy of it in `dir`); empty, with the
// failure reported, when that upgrade fails.
std::string upgradedWhole(const fs::path& snapshot, const fs::path& dir) {
  const fs::path whole = dir / "inteiro.fdb";
  fs::copy_file(snapshot, whole);
  const int exitCode = start(app::defaultSchemaDir(), whole).exitCode;
  if (exitCode != 0) {
    ADD_FAILURE() << "the uncut upgrade of " << snapshot << " ended with " << exitCode;
    return {};
  }
  return stateOf(whole);
}

// A database made by every step but the newest (the engine's writes not waited for: a copy made
// to be cut), with the copies; answers the newest step's number.
int makeDatabaseBeforeTheNewestStep(const fs::path& file, const fs::path& dir) {
  const fs::path steps = dir / "passos";
  fs::create_directories(steps);
  const std::vector<int> numbers = stepNumbers();
  for (const auto& entry : fs::directory_iterator(app::defaultSchemaDir())) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".sql" &&
        name.rfind(std::to_string(numbers.back()) + "_", 0) != 0) {
      fs::copy_file(entry.path(), steps / name);
    }
  }
  const auto made = testsupport::runCommand(
      {"isql-fb", "-q", "-user", "SYSDBA"},
      "create database '" + file.string() + "' page_size 8192 default character set UTF8;\n");
  EXPECT_EQ(made.exitCode, 0) << made.errors;
  EXPECT_EQ(testsupport::runCommand({"gfix", "-user", "SYSDBA", "-write", "async", file.string()})
                .exitCode,
            0);
  const auto upgraded = start(steps, file);
  EXPECT_EQ(upgraded.exitCode, 0) << upgraded.output << upgraded.errors;
  isql(file, kCopiesAfterTheKeySteps);
  return numbers.back();
}

// A start cut inside the commits of 510 and 511, between them and inside 511 with its indexes
// dropped, on a database with the imported copies (such cuts left "I/O error during write ...
// Invalid argument", also the one after 510's commit had returned): every next start puts the
// copy back, runs the steps again and ends with the money and notes of an upgrade never cut.
TEST(SchemaUpgradeCopy, ACutInsideTheCommitsOf510And511IsMadeGoodFromTheCopy) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes451.fdb";
  makeDatabaseBeforeTheKeySteps(snapshot);
  const Stages stages = stagesOf(snapshot, dir.path());
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());

  Tally tally;
  for (const int step : {510, 511}) {
    const std::string at = std::to_string(step);
    const long writes = stages.writes.at(at + ":gravado") - stages.writes.at(at + ":gravando");
    for (const long write : countsToCut(1, writes, 8))
      cutAndStartAgain(snapshot, dir.path(), at + ":gravando:" + std::to_string(write), expected,
                       tally);
  }
  // Between the two steps; inside 511 with its indexes dropped and not yet made again.
  cutAndStartAgain(snapshot, dir.path(), "510:gravado", expected, tally);
  EXPECT_GE(stages.statements.at(511), 2);
  cutAndStartAgain(snapshot, dir.path(), "511:2", expected, tally);
  EXPECT_GT(tally.putBack, 0);
  std::printf("%s\n", printed("510/511", tally).c_str());
}

// The same start cut at a spread of its own write counts, the copy's included, from its first to
// the end of 511's commit (one inside 451's commit left damage the next start's steps did not
// meet, found at its very end or not at all), and at the three counts the audit named.
TEST(SchemaUpgradeCopy, ACutAtTheStartsWriteCountsIsMadeGoodFromTheCopy) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes451.fdb";
  makeDatabaseBeforeTheKeySteps(snapshot);
  const Stages stages = stagesOf(snapshot, dir.path());
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());

  Tally tally;
  // From the start's first write (the copy's) to the end of 511's commit: the key steps' commits
  // more densely, and the counts of the audit's start (1905, 1920, 1960: a start from older
  // steps writes more; this one may finish before them).
  const long keys = stages.writes.at("451:gravando");
  const long last = stages.writes.at("511:gravado");
  std::vector<long> counts = countsToCut(1, keys, std::max(1L, keys / 3));
  for (const long count : countsToCut(keys + 1, last, 40, {1905, 1920, 1960}))
    counts.push_back(count);
  for (const long count : counts)
    cutAndStartAgain(snapshot, dir.path(), "escritas:" + std::to_string(count), expected, tally);
  EXPECT_GT(tally.putBack, 0);
  std::printf("%s\n", printed("escritas do inicio", tally).c_str());
}

// A start cut inside the commit of step 600, whose DROP TABLE frees the table's pages while its
// row stays when the commit does not end: after 8 or more writes no start opened the database
// again ("wrong page type"). Every next start puts the copy back and finishes; the table is gone
// and the money stays.
TEST(SchemaUpgradeCopy, ACutInsideTheCommitOfStep600IsMadeGoodFromTheCopy) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const Stages stages = stagesOf(snapshot, dir.path());
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());
  EXPECT_THAT(expected, testing::Not(HasSubstr("EFD_SALDO_DIFAL")));

  Tally tally;
  const long writes = stages.writes.at("600:gravado") - stages.writes.at("600:gravando");
  for (const long write : countsToCut(1, writes, 5, {6, 7, 8}))
    cutAndStartAgain(snapshot, dir.path(), "600:gravando:" + std::to_string(write), expected,
                     tally);
  cutAndStartAgain(snapshot, dir.path(), "600:1", expected, tally);
  cutAndStartAgain(snapshot, dir.path(), "600:gravado", expected, tally);
  EXPECT_GT(tally.putBack, 0);
  std::printf("%s\n", printed("600", tally).c_str());
}

// The newest step, whatever it is, cut at every write of its commit and after each statement.
TEST(SchemaUpgradeCopy, ACutInsideTheCommitOfTheNewestStepIsMadeGoodFromTheCopy) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes.fdb";
  const int newest = makeDatabaseBeforeTheNewestStep(snapshot, dir.path());
  const Stages stages = stagesOf(snapshot, dir.path());
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());

  Tally tally;
  const std::string at = std::to_string(newest);
  const long writes = stages.writes.at(at + ":gravado") - stages.writes.at(at + ":gravando");
  for (const long write : countsToCut(1, writes, 2))
    cutAndStartAgain(snapshot, dir.path(), at + ":gravando:" + std::to_string(write), expected,
                     tally);
  for (int statement = 1; statement <= stages.statements.at(newest); ++statement)
    cutAndStartAgain(snapshot, dir.path(), at + ":" + std::to_string(statement), expected, tally);
  cutAndStartAgain(snapshot, dir.path(), at + ":gravado", expected, tally);
  std::printf("%s\n", printed(at.c_str(), tally).c_str());
}

// A program folder whose "config.ini" names `database`, the folder's engine settings beside it.
fs::path programFolder(const fs::path& dir, const fs::path& database) {
  const fs::path folder = dir / "programa";
  fs::create_directories(folder);
  testsupport::writeFile(folder / "config.ini", "[DADOS]\nPATH=" + database.string() +
                                                    "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
  return folder;
}

// A start of a program that does not upgrade: the order driver listing the payment methods, as
// the window and every headless driver open the database.
testsupport::CommandResult programStart(const fs::path& folder) {
  return testsupport::runCommand({EMISSOR_PEDIDO_TOOL, "--pasta", folder.string(), "formas"}, {},
                                 testsupport::kToolTimeOutSeconds);
}

// A start cut in the windows that damaged the file for good when a program that does not upgrade
// was the next thing started (inside 600's commit, between 510's and 511's commits, inside 511):
// that program opened the half-upgraded file and counted itself on it, and the upgrade after it
// kept the damage and removed the copy. Now the program finishes the upgrade first (the copy put
// back, the steps run), and the upgrade after it finds nothing to do.
TEST(SchemaUpgradeCopy, AProgramStartedAfterACutFinishesTheUpgradeBeforeOpeningTheDatabase) {
  testsupport::TempDir dir;
  const fs::path before451 = dir / "antes451.fdb";
  makeDatabaseBeforeTheKeySteps(before451);
  const fs::path before600 = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(before600);
  std::map<std::string, std::string> expected;
  for (const fs::path& snapshot : {before451, before600}) {
    const fs::path whole = dir / ("inteiro-" + snapshot.filename().string());
    fs::copy_file(snapshot, whole);
    ASSERT_EQ(start(app::defaultSchemaDir(), whole).exitCode, 0);
    expected[snapshot.string()] = stateOf(whole);
  }
  const Stages stages = stagesOf(before451, dir.path());
  const long inside511 = (stages.writes.at("511:gravando") + stages.writes.at("511:gravado")) / 2;
  const struct {
    const char* name;
    fs::path snapshot;
    std::string point;
  } cases[] = {
      {"inside 600's commit", before600, "600:gravando:10"},
      {"between 510's and 511's commits", before451, "510:gravado"},
      {"inside 511, its indexes dropped", before451, "511:2"},
      {"inside 511's commit", before451, "escritas:" + std::to_string(inside511)},
  };
  int cuts = 0;
  int whole = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path database = dir / "cortado.fdb";
    fs::remove(database);
    fs::copy_file(c.snapshot, database);
    const auto cut = start(app::defaultSchemaDir(), database, c.point);
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ++cuts;
    ASSERT_TRUE(fs::exists(copyOf(database)));
    const fs::path folder = programFolder(dir.path(), database);

    const auto program = programStart(folder);
    ASSERT_EQ(program.exitCode, 0) << program.output << program.errors;
    EXPECT_THAT(program.output,
                HasSubstr("A atualização anterior do banco de dados " + database.string() +
                          " não terminou: ele foi posto de volta"));
    EXPECT_FALSE(fs::exists(copyOf(database)));
    const std::string state = stateOf(database);
    EXPECT_EQ(state, expected[c.snapshot.string()])
        << catalogDifferences(state, expected[c.snapshot.string()]);

    const auto upgrade = start(app::defaultSchemaDir(), database);
    ASSERT_EQ(upgrade.exitCode, 0) << upgrade.output << upgrade.errors;
    // The rows the program's finishing set aside are named by the upgrade start.
    EXPECT_THAT(upgrade.output, testing::StartsWith("passos=0\n"));
    if (stateOf(database) == expected[c.snapshot.string()]) ++whole;
  }
  EXPECT_EQ(whole, cuts);
  std::printf("programa depois do corte: cortes=%d inteiros=%d\n", cuts, whole);
}

// The same through the programs alone: the database tool's upgrade (as a new version's start
// runs it) killed while its copy is beside the database, then the order driver started, then the
// upgrade again.
TEST(SchemaUpgradeCopy, AnUpgradeOfTheDatabaseToolKilledIsFinishedByTheNextProgram) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());
  const fs::path database = dir / "banco.fdb";
  fs::copy_file(snapshot, database);
  const fs::path folder = programFolder(dir.path(), database);
  // Killed once the copy is there (the steps under way), waited for 60 s at most.
  const std::string copy = copyOf(database).string();
  const auto killed = testsupport::runCommand(
      {"sh", "-c",
       "\"$1\" --pasta \"$2\" --confirma-regime 1 & p=$!; i=0; "
       "while [ ! -e \"$3\" ] && [ $i -lt 6000 ]; do sleep 0.01; i=$((i+1)); done; "
       "kill -9 $p; wait $p; echo saida=$?",
       "sh", EMISSOR_CREATE_DATABASE_TOOL, folder.string(), copy},
      {}, testsupport::kToolTimeOutSeconds);
  ASSERT_THAT(killed.output, HasSubstr("saida=137")) << killed.output << killed.errors;
  ASSERT_TRUE(fs::exists(copyOf(database)));

  const auto program = programStart(folder);
  ASSERT_EQ(program.exitCode, 0) << program.output << program.errors;
  EXPECT_THAT(program.output, HasSubstr("não terminou: ele foi posto de volta"));
  EXPECT_FALSE(fs::exists(copyOf(database)));
  EXPECT_EQ(stateOf(database), expected);
  const auto upgrade = start(app::defaultSchemaDir(), database);
  ASSERT_EQ(upgrade.exitCode, 0) << upgrade.output << upgrade.errors;
  EXPECT_EQ(upgrade.output, "passos=0\n");
  EXPECT_EQ(stateOf(database), expected);
}

// A disk that fills at the worst moment (inside 511's commit, right after 510's): the start is
// refused in Portuguese naming the folder and the room to free, without the engine's text or the
// step's SQL; the copy stays, and the next start, with room again, puts it back and upgrades.
TEST(SchemaUpgradeCopy, ADiskThatFillsDuringTheStepsLeavesTheCopyForTheNextStart) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes451.fdb";
  makeDatabaseBeforeTheKeySteps(snapshot);
  const Stages stages = stagesOf(snapshot, dir.path());
  const fs::path whole = dir / "inteiro.fdb";
  fs::copy_file(snapshot, whole);
  ASSERT_EQ(start(app::defaultSchemaDir(), whole).exitCode, 0);
  const std::string expected = stateOf(whole);
  const long first = stages.writes.at("511:gravando") + 1;
  const long last = stages.writes.at("511:gravado");
  for (const long write : {(first + last) / 2, stages.writes.at("510:gravado") + 1}) {
    SCOPED_TRACE(write);
    const fs::path database = dir / "cheio.fdb";
    fs::remove(database);
    fs::copy_file(snapshot, database);
    const auto full = startWith(database, {"--esquema", app::defaultSchemaDir().string(),
                                           "--disco-cheio", std::to_string(write)});
    ASSERT_EQ(full.exitCode, 1) << full.output << full.errors;
    EXPECT_THAT(full.output,
                testing::ContainsRegex("recusa=O disco encheu durante a atualização do banco de "
                                       "dados " +
                                       database.string() + ", em " + dir.path().string() +
                                       ": ela parou, e a cópia de antes dela ficou em " +
                                       copyOf(database).string() +
                                       "\\. Libere pelo menos [0-9]+ MB em " + dir.path().string() +
                                       " e abra o programa de novo: ele põe a cópia de volta e "
                                       "refaz a atualização\\.\n"));
    EXPECT_THAT(full.output, testing::Not(HasSubstr("insert")));
    ASSERT_TRUE(fs::exists(copyOf(database)));
    const auto next = start(app::defaultSchemaDir(), database);
    ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
    EXPECT_THAT(next.output, HasSubstr("não terminou: ele foi posto de volta"));
    EXPECT_EQ(stateOf(database), expected);
    EXPECT_FALSE(fs::exists(copyOf(database)));
  }
}

// The copy reaches the disk in order (its mark, the copy under its partial name, its name; after
// the steps its removal, then its mark's), each fsync'd with its folder before the next: a cut
// right after each of those operations leaves what the next start needs, and it ends whole.
TEST(SchemaUpgradeCopy, ACutBetweenTheCopysFileOperationsLeavesWhatTheNextStartNeeds) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());
  // The operations of an uncut start, in order.
  const fs::path counted = dir / "contado.fdb";
  fs::copy_file(snapshot, counted);
  const auto count =
      startWith(counted, {"--esquema", app::defaultSchemaDir().string(), "--contar"});
  ASSERT_EQ(count.exitCode, 0) << count.output << count.errors;
  std::vector<std::string> operations;
  for (const std::string& line : testsupport::completeLines(count.output)) {
    if (line.rfind("copia=", 0) == 0) operations.push_back(line.substr(line.find(':') + 1));
  }
  // The mark and its folder, the copy and its name in the folder; the copy's removal and its
  // mark's, each with the folder.
  ASSERT_GE(operations.size(), 8U);
  EXPECT_EQ(std::vector<std::string>(operations.begin(), operations.begin() + 4),
            (std::vector<std::string>{"fsync", "fsync", "fsync", "rename"}));
  Tally tally;
  for (std::size_t f = 1; f <= operations.size(); ++f)
    cutAndStartAgain(snapshot, dir.path(), "copia:" + std::to_string(f), expected, tally);
  EXPECT_EQ(tally.cuts, static_cast<int>(operations.size()));
  std::printf("%s\n", printed("operacoes da copia", tally).c_str());
}

// Two upgrade starts begun together on one database in the shared mode of a program folder: the
// second waits for the first and goes on with the database it upgraded, never refused as if
// another program held it.
TEST(SchemaUpgradeCopy, TwoUpgradeStartsAtOnceWaitForEachOther) {
  testsupport::TempDir dir;
  app::gravaFirebirdConf(dir.path());
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());
  const fs::path database = dir / "banco.fdb";
  const std::vector<std::string> folder{"--esquema", app::defaultSchemaDir().string(),
                                        "--pasta",   dir.path().string(),
                                        "--espera",  "120"};
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove(database);
    fs::copy_file(snapshot, database);
    auto first = std::async(std::launch::async, [&] { return startWith(database, folder); });
    auto second = std::async(std::launch::async, [&] { return startWith(database, folder); });
    const auto a = first.get();
    const auto b = second.get();
    ASSERT_EQ(a.exitCode, 0) << a.output << a.errors;
    ASSERT_EQ(b.exitCode, 0) << b.output << b.errors;
    EXPECT_THAT(a.output + b.output, HasSubstr("passos=1\n"));
    EXPECT_THAT(a.output + b.output, HasSubstr("passos=0\n"));
    EXPECT_EQ(stateOf(database), expected);
    EXPECT_FALSE(fs::exists(copyOf(database)));
  }
}

// Waits for the file `path` to appear, at most five minutes; answers whether it did.
bool appears(const fs::path& path) {
  for (int tenth = 0; tenth < 3000 && !fs::exists(path); ++tenth)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return fs::exists(path);
}

// The copy is the database as the start found it, beside it while the steps run, named to the
// operator, and gone when they are recorded; a start with nothing to do takes none.
TEST(SchemaUpgradeCopy, TheCopyIsTakenBeforeTheFirstStepAndRemovedAfterTheLast) {
  testsupport::TempDir dir;
  const fs::path database = dir / "banco.fdb";
  makeDatabaseBeforeStep600(database);
  const fs::path signal = dir / "continua";
  auto upgrade = std::async(std::launch::async, [&] {
    return startWith(database, {"--esquema", app::defaultSchemaDir().string(), "--pausa", "600:1",
                                "--sinal", signal.string()});
  });
  ASSERT_TRUE(appears(signal.string() + ".pausado"));
  ASSERT_TRUE(fs::exists(copyOf(database)));
  const fs::path seen = dir / "vista.fdb";
  fs::copy_file(copyOf(database), seen);
  EXPECT_THAT(isql(seen,
                   "select count(*) as passo600 from SCHEMA_PASSO where NUMERO = 600;\n"
                   "select count(*) as saldos from EFD_SALDO_DIFAL;\n"),
              testing::AllOf(testing::ContainsRegex("PASSO600 +0\n"),
                             testing::ContainsRegex("SALDOS +2\n")));
  testsupport::writeFile(signal, "continua\n");
  const auto done = upgrade.get();
  ASSERT_EQ(done.exitCode, 0) << done.output << done.errors;
  EXPECT_THAT(done.output,
              testing::ContainsRegex("aviso=Cópia do banco de dados antes da atualização: " +
                                     copyOf(database).string() +
                                     " \\([0-9]+ MB, feita em [0-9]+,[0-9] s; apagada quando a "
                                     "atualização terminar\\)\\.\n"));
  EXPECT_FALSE(fs::exists(copyOf(database)));

  const auto again = start(app::defaultSchemaDir(), database);
  ASSERT_EQ(again.exitCode, 0) << again.output << again.errors;
  EXPECT_EQ(again.output, "passos=0\n");
  EXPECT_FALSE(fs::exists(copyOf(database)));
}

// A disk that cannot hold the copy and what the steps write refuses the start with the space it
// needs, nothing changed; with room, the start upgrades.
TEST(SchemaUpgradeCopy, AStartTheDiskCannotHoldIsRefusedWithTheSpaceItNeeds) {
  testsupport::TempDir dir;
  const fs::path database = dir / "banco.fdb";
  makeDatabaseBeforeStep600(database);
  // The copy and a margin for what the steps write: a quarter of the database, 32 MB at least.
  const std::uintmax_t size = fs::file_size(database);
  const std::uintmax_t needed =
      (size + std::max<std::uintmax_t>(size / 4, std::uintmax_t{32} << 20) + (1U << 20) - 1) >> 20;
  // A disk nearly full, and one that holds the copy but not what the steps write.
  for (const std::uintmax_t free : {std::uintmax_t{1} << 20, (size + (1U << 20) - 1) >> 20 << 20}) {
    SCOPED_TRACE(free);
    const auto refused = startWith(database, {"--esquema", app::defaultSchemaDir().string(),
                                              "--espaco-livre", std::to_string(free)});
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errors;
    EXPECT_EQ(refused.output,
              "recusa=Não há espaço em disco para a cópia do banco de dados que a atualização faz "
              "antes de começar e para o que ela grava: são necessários " +
                  std::to_string(needed) + " MB livres em " + dir.path().string() + " e há " +
                  std::to_string(free >> 20) + " MB. Libere espaço e abra o programa de novo.\n");
    EXPECT_FALSE(fs::exists(copyOf(database)));
  }
  // A disk a little short of the room (the audit's 38.700 KiB free of 38.768 needed, and one
  // byte short): the need, rounded up, stands above the free room, rounded down, in as many
  // decimals as that takes.
  const std::uintmax_t neededBytes = size + std::max<std::uintmax_t>(size / 4, 32U << 20);
  static const std::regex room(R"(são necessários ([0-9]+(?:,[0-9]+)?) MB livres em .* e há )"
                               R"(([0-9]+(?:,[0-9]+)?) MB\.)");
  for (const std::uintmax_t shortBy : {std::uintmax_t{68} << 10, std::uintmax_t{1}}) {
    SCOPED_TRACE(shortBy);
    const std::uintmax_t free = neededBytes - shortBy;
    const auto refused = startWith(database, {"--esquema", app::defaultSchemaDir().string(),
                                              "--espaco-livre", std::to_string(free)});
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errors;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(refused.output, match, room)) << refused.output;
    const auto megabytes = [](std::string text) {
      std::replace(text.begin(), text.end(), ',', '.');
      return std::stold(text);
    };
    const long double need = megabytes(match[1].str());
    const long double have = megabytes(match[2].str());
    EXPECT_GT(need, have) << refused.output;
    EXPECT_GE(need * (1U << 20), static_cast<long double>(neededBytes));
    EXPECT_LE(have * (1U << 20), static_cast<long double>(free));
  }
  EXPECT_FALSE(fs::exists(copyOf(database).string() + ".parcial"));
  EXPECT_THAT(isql(database, "select count(*) as passo600 from SCHEMA_PASSO where NUMERO = 600;\n"),
              testing::ContainsRegex("PASSO600 +0\n"));
  const auto roomy = start(app::defaultSchemaDir(), database);
  EXPECT_EQ(roomy.exitCode, 0) << roomy.output << roomy.errors;
}

// A database folder where the copy and its mark cannot be written (the file itself writable):
// the start is refused before any step, naming the folder and the permission it needs, nothing
// changed; with the permission, it upgrades. (As root, whom no permission stops, the start runs
// as the user nobody, from copies of the tool and the steps in the test's own folder: the build
// may be kept in a folder only root may enter.)
TEST(SchemaUpgradeCopy, AFolderTheCopyCannotBeWrittenInIsRefusedBeforeAnyStep) {
  testsupport::TempDir dir;
  const fs::path folder = dir / "dados";
  fs::create_directories(folder);
  const fs::path database = folder / "banco.fdb";
  makeDatabaseBeforeStep600(database);
  const fs::path engine = dir / "motor";
  fs::create_directories(engine);
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(engine, fs::perms::all);
  fs::permissions(database, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::group_write | fs::perms::others_read |
                                fs::perms::others_write);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  std::vector<std::string> arguments;
  if (::geteuid() == 0) {
    if (!testsupport::haveProgram("setpriv")) GTEST_SKIP() << "setpriv is missing";
    arguments = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  const fs::path tool = dir / "emissor-esquema-teste";
  const fs::path steps = dir / "db";
  fs::copy_file(EMISSOR_SCHEMA_UPGRADE_TOOL, tool);
  fs::copy(app::defaultSchemaDir(), steps, fs::copy_options::recursive);
  // The engine's lock and temporary files in the folder given, which that user may write.
  for (const std::string& argument :
       {std::string("env"), std::string("-u"), std::string("FIREBIRD_LOCK"), std::string("-u"),
        std::string("FIREBIRD_TMP"), tool.string(), std::string("--esquema"), steps.string(),
        std::string("--pasta"), engine.string(), database.string()})
    arguments.push_back(argument);
  const auto refused = testsupport::runCommand(arguments, {}, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errors;
  EXPECT_EQ(refused.output,
            "recusa=A atualização do banco de dados grava uma cópia dele na pasta " +
                folder.string() +
                " antes de começar, e esta pasta não permite: dê ao usuário que abre o programa "
                "permissão de gravação (escrita e acesso, rwx) nela e abra o programa de novo. "
                "Nada foi mudado no banco de dados.\n");
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
  EXPECT_FALSE(fs::exists(copyOf(database)));
  EXPECT_FALSE(fs::exists(copyOf(database).string() + ".inicios"));
  EXPECT_THAT(isql(database, "select count(*) as passo600 from SCHEMA_PASSO where NUMERO = 600;\n"),
              testing::ContainsRegex("PASSO600 +0\n"));
  const auto allowed = start(app::defaultSchemaDir(), database);
  EXPECT_EQ(allowed.exitCode, 0) << allowed.output << allowed.errors;
}

// A database folder on a file system mounted read-only: the start is refused before any step,
// naming it as such (no permission of the folder helps there), nothing changed. The mount is made
// in a namespace of the test's own (unshare -rm): the folder bound read-only over itself, and the
// database file, which the engine opens only for writing, bound over its place from a writable
// folder.
TEST(SchemaUpgradeCopy, AFolderOnAReadOnlyFileSystemIsRefusedAsSuch) {
  if (!testsupport::haveProgram("unshare")) GTEST_SKIP() << "unshare is missing (util-linux)";
  testsupport::TempDir dir;
  // The same mounts on a folder of no use, where a namespace or its mounts are not allowed (a
  // container without user namespaces, a system that forbids remounting read-only): skipped.
  const fs::path tried = dir / "ensaio";
  fs::create_directories(tried);
  const auto namespaces = testsupport::runCommand(
      {"unshare", "-rm", "sh", "-c",
       "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\"", "sh",
       tried.string()},
      {}, 30);
  if (namespaces.exitCode != 0) {
    GTEST_SKIP() << "unshare -rm cannot mount a folder read-only here: " << namespaces.errors;
  }
  const fs::path folder = dir / "somente-leitura";
  const fs::path writable = dir / "gravavel";
  const fs::path engine = dir / "motor";
  for (const fs::path& made : {folder, writable, engine})
    fs::create_directories(made);
  makeDatabaseBeforeStep600(writable / "banco.fdb");
  const fs::path database = folder / "banco.fdb";
  testsupport::writeFile(database, "");
  const auto refused = testsupport::runCommand(
      {"unshare",
       "-rm",
       "sh",
       "-c",
       "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" \"$1\" && "
       "mount --bind \"$2\" \"$3\" && shift 3 && exec \"$@\"",
       "sh",
       folder.string(),
       (writable / "banco.fdb").string(),
       database.string(),
       "env",
       "-u",
       "FIREBIRD_LOCK",
       "-u",
       "FIREBIRD_TMP",
       EMISSOR_SCHEMA_UPGRADE_TOOL,
       "--esquema",
       app::defaultSchemaDir().string(),
       "--pasta",
       engine.string(),
       database.string()},
      {}, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errors;
  EXPECT_EQ(refused.output,
            "recusa=A atualização do banco de dados grava uma cópia dele na pasta " +
                folder.string() +
                " antes de começar, e o sistema de arquivos dessa pasta está montado somente para "
                "leitura (nenhuma permissão de pasta permite gravar nele): monte-o para leitura e "
                "gravação, ou leve o banco de dados para um disco gravável e aponte para ele o "
                "PATH de config.ini, e abra o programa de novo. Nada foi mudado no banco de "
                "dados.\n");
  EXPECT_EQ(fs::file_size(database), 0U);
  EXPECT_FALSE(fs::exists(copyOf(database)));
  EXPECT_THAT(isql(writable / "banco.fdb",
                   "select count(*) as passo600 from SCHEMA_PASSO where NUMERO = 600;\n"),
              testing::ContainsRegex("PASSO600 +0\n"));
}

// In the shared mode of a program folder, another program holding the database (its engine's
// lock on the file) refuses the start, which needs it to itself to copy it; nothing changed.
TEST(SchemaUpgradeCopy, AStartIsRefusedWhileAnotherProgramHoldsTheDatabase) {
  testsupport::TempDir dir;
  app::gravaFirebirdConf(dir.path());
  const fs::path database = dir / "banco.fdb";
  makeDatabaseBeforeStep600(database);
  const std::vector<std::string> folder{"--esquema", app::defaultSchemaDir().string(), "--pasta",
                                        dir.path().string()};
  {
    const int held = ::open(database.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    const auto refused = startWith(database, folder);
    ::close(held);
    EXPECT_EQ(refused.exitCode, 1) << refused.output << refused.errors;
    EXPECT_EQ(refused.output, "recusa=O banco de dados " + database.string() +
                                  " está aberto em outro programa, e a atualização precisa dele "
                                  "só para si para copiá-lo antes de começar. Feche o programa "
                                  "nas outras estações e abra-o de novo.\n");
  }
  EXPECT_FALSE(fs::exists(copyOf(database)));
  EXPECT_THAT(isql(database, "select count(*) as passo600 from SCHEMA_PASSO where NUMERO = 600;\n"),
              testing::ContainsRegex("PASSO600 +0\n"));
  const auto alone = startWith(database, folder);
  EXPECT_EQ(alone.exitCode, 0) << alone.output << alone.errors;
}

// A database a cut left that the engine does not even open (its first page gone): the copy the
// cut start left goes back before the start opens it, said in one sentence, and the steps run.
TEST(SchemaUpgradeCopy, ADatabaseThatDoesNotOpenGetsTheCopyBack) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());

  const fs::path database = dir / "banco.fdb";
  fs::copy_file(snapshot, database);
  const auto cut = start(app::defaultSchemaDir(), database, "600:gravando:10");
  ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
  ASSERT_TRUE(fs::exists(copyOf(database)));
  {
    FILE* file = std::fopen(database.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const std::vector<char> zeros(8192, 0);
    std::fwrite(zeros.data(), 1, zeros.size(), file);
    std::fclose(file);
  }
  const auto next = start(app::defaultSchemaDir(), database);
  ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
  EXPECT_THAT(next.output,
              testing::ContainsRegex("^aviso=A atualização anterior do banco de dados " +
                                     database.string() +
                                     " não terminou: ele foi posto de volta como estava antes "
                                     "dela, pela cópia de [0-9/]+ às [0-9:]+, e a atualização é "
                                     "feita de novo\\.\n"));
  EXPECT_EQ(stateOf(database), expected);
  EXPECT_FALSE(fs::exists(copyOf(database)));
}

// A start cut short, then a program that counted its start on the database before the next start
// (another workstation on a server's database, an older program that opened the file without
// finishing the upgrade) and work done in it: that database holds what the copy does not, so the
// next start keeps it, removes the copy saying so, and finishes the steps from it. A program of
// this version does not count a start on a database with a copy beside it (it finishes the
// upgrade first): the copy goes back, as without any program between, with whatever a tool
// wrote meanwhile.
TEST(SchemaUpgradeCopy, ACopyIsNeverPutBackOverWorkTheProgramDidSinceTheCut) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const std::string cashOf110 = "select count(*) as N from CAIXA_MOV where IDPEDIDO = 110;\n";
  enum Between { nothing, thisProgram, olderProgram };
  const struct {
    const char* name;
    Between between;
    const char* notice;
    const char* cashLeft;
  } cases[] = {
      {"programa antigo", olderProgram,
       "não terminou, mas o programa foi aberto nele depois dela: ele foi mantido como está, com "
       "o que foi feito desde então, a cópia de",
       "N                               0"},
      {"este programa", thisProgram, "não terminou: ele foi posto de volta como estava antes dela",
       "N                               1"},
      {"fechado", nothing, "não terminou: ele foi posto de volta como estava antes dela",
       "N                               1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path database = dir / (std::string(c.name) + ".fdb");
    fs::copy_file(snapshot, database);
    const auto cut = start(app::defaultSchemaDir(), database, "600:1");
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ASSERT_TRUE(fs::exists(copyOf(database)));
    if (c.between == thisProgram) {
      prepareEngineOnce();
      app::ConnectionSettings settings;
      settings.path = QString::fromStdString(database.string());
      app::Database opened(QStringLiteral("programa-aberto"));
      opened.open(settings);
      app::recordProgramStart(opened);
      opened.close();
    }
    if (c.between == olderProgram)
      isql(database, "select gen_id(INICIOS_DO_PROGRAMA, 1) from rdb$database;\ncommit;\n");
    isql(database, "delete from CAIXA_MOV where IDPEDIDO = 110;\ncommit;\n");

    const auto next = start(app::defaultSchemaDir(), database);
    ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
    EXPECT_THAT(next.output, HasSubstr("aviso=A atualização anterior do banco de dados " +
                                       database.string() + " " + c.notice))
        << next.errors;
    EXPECT_THAT(isql(database, cashOf110), HasSubstr(c.cashLeft));
    EXPECT_THAT(isql(database, "select count(*) as N from SCHEMA_PASSO where NUMERO = 600;\n"),
                HasSubstr("N                               1"));
    EXPECT_FALSE(fs::exists(copyOf(database)));
    EXPECT_FALSE(fs::exists(copyOf(database).string() + ".inicios"));
  }
}

// Yesterday's backup of the shop's database written into its file (`cp` over it: the same file,
// the same identity, fewer starts counted) after an upgrade was cut short: the copy, taken after
// the backup, holds the order written since, and the file in place does not. The next start of
// each program puts the copy back (the upgrade made again from it) and keeps the backup aside
// under a name the sentence gives, never deleting the copy; before, it kept the backup and deleted
// the copy, and the order was nowhere.
TEST(SchemaUpgradeCopy, ABackupWrittenIntoTheDatabasesFileNeverCostsTheNewerCopy) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const auto pedido = [](const fs::path&, const fs::path& folder) { return programStart(folder); };
  const auto upgradeStart = [](const fs::path& database, const fs::path&) {
    return start(app::defaultSchemaDir(), database);
  };
  const struct {
    const char* name;
    std::function<testsupport::CommandResult(const fs::path&, const fs::path&)> program;
  } cases[] = {
      {"emissor-pedido", pedido},
      {"início que atualiza", upgradeStart},
  };
  const std::string laterOrder = "select count(*) as N from PEDIDO where ID = 7001;\n";
  const std::string one = "N                               1";
  const std::string none = "N                               0";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = dir / c.name;
    fs::create_directories(base);
    const fs::path database = base / "banco.fdb";
    fs::copy_file(snapshot, database);
    // The shop's database as this version's starts leave it: identified, a start counted.
    prepareEngineOnce();
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString(database.string());
    const auto programOpened = [&] {
      app::Database opened(QStringLiteral("programa-aberto"));
      opened.open(settings);
      app::countProgramStarts(opened);
      app::recordProgramStart(opened);
      opened.close();
    };
    programOpened();
    const fs::path backup = base / "backup-de-ontem.fdb";
    fs::copy_file(database, backup);
    // The next day: a start, and an order written.
    programOpened();
    isql(database,
         "insert into PEDIDO (ID, IDCLIENTE, ID_VENDEDOR, ID_CLASSIFICACAO, IDEMPRESA, "
         "CONFIRMADA, VALOR_TOTAL) values (7001, 1, 1, 1, 1, 'S', 250);\ncommit;\n");
    const auto cut = start(app::defaultSchemaDir(), database, "600:1");
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ASSERT_TRUE(fs::exists(copyOf(database)));
    const auto fileNumber = [](const fs::path& path) {
      struct stat status {};
      return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
    };
    const auto number = fileNumber(database);
    const auto restored = testsupport::runCommand({"cp", backup.string(), database.string()});
    ASSERT_EQ(restored.exitCode, 0) << restored.errors;
    ASSERT_EQ(fileNumber(database), number);
    ASSERT_THAT(isql(database, laterOrder), HasSubstr(none));
    const fs::path folder = programFolder(base, database);

    const auto run = c.program(database, folder);
    const std::string said = run.output + run.errors;
    ASSERT_EQ(run.exitCode, 0) << said;
    const fs::path aside = database.string() + ".posto-de-lado";
    EXPECT_THAT(said, testing::ContainsRegex(
                          "A atualização anterior do banco de dados " + database.string() +
                          " não terminou, e o arquivo que estava no lugar dele é mais antigo que "
                          "a cópia de [0-9/]+ às [0-9:]+, de antes dela \\(o programa foi aberto "
                          "nele menos vezes que nela: é um backup posto no lugar\\): a cópia, que "
                          "tem o que foi feito depois dele, foi posta de volta como " +
                          database.string() +
                          ", e a atualização é feita de novo; o arquivo que estava no lugar foi "
                          "guardado como " +
                          aside.string() + " e pode ser apagado se não for preciso\\."));
    EXPECT_THAT(said, testing::Not(HasSubstr("foi apagada")));
    EXPECT_FALSE(fs::exists(copyOf(database)));
    EXPECT_FALSE(fs::exists(copyOf(database).string() + ".inicios"));
    EXPECT_THAT(isql(database, laterOrder), HasSubstr(one));
    EXPECT_THAT(isql(database, "select count(*) as N from SCHEMA_PASSO where NUMERO = 600;\n"),
                HasSubstr(one));
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_THAT(isql(aside, laterOrder), HasSubstr(none));
    std::printf("backup restaurado (%s): pedido 7001 em %s; backup guardado em %s\n", c.name,
                isql(database, laterOrder).find(one) != std::string::npos ? "banco.fdb" : "nenhum",
                aside.filename().c_str());
  }
}

// A copy goes back only over the database it was taken of. A start cut short leaves its copy and
// mark; then the file in the database's place is not that database: another shop's (made by the
// database tool, as one does to restore a shop from another machine, its start count 0 like
// every new one), a file copy of this one taken before the cut (a backup), or the database itself
// with the copy's mark gone. Each program's next start keeps the database in place as it is,
// keeps the copy aside under a name that says so (never removed) and says what it found and what
// to do. A database file deleted with its copy beside it gets the copy back; with another
// database in the folder, the copy is set aside too and the database told missing.
TEST(SchemaUpgradeCopy, ACopyGoesBackOnlyOverTheDatabaseItWasTakenOf) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const fs::path whole = dir / "inteiro.fdb";
  fs::copy_file(snapshot, whole);
  ASSERT_EQ(start(app::defaultSchemaDir(), whole).exitCode, 0);
  const std::string expected = stateOf(whole);
  // Another shop's database, as the database tool makes one: no orders.
  const fs::path otherShop = dir / "outra-loja.fdb";
  const auto made = testsupport::runCommand(
      {EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais", "--criar", otherShop.string()}, {},
      testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
  const std::string orders = "select count(*) as N from PEDIDO;\n";
  const std::string noOrders = "N                               0";

  const auto pedido = [](const fs::path& folder) { return programStart(folder); };
  const auto criabanco = [](const fs::path& folder) {
    return testsupport::runCommand(
        {EMISSOR_CREATE_DATABASE_TOOL, "--pasta", folder.string(), "--confirma-regime", "1"}, {},
        testsupport::kToolTimeOutSeconds);
  };
  const auto upgradeStart = [](const fs::path& folder) {
    return startWith(folder.parent_path() / "dados" / "banco.fdb",
                     {"--esquema", app::defaultSchemaDir().string()});
  };
  enum Placed { anotherShop, aBackup, markRemoved, deleted, deletedBesideAnother };
  const struct {
    const char* name;
    Placed placed;
    std::function<testsupport::CommandResult(const fs::path&)> program;
    const char* found;  // what the sentence says was found; empty: the copy goes back
  } cases[] = {
      {"outra loja, emissor-pedido", anotherShop, pedido,
       "ela foi tirada de outro banco de dados, não do que está no lugar"},
      {"outra loja, emissor-criabanco", anotherShop, criabanco,
       "ela foi tirada de outro banco de dados, não do que está no lugar"},
      {"outra loja, início que atualiza", anotherShop, upgradeStart,
       "ela foi tirada de outro banco de dados, não do que está no lugar"},
      {"backup deste banco", aBackup, pedido,
       "o arquivo que está no lugar não é o de que ela foi tirada (é outra cópia ou um backup "
       "deste banco de dados)"},
      {"cópia sem marca", markRemoved, pedido,
       "ela não traz a marca que diz de que banco de dados foi tirada, e o banco de dados que "
       "está no lugar abre"},
      {"banco apagado", deleted, pedido, ""},
      {"banco apagado, outro banco na pasta", deletedBesideAnother, pedido,
       "o banco de dados não está na pasta, e nela há outro banco de dados, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = dir / c.name;
    const fs::path data = base / "dados";
    fs::create_directories(data);
    const fs::path database = data / "banco.fdb";
    fs::copy_file(snapshot, database);
    const auto cut = start(app::defaultSchemaDir(), database, "600:1");
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ASSERT_TRUE(fs::exists(copyOf(database)));
    const std::uintmax_t copySize = fs::file_size(copyOf(database));
    const fs::path folder = programFolder(base, database);
    const fs::path damaged = base / "danificado.fdb";
    switch (c.placed) {
      case anotherShop:
        fs::rename(database, damaged);
        fs::copy_file(otherShop, database);
        break;
      case aBackup:
        fs::rename(database, damaged);
        fs::copy_file(snapshot, database);
        break;
      case markRemoved:
        fs::remove(copyOf(database).string() + ".inicios");
        break;
      case deleted:
        fs::remove(database);
        break;
      case deletedBesideAnother:
        fs::remove(database);
        fs::copy_file(otherShop, data / "outra-loja.fdb");
        break;
    }
    const auto run = c.program(folder);
    const std::string said = run.output + run.errors;
    EXPECT_FALSE(fs::exists(copyOf(database))) << said;
    const std::string when = "[0-9/]+ às [0-9:]+";
    if (std::string(c.found).empty()) {
      EXPECT_EQ(run.exitCode, 0) << said;
      EXPECT_THAT(said, testing::ContainsRegex(
                            "O banco de dados " + database.string() +
                            " não estava na pasta, e ao lado dele estava a cópia de " + when +
                            ", de antes de uma atualização que não terminou: ela foi posta no "
                            "lugar dele, e a atualização é feita de novo\\.\n"));
      EXPECT_EQ(stateOf(database), expected);
      continue;
    }
    const fs::path aside = copyOf(database).string() + ".posta-de-lado";
    EXPECT_TRUE(fs::exists(aside)) << said;
    EXPECT_EQ(fs::exists(aside) ? fs::file_size(aside) : 0, copySize);
    EXPECT_EQ(fs::exists(aside.string() + ".inicios"), c.placed != markRemoved);
    const bool missing = c.placed == deletedBesideAnother;
    EXPECT_THAT(
        said, HasSubstr("Ao lado do banco de dados " + database.string() + " estava a cópia de "));
    EXPECT_THAT(said, HasSubstr(", de antes de uma atualização que não terminou, mas " +
                                std::string(c.found)));
    EXPECT_THAT(
        said,
        HasSubstr(": ela não foi posta de volta e foi guardada como " + aside.string() +
                  (missing ? std::string(". Se é ela que deve voltar, feche o programa, "
                                         "renomeie-a para ")
                           : std::string(", e o banco de dados ficou como está. Se é ela "
                                         "que deve voltar, feche o programa, guarde em "
                                         "outra pasta o banco de dados que está no lugar, "
                                         "renomeie-a para ")) +
                  database.string() + " e abra o programa de novo; se não, ela pode ser apagada."));
    if (missing) {
      EXPECT_NE(run.exitCode, 0);
      EXPECT_THAT(said, HasSubstr("Banco de dados não encontrado: " + database.string()));
      EXPECT_FALSE(fs::exists(database));
      continue;
    }
    EXPECT_EQ(run.exitCode, 0) << said;
    if (c.placed == anotherShop) {
      EXPECT_THAT(isql(database, orders), HasSubstr(noOrders));
    } else {
      // The backup or the database itself, as it was: its orders, never the copy's state.
      EXPECT_THAT(isql(database, orders), testing::Not(HasSubstr(noOrders)));
    }
    // The sentence, for the closing note.
    if (c.placed == anotherShop && c.name == std::string("outra loja, emissor-pedido")) {
      for (const std::string& line : testsupport::completeLines(run.output))
        if (line.find("Ao lado do banco") != std::string::npos) std::printf("%s\n", line.c_str());
    }
  }
}

// What a start leaves beside the database is named by every later start until it is removed, not
// only by the start that left it: a copy set aside over a ruined file put in the database's place
// (each start then refused, the file not a database), and the copy a renamed database left under
// its former name. A mark whose copy is gone (a cut between their removals) goes at the next
// start.
TEST(SchemaUpgradeCopy, WhatLiesBesideTheDatabaseIsNamedAtEveryStartUntilRemoved) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const auto cutIn = [&](const fs::path& base) {
    fs::create_directories(base);
    const fs::path database = base / "banco.fdb";
    fs::copy_file(snapshot, database);
    const auto cut = start(app::defaultSchemaDir(), database, "600:1");
    EXPECT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    EXPECT_TRUE(fs::exists(copyOf(database)));
    return database;
  };
  const auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
      ++n;
    return n;
  };

  {
    SCOPED_TRACE("a ruined file in place");
    const fs::path database = cutIn(dir / "arruinado");
    // Another file (made beside before the rename: never the database's own number again).
    testsupport::writeFile(database.string() + ".ruim", std::string(8192, 'x'));
    fs::rename(database.string() + ".ruim", database);
    const fs::path folder = programFolder(dir / "arruinado", database);
    const fs::path aside = copyOf(database).string() + ".posta-de-lado";
    const std::string named = "Ao lado do banco de dados " + database.string() +
                              " está guardada a cópia " + aside.string() +
                              ", de antes de uma atualização que não terminou";
    const auto first = programStart(folder);
    EXPECT_THAT(first.output, HasSubstr("foi guardada como " + aside.string()));
    EXPECT_EQ(count(first.output, named), 0) << "said once, by the sentence of the setting aside";
    for (int later = 1; later <= 2; ++later) {
      const auto again = programStart(folder);
      EXPECT_NE(again.exitCode, 0);
      EXPECT_EQ(count(again.output, named), 1) << again.output;
      EXPECT_THAT(again.output, HasSubstr("renomeie-a para " + database.string()));
    }
    fs::remove(aside);
    fs::remove(aside.string() + ".inicios");
    EXPECT_EQ(count(programStart(folder).output, "está guardada a cópia"), 0);
  }
  {
    SCOPED_TRACE("a renamed database");
    const fs::path database = cutIn(dir / "renomeado");
    const fs::path renamed = dir / "renomeado" / "novo.fdb";
    fs::rename(database, renamed);
    const fs::path folder = programFolder(dir / "renomeado", renamed);
    for (int start = 1; start <= 2; ++start) {
      const auto run = programStart(folder);
      EXPECT_EQ(count(run.output, "Na pasta do banco de dados " + renamed.string() +
                                      " está a cópia " + copyOf(database).string() +
                                      ", de antes de uma atualização que não terminou do banco "
                                      "de dados " +
                                      database.string() + ", que não está mais na pasta."),
                1)
          << run.output << run.errors;
    }
    EXPECT_TRUE(fs::exists(copyOf(database)));
  }
  {
    SCOPED_TRACE("a mark without its copy");
    const fs::path base = dir / "marca";
    fs::create_directories(base);
    const fs::path database = base / "banco.fdb";
    fs::copy_file(snapshot, database);
    ASSERT_EQ(start(app::defaultSchemaDir(), database).exitCode, 0);
    const fs::path mark = copyOf(database).string() + ".inicios";
    testsupport::writeFile(mark, "inicios=3\n");
    const auto run = programStart(programFolder(base, database));
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_FALSE(fs::exists(mark));
  }
}

// Two starts on one machine, the second coming in between two operations of the first on its copy:
// while the first has let its database go to copy it (the second finds the first's mark without
// the copy, as it would one a cut left), and while the second, having found an old mark of no
// copy, goes for the file (the first takes its copy meanwhile). The second never removes the
// first's mark: cut after its copy, the first start's copy goes back at the next start, never set
// aside as a copy of no known database.
TEST(SchemaUpgradeCopy, AnotherStartNeverRemovesTheMarkOfACopyBeingTaken) {
  prepareEngineOnce();
  testsupport::TempDir dir;
  const struct {
    const char* name;
    app::CopyMoment at;  // the moment of one start the other comes in at
    bool oldMark;        // a mark of no copy lies there before (a cut between two removals)
  } cases[] = {
      {"o segundo olha com o banco largado pelo primeiro", app::CopyMoment::FileLetGo, false},
      {"o primeiro copia entre o olhar do segundo e o arquivo",
       app::CopyMoment::MarkWithoutCopySeen, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = dir / c.name;
    fs::create_directories(base);
    const fs::path database = base / "banco.fdb";
    fs::copy_file(templateDatabase(), database);
    const fs::path mark = copyOf(database).string() + ".inicios";
    if (c.oldMark) testsupport::writeFile(mark, "inicios=1\n");
    app::ConnectionSettings settings;
    settings.path = QString::fromStdString(database.string());
    // An upgrade start that takes its copy and is cut right after: its copy stays, not removed.
    const auto upgradeStart = [&] {
      app::Database opened(QStringLiteral("inicio-que-atualiza"));
      opened.open(settings);
      app::UpgradeCopy copy(settings, {});
      EXPECT_TRUE(copy.prepare(opened, std::chrono::steady_clock::now() + std::chrono::minutes(1)));
      opened.close();
    };
    // Any program's start: what lies beside the database, before it opens it.
    const auto programStart = [&] { app::tellWhatLiesBeside(settings, {}); };
    bool cameIn = false;
    app::setCopyMomentHookForTests([&](app::CopyMoment moment) {
      if (moment != c.at || cameIn) return;
      cameIn = true;
      if (c.at == app::CopyMoment::FileLetGo) {
        programStart();
      } else {
        upgradeStart();
      }
    });
    if (c.at == app::CopyMoment::FileLetGo) {
      upgradeStart();
    } else {
      programStart();
    }
    app::setCopyMomentHookForTests({});
    EXPECT_TRUE(cameIn);
    ASSERT_TRUE(fs::exists(copyOf(database)));
    EXPECT_TRUE(fs::exists(mark));

    std::string said;
    EXPECT_EQ(
        app::putBackLeftCopy(settings, [&](const QString& text) { said += text.toStdString(); }),
        app::LeftCopy::PutBack)
        << said;
    EXPECT_THAT(said, HasSubstr("não terminou: ele foi posto de volta como estava antes dela"));
    EXPECT_FALSE(fs::exists(copyOf(database).string() + ".posta-de-lado"));
    EXPECT_FALSE(fs::exists(mark));
  }
}

// An upgrade an earlier version cut short left a mark that holds the count of starts alone, over
// a database that has no identity yet. The count decides, as it did then: unmoved, the next start
// of a program that does not upgrade, and an upgrade start, put the copy back and upgrade again
// from it (the identity made then, the next copy's mark written whole); moved (that version's
// program opened the database since), the database is kept and the copy removed. Such a mark over
// a database that has an identity (made since by this version: not the copy's) is set aside.
TEST(SchemaUpgradeCopy, AnEarlierVersionsMarkIsJudgedByTheCount) {
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());
  const std::string dropIdentity = "drop sequence IDENTIDADE_DO_BANCO;\ncommit;\n";
  const std::string identities =
      "select count(*) as N from rdb$generators where rdb$generator_name = "
      "'IDENTIDADE_DO_BANCO';\n";

  const auto upgradeStart = [](const fs::path& database, const fs::path&) {
    return start(app::defaultSchemaDir(), database);
  };
  const auto pedido = [](const fs::path&, const fs::path& folder) { return programStart(folder); };
  // Another shop's database of that version (no identity), its count the mark's.
  const fs::path otherShop = dir / "outra-loja.fdb";
  const auto made = testsupport::runCommand(
      {EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais", "--criar", otherShop.string()}, {},
      testsupport::kToolTimeOutSeconds);
  ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
  isql(otherShop, dropIdentity);
  enum Outcome { putBack, kept, setAside };
  const struct {
    const char* name;
    bool moved;        // the earlier program counted a start on the database after the cut
    bool identified;   // the database in place has an identity
    bool anotherShop;  // another shop's database of that version was put in its place
    std::function<testsupport::CommandResult(const fs::path&, const fs::path&)> program;
    Outcome outcome;
    const char* found;  // setAside: what the sentence says was found
  } cases[] = {
      {"contagem igual, emissor-pedido", false, false, false, pedido, putBack, ""},
      {"contagem igual, início que atualiza", false, false, false, upgradeStart, putBack, ""},
      {"contagem mudou", true, false, false, pedido, kept, ""},
      {"banco com identidade", false, true, false, pedido, setAside,
       "ela não traz a marca que diz de que banco de dados foi tirada, e o banco de dados que "
       "está no lugar abre"},
      // Before, the equal count sent the other shop's database away ("foi posto de volta").
      {"outra loja, contagem igual", false, false, true, pedido, setAside,
       "ela foi tirada de outro banco de dados, não do que está no lugar"},
      {"outra loja, início que atualiza", false, false, true, upgradeStart, setAside,
       "ela foi tirada de outro banco de dados, não do que está no lugar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path base = dir / c.name;
    fs::create_directories(base);
    const fs::path database = base / "banco.fdb";
    fs::copy_file(snapshot, database);
    const auto cut = start(app::defaultSchemaDir(), database, "600:1");
    ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
    ASSERT_TRUE(fs::exists(copyOf(database)));
    // What the earlier version left: no identity in the database nor in its copy, and the count
    // alone in the mark.
    const fs::path mark = copyOf(database).string() + ".inicios";
    static const std::regex count(R"(inicios=([0-9]+))");
    std::smatch match;
    const std::string marked = testsupport::readFile(mark);
    ASSERT_TRUE(std::regex_search(marked, match, count)) << marked;
    testsupport::writeFile(mark, match[1].str());
    isql(copyOf(database), dropIdentity);
    if (!c.identified) isql(database, dropIdentity);
    if (c.moved) isql(database, "select gen_id(INICIOS_DO_PROGRAMA, 1) from rdb$database;\n");
    if (c.anotherShop) {
      fs::remove(database);
      fs::copy_file(otherShop, database);
      isql(database,
           "alter sequence INICIOS_DO_PROGRAMA restart with " + match[1].str() + ";\ncommit;\n");
    }
    const fs::path folder = programFolder(base, database);

    const auto run = c.program(database, folder);
    const std::string said = run.output + run.errors;
    EXPECT_EQ(run.exitCode, 0) << said;
    EXPECT_FALSE(fs::exists(copyOf(database))) << said;
    EXPECT_FALSE(fs::exists(mark)) << said;
    const std::string notice = "A atualização anterior do banco de dados " + database.string();
    switch (c.outcome) {
      case putBack:
        EXPECT_THAT(said, HasSubstr(notice + " não terminou: ele foi posto de volta como estava "
                                             "antes dela"));
        EXPECT_EQ(stateOf(database), expected);
        EXPECT_THAT(isql(database, identities), HasSubstr("N                               1"));
        break;
      case kept:
        EXPECT_THAT(said, HasSubstr(notice + " não terminou, mas o programa foi aberto nele "
                                             "depois dela: ele foi mantido como está"));
        EXPECT_FALSE(fs::exists(copyOf(database).string() + ".posta-de-lado"));
        break;
      case setAside:
        EXPECT_THAT(said, HasSubstr(c.found));
        EXPECT_THAT(said, testing::Not(HasSubstr("foi posto de volta")));
        EXPECT_TRUE(fs::exists(copyOf(database).string() + ".posta-de-lado"));
        if (c.anotherShop) {
          EXPECT_THAT(isql(database, "select count(*) as N from PEDIDO;\n"),
                      HasSubstr("N                               0"));
        }
        break;
    }
  }
}

// A database of a server: the copy is a gbak backup pulled into the user's cache folder while
// the steps run; a start cut short leaves it, and the next start puts it back through the server
// (what was written to the database since is undone with the cut start's steps) and upgrades.
TEST(SchemaUpgradeCopy, AServersDatabaseIsCopiedHereAndPutBackThroughTheServer) {
  if (const auto reason = FirebirdTestServer::unavailableReason()) GTEST_SKIP() << *reason;
  if (!testsupport::haveProgram("gbak")) GTEST_SKIP() << "gbak is missing (firebird3.0-utils)";
  testsupport::TempDir dir;
  const fs::path snapshot = dir / "antes600.fdb";
  makeDatabaseBeforeStep600(snapshot);
  const std::string expected = upgradedWhole(snapshot, dir.path());
  ASSERT_FALSE(expected.empty());

  FirebirdTestServer server;
  const auto started = server.start();
  if (started.cannotRun) GTEST_SKIP() << started.failure;
  ASSERT_TRUE(started.started) << started.failure;
  const fs::path file = server.folder() / "banco.fdb";
  fs::copy_file(snapshot, file);
  const std::string path = server.databasePath("banco.fdb");
  const fs::path cache = dir / "cache";
  const auto startOnServer = [&](const std::vector<std::string>& options) {
    std::vector<std::string> arguments{"env",
                                       "XDG_CACHE_HOME=" + cache.string(),
                                       EMISSOR_SCHEMA_UPGRADE_TOOL,
                                       "--senha",
                                       FirebirdTestServer::kPassword,
                                       "--esquema",
                                       app::defaultSchemaDir().string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(path);
    return testsupport::runCommand(arguments, {}, testsupport::kToolTimeOutSeconds);
  };
  const fs::path copies = cache / "emissor-nfe" / "copias";

  const auto cut = startOnServer({"--parar", "600:1"});
  ASSERT_EQ(cut.exitCode, kKilled) << cut.output << cut.errors;
  EXPECT_THAT(
      cut.output,
      HasSubstr("aviso=Cópia do banco de dados antes da atualização: " + copies.string() + "/"));
  ASSERT_TRUE(fs::exists(copies));
  // The copy and its mark, the count of the program's starts it was taken at.
  EXPECT_EQ(std::distance(fs::directory_iterator(copies), fs::directory_iterator()), 2);
  // Written after the cut: undone with it.
  const auto written =
      testsupport::runCommand({"isql-fb", "-q", "-user", FirebirdTestServer::kUser, "-password",
                               FirebirdTestServer::kPassword, path},
                              "delete from CAIXA_MOV where IDPEDIDO = 110;\ncommit;\n");
  ASSERT_EQ(written.exitCode, 0) << written.errors;

  const auto next = startOnServer({});
  ASSERT_EQ(next.exitCode, 0) << next.output << next.errors;
  EXPECT_THAT(next.output, HasSubstr("aviso=A atualização anterior do banco de dados " + path +
                                     " não terminou: ele foi posto de volta"));
  EXPECT_THAT(next.output, HasSubstr("passos=1\n"));
  EXPECT_EQ(std::distance(fs::directory_iterator(copies), fs::directory_iterator()), 0);
  server.stop();
  const std::string state = stateOf(file);
  // gbak made the file again: what Firebird numbers by itself may differ, the rest may not.
  EXPECT_EQ(catalogDifferences(state, expected), "");
}

}  // namespace
}  // namespace apptest
