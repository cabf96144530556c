/*
 * Keeps the result of a query in memory, lets it be edited one record at a time and writes the
 * changes back to the database. open() fills rows_; edit() and append() prepare buffer_, which
 * field writes go to; post() stores the buffer in the row and keeps the values it had before its
 * first change. Those kept values, the row status and deleted_ form the change log, from which
 * applyUpdates() builds its delete, update and insert statements inside a transaction. A field
 * holds no value itself, only a column position into the buffer or the row at cursor_, with -1 for
 * no column. A null is an invalid QVariant throughout, and observers hear of changes through
 * notify().
 */
#include "app/data/client_dataset.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "app/data/cursor.h"
#include "app/data/display_format.h"
#include "fiscal/base/numbers/decimal.h"

namespace app {

namespace {

// Prefers the database's own message and falls back to Qt's combined text when the driver gave
// none.
QString errorText(const QSqlError& error) {
  return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Goes by the type held, not by the content: a string of digits is not numeric here.
bool isNumeric(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

// Gives the order used for sorting and for locating rows. A null comes before any value and equals
// another null: null against 5 gives 0 - 1 = -1.
int compareValues(const QVariant& a, const QVariant& b) {
  if (!a.isValid() || !b.isValid()) return int(a.isValid()) - int(b.isValid());
  // Different numeric types meet as double, so an int 2 equals a double 2.0.
  if (isNumeric(a) && isNumeric(b)) {
    const double x = a.toDouble();
    const double y = b.toDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const QPartialOrdering order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  if (order == QPartialOrdering::Equivalent) return 0;
  // Reached when Qt finds no order between the two values, for instance because their types cannot
  // be compared; their texts then decide.
  return QString::compare(a.toString(), b.toString());
}

// Doubles each inner quote, so a"b becomes "a""b" and stays one identifier. A quoted name is
// case-sensitive in SQL, so callers must pass it in the case the database stores.
QString quoted(const QString& identifier) {
  QString text = identifier;
  text.replace(u'"', QStringLiteral("\"\""));
  return u'"' + text + u'"';
}

// A comma marks the Brazilian form, where points only group thousands: "1.234,56" loses the point
// and becomes "1234.56". Without a comma the point is the decimal separator, so "1.234" is read as
// 1.234.
std::optional<double> parseNumber(QString text) {
  text = text.trimmed();
  if (text.contains(u',')) {
    text.remove(u'.');
    text.replace(u',', u'.');
  }
  return fiscal::parseDecimalText(text.toStdString());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Dates

QDate toQDate(fiscal::DateTime value) {
  // Only the date is taken; the time of day is dropped.
  const fiscal::DateTimeParts parts = value.parts();
  return QDate(parts.year, static_cast<int>(parts.month), static_cast<int>(parts.day));
}

// The parts are labelled UTC so that no daylight-saving rule of the local zone can shift a time or
// make it invalid.
QDateTime toQDateTime(fiscal::DateTime value) {
  const fiscal::DateTimeParts parts = value.parts();
  return QDateTime(QDate(parts.year, static_cast<int>(parts.month), static_cast<int>(parts.day)),
                   QTime(static_cast<int>(parts.hour), static_cast<int>(parts.minute),
                         static_cast<int>(parts.second), static_cast<int>(parts.millisecond)),
                   Qt::UTC);
}

// An invalid date, or one that fromDate() refuses, becomes the default DateTime instead of an
// error.
fiscal::DateTime fromQDate(const QDate& value) {
  if (!value.isValid()) return {};
  return fiscal::DateTime::fromDate(value.year(), static_cast<unsigned>(value.month()),
                                    static_cast<unsigned>(value.day()))
      .value_or(fiscal::DateTime());
}

// The time is expressed as the fraction of a day on day number 0, so that fromQDateTime() can add
// it to the number of a date.
fiscal::DateTime fromQTime(const QTime& value) {
  if (!value.isValid()) return {};
  return fiscal::DateTime::fromDayNumber(value.msecsSinceStartOfDay() /
                                         fiscal::DateTime::kMillisecondsPerDay);
}

// Takes the date and time as they read on the clock and ignores the time zone the value carries.
fiscal::DateTime fromQDateTime(const QDateTime& value) {
  if (!value.isValid()) return {};
  const fiscal::DateTime day = fromQDate(value.date());
  return fiscal::DateTime::fromDayNumber(day.dayNumber() + fromQTime(value.time()).dayNumber());
}

// ---------------------------------------------------------------------------------------------
// Params and SqlQuery

void Params::setValue(const QString& name, const QVariant& value) {
  // Names match without regard to case. A name already present keeps its place in the list and
  // only its value is replaced.
  for (auto& entry : entries_) {
    if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
      entry.second = value;
      return;
    }
  }
  entries_.emplace_back(name, value);
}

void Params::setDate(const QString& name, fiscal::DateTime date) {
  setValue(name, toQDate(date));
}

// An unknown name gives an invalid value, the same answer as for a parameter set to null.
QVariant Params::value(const QString& name) const {
  for (const auto& entry : entries_) {
    if (entry.first.compare(name, Qt::CaseInsensitive) == 0) return entry.second;
  }
  return {};
}

// Only the address of the database is kept, so the database must outlive the query.
SqlQuery::SqlQuery(Database& database, QString sql) : database_(&database), sql_(std::move(sql)) {}

SqlQuery::Result SqlQuery::open() const {
  return Cursor::readAll(*database_, sql_, params_);
}

// For statements that return no rows: a failure is thrown with the database's message, otherwise
// the number of rows affected is returned.
int SqlQuery::execSql() const {
  QSqlQuery query = preparedStatement(*database_, sql_, params_);
  if (!query.exec()) throw EDatabaseError(errorText(query.lastError()));
  return query.numRowsAffected();
}

// A name set explicitly wins. Otherwise the first plain identifier after "from" is used: "select *
// from cliente c" gives CLIENTE. It is put in upper case because Firebird stores unquoted names
// that way and applyTo() quotes the name. Without a match the result is empty, which
// applyUpdates() refuses.
QString DataSetProvider::tableName() const {
  if (!tableName_.isEmpty()) return tableName_;
  static const QRegularExpression from(QStringLiteral(R"(\bfrom\s+([A-Za-z_][\w$]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto match = from.match(query_->sql());
  return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

// ---------------------------------------------------------------------------------------------
// Field

bool Field::isNull() const {
  // Null means an invalid value, so an empty string in a text field is not null.
  return !value().isValid();
}

// Reads the edit buffer while a record is being edited or inserted, otherwise the row at the
// cursor. A field without a column reads as null.
QVariant Field::value() const {
  if (index_ < 0) return {};
  return dataSet_->currentValue(index_);
}

// Skips the edit buffer: gives the value as last posted, which may not yet be in the database.
QVariant Field::valueBeforeEdit() const {
  if (index_ < 0) return {};
  return dataSet_->storedValue(index_);
}

// Goes back further than valueBeforeEdit(): gives the value from before the changes still waiting
// in the log.
QVariant Field::valueInTable() const {
  if (index_ < 0) return {};
  return dataSet_->tableValue(index_);
}

// ---------------------------------------------------------------------------------------------
// Reading a held value

namespace fieldvalue {

// A null reads as 0. Text goes through parseNumber(), and text that is no number throws.
double asFloat(const QVariant& v) {
  if (!v.isValid()) return 0;
  if (isNumeric(v)) return v.toDouble();
  const auto number = parseNumber(v.toString());
  if (!number) {
    throw EDatabaseError(
        QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(v.toString()));
  }
  return *number;
}

// Unlike Field::converted(), this does not parse text: anything but a date, time or timestamp
// throws. A null gives the default DateTime.
fiscal::DateTime asDateTime(const QVariant& v) {
  if (!v.isValid()) return {};
  switch (v.metaType().id()) {
    case QMetaType::QDate:
      return fromQDate(v.toDate());
    case QMetaType::QTime:
      return fromQTime(v.toTime());
    case QMetaType::QDateTime:
      return fromQDateTime(v.toDateTime());
    default:
      throw EDatabaseError(QStringLiteral("'%1' não é uma data válida").arg(v.toString()));
  }
}

// The field's type chooses the format, not the type of the value held. A null gives an empty text,
// so callers that must tell the two apart need isNull().
QString asString(TFieldType type, const QVariant& v) {
  if (!v.isValid()) return {};
  switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd:
      return defaultFloatText(v.toDouble());
    case TFieldType::ftDate:
      return defaultDateText(asDateTime(v));
    case TFieldType::ftTime:
      return defaultTimeText(asDateTime(v));
    case TFieldType::ftDateTime:
      return defaultDateTimeText(asDateTime(v));
    case TFieldType::ftBlob:
      return QString::fromUtf8(v.toByteArray());
    default:
      return v.toString();
  }
}

// A double is rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3. Text must be a whole
// number: "12,5" throws rather than being rounded.
std::int64_t asLargeInt(const QVariant& v) {
  if (!v.isValid()) return 0;
  if (v.metaType().id() == QMetaType::Double) return std::llround(v.toDouble());
  if (isNumeric(v)) return v.toLongLong();
  bool ok = false;
  const qlonglong number = v.toString().trimmed().toLongLong(&ok);
  if (!ok) {
    throw EDatabaseError(QStringLiteral("'%1' não é um valor inteiro válido").arg(v.toString()));
  }
  return number;
}

// Integers go to Money directly, without a detour through double; other values pass through
// asFloat(), with its rules for text.
fiscal::Money asMoney(const QVariant& v) {
  if (!v.isValid()) return {};
  if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong) {
    return fiscal::Money::fromInteger(v.toLongLong());
  }
  return fiscal::Money::fromDouble(asFloat(v));
}

}  // namespace fieldvalue

QString Field::asString() const {
  return fieldvalue::asString(def_.dataType, value());
}

// Narrows the 64-bit result to int; a column that can hold larger values must be read with
// asLargeInt().
int Field::asInteger() const {
  return static_cast<int>(asLargeInt());
}

std::int64_t Field::asLargeInt() const {
  return fieldvalue::asLargeInt(value());
}

double Field::asFloat() const {
  return fieldvalue::asFloat(value());
}

fiscal::Money Field::asMoney() const {
  return fieldvalue::asMoney(value());
}

fiscal::DateTime Field::asDateTime() const {
  return fieldvalue::asDateTime(value());
}

// Brings a value given by a caller to the form the column's type is held in, so that stored values
// can later be compared with one another. setValue() uses it before storing and rowOf() for the
// values it looks for. A null of any type becomes the invalid QVariant.
QVariant Field::converted(const QVariant& value) const {
  if (!value.isValid() || value.isNull()) return {};
  const bool isText = value.metaType().id() == QMetaType::QString;
  const QString text = isText ? value.toString() : QString();
  switch (def_.dataType) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftUnknown:
      return value.toString();
    case TFieldType::ftFixedChar:
      // Pads with blanks and also cuts to the declared size: with size 5, "AB" gets three blanks
      // and "ABCDEFG" becomes "ABCDE".
      return value.toString().leftJustified(def_.size, u' ', true);
    case TFieldType::ftBlob:
      return value.toByteArray();
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
      // Blank text in a number field means null, not zero and not an error. Text fields differ:
      // there an empty string is kept.
      if (isText && text.trimmed().isEmpty()) return {};
      qlonglong number = 0;
      if (value.metaType().id() == QMetaType::Double) {
        number = std::llround(value.toDouble());
      } else {
        bool ok = false;
        number = isText ? text.trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok)
          throw EDatabaseError(QStringLiteral("'%1' não é um valor inteiro válido").arg(text));
      }
      // Smallint and Integer are both held as int; only Largeint keeps the 64-bit type.
      if (def_.dataType != TFieldType::ftLargeint) return static_cast<int>(number);
      return number;
    }
    case TFieldType::ftFloat:
    case TFieldType::ftFMTBcd: {
      if (isText && text.trimmed().isEmpty()) return {};
      double number = 0;
      if (isText) {
        const auto parsed = parseNumber(text);
        if (!parsed) {
          throw EDatabaseError(
              QStringLiteral("'%1' não é um valor de ponto flutuante válido").arg(text));
        }
        number = *parsed;
      } else {
        number = value.toDouble();
      }
      // For this type the field's size is the number of decimal places: with size 2, 1.237 is held
      // as 1.24.
      if (def_.dataType == TFieldType::ftFMTBcd) {
        number = fiscal::roundHalfAwayFromZero(number, def_.size);
      }
      return number;
    }
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
      if (isText && text.trimmed().isEmpty()) return {};
      // Each accepted input is first made into a full timestamp, and the column's type cuts out
      // the date or the time at the end. A timestamp can therefore be given to a date field, and a
      // date to a timestamp field.
      QDateTime stamp;
      if (value.metaType().id() == QMetaType::QDate) {
        stamp = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
      } else if (value.metaType().id() == QMetaType::QTime) {
        // A time alone needs some date to form a valid timestamp. This one is the zero day of OLE
        // Automation dates, and a time field drops it again below.
        stamp = QDateTime(QDate(1899, 12, 30), value.toTime(), Qt::UTC);
      } else if (value.metaType().id() == QMetaType::QDateTime) {
        const QDateTime given = value.toDateTime();
        // Relabels the clock reading as UTC without converting it: 14:30 local time stays 14:30.
        stamp = QDateTime(given.date(), given.time(), Qt::UTC);
      } else if (isText) {
        const QString trimmed = text.trimmed();
        // Reads "25/12/2024 14:30:00" by position: ten characters of date, one separator, then the
        // time. With no more than ten characters the time is midnight.
        const QDate date = QDate::fromString(trimmed.left(10), QStringLiteral("dd/MM/yyyy"));
        const QTime time = trimmed.size() > 10
                               ? QTime::fromString(trimmed.mid(11), QStringLiteral("HH:mm:ss"))
                               : QTime(0, 0);
        if (def_.dataType == TFieldType::ftTime) {
          // A time field takes text without a date, with seconds as in "14:30:05" or without them
          // as in "14:30".
          const QTime alone = QTime::fromString(trimmed, QStringLiteral("HH:mm:ss"));
          stamp = QDateTime(
              QDate(1899, 12, 30),
              alone.isValid() ? alone : QTime::fromString(trimmed, QStringLiteral("HH:mm")),
              Qt::UTC);
        } else {
          stamp = QDateTime(date, time, Qt::UTC);
        }
      }
      // A value of a type not handled above leaves the stamp invalid and ends here, as does a date
      // that could not be read.
      if (!stamp.isValid()) {
        throw EDatabaseError(QStringLiteral("'%1' não é uma data válida").arg(value.toString()));
      }
      if (def_.dataType == TFieldType::ftDate) return stamp.date();
      if (def_.dataType == TFieldType::ftTime) return stamp.time();
      return stamp;
    }
  }
  return value;
}

// The value is converted before it is stored, so a refused value leaves the buffer as it was.
// Observers are told only after the store, when reading the field already gives the new value.
void Field::setValue(const QVariant& value) {
  if (index_ < 0) {
    throw EDatabaseError(QStringLiteral("Campo '%1' sem conjunto de dados aberto").arg(def_.name));
  }
  dataSet_->setCurrentValue(index_, converted(value));
  dataSet_->notify(DataEvent::fieldChanged, this);
}

// Passes the full timestamp; converted() reduces it to what a date or time field holds.
void Field::setAsDateTime(fiscal::DateTime value) {
  setValue(toQDateTime(value));
}

QString Field::displayText() const {
  return displayTextOf(value());
}

QString Field::displayTextOf(const QVariant& value) const {
  return displayTextOf(value, displayFormat_);
}

// The mask applies to number and date types only; other types show their plain text. A null shows
// as empty even when a mask is set.
QString Field::displayTextOf(const QVariant& value, const QString& format) const {
  if (!value.isValid()) return {};
  if (!format.isEmpty()) {
    switch (def_.dataType) {
      case TFieldType::ftSmallint:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeint:
      case TFieldType::ftFloat:
      case TFieldType::ftFMTBcd:
        return formatFloatMask(format, fieldvalue::asFloat(value));
      case TFieldType::ftDate:
      case TFieldType::ftTime:
      case TFieldType::ftDateTime:
        return formatDateTimeMask(format, fieldvalue::asDateTime(value));
      default:
        break;
    }
  }
  return fieldvalue::asString(def_.dataType, value);
}

// ---------------------------------------------------------------------------------------------
// ClientDataSet

ClientDataSet::ClientDataSet() = default;

// Keeps only the address of the provider, which must outlive the data set. A data set made without
// one can be filled through createDataSet(), while open() throws.
ClientDataSet::ClientDataSet(DataSetProvider& provider) : provider_(&provider) {}

// The flag is shared with subscriptions and rollback callbacks. Clearing it tells those that
// outlive the data set not to touch it any more.
ClientDataSet::~ClientDataSet() {
  *alive_ = false;
}

// The source is left without a data set, so its destructor ends nothing and the registration has a
// single owner.
ClientDataSet::Subscription::Subscription(Subscription&& other) noexcept
    : dataSet_(std::exchange(other.dataSet_, nullptr)),
      alive_(std::move(other.alive_)),
      id_(std::exchange(other.id_, 0)) {}

ClientDataSet::Subscription& ClientDataSet::Subscription::operator=(Subscription&& other) noexcept {
  // Without this test, assigning an object to itself would hand its registration to the temporary
  // below and end it.
  if (this != &other) {
    // The temporary takes over the present registration and ends it when the block closes, so the
    // former observer does not stay behind.
    Subscription old(std::move(*this));
    dataSet_ = std::exchange(other.dataSet_, nullptr);
    alive_ = std::move(other.alive_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

// Ends the registration only while the data set still exists; the order in which the two are
// destroyed does not matter.
ClientDataSet::Subscription::~Subscription() {
  const auto alive = alive_.lock();
  if (dataSet_ != nullptr && alive && *alive) dataSet_->unsubscribe(id_);
}

// The returned object owns the registration: a caller that drops it stops being told at once.
ClientDataSet::Subscription ClientDataSet::subscribe(Observer observer) {
  Subscription subscription;
  subscription.dataSet_ = this;
  subscription.alive_ = alive_;
  subscription.id_ = nextObserver_++;
  observers_.emplace(subscription.id_, std::move(observer));
  return subscription;
}

void ClientDataSet::unsubscribe(int id) {
  observers_.erase(id);
}

void ClientDataSet::notify(DataEvent event, const Field* field) {
  if (observers_.empty()) return;
  // An observer may end its own or another registration while it is told.
  std::vector<int> ids;
  ids.reserve(observers_.size());
  for (const auto& entry : observers_)
    ids.push_back(entry.first);
  for (const int id : ids) {
    // Looked up again by id, because an observer told earlier in this loop may have removed this
    // one. Observers added during the loop first hear of the next event.
    auto it = observers_.find(id);
    if (it == observers_.end()) continue;
    // Called through a copy: an observer that ends its own registration would otherwise destroy
    // the function while it runs.
    const Observer observer = it->second;
    observer(event, field);
  }
}

// These are the parameters of the provider's query, so a change takes effect at the next open();
// rows already read stay as they are.
Params& ClientDataSet::params() {
  if (provider_ == nullptr) {
    throw EDatabaseError(QStringLiteral("Conjunto de dados sem provedor de dados"));
  }
  return provider_->query().params();
}

// Only collects the definition; the field comes into being with the next createDataSet().
void ClientDataSet::addFieldDef(const QString& name, TFieldType type, int size, bool required) {
  memoryDefs_.push_back(FieldDef{name, type, size, required, {}});
}

// Builds a table in memory from the collected definitions, without a provider. Calling it again
// discards the rows and starts empty with the same fields.
void ClientDataSet::createDataSet() {
  close();
  setFields(memoryDefs_);
  rows_.clear();
  deleted_.clear();
  // The state must be set before moveTo(), which tells nobody while the data set is inactive.
  state_ = TDataSetState::dsBrowse;
  moveTo(-1);
  notify(DataEvent::dataSetChanged);
}

// Empties the memory only. The change log goes with the rows, so a later applyUpdates() deletes
// nothing in the database.
void ClientDataSet::emptyDataSet() {
  checkActive();
  state_ = TDataSetState::dsBrowse;
  buffer_.clear();
  rows_.clear();
  deleted_.clear();
  moveTo(-1);
  notify(DataEvent::dataSetChanged);
}

// Makes a field known before the data set is opened, so that a caller can set it up and keep a
// reference. It has no type yet; setFields() ties it to the column of the same name on opening. An
// existing field is returned as it is.
Field& ClientDataSet::declareField(const QString& name) {
  if (Field* existing = findField(name)) return *existing;
  fields_.push_back(std::unique_ptr<Field>(new Field(*this, FieldDef{name, {}, 0, false, {}})));
  return *fields_.back();
}

// Puts the fields with a column first, in column order, so that fields_[i] has index i; rowOf()
// and refreshRecord() depend on this. Field objects are reused by name, which keeps pointers to
// them valid when the data set is reopened. With X and B declared and columns A and B read, the
// result is A (0), B (1), X (-1).
void ClientDataSet::setFields(const std::vector<FieldDef>& defs) {
  std::vector<std::unique_ptr<Field>> fields;
  for (const FieldDef& def : defs) {
    auto existing = std::find_if(fields_.begin(), fields_.end(), [&](const auto& field) {
      // Entries already moved out are null and skipped, so a second column of the same name gets a
      // field of its own.
      return field && field->fieldName().compare(def.name, Qt::CaseInsensitive) == 0;
    });
    std::unique_ptr<Field> field;
    if (existing != fields_.end()) {
      field = std::move(*existing);
      // A field once marked required stays so, even when the new definition does not ask for it.
      const bool required = field->def_.required || def.required;
      field->def_ = def;
      field->def_.required = required;
    } else {
      field.reset(new Field(*this, def));
    }
    field->index_ = static_cast<int>(fields.size());
    fields.push_back(std::move(field));
  }
  // Fields that found no column are kept at the end and marked with -1; they read as null and
  // refuse writes.
  for (auto& field : fields_) {
    if (field) {
      field->index_ = -1;
      fields.push_back(std::move(field));
    }
  }
  fields_ = std::move(fields);
}

void ClientDataSet::open() {
  // An open data set is left alone and its rows are not read again; close it first to get fresh
  // data.
  if (active()) return;
  if (provider_ == nullptr) {
    throw EDatabaseError(QStringLiteral("Conjunto de dados sem provedor de dados"));
  }
  SqlQuery::Result result = provider_->query().open();
  // Marks these rows as a new set, so that a rollback callback from before does not touch them.
  ++generation_;
  setFields(result.fields);
  rows_.clear();
  deleted_.clear();
  for (auto& values : result.rows)
    rows_.push_back(Row{std::move(values), {}, RowStatus::unmodified, nextSerial_++});
  state_ = TDataSetState::dsBrowse;
  // Sorted before the cursor is placed, so that the first record is the first in index order.
  sortRows();
  moveTo(rows_.empty() ? -1 : 0);
  notify(DataEvent::dataSetChanged);
}

// Drops an edit in progress and all changes not yet applied, without writing or asking. Observers
// are told only if the data set was open.
void ClientDataSet::close() {
  const bool wasActive = active();
  ++generation_;
  state_ = TDataSetState::dsInactive;
  rows_.clear();
  deleted_.clear();
  buffer_.clear();
  cursor_ = -1;
  eof_ = bof_ = true;
  if (wasActive) notify(DataEvent::dataSetChanged);
}

// A record being inserted does not count until it is posted.
int ClientDataSet::recordCount() const {
  return active() ? static_cast<int>(rows_.size()) : 0;
}

void ClientDataSet::checkActive() const {
  if (!active())
    throw EDatabaseError(QStringLiteral("Operação não permitida em um conjunto de dados fechado"));
}

// Called before the cursor moves: an edit in progress is posted first. If that post throws, the
// caller stops and the edit remains open.
void ClientDataSet::checkBrowseMode() {
  checkActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) post();
}

// Brings the index into range: with 4 rows, 9 becomes 3. Both end flags are cleared unless there
// are no rows, so a caller that wants one set must do it afterwards. afterScroll runs before the
// observers are told.
void ClientDataSet::moveTo(int index) {
  cursor_ = rows_.empty() ? -1 : std::clamp(index, 0, static_cast<int>(rows_.size()) - 1);
  eof_ = bof_ = rows_.empty();
  if (afterScroll && active()) afterScroll(*this);
  if (active()) notify(DataEvent::recordChanged);
}

void ClientDataSet::setRecNo(int recNo) {
  checkBrowseMode();
  if (rows_.empty()) return;
  // Record numbers start at 1; a number out of range goes to the nearest end.
  moveTo(recNo - 1);
}

// Reads any row without moving the cursor. The result is a reference into the rows or the buffer,
// so it must not be kept across a change to the data set.
const QVariant& ClientDataSet::valueAt(int row, int column) const {
  static const QVariant null;
  const auto i = static_cast<std::size_t>(column);
  const bool editing = state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
  if (column < 0) return null;
  // The buffer stands in for the edited row, and for a new record it appears as one more row after
  // the last: with 3 rows stored, row 3 is the new one.
  if (editing && ((state_ == TDataSetState::dsEdit && row == cursor_) ||
                  (state_ == TDataSetState::dsInsert && row == recordCount()))) {
    return i < buffer_.size() ? buffer_[i] : null;
  }
  if (row < 0 || row >= recordCount()) return null;
  const Row& stored = rows_[static_cast<std::size_t>(row)];
  return i < stored.values.size() ? stored.values[i] : null;
}

void ClientDataSet::first() {
  checkBrowseMode();
  moveTo(0);
  // Set after moveTo(), which has just cleared it.
  bof_ = true;
}

void ClientDataSet::last() {
  checkBrowseMode();
  moveTo(static_cast<int>(rows_.size()) - 1);
  eof_ = true;
}

void ClientDataSet::next() {
  checkBrowseMode();
  // On the last row the cursor stays and only the end flag goes up. With 3 rows, the third call
  // from the first row sets it, so a loop until the end sees each row once.
  if (cursor_ + 1 >= static_cast<int>(rows_.size())) {
    eof_ = true;
    return;
  }
  moveTo(cursor_ + 1);
}

void ClientDataSet::prior() {
  checkBrowseMode();
  if (cursor_ <= 0) {
    bof_ = true;
    return;
  }
  moveTo(cursor_ - 1);
}

// Turns a list such as "A;B" into column positions, in the order named. Fields without a column
// are not accepted, and an unknown name throws.
std::vector<int> ClientDataSet::keyIndexes(const QString& names) const {
  std::vector<int> indexes;
  for (const QString& name : names.split(u';', Qt::SkipEmptyParts)) {
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const auto& field) {
      return field->index_ >= 0 &&
             field->fieldName().compare(name.trimmed(), Qt::CaseInsensitive) == 0;
    });
    if (it == fields_.end()) {
      throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name.trimmed()));
    }
    indexes.push_back((*it)->index_);
  }
  return indexes;
}

