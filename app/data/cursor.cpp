#include "app/data/cursor.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "fiscal/base/numbers/decimal.h"

namespace app {

namespace {

constexpr int kSqlText = 452;          // Firebird CHAR
constexpr int kSqlShort = 500;         // Firebird SMALLINT
constexpr int kBytesPerCharacter = 4;  // UTF8 connection

QString errorText(const QSqlError& error) {
  return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// Qt reads a TIMESTAMP as a local QDateTime, which does not exist in a daylight-saving gap
// (Brazil's changes happened at midnight). The rows are read with the zone set to UTC so every
// stored date and time comes back as stored; the zone is restored right after. Nested, only the
// outermost one changes the zone: the inner ones cost nothing.
class ZoneFreeReading {
 public:
  ZoneFreeReading() {
    // Counted only once the zone is set: a copy of it that fails leaves no reading counted that
    // would keep every later one from setting it.
    if (depth_ == 0) {
      if (const char* zone = std::getenv("TZ")) saved_ = std::string(zone);
      ::setenv("TZ", "UTC", 1);
      ::tzset();
    }
    ++depth_;
  }
  ~ZoneFreeReading() {
    if (--depth_ > 0) return;
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneFreeReading(const ZoneFreeReading&) = delete;
  ZoneFreeReading& operator=(const ZoneFreeReading&) = delete;

 private:
  static thread_local int depth_;
  std::optional<std::string> saved_;
};

thread_local int ZoneFreeReading::depth_ = 0;

FieldDef fieldDefFrom(const QSqlField& field) {
  FieldDef def;
  def.name = field.name();
  def.required = field.requiredStatus() == QSqlField::Required;
  def.originTable = field.tableName().toUpper();
  switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::Short:
      def.dataType =
          (field.typeID() & ~1) == kSqlShort ? TFieldType::ftSmallint : TFieldType::ftInteger;
      break;
    case QMetaType::LongLong:
      def.dataType = TFieldType::ftLargeint;
      break;
    case QMetaType::Double:
      def.dataType = field.precision() > 0 ? TFieldType::ftFMTBcd : TFieldType::ftFloat;
      def.size = field.precision() > 0 ? field.precision() : 0;
      break;
    case QMetaType::QString:
      def.dataType =
          (field.typeID() & ~1) == kSqlText ? TFieldType::ftFixedChar : TFieldType::ftString;
      def.size = static_cast<int>(field.length() / kBytesPerCharacter);
      break;
    case QMetaType::QDate:
      def.dataType = TFieldType::ftDate;
      break;
    case QMetaType::QTime:
      def.dataType = TFieldType::ftTime;
      break;
    case QMetaType::QDateTime:
      def.dataType = TFieldType::ftDateTime;
      break;
    case QMetaType::QByteArray:
      def.dataType = field.precision() > 0 ? TFieldType::ftMemo : TFieldType::ftBlob;
      break;
    default:
      def.dataType = TFieldType::ftUnknown;
      break;
  }
  return def;
}

// The value as held in a row: null is an invalid QVariant; CHAR is cut to its size; memo is
// text; TIMESTAMP is a zone-free (UTC spec) QDateTime.
QVariant heldValue(const FieldDef& def, const QVariant& value) {
  if (value.isNull()) return {};
  switch (def.dataType) {
    case TFieldType::ftFixedChar:
      return value.toString().left(def.size);
    case TFieldType::ftMemo:
      return QString::fromUtf8(value.toByteArray());
    case TFieldType::ftFMTBcd:  // the driver divides the scaled integer in binary
      return fiscal::roundHalfAwayFromZero(value.toDouble(), def.size);
    case TFieldType::ftDateTime: {
      const QDateTime stamp = value.toDateTime();
      return QDateTime(stamp.date(), stamp.time(), Qt::UTC);
    }
    default:
      return value;
  }
}

// The names of the parameters of `sql` (":name" outside its literals), each once in order of first
// use, compared without case. Kept per text: the data layer runs the same few texts over and over.
const std::vector<QString>& parameterNames(const QString& sql) {
  thread_local std::unordered_map<QString, std::vector<QString>> known;
  if (const auto found = known.find(sql); found != known.end()) return found->second;
  static const QRegularExpression placeholder(QStringLiteral(R"((?<![:\w]):(\w+))"));
  static const QRegularExpression literal(QStringLiteral("'[^']*'"));
  QString code = sql;
  code.replace(literal, QStringLiteral("''"));  // "10:30" inside a literal is no parameter
  std::vector<QString> names;
  std::set<QString> seen;
  for (auto it = placeholder.globalMatch(code); it.hasNext();) {
    const QString name = it.next().captured(1);
    if (seen.insert(name.toUpper()).second) names.push_back(name);
  }
  // Texts made with values in them would grow it without end.
  if (known.size() >= 512) known.clear();
  return known.emplace(sql, std::move(names)).first->second;
}

}  // namespace

QSqlQuery preparedStatement(const Database& database, const QString& sql, const Params& params) {
  QSqlQuery query = database.newQuery();
  query.setForwardOnly(true);
  if (!query.prepare(sql)) throw EDatabaseError(errorText(query.lastError()));
  for (const QString& name : parameterNames(sql))
    query.bindValue(u':' + name, params.value(name));
  return query;
}

Cursor::Cursor(Database& database, const QString& sql, const Params& params)
    : query_(preparedStatement(database, sql, params)) {
  const ZoneFreeReading zoneFree;
  if (!query_.exec()) throw EDatabaseError(errorText(query_.lastError()));
  const QSqlRecord record = database.columnsOf(sql, query_);
  std::map<QString, int> seen;
  for (int i = 0; i < record.count(); ++i) {
    FieldDef def = fieldDefFrom(record.field(i));
    const int count = seen[def.name]++;
    if (count > 0) def.name += QStringLiteral("_%1").arg(count);
    readsTimestamps_ = readsTimestamps_ || def.dataType == TFieldType::ftDateTime;
    defs_.push_back(std::move(def));
  }
  fields_.reserve(defs_.size());
  for (std::size_t i = 0; i < defs_.size(); ++i)
    fields_.push_back(CursorField(*this, defs_[i], i));
  row_.resize(defs_.size());
  fetch();
}

void Cursor::fetch() {
  if (!query_.next()) {
    eof_ = true;
    row_.assign(defs_.size(), QVariant());
    if (query_.lastError().isValid()) throw EDatabaseError(errorText(query_.lastError()));
    return;
  }
  eof_ = false;
  for (std::size_t i = 0; i < defs_.size(); ++i)
    row_[i] = heldValue(defs_[i], query_.value(static_cast<int>(i)));
}

void Cursor::next() {
  if (eof_) return;
  // Only a timestamp column needs the zone set aside while the row is read.
  std::optional<ZoneFreeReading> zoneFree;
  if (readsTimestamps_) zoneFree.emplace();
  fetch();
}

const CursorField& Cursor::fieldByName(const QString& name) const {
  for (const CursorField& field : fields_) {
    if (field.fieldName().compare(name, Qt::CaseInsensitive) == 0) return field;
  }
  throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado").arg(name));
}

std::vector<std::vector<QVariant>> Cursor::remainingRows() {
  std::vector<std::vector<QVariant>> rows;
  const ZoneFreeReading zoneFree;
  while (!eof_) {
    rows.push_back(std::move(row_));
    row_.resize(defs_.size());
    fetch();
  }
  return rows;
}

SqlQuery::Result Cursor::readAll(Database& database, const QString& sql, const Params& params) {
  // One zone change for the whole reading: the cursor's own then change nothing.
  const ZoneFreeReading zoneFree;
  Cursor cursor(database, sql, params);
  SqlQuery::Result all;
  all.fields = cursor.defs_;
  all.rows = cursor.remainingRows();
  return all;
}

}  // namespace app
