/*
 * Ties one note's document to its writer and reader, and keeps a list of such notes. Configuration
 * presets the document, INI text can then fill it, and GerarXML writes it and copies the result
 * and alerts out of the writer. GerarNFeIni needs a valid access key, so the XML has to be
 * generated or read first.
 */
#include "fiscal/nfe/nota_fiscal.h"

#include <charconv>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/nfe/nfe_ini.h"

namespace fiscal {

int TGeralConfNota::FormaEmissaoCodigo() const {
  const std::string code = TipoEmissaoToStr(FormaEmissao);
  int value = 0;
  const char* end = code.data() + code.size();
  const auto result = std::from_chars(code.data(), end, value);
  // The whole text must be a number: for "1x" parsing stops before the end, so this throws and
  // does not return 1.
  if (code.empty() || result.ec != std::errc() || result.ptr != end)
    throw EConvertError("'" + code + "' is not a valid integer value");
  return value;
}

// Writer and reader are bound to this object's own NFe, which is declared before them and so
// already exists here.
NotaFiscal::NotaFiscal(const TConfiguracoesNota& configuracoes)
    : FConfiguracoes(configuracoes), writer_(NFe), reader_(NFe) {
  const TGeralConfNota& geral = FConfiguracoes.Geral();
  NFe.Ide.modelo = std::stoi(ModeloDFToStr(geral.ModeloDF));
  NFe.infNFe.SetVersao(VersaoDFToDbl(geral.VersaoDF));
  NFe.Ide.tpNF = tnSaida;
  NFe.Ide.indPag = ipVista;
  NFe.Ide.verProc = "FiscalNFe";
  NFe.Ide.tpAmb = FConfiguracoes.WebServices().Ambiente;
  NFe.Ide.tpEmis = geral.FormaEmissao;
  NFe.Emit.EnderEmit.cPais = 1058;
  NFe.Emit.EnderEmit.xPais = "BRASIL";
  NFe.Emit.EnderEmit.nro = "SEM NUMERO";
  NFe.Dest.EnderDest.cPais = 1058;
  NFe.Dest.EnderDest.xPais = "BRASIL";
}

std::string NotaFiscal::GerarXML() {
  writer_.Opcoes.GerarTXTSimultaneamente = false;
  writer_.GerarXml();
  XMLOriginal = writer_.Gerador.ArquivoFormatoXML;
  Alertas = writer_.Gerador.ListaDeAlertas;
  return XMLOriginal;
}

bool NotaFiscal::LerArqIni(std::string_view AIniString) {
  IniStore ini;
  LoadIniFromTextOrFile(AIniString, ini);
  LerNFeIni(ini, FConfiguracoes, NFe);
  GerarXML();
  return true;
}

std::string NotaFiscal::GerarNFeIni() const {
  if (!ChaveAcessoValida(NFe.infNFe.ID))
    throw EFiscalNFeException("NFe Inconsistente para gerar INI. Chave Inválida.");
  return GerarNFeIniTexto(NFe);
}

NotaFiscal& TNotasFiscais::Add() {
  // Each note has its own allocation, so references returned earlier stay valid when the vector
  // grows, until Clear.
  notas_.push_back(std::make_unique<NotaFiscal>(configuracoes_));
  return *notas_.back();
}

NotaFiscal& TNotasFiscais::Items(int index) {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *notas_[static_cast<std::size_t>(index)];
}

bool TNotasFiscais::LoadFromIni(std::string_view AIniString) {
  Add().LerArqIni(AIniString);
  return Count() > 0;
}

std::string TNotasFiscais::GerarIni() const {
  if (notas_.empty()) return {};
  return notas_.front()->GerarNFeIni();
}

}  // namespace fiscal