// Posts an edit in progress first, which may itself throw. When nothing is found the cursor stays
// where it is.
bool ClientDataSet::locate(const QString& keyFields, const std::vector<QVariant>& values,
                           LocateOptions options) {
  checkBrowseMode();
  const std::optional<int> row = rowOf(keyFields, values, options);
  if (!row) return false;
  moveTo(*row);
  return true;
}

// Searches from the first row and gives the first match, without moving the cursor. It looks at
// posted values only, so an edit still in the buffer is not seen.
std::optional<int> ClientDataSet::rowOf(const QString& keyFields,
                                        const std::vector<QVariant>& values,
                                        LocateOptions options) const {
  checkActive();
  const std::vector<int> indexes = keyIndexes(keyFields);
  if (indexes.size() != values.size()) {
    throw EDatabaseError(QStringLiteral("Locate: número de valores diferente do número de campos"));
  }
  std::vector<QVariant> wanted;
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const Field& field = *fields_[static_cast<std::size_t>(indexes[i])];
    // Fixed-length text is left unpadded, since the padding would spoil a search by prefix;
    // trailing blanks are removed on both sides below instead. Other values take the column's
    // type.
    wanted.push_back(field.dataType() == TFieldType::ftFixedChar ? values[i]
                                                                 : field.converted(values[i]));
  }
  const auto matches = [&](const Row& row) {
    for (std::size_t i = 0; i < indexes.size(); ++i) {
      const QVariant& have = row.values[static_cast<std::size_t>(indexes[i])];
      const QVariant& want = wanted[i];
      // Here a null matches a null, unlike the "=" of SQL, and never matches a value.
      if (!have.isValid() || !want.isValid()) {
        if (have.isValid() != want.isValid()) return false;
        continue;
      }
      if (have.metaType().id() == QMetaType::QString) {
        QString haveText = have.toString();
        QString wantText = want.toString();
        if (fields_[static_cast<std::size_t>(indexes[i])]->dataType() == TFieldType::ftFixedChar) {
          while (haveText.endsWith(u' '))
            haveText.chop(1);
          while (wantText.endsWith(u' '))
            wantText.chop(1);
        }
        // The options concern text only. With partialKey, "Jo" finds "Jorge", and an empty text
        // finds the first row whose value is not null.
        const auto sensitivity = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const bool equal = options.partialKey ? haveText.startsWith(wantText, sensitivity)
                                              : haveText.compare(wantText, sensitivity) == 0;
        if (!equal) return false;
      } else if (compareValues(have, want) != 0) {
        return false;
      }
    }
    return true;
  };
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (matches(rows_[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

void ClientDataSet::sortRows() {
  if (indexFieldNames_.isEmpty() || rows_.empty()) return;
  const std::vector<int> indexes = keyIndexes(indexFieldNames_);
  // The sort is stable, so rows with equal keys keep their order. Keys compare in the order named,
  // ascending, with nulls first.
  std::stable_sort(rows_.begin(), rows_.end(), [&indexes](const Row& a, const Row& b) {
    for (int index : indexes) {
      const auto i = static_cast<std::size_t>(index);
      const int order = compareValues(a.values[i], b.values[i]);
      if (order != 0) return order < 0;
    }
    return false;
  });
}

// On a closed data set the names are only kept for the next open(). Clearing them leaves the rows
// in their present order.
void ClientDataSet::setIndexFieldNames(const QString& names) {
  indexFieldNames_ = names;
  if (!active()) return;
  checkBrowseMode();
  // The serial identifies the row while its position changes, so the same record stays current.
  // For that reason the cursor is set directly and afterScroll does not run.
  const std::uint64_t serial = cursor_ >= 0 ? rows_[static_cast<std::size_t>(cursor_)].serial : 0;
  sortRows();
  auto it = std::find_if(rows_.begin(), rows_.end(),
                         [&](const Row& row) { return row.serial == serial; });
  cursor_ = it == rows_.end() ? (rows_.empty() ? -1 : 0) : static_cast<int>(it - rows_.begin());
  notify(DataEvent::dataSetChanged);
}

// Also finds declared fields that have no column, which keyIndexes() refuses.
Field* ClientDataSet::findField(const QString& name) {
  for (auto& field : fields_) {
    if (field->fieldName().compare(name, Qt::CaseInsensitive) == 0) return field.get();
  }
  return nullptr;
}

Field& ClientDataSet::fieldByName(const QString& name) {
  Field* field = findField(name);
  if (field == nullptr) throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name));
  return *field;
}

const QVariant& ClientDataSet::storedValue(int index) const {
  static const QVariant null;
  // During an insert the cursor still stands on the row current before append(), whose values must
  // not pass for those of the new record.
  if (state_ == TDataSetState::dsInsert || cursor_ < 0 || !active()) return null;
  return rows_[static_cast<std::size_t>(cursor_)].values[static_cast<std::size_t>(index)];
}

const QVariant& ClientDataSet::tableValue(int index) const {
  static const QVariant null;
  if (state_ == TDataSetState::dsInsert || cursor_ < 0 || !active()) return null;
  const Row& row = rows_[static_cast<std::size_t>(cursor_)];
  const auto i = static_cast<std::size_t>(index);
  switch (row.status) {
    case RowStatus::inserted:
      return null;
    case RowStatus::modified:
      // A row read with 10 and posted with 12 answers 10 here until the change is applied.
      return row.original[i];
    case RowStatus::unmodified:
      break;
  }
  return row.values[i];
}

const QVariant& ClientDataSet::currentValue(int index) const {
  static const QVariant null;
  const auto i = static_cast<std::size_t>(index);
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return buffer_[i];
  if (cursor_ < 0 || !active()) return null;
  return rows_[static_cast<std::size_t>(cursor_)].values[i];
}

// Writing needs a buffer, so edit() or append() must have been called first.
void ClientDataSet::setCurrentValue(int index, const QVariant& value) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) {
    throw EDatabaseError(
        QStringLiteral("O conjunto de dados não está em modo de edição ou inclusão"));
  }
  buffer_[static_cast<std::size_t>(index)] = value;
}

