#pragma once
// The client datasets shared by every data module: a query (SqlQuery) read by a provider
// (DataSetProvider) into a client dataset (ClientDataSet) that holds the rows in memory with a
// cursor, typed fields, events and a change log applied back to one table. Every value reaches
// the database as a bound parameter.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/data/database.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app {

enum class TFieldType {
  ftUnknown,
  ftString,     // VARCHAR
  ftFixedChar,  // CHAR, read back padded to its size as stored
  ftMemo,       // text blob
  ftBlob,       // binary blob
  ftSmallint,   // SMALLINT
  ftInteger,
  ftLargeint,
  ftFloat,   // DOUBLE PRECISION
  ftFMTBcd,  // NUMERIC with decimals: money, exact to four decimals through asMoney
  ftDate,
  ftTime,
  ftDateTime  // TIMESTAMP
};

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

// How applied updates and deletes find their row: by the key columns, or by every column read.
enum class TUpdateMode { upWhereKeyOnly, upWhereAll };

struct FieldDef {
  QString name;
  TFieldType dataType = TFieldType::ftUnknown;
  int size = 0;  // characters of a text column, decimals of a NUMERIC
  bool required = false;
  QString originTable;  // the table the column was read from; empty for expressions
};

// Named statement parameters (":pID" in the text), bound in the statement, never pasted.
class Params {
 public:
  void setValue(const QString& name, const QVariant& value);
  void setDate(const QString& name, fiscal::DateTime date);  // bound as a DATE
  QVariant value(const QString& name) const;
  void clear() { entries_.clear(); }
  const std::vector<std::pair<QString, QVariant>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<QString, QVariant>> entries_;
};

// The query role: SQL text with parameters on a connection.
class SqlQuery {
 public:
  explicit SqlQuery(Database& database, QString sql = {});

  Database& database() const { return *database_; }
  const QString& sql() const { return sql_; }
  void setSql(const QString& sql) { sql_ = sql; }
  Params& params() { return params_; }
  const Params& params() const { return params_; }

  struct Result {
    std::vector<FieldDef> fields;  // duplicate names get "_1", "_2"... as the second, third...
    std::vector<std::vector<QVariant>> rows;
  };
  // Runs the select and reads every row; throws EDatabaseError.
  Result open() const;
  // Runs a statement that returns no rows; answers the rows affected. Throws EDatabaseError.
  int execSql() const;

 private:
  Database* database_;
  QString sql_;
  Params params_;
};

// The provider role: which table applied updates are written to and how rows are found.
class DataSetProvider {
 public:
  explicit DataSetProvider(SqlQuery& query) : query_(&query) {}

  SqlQuery& query() const { return *query_; }
  // The table that updates are written to (the OnGetTableName answer, kept in upper case);
  // empty takes the first table after "from" in the query's SQL.
  void setTableName(const QString& table) { tableName_ = table.toUpper(); }
  QString tableName() const;
  void setUpdateMode(TUpdateMode mode) { updateMode_ = mode; }
  TUpdateMode updateMode() const { return updateMode_; }

 private:
  SqlQuery* query_;
  QString tableName_;
  TUpdateMode updateMode_ = TUpdateMode::upWhereKeyOnly;
};

class ClientDataSet;

// How a field reads the value it holds, a null giving the type's empty value (empty text, 0, the
// empty date): the fields of a client dataset and of a cursor (cursor.h) both read through these.
// They throw EDatabaseError when the value is text that is no value of the type asked.
namespace fieldvalue {
QString asString(TFieldType type, const QVariant& value);
std::int64_t asLargeInt(const QVariant& value);
double asFloat(const QVariant& value);
fiscal::Money asMoney(const QVariant& value);
fiscal::DateTime asDateTime(const QVariant& value);
}  // namespace fieldvalue

// One column of a client dataset. Reading a null gives the type's empty value (empty text, 0,
// the empty date); writing needs the dataset in edit or insert state.
class Field {
 public:
  const QString& fieldName() const { return def_.name; }
  TFieldType dataType() const { return def_.dataType; }
  int size() const { return def_.size; }
  bool required() const { return def_.required; }
  void setRequired(bool required) { def_.required = required; }
  const QString& originTable() const { return def_.originTable; }

  bool isNull() const;
  QVariant value() const;
  // The value the record held before the edit in progress began (the value itself while
  // browsing; null while inserting).
  QVariant valueBeforeEdit() const;
  // The value the table holds as far as the dataset knows: as read, or as its last applied
  // update wrote it; a change posted and not applied yet, or put back by a rollback, is not in
  // it (null for a row not in the table yet).
  QVariant valueInTable() const;
  QString asString() const;
  int asInteger() const;
  std::int64_t asLargeInt() const;
  double asFloat() const;
  fiscal::Money asMoney() const;
  fiscal::DateTime asDateTime() const;

