/*
 * Ties Qt input widgets to one field of a data source in both directions. A control shows the
 * field in refresh(), which dataset events trigger through its FieldLink, and on input first asks
 * the source to start editing, going back to the field's value when that is refused. Check boxes,
 * radio groups and fixed lists store a choice at once. The text controls set modified_ while typed
 * text waits, and write it in commit() or when a post sends updateRecord. Writes inside a post let
 * exceptions out to stop it; the others run through the source's guard.
 */
#include "ui/data/db_controls.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <optional>

#include "app/data/database.h"

namespace ui {

namespace {

// Sets a flag for the lifetime of the scope.
class ScopedFlag {
 public:
  // Remembers the former value rather than assuming false, so a nested guard leaves the flag set:
  // DBMemo relies on this when refresh() runs inside its text handler.
  explicit ScopedFlag(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~ScopedFlag() { flag_ = old_; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& flag_;
  bool old_;
};

// What a control that keeps the operator's typed text (`modified`) does on an event of its field's
// link: inside a post it writes the text (`escreve`), so that a text the field refuses stops the
// post with its message; the text stays while it is not written, and goes with the record when
// another one comes. True when the control should show the field again.
bool mostraDeNovo(app::DataEvent event, bool& modified, const FieldLink& link,
                  const std::function<void()>& escreve) {
  switch (event) {
    case app::DataEvent::updateRecord:
      if (modified && link.field() != nullptr) escreve();
      return false;
    case app::DataEvent::fieldChanged:
    case app::DataEvent::stateChanged:
      // An event raised by starting the edit arrives while the first typed character is pending;
      // showing the field then would erase it.
      return !modified;
    case app::DataEvent::dataSetChanged:
    case app::DataEvent::recordChanged:
      // While the edit goes on, the pending text still belongs to this record; once it has ended,
      // the text is dropped and the field shown.
      if (modified && link.source().editing()) return false;
      modified = false;
      return true;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// FieldLink

FieldLink::FieldLink(DataSource& source, QString fieldName)
    : source_(&source), fieldName_(std::move(fieldName)) {}

// The lambda keeps this, so the FieldLink must stay where it is while registered. A second call
// replaces the first handler, as assigning link_ ends the old registration.
void FieldLink::onEvent(std::function<void(app::DataEvent)> handler) {
  link_ = source_->listen(
      [this, handler = std::move(handler)](app::DataEvent event, const app::Field* changed) {
        if (event == app::DataEvent::fieldChanged && changed != nullptr &&
            changed->fieldName().compare(fieldName_, Qt::CaseInsensitive) != 0) {
          return;
        }
        handler(event);
      });
}

// ---------------------------------------------------------------------------------------------
// DBEdit

DBEdit::DBEdit(DataSource& source, const QString& fieldName, QWidget* parent)
    : QLineEdit(parent), link_(source, fieldName) {
  // textEdited comes only from the operator, not from setText(), so refresh() does not mark the
  // text as typed.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { typed(text); });
  connect(this, &QLineEdit::returnPressed, this, [this] { commit(); });
  link_.onEvent([this](app::DataEvent event) {
    const auto escreve = [this] {
      write(text());
      modified_ = false;
    };
    if (mostraDeNovo(event, modified_, link_, escreve)) refresh();
  });
  refresh();
}

void DBEdit::typed(const QString& typedText) {
  if (upperCase_ && typedText != typedText.toUpper()) {
    // setText() sends the cursor to the end. Typing b inside AC gives AbC with the cursor at 2;
    // the text becomes ABC and the cursor goes back to 2.
    const int position = cursorPosition();
    setText(typedText.toUpper());
    setCursorPosition(position);
  }
  // Set before edit(), whose events could otherwise refresh the box and lose what was typed.
  modified_ = true;
  if (!link_.source().edit() || link_.field() == nullptr) {
    modified_ = false;
    refresh();
  }
}

bool DBEdit::commit() {
  if (!modified_) return true;
  app::Field* f = link_.field();
  if (f == nullptr || !link_.source().editing()) {
    modified_ = false;
    refresh();
    return false;
  }
  const QString value = text();
  // The text is already copied and no longer counts as pending, so a fieldChanged raised by the
  // write may refresh the box.
  modified_ = false;
  bool refused = false;  // the number reader's refusal drops the text
  if (!link_.source().run([&] {
        try {
          write(value);
        } catch (const app::EAbort&) {
          refused = true;
          throw;
        }
      })) {
    // After an EAbort the text is given up; after another failure it stays pending, so the
    // operator can correct it and commit again.
    modified_ = !refused;
    return false;
  }
  return true;
}

void DBEdit::write(const QString& value) {
  app::Field* f = link_.field();
  if (!numberReader_ || value.trimmed().isEmpty()) {
    f->setAsString(value);
    return;
  }
  QString refusal;
  const std::optional<double> number = numberReader_(value, refusal);
  if (!number) {
    // The typed text goes, so that the box never holds what the field was refused.
    modified_ = false;
    refresh();
    // Shown after the box is reset, so that losing the focus to the message finds nothing pending
    // to commit a second time.
    link_.source().dialogs().warning(refusal);
    throw app::EAbort();
  }
  f->setAsFloat(*number);
}

void DBEdit::refresh() {
  const app::Field* f = link_.field();
  if (f == nullptr) {
    setText(QString());
    return;
  }
  if (f->size() > 0 && (f->dataType() == app::TFieldType::ftString ||
                        f->dataType() == app::TFieldType::ftFixedChar)) {
    setMaxLength(f->size());
  }
  QString shown;
  try {
    // With the focus the box holds the plain value for editing, otherwise the formatted one; a
    // value that cannot be converted is shown raw instead of failing the event.
    shown = hasFocus() ? f->asString() : f->displayText();
  } catch (const std::exception&) {
    shown = f->value().toString();
  }
  if (f->dataType() == app::TFieldType::ftFixedChar) {
    // Fixed-length values lose their padding: SP followed by two blanks shows as SP.
    while (shown.endsWith(u' '))
      shown.chop(1);
  }
  // Setting the same text again would still move the cursor and drop the selection.
  if (shown != text()) setText(shown);
}

void DBEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (!modified_) refresh();
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (commit()) refresh();
}

// ---------------------------------------------------------------------------------------------
// DBMemo

DBMemo::DBMemo(DataSource& source, const QString& fieldName, QWidget* parent)
    : QPlainTextEdit(parent), link_(source, fieldName) {
  // textChanged also fires for setPlainText(), so refreshing_ tells the memo's own changes from
  // typing; it also silences the event handler while edit() runs.
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (refreshing_) return;
    modified_ = true;
    const ScopedFlag guard(refreshing_);
    if (!link_.source().edit() || link_.field() == nullptr) {
      modified_ = false;
      refresh();
    }
  });
  link_.onEvent([this](app::DataEvent event) {
    if (refreshing_) return;
    if (event == app::DataEvent::updateRecord) {
      if (modified_ && link_.field() != nullptr) {
        // The flag is cleared after the write: a fieldChanged raised by it is ignored while
        // modified_ holds, and an exception leaves the text pending.
        link_.field()->setAsString(toPlainText());
        modified_ = false;
      }
      return;
    }
    if (modified_ && link_.source().editing()) return;
    modified_ = false;
    refresh();
  });
  refresh();
}

bool DBMemo::commit() {
  if (!modified_) return true;
  app::Field* f = link_.field();
  if (f == nullptr || !link_.source().editing()) return false;
  const QString value = toPlainText();
  modified_ = false;
  return link_.source().run([&] { f->setAsString(value); });
}

void DBMemo::refresh() {
  const ScopedFlag guard(refreshing_);
  const app::Field* f = link_.field();
  const QString shown = f != nullptr ? f->asString() : QString();
  if (shown != toPlainText()) setPlainText(shown);
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  commit();
}

// ---------------------------------------------------------------------------------------------
// DBCheckBox

DBCheckBox::DBCheckBox(DataSource& source, const QString& fieldName, const QString& caption,
                       QString valueChecked, QString valueUnchecked, QWidget* parent)
    : QCheckBox(caption, parent),
      link_(source, fieldName),
      valueChecked_(std::move(valueChecked)),
      valueUnchecked_(std::move(valueUnchecked)) {
  // clicked is not emitted by setChecked(), so refresh() does not write to the field. Qt has
  // already toggled the box here, so a refusal needs refresh() to turn it back.
  connect(this, &QCheckBox::clicked, this, [this](bool checked) {
    if (!link_.source().edit() || link_.field() == nullptr) {
      refresh();
      return;
    }
    link_.source().run(
        [&] { link_.field()->setAsString(checked ? valueChecked_ : valueUnchecked_); });
    refresh();
  });
  link_.onEvent([this](app::DataEvent event) {
    if (event != app::DataEvent::updateRecord) refresh();
  });
  refresh();
}

void DBCheckBox::refresh() {
  const app::Field* f = link_.field();
  setChecked(f != nullptr && f->asString().trimmed() == valueChecked_);
}

// ---------------------------------------------------------------------------------------------
// DBRadioGroup

DBRadioGroup::DBRadioGroup(DataSource& source, const QString& fieldName, const QString& caption,
                           const QStringList& items, const QStringList& values, int columns,
                           QWidget* parent)
    : QGroupBox(caption, parent),
      link_(source, fieldName),
      values_(values),
      group_(new QButtonGroup(this)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(8, 4, 8, 4);
  layout->setVerticalSpacing(2);
  // Rounds up and fills column by column: 5 items in 2 columns give (5 + 2 - 1) / 2 = 3 per
  // column, so item 3 lands in row 0 of column 1.
  const int perColumn = (static_cast<int>(items.size()) + columns - 1) / std::max(columns, 1);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    // The button's id is its item index, which idClicked and checkedId() report.
    group_->addButton(button, i);
    layout->addWidget(button, i % perColumn, i / perColumn);
    buttons_.push_back(button);
  }
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
    if (!link_.source().edit() || link_.field() == nullptr) {
      refresh();
      return;
    }
    const QString value = id < values_.size() ? values_[id] : QString::number(id);
    link_.source().run([&] { link_.field()->setAsString(value); });
    refresh();
    if (onClick) link_.source().run(onClick);
  });
  link_.onEvent([this](app::DataEvent event) {
    if (event != app::DataEvent::updateRecord) refresh();
  });
  refresh();
}