// Starts with one null per column. Neither rows_ nor the cursor changes until post(), so cancel()
// has nothing to take out again.
void ClientDataSet::append() {
  checkBrowseMode();
  const auto count = static_cast<std::size_t>(
      std::count_if(fields_.begin(), fields_.end(), [](const auto& f) { return f->index_ >= 0; }));
  buffer_.assign(count, QVariant());
  savedCursor_ = cursor_;
  state_ = TDataSetState::dsInsert;
  notify(DataEvent::dataSetChanged);
  if (onNewRecord) {
    // Runs in insert state, so it can fill in default values. If it fails, the half-prepared
    // record is discarded before the error goes on.
    try {
      onNewRecord(*this);
    } catch (...) {
      cancel();
      throw;
    }
  }
}

// Repeated calls keep the buffer and what was typed so far. With no rows to edit, a new record is
// started instead.
void ClientDataSet::edit() {
  checkActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (rows_.empty()) {
    append();
    return;
  }
  buffer_ = rows_[static_cast<std::size_t>(cursor_)].values;
  state_ = TDataSetState::dsEdit;
  notify(DataEvent::stateChanged);
}

// Lets observers hand in values they still hold before post() checks and stores the buffer. Does
// nothing outside an edit.
void ClientDataSet::updateRecord() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) {
    notify(DataEvent::updateRecord);
  }
}