  // Stores `value` converted to the field's type; an empty text or an invalid variant stores
  // null. Throws EDatabaseError outside edit/insert state or when the text is not a value of
  // the field's type.
  void setValue(const QVariant& value);
  void setAsString(const QString& value) { setValue(value); }
  void setAsInteger(int value) { setValue(value); }
  void setAsLargeInt(std::int64_t value) { setValue(QVariant::fromValue<qlonglong>(value)); }
  void setAsFloat(double value) { setValue(value); }
  void setAsMoney(fiscal::Money value) { setValue(value.toDouble()); }
  void setAsDateTime(fiscal::DateTime value);
  void clear() { setValue(QVariant()); }

  // The value as shown: through the display format when one is set, Brazilian conventions.
  QString displayText() const;
  const QString& displayFormat() const { return displayFormat_; }
  void setDisplayFormat(const QString& format) { displayFormat_ = format; }
  const QString& editMask() const { return editMask_; }
  // The field's name as the screens call it, used in the messages about it; the column's name
  // when none was given.
  const QString& displayLabel() const {
    return displayLabel_.isEmpty() ? def_.name : displayLabel_;
  }
  void setDisplayLabel(const QString& label) { displayLabel_ = label; }
  void setEditMask(const QString& mask) { editMask_ = mask; }

  // Provider flags: whether applied updates write the column, compare it in "all columns" mode,
  // and use it as the key.
  bool inUpdate() const { return inUpdate_; }
  void setInUpdate(bool on) { inUpdate_ = on; }
  bool inKey() const { return inKey_; }
  void setInKey(bool on) { inKey_ = on; }

  // The field's own type conversion of a value (also used to compare Locate values).
  QVariant converted(const QVariant& value) const;
  // The display text of a value held by this field in any row (displayText of that row), through
  // the field's display format or through `format`.
  QString displayTextOf(const QVariant& value) const;
  QString displayTextOf(const QVariant& value, const QString& format) const;
  // Whether the open dataset has this column (a declared field may be absent from the query).
  bool hasColumn() const { return index_ >= 0; }
  int columnIndex() const { return index_; }

 private:
  friend class ClientDataSet;
  Field(ClientDataSet& dataSet, FieldDef def) : dataSet_(&dataSet), def_(std::move(def)) {}

  ClientDataSet* dataSet_;
  FieldDef def_;
  int index_ = -1;
  QString displayFormat_;
  QString displayLabel_;
  QString editMask_;
  bool inUpdate_ = true;
  bool inKey_ = false;
};

// What a data-aware control hears from its dataset, beside the module's own event handlers.
enum class DataEvent {
  dataSetChanged,  // opened, closed, rows added, removed or reordered, changes undone
  recordChanged,   // the cursor moved
  stateChanged,    // edit or insert started, or the record was posted or cancelled
  fieldChanged,    // a value of the record being edited changed (the field is given)
  updateRecord,    // a post is starting: controls write what the operator typed
};

struct LocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;
};

// The client dataset: rows in memory with a cursor, read through a provider or defined in
// memory (addFieldDef + createDataSet). Every change goes to the change log until the log is
// applied and the transaction that applied it commits.
class ClientDataSet {
 public:
  using Event = std::function<void(ClientDataSet&)>;
  using Observer = std::function<void(DataEvent, const Field*)>;

