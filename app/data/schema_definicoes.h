#pragma once
// The definitions of the schema: each procedure, function, trigger and view of the database in a
// file of its own under db/definicoes/, named after it ("PROC_REGISTRO_50.sql"), holding its
// current text as one "CREATE OR ALTER ..." statement. The numbered steps before 650 that created
// them are their history; a numbered step never creates or alters one again, its file is changed.
//
// The start applies them after the numbered steps, under the same upgrade lock: those due, in
// one transaction that records each with the digest of its text in SCHEMA_DEFINICAO, so a start
// cut short leaves them all applied or none. A definition is due when its text changed since it
// was applied, or when its object is not in the database (a step dropped it, or the table of a
// trigger). An object comes after the ones its text names. A program
// older than the database (it lacks a step the database has) applies none: it would put back the
// texts a newer program replaced, and that one would apply its own again at each start.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/data/database.h"
#include "app/data/schema.h"

namespace app {

// The step number the definitions are reported under to a SchemaStageHook: AfterStatement k once
// the k-th definition due is applied, then Committing and Committed.
constexpr int kDefinitionsStep = 1000;

struct SchemaDefinition {
  QString name;  // the object's name, as the file's
  QString kind;  // "PROCEDURE", "FUNCTION", "TRIGGER" or "VIEW"
  QString text;  // the statement, as the file holds it
  QString digest;
  QStringList uses;  // the other definitions its text names
};

// The definitions of `schemaDir`/definicoes, each after those it uses (otherwise by name); none
// when the folder is missing. Throws EDatabaseError naming a file that is not one "CREATE OR
// ALTER" statement of the object it is named after, or definitions that use one another in turn.
std::vector<SchemaDefinition> definitionsIn(const std::filesystem::path& schemaDir);

// Whether a definition of `schemaDir` is due on `database`, for a program whose last numbered
// step is `lastStep`.
bool definitionsDue(const Database& database, const std::filesystem::path& schemaDir, int lastStep);

// Each definition applied is recorded with the version of the program that applied it. A program
// older than one that applied definitions to the database refuses to upgrade it (it would put its
// own texts back, and the newer one its own at its next start): ESchemaCopyRefused naming the
// version to install; a newer one replaces an older one's.
void refuseNewerDefinitions(const Database& database);
// The version of the newest program that applied definitions to `database` when newer than this
// one; nullopt otherwise.
std::optional<QString> newerDefinitionsVersion(const Database& database);
// The version of `definitions`: the program's version and a digest of every definition it carries
// ("4.0.0.0+1a2b3c4d5e6f"), recorded with each one applied (step 800). Any change of a file of
// db/definicoes/ gives another. A program meets definitions another build of its own version
// applied, with another text: it keeps them (applies none of its own; two such builds would put
// their own back at every start), and definitionsKeptNotice() says so.
QString definitionsVersion(const std::vector<SchemaDefinition>& definitions);
// The sentence for a start that kept the definitions another build of its version applied to
// `database`; nullopt when it kept none.
std::optional<QString> definitionsKeptNotice(const Database& database,
                                             const std::filesystem::path& schemaDir);
// For the tests: the version this program writes and compares ("4.0.0.0"; nullopt: its own).
void setProgramVersionForTests(std::optional<QString> version);

// Applies the definitions due, as described above; answers how many. Throws EDatabaseError naming
// the one that failed (none of them applied).
int applyDefinitions(Database& database, const std::filesystem::path& schemaDir, int lastStep,
                     const SchemaStageHook& stage = {});

}  // namespace app
