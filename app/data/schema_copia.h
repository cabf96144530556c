#pragma once
// The copy of a database that a start takes before the first schema step it runs, kept until
// every step and definition is recorded and the start's connections to the file have ended, and
// put back by the next start of any program when the start that took it did not finish.
//
// A power cut inside a commit can leave pages no start reads again, and Firebird's own tools do
// not mend them: a table dropped inside a step (600), indexes dropped and made again (511), a
// step's new keys (451). Nor is a commit that ended safe from it: the engine may keep pages of a
// step's new columns in its cache after the commit returns (a cut right after 510's leaves
// "I/O error during write"), and writes them all only when its last connection to the file ends.
// What such a cut leaves is not always met by the steps that follow. So a copy whose start did not
// finish (a start that runs holds its copy locked, from before its first byte; one cut short holds
// nothing) is an unfinished upgrade: every program's start puts it back before it opens the
// database and runs the steps again from it (schema.h, openAtProgramStart), and none opens the
// half-upgraded file. Not over a database the program was started on since the copy was taken
// (another workstation, an older program): that database holds work the copy does not, so it is
// kept and the copy is removed, said in one sentence; the program counts its starts on a database
// whose upgrade is complete for this (recordProgramStart) and the copy keeps, beside it, the count
// it was taken at. Fewer starts than the copy's is an older state of the database (a backup
// written into its file): the copy is the newest there is, and goes back, the file in place kept
// beside it. No copy is removed unless the database in place is shown to hold all it held. Other
// writes between the cut and the next start (a tool of the database's own) go with the copy. No
// error removes the copy: a start that ends on one leaves it to be put back.
//
// What reaches the disk, in order, each step on the disk (the file's fsync, then its folder's)
// before the next: the copy under its partial name, the mark (the count), the copy's name; then
// the steps; then the copy's removal, then the mark's. A power loss at any point leaves a copy
// only with its mark, whole, or no copy. The mark is written with the database file held (below)
// until the copy has its name, and a start removes a mark whose copy is not there only with the
// file held: another start's fresh mark is never taken for one of no copy.
//
// A database file of this machine (the embedded engine) is copied as Firebird allows for a file
// no one holds: the start closes its connections, takes the file's lock (which an engine takes to
// open a database, so none opens it meanwhile and none has it open then: the engine has every
// page on the disk once its last connection ends), copies it page for page beside it and opens it
// again. It goes back by a rename over the file (no space, no time), again with the file to
// itself. (ALTER DATABASE BEGIN BACKUP would let others keep the file, but a cut inside that
// statement's own commit leaves the file frozen while the catalog says it is not, or the reverse,
// which no later statement undoes: the same fault as the one the copy is for.)
//
// A database of a server ("host:path") is no file of this machine: the copy is a gbak backup the
// Firebird client pulls into this user's cache folder ("gbak -b"), taken while others work, and
// goes back by "gbak -rep", which the server refuses while anyone is attached. (nbackup cannot
// serve there: it needs the file itself, and its restore refuses a file that is there.)

#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/data/database.h"

