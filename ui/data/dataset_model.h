#pragma once
// A client dataset as a Qt table: one row per record (while inserting, the new record is the
// row after the last), one column per grid column. Values are shown through the column's or the
// field's display format; an editable table writes what is typed into the field, starting the
// edit of the record first.

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <vector>

#include "ui/data/data_source.h"

namespace ui {

// A grid column: the field it shows, its title, its width in pixels (0: as wide as `sample` or
// the title, whichever is wider; without a sample from the field's size), a display format
// replacing the field's own (empty: the field's), what the display text becomes on the screen
// (none: the display text as it is), the widest value it shows, and whether it takes the room
// the other columns leave (then the last column no longer does).
struct GridColumn {
  QString fieldName;
  QString title;
  int width = 0;
  QString displayFormat;
  std::function<QString(const QString&)> texto = {};
  QString sample = {};
  bool fills = false;
};

class DataSetModel final : public QAbstractTableModel {
 public:
  explicit DataSetModel(DataSource& source, QObject* parent = nullptr);

  // The columns shown; none: every field of the dataset, titled by its name.
  void setColumns(std::vector<GridColumn> columns);
  const std::vector<GridColumn>& columns() const { return shown_; }
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool readOnly() const { return readOnly_; }

  // The field behind a column; null when the dataset has no such column now.
  app::Field* field(int column) const;
  // The row of the dataset's current record (-1 without one).
  int currentRow() const;

  // Title colours: none means the ordinary button face.
  void setTitleColor(int column, const QColor& color);
  void resetTitleColors();
  QColor titleColor(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void onEvent(app::DataEvent event);
  void rebuildColumns();
  QString textOf(int row, int column) const;

  DataSource& source_;
  DataSource::Link link_;
  std::vector<GridColumn> declared_;
  std::vector<GridColumn> shown_;
  std::vector<QColor> titleColors_;
  bool readOnly_ = false;
  int lastCurrent_ = -1;
};

}  // namespace ui
