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
// The version of the definitions: a number kept beside them in db/definicoes/VERSAO ("versao=7"),
// which the developer who changes any of them raises, and the digest of their texts. The file
// also holds the digest of the definitions that number stands for ("digesto=..."), which the tests
// compare with the files' (scripts/versao-definicoes.sh writes both). Each definition applied is
// recorded with the number and the digest of the definitions it came with (step 800); the
// database's version is the highest number recorded. A start applies its definitions as due when
// the database's number is lower than its own, or none is recorded, or both are the same with the
// same digest; it keeps the database's (applies none) when the number there is higher (a newer
// build's: an older one must not put its texts back), or the same with another digest (a build
// from a tree not committed, a hand edit: the two would put their own back at every start), and
// definitionsKeptNotice() says so.
struct DefinitionsVersion {
  int number = 0;
  QString digest;  // SHA-256, in hexadecimal
};
// The number and digest db/definicoes/VERSAO of `schemaDir` gives; number 0 and no digest when
// there is no such file. Throws EDatabaseError naming a file without a number.
DefinitionsVersion definitionsVersionFile(const std::filesystem::path& schemaDir);
// The digest of `definitions`: SHA-256 over a line "NAME DIGEST" for each, by name.
QString definitionsDigest(const std::vector<SchemaDefinition>& definitions);
// The sentence for a start that kept the definitions of `database`; nullopt when it kept none.
std::optional<QString> definitionsKeptNotice(const Database& database,
                                             const std::filesystem::path& schemaDir);
// For the tests: the version this program writes and compares ("4.0.0.0"; nullopt: its own).
void setProgramVersionForTests(std::optional<QString> version);

// Applies the definitions due, as described above; answers how many. Throws EDatabaseError naming
// the one that failed (none of them applied).
int applyDefinitions(Database& database, const std::filesystem::path& schemaDir, int lastStep,
                     const SchemaStageHook& stage = {});

}  // namespace app
