#pragma once
// The database schema: the numbered steps of db/ ("010_cadastros.sql"...), each applied once in
// its own transaction and recorded in SCHEMA_PASSO, so running them again changes nothing.

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "app/data/schema_copia.h"

namespace app {

class ClientDataSet;

// The db/ folder of the source tree this program was built from.
std::filesystem::path defaultSchemaDir();

// The record digest (MD5REGISTRO) of a dataset's current row, as the program stamps it.
using RecordDigest = std::function<std::string(ClientDataSet&)>;

// Where the schema runner is in a step, for the tests that stop it there as a power cut would.
// WaitingForAnother (step 0): the start found another one upgrading the database (its first try
// to take the upgrade timed out) and waits on.
struct SchemaStage {
  enum Point { AfterStatement, Committing, Committed, WaitingForAnother };
  int step;
  Point point;
  int statement;  // AfterStatement: 1 for the step's first statement
};
using SchemaStageHook = std::function<void(const SchemaStage&)>;

// Applies the steps of `schemaDir` not yet recorded, in number order, then the definitions due
// (schema_definicoes.h); answers how many steps ran.
// Throws EDatabaseError naming the step and the statement that failed (that step rolled back).
// Each step is recorded in its own transaction, so a start cut short leaves it whole or absent
// (a step that mends another, when the database has run neither, runs and is recorded in that
// step's transaction, right after it); the pages a commit cut short leaves behind are freed first.
// One start upgrades a database at a time: a start that finds another one upgrading it waits for
// it to end, up to `waitForAnotherUpgrade` (each try as long as the lock time-out), then throws
// ESchemaBusy saying how long it waited (two starts on one machine: the second waits for the
// first's copy, then goes on with the database it left). A step that adds a
// key moves the rows that break it into REGISTRO_SEPARADO first; when `setAside` is given, each row
// set aside by a step not yet named (applied now, or by a start that stopped before naming them) is
// named in it ("TABLE id: reason"), until markSetAsideNamed(). A step that changes rows carrying a
// record digest has it stamped again with `recordDigest`, in its transaction; without one, such
// a step fails when it has rows to change. `stage` is called at each point of a step.
// Before its first step the start copies the database (schema_copia.h), telling `notice` where the
// copy is, and removes it once every step and definition is recorded (never on an error: the next
// start puts it back; a full disk is refused as ESchemaCopyRefused naming the room); a start that
// finds the copy of a start that did not finish puts it back first, says so to `notice`, and runs
// the steps again from it. `database` is the start's only connection to the file: it is closed
// while the copy is made and opened again.
int applySchema(Database& database, const std::filesystem::path& schemaDir,
                std::vector<QString>* setAside = nullptr, const RecordDigest& recordDigest = {},
                const SchemaStageHook& stage = {},
                std::chrono::seconds waitForAnotherUpgrade = std::chrono::minutes(10),
                const UpgradeNotice& notice = {});

// A program's start refused because the upgrade a start cut short left cannot be finished now;
// the message says what to do.
class EUpgradeUnfinished : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A program's start on a database file of this machine that is not there (nor a copy to put in
// its place).
class EDatabaseMissing : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// How every program opens its database at its start (the window, the headless drivers, the
// database tool): an upgrade a start cut short left unfinished (its copy beside the database, held
// by none) is finished first, as applySchema() does it: the copy put back and the steps of
// `schemaDir` run again, telling `notice`; an upgrade under way is waited for, up to
// `waitForAnotherUpgrade`. Only then is `database` opened, and counted as a start on a database
// whose upgrade is complete (recordProgramStart) when `countsAsAStart`. Throws ESchemaBusy,
// ESchemaCopyRefused or EUpgradeUnfinished (what to do, in Portuguese) when it cannot finish the
// upgrade, the engine's EDatabaseError when the database does not open.
void openAtProgramStart(Database& database, const ConnectionSettings& settings,
                        const std::filesystem::path& schemaDir, const RecordDigest& recordDigest,
                        const UpgradeNotice& notice, bool countsAsAStart,
                        std::chrono::seconds waitForAnotherUpgrade = std::chrono::minutes(10));

// Records that the rows set aside that applySchema() named have been shown to the operator.
void markSetAsideNamed(Database& database);

// The least data the start-up needs: company 1 and its configuration row (only when missing). The
// configuration names the security libraries that work with the certificate store beside the
// program, the homologation environment and the schema's reasons in a refused note's message.
void insertStartupData(Database& database);

// What the first order and note need besides the reference tables of the schema: the seller
// "VENDEDOR", the order classification "VENDA DE MERCADORIAS" (CFOP 5102/6102) and the payment
// methods "DINHEIRO" and "A PRAZO" (30/60/90), each only when its key is free, named as the
// configuration's defaults of company 1 when those are empty.
void insertFirstNoteRecords(Database& database);

struct CreateOptions {
  bool withStartupData = true;
  bool forcedWrites = true;           // off only for throw-away databases (tests)
  bool withFirstNoteRecords = false;  // insertFirstNoteRecords too (with the start-up data)
};

// Creates the database file, applies the schema and, when asked, the start-up data.
void createDatabase(const ConnectionSettings& settings, const std::filesystem::path& schemaDir,
                    CreateOptions options = {});

}  // namespace app
