/*
 * Prints the first note of an XML file as an NFC-e on a receipt roll, either to a PDF or as
 * printer bytes. ComandoDanfce hands out the usage text together with criar, which picks the
 * report class from the arguments, and danfce, which parses the arguments again and casts the
 * report to that class. Both must therefore see the same arguments. LerIniPosPrinter supplies the
 * printer settings for the byte output.
 */
#include "tools/emissor_cli/danfce_comando.h"

#include <stdexcept>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/danfe/escpos/nfce_danfe_escpos.h"
#include "fiscal/danfe/nfce/nfce_danfce_fortes.h"
#include "fiscal/dfe/component/documentos_xml.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "tools/emissor_cli/danfe_ini.h"

namespace emissorcli {

namespace {

using namespace fiscal;

// The command line: the file, the cancellation flag and the output.
struct Parametros {
  std::string xml;
  bool cancelado = false;
  bool pdf = false;
  std::string escpos;
};

Parametros lerParametros(const std::vector<std::string>& parametros) {
  Parametros p;
  for (std::size_t i = 0; i < parametros.size(); ++i) {
    const std::string& parametro = parametros[i];
    if (parametro == "--cancelado") {
      p.cancelado = true;
    } else if (parametro == "--pdf") {
      // Sets only the flag; that it excludes --escpos is checked after the loop, so the two may
      // come in either order.
      p.pdf = true;
    } else if (parametro == "--escpos" && i + 1 < parametros.size()) {
      // Takes the next argument whatever it looks like, even one starting with "--". As the last
      // argument, --escpos has no value and ends up in the unknown-parameter error.
      p.escpos = parametros[++i];
    } else if (p.xml.empty() && parametro.rfind("--", 0) != 0) {
      p.xml = parametro;
    } else {
      throw ErroDeUso{"danfce: parâmetro desconhecido: " + parametro};
    }
  }
  // Exactly one output must be chosen. With both, true == true raises the error; with neither,
  // false == false does too.
  if (p.xml.empty() || p.pdf == !p.escpos.empty()) {
    throw ErroDeUso{"danfce pede <xml> e --pdf ou --escpos <arquivo>"};
  }
  return p;
}

// The events of the file (a processed event, an event or a batch), after its notes.
void carregarEventos(TFiscalNFe& nfe, const std::string& arquivo) {
  static const char* const raizes[] = {"procEventoNFe", "evento", "envEvento", "retEnvEvento",
                                       "retEvento"};
  for (const TDocumentoXml& documento : SepararDocumentosXml(XmlEmUtf8(readFileContent(arquivo)))) {
    for (const char* raiz : raizes) {
      // Documents with other roots, such as the note itself in a combined file, are passed over
      // here because LoadFromFile has already read the notes.
      if (documento.Raiz == raiz) {
        nfe.EventoNFe().LerXMLFromString(documento.Texto);
        break;
      }
    }
  }
}

int danfce(TFiscalNFe& nfe, TFiscalDFeDANFeReport& danfe, const IniStore& ini,
           const std::vector<std::string>& argumentos, std::ostream& saida) {
  const Parametros p = lerParametros(argumentos);
  nfe.NotasFiscais().LoadFromFile(p.xml, false);
  if (nfe.NotasFiscais().Count() == 0) {
    throw std::runtime_error("Nenhuma NF-e encontrada em " + p.xml);
  }
  const TNFe& nota = nfe.NotasFiscais().Items(0).NFe();
  if (p.pdf) {
    // criar built this class because --pdf was given; for a report of another class the cast
    // throws std::bad_cast.
    auto& rolo = dynamic_cast<TFiscalNFeDANFCeFortes&>(danfe);
    rolo.FonteLinhaItem.Name =
        ini.readString(kSecaoDANFE, "FonteLinhaItem.Name", rolo.FonteLinhaItem.Name);
    rolo.FonteLinhaItem.Size =
        ini.readInteger(kSecaoDANFE, "FonteLinhaItem.Size", rolo.FonteLinhaItem.Size);
    rolo.TamanhoLogoWidth = ini.readInteger(kSecaoDANFE, "TamanhoLogoWidth", rolo.TamanhoLogoWidth);
    rolo.TamanhoLogoHeight =
        ini.readInteger(kSecaoDANFE, "TamanhoLogoHeight", rolo.TamanhoLogoHeight);
    if (p.cancelado) {
      // Set before printing, so that the report already counts as cancelled when the event PDF is
      // drawn.
      rolo.Cancelada = true;
      rolo.ImprimirEVENTOPDF(&nota);
    } else {
      rolo.ImprimirDANFEPDF(&nota);
    }
    saida << "arquivo=" << rolo.ArquivoPDF() << "\n";
    return kSucesso;
  }
  auto& recibo = dynamic_cast<TFiscalNFeDANFeESCPOS&>(danfe);
  TFiscalPosPrinter impressora;
  LerIniPosPrinter(ini, impressora);
  // Comes after LerIniPosPrinter, which may set Porta from the configuration; in the reverse order
  // that key would override the file given on the command line.
  impressora.Porta = p.escpos;
  recibo.SetPosPrinter(&impressora);
  if (p.cancelado) {
    carregarEventos(nfe, p.xml);
    recibo.ImprimirDANFECancelado(&nota);
  } else {
    recibo.ImprimirDANFE(&nota);
  }
  // The printer is a local of this function while the report belongs to the caller, so the report
  // must not keep its address after the return.
  recibo.SetPosPrinter(nullptr);
  saida << "arquivo=" << p.escpos << "\n";
  return kSucesso;
}

std::unique_ptr<TFiscalDFeDANFeReport> criar(const std::vector<std::string>& parametros) {
  if (lerParametros(parametros).pdf) return std::make_unique<TFiscalNFeDANFCeFortes>();
  return std::make_unique<TFiscalNFeDANFeESCPOS>();
}

}  // namespace

void LerIniPosPrinter(const IniStore& ini, TFiscalPosPrinter& impressora) {
  const char* secao = kSecaoPosPrinter;
  impressora.Porta = ini.readString(secao, "Porta", impressora.Porta);
  impressora.Colunas = ini.readInteger(secao, "Colunas", impressora.Colunas);
  impressora.ColunasFonteCondensada =
      ini.readInteger(secao, "ColunasFonteCondensada", impressora.ColunasFonteCondensada);
  impressora.ColunasFonteExpandida =
      ini.readInteger(secao, "ColunasFonteExpandida", impressora.ColunasFonteExpandida);
  impressora.CortaPapel = ini.readBool(secao, "CortaPapel", impressora.CortaPapel);
  impressora.LinhasEntreCupons =
      ini.readInteger(secao, "LinhasEntreCupons", impressora.LinhasEntreCupons);
  const int pagina = ini.readInteger(secao, "PaginaDeCodigo", impressora.PaginaDeCodigo);
  // The range is checked on the integer, before the cast. PaginaDeCodigo=7, for example, leaves
  // the printer's current page in place.
  if (pagina >= pcNenhuma && pagina <= pc860) {
    impressora.PaginaDeCodigo = static_cast<TPosPaginaCodigo>(pagina);
  }
  impressora.ConfigQRCode.LarguraModulo =
      ini.readInteger(secao, "ConfigQRCode.LarguraModulo", impressora.ConfigQRCode.LarguraModulo);
  // A key that is present replaces the whole list, so an empty value leaves no tags; a missing key
  // keeps the list.
  if (const auto tags = ini.value(secao, "TagsNaoSuportadas")) {
    impressora.TagsNaoSuportadas.clear();
    std::size_t inicio = 0;
    while (inicio <= tags->size()) {
      // The min turns "not found" into the text's length, so that fim + 1 ends the loop instead of
      // wrapping to 0. For "a, b," the pieces are 0 to 1, 2 to 4 (trimmed to "b") and the empty
      // one at 5, which is dropped; inicio then becomes 6, past the size of 5.
      const std::size_t fim = std::min(tags->find(',', inicio), tags->size());
      const std::string tag = trimText(std::string_view(*tags).substr(inicio, fim - inicio));
      if (!tag.empty()) impressora.TagsNaoSuportadas.push_back(tag);
      inicio = fim + 1;
    }
  }
}

ComandoAdicional ComandoDanfce() {
  return {
      "  danfce <xml> [--cancelado] --pdf | --escpos <arquivo>\n"
      "                             a NFC-e em bobina: PDF, ou os bytes da impressora",
      criar, danfce};
}

}  // namespace emissorcli