int DBRadioGroup::itemIndex() const {
  return group_->checkedId();
}

QRadioButton* DBRadioGroup::button(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size())
             ? buttons_[static_cast<std::size_t>(index)]
             : nullptr;
}

void DBRadioGroup::refresh() {
  const app::Field* f = link_.field();
  const int index = f != nullptr && !f->isNull()
                        ? static_cast<int>(values_.indexOf(f->asString().trimmed()))
                        : -1;
  // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while a
  // null or unknown value clears them all.
  group_->setExclusive(false);
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
    buttons_[static_cast<std::size_t>(i)]->setChecked(i == index);
  group_->setExclusive(true);
}

// ---------------------------------------------------------------------------------------------
// DBComboBox

DBComboBox::DBComboBox(DataSource& source, const QString& fieldName, const QStringList& items,
                       QWidget* parent)
    : QComboBox(parent), link_(source, fieldName) {
  addItems(items);
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (!link_.source().edit() || link_.field() == nullptr) {
      refresh();
      return;
    }
    const QString value = itemText(index);
    link_.source().run([&] { link_.field()->setAsString(value); });
    refresh();
  });
  link_.onEvent([this](app::DataEvent event) {
    if (event != app::DataEvent::updateRecord) refresh();
  });
  refresh();
}

void DBComboBox::refresh() {
  const app::Field* f = link_.field();
  setCurrentIndex(f != nullptr ? findText(f->asString().trimmed()) : -1);
}

