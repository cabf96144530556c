#pragma once
// The data grid: a table view over a data source whose selected row and the dataset's cursor
// follow each other, with titles that can be clicked and coloured, and OrdenaGridTitulo, the
// sort on a clicked title.

#include <QHeaderView>
#include <QTableView>

#include <functional>
#include <vector>

#include "ui/data/data_source.h"
#include "ui/data/dataset_model.h"

namespace ui {

// A header that paints a title's own colour (the model's background role) over the style's.
class GridTitleHeader final : public QHeaderView {
 public:
  explicit GridTitleHeader(QWidget* parent = nullptr);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class DBGrid : public QTableView {
 public:
  explicit DBGrid(DataSource& source, QWidget* parent = nullptr);

  DataSetModel& dataModel() { return model_; }
  DataSource& dataSource() { return source_; }
  void setColumns(std::vector<GridColumn> columns);
  void setReadOnly(bool readOnly);
  // Whole-row selection (the list grids) or cell selection.
  void setRowSelect(bool rowSelect);

  std::function<void(int column)> onTitleClick;
  std::function<void()> onEnter;  // the grid got the focus
  std::function<void()> onExit;   // the grid lost it
  int Tag = 0;

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void followCursor();
  void applyWidths();

  DataSource& source_;
  DataSetModel model_;
  DataSource::Link link_;
  bool following_ = false;
};

// The colour of a sorted column's title (light blue).
QColor corTituloOrdenado();

// Sorts the grid's dataset in memory on the clicked column's field and marks that title; every
// other title goes back to the button face. Nothing for an inactive dataset; a memo or blob
// column, or a column without a field, only loses the marks.
void OrdenaGridTitulo(app::ClientDataSet& cds, DBGrid& grid, int column);

}  // namespace ui
