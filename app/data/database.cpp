/*
 * Connects to Firebird through Qt's QIBASE driver, and stands between that driver and the client
 * library so that transactions start with this program's parameters and are counted. A Database
 * holds one named connection; the Transaction guards over it share its depth, its doomed flag and
 * its lists of deferred actions, and the outermost guard alone commits or rolls back. Column
 * descriptions come from the client's describe call, completed from the catalog, and stay in maps
 * until close() or forgetColumns(). The engine functions work through folders and environment
 * variables, so they have to run before the first connection.
 */
#include "app/data/database.h"

#include "app/data/client_calls.h"
#include "app/data/statement_cache.h"
#include "app/data/transaction_parameters.h"
#include "fiscal/base/files/file_util.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStandardPaths>
#include <QVariant>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The three calls of the Firebird client used to create a database file (the QIBASE driver
// cannot create one); declared here because the client's headers are not packaged.
extern "C" {
FbStatus isc_create_database(FbStatus* status, unsigned short fileLength, const char* fileName,
                             FbHandle* database, unsigned short dpbLength, const char* dpb,
                             unsigned short databaseType);
FbStatus isc_detach_database(FbStatus* status, FbHandle* database);
FbStatus isc_dsql_describe(FbStatus* status, FbHandle* statement, unsigned short dialect,
                           void* sqlda);
// Writes one message per call and moves `*status` on to the next; a return of 0 means there are no
// more, which is what ends the loop in statusText().
int fb_interpret(char* buffer, unsigned int bufferLength, const FbStatus** status);
}

// Qt's QIBASE driver starts every transaction with the client's default parameters (snapshot,
// waiting on a lock for as long as the other transaction lives) and offers no way to choose
// them. This definition takes the driver's call and starts the transaction read committed with
// a lock time-out, so no statement waits for another workstation forever. Executables that link
// app_core export it (see CMakeLists.txt), which places it before the client library's own.

extern "C" {

// The client reads an array of these directly, so the order and types of the fields are part of
// its binary interface.
struct FbTransactionBlock {  // the client's transaction existence block
  FbHandle* database;
  int parametersLength;
  const char* parameters;
};

FbStatus isc_start_multiple(FbStatus* status, FbHandle* transaction, short count,
                            FbTransactionBlock* blocks);
FbStatus isc_commit_transaction(FbStatus* status, FbHandle* transaction);

// Gathers the variable arguments into an array so that the parameters can be replaced, then hands
// the array to isc_start_multiple, the client's form of the same call that takes blocks instead of
// variable arguments.
FbStatus isc_start_transaction(FbStatus* status, FbHandle* transaction, short count, ...) {
  // Built once and kept for the life of the process, because the blocks below point into it
  // without copying.
  static const std::vector<char> ours = app::transactionParameters();
  // A negative count becomes 0 here; converted straight to size_t it would ask for an enormous
  // vector.
  std::vector<FbTransactionBlock> blocks(static_cast<std::size_t>(count > 0 ? count : 0));
  va_list arguments;
  // The client library's prototype fixes `count` as a short, and callers pass it that way.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wvarargs"
#endif
  va_start(arguments, count);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
  for (auto& block : blocks) {
    // Each database brings three arguments, read in exactly this order and with these types; a
    // wrong type in va_arg is undefined behaviour.
    block.database = va_arg(arguments, FbHandle*);
    block.parametersLength = va_arg(arguments, int);
    block.parameters = va_arg(arguments, const char*);
    // Parameters the caller did supply are passed on unchanged; just a block without them gets
    // ours.
    if (block.parametersLength == 0 || block.parameters == nullptr) {
      block.parametersLength = static_cast<int>(ours.size());
      block.parameters = ours.data();
    }
  }
  va_end(arguments);
  const FbStatus result = isc_start_multiple(status, transaction, count, blocks.data());
  // A status vector reports an error when its first element is 1 and its second is not 0, so this
  // condition means success.
  if (status[0] != 1 || status[1] == 0) app::transactionStarted();
  return result;
}

// The driver's commit, counted on its way to the client library's.
FbStatus isc_commit_transaction(FbStatus* status, FbHandle* transaction) {
  using Commit = FbStatus (*)(FbStatus*, FbHandle*);
  // RTLD_NEXT finds the definition that follows this one in the library search order. Calling the
  // function by its name would come straight back here and recurse without end. The lookup is done
  // once.
  static const auto clientCommit =
      reinterpret_cast<Commit>(::dlsym(RTLD_NEXT, "isc_commit_transaction"));
  if (clientCommit == nullptr) {
    // A minimal status vector: 1 announces an error code, the code follows, and 0 ends the list,
    // so callers can read it like one from the client.
    status[0] = 1;
    status[1] = 335544343;  // isc_sys_request: the client library could not be reached
    status[2] = 0;
    return status[1];
  }
  const FbStatus result = clientCommit(status, transaction);
  if (status[0] != 1 || status[1] == 0) app::transactionCommitted();
  return result;
}
}

