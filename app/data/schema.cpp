#include "app/data/schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/schema_definicoes.h"

namespace app {

namespace {

struct Step {
  int number;
  std::filesystem::path file;
};

std::vector<Step> stepsIn(const std::filesystem::path& schemaDir) {
  static const QRegularExpression name(QStringLiteral(R"(^(\d{3})_[a-z0-9_]+\.sql$)"));
  std::vector<Step> steps;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(schemaDir, error)) {
    const auto match = name.match(QString::fromStdString(entry.path().filename().string()));
    if (match.hasMatch()) steps.push_back(Step{match.captured(1).toInt(), entry.path()});
  }
  if (error) {
    throw EDatabaseError(QStringLiteral("Pasta do esquema ilegível: %1")
                             .arg(QString::fromStdString(schemaDir.string())));
  }
  std::sort(steps.begin(), steps.end(),
            [](const Step& a, const Step& b) { return a.number < b.number; });
  return steps;
}

// The statements of a step: "--" comment lines dropped, split at ";" outside quotes. A line
// "SET TERM ^ ;" makes "^" the terminator (stored procedures), "SET TERM ; ^" puts ";" back.
QStringList statementsOf(const QString& text) {
  static const QRegularExpression setTerm(QStringLiteral(R"(^\s*SET\s+TERM\s+(\S)\s*\S\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  QStringList statements;
  QString current;
  bool inQuote = false;
  QChar terminator = u';';
  for (const QString& line : text.split(u'\n')) {
    if (!inQuote && line.trimmed().startsWith(QStringLiteral("--"))) continue;
    if (const auto term = setTerm.match(line); !inQuote && term.hasMatch()) {
      terminator = term.captured(1).at(0);
      continue;
    }
    for (const QChar c : line) {
      if (c == u'\'') inQuote = !inQuote;
      if (c == terminator && !inQuote) {
        if (!current.trimmed().isEmpty()) statements << current.trimmed();
        current.clear();
      } else {
        current += c;
      }
    }
    current += u'\n';
  }
  if (!current.trimmed().isEmpty()) statements << current.trimmed();
  return statements;
}

bool tableExists(const Database& database, const QString& table) {
  QSqlQuery query = database.execute(
      QStringLiteral("select 1 from rdb$relations where rdb$relation_name = ?"), {table});
  return query.next();
}

// Rows a step changes that carry a record digest, which SQL cannot compute: read before the step
// runs, their digest is stamped again after its statements, in its transaction, where it agreed
// with the row before (a row changed outside the program stays marked as such).
struct DigestedRows {
  int step;
  const char* table;
  const char* ids;  // the IDs of the rows the step changes, read before it runs
};

constexpr DigestedRows kDigestedRows[] = {
    // The totalizers that step 452 adds the set-aside repetitions of their code into.
    {452, "REGISTRO60A",
     "select distinct ID_MANTIDO from REGISTRO_SEPARADO where PASSO = 451 and "
     "TABELA = 'REGISTRO60A' and ID_MANTIDO is not null order by 1"},
    // The totalizers that step 490 gives their own reading back.
    {490, "REGISTRO60A",
     "select distinct ID_MANTIDO from REGISTRO_SEPARADO where PASSO = 452 and "
     "TABELA = 'REGISTRO60A' and ID_MANTIDO is not null and "
     "MOTIVO like '% repetido: somado ao totalizador %' order by 1"},
    // The orders with an NF-e key whose emission step 495 fills in.
    {495, "PEDIDO",
     "select ID from PEDIDO where DATA_EMISSAO_NFE is null and "
     "char_length(trim(coalesce(CHAVE_NFE, ''))) = 44 order by 1"},
    // The same for the orders with a note of their own that step 512 brought back.
    {513, "PEDIDO",
     "select ID from PEDIDO where DATA_EMISSAO_NFE is null and "
     "char_length(trim(coalesce(CHAVE_NFE, ''))) = 44 order by 1"},
    // The totalizers that step 520 gives back the reading 490 found (corrected after 452).
    {520, "REGISTRO60A",
     "select distinct ID_MANTIDO from REGISTRO_SEPARADO where PASSO = 490 and "
     "TABELA = 'REGISTRO60A' and ID_MANTIDO is not null and "
     "MOTIVO like '% repetido com outro valor (%' order by 1"},
};

const DigestedRows* digestedRowsOf(int step) {
  for (const DigestedRows& rows : kDigestedRows) {
    if (rows.step == step) return &rows;
  }
  return nullptr;
}

// The rows of `rows` whose stored digest agrees with them now.
std::vector<int> rowsAgreeing(Database& database, const DigestedRows& rows,
                              const RecordDigest& digest, const QString& fileName) {
  std::vector<int> ids;
  QSqlQuery query = database.execute(QString::fromUtf8(rows.ids));
  while (query.next())
    ids.push_back(query.value(0).toInt());
  if (ids.empty()) return ids;
  if (!digest) {
    throw EDatabaseError(
        QStringLiteral("Passo %1: o passo muda registros com MD5 e o cálculo do MD5 não foi dado")
            .arg(fileName));
  }
  DataSetTriplet row(
      database,
      QStringLiteral("select * from %1 where ID = :pID").arg(QString::fromUtf8(rows.table)));
  std::vector<int> agreeing;
  for (const int id : ids) {
    row.Qry.params().setValue(QStringLiteral("pID"), id);
    if (!row.reopen()) continue;
    const QString stored = row.Cds.fieldByName(QStringLiteral("MD5REGISTRO")).asString().trimmed();
    if (stored == QString::fromStdString(digest(row.Cds)).trimmed()) agreeing.push_back(id);
  }
  return agreeing;
}

void stampAgain(Database& database, const DigestedRows& rows, const std::vector<int>& ids,
                const RecordDigest& digest) {
  const QString table = QString::fromUtf8(rows.table);
  DataSetTriplet row(database, QStringLiteral("select * from %1 where ID = :pID").arg(table));
  for (const int id : ids) {
    row.Qry.params().setValue(QStringLiteral("pID"), id);
    if (!row.reopen()) continue;
    database.execute(QStringLiteral("update %1 set MD5REGISTRO = ? where ID = ?").arg(table),
                     {QString::fromStdString(digest(row.Cds)), id});
  }
}

// The rows step `number` set aside, each named.
void addSetAside(const Database& database, int number, std::vector<QString>& names) {
  QSqlQuery rows = database.execute(
      QStringLiteral("select TABELA, ID_REGISTRO, MOTIVO from REGISTRO_SEPARADO where PASSO = ? "
                     "order by ID"),
      {number});
  while (rows.next()) {
    names.push_back(QStringLiteral("%1 %2: %3")
                        .arg(rows.value(0).toString().trimmed(), rows.value(1).toString(),
                             rows.value(2).toString()));
  }
}

// Relations whose pages a cut commit left: a step's transaction that was killed while Firebird
// committed its new tables keeps their pages (written outside the transaction) though the tables
// never came to be, and the next table given the same relation number cannot have its indexes
// made ("cannot create index PK_..."). Each such number is taken by a table made for the purpose
// and dropped with it, which frees the pages; a start cut short while doing so leaves those tables,
// dropped by the next.
constexpr auto kPlaceholderPrefix = "SCHEMA_VAGA_";

std::vector<int> relationsLeftByACutCommit(const Database& database) {
  std::vector<int> numbers;
  QSqlQuery pages = database.execute(QStringLiteral(
      "select distinct p.rdb$relation_id from rdb$pages p where p.rdb$relation_id is not null "
      "and not exists (select 1 from rdb$relations r where r.rdb$relation_id = p.rdb$relation_id) "
      "order by 1"));
  while (pages.next())
    numbers.push_back(pages.value(0).toInt());
  return numbers;
}

void dropPlaceholders(Database& database) {
  QStringList names;
  QSqlQuery tables =
      database.execute(QStringLiteral("select trim(rdb$relation_name) from rdb$relations "
                                      "where rdb$relation_name starting with ?"),
                       {QString::fromUtf8(kPlaceholderPrefix)});
  while (tables.next())
    names << tables.value(0).toString();
  // One at a time and only while it is there: another run of the tool may be dropping them too.
  for (const QString& name : names) {
    Transaction transaction(database);
    database.execute(QStringLiteral("execute block as begin if (exists(select 1 from "
                                    "rdb$relations where rdb$relation_name = '%1')) then "
                                    "execute statement 'drop table %1'; end")
                         .arg(name));
    transaction.commit();
  }
}

// Whether every step of `steps` is recorded: then no table is to be made and the pages need no
// freeing now (the next upgrade frees them before its first table).
bool everyStepRecorded(const Database& database, const std::vector<Step>& steps) {
  if (!tableExists(database, QStringLiteral("SCHEMA_PASSO"))) return false;
  std::set<int> recorded;
  QSqlQuery rows = database.execute(QStringLiteral("select NUMERO from SCHEMA_PASSO"));
  while (rows.next())
    recorded.insert(rows.value(0).toInt());
  return std::all_of(steps.begin(), steps.end(),
                     [&](const Step& step) { return recorded.count(step.number) != 0; });
}

void freeRelationsLeftByACutCommit(Database& database, bool upgrading) {
  dropPlaceholders(database);
  if (!upgrading) return;
  const std::vector<int> left = relationsLeftByACutCommit(database);
  if (left.empty()) return;
  // The cut transaction's move of the relation counter was undone, so the next tables take the
  // numbers it had taken, in order; a few more than the numbers left is the most this needs.
  const int last = left.back();
  for (int i = 1; i <= static_cast<int>(left.size()) + 16; ++i) {
    const QString name = QStringLiteral("%1%2").arg(QString::fromUtf8(kPlaceholderPrefix)).arg(i);
    Transaction transaction(database);
    database.execute(QStringLiteral("create table %1 (ID integer)").arg(name));
    transaction.commit();
    QSqlQuery number = database.execute(
        QStringLiteral("select rdb$relation_id from rdb$relations where rdb$relation_name = ?"),
        {name});
    if (!number.next() || number.value(0).toInt() >= last) break;
  }
  dropPlaceholders(database);
}

// SCHEMA_PASSO, and its column NOMEADO on a database made before it: 'N' while the rows the step
// set aside wait to be named (a step recorded before the column came was named when it ran).
void ensureStepTable(Database& database) {
  if (!tableExists(database, QStringLiteral("SCHEMA_PASSO"))) {
    Transaction transaction(database);
    database.execute(QStringLiteral(
        "create table SCHEMA_PASSO (NUMERO integer not null primary key, "
        "ARQUIVO varchar(100) not null, APLICADO_EM timestamp default current_timestamp, "
        "NOMEADO char(1))"));
    transaction.commit();
    return;
  }
  if (!database
           .execute(QStringLiteral("select 1 from rdb$relation_fields where rdb$relation_name = "
                                   "'SCHEMA_PASSO' and rdb$field_name = 'NOMEADO'"))
           .next()) {
    Transaction transaction(database);
    database.execute(QStringLiteral("alter table SCHEMA_PASSO add NOMEADO char(1)"));
    transaction.commit();
  }
}

void stop(const SchemaStageHook& hook, int step, SchemaStage::Point point, int statement = 0) {
  if (hook) hook(SchemaStage{step, point, statement});
}

// A step that mends what another did runs in that step's transaction, right after it, when the
// database has run neither: a start cut short between them never leaves the mended step's work
// alone on disk. It runs in its own turn when the step it mends is already recorded.
struct MendingStep {
  int step;
  int mends;
};

constexpr MendingStep kMendingSteps[] = {
    // The money and the totalizers of the copies that 452 counted twice, counted once.
    {490, 452},
    // The regime of a company taken only from the notes it issued that tell it.
    {610, 531},
    // A stored 0 or 2 kept as the company had it.
    {635, 610},
    // The money of the orders that had copies moved in one go: each order given its own, that
    // counted with what it sold on credit, then by the one rule of a repeated payment.
    {520, 512},
    {625, 520},
    {640, 625},
    // The margin an interstate ST was charged at before 783, kept as the row's adjusted one.
    {851, 783},
    // The same, for the rows of a state that is one company's own and another's destination.
    {852, 783},
};

// The steps of `steps` not recorded that run in the transaction of `first` (itself first), in
// number order.
std::vector<const Step*> stepsRunWith(const Step& first, const std::vector<Step>& steps,
                                      const std::set<int>& recorded) {
  std::vector<const Step*> group{&first};
  std::set<int> numbers{first.number};
  for (const Step& step : steps) {
    if (recorded.count(step.number) != 0 || numbers.count(step.number) != 0) continue;
    for (const MendingStep& mending : kMendingSteps) {
      if (mending.step == step.number && numbers.count(mending.mends) != 0) {
        group.push_back(&step);
        numbers.insert(step.number);
      }
    }
  }
  return group;
}

// The row whose lock is the one upgrade of a database at a time: its table and its row are made
// by the first start that needs them, after freeing the pages a cut commit left (in a database
// of a version before the lock, its table is the first the start makes). Two starts making them
// at once: the one that loses tries again and finds them made. Tried for a minute at most (`wait`
// when shorter), then refused with a sentence that says what to do.
void ensureUpgradeRow(Database& database, std::chrono::seconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + std::min(wait, std::chrono::seconds(60));
  for (;;) {
    try {
      if (!tableExists(database, QStringLiteral("SCHEMA_ATUALIZACAO"))) {
        freeRelationsLeftByACutCommit(database, true);
        Transaction transaction(database);
        database.execute(
            QStringLiteral("create table SCHEMA_ATUALIZACAO (ID integer not null primary key)"));
        transaction.commit();
      }
      Transaction transaction(database);
      database.execute(QStringLiteral(
          "insert into SCHEMA_ATUALIZACAO (ID) select 1 from rdb$database where not exists "
          "(select 1 from SCHEMA_ATUALIZACAO where ID = 1)"));
      transaction.commit();
      return;
    } catch (const EDatabaseError&) {
      if (std::chrono::steady_clock::now() >= deadline) {
        throw ESchemaBusy(
            QStringLiteral("Não foi possível preparar a atualização deste banco de dados (%1): "
                           "outra estação pode estar com ele aberto. Feche o programa nas outras "
                           "estações e abra-o de novo.")
                .arg(database.settings().path));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
}

// The lock of the upgrade, on a connection of its own, from before the first step until the last:
// the row of SCHEMA_ATUALIZACAO updated in a transaction never committed, so a start that ends or
// is killed lets it go at once. Another start waits for it (each try as long as the lock
// time-out, tried again until `wait` has passed; `stage` is told after the first) and then stops
// with ESchemaBusy, naming how long it waited: a try may outlast `wait`.
class UpgradeLock {
 public:
  UpgradeLock(Database& database, std::chrono::seconds wait, const SchemaStageHook& stage)
      : connection_(QStringLiteral("emissor-atualizacao-esquema")) {
    ensureUpgradeRow(database, wait);
    connection_.open(database.settings());
    const auto start = std::chrono::steady_clock::now();
    for (bool waiting = false;; waiting = true) {
      transaction_ = std::make_unique<Transaction>(connection_);
      try {
        // An update of the row, undone at the end, locks it until then.
        connection_.execute(QStringLiteral("update SCHEMA_ATUALIZACAO set ID = ID where ID = 1"));
        return;
      } catch (const EDatabaseConflict&) {
        transaction_.reset();
        if (!waiting) stop(stage, 0, SchemaStage::WaitingForAnother);
        const auto waited =
            std::chrono::ceil<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        if (waited >= wait) throw anotherUpgradeRunning(database.settings().path, waited);
      }
    }
  }

 private:
  Database connection_;
  std::unique_ptr<Transaction> transaction_;  // rolled back before connection_ closes
};

}  // namespace

std::filesystem::path defaultSchemaDir() {
  return EMISSOR_SCHEMA_DIR_DEFAULT;
}

namespace {

// Whether the start has anything to do to the schema (a step to run, a definition to apply, the
// copy a start that did not finish left to put back): then it takes the upgrade's lock and the
// copy of the database first.
bool upgradePending(Database& database, const std::filesystem::path& schemaDir,
                    const std::vector<Step>& steps, const UpgradeCopy& copy) {
  return !everyStepRecorded(database, steps) || copy.leftBehindHere() ||
         definitionsDue(database, schemaDir, steps.back().number);
}

void runSteps(Database& database, const std::filesystem::path& schemaDir,
              const std::vector<Step>& steps, std::vector<QString>* setAside,
              const RecordDigest& recordDigest, const SchemaStageHook& stage, bool locked,
              std::vector<int>& applied);

// The upgrade of applySchema() on the database as it is: lock, copy, steps, the copy removed.
int applySteps(Database& database, const std::filesystem::path& schemaDir,
               const std::vector<Step>& steps, std::vector<QString>* setAside,
               const RecordDigest& recordDigest, const SchemaStageHook& stage,
               std::chrono::seconds waitForAnotherUpgrade, UpgradeCopy& copy) {
  std::vector<int> applied;
  // Whatever another start was doing to the schema, it finished before what follows reads it.
  // A database a newer program upgraded is not upgraded by this one: refused before any copy.
  refuseNewerDefinitions(database);
  std::optional<UpgradeLock> lock;
  const auto waitUntil = std::chrono::steady_clock::now() + waitForAnotherUpgrade;
  if (upgradePending(database, schemaDir, steps, copy)) {
    for (;;) {
      lock.emplace(database, waitForAnotherUpgrade, stage);
      if (!upgradePending(database, schemaDir, steps, copy)) break;
      // The copy wants the database to itself: the lock is let go meanwhile and taken again.
      lock.reset();
      const bool taken = copy.prepare(database, waitUntil);
      lock.emplace(database, waitForAnotherUpgrade, stage);
      if (taken) break;
      // Another start upgraded meanwhile: what it left is looked at again.
      lock.reset();
    }
  }
  try {
    runSteps(database, schemaDir, steps, setAside, recordDigest, stage, lock.has_value(), applied);
  } catch (const EDatabaseError& error) {
    // A full disk is told as such; the copy stays for the next start, which puts it back.
    if (isDiskFull(error.text())) throw diskFullDuringUpgrade(database.settings());
    throw;
  }
  lock.reset();
  copy.remove(database);
  return static_cast<int>(applied.size());
}

// The steps not recorded and the definitions due, under the lock when `locked`; `applied` gets
// the numbers of the steps run.
void runSteps(Database& database, const std::filesystem::path& schemaDir,
              const std::vector<Step>& steps, std::vector<QString>* setAside,
              const RecordDigest& recordDigest, const SchemaStageHook& stage, bool locked,
              std::vector<int>& applied) {
  freeRelationsLeftByACutCommit(database, !everyStepRecorded(database, steps));
  ensureStepTable(database);
  if (locked) countProgramStarts(database);
  std::set<int> recorded;
  {
    QSqlQuery rows = database.execute(QStringLiteral("select NUMERO from SCHEMA_PASSO"));
    while (rows.next())
      recorded.insert(rows.value(0).toInt());
  }
  for (const Step& first : steps) {
    if (recorded.count(first.number) != 0) continue;
    const std::vector<const Step*> group = stepsRunWith(first, steps, recorded);
    Transaction transaction(database);
    for (const Step* step : group) {
      const QString fileName = QString::fromStdString(step->file.filename().string());
      QFile file(QString::fromStdString(step->file.string()));
      if (!file.open(QIODevice::ReadOnly)) {
        throw EDatabaseError(QStringLiteral("Passo %1 ilegível").arg(fileName));
      }
      const QString text = QString::fromUtf8(file.readAll());
      const DigestedRows* digested = digestedRowsOf(step->number);
      const std::vector<int> agreeing =
          digested == nullptr ? std::vector<int>()
                              : rowsAgreeing(database, *digested, recordDigest, fileName);
      int count = 0;
      for (const QString& statement : statementsOf(text)) {
        // Run as written, not prepared: ":name" in a procedure body is a variable, not a parameter.
        QSqlQuery query = database.newQuery();
        if (!query.exec(statement)) {
          const QSqlError error = query.lastError();
          throw EDatabaseError(
              QStringLiteral("Passo %1: %2\n%3")
                  .arg(fileName,
                       error.databaseText().isEmpty() ? error.text() : error.databaseText(),
                       statement));
        }
        stop(stage, step->number, SchemaStage::AfterStatement, ++count);
      }
      if (digested != nullptr) stampAgain(database, *digested, agreeing, recordDigest);
      // Recorded in the step's own transaction: a step is recorded exactly when it is there whole.
      database.execute(
          QStringLiteral("insert into SCHEMA_PASSO (NUMERO, ARQUIVO, NOMEADO) values (?, ?, 'N')"),
          {step->number, fileName});
    }
    for (const Step* step : group)
      stop(stage, step->number, SchemaStage::Committing);
    transaction.commit();
    for (const Step* step : group) {
      stop(stage, step->number, SchemaStage::Committed);
      recorded.insert(step->number);
      applied.push_back(step->number);
    }
  }
  // The procedures, functions, triggers and views, after the steps and under the same lock.
  applyDefinitions(database, schemaDir, steps.back().number, stage);
  // Named once every step ran (a later step may bring a row back or set it aside again), with
  // those of the steps of an earlier start that stopped before naming them.
  if (setAside != nullptr && tableExists(database, QStringLiteral("REGISTRO_SEPARADO"))) {
    QSqlQuery unnamed = database.execute(
        QStringLiteral("select NUMERO from SCHEMA_PASSO where NOMEADO = 'N' order by NUMERO"));
    std::vector<int> numbers;
    while (unnamed.next())
      numbers.push_back(unnamed.value(0).toInt());
    for (const int number : numbers)
      addSetAside(database, number, *setAside);
  }
  if (!applied.empty()) database.forgetColumns();
}

// The upgrade a start cut short left unfinished (its copy beside the database), finished by a start
// of any program before it opens the database: the copy put back and the steps run, as the upgrade
// start does, on a connection of its own. Throws EUpgradeUnfinished with what to do when it cannot.
void finishUpgrade(const ConnectionSettings& settings, const std::filesystem::path& schemaDir,
                   const RecordDigest& recordDigest, const UpgradeNotice& notice,
                   std::chrono::steady_clock::time_point waitUntil) {
  const auto unfinished = [&](const QString& reason) {
    return EUpgradeUnfinished(
        QStringLiteral("A atualização anterior do banco de dados %1 não terminou, e o programa "
                       "não o abre assim: %2")
            .arg(settings.path, reason));
  };
  try {
    // A copy set aside is not of the database in its place: that one is opened as it is, as by a
    // start that found no copy.
    if (putBackLeftCopy(settings, notice) == LeftCopy::SetAside) return;
    if (upgradeCopyState(settings) == UpgradeCopyState::LeftBehind) {
      throw unfinished(QStringLiteral(
          "a cópia de antes dela não pôde ser posta de volta porque outro programa está com o "
          "banco aberto. Feche o programa nas outras estações e abra-o de novo: ele termina a "
          "atualização."));
    }
    Database upgrade(QStringLiteral("emissor-termina-atualizacao"));
    upgrade.open(settings);
    const auto left =
        std::chrono::ceil<std::chrono::seconds>(waitUntil - std::chrono::steady_clock::now());
    applySchema(upgrade, schemaDir, nullptr, recordDigest, {},
                std::max(left, std::chrono::seconds(1)), notice);
    upgrade.close();
  } catch (const ESchemaCopyRefused&) {
    throw;
  } catch (const ESchemaBusy&) {
    throw;
  } catch (const EUpgradeUnfinished&) {
    throw;
  } catch (const EDatabaseError& error) {
    throw unfinished(
        QStringLiteral("terminá-la falhou (%1). A cópia de antes dela continua ao lado do banco; "
                       "corrija o que a mensagem diz e abra o programa de novo, ou rode "
                       "emissor-criabanco --pasta com a pasta do programa para ver o erro "
                       "inteiro.")
            .arg(error.text().section(u'\n', 0, 0)));
  }
}

}  // namespace

int applySchema(Database& database, const std::filesystem::path& schemaDir,
                std::vector<QString>* setAside, const RecordDigest& recordDigest,
                const SchemaStageHook& stage, std::chrono::seconds waitForAnotherUpgrade,
                const UpgradeNotice& notice) {
  const std::vector<Step> steps = stepsIn(schemaDir);
  if (steps.empty()) {
    throw EDatabaseError(QStringLiteral("Nenhum passo de esquema em %1")
                             .arg(QString::fromStdString(schemaDir.string())));
  }
  UpgradeCopy copy(database.settings(), notice);
  const int applied = applySteps(database, schemaDir, steps, setAside, recordDigest, stage,
                                 waitForAnotherUpgrade, copy);
  if (notice) {
    if (const auto kept = definitionsKeptNotice(database, schemaDir)) notice(*kept);
  }
  return applied;
}

void openAtProgramStart(Database& database, const ConnectionSettings& settings,
                        const std::filesystem::path& schemaDir, const RecordDigest& recordDigest,
                        const UpgradeNotice& notice, bool countsAsAStart,
                        std::chrono::seconds waitForAnotherUpgrade) {
  const auto began = std::chrono::steady_clock::now();
  const auto waitUntil = began + waitForAnotherUpgrade;
  // Said at every start until the operator removes it, before anything is put back or set aside
  // by this one (which says so itself) and before a database that does not open is refused.
  tellWhatLiesBeside(settings, notice);
  const auto refusedWaiting = [&] {
    return anotherUpgradeRunning(settings.path, std::chrono::ceil<std::chrono::seconds>(
                                                    std::chrono::steady_clock::now() - began));
  };
  for (;;) {
    switch (upgradeCopyState(settings)) {
      case UpgradeCopyState::Running:
        if (!waitForRunningUpgrade(settings, waitUntil)) throw refusedWaiting();
        continue;
      case UpgradeCopyState::LeftBehind:
        finishUpgrade(settings, schemaDir, recordDigest, notice, waitUntil);
        continue;
      case UpgradeCopyState::None:
        break;
    }
    // Told as such, not as the engine's failure to open it (a copy that was beside it is set
    // aside by now, said to `notice`).
    if (databaseMissing(settings)) {
      throw EDatabaseMissing(
          QStringLiteral("Banco de dados não encontrado: %1.").arg(settings.path));
    }
    database.open(settings);
    // A start that took its copy between the look above and the opening: the database is
    // half-upgraded until it ends, so it is closed and the start waited for.
    if (upgradeCopyState(settings) == UpgradeCopyState::None) break;
    database.close();
    if (std::chrono::steady_clock::now() >= waitUntil) throw refusedWaiting();
  }
  if (countsAsAStart) recordProgramStart(database);
}

void markSetAsideNamed(Database& database) {
  Transaction transaction(database);
  database.execute(QStringLiteral("update SCHEMA_PASSO set NOMEADO = 'S' where NOMEADO = 'N'"));
  transaction.commit();
}

void insertStartupData(Database& database) {
  Transaction transaction(database);
  if (!database.execute(QStringLiteral("select 1 from EMPRESA where ID = ?"), {1}).next()) {
    database.execute(
        QStringLiteral("insert into EMPRESA (ID, RAZAO_SOCIAL, FANTASIA, UF, CRT, COD_ASSIN, "
                       "PERFIL_PAFECF) values (?, ?, ?, ?, ?, ?, ?)"),
        {1, QStringLiteral("EMPRESA DE DEMONSTRAÇÃO"), QStringLiteral("DEMONSTRAÇÃO"),
         QStringLiteral("SP"), 1, 0, QStringLiteral("V")});
    // Company 1 holds the first key of the generator.
    database.execute(QStringLiteral("select gen_id(EMPRESA_ID, 1) from rdb$database")).next();
  }
  if (!database.execute(QStringLiteral("select 1 from CONFIG where ID_EMPRESA = ?"), {1}).next()) {
    const QString yes = QStringLiteral("T");
    // Libraries 4, 3, 2, 4: the certificate from the store by its serial number, libcurl and
    // our signer (the OpenSSL choice 1 reads certificates from a named file only).
    database.execute(
        QStringLiteral(
            "insert into CONFIG (ID_EMPRESA, CADASTRAR_CHEQUES, COMISSAO_INTEGRAL_SEG, "
            "COMISSAO_INTEGRAL_TER, COMISSAO_INTEGRAL_QUA, COMISSAO_INTEGRAL_QUI, "
            "COMISSAO_INTEGRAL_SEX, COMISSAO_INTEGRAL_SAB, COMISSAO_INTEGRAL_DOM, "
            "CONTROLAR_ESTCOMP, PED_EDITAR_CLI, NFE_VERSAODF, NFE_WS_UF, "
            "NFE_WS_AMBIENTE, SSLLIB, CRYPTLIB, HTTPLIB, XMLSIGNLIB, SSLTYPE, "
            "EXIBEERROSCHEMA, NFE_FORMA_EMISS, TIPODOC_PADRAO) values (?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {1,
         QStringLiteral("N"),
         yes,
         yes,
         yes,
         yes,
         yes,
         yes,
         yes,
         QStringLiteral("S"),
         QStringLiteral("S"),
         3,
         QStringLiteral("SP"),
         1,
         4,
         3,
         2,
         4,
         0,
         QStringLiteral("S"),
         1,
         0});
  }
  transaction.commit();
}

void insertFirstNoteRecords(Database& database) {
  Transaction transaction(database);
  const auto free = [&](const char* table, int id) {
    return !database
                .execute(QStringLiteral("select 1 from %1 where ID = ?").arg(QLatin1String(table)),
                         {id})
                .next();
  };
  // Each generator moves past the key taken, so the registers' next key is free.
  const auto advance = [&](const char* generator) {
    database
        .execute(
            QStringLiteral("select gen_id(%1, 1) from rdb$database").arg(QLatin1String(generator)))
        .next();
  };
  if (free("FUNCIONARIO", 1)) {
    database.execute(QStringLiteral("insert into FUNCIONARIO (ID, NOME, ATIVO, COMISSAO, "
                                    "PERC_COMISSAO, TIPO) values (1, ?, 'T', 'N', 0, 0)"),
                     {QStringLiteral("VENDEDOR")});
    advance("FUNCIONARIO_ID");
  }
  if (free("CLASSIFICACAO", 1)) {
    database.execute(
        QStringLiteral("insert into CLASSIFICACAO (ID, DESCRICAO, TIPO, TIPO_MOVIMENTO, "
                       "BAIXAR_ESTOQUE, GERAR_MOVIMENTO, MODELO, SERIE, DEVOLUCAO, "
                       "APROPRIAR_ICMS_AP, NATOP, CFOP, EXIBE_LISTA) values (1, ?, 0, 1, 'S', "
                       "'S', '55', '1', 'N', 'N', ?, ?, 'N')"),
        {QStringLiteral("VENDA DE MERCADORIAS"), QStringLiteral("VENDA DE MERCADORIAS"),
         QStringLiteral("5102")});
    advance("CLASSIFICACAO_ID");
  }
  const struct {
    int id;
    const char* descricao;
    int tipo;       // 0 at sight, 1 in instalments
    int documento;  // the document kind: 0 cash, 4 carnê (store credit)
    const char* gerarConta;
    const char* prazos;
    int parcelas;
  } formas[] = {{1, "DINHEIRO", 0, 0, "N", "0", 1}, {2, "A PRAZO", 1, 4, "S", "30/60/90", 3}};
  for (const auto& forma : formas) {
    if (!free("FORMA_PAGTO", forma.id)) continue;
    database.execute(
        QStringLiteral("insert into FORMA_PAGTO (ID, DESCRICAO, TIPO_PAGTO, TIPO_DOCUMENTO, "
                       "GERAR_CONTA, MOVIMENO_CAIXA, ATIVO, FORMA_PAGTO, QUANT_PAGTOS) values "
                       "(?, ?, ?, ?, ?, 'S', 'T', ?, ?)"),
        {forma.id, QString::fromUtf8(forma.descricao), forma.tipo, forma.documento,
         QString::fromUtf8(forma.gerarConta), QString::fromUtf8(forma.prazos), forma.parcelas});
    advance("FORMA_PAGTO_ID");
  }
  database.execute(
      QStringLiteral("update CONFIG set VENDEDOR_PADRAO = coalesce(VENDEDOR_PADRAO, 1), "
                     "CLASSIFICA_PADRAO = coalesce(CLASSIFICA_PADRAO, 1), "
                     "CLASSIFICA_NFCE = coalesce(CLASSIFICA_NFCE, 1), "
                     "FORMAPAG_PADRAO = coalesce(FORMAPAG_PADRAO, 1) where ID_EMPRESA = 1"));
  transaction.commit();
}

void createDatabase(const ConnectionSettings& settings, const std::filesystem::path& schemaDir,
                    CreateOptions options) {
  createDatabaseFile(settings, options.forcedWrites);
  Database database(QStringLiteral("emissor-criacao"));
  database.open(settings);
  applySchema(database, schemaDir);
  if (options.withStartupData) insertStartupData(database);
  if (options.withStartupData && options.withFirstNoteRecords) insertFirstNoteRecords(database);
  database.close();
}

}  // namespace app
