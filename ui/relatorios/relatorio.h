#pragma once
// The printed reports: a document draws its pages with QPainter on any paged device (QPdfWriter
// for a file, QPrinter for paper and the preview), and the preview runs through a seam that the
// tests replace with a PDF file. The list report prints a company header, a title, one table of
// a dataset's rows and "Página: n" at the foot of every page. The installation's template names
// ("Relatorios/RelClientes.fr3") choose the built-in layouts.

#include <QPagedPaintDevice>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/routines/cabecalho_empresa.h"

class QWidget;

namespace ui {

// Something printed page after page.
class DocumentoRelatorio {
 public:
  virtual ~DocumentoRelatorio() = default;
  virtual QString titulo() const = 0;
  // Draws every page on `dispositivo`; answers the number of pages.
  virtual int imprime(QPagedPaintDevice& dispositivo) const = 0;
};

// A column of a list report: title, the field printed, its share of the page's width (the
// shares of all columns add up to the width), alignment and a display format replacing the
// field's own (empty: the field's).
struct ColunaRelatorio {
  QString titulo;
  QString campo;
  int largura = 1;
  Qt::Alignment alinhamento = Qt::AlignLeft;
  QString formato;
  std::function<QString(const QString&)> texto =
      {};  // what the display text becomes (none: itself)
};

struct LayoutRelatorio {
  QString titulo;
  std::vector<ColunaRelatorio> colunas;
};

// The built-in layout of a template, by its file name (case ignored): "RelClientes.fr3",
// "RelProdutos.fr3"; nullopt for a name without one. The file itself is not read.
std::optional<LayoutRelatorio> LayoutDoModelo(const std::filesystem::path& modelo);

// The rows of a dataset (read when printed, in its current order) under a layout.
class RelatorioLista final : public DocumentoRelatorio {
 public:
  RelatorioLista(LayoutRelatorio layout, app::CabecalhoEmpresa empresa, app::ClientDataSet& dados);
  QString titulo() const override { return layout_.titulo; }
  int imprime(QPagedPaintDevice& dispositivo) const override;

 private:
  LayoutRelatorio layout_;
  app::CabecalhoEmpresa empresa_;
  app::ClientDataSet& dados_;
};

// Writes the document to a PDF file (A4); answers the number of pages. Throws
// std::runtime_error when the file cannot be written.
int GravaPdf(const DocumentoRelatorio& documento, const std::filesystem::path& arquivo);

// Where a screen's "Imprimir" shows its report.
class VisualizadorRelatorio {
 public:
  virtual ~VisualizadorRelatorio() = default;
  virtual void mostra(const DocumentoRelatorio& documento) = 0;
};

// The print preview window, from which the operator prints.
class VisualizadorPreview final : public VisualizadorRelatorio {
 public:
  explicit VisualizadorPreview(QWidget* parent = nullptr) : parent_(parent) {}
  void mostra(const DocumentoRelatorio& documento) override;

 private:
  QWidget* parent_;
};

// Each report shown becomes the next PDF file in a folder ("relatorio-1.pdf", ...): for tests and
// runs without a screen.
class VisualizadorPdf final : public VisualizadorRelatorio {
 public:
  explicit VisualizadorPdf(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}
  void mostra(const DocumentoRelatorio& documento) override;
  const std::vector<std::filesystem::path>& arquivos() const { return arquivos_; }

 private:
  std::filesystem::path pasta_;
  std::vector<std::filesystem::path> arquivos_;
};

}  // namespace ui