namespace app {

namespace {
// Relaxed ordering is enough for both counters, since no other data is published through them.
std::atomic<unsigned long> startedTransactions{0};
std::atomic<unsigned long> committedTransactions{0};
}  // namespace

void transactionStarted() {
  startedTransactions.fetch_add(1, std::memory_order_relaxed);
}

void transactionCommitted() {
  committedTransactions.fetch_add(1, std::memory_order_relaxed);
}

TransactionCount transactionCount() {
  return {startedTransactions.load(std::memory_order_relaxed),
          committedTransactions.load(std::memory_order_relaxed)};
}

// Lays out a transaction parameter block: the version byte first, then the options, with the
// time-out as item, length 4 and four value bytes, 11 bytes in total. The time-out qualifies the
// wait option, so the two belong together.
std::vector<char> transactionParameters() {
  constexpr char kVersion3 = 3;
  constexpr char kWait = 6;
  constexpr char kWrite = 9;
  constexpr char kReadCommitted = 15;
  constexpr char kRecordVersion = 17;
  constexpr char kLockTimeout = 21;
  std::vector<char> parameters = {kVersion3,    kWrite, kReadCommitted, kRecordVersion, kWait,
                                  kLockTimeout, 4};
  // The value goes lowest byte first, whatever the machine's own order: a time-out of 300 seconds
  // (0x12C) would be stored as 2C 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) {
    parameters.push_back(static_cast<char>((kLockTimeoutSeconds >> shift) & 0xFF));
  }
  return parameters;
}