  // An observer's registration; it ends with this object or with the dataset, whichever is
  // first.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    friend class ClientDataSet;
    ClientDataSet* dataSet_ = nullptr;
    std::weak_ptr<bool> alive_;
    int id_ = 0;
  };

  ClientDataSet();
  explicit ClientDataSet(DataSetProvider& provider);
  ~ClientDataSet();
  ClientDataSet(const ClientDataSet&) = delete;
  ClientDataSet& operator=(const ClientDataSet&) = delete;

  DataSetProvider* provider() const { return provider_; }
  void setProvider(DataSetProvider* provider) { provider_ = provider; }
  Params& params();

  // In-memory definition.
  void addFieldDef(const QString& name, TFieldType type, int size = 0, bool required = false);
  void createDataSet();
  void emptyDataSet();

  // A persistent field: declared before the dataset opens so its formats and flags survive
  // every reopening.
  Field& declareField(const QString& name);

  void open();
  void close();
  bool active() const { return state_ != TDataSetState::dsInactive; }
  TDataSetState state() const { return state_; }

  int recordCount() const;
  bool isEmpty() const { return recordCount() == 0; }
  int recNo() const { return cursor_ + 1; }  // 1-based; 0 on an empty dataset
  // Moves to the record `recNo` (1-based), posting a pending edit first.
  void setRecNo(int recNo);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  void first();
  void last();
  void next();
  void prior();
  // Moves to the first record whose fields (names joined by ";") equal `values`.
  bool locate(const QString& keyFields, const std::vector<QVariant>& values,
              LocateOptions options = {});
  // The row (0-based, in the current order) that locate would move to, found without moving
  // the cursor or posting the record being edited; nothing when no row matches.
  std::optional<int> rowOf(const QString& keyFields, const std::vector<QVariant>& values,
                           LocateOptions options = {}) const;
  // Sorts the rows ascending by the fields named (joined by ";"); empty keeps the read order.
  void setIndexFieldNames(const QString& names);
  const QString& indexFieldNames() const { return indexFieldNames_; }

  Field& fieldByName(const QString& name);  // throws EDatabaseError when missing
  Field* findField(const QString& name);
  int fieldCount() const { return static_cast<int>(fields_.size()); }
  Field& field(int index) { return *fields_.at(static_cast<std::size_t>(index)); }
  // The value of column `column` in row `row` (0-based, in the current order), as the record
  // shows it: the edit buffer for the record being edited, and for row recordCount() while
  // inserting.
  const QVariant& valueAt(int row, int column) const;

  void append();
  void edit();
  // The first step of post(): the bound controls write what the operator typed into the record
  // being edited (nothing while browsing). A control refusing its text throws.
  void updateRecord();
  void post();
  void cancel();
  void deleteRecord();

  // The current record read again through `query`, whose columns are the dataset's and whose
  // first row is that record as it stands now (none: it is gone). The record takes the values
  // read and stays current, or leaves the dataset; nothing else is read or changes. Throws
  // EDatabaseError with changes not applied, or when `query` reads other columns.
  void refreshRecord(const SqlQuery& query);

  int changeCount() const;
  // Writes the change log to the provider's table in a transaction (joining one already open);
  // the log is merged once that transaction commits. Throws EDatabaseError at the first failure.
  void applyUpdates();
  void mergeChangeLog();
  void cancelUpdates();

  Event onNewRecord;
  Event beforePost;
  Event afterPost;
  Event afterScroll;
  Event beforeDelete;
  // Runs once after the change log was written, inside the apply's transaction: a throw rolls
  // the whole apply back.
  Event afterApplyUpdates;

  // Data-aware controls follow the dataset through observers, independent of the events above.
  [[nodiscard]] Subscription subscribe(Observer observer);

  // Everything a failed save must put back: rows, log, cursor, state and the edit buffer.
  struct Snapshot;
  std::shared_ptr<const Snapshot> snapshot() const;
  void restore(const Snapshot& snapshot);

 private:
  friend class Field;
  enum class RowStatus { unmodified, inserted, modified };
  struct Row {
    std::vector<QVariant> values;
    std::vector<QVariant> original;
    RowStatus status = RowStatus::unmodified;
    std::uint64_t serial = 0;
  };

  const QVariant& currentValue(int index) const;
  const QVariant& storedValue(int index) const;
  const QVariant& tableValue(int index) const;
  void setCurrentValue(int index, const QVariant& value);
  void checkActive() const;
  void checkBrowseMode();
  void setFields(const std::vector<FieldDef>& defs);
  void sortRows();
  void moveTo(int index);
  std::vector<int> keyIndexes(const QString& names) const;
  void applyTo(Database& database, const QString& table, TUpdateMode mode);
  void notify(DataEvent event, const Field* field = nullptr);
  void unsubscribe(int id);

  DataSetProvider* provider_ = nullptr;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<FieldDef> memoryDefs_;
  std::vector<Row> rows_;
  std::vector<Row> deleted_;
  std::vector<QVariant> buffer_;
  int cursor_ = -1;
  int savedCursor_ = -1;
  bool eof_ = true;
  bool bof_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  QString indexFieldNames_;
  std::uint64_t nextSerial_ = 1;
  std::uint64_t generation_ = 0;  // counts openings and closings
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::map<int, Observer> observers_;
  int nextObserver_ = 1;
};

// A data module's query, provider and client dataset for one table (the Qry/Dsp/Cds triplet),
// bound in that order.
struct DataSetTriplet {
  DataSetTriplet(Database& database, const QString& sql, const QString& table = {},
                 TUpdateMode mode = TUpdateMode::upWhereKeyOnly);
  DataSetTriplet(const DataSetTriplet&) = delete;
  DataSetTriplet& operator=(const DataSetTriplet&) = delete;

  // The Dados_ convention: close, reopen with the current SQL and parameters, and answer
  // whether there is at least one row. Throws EDatabaseError.
  bool reopen();

  SqlQuery Qry;
  DataSetProvider Dsp;
  ClientDataSet Cds;
};

struct ClientDataSet::Snapshot {
  std::vector<Row> rows;
  std::vector<Row> deleted;
  std::vector<QVariant> buffer;
  int cursor;
  int savedCursor;
  bool eof;
  bool bof;
  TDataSetState state;
};

// Conversions between the model's day-number dates and the values bound to Firebird.
QDate toQDate(fiscal::DateTime value);
QDateTime toQDateTime(fiscal::DateTime value);  // zone-free (UTC spec) date and time
fiscal::DateTime fromQDateTime(const QDateTime& value);
fiscal::DateTime fromQDate(const QDate& value);
fiscal::DateTime fromQTime(const QTime& value);

}  // namespace app
