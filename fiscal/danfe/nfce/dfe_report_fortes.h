#pragma once
// Settings every roll report takes from a fiscal report's settings: the print options, the
// margins, the PDF filter's file and the logo picture. Class operations only, no state.

#include <QImage>
#include <string>

#include "fiscal/danfe/render/relatorio_bobina.h"
#include "fiscal/danfe/render/saida.h"
#include "fiscal/dfe/report/fiscal_dfe_report.h"

namespace fiscal {

class TDFeReportFortes {
 public:
  // Progress window from MostraStatus; the print dialog only when there is neither a preview
  // nor a named printer; the named printer, duplex off, NumCopias copies.
  static void AjustarReport(RelatorioBobina& FReport, const TFiscalDFeReport& AConfig);
  // The report's margins in millimetres from the settings' centimetres.
  static void AjustarMargem(RelatorioBobina& FReport, const TFiscalDFeReport& AConfig);
  // The filter writes `AFile` (trimmed; in the program's folder when it names none), its folder
  // created with its parents. Throws EFiscalDFeException "Erro ao gerar PDF. Arquivo não
  // informado" for an empty name, "Erro ao gerar PDF. Diretório: <pasta> não pode ser criado".
  static void AjustarFiltroPDF(ExportacaoPdf& PDFFilter, const TFiscalDFeReport& AConfig,
                               const std::string& AFile);
  // Loads `ALogo` into the picture: a picture file, or else the picture's bytes themselves.
  // False, with the picture cleared, for an empty setting or anything that is not a picture.
  static bool CarregarLogo(QImage& ALogoImage, const std::string& ALogo);
};

}  // namespace fiscal