namespace {

// Database parameter block items of the Firebird client.
constexpr char kDpbVersion1 = 1;
constexpr char kDpbPageSize = 4;
constexpr char kDpbForceWrite = 24;
constexpr char kDpbUserName = 28;
constexpr char kDpbPassword = 29;
constexpr char kDpbLcCtype = 48;
constexpr char kDpbSqlDialect = 63;
constexpr char kDpbSetDbCharset = 68;

// Appends the item, one byte with the length, and the text. The length counts UTF-8 bytes, not
// characters: "UTF8" takes six bytes in all, the item, a 4 and four letters.
void addText(std::string& dpb, char item, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  dpb += item;
  dpb += static_cast<char>(bytes.size());
  dpb.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Same layout with a fixed length of 4 and the lowest byte first: 8192 (0x2000) is appended as 04
// 00 20 00 00 after the item.
void addInteger(std::string& dpb, char item, std::uint32_t value) {
  dpb += item;
  dpb += static_cast<char>(4);
  for (int shift = 0; shift < 32; shift += 8)
    dpb += static_cast<char>((value >> shift) & 0xFFu);
}

QString statusText(const FbStatus* status) {
  QString text;
  // fb_interpret moves this copy along the vector, so the caller's pointer stays where it was.
  const FbStatus* cursor = status;
  char buffer[1024];
  while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
    if (!text.isEmpty()) text += u'\n';
    text += QString::fromUtf8(buffer);
  }
  return text;
}

// Errors raised by Qt itself may carry no database text, so Qt's own description stands in for it.
QString errorText(const QSqlError& error) {
  return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

using FbColumn = client::SqlVar;
using FbColumns = client::SqlDa;
using client::kSqldaVersion1;
constexpr unsigned short kDialect3 = 3;

// The value type of a column of client type `sqlType` (the low bit marks a nullable column), as
// the driver gives it: a scaled integer (NUMERIC, DECIMAL) is read as a double.
QMetaType::Type valueTypeOf(int sqlType, bool scaled) {
  // Clearing the low bit folds the nullable variant into its base type: 497 becomes 496, and with
  // a scale of -2 such a column is read as a double.
  switch (sqlType & ~1) {
    case 448:  // VARCHAR
    case 452:  // CHAR
      return QMetaType::QString;
    case 496:  // INTEGER
    case 500:  // SMALLINT
      return scaled ? QMetaType::Double : QMetaType::Int;
    case 580:  // BIGINT
      return scaled ? QMetaType::Double : QMetaType::LongLong;
    case 480:  // DOUBLE PRECISION
    case 482:  // FLOAT
      return QMetaType::Double;
    case 510:  // TIMESTAMP
      return QMetaType::QDateTime;
    case 560:  // TIME
      return QMetaType::QTime;
    case 570:  // DATE
      return QMetaType::QDate;
    case 540:  // ARRAY
      return QMetaType::QVariantList;
    case 520:  // BLOB
      return QMetaType::QByteArray;
    case 32764:  // BOOLEAN
      return QMetaType::Bool;
    default:
      return QMetaType::UnknownType;
  }
}

// The name is taken by its length, not up to a terminator; a negative length gives an empty string
// and one above 32 is cut to 32.
QString latin1(const char* text, short length) {
  return QString::fromLatin1(text, std::clamp<short>(length, 0, 32));
}

// Whether `handle`, from the driver, holds a client handle: the driver registers its handle
// types under their own names or as the integer type they are.
bool isClientHandle(const QVariant& handle, const char* name) {
  // The size is checked first because callers then read the variant's bytes as an FbHandle.
  return handle.isValid() && handle.metaType().sizeOf() == sizeof(FbHandle) &&
         (handle.metaType() == QMetaType::fromType<FbHandle>() ||
          qstrcmp(handle.typeName(), name) == 0);
}

// A catalog name without the padding of its CHAR column.
QString catalogName(const QVariant& value) {
  // The trimmed name becomes a key in catalogOf(), where describe() looks it up by the unpadded
  // name from the client: "VALOR   " has to be found as "VALOR".
  QString name = value.toString();
  while (name.endsWith(u' '))
    name.chop(1);
  return name;
}

void setIfUnset(const char* name, const std::filesystem::path& folder) {
  // A value from the environment wins, and returning here also avoids creating a folder that
  // nobody would use.
  if (std::getenv(name) != nullptr) return;
  std::filesystem::create_directories(folder);
  ::setenv(name, folder.c_str(), 0);
}

// Makes `root` a configuration root of the embedded engine with `conf` as its firebird.conf and
// the engine's own plugins, messages and character sets.
void fillEngineRoot(const std::filesystem::path& root, const std::string& conf) {
  namespace fs = std::filesystem;
  // This overload throws when the folder cannot be made, while the links below report into `error`
  // and a failed one is passed over.
  fs::create_directories(root);
  std::error_code error;
  const fs::path engine = EMISSOR_FIREBIRD_ROOT;
  // Entries the engine does not have are skipped. symlink_status looks at the link itself, so a
  // link whose target is gone still counts as present and is not created again.
  for (const char* name : {"firebird.msg", "intl", "plugins", "plugins.conf", "databases.conf",
                           "fbtrace.conf", "UDF", "lib"}) {
    // Another process may be making the same link: one that is there is kept.
    if (fs::exists(engine / name, error) && !fs::exists(fs::symlink_status(root / name, error)))
      fs::create_symlink(engine / name, root / name, error);
  }
  // Replaced whole, so a process starting now never reads half of it.
  fiscal::replaceFileContentUnsynced(root / "firebird.conf", conf);
}

// Whether the firebird.conf line `line` sets `key` (the engine reads names in any case).
bool setsEngineKey(const std::string& line, std::string_view key) {
  // Matches "  tempcachelimit = 64M" for the key TempCacheLimit, but not "#TempCacheLimit = 64M",
  // whose first non-blank character is the comment sign.
  const std::size_t start = line.find_first_not_of(" \t");
  // The length check has to come before the comparison, which reads key.size() characters from
  // `start`.
  if (start == std::string::npos || line.size() - start < key.size()) return false;
  if (QString::fromLatin1(line.data() + start, static_cast<qsizetype>(key.size()))
          .compare(QLatin1String(key.data(), static_cast<qsizetype>(key.size())),
                   Qt::CaseInsensitive) != 0)
    return false;
  // Requiring '=' as the next non-blank character keeps a longer name that merely begins with
  // `key` from matching.
  const std::size_t after = line.find_first_not_of(" \t", start + key.size());
  return after != std::string::npos && line[after] == '=';
}

}  // namespace

bool isConflict(const QSqlError& error) {
  // Firebird's SQL codes of a unique key already stored (-803) and of an update conflict or
  // deadlock (-913). A lock time-out and a row deleted by a transaction that committed while this
  // one waited for it share their code with many errors, so their texts tell them.
  const QString code = error.nativeErrorCode();
  const QString text = error.databaseText();
  return code == QLatin1String("-803") || code == QLatin1String("-913") ||
         text.contains(QLatin1String("lock time-out"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("cannot update erased record"), Qt::CaseInsensitive);
}

// Stored as UTF-8, which text() decodes again, so accented messages survive the trip through
// what().
EDatabaseError::EDatabaseError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString()) {}

ETransactionAborted::ETransactionAborted()
    : EDatabaseError(
          QStringLiteral("A transação foi desfeita porque uma gravação dentro dela falhou.")) {}

void prepareEmbeddedEngine(const std::filesystem::path& stateDir) {
  setIfUnset("FIREBIRD_LOCK", stateDir / "lock");
  setIfUnset("FIREBIRD_TMP", stateDir / "tmp");
}

void prepareEmbeddedEngine(const std::filesystem::path& stateDir,
                           const std::filesystem::path& programDir) {
  namespace fs = std::filesystem;
  // The lock and temporary folders are set even when the check below leaves FIREBIRD alone.
  prepareEmbeddedEngine(stateDir);
  std::error_code error;
  const fs::path conf = programDir / "firebird.conf";
  if (std::getenv("FIREBIRD") != nullptr || !fs::is_regular_file(conf, error)) return;
  const fs::path root = stateDir / "raiz";
  fillEngineRoot(root, fiscal::readFileContent(conf));
  ::setenv("FIREBIRD", root.c_str(), 0);
}

std::filesystem::path boundedEngineRoot(const std::filesystem::path& stateDir,
                                        const std::filesystem::path& programDir,
                                        const EngineMemory& memory) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path conf = programDir / "firebird.conf";
  // Without a file in the program folder, the engine's own configuration is the starting point; if
  // that is missing too, the text holds just the two memory settings.
  if (!fs::is_regular_file(conf, error)) conf = fs::path(EMISSOR_FIREBIRD_ROOT) / "firebird.conf";
  std::string text;
  if (fs::is_regular_file(conf, error)) {
    std::istringstream lines(fiscal::readFileContent(conf));
    for (std::string line; std::getline(lines, line);) {
      // Earlier settings of the two keys are dropped so that the lines appended below are the ones
      // in force; the other lines, comments included, are copied.
      if (setsEngineKey(line, "DefaultDbCachePages") || setsEngineKey(line, "TempCacheLimit"))
        continue;
      text += line;
      text += '\n';
    }
  }
  // With cachePages 2048 and sortMegabytes 64 the file ends in "DefaultDbCachePages = 2048" and
  // "TempCacheLimit = 64M".
  text += "DefaultDbCachePages = " + std::to_string(memory.cachePages) + "\n";
  text += "TempCacheLimit = " + std::to_string(memory.sortMegabytes) + "M\n";
  // Named by its settings: processes that want other ones never write each other's.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  // The name uses the first 16 hexadecimal digits of the digest, so equal settings lead back to
  // the same folder and a changed firebird.conf leads to a new one.
  const fs::path root = stateDir / ("raiz-" + digest.toStdString());
  fillEngineRoot(root, text);
  return root;
}

