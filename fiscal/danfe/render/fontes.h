#pragma once
// The faces of the printed fiscal documents and their measures. Times New Roman, Courier New and
// Arial are drawn with the metric-compatible Liberation Serif, Liberation Mono and Liberation
// Sans, loaded from the fonts package the setup installs (fontconfig's substitutes when the files
// are missing).
// Measures are in millimetres at the layout resolution, so a text laid out here fits the same
// way on the PDF, the printer and the preview. Needs a QGuiApplication.

#include <QFont>
#include <QString>
#include <QStringList>

#include "fiscal/danfe/render/relatorio.h"

namespace fiscal {

class FontesImpressao {
 public:
  // Dots per inch the layouts are measured and PDFs are written at.
  static constexpr int kResolucao = 1200;

  static QString Familia(FamiliaFonte familia);
  static QFont Fonte(const fiscal::Fonte& fonte);

  static double LarguraMm(const fiscal::Fonte& fonte, const QString& texto);
  // Distance between two baselines.
  static double AlturaLinhaMm(const fiscal::Fonte& fonte);
  // The text broken into lines no wider than `larguraMm`: at line feeds, then at word
  // boundaries, or anywhere inside a word too long for a line.
  static QStringList QuebrarLinhas(const fiscal::Fonte& fonte, const QString& texto,
                                   double larguraMm);
  // The largest size from `pontos` down to `minimo` (in steps of 0.5) at which the text fits
  // one line of `larguraMm`; `minimo` when none does.
  static double PontosQueCabem(fiscal::Fonte fonte, const QString& texto, double larguraMm,
                               double minimo);
};

// CR LF and lone CR of the datasets' texts as the line feeds Qt breaks at.
QString TextoQt(const std::string& texto);

}  // namespace fiscal
