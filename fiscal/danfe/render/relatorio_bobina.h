#pragma once
// The band report of the receipt roll: sections of bands (a header, details repeated per record,
// a footer), each band with its print condition and its content. Preparing runs the report's
// and each band's before-print handlers, lays every band that prints out one under the other
// (texts broken into lines of the content width), and makes one page as tall as its content,
// which the renderer's PDF filter, printer and preview output as they do any page. Sizes given
// in report pixels are 96 to the inch; the page is in millimetres.

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "fiscal/danfe/render/relatorio.h"

namespace fiscal {

class SaidaRelatorio;

// Report pixels to the millimetre.
inline constexpr double kPixelsPorMm = 3.7795275590551181;

// A label or memo of a band: its text broken into lines of the width it is given.
struct RotuloFaixa {
  QString texto;  // "\n" separates lines
  Fonte fonte{FamiliaFonte::Sans, 6.75};
  int alinhamento = Qt::AlignLeft;  // AlignLeft, AlignHCenter or AlignRight
  QColor cor = Qt::black;
  bool visivel = true;

  // Visible and holding something besides blanks.
  bool TemTexto() const { return visivel && !texto.trimmed().isEmpty(); }
};

// Lays out the content of one band from the top down, in millimetres of the page.
class DesenhoFaixa {
 public:
  DesenhoFaixa(PaginaRelatorio& pagina, ObjetoRelatorio& objeto, double x, double y,
               double largura);

  double Largura() const { return largura_; }
  double Altura() const { return y_ - topo_; }

  // The label under what is already there; nothing for a hidden or empty one.
  void Texto(const RotuloFaixa& rotulo);
  // Two labels on the same lines: the first from the left, the second from the right edge.
  void Par(const RotuloFaixa& esquerda, const RotuloFaixa& direita);
  // A picture in a box of the given pixels, centred in the width, scaled keeping its
  // proportions; `nitida` scales without smoothing (a QR code). Nothing for a null picture.
  void Imagem(const QImage& imagem, double larguraPx, double alturaPx, bool nitida);
  // A rule `espessuraPx` thick in the middle of a strip `alturaPx` high.
  void Regua(double espessuraPx = 2, double alturaPx = 8);
  void Espaco(double alturaPx);
  // Two columns side by side, the first `larguraEsquerdaPx` wide; as high as the taller.
  void Colunas(double larguraEsquerdaPx, const std::function<void(DesenhoFaixa&)>& esquerda,
               const std::function<void(DesenhoFaixa&)>& direita);

 private:
  PaginaRelatorio& pagina_;
  ObjetoRelatorio& objeto_;
  double x_;
  double topo_;
  double y_;
  double largura_;
};

struct Faixa {
  std::string nome;
  bool visivel = true;
  QColor fundo;  // painted under the band when valid
  double alturaMinimaPx = 0;
  // May clear `imprimir` to leave the band out this time.
  std::function<void(bool& imprimir)> AntesDeImprimir;
  std::function<void(DesenhoFaixa&)> Conteudo;
};

// A run of bands over records: the header once, the details once per record, the footer once.
struct SecaoRelatorio {
  std::vector<Faixa*> cabecalho;
  std::vector<Faixa*> detalhe;
  std::vector<Faixa*> rodape;
  std::function<int()> Registros;                // one record when not set
  std::function<void(int registro)> NoRegistro;  // 0-based, before the details of each record
};

class RelatorioBobina {
 public:
  // Report settings.
  bool ShowProgress = true;  // kept; preparing shows no progress window
  bool PrintDialog = false;
  std::string Titulo;   // the print job's title
  int LarguraPx = 302;  // the report's width
  double LarguraPapelMm = 80;
  QMarginsF Margens;  // millimetres
  // The printer this report prints on: name (empty: the system's default), copies, duplex.
  std::string Impressora;
  int Copias = 1;
  bool Duplex = false;

  std::function<void(bool& imprimir)> AntesDeImprimir;
  std::vector<SecaoRelatorio> Secoes;

  // Runs the handlers and lays the bands out into one page. False when the report's handler
  // declines to print; exceptions of the handlers and of the layout pass to the caller.
  bool Prepare();
  // The prepared page (none before Prepare), in the engine the renderer's output takes.
  const MotorRelatorio& Preparado() const { return saida_; }
  MotorRelatorio& Preparado() { return saida_; }

  // The prepared page on the printer `saida` creates for Impressora, with Copias, duplex off
  // unless Duplex, after the print dialog when PrintDialog (nothing when it is cancelled).
  void Imprimir(SaidaRelatorio& saida);
  // The prepared page in `saida`'s preview.
  void Visualizar(SaidaRelatorio& saida);

 private:
  double faixa(const Faixa& f, PaginaRelatorio& pagina, double y) const;

  MotorRelatorio saida_;
};

}  // namespace fiscal