void prepareEmbeddedEngine(const std::filesystem::path& stateDir,
                           const std::filesystem::path& programDir, const EngineMemory& memory) {
  prepareEmbeddedEngine(stateDir);
  // Returns before a root is built when the environment names one. Otherwise FIREBIRD is set even
  // if the program folder has no firebird.conf, unlike in the overload without `memory`.
  if (std::getenv("FIREBIRD") != nullptr) return;
  ::setenv("FIREBIRD", boundedEngineRoot(stateDir, programDir, memory).c_str(), 0);
}

void gravaFirebirdConf(const std::filesystem::path& programDir) {
  const std::filesystem::path conf = programDir / "firebird.conf";
  std::error_code erro;
  // An existing file is left as it is, so settings changed by hand survive later starts.
  if (std::filesystem::exists(conf, erro)) return;
  fiscal::replaceFileContent(conf, std::string(firebirdConfDoPrograma()));
}

std::filesystem::path defaultEngineStateDir() {
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  return std::filesystem::path(cache.toStdString()) / "emissor-nfe" / "firebird";
}

void createDatabaseFile(const ConnectionSettings& settings, bool forcedWrites) {
  // The block must begin with its version byte; the items may follow only after it.
  std::string dpb(1, kDpbVersion1);
  addText(dpb, kDpbUserName, settings.user);
  // With an empty password the item is left out altogether instead of being sent with length 0.
  if (!settings.password.isEmpty()) addText(dpb, kDpbPassword, settings.password);
  addInteger(dpb, kDpbPageSize, 8192);
  addInteger(dpb, kDpbSqlDialect, 3);
  addText(dpb, kDpbSetDbCharset, QStringLiteral("UTF8"));
  addText(dpb, kDpbLcCtype, QStringLiteral("UTF8"));
  // Sent just to turn forced writes off; otherwise the engine's default applies.
  if (!forcedWrites) addInteger(dpb, kDpbForceWrite, 0);

  const QByteArray path = settings.path.toUtf8();
  FbStatus status[20] = {};
  FbHandle handle = 0;
  // Both lengths are passed explicitly, which the parameter block needs because its integers
  // contain zero bytes.
  isc_create_database(status, static_cast<unsigned short>(path.size()), path.constData(), &handle,
                      static_cast<unsigned short>(dpb.size()), dpb.data(), 0);
  if (status[0] == 1 && status[1] != 0) throw EDatabaseError(statusText(status));
  // Creating a database leaves this process attached to it. Detaching releases that attachment, so
  // the driver can later open the file with a connection of its own.
  isc_detach_database(status, &handle);
  if (status[0] == 1 && status[1] != 0) throw EDatabaseError(statusText(status));
}

