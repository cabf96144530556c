/*
 * Applies a fiscal report's settings to the objects that render a receipt roll. Each operation
 * writes into an object the caller owns and keeps nothing between calls. The PDF step also touches
 * the disk, creating the target folder before the export opens its file, and the logo step accepts
 * either a path or raw picture bytes.
 */
#include "fiscal/danfe/nfce/dfe_report_fortes.h"

#include <filesystem>
#include <system_error>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_layout.h"

namespace fiscal {

void TDFeReportFortes::AjustarReport(RelatorioBobina& FReport, const TFiscalDFeReport& AConfig) {
  FReport.ShowProgress = AConfig.MostraStatus;
  FReport.PrintDialog = !AConfig.MostraPreview && AConfig.Impressora.empty();
  if (!AConfig.Impressora.empty()) {
    FReport.Impressora = AConfig.Impressora;
    FReport.Duplex = false;
  }
  if (FReport.Copias != AConfig.NumCopias()) FReport.Copias = AConfig.NumCopias();
}

void TDFeReportFortes::AjustarMargem(RelatorioBobina& FReport, const TFiscalDFeReport& AConfig) {
  FReport.Margens = QMarginsF(AConfig.MargemEsquerda * 10, AConfig.MargemSuperior * 10,
                              AConfig.MargemDireita * 10, AConfig.MargemInferior * 10);
}

void TDFeReportFortes::AjustarFiltroPDF(ExportacaoPdf& PDFFilter, const TFiscalDFeReport& AConfig,
                                        const std::string& AFile) {
  std::string arquivo = trimText(AFile);
  if (arquivo.empty()) throw EFiscalDFeException("Erro ao gerar PDF. Arquivo não informado");
  std::filesystem::path caminho(arquivo);
  if (!caminho.has_parent_path()) caminho = std::filesystem::path(ExeFolder()) / caminho;
  const std::filesystem::path pasta = caminho.parent_path();
  std::error_code erro;
  if (!std::filesystem::is_directory(pasta, erro)) {
    // The error_code overloads keep filesystem exceptions from escaping. create_directories
    // overwrites what the first test left in `erro`, and its false result alone is no failure, so
    // the folder is looked at again.
    std::filesystem::create_directories(pasta, erro);
    if (erro || !std::filesystem::is_directory(pasta, erro)) {
      throw EFiscalDFeException("Erro ao gerar PDF. Diretório: " + pasta.string() +
                                " não pode ser criado");
    }
  }
  PDFFilter.ShowProgress = AConfig.MostraStatus;
  PDFFilter.FileName = caminho.string();
}

bool TDFeReportFortes::CarregarLogo(QImage& ALogoImage, const std::string& ALogo) {
  ALogoImage = QImage();
  if (trimText(ALogo).empty()) return false;
  std::error_code erro;
  // Raw picture bytes get tried as a path too. The error_code form answers false for a string that
  // cannot be looked up, for example one too long, instead of throwing, and the bytes are then
  // decoded below.
  if (std::filesystem::is_regular_file(ALogo, erro)) {
    ALogoImage.load(QString::fromStdString(ALogo));
  } else {
    ALogoImage.loadFromData(QByteArray::fromStdString(ALogo));
  }
  if (ALogoImage.isNull()) {
    ALogoImage = QImage();
    return false;
  }
  return true;
}

}  // namespace fiscal
