// emissor-emissao: the emission controller from the command line (see
// app/tools/emissao_driver.h). This program hands it the A4 DANFE and the NFC-e roll of the
// program, whose prints go into PDF files "impressos/danfe-<n>.pdf" of the program folder, each
// named on an "impressao=<file>" line.

#include <QApplication>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/tools/emissao_driver.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/danfe/nfce/nfce_danfce_fortes.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/danfe/render/saida_pdf.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  // Qt's own warnings (of the platform, of the run-time folder) go to the log, not the output.
  app::RegistroDeMensagens registro(std::cerr);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Emissor de NFe"));
  std::unique_ptr<fiscal::SaidaPdfEmPasta> impressao;
  const app::nfe::FabricaDanfes danfes = [&impressao](const fs::path& pasta) {
    impressao = std::make_unique<fiscal::SaidaPdfEmPasta>(
        pasta / "impressos", fiscal::SaidaPdfEmPasta::Quando::sempre,
        [](const std::string& arquivo) { std::cout << "impressao=" << arquivo << std::endl; });
    auto danfe = std::make_unique<fiscal::TFiscalNFeDANFEFR>();
    danfe->Engine().SetSaida(impressao.get());
    app::TDanfesFiscais resultado;
    resultado.DefinirFastFileNFe = [a4 = danfe.get()](const std::string& arquivo) {
      a4->SetFastFile(arquivo);
    };
    resultado.FiscalNFeDANFEFR1 = std::move(danfe);
    // The NFC-e roll of the contingency re-send, into the same files.
    auto rolo = std::make_unique<fiscal::TFiscalNFeDANFCeFortes>();
    rolo->SetSaida(impressao.get());
    resultado.FiscalNFeDANFCeFortes1 = std::move(rolo);
    return resultado;
  };
  return app::nfe::ExecutaEmissao(QCoreApplication::arguments().mid(1),
                                  QCoreApplication::applicationDirPath().toStdString(), danfes,
                                  std::cout, std::cerr, registro);
}