Database::Database(QString connectionName) : name_(std::move(connectionName)) {
  QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name_);
}

// The connection is closed before its name is removed. Qt also expects queries on it to be gone by
// then, so they must not outlive this object.
Database::~Database() {
  close();
  QSqlDatabase::removeDatabase(name_);
}

void Database::open(const ConnectionSettings& settings) {
  // Reopening drops the previous connection together with its cached columns, open transaction and
  // deferred actions.
  close();
  settings_ = settings;
  // The `false` keeps Qt from opening the connection on its own as a side effect of looking it up;
  // the other lookups by name here pass it for the same reason.
  QSqlDatabase connection = QSqlDatabase::database(name_, false);
  if (!connection.isValid()) throw EDatabaseError(QStringLiteral("Driver QIBASE não carregado"));
  connection.setDatabaseName(settings.path);
  connection.setUserName(settings.user);
  connection.setPassword(settings.password);
  connection.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
  if (!connection.open()) throw EDatabaseError(errorText(connection.lastError()));
}

void Database::close() {
  columns_.clear();
  catalog_.clear();
  QSqlDatabase connection = QSqlDatabase::database(name_, false);
  if (connection.isOpen()) {
    if (depth_ > 0) connection.rollback();
    connection.close();
  }
  // Rollback actions run after the disconnect, so they find the connection closed and newQuery()
  // would throw inside them.
  if (depth_ > 0) rolledBack();
  depth_ = 0;
  doomed_ = false;
  afterCommit_.clear();
  afterRollback_.clear();
  // Guards compare this number with the one they saved, so those still alive turn inert and do not
  // decrement the depth that was just reset to 0.
  ++connection_;
}