// Observers and beforePost come before the required check because they may still fill fields. An
// error from any of these steps leaves the buffer and state as they are, so the record can be
// corrected and posted again.
void ClientDataSet::post() {
  checkActive();
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  updateRecord();
  if (beforePost) beforePost(*this);
  for (const auto& field : fields_) {
    if (field->index_ >= 0 && field->required() &&
        !buffer_[static_cast<std::size_t>(field->index_)].isValid()) {
      throw EDatabaseError(
          QStringLiteral("O campo '%1' deve ter um valor").arg(field->displayLabel()));
    }
  }
  std::uint64_t serial = 0;
  if (state_ == TDataSetState::dsInsert) {
    serial = nextSerial_++;
    rows_.push_back(Row{std::move(buffer_), {}, RowStatus::inserted, serial});
  } else {
    Row& row = rows_[static_cast<std::size_t>(cursor_)];
    // The old values are kept only at the first change: posting 12 and then 15 over 10 keeps 10,
    // the value the update must look for. A post that changes nothing leaves the row out of the
    // log, and an inserted row stays inserted.
    if (row.status == RowStatus::unmodified && row.values != buffer_) {
      row.original = row.values;
      row.status = RowStatus::modified;
    }
    row.values = std::move(buffer_);
    serial = row.serial;
  }
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  sortRows();
  // Sorting may have moved the row, so the cursor follows it by its serial.
  auto it = std::find_if(rows_.begin(), rows_.end(),
                         [&](const Row& row) { return row.serial == serial; });
  cursor_ = static_cast<int>(it - rows_.begin());
  eof_ = bof_ = false;
  notify(DataEvent::dataSetChanged);
  if (afterPost) afterPost(*this);
}

