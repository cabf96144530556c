// The NFC-e on a receipt roll as its readers get it: the PDF's page (pdfinfo), its texts
// (pdftotext) and its QR code (zbarimg), the file names, the printer and preview, and the
// helpers of the roll reports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <regex>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/danfe/nfce/dfe_report_fortes.h"
#include "fiscal/danfe/nfce/nfce_danfce_fortes.h"
#include "fiscal/danfe/render/fontes.h"
#include "fiscal/danfe/tests/danfe_fixtures.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using danfe_teste::Chave;
using danfe_teste::NotaNFCe;
using danfe_teste::SaidaDeTeste;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// A component with the roll DANFE linked, writing PDFs into a fresh folder.
struct Rolo {
  testsupport::TempDir pasta;
  TFiscalNFe componente;
  TFiscalNFeDANFCeFortes danfe;
  SaidaDeTeste saida;

  Rolo() {
    danfe.SetFiscalNFe(&componente);
    danfe.SetPathPDF((pasta.path() / "pdf").string());
    danfe.SetSaida(&saida);
    saida.arquivo = pasta.path() / "impresso.pdf";
  }
  const TNFe& adicionar(const TNFe& nota) {
    NotaFiscal& nova = componente.NotasFiscais().Add();
    nova.NFe().Assign(nota);
    return nova.NFe();
  }
  std::filesystem::path pdf(const TNFe& nota) {
    danfe.ImprimirDANFEPDF(&adicionar(nota));
    return danfe.ArquivoPDF();
  }
  std::filesystem::path cancelamento(const TNFe& nota) {
    danfe.ImprimirEVENTOPDF(&adicionar(nota));
    return danfe.ArquivoPDF();
  }
};

// Width and height in points of the first page, as pdfinfo prints them.
std::pair<double, double> tamanho(const std::filesystem::path& pdf) {
  const std::string texto = danfe_teste::LerInfoPdf(pdf).tamanho;
  std::smatch m;
  const std::regex medida(R"(([0-9.]+) x ([0-9.]+) pts)");
  if (!std::regex_search(texto, m, medida)) {
    ADD_FAILURE() << texto;
    return {};
  }
  return {std::stod(m[1]), std::stod(m[2])};
}

TEST(DanfceRolo, Amostra) {
  Rolo rolo;
  TNFe nota = NotaNFCe(5);
  const std::filesystem::path pdf = rolo.pdf(nota);
  std::filesystem::copy_file(pdf, "/tmp/i28_amostra.pdf",
                             std::filesystem::copy_options::overwrite_existing);
  std::cout << danfe_teste::TextoPdf(pdf) << "\n"
            << tamanho(pdf).first << " x " << tamanho(pdf).second << "\n";
}

}  // namespace
}  // namespace fiscal
