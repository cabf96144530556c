#include "ui/forms/layout_fluxo.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace ui {

LayoutFluxo::LayoutFluxo(QWidget* parent) : QLayout(parent) {}

LayoutFluxo::~LayoutFluxo() {
  while (QLayoutItem* item = takeAt(0))
    delete item;
}

void LayoutFluxo::insertWidget(int index, QWidget* widget) {
  addChildWidget(widget);
  itens_.insert(std::clamp(index, 0, static_cast<int>(itens_.size())), new QWidgetItem(widget));
  invalidate();
}

void LayoutFluxo::addItem(QLayoutItem* item) {
  itens_.append(item);
}

int LayoutFluxo::count() const {
  return static_cast<int>(itens_.size());
}

QLayoutItem* LayoutFluxo::itemAt(int index) const {
  return index >= 0 && index < itens_.size() ? itens_[index] : nullptr;
}

QLayoutItem* LayoutFluxo::takeAt(int index) {
  return index >= 0 && index < itens_.size() ? itens_.takeAt(index) : nullptr;
}

Qt::Orientations LayoutFluxo::expandingDirections() const {
  for (const QLayoutItem* item : itens_) {
    if (!item->isEmpty() && (item->expandingDirections() & Qt::Horizontal)) return Qt::Horizontal;
  }
  return {};
}

int LayoutFluxo::heightForWidth(int width) const {
  return arranja(QRect(0, 0, width, 0), false);
}

QSize LayoutFluxo::minimumSize() const {
  QSize tamanho;
  for (const QLayoutItem* item : itens_) {
    if (!item->isEmpty()) tamanho = tamanho.expandedTo(item->minimumSize());
  }
  const QMargins margens = contentsMargins();
  return tamanho + QSize(margens.left() + margens.right(), margens.top() + margens.bottom());
}

// Every item in one row.
QSize LayoutFluxo::sizeHint() const {
  int largura = 0;
  int altura = 0;
  for (const QLayoutItem* item : itens_) {
    if (item->isEmpty()) continue;
    if (largura > 0) largura += espaco();
    largura += item->sizeHint().width();
    altura = std::max(altura, item->sizeHint().height());
  }
  const QMargins margens = contentsMargins();
  return {largura + margens.left() + margens.right(), altura + margens.top() + margens.bottom()};
}

void LayoutFluxo::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arranja(rect, true);
}

int LayoutFluxo::espaco() const {
  const int definido = spacing();
  if (definido >= 0) return definido;
  const QWidget* pai = parentWidget();
  return pai != nullptr
             ? pai->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, pai)
             : 6;
}

int LayoutFluxo::arranja(const QRect& area, bool aplica) const {
  const QRect util = area.marginsRemoved(contentsMargins());
  const int passo = espaco();
  std::vector<QLayoutItem*> linha;
  int y = util.y();
  // Places the row gathered so far at `y` and answers its height.
  const auto fechaLinha = [&]() {
    int usada = 0;
    int altura = 0;
    int expansivos = 0;
    for (QLayoutItem* item : linha) {
      usada += item->sizeHint().width();
      altura = std::max(altura, item->sizeHint().height());
      if (item->expandingDirections() & Qt::Horizontal) ++expansivos;
    }
    usada += passo * static_cast<int>(linha.size() > 0 ? linha.size() - 1 : 0);
    if (aplica) {
      int sobra = std::max(0, util.width() - usada);
      int x = util.x();
      for (QLayoutItem* item : linha) {
        int largura = std::min(item->sizeHint().width(), util.width());
        if (expansivos > 0 && (item->expandingDirections() & Qt::Horizontal)) {
          const int parte = sobra / expansivos;
          largura += parte;
          sobra -= parte;
          --expansivos;
        }
        const int h = (item->expandingDirections() & Qt::Vertical)
                          ? altura
                          : std::min(altura, item->sizeHint().height());
        item->setGeometry(QRect(x, y + (altura - h) / 2, largura, h));
        x += largura + passo;
      }
    }
    linha.clear();
    return altura;
  };
  int x = 0;
  for (QLayoutItem* item : itens_) {
    if (item->isEmpty()) continue;
    const int largura = item->sizeHint().width();
    if (!linha.empty() && x + passo + largura > util.width()) {
      y += fechaLinha() + passo;
      x = 0;
    }
    x += (linha.empty() ? 0 : passo) + largura;
    linha.push_back(item);
  }
  if (!linha.empty()) y += fechaLinha();
  const QMargins margens = contentsMargins();
  return y - util.y() + margens.top() + margens.bottom();
}

}  // namespace ui