// Drops only the buffer; changes already posted stay in the log and need cancelUpdates(). After an
// insert the cursor returns to where it was at append().
void ClientDataSet::cancel() {
  checkActive();
  if (state_ == TDataSetState::dsInsert) cursor_ = rows_.empty() ? -1 : std::max(savedCursor_, 0);
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  notify(DataEvent::dataSetChanged);
}

void ClientDataSet::deleteRecord() {
  checkActive();
  // A record not yet posted is in no list, so deleting it is the same as cancelling it.
  if (state_ == TDataSetState::dsInsert) {
    cancel();
    return;
  }
  if (rows_.empty())
    throw EDatabaseError(QStringLiteral("Não é possível excluir: conjunto de dados vazio"));
  if (beforeDelete) beforeDelete(*this);
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  const auto position = rows_.begin() + cursor_;
  // A row that was inserted and never applied is unknown to the database and leaves no trace in
  // the log.
  if (position->status != RowStatus::inserted) {
    Row removed = std::move(*position);
    // applyTo() finds a deleted row by its values, so they must be those the table still has.
    if (removed.status == RowStatus::modified) removed.values = removed.original;
    deleted_.push_back(std::move(removed));
  }
  rows_.erase(position);
  // The next row moves up into this position; after deleting the last of 3 rows, index 2 is
  // clamped to 1.
  moveTo(cursor_);
  notify(DataEvent::dataSetChanged);
}

