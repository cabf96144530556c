#pragma once
// Column widths of the order screens are given for the narrow font the shop's screens were drawn
// with; they grow with the font in use so dates and numbers are not cut.

#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "ui/data/dataset_model.h"

namespace ui {

inline std::vector<GridColumn> ColunasNaFonte(std::vector<GridColumn> colunas,
                                              const QWidget& janela) {
  constexpr double kLarguraDoDigitoOriginal = 6.0;  // pixels of a digit
  const double fator =
      std::max(1.0, QFontMetrics(janela.font()).horizontalAdvance(QLatin1Char('0')) /
                        kLarguraDoDigitoOriginal);
  for (GridColumn& coluna : colunas)
    coluna.width = static_cast<int>(coluna.width * fator + 0.5);
  return colunas;
}

}  // namespace ui