void Database::rolledBack() {
  afterCommit_.clear();
  // The list is moved out before it runs, so an action that registers another one cannot disturb
  // the iteration. Actions registered as A, then B run as B, then A, undoing the latest step
  // first.
  auto actions = std::exchange(afterRollback_, {});
  for (auto it = actions.rbegin(); it != actions.rend(); ++it)
    (*it)();
}

bool Database::isOpen() const {
  return QSqlDatabase::database(name_, false).isOpen();
}

QSqlQuery Database::newQuery() const {
  if (!isOpen()) throw EDatabaseError(QStringLiteral("Conexão com o banco de dados fechada"));
  return QSqlQuery(QSqlDatabase::database(name_, false));
}

// The key is the exact statement text, so statements that differ in a single blank are described
// separately. When describe() gives nothing, the driver's own record is used and kept instead.
QSqlRecord Database::columnsOf(const QString& sql, const QSqlQuery& query) {
  const auto known = columns_.find(sql);
  if (known != columns_.end()) return known->second;
  std::optional<QSqlRecord> described = describe(query);
  QSqlRecord columns = described ? std::move(*described) : query.record();
  columns_.emplace(sql, columns);
  return columns;
}

std::optional<QSqlRecord> Database::describe(const QSqlQuery& query) {
  const QSqlResult* result = query.result();
  // An inactive query has no executed statement to describe; returning nullopt sends columnsOf()
  // to the driver's record.
  if (result == nullptr || !query.isActive()) return std::nullopt;
  const QVariant handle = result->handle();
  // The driver's statement handle (isc_stmt_handle, registered as the integer it is).
  if (!isClientHandle(handle, "isc_stmt_handle")) return std::nullopt;
  FbHandle statement = *static_cast<const FbHandle*>(handle.constData());
  if (statement == 0) return std::nullopt;

  // Elements of max_align_t give the raw memory an alignment that suits the client's structure.
  std::vector<std::max_align_t> buffer;
  FbColumns* columns = nullptr;
  // Starts with room for 32 columns. For a statement with 40, the client reports sqld as 40, the
  // loop allocates again with that room, and the second call fills them in.
  short room = 32;
  for (;;) {
    // FbColumns already contains one column, hence room - 1. The next line rounds up to whole
    // elements: with 16-byte elements, 100 bytes take 7 of them.
    const std::size_t bytes =
        sizeof(FbColumns) + static_cast<std::size_t>(room - 1) * sizeof(FbColumn);
    buffer.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t), {});
    columns = reinterpret_cast<FbColumns*>(buffer.data());
    columns->version = kSqldaVersion1;
    columns->sqln = room;
    FbStatus status[20] = {};
    isc_dsql_describe(status, &statement, kDialect3, columns);
    if (status[0] == 1 && status[1] != 0) return std::nullopt;
    if (columns->sqld <= columns->sqln) break;
    room = columns->sqld;
  }

  QSqlRecord record;
  for (short i = 0; i < columns->sqld; ++i) {
    const FbColumn& column = columns->sqlvar[i];
    const bool scaled = column.sqlscale < 0;
    const QString table = latin1(column.relname, column.relnameLength);
    QSqlField field(latin1(column.aliasname, column.aliasnameLength).simplified(),
                    QMetaType(valueTypeOf(column.sqltype, scaled)), table);
    field.setLength(column.sqllen);
    // The client gives decimals as a negative scale, so -2 becomes a precision of 2.
    field.setPrecision(std::abs(column.sqlscale));
    field.setRequiredStatus((column.sqltype & 1) == 0 ? QSqlField::Required : QSqlField::Optional);
    if (scaled) {
      // As the driver does: the declared precision, the scale and the column's own NOT NULL.
      const auto& catalog = catalogOf(table);
      // Looked up by the column's own name, not its alias. For VALOR, a NUMERIC(15,2) selected as
      // TOTAL, the field is named TOTAL and gets length 15 and precision 2.
      const auto entry = catalog.find(latin1(column.sqlname, column.sqlnameLength));
      if (entry != catalog.end()) {
        field.setLength(entry->second.precision);
        field.setPrecision(std::abs(entry->second.scale));
        field.setRequiredStatus(entry->second.notNull ? QSqlField::Required : QSqlField::Optional);
      }
    }
    field.setSqlType(column.sqltype);
    record.append(field);
  }
  return record;
}