// Reads the current record again without recording a change. The query must give the same columns
// in the same order; its first row replaces the record, and no row at all means that the record is
// removed here too.
void ClientDataSet::refreshRecord(const SqlQuery& query) {
  checkBrowseMode();
  if (cursor_ < 0) return;
  // Also refuses changes in other rows, not just in the current one.
  if (changeCount() > 0) {
    throw EDatabaseError(
        QStringLiteral("É necessário gravar as alterações antes de atualizar o registro"));
  }
  SqlQuery::Result fresh = query.open();
  const auto columns = static_cast<std::size_t>(
      std::count_if(fields_.begin(), fields_.end(), [](const auto& f) { return f->hasColumn(); }));
  // Compares position by position, because values are stored by position; the fields with a column
  // come first in fields_.
  bool same = fresh.fields.size() == columns;
  for (std::size_t i = 0; same && i < fresh.fields.size(); ++i)
    same = fields_[i]->fieldName().compare(fresh.fields[i].name, Qt::CaseInsensitive) == 0;
  if (!same) {
    throw EDatabaseError(
        QStringLiteral("A consulta do registro não lê as colunas do conjunto de dados"));
  }
  int current = cursor_;
  const auto at = rows_.begin() + current;
  // New values in place need only the record event that moveTo() sends. A removed row, or one that
  // may have changed position, concerns the whole set.
  const bool reordered = fresh.rows.empty() || !indexFieldNames_.isEmpty();
  if (fresh.rows.empty()) {
    rows_.erase(at);
  } else {
    at->values = std::move(fresh.rows.front());
    const std::uint64_t serial = at->serial;
    sortRows();
    current = static_cast<int>(std::find_if(rows_.begin(), rows_.end(),
                                            [&](const Row& row) { return row.serial == serial; }) -
                               rows_.begin());
  }
  moveTo(current);
  if (reordered) notify(DataEvent::dataSetChanged);
}

