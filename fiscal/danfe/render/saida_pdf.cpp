/*
 * Hands out printers that write PDF files into a folder, or passes the work on to the Qt dialogs,
 * as emArquivo decides on each call. CriarImpressora gets a printer from the base class and
 * redirects it to a file; Visualizar makes one the same way and prints the pages at once, with no
 * window. While files are written, no set-up dialog opens.
 */
#include "fiscal/danfe/render/saida_pdf.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <utility>

namespace fiscal {

SaidaPdfEmPasta::SaidaPdfEmPasta(std::filesystem::path pasta, Quando quando,
                                 std::function<void(const std::string&)> aoGravar)
    : pasta_(std::move(pasta)), quando_(quando), aoGravar_(std::move(aoGravar)) {}

bool SaidaPdfEmPasta::emArquivo() const {
  return quando_ == Quando::sempre || QPrinterInfo::availablePrinterNames().isEmpty();
}

std::unique_ptr<QPrinter> SaidaPdfEmPasta::CriarImpressora(const std::string& nome,
                                                           const std::string& documento) {
  auto impressora = SaidaRelatorio::CriarImpressora(emArquivo() ? std::string() : nome, documento);
  if (!emArquivo()) return impressora;
  std::filesystem::create_directories(pasta_);
  std::filesystem::path arquivo;
  if (!documento.empty()) {
    arquivo = pasta_ / std::filesystem::path(documento).filename();  // a reprint replaces it
  } else {
    // The loop's condition assigns the candidate and tests it, so `arquivo` ends as the first name
    // not in the folder: with danfe-1.pdf present it stops at danfe-2.pdf.
    for (int n = 1;
         std::filesystem::exists(arquivo = pasta_ / ("danfe-" + std::to_string(n) + ".pdf")); ++n) {
    }
  }
  impressora->setOutputFormat(QPrinter::PdfFormat);
  impressora->setOutputFileName(QString::fromStdString(arquivo.string()));
  if (aoGravar_) aoGravar_(arquivo.string());
  return impressora;
}

bool SaidaPdfEmPasta::ConfigurarImpressora(QPrinter& impressora) {
  return emArquivo() || qt_.ConfigurarImpressora(impressora);
}

void SaidaPdfEmPasta::Visualizar(MotorRelatorio& relatorio) {
  if (!emArquivo()) {
    qt_.Visualizar(relatorio);
    return;
  }
  // A preview asked for is printed into the folder as well.
  const auto impressora = CriarImpressora({}, relatorio.PrintOptions.Documento);
  ImprimirPaginas(relatorio, *impressora);
}

}  // namespace fiscal
