#pragma once
// Drawing a page of a report in millimetres: named objects made of texts, lines, frames,
// pictures and barcodes, and the labelled field box that the fiscal layouts are made of.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "fiscal/danfe/render/relatorio.h"

namespace fiscal {

class ConstrutorPagina {
 public:
  explicit ConstrutorPagina(PaginaRelatorio& pagina) : pagina_(pagina) {}

  // Starts a named object; the primitives that follow go into it.
  ObjetoRelatorio& Objeto(std::string nome);

  // One line of text in `area`, aligned by Qt flags; rotated 90 degrees counter-clockwise
  // when `rotacao` is 90.
  void Texto(const QRectF& area, const QString& texto, const Fonte& fonte, int alinhamento,
             int rotacao = 0, const QColor& cor = Qt::black);
  // Lines of text from the top of `area`, one every line height; the lines that fit.
  double Linhas(const QRectF& area, const QStringList& linhas, const Fonte& fonte, int alinhamento);
  void Linha(const QPointF& de, const QPointF& ate, double espessura = 0.2, bool tracejada = false);
  void Retangulo(const QRectF& area, double espessura = 0.2);
  void Preenchimento(const QRectF& area, const QColor& cor);
  void Barras(const QRectF& area, std::vector<bool> modulos);
  void Figura(const QRectF& area, const QImage& imagem, bool nitida);

  // A framed field: its upper-case label in the top-left corner, the value on the line below.
  static constexpr double kAlturaCampo = 7.2;
  void Campo(const QRectF& area, const QString& rotulo, const QString& valor,
             int alinhamento = Qt::AlignLeft, const Fonte& fonteValor = {FamiliaFonte::Serif, 8},
             double pontosRotulo = 6);
  // A block title above a row of fields: bold, upper case.
  static constexpr double kAlturaTitulo = 3.4;
  void Titulo(double x, double y, double largura, const QString& titulo);

 private:
  ObjetoRelatorio& atual();
  PaginaRelatorio& pagina_;
};

}  // namespace fiscal
