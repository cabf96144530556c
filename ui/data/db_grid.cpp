#include "ui/data/db_grid.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>

namespace ui {

GridTitleHeader::GridTitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(true);
  setHighlightSections(false);
}

void GridTitleHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const QVariant color = model() != nullptr
                             ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::BackgroundRole)
                             : QVariant();
  if (!color.isValid()) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = rect;
  option.section = logicalIndex;
  option.text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
  option.textAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  painter->save();
  style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
  painter->fillRect(rect.adjusted(0, 0, -1, -1), color.value<QColor>());
  style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, this);
  painter->restore();
}

DBGrid::DBGrid(DataSource& source, QWidget* parent)
    : QTableView(parent), source_(source), model_(source, this) {
  setHorizontalHeader(new GridTitleHeader(this));
  setModel(&model_);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setFixedWidth(16);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
  setAlternatingRowColors(false);
  setWordWrap(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (onTitleClick) onTitleClick(column);
  });
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    applyWidths();
    followCursor();
  });
  link_ = source_.listen([this](app::DataEvent event, const app::Field*) {
    if (event == app::DataEvent::recordChanged || event == app::DataEvent::stateChanged) {
      followCursor();
    }
  });
  applyWidths();
  followCursor();
}

void DBGrid::setColumns(std::vector<GridColumn> columns) {
  model_.setColumns(std::move(columns));
}

void DBGrid::setReadOnly(bool readOnly) {
  model_.setReadOnly(readOnly);
  setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
}

void DBGrid::setRowSelect(bool rowSelect) {
  setSelectionBehavior(rowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DBGrid::applyWidths() {
  const QFontMetrics metrics = fontMetrics();
  bool oneFills = false;
  for (int i = 0; i < model_.columnCount(); ++i) {
    const GridColumn& column = model_.columns()[static_cast<std::size_t>(i)];
    int width = column.width;
    if (width <= 0) {
      const QString title = column.title.isEmpty() ? column.fieldName : column.title;
      QString widest = column.sample;
      if (widest.isEmpty()) {
        const app::Field* f = model_.field(i);
        const int characters = f != nullptr && f->size() > 0 ? std::min(f->size(), 40) : 10;
        widest = QString(characters, u'0');
      }
      // The title as the header draws it, with its margins and the room of a sort mark.
      width =
          std::max({metrics.horizontalAdvance(widest) + 12, metrics.horizontalAdvance(title) + 12,
                    horizontalHeader()->sectionSizeHint(i)});
    }
    horizontalHeader()->setSectionResizeMode(
        i, column.fills ? QHeaderView::Stretch : QHeaderView::Interactive);
    oneFills = oneFills || column.fills;
    setColumnWidth(i, width);
  }
  horizontalHeader()->setStretchLastSection(!oneFills);
}

// The grid shows the dataset's current record as its current row.
void DBGrid::followCursor() {
  if (following_) return;
  following_ = true;
  const int row = model_.currentRow();
  if (row >= 0 && row < model_.rowCount() && model_.columnCount() > 0) {
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    const QModelIndex index = model_.index(row, std::min(column, model_.columnCount() - 1));
    // A grid of several selected rows keeps them: following the cursor moves only the current
    // row (setCurrentIndex would toggle its selection).
    if (selectionMode() == QAbstractItemView::MultiSelection) {
      selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    } else {
      setCurrentIndex(index);
    }
  } else {
    clearSelection();
  }
  following_ = false;
}

// The dataset follows the row the operator moved to (posting a pending edit first, which may be
// refused: the grid then goes back to the record being edited).
void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (following_ || !current.isValid() || !source_.active()) return;
  if (current.row() == model_.currentRow()) return;
  app::ClientDataSet& dataSet = *source_.dataSet();
  if (current.row() >= dataSet.recordCount()) return;
  source_.run([&] { dataSet.setRecNo(current.row() + 1); });
  followCursor();
}

void DBGrid::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  if (onEnter) onEnter();
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  if (onExit) onExit();
}

QColor corTituloOrdenado() {
  return QColor(0x77, 0xBA, 0xFF);
}

void OrdenaGridTitulo(app::ClientDataSet& cds, DBGrid& grid, int column) {
  if (!cds.active()) return;
  DataSetModel& model = grid.dataModel();
  model.resetTitleColors();
  const app::Field* field = model.field(column);
  if (field == nullptr || field->dataType() == app::TFieldType::ftMemo ||
      field->dataType() == app::TFieldType::ftBlob) {
    return;
  }
  grid.dataSource().run([&] { cds.setIndexFieldNames(field->fieldName()); });
  model.setTitleColor(column, corTituloOrdenado());
}

}  // namespace ui