// Counts changed, inserted and deleted rows, not fields. An edit not yet posted is not included.
int ClientDataSet::changeCount() const {
  const auto changed = std::count_if(rows_.begin(), rows_.end(), [](const Row& row) {
    return row.status != RowStatus::unmodified;
  });
  return static_cast<int>(changed) + static_cast<int>(deleted_.size());
}

// Accepts the present values as those of the database without writing anything; afterwards
// applyUpdates() finds no changes.
void ClientDataSet::mergeChangeLog() {
  for (Row& row : rows_) {
    row.status = RowStatus::unmodified;
    row.original.clear();
  }
  deleted_.clear();
}

// Returns to the rows as last read or applied: inserted rows go, modified ones get their old
// values and deleted ones come back. The latter are added at the end, so their former place
// returns only through the index order.
void ClientDataSet::cancelUpdates() {
  checkActive();
  buffer_.clear();
  state_ = TDataSetState::dsBrowse;
  std::vector<Row> rows;
  for (Row& row : rows_) {
    if (row.status == RowStatus::inserted) continue;
    if (row.status == RowStatus::modified) row.values = row.original;
    row.status = RowStatus::unmodified;
    row.original.clear();
    rows.push_back(std::move(row));
  }
  for (Row& row : deleted_) {
    row.status = RowStatus::unmodified;
    row.original.clear();
    rows.push_back(std::move(row));
  }
  deleted_.clear();
  rows_ = std::move(rows);
  sortRows();
  moveTo(0);
  notify(DataEvent::dataSetChanged);
}

namespace {

// Reads the key columns from Firebird's system tables, in key order. The table name must be in its
// stored case, and the names read are trimmed because they can come padded with blanks. A table
// without a primary key gives an empty list.
std::vector<QString> primaryKey(Database& database, const QString& table) {
  QSqlQuery query = database.execute(
      QStringLiteral("select s.rdb$field_name from rdb$relation_constraints c "
                     "join rdb$index_segments s on s.rdb$index_name = c.rdb$index_name "
                     "where c.rdb$relation_name = ? and c.rdb$constraint_type = 'PRIMARY KEY' "
                     "order by s.rdb$field_position"),
      {table});
  std::vector<QString> columns;
  while (query.next())
    columns.push_back(query.value(0).toString().trimmed());
  return columns;
}

// Memo and blob columns stay out of the conditions that locate a row, so a change made to them by
// another user is not noticed.
bool comparable(TFieldType type) {
  return type != TFieldType::ftMemo && type != TFieldType::ftBlob;
}

}  // namespace

void ClientDataSet::applyTo(Database& database, const QString& table, TUpdateMode mode) {
  std::vector<const Field*> written;
  std::vector<const Field*> keys;
  for (const auto& field : fields_) {
    // Columns of a joined table or excluded from updates are left alone. The comparison with the
    // table name is case-sensitive.
    if (field->index_ < 0 || !field->inUpdate() || field->originTable() != table) continue;
    written.push_back(field.get());
    if (field->inKey()) keys.push_back(field.get());
  }
  // Fields marked as key take precedence; the database is asked only when there are none and the
  // mode needs them.
  if (keys.empty() && mode == TUpdateMode::upWhereKeyOnly) {
    for (const QString& column : primaryKey(database, table)) {
      for (const Field* field : written) {
        if (field->fieldName().compare(column, Qt::CaseInsensitive) == 0) keys.push_back(field);
      }
    }
  }
  // Builds the condition from the values the table should still have. In the key mode only the key
  // counts. In the other modes all written columns take part, so a row changed by someone else no
  // longer matches and run() reports it.
  const auto where = [&](const std::vector<QVariant>& original, std::vector<QVariant>& parameters) {
    QStringList terms;
    const std::vector<const Field*>& located = mode == TUpdateMode::upWhereKeyOnly ? keys : written;
    for (const Field* field : located) {
      if (!comparable(field->dataType())) continue;
      const QVariant& value = original[static_cast<std::size_t>(field->index_)];
      if (!value.isValid()) {
        // In SQL "= null" is never true, so a null needs its own form and takes no parameter.
        terms << quoted(field->fieldName()) + QStringLiteral(" is null");
      } else {
        terms << quoted(field->fieldName()) + QStringLiteral(" = ?");
        parameters.push_back(value);
      }
    }
    // A statement without a condition would affect the whole table, so none is built.
    if (terms.isEmpty()) {
      throw EDatabaseError(
          QStringLiteral("Não foi possível localizar o registro: nenhuma chave informada"));
    }
    return terms.join(QStringLiteral(" and "));
  };
  const auto run = [&](const QString& sql, const std::vector<QVariant>& parameters, bool oneRow) {
    QSqlQuery query = database.execute(sql, parameters);
    // A count of 0 means that the row is gone or changed; more than 1 means that the condition was
    // not unique.
    if (oneRow && query.numRowsAffected() != 1) {
      throw EDatabaseError(QStringLiteral("Registro não encontrado ou alterado por outro usuário"));
    }
  };

  // Deletes go first so that their key values are free again: a row with key 7 can be deleted and
  // a new one with key 7 inserted in one apply.
  for (const Row& row : deleted_) {
    std::vector<QVariant> parameters;
    const QString condition = where(row.values, parameters);
    run(QStringLiteral("delete from %1 where %2").arg(quoted(table), condition), parameters, true);
  }
  for (const Row& row : rows_) {
    if (row.status == RowStatus::modified) {
      QStringList assignments;
      std::vector<QVariant> parameters;
      for (const Field* field : written) {
        const auto i = static_cast<std::size_t>(field->index_);
        // Only changed columns are assigned, so the others are not overwritten with old values.
        if (row.values[i] == row.original[i]) continue;
        assignments << quoted(field->fieldName()) + QStringLiteral(" = ?");
        parameters.push_back(row.values[i]);
      }
      // The change lies only in columns that are not written to this table.
      if (assignments.isEmpty()) continue;
      // The old values locate the row even if its key changed: from 5 to 6, the statement sets 6
      // where the key is 5.
      const QString condition = where(row.original, parameters);
      run(QStringLiteral("update %1 set %2 where %3")
              .arg(quoted(table), assignments.join(QStringLiteral(", ")), condition),
          parameters, true);
    } else if (row.status == RowStatus::inserted) {
      QStringList columns;
      QStringList marks;
      std::vector<QVariant> parameters;
      for (const Field* field : written) {
        const QVariant& value = row.values[static_cast<std::size_t>(field->index_)];
        // A null is left out of the insert, which lets the column's default in the database apply.
        if (!value.isValid()) continue;
        columns << quoted(field->fieldName());
        marks << QStringLiteral("?");
        parameters.push_back(value);
      }
      run(QStringLiteral("insert into %1 (%2) values (%3)")
              .arg(quoted(table), columns.join(QStringLiteral(", ")),
                   marks.join(QStringLiteral(", "))),
          parameters, false);
    }
  }
}

