#pragma once
// A select read one row at a time, forward only: what a routine that walks a period's rows once
// uses instead of a client dataset, so the rows it has passed are not kept. Its fields read
// values exactly as a client dataset's fields do (client_dataset.h).

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app {

class Cursor;

// One column of the cursor's current row; a null reads as the type's empty value.
class CursorField {
 public:
  const QString& fieldName() const { return def_->name; }
  TFieldType dataType() const { return def_->dataType; }
  bool isNull() const { return !value().isValid(); }
  const QVariant& value() const;
  QString asString() const { return fieldvalue::asString(def_->dataType, value()); }
  int asInteger() const { return static_cast<int>(asLargeInt()); }
  std::int64_t asLargeInt() const { return fieldvalue::asLargeInt(value()); }
  double asFloat() const { return fieldvalue::asFloat(value()); }
  fiscal::Money asMoney() const { return fieldvalue::asMoney(value()); }
  fiscal::DateTime asDateTime() const { return fieldvalue::asDateTime(value()); }

 private:
  friend class Cursor;
  CursorField(const Cursor& cursor, const FieldDef& def, std::size_t index)
      : cursor_(&cursor), def_(&def), index_(index) {}

  const Cursor* cursor_;
  const FieldDef* def_;
  std::size_t index_;
};

class Cursor {
 public:
  // Runs `sql` on `database` with `params` bound by name as SqlQuery binds them (inside the
  // connection's open transaction, if any) and stands on the first row; eof() when there is
  // none. Throws EDatabaseError.
  Cursor(Database& database, const QString& sql, const Params& params = {});
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  bool eof() const { return eof_; }
  // Moves to the next row, past the last one to eof(). Throws EDatabaseError.
  void next();

  // The columns as a client dataset names them: duplicates get "_1", "_2"...
  const std::vector<FieldDef>& fieldDefs() const { return defs_; }
  // Throws EDatabaseError when the select has no such column (names compare case-insensitive).
  const CursorField& fieldByName(const QString& name) const;
  // The current row's values as a client dataset holds them (null is an invalid QVariant).
  const std::vector<QVariant>& row() const { return row_; }
  // The current row and every one after it, leaving the cursor at eof().
  std::vector<std::vector<QVariant>> remainingRows();

  // Every row of `sql` at once, read as a cursor reads them (SqlQuery::open).
  static SqlQuery::Result readAll(Database& database, const QString& sql, const Params& params);

 private:
  friend class CursorField;
  void fetch();

  QSqlQuery query_;
  std::vector<FieldDef> defs_;
  std::vector<CursorField> fields_;
  std::vector<QVariant> row_;
  bool readsTimestamps_ = false;
  bool eof_ = true;
};

// `sql` prepared on `database` with every ":name" it holds outside a literal bound to that
// parameter of `params` (null when `params` has none), forward only. Throws EDatabaseError.
QSqlQuery preparedStatement(const Database& database, const QString& sql, const Params& params);

inline const QVariant& CursorField::value() const {
  return cursor_->row_[index_];
}

}  // namespace app
