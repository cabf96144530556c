#pragma once
// The report engine behind the DANFE, event and voiding reports. A layout description (our own
// INI text) names the kind of report, its orientation, default margins and hidden objects; the
// engine reads the datasets enabled for it by user name and lays out pages of named objects,
// each a list of drawing primitives in millimetres from the paper's top-left corner. A before-
// print hook sees every object of the prepared pages and may hide it or fill its picture. The
// pages are then painted on any QPainter (PDF, printer, preview).

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/danfe/fiscal_nfe_fr_class.h"

namespace fiscal {

class DanfeDataset;

enum class FamiliaFonte { Serif, Mono, Sans };

// A font of the layouts: Times New Roman, Courier New or Arial (metric-compatible faces).
struct Fonte {
  FamiliaFonte familia = FamiliaFonte::Serif;
  double pontos = 7;
  bool negrito = false;
  bool italico = false;
};

struct Primitiva {
  enum class Tipo { Texto, Linha, Retangulo, Imagem, Barras };
  Tipo tipo = Tipo::Texto;
  QRectF area;  // millimetres; a line runs from topLeft to bottomRight
  QString texto;
  Fonte fonte;
  int alinhamento = 0;  // Qt::Alignment and Qt::TextFlag bits
  int rotacao = 0;      // degrees counter-clockwise: 0 or 90
  QColor cor = Qt::black;
  double espessura = 0.2;  // millimetres
  bool tracejada = false;
  bool preenchida = false;
  QImage imagem;
  std::vector<bool> modulos;  // Barras: one entry per module, true for a bar
};

struct ObjetoRelatorio {
  std::string nome;
  bool visivel = true;
  std::vector<Primitiva> primitivas;
  // A picture object (a logo, a QR code): painted over areaFigura when not null, scaled to it.
  QImage figura;
  QRectF areaFigura;
  bool figuraNitida = false;  // scaled without smoothing (one pixel per module)
};

struct PaginaRelatorio {
  QPageLayout::Orientation orientacao = QPageLayout::Portrait;
  QSizeF papel{210, 297};  // millimetres
  QMarginsF margens;       // millimetres
  std::vector<ObjetoRelatorio> objetos;

  ObjetoRelatorio* FindObject(std::string_view nome);
};

enum class TipoLayout { DANFE, Evento, Inutilizacao };

// A parsed layout description.
struct LayoutRelatorio {
  TipoLayout tipo = TipoLayout::DANFE;
  QPageLayout::Orientation orientacao = QPageLayout::Portrait;
  QMarginsF margens{5, 5, 5, 5};
  std::map<std::string, bool> objetos;  // upper-cased name -> visible

  bool Visivel(std::string_view nome) const;
  // Throws EFiscalNFeDANFEFR "Layout de impressão inválido: ..." for a text that is not one.
  static LayoutRelatorio Ler(std::string_view texto);
};

class MotorRelatorio {
 public:
  struct OpcoesImpressao {
    int Copies = 1;
    bool ShowDialog = false;
    TfrxPrintMode PrintMode = pmDefault;
    int PrintOnSheet = 0;
    std::string Printer;  // empty: the default printer
    // The file name (without folder) of the document when it is printed into a file, as the
    // PDF export names it ("<key>-nfe.pdf"); empty: the output chooses one.
    std::string Documento;
  };

  // The layout description from a file (FileName keeps its name) or from text (FileName
  // cleared). Throw EFiscalNFeDANFEFR for a text that is no layout description.
  void LoadFromFile(const std::string& arquivo);
  void LoadFromText(std::string_view texto);
  const LayoutRelatorio& Layout() const { return layout_; }
  std::string FileName;

  // The datasets the layout may read, by user name.
  void ClearDataSets() { dataSets_.clear(); }
  void AddDataSet(const DanfeDataset& dataset) { dataSets_.push_back(&dataset); }
  const DanfeDataset* FindDataSet(std::string_view userName) const;
  const DanfeDataset& DataSet(std::string_view userName) const;  // EFiscalNFeDANFEFR if missing

  std::map<std::string, std::string> Variables;
  OpcoesImpressao PrintOptions;
  bool ShowProgress = true;
  bool AllowEdit = false;
  bool ShowCaptions = false;
  TBorderIcons BorderIcons = {biSystemMenu, biMinimize, biMaximize};
  // The margins the pages get; the layout's own when not set.
  std::optional<QMarginsF> Margens;

  // Runs for every object of the pages a preparation adds, before they are output.
  std::function<void(ObjetoRelatorio&, PaginaRelatorio&)> OnBeforePrint;

  // Lays the datasets out into pages, after the pages of earlier preparations unless
  // `limparAnteriores`. False when the layout produced no page.
  bool PrepareReport(bool limparAnteriores = true);
  std::vector<PaginaRelatorio>& Pages() { return paginas_; }
  const std::vector<PaginaRelatorio>& Pages() const { return paginas_; }
  // The first object of that name on the prepared pages, or null.
  ObjetoRelatorio* FindObject(std::string_view nome);

 private:
  LayoutRelatorio layout_;
  bool carregado_ = false;
  std::vector<const DanfeDataset*> dataSets_;
  std::vector<PaginaRelatorio> paginas_;
};

}  // namespace fiscal
