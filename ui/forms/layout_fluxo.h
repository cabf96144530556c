#pragma once
// A layout that places its controls side by side, each at its preferred width, and starts a new
// row when the next one does not fit: a row of buttons or of option groups wraps on a narrow
// screen instead of squeezing its captions. The room left in a row goes to the controls that
// expand horizontally.

#include <QLayout>
#include <QList>

namespace ui {

class LayoutFluxo final : public QLayout {
 public:
  explicit LayoutFluxo(QWidget* parent = nullptr);
  ~LayoutFluxo() override;
  LayoutFluxo(const LayoutFluxo&) = delete;
  LayoutFluxo& operator=(const LayoutFluxo&) = delete;

  void insertWidget(int index, QWidget* widget);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int espaco() const;
  // Lays the items out in `area` (placing them when `aplica`); answers the height used.
  int arranja(const QRect& area, bool aplica) const;

  QList<QLayoutItem*> itens_;
};

}  // namespace ui