void ClientDataSet::applyUpdates() {
  checkBrowseMode();
  if (provider_ == nullptr) {
    throw EDatabaseError(QStringLiteral("Conjunto de dados sem provedor de dados"));
  }
  // With no changes the call ends before a table name is needed or a transaction begun.
  if (changeCount() == 0) return;
  const QString table = provider_->tableName();
  if (table.isEmpty()) {
    throw EDatabaseError(QStringLiteral("Nome da tabela de atualização não encontrado"));
  }
  Database& database = provider_->query().database();
  Transaction transaction(database);
  // Runs before the log is touched, so if a statement fails the changes are all still pending.
  applyTo(database, table, provider_->updateMode());

  // The log is merged at once, so a later apply in the same transaction does not write these
  // rows again; a rollback of the transaction puts back what the merge took out of the log.
  struct Before {
    RowStatus status;
    std::vector<QVariant> original;
  };
  std::map<std::uint64_t, Before> before;
  for (Row& row : rows_) {
    if (row.status == RowStatus::unmodified) continue;
    // Kept by serial and not by position, since rows may be sorted or removed before a rollback
    // comes.
    before[row.serial] = Before{row.status, row.original};
    row.status = RowStatus::unmodified;
    row.original.clear();
  }
  std::vector<Row> deleted = std::exchange(deleted_, {});
  // Rows read again since (the dataset was closed or reopened) are not the rows of this log.
  transaction.afterRollback([this, alive = std::weak_ptr<bool>(alive_), before = std::move(before),
                             deleted = std::move(deleted), generation = generation_] {
    // The data set may be gone by the time of the rollback, so the flag is checked before any
    // member is used.
    const auto token = alive.lock();
    if (!token || !*token || generation != generation_) return;
    for (Row& row : rows_) {
      const auto it = before.find(row.serial);
      if (it == before.end()) continue;
      if (it->second.status == RowStatus::inserted) {
        row.status = RowStatus::inserted;
        row.original.clear();
      } else {
        row.status = RowStatus::modified;
        // The value now in the row stays. With 10 in the table, 12 applied and 15 posted since,
        // the rollback leaves 15 as the value and 10 as the one to look for.
        row.original = it->second.original;
      }
    }
    // A row deleted since: gone if it was never in the table, else located by its old values.
    std::erase_if(deleted_, [&](const Row& row) {
      const auto it = before.find(row.serial);
      return it != before.end() && it->second.status == RowStatus::inserted;
    });
    for (Row& row : deleted_) {
      const auto it = before.find(row.serial);
      if (it != before.end()) row.values = it->second.original;
    }
    // The deletions of this apply are put back ahead of those made since.
    deleted_.insert(deleted_.begin(), deleted.begin(), deleted.end());
  });
  // Called before the commit, so what it writes to this database can belong to the same
  // transaction.
  if (afterApplyUpdates) afterApplyUpdates(*this);
  transaction.commit();
}

DataSetTriplet::DataSetTriplet(Database& database, const QString& sql, const QString& table,
                               TUpdateMode mode)
    : Qry(database, sql), Dsp(Qry), Cds(Dsp) {
  // An empty name leaves the provider to find the table in the query's text.
  if (!table.isEmpty()) Dsp.setTableName(table);
  Dsp.setUpdateMode(mode);
}

// Runs the query again with the present parameters and tells whether it gave any rows. Changes not
// yet applied are lost, since close() drops them.
bool DataSetTriplet::reopen() {
  Cds.close();
  Cds.open();
  return !Cds.isEmpty();
}

// Copies the rows, the log, the cursor and an edit in progress. Fields and index names are not
// part of it, and later changes to the data set do not reach the copy.
std::shared_ptr<const ClientDataSet::Snapshot> ClientDataSet::snapshot() const {
  return std::make_shared<const Snapshot>(
      Snapshot{rows_, deleted_, buffer_, cursor_, savedCursor_, eof_, bof_, state_});
}

// Values are stored by position, so the data set must have the same columns as when the snapshot
// was taken. Observers are told of the change, but afterScroll does not run.
void ClientDataSet::restore(const Snapshot& snapshot) {
  rows_ = snapshot.rows;
  deleted_ = snapshot.deleted;
  buffer_ = snapshot.buffer;
  cursor_ = snapshot.cursor;
  savedCursor_ = snapshot.savedCursor;
  eof_ = snapshot.eof;
  bof_ = snapshot.bof;
  state_ = snapshot.state;
  notify(DataEvent::dataSetChanged);
}

}  // namespace app
