#pragma once
// What the poppler and zbar tools read back from the PDFs of the DANFE tests.

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/danfe/render/saida.h"
#include "fiscal/danfe/tests/danfe_nota_exemplo.h"

namespace danfe_teste {

// Previews and printers of the tests: printers write PDF files, dialogs answer as told.
class SaidaDeTeste : public fiscal::SaidaRelatorio {
 public:
  std::filesystem::path arquivo;
  bool aceitarConfiguracao = true;
  int configuracoes = 0;
  int visualizacoes = 0;
  int paginasVistas = 0;
  std::string impressoraPedida;
  std::string documentoPedido;

  std::unique_ptr<QPrinter> CriarImpressora(const std::string& nome,
                                            const std::string& documento) override {
    impressoraPedida = nome;
    documentoPedido = documento;
    auto impressora = fiscal::SaidaRelatorio::CriarImpressora(nome, documento);
    impressora->setOutputFormat(QPrinter::PdfFormat);
    impressora->setOutputFileName(QString::fromStdString(arquivo.string()));
    return impressora;
  }
  bool ConfigurarImpressora(QPrinter&) override {
    ++configuracoes;
    return aceitarConfiguracao;
  }
  void Visualizar(fiscal::MotorRelatorio& relatorio) override {
    ++visualizacoes;
    paginasVistas = static_cast<int>(relatorio.Pages().size());
  }
};

struct InfoPdf {
  int paginas = 0;
  std::string tamanho;  // "595 x 842 pts (A4)" as pdfinfo prints it
  std::string titulo;
  std::string criador;
  std::string metadados;  // the XMP text
};
InfoPdf LerInfoPdf(const std::filesystem::path& pdf);
// pdftotext of the pages (all when 0) in reading order, or as laid out on the page.
std::string TextoPdf(const std::filesystem::path& pdf, int pagina = 0, bool layout = false);

struct Palavra {
  int pagina = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::string texto;
};
// The words pdftotext -bbox finds, page by page.
std::vector<Palavra> PalavrasPdf(const std::filesystem::path& pdf);
// The first word equal to `texto` on the page (1-based); fails the test when there is none.
Palavra AcharPalavra(const std::vector<Palavra>& palavras, const std::string& texto,
                     int pagina = 1);

// What zbarimg reads on each page rendered at `dpi`: one list of "SYMBOLOGY:data" per page.
std::vector<std::vector<std::string>> CodigosPorPagina(const std::filesystem::path& pdf,
                                                       int dpi = 300);

}  // namespace danfe_teste
