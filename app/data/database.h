#pragma once
// One Firebird connection through Qt SQL (QIBASE) and the RAII transaction guard over it.
// A local path opens the file with the embedded engine; "host:path" reaches a Firebird server.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace app {

// A database or dataset failure; the message is the database client's own text.
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const QString& message);
  QString text() const { return QString::fromUtf8(what()); }
};

// A statement that lost a race with another transaction: a row it wrote was written or deleted
// meanwhile (update conflict, deadlock), a key it stored was stored first (unique key), or it
// waited for such a row past the lock time-out. Rolled back and done again, the work sees what
// the other transaction left.
class EDatabaseConflict : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// Whether `error` is such a lost race (see EDatabaseConflict).
bool isConflict(const QSqlError& error);

// The silent abort of a dataset handler that already told the user why it refused.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

// Raised by the owner's commit when a save nested in its transaction failed: everything is
// rolled back and the nested save has already shown its own message.
class ETransactionAborted : public EDatabaseError {
 public:
  ETransactionAborted();
};

struct ConnectionSettings {
  QString path;  // "/folder/DADOS.GDB" (embedded) or "host:/folder/DADOS.GDB" (server)
  QString user = QStringLiteral("SYSDBA");
  QString password;
};

// Lock and temporary folders of the embedded engine under `stateDir`, set for this process
// (FIREBIRD_LOCK, FIREBIRD_TMP) unless the environment already names them. Call before the
// first connection.
void prepareEmbeddedEngine(const std::filesystem::path& stateDir);
// The same, and when the program folder has its own "firebird.conf" (the installed program's:
// the shared server mode, so the window and the tools open one file at the same time) the engine
// reads it: a configuration root under `stateDir` with that file and the engine's own plugins and
// messages, named in FIREBIRD unless the environment already names one.
void prepareEmbeddedEngine(const std::filesystem::path& stateDir,
                           const std::filesystem::path& programDir);
// The embedded engine's memory in a process that reads a whole month in one go (the fiscal
// files' writers): each database's page cache, in pages, and the memory sorts may take before
// they go to the temporary folder, in megabytes.
struct EngineMemory {
  int cachePages = 0;
  int sortMegabytes = 0;
};
// As the function above, with this process's engine memory bounded by `memory`: the engine reads
// a configuration root of its own (boundedEngineRoot), so the window and the other tools keep
// theirs. Nothing changes when the environment already names a configuration (FIREBIRD).
void prepareEmbeddedEngine(const std::filesystem::path& stateDir,
                           const std::filesystem::path& programDir, const EngineMemory& memory);
// That root under `stateDir`, named by its settings: the firebird.conf of `programDir` (the
// engine's own when the folder has none) with `memory` in place of its page cache and sort
// memory, beside the engine's plugins and messages. Throws std::filesystem::filesystem_error when
// it cannot be written.
std::filesystem::path boundedEngineRoot(const std::filesystem::path& stateDir,
                                        const std::filesystem::path& programDir,
                                        const EngineMemory& memory);
// The settings of a program folder's "firebird.conf" (app/data/firebird.conf as built in).
std::string_view firebirdConfDoPrograma();
// Writes them as the "firebird.conf" of `programDir` when it has none: the folder the first start
// sets up lets the window and the tools open its database together. Throws
// std::filesystem::filesystem_error when the file cannot be written.
void gravaFirebirdConf(const std::filesystem::path& programDir);
// The folder the program and its tools share for the embedded engine's state, so they can
// open the same file one after the other: the user's cache folder + "emissor-nfe/firebird".
std::filesystem::path defaultEngineStateDir();

// Creates an empty database (UTF8, dialect 3) at the settings' path; throws EDatabaseError.
// Forced writes (every page write synced to disk) stay on except for throw-away databases.
void createDatabaseFile(const ConnectionSettings& settings, bool forcedWrites = true);

// The transactions this process has started and committed on every connection, those the
// driver runs for a single statement outside a guard included; tests count a routine's
// transactions with it.
struct TransactionCount {
  unsigned long started = 0;
  unsigned long committed = 0;
};
TransactionCount transactionCount();

class Transaction;

class Database {
 public:
  explicit Database(QString connectionName);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Connects with character set UTF8; throws EDatabaseError with the client's message.
  void open(const ConnectionSettings& settings);
  // Rolls back an open transaction and disconnects. Guards still alive become inert (see
  // Transaction), and the next guard opens a transaction of its own.
  void close();
  bool isOpen() const;
  const ConnectionSettings& settings() const { return settings_; }

  // A statement on this connection; it runs inside the open transaction, if any.
  QSqlQuery newQuery() const;
  // Prepares `sql` (":name" parameters), binds `parameters` in order of appearance and runs it;
  // throws EDatabaseError.
  QSqlQuery execute(const QString& sql, const std::vector<QVariant>& parameters = {}) const;

  bool inTransaction() const { return depth_ > 0; }

  // The columns of `query`, executed from statement `sql`, as the driver describes them: read
  // the first time and kept for the statement's text after that, while the connection lasts.
  // The precision and the NOT NULL of a NUMERIC column come from the catalog, read once for
  // every column of its table (the driver would run a query of its own for each such column).
  // Call forgetColumns() after changing the schema on an open connection.
  QSqlRecord columnsOf(const QString& sql, const QSqlQuery& query);
  // Forgets the columns kept and the statements kept prepared for the connection
  // (statement_cache.h).
  void forgetColumns();

 private:
  friend class Transaction;
  QString name_;
  ConnectionSettings settings_;
  std::unordered_map<QString, QSqlRecord> columns_;
  // Of each table asked about: its NUMERIC columns' catalog entries by column name.
  struct CatalogColumn {
    int precision = 0;
    int scale = 0;
    bool notNull = false;
  };
  std::unordered_map<QString, std::unordered_map<QString, CatalogColumn>> catalog_;
  const std::unordered_map<QString, CatalogColumn>& catalogOf(const QString& table);
  std::optional<QSqlRecord> describe(const QSqlQuery& query);
  int depth_ = 0;
  bool doomed_ = false;
  unsigned connection_ = 0;  // counts close(): a guard of an earlier connection is inert
  std::vector<std::function<void()>> afterCommit_;
  std::vector<std::function<void()>> afterRollback_;
  void rolledBack();
};

// Starts a transaction, or joins the one already open on the connection. Only the guard that
// started it commits or rolls back; a joined guard left without commit() dooms the outer one.
// The destructor rolls back an uncommitted transaction. Transactions (also the driver's own for
// single statements) run read committed with a lock time-out (transaction_parameters.h).
// A guard whose connection was closed while it lived is inert: its destructor does nothing and
// its commit() raises "Conexão fechada com transação aberta".
class Transaction {
 public:
  explicit Transaction(Database& database);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Owner: commits (throws ETransactionAborted when a joined guard failed, EDatabaseError when
  // the commit fails; both leave everything rolled back). Joined: marks this part as done.
  void commit();
  bool owner() const { return owner_; }
  // Runs `action` after the outermost commit succeeds; dropped on rollback.
  void afterCommit(std::function<void()> action);
  // Runs `action` when the outermost transaction is rolled back (latest registered first);
  // dropped on commit.
  void afterRollback(std::function<void()> action);

 private:
  bool inert() const { return connection_ != database_.connection_; }

  Database& database_;
  bool owner_;
  bool finished_ = false;
  unsigned connection_;
};

}  // namespace app
