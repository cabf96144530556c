#pragma once
// Notes and oracles shared by the DANFE tests: a complete note built in code, and what the
// poppler and zbar tools read back from a PDF.

#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/nfe/nfe.h"

namespace danfe_teste {

// An authorised sale of layout 4.00 from São Paulo with `itens` items, an invoice with three
// instalments, a carrier with volumes, additional information and its protocol.
fiscal::TNFe NotaAutorizada(int itens = 3);
// Gives the note a new key for another number (keeping every other field).
void Renumerar(fiscal::TNFe& nota, int numero, fiscal::TpcnTipoEmissao tpEmis);
// The 44 digits of the note's key.
std::string Chave(const fiscal::TNFe& nota);

struct InfoPdf {
  int paginas = 0;
  std::string tamanho;  // "595 x 842 pts (A4)" as pdfinfo prints it
  std::string titulo;
  std::string criador;
  std::string metadados;  // the XMP text
};
InfoPdf LerInfoPdf(const std::filesystem::path& pdf);
// pdftotext of the pages (all when 0) in reading order.
std::string TextoPdf(const std::filesystem::path& pdf, int pagina = 0);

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
