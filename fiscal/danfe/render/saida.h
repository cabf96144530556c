#pragma once
// Output of prepared pages: painting them on any QPainter, the PDF filter, printing, and the
// seam behind which previews and print dialogs open (the Qt windows in the program; tests
// put a recorder there).

#include <QPainter>
#include <QPrinter>
#include <memory>
#include <string>

#include "fiscal/danfe/render/relatorio.h"

namespace fiscal {

// Paints one page with its paper's top-left corner at `origem` (device pixels), `escala` device
// pixels to the millimetre. Hidden objects are skipped.
void PintarPagina(QPainter& pintor, const PaginaRelatorio& pagina, double escala,
                  QPointF origem = {});

// The PDF filter: the file written and the document information of the next export.
class ExportacaoPdf {
 public:
  std::string FileName;
  std::string Title;
  std::string Author;
  std::string Subject;
  std::string Keywords;
  std::string Creator;
  std::string Producer;
  bool EmbeddedFonts = true;  // Qt embeds the fonts' subsets always
  bool Background = true;
  bool ShowDialog = false;
  bool ShowProgress = true;  // kept; exports show no progress window

  // Writes every prepared page, each on its own paper size and orientation. Title and Creator
  // go to the document information, every field to its XMP metadata. Throws EFiscalNFeDANFEFR
  // when the file cannot be written.
  void Export(const MotorRelatorio& relatorio) const;
};

// Previews and print dialogs.
class SaidaRelatorio {
 public:
  virtual ~SaidaRelatorio() = default;
  // The printer `nome` names, the system's default when empty, for the document `documento`
  // (the file name a print into a file takes; empty: none given).
  virtual std::unique_ptr<QPrinter> CriarImpressora(const std::string& nome,
                                                    const std::string& documento);
  // Lets the user set up the printer before printing; false when cancelled.
  virtual bool ConfigurarImpressora(QPrinter& impressora) = 0;
  // Shows the prepared pages; the user may print them from there.
  virtual void Visualizar(MotorRelatorio& relatorio) = 0;
};

// QPrintDialog and QPrintPreviewDialog (needs a QApplication).
class SaidaRelatorioQt : public SaidaRelatorio {
 public:
  bool ConfigurarImpressora(QPrinter& impressora) override;
  void Visualizar(MotorRelatorio& relatorio) override;
};

// Prints the prepared pages on `impressora` with the report's print options: copies (printed
// here when the device cannot), pmScale fitting each page to the sheet (of PrintOnSheet when
// given); the other modes print page by page on the page's own size.
void ImprimirPaginas(const MotorRelatorio& relatorio, QPrinter& impressora);

// The whole print: printer from the options, optional set-up dialog, pages.
void ImprimirRelatorio(const MotorRelatorio& relatorio, SaidaRelatorio& saida);

}  // namespace fiscal