namespace app {

// What a start tells the operator about the copy: where it is, and that it was put back. Each
// notice is one sentence, in Portuguese.
using UpgradeNotice = std::function<void(const QString&)>;

// A start refused because the copy cannot be made or put back, with what to do: the disk cannot
// hold it (the message names the space it needs), its folder cannot be written, another program
// has the database open, or the disk filled during the steps.
class ESchemaCopyRefused : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// A start that found another one upgrading the same database and waited for it in vain.
class ESchemaBusy : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// The refusal of a start that waited `waited` for another start's upgrade of `path`.
ESchemaBusy anotherUpgradeRunning(const QString& path, std::chrono::seconds waited);

// Where the upgrade of the database of `settings` stands by its copy: complete (no copy), under
// way (a start that runs holds its copy) or unfinished (a start cut short left it).
enum class UpgradeCopyState { None, Running, LeftBehind };
UpgradeCopyState upgradeCopyState(const ConnectionSettings& settings);

// Waits while a start that runs holds the copy of the database of `settings`, until `until`;
// answers whether it let it go.
bool waitForRunningUpgrade(const ConnectionSettings& settings,
                           std::chrono::steady_clock::time_point until);

// Whether an engine's error `text` says the disk is full.
bool isDiskFull(const QString& text);
// The refusal of a start whose disk filled during the steps: the copy stays for the next start,
// and the message names the folder and the room to free (the margin of the room check).
ESchemaCopyRefused diskFullDuringUpgrade(const ConnectionSettings& settings);

// Where the copy of the database of `settings` is kept while it is upgraded: beside the file
// ("<file>.antes-da-atualizacao"), or for a server's database in this user's cache folder.
std::filesystem::path upgradeCopyPath(const ConnectionSettings& settings);

// For the tests: the free space the copy's disk is taken to have (nullopt: the disk's own).
void setFreeSpaceForTests(std::optional<std::uintmax_t> bytes);

// For the tests: the moments another start on this machine may come in between two operations of
// a start on the copy of a database file, handed to the hook as they come (none: nothing called).
// FileLetGo: an upgrade start closed its connection and does not hold the file yet (prepare).
// MarkWithoutCopySeen: a start found a mark whose copy is not there and does not hold the file yet.
enum class CopyMoment { FileLetGo, MarkWithoutCopySeen };
void setCopyMomentHookForTests(std::function<void(CopyMoment)> hook);

// What a start did with the copy a start that did not finish left: none there (or another
// program holds the database), put back (over an older state of the database too: that file kept
// aside as "<file>.posto-de-lado"), removed (the program was started on the database since: it is
// kept) or set aside (not of the database in its place).
enum class LeftCopy { None, PutBack, Kept, SetAside };

// For a start about to open the database of `settings`: when a copy whose start did not finish is
// there and no other program holds the database, puts it back and tells `notice`. Only over the
// database it was taken of (its identity, and its file where the system numbers files; one that
// does not open is judged by its file), or over a missing file when the folder holds no other
// database: any other copy, and one without its mark over a database that opens, is kept aside
// under "<copy>.posta-de-lado", never removed, and `notice` says what was found and what to do.
// A mark an earlier version wrote (the count alone) over a database without an identity is
// judged by the count only over a file the engine made with the copy's (another shop's database
// of that version is set aside from).
LeftCopy putBackLeftCopy(const ConnectionSettings& settings, const UpgradeNotice& notice);

// For every start of a program on the database file of `settings` (none for a server's): tells
// `notice`, a sentence each, of what lies beside it until it is removed (a copy set aside, the
// file a newer copy went back over, the copy of a database of the folder that is no longer
// there: renamed or moved), with what to do; removes a copy's mark whose copy is not there.
void tellWhatLiesBeside(const ConnectionSettings& settings, const UpgradeNotice& notice);

// Whether the database of `settings` is a file of this machine that is not there, with no copy
// beside it that a start would put in its place.
bool databaseMissing(const ConnectionSettings& settings);

// Makes the count of the program's starts on `database` where it has none, and its identity (a
// number drawn once, which the mark of each copy carries) where it has none: any start's upgrade,
// and the making of a database.
void countProgramStarts(Database& database);

// Counts one start of the program on `database` (the work it does from now on is not the copy's),
// once a copy was ever taken of it, and only when its upgrade is complete (no copy beside it).
// Nothing when the count cannot be kept.
void recordProgramStart(Database& database);

// The copy of one start: prepare() before the first step, remove(database) once every step and
// definition is recorded. A start that ends without it (an error) leaves the copy it took.
class UpgradeCopy {
 public:
  UpgradeCopy(const ConnectionSettings& settings, UpgradeNotice notice);
  ~UpgradeCopy();
  UpgradeCopy(const UpgradeCopy&) = delete;
  UpgradeCopy& operator=(const UpgradeCopy&) = delete;

  // Whether a copy whose start did not finish is there: the start has it to put back.
  bool leftBehindHere() const;
  // With the database to itself (`database`, the start's only connection, is closed meanwhile
  // and opened again): puts back a copy whose start did not finish, then takes the copy and tells
  // where it is. A database being made (no step recorded yet) gets none: it holds nothing to
  // keep. Answers false, the database opened again, when a start that runs held its copy: it was
  // waited for (until `waitUntil`, then ESchemaBusy), and the caller looks at the database again;
  // likewise once it put back a copy whose mark an earlier version wrote (the count alone).
  // Throws ESchemaCopyRefused when the folder cannot be written, the disk cannot hold the copy
  // and what the steps write, or another program holds the database (nothing changed),
  // EDatabaseError when it cannot be made.
  bool prepare(Database& database, std::chrono::steady_clock::time_point waitUntil);
  // Every step recorded: removes the copy once the engine has written every page (`database`,
  // the start's only connection to a file of this machine, is closed and opened again).
  void remove(Database& database);

 private:
  ConnectionSettings settings_;
  UpgradeNotice notice_;
  std::filesystem::path path_;
  Database* database_ = nullptr;  // the start's connection, from prepare() on
  int held_ = -1;                 // the copy's file, locked while this start has it
  bool ours_ = false;
  bool sync_ = true;  // the database's writes reach the disk at once: so do the copy's

  void remove();
};

}  // namespace app
