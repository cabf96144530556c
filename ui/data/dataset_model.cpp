/*
 * Presents the data source's dataset to Qt views and writes cell edits back to it. Columns come
 * from the declared list or, without one, from the dataset's fields, and a cell looks its field up
 * by name when it is asked for. Dataset events arrive at onEvent(), which resets the model when
 * the dataset changed and otherwise repaints the former and the present current row. Edits go
 * through the source's guard in a fixed order: move to the row, start editing, set the field.
 */
#include "ui/data/dataset_model.h"

#include <algorithm>

namespace ui {

namespace {

bool isNumber(app::TFieldType type) {
  switch (type) {
    case app::TFieldType::ftSmallint:
    case app::TFieldType::ftInteger:
    case app::TFieldType::ftLargeint:
    case app::TFieldType::ftFloat:
    case app::TFieldType::ftFMTBcd:
      return true;
    default:
      return false;
  }
}

}  // namespace

DataSetModel::DataSetModel(DataSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {
  link_ = source_.listen([this](app::DataEvent event, const app::Field*) { onEvent(event); });
  // listen() reports only later events, so a dataset that is already open is read here.
  rebuildColumns();
}

void DataSetModel::setColumns(std::vector<GridColumn> columns) {
  beginResetModel();
  declared_ = std::move(columns);
  rebuildColumns();
  endResetModel();
}

void DataSetModel::rebuildColumns() {
  if (!declared_.empty()) {
    shown_ = declared_;
  } else {
    shown_.clear();
    if (source_.active()) {
      app::ClientDataSet& dataSet = *source_.dataSet();
      for (int i = 0; i < dataSet.fieldCount(); ++i) {
        const app::Field& f = dataSet.field(i);
        // Skipped fields make a column's number differ from the field's index, which is why
        // field() searches by name.
        if (f.hasColumn()) shown_.push_back(GridColumn{f.fieldName(), {}, 0, {}});
      }
    }
  }
  // Colours belong to positions: existing ones survive a rebuild, and added columns start with an
  // invalid colour, meaning none.
  titleColors_.resize(shown_.size());
}

app::Field* DataSetModel::field(int column) const {
  if (column < 0 || column >= static_cast<int>(shown_.size())) return nullptr;
  return source_.field(shown_[static_cast<std::size_t>(column)].fieldName);
}

int DataSetModel::currentRow() const {
  if (!source_.active()) return -1;
  const app::ClientDataSet& dataSet = *source_.dataSet();
  // Rows count from 0 and recNo from 1, so recNo 1 is row 0. During an insert among 3 records the
  // new one is row 3.
  if (dataSet.state() == app::TDataSetState::dsInsert) return dataSet.recordCount();
  return dataSet.recNo() - 1;
}

void DataSetModel::setTitleColor(int column, const QColor& color) {
  if (column < 0 || column >= static_cast<int>(titleColors_.size())) return;
  titleColors_[static_cast<std::size_t>(column)] = color;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void DataSetModel::resetTitleColors() {
  std::fill(titleColors_.begin(), titleColors_.end(), QColor());
  if (!titleColors_.empty()) {
    emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(titleColors_.size()) - 1);
  }
}

QColor DataSetModel::titleColor(int column) const {
  if (column < 0 || column >= static_cast<int>(titleColors_.size())) return {};
  return titleColors_[static_cast<std::size_t>(column)];
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !source_.active()) return 0;
  const app::ClientDataSet& dataSet = *source_.dataSet();
  return dataSet.recordCount() + (dataSet.state() == app::TDataSetState::dsInsert ? 1 : 0);
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

QString DataSetModel::textOf(int row, int column) const {
  const app::Field* f = field(column);
  if (f == nullptr) return {};
  const QVariant& value = source_.dataSet()->valueAt(row, f->columnIndex());
  const GridColumn& coluna = shown_[static_cast<std::size_t>(column)];
  // The column's format wins over the field's, and texto then works on the formatted text, not on
  // the value.
  const QString texto = coluna.displayFormat.isEmpty()
                            ? f->displayTextOf(value)
                            : f->displayTextOf(value, coluna.displayFormat);
  return coluna.texto ? coluna.texto(texto) : texto;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const app::Field* f = field(index.column());
  if (f == nullptr) return {};
  try {
    switch (role) {
      case Qt::DisplayRole:
        return textOf(index.row(), index.column());
      case Qt::EditRole:
        // The editor gets the field's own text, without the column's format or texto, because
        // setData() hands what is typed back to the field.
        return f->displayTextOf(source_.dataSet()->valueAt(index.row(), f->columnIndex()));
      case Qt::TextAlignmentRole:
        return isNumber(f->dataType()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
      default:
        return {};
    }
  } catch (const std::exception&) {
    return {};  // a value the format cannot show is shown empty
  }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || readOnly_ || !index.isValid()) return false;
  // Copied because moving and editing can raise events, and a dataSetChanged rebuilds shown_.
  const QString name = shown_[static_cast<std::size_t>(index.column())].fieldName;
  // The field write goes to the current record, so the cell's row must become current first; a
  // refused move ends here with nothing written.
  if (index.row() != currentRow()) {
    if (!source_.run([&] { source_.dataSet()->setRecNo(index.row() + 1); })) return false;
  }
  if (!source_.edit()) return false;
  return source_.run([&] { source_.dataSet()->fieldByName(name).setValue(value.toString()); });
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    // The record indicator: the current record, "I" while it is edited, "*" while inserted.
    if (role != Qt::DisplayRole) return {};
    if (section != currentRow()) return QString();
    switch (source_.dataSet()->state()) {
      case app::TDataSetState::dsEdit:
        return QStringLiteral("I");
      case app::TDataSetState::dsInsert:
        return QStringLiteral("*");
      default:
        return QStringLiteral("▶");
    }
  }
  if (section < 0 || section >= static_cast<int>(shown_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  const GridColumn& column = shown_[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return column.title.isEmpty() ? column.fieldName : column.title;
  if (role == Qt::BackgroundRole) {
    const QColor color = titleColor(section);
    // An invalid QVariant leaves the title to the view's default colour.
    return color.isValid() ? QVariant(color) : QVariant();
  }
  return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const app::Field* f = field(index.column());
  if (!readOnly_ && f != nullptr && f->dataType() != app::TFieldType::ftBlob) {
    result |= Qt::ItemIsEditable;
  }
  return result;
}

void DataSetModel::onEvent(app::DataEvent event) {
  switch (event) {
    case app::DataEvent::dataSetChanged: {
      beginResetModel();
      rebuildColumns();
      endResetModel();
      // Taken after the reset, so that the next event starts from a row of the new contents.
      lastCurrent_ = currentRow();
      break;
    }
    case app::DataEvent::recordChanged:
    case app::DataEvent::stateChanged:
    case app::DataEvent::fieldChanged: {
      const int rows = rowCount();
      const int current = currentRow();
      // Moving from row 2 to row 5 repaints both, so the indicator leaves the one and appears on
      // the other; the range test drops -1 and rows that no longer exist.
      for (const int row : {lastCurrent_, current}) {
        if (row >= 0 && row < rows && columnCount() > 0) {
          emit dataChanged(index(row, 0), index(row, columnCount() - 1));
          emit headerDataChanged(Qt::Vertical, row, row);
        }
      }
      lastCurrent_ = current;
      break;
    }
    // This event is for controls with typed text still to write; the model holds none.
    case app::DataEvent::updateRecord:
      break;
  }
}

}  // namespace ui
