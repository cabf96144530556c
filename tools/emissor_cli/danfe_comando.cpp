/*
 * Writes the A4 DANFE of a file's notes as one PDF. ComandoDanfe supplies the usage text, a
 * factory for the report and the function danfe, which sets the template and options, loads the
 * notes, prints and answers with the PDF's path.
 */
#include "tools/emissor_cli/danfe_comando.h"

#include <stdexcept>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "tools/emissor_cli/danfe_ini.h"

namespace emissorcli {

namespace {

using namespace fiscal;

int danfe(TFiscalNFe& nfe, TFiscalDFeDANFeReport& base, const IniStore& ini,
          const std::vector<std::string>& parametros, std::ostream& saida) {
  if (parametros.size() != 1) throw ErroDeUso{"danfe pede <xml>"};
  auto& danfe = dynamic_cast<TFiscalNFeDANFEFR&>(base);
  // The default template follows the orientation the report holds at this point, so TipoDANFE must
  // be set before this function runs. A "FastFile" key overrides the choice.
  const std::string padrao =
      ExeFolder() + (danfe.TipoDANFE() == tiPaisagem ? "Relatorios/DANFePaisagem.fr3"
                                                     : "Relatorios/DANFeRetrato_2019.fr3");
  danfe.SetFastFile(ini.readString(kSecaoDANFE, "FastFile", padrao));
  danfe.MarcaDaguaMSG = ini.readString(kSecaoDANFE, "MarcaDaguaMSG", danfe.MarcaDaguaMSG);
  danfe.ExpandirDadosAdicionaisAuto =
      ini.readBool(kSecaoDANFE, "ExpandirDadosAdicionaisAuto", danfe.ExpandirDadosAdicionaisAuto);
  nfe.NotasFiscais().LoadFromFile(parametros.front(), false);
  if (nfe.NotasFiscais().Count() == 0) {
    throw std::runtime_error("Nenhuma NF-e encontrada em " + parametros.front());
  }
  // No note is passed here, unlike the roll command, which hands over the first one.
  danfe.ImprimirDANFEPDF();
  saida << "arquivo=" << danfe.ArquivoPDF() << "\n";
  return kSucesso;
}

}  // namespace

ComandoAdicional ComandoDanfe() {
  return {"  danfe <xml>                grava o PDF do DANFE das notas do arquivo",
          [](const std::vector<std::string>&) { return std::make_unique<TFiscalNFeDANFEFR>(); },
          danfe};
}

}  // namespace emissorcli