// ---------------------------------------------------------------------------------------------
// DBLookupComboBox

DBLookupComboBox::DBLookupComboBox(DataSource& source, const QString& fieldName,
                                   DataSource& listSource, QString keyField, QString listField,
                                   QWidget* parent)
    : QComboBox(parent),
      link_(source, fieldName),
      listSource_(listSource),
      keyField_(std::move(keyField)),
      listField_(std::move(listField)) {
  connect(this, &QComboBox::activated, this, [this](int index) {
    const app::Field* key = listSource_.field(keyField_);
    if (key == nullptr || !link_.source().edit() || link_.field() == nullptr) {
      refresh();
      return;
    }
    // Item and list row share the same index, as reloadItems() adds one item per record in order;
    // reading by row spares moving the list dataset first.
    const QVariant value = listSource_.dataSet()->valueAt(index, key->columnIndex());
    // The choice replaces any typed text, which a later commit() would otherwise write over it.
    modified_ = false;
    link_.source().run([&] { link_.field()->setValue(value); });
    refresh();
  });
  link_.onEvent([this](app::DataEvent event) {
    if (mostraDeNovo(event, modified_, link_, [this] { writeTyped(); })) refresh();
  });
  listLink_ = listSource_.listen([this](app::DataEvent event, const app::Field*) {
    // refresh() moves the list itself; refreshing_ keeps events of that move from rebuilding the
    // items under it.
    if (event == app::DataEvent::dataSetChanged && !refreshing_) {
      reloadItems();
      refresh();
    }
  });
  reloadItems();
  refresh();
}

