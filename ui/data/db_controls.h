#pragma once
// Controls bound to one field of a data source: they show the current record's value and write
// what the operator enters. Typing starts the edit of the record (auto-edit); an edit writes its
// text when it loses the focus and whenever the record is posted, the other controls at once.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "ui/data/data_source.h"

class QButtonGroup;

namespace ui {

// The field link every bound control holds.
class FieldLink {
 public:
  FieldLink(DataSource& source, QString fieldName);

  DataSource& source() const { return *source_; }
  const QString& fieldName() const { return fieldName_; }
  app::Field* field() const { return source_->field(fieldName_); }
  // Called with each notification that concerns this field.
  void onEvent(std::function<void(app::DataEvent)> handler);

 private:
  DataSource* source_;
  QString fieldName_;
  DataSource::Link link_;
};

class DBEdit : public QLineEdit {
 public:
  DBEdit(DataSource& source, const QString& fieldName, QWidget* parent = nullptr);

  // Typed letters become capitals (the registers' descriptions).
  void setUpperCase(bool upper) { upperCase_ = upper; }
  // Writes a pending text into the field; false when the field refused it (message shown).
  bool commit();
  const FieldLink& link() const { return link_; }

  // Reads a typed number in place of the field's own conversion: the reader answers the value,
  // or nullopt with the sentence that refuses the text. A refused text is shown, nothing of it is
  // written, the box shows the field's value again and a post stops; an empty text clears the
  // field.
  using NumberReader = std::function<std::optional<double>(const QString& text, QString& refusal)>;
  void setNumberReader(NumberReader reader) { numberReader_ = std::move(reader); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void refresh();
  void typed(const QString& text);
  // The text into the field, through the number reader when there is one; throws app::EAbort
  // after showing a refusal, EDatabaseError for a text the field does not take.
  void write(const QString& text);

  FieldLink link_;
  NumberReader numberReader_;
  bool upperCase_ = false;
  bool modified_ = false;
};

class DBMemo : public QPlainTextEdit {
 public:
  DBMemo(DataSource& source, const QString& fieldName, QWidget* parent = nullptr);
  bool commit();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void refresh();

  FieldLink link_;
  bool modified_ = false;
  bool refreshing_ = false;
};

// A check box storing one of two values ("S"/"N", "T"/"F"); any other value shows unchecked.
class DBCheckBox : public QCheckBox {
 public:
  DBCheckBox(DataSource& source, const QString& fieldName, const QString& caption,
             QString valueChecked, QString valueUnchecked, QWidget* parent = nullptr);

 private:
  void refresh();

  FieldLink link_;
  QString valueChecked_;
  QString valueUnchecked_;
};

// A titled group of choices storing the chosen item's value (the values given, one per item).
class DBRadioGroup : public QGroupBox {
 public:
  DBRadioGroup(DataSource& source, const QString& fieldName, const QString& caption,
               const QStringList& items, const QStringList& values, int columns = 1,
               QWidget* parent = nullptr);

  int itemIndex() const;
  QRadioButton* button(int index) const;
  std::function<void()> onClick;  // after the operator's choice was stored

 private:
  void refresh();

  FieldLink link_;
  QStringList values_;
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
};

// A drop-down list of fixed texts storing the chosen text.
class DBComboBox : public QComboBox {
 public:
  DBComboBox(DataSource& source, const QString& fieldName, const QStringList& items,
             QWidget* parent = nullptr);

 private:
  void refresh();

  FieldLink link_;
};

// A drop-down list of the rows of another dataset: it shows `listField` and stores `keyField` of
// the chosen row. Showing a record positions the list dataset on the row of its key, so the list
// stands on the chosen row.
class DBLookupComboBox : public QComboBox {
 public:
  DBLookupComboBox(DataSource& source, const QString& fieldName, DataSource& listSource,
                   QString keyField, QString listField, QWidget* parent = nullptr);

  // Lets the operator type a value the list does not hold (the list still proposes its rows):
  // the text typed, blanks around it dropped, is the field's value (null when empty), written when
  // the control loses the focus, on Enter and whenever the record is posted.
  void allowTyping();
  // Writes a pending typed text into the field; false when the field refused it (message shown).
  bool commit();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void reloadItems();
  void refresh();
  void typed();
  void writeTyped();

  FieldLink link_;
  DataSource& listSource_;
  DataSource::Link listLink_;
  QString keyField_;
  QString listField_;
  bool refreshing_ = false;
  bool modified_ = false;  // a typed text not yet written
};

}  // namespace ui