const std::unordered_map<QString, Database::CatalogColumn>& Database::catalogOf(
    const QString& table) {
  const auto known = catalog_.find(table);
  if (known != catalog_.end()) return known->second;
  std::unordered_map<QString, CatalogColumn> columns;
  // A computed column has no table name; it gets an empty map, which is kept like the others, and
  // no query is run.
  if (!table.isEmpty()) {
    // Goes through execute(), so it runs inside the open transaction, if there is one, and throws
    // on failure.
    QSqlQuery query = execute(
        QStringLiteral("select a.rdb$field_name, b.rdb$field_precision, b.rdb$field_scale, "
                       "a.rdb$null_flag from rdb$relation_fields a join rdb$fields b on "
                       "b.rdb$field_name = a.rdb$field_source where a.rdb$relation_name = :tabela"),
        {table});
    while (query.next()) {
      // A null in the catalog reads as 0 or false, so a column without a null flag counts as
      // nullable.
      columns.emplace(
          catalogName(query.value(0)),
          CatalogColumn{query.value(1).toInt(), query.value(2).toInt(), query.value(3).toBool()});
    }
  }
  // References to elements of an unordered_map survive later insertions, so the result stays valid
  // until catalog_ is cleared.
  return catalog_.emplace(table, std::move(columns)).first->second;
}

void Database::forgetColumns() {
  columns_.clear();
  catalog_.clear();
  // The driver's connection handle (isc_db_handle, registered as the integer it is).
  const QVariant handle = QSqlDatabase::database(name_, false).driver()->handle();
  // Prepared statements are dropped by the client's connection handle; if the driver's handle is
  // not recognised, just the two maps above are cleared.
  if (isClientHandle(handle, "isc_db_handle"))
    forgetStatements(*static_cast<const FbHandle*>(handle.constData()));
}