void DBLookupComboBox::allowTyping() {
  if (isEditable()) return;
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);  // a typed value is the field's, not a row of the list
  setCompleter(nullptr);                 // nor completed into one
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] { typed(); });
  connect(lineEdit(), &QLineEdit::returnPressed, this, [this] { commit(); });
  refresh();
}

void DBLookupComboBox::typed() {
  modified_ = true;
  if (!link_.source().edit() || link_.field() == nullptr) {
    modified_ = false;
    refresh();
  }
}

void DBLookupComboBox::writeTyped() {
  const QString value = currentText().trimmed();
  modified_ = false;
  // The text 12 with blanks around it is stored as 12, while blanks alone become an invalid
  // QVariant instead of an empty text.
  link_.field()->setValue(value.isEmpty() ? QVariant() : QVariant(value));
}

bool DBLookupComboBox::commit() {
  if (!modified_) return true;
  if (link_.field() == nullptr || !link_.source().editing()) {
    modified_ = false;
    refresh();
    return false;
  }
  if (!link_.source().run([&] { writeTyped(); })) {
    // writeTyped() cleared the flag before writing, so a refused text is made pending again.
    modified_ = true;
    return false;
  }
  return true;
}

void DBLookupComboBox::focusOutEvent(QFocusEvent* event) {
  QComboBox::focusOutEvent(event);
  commit();
}

void DBLookupComboBox::reloadItems() {
  const ScopedFlag guard(refreshing_);
  clear();
  const app::Field* shown = listSource_.field(listField_);
  if (shown == nullptr) return;
  const app::ClientDataSet& list = *listSource_.dataSet();
  for (int row = 0; row < list.recordCount(); ++row)
    addItem(shown->displayTextOf(list.valueAt(row, shown->columnIndex())));
}

void DBLookupComboBox::refresh() {
  if (refreshing_) return;
  const ScopedFlag guard(refreshing_);
  const app::Field* f = link_.field();
  // A typed value shows as it is stored, whether the list holds it or not.
  const QString shown = isEditable() && f != nullptr ? f->asString() : QString();
  if (f == nullptr || f->isNull() || listSource_.field(keyField_) == nullptr) {
    setCurrentIndex(-1);
    if (isEditable()) setEditText(shown);
    return;
  }
  // The list follows the record's key, unless the list's own record is being edited (a register
  // open over this screen, its operator in the middle of an insert): that record is never posted
  // nor left from here.
  app::ClientDataSet& list = *listSource_.dataSet();
  // Stays empty when the key is not in the list or the search fails, and then nothing is selected.
  // Rows count from 0 and record numbers from 1: row 4 is made current by setRecNo(5).
  std::optional<int> row;
  listSource_.run([&] {
    row = list.rowOf(keyField_, {f->value()});
    const bool editando =
        list.state() == app::TDataSetState::dsEdit || list.state() == app::TDataSetState::dsInsert;
    if (row && !editando) list.setRecNo(*row + 1);
  });
  setCurrentIndex(row.value_or(-1));
  // Comes after setCurrentIndex(), which replaces the edit text with the item's or, for -1, with
  // nothing.
  if (isEditable()) setEditText(shown);
}

}  // namespace ui