QSqlQuery Database::execute(const QString& sql, const std::vector<QVariant>& parameters) const {
  QSqlQuery query = newQuery();
  if (!query.prepare(sql)) throw EDatabaseError(errorText(query.lastError()));
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // Binding is by position, so the first value goes to the first placeholder whatever its name.
    query.bindValue(static_cast<int>(i), parameters[i]);
  }
  if (!query.exec()) {
    const QSqlError error = query.lastError();
    // A lost race gets its own type so that callers can repeat the work; it derives from
    // EDatabaseError, so handlers of the general error catch it too.
    if (isConflict(error)) throw EDatabaseConflict(errorText(error));
    throw EDatabaseError(errorText(error));
  }
  return query;
}

Transaction::Transaction(Database& database)
    : database_(database), owner_(database.depth_ == 0), connection_(database.connection_) {
  // With depth 0 this guard becomes the owner and the depth goes to 1; a second guard made
  // meanwhile sees 1, joins, and raises it to 2.
  if (owner_) {
    QSqlDatabase connection = QSqlDatabase::database(database.name_, false);
    if (!connection.isOpen()) {
      throw EDatabaseError(QStringLiteral("Conexão com o banco de dados fechada"));
    }
    if (!connection.transaction()) throw EDatabaseError(errorText(connection.lastError()));
    // What an earlier transaction left behind must not doom this one or run with it.
    database.doomed_ = false;
    database.afterCommit_.clear();
    database.afterRollback_.clear();
  }
  // Comes last because a constructor that throws gets no destructor call: the depth must not rise
  // unless the guard exists to lower it.
  ++database.depth_;
}

Transaction::~Transaction() {
  if (inert()) return;
  // A guard that went through commit() just lowers the depth, even if commit() threw, since the
  // rollback has already been done there.
  if (!finished_) {
    if (owner_) {
      QSqlDatabase::database(database_.name_, false).rollback();
      database_.rolledBack();
      database_.doomed_ = false;
    } else {
      // A joined guard cannot undo its part alone, so it leaves a mark that the owner's commit()
      // turns into a full rollback.
      database_.doomed_ = true;
    }
  }
  --database_.depth_;
}

void Transaction::commit() {
  if (finished_) throw EDatabaseError(QStringLiteral("Transação já encerrada"));
  // Set before anything below can throw, so the destructor will not roll back a second time.
  finished_ = true;
  if (inert()) throw EDatabaseError(QStringLiteral("Conexão fechada com transação aberta"));
  // A joined guard's work stays pending until the owner commits.
  if (!owner_) return;
  QSqlDatabase connection = QSqlDatabase::database(database_.name_, false);
  // Reads and clears the mark in one step, leaving the connection ready for its next transaction.
  if (std::exchange(database_.doomed_, false)) {
    connection.rollback();
    database_.rolledBack();
    throw ETransactionAborted();
  }
  if (!connection.commit()) {
    // The message is taken before the rollback, which may replace the connection's last error.
    const QString message = errorText(connection.lastError());
    connection.rollback();
    database_.rolledBack();
    throw EDatabaseError(message);
  }
  database_.afterRollback_.clear();
  // Moved out before running, so actions registered meanwhile do not invalidate the loop; these
  // run in the order they were registered.
  auto actions = std::exchange(database_.afterCommit_, {});
  for (auto& action : actions)
    action();
}

void Transaction::afterCommit(std::function<void()> action) {
  if (inert()) return;  // nothing of it will be committed
  // The list belongs to the Database, so an action registered by a joined guard waits for the
  // owner's commit.
  database_.afterCommit_.push_back(std::move(action));
}

void Transaction::afterRollback(std::function<void()> action) {
  // The close() that made this guard inert has already run the rollback actions, so a new one
  // would have nothing to wait for.
  if (inert()) return;
  database_.afterRollback_.push_back(std::move(action));
}

}  // namespace app
