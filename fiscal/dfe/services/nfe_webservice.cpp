/*
 * Carries an NF-e service call from its start to its end and turns a received protocol into the
 * note's stored document. A call saves the TLS type and SOAP header, finds its address by
 * FPLayout, reads the answer into RetWS, then puts the saved settings back and the status to idle.
 * VersaoServico ties these steps together: the address lookup fills it, the header text uses it
 * and the nfeProc is assembled with it, so it must be set before a protocol is applied.
 * AplicarProtocoloNaNota leads into MontarNfeProc and, when that succeeds, SalvarNotaProcessada.
 */
#include "fiscal/dfe/services/nfe_webservice.h"

#include <filesystem>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/xml_resposta.h"

namespace fiscal {

namespace {

// A version of 4.0 becomes "4.00", the text used in versaoDados and as the nfeProc version.
std::string versaoTexto(double versao) {
  return FormatFloatPlain('.', "0.00", versao);
}

// Why an assembled nfeProc cannot stand as the note's document; empty when it can.
std::string problemaDoNfeProc(const std::string& nfeProc) {
  const XmlResposta xml(nfeProc);
  if (!xml.ok()) return "nfeProc inválido: " + xml.erro();
  const xmlNode* raiz = xml.Elemento("nfeProc");
  // A missing nfeProc leaves both pointers null, so it is answered with the same namespace message
  // as a missing NFe or protNFe.
  const xmlNode* protocolo = raiz == nullptr ? nullptr : xml.Elemento("protNFe", raiz);
  const xmlNode* nota = raiz == nullptr ? nullptr : xml.Elemento("NFe", raiz);
  const auto noEspacoNFe = [](const xmlNode* node) {
    return node != nullptr && node->ns != nullptr && node->ns->href != nullptr &&
           std::string_view(reinterpret_cast<const char*>(node->ns->href)) == kNFeNameSpaceURI;
  };
  if (!noEspacoNFe(protocolo) || !noEspacoNFe(nota))
    return "nfeProc inválido: NFe e protNFe devem estar no namespace da NF-e";
  return {};
}

}  // namespace

TNFeWebService::TNFeWebService(TFiscalNFe& owner)
    : TDFeWebService(owner), FPFiscalNFe(owner), FPConfiguracoesNFe(owner.Configuracoes()) {
  // Virtual dispatch does not reach a derived class from here, so a derived service has to set its
  // own starting values in its own constructor.
  TNFeWebService::Clear();
}

void TNFeWebService::Clear() {
  TDFeWebService::Clear();
  chaveDeOutraNFe_.clear();
  FPStatus = stIdle;
  FPDFeOwner.SSL().UseCertificateHTTP = true;
}

void TNFeWebService::RecusarOutraNFe(std::string_view chave) {
  // Stored before the throw so that whoever catches the exception can still read the key through
  // ChaveDeOutraNFe.
  chaveDeOutraNFe_ = chave;
  throw EFiscalNFeException("Protocolo recebido é de outra NF-e: " + chaveDeOutraNFe_);
}

DateTime TNFeWebService::Agora() const {
  return FPFiscalNFe.Relogio().now();
}

void TNFeWebService::InicializarServico() {
  TDFeWebService::InicializarServico();
  FOldSSLType = FPDFeOwner.SSL().SSLType;
  // Saved before layout 4.00 empties the header, because RestaurarSSLECabecalho writes this copy
  // back when the call ends.
  FOldHeaderElement = HeaderElement;
  if (FPConfiguracoesNFe.Geral().VersaoDF == ve400) HeaderElement.clear();
  FPFiscalNFe.SetStatus(FPStatus);
}

void TNFeWebService::DefinirURL() {
  // Emptied before the lookup, so that a lookup that throws leaves none of the previous call's
  // address behind.
  VersaoServico.clear();
  URL.clear();
  Servico.clear();
  SoapAction.clear();
  double versao = 0;
  FPFiscalNFe.LerServicoDeParams(FPLayout, versao, URL, Servico, SoapAction);
  VersaoServico = versaoTexto(versao);
}

void TNFeWebService::RestaurarSSLECabecalho() {
  FPDFeOwner.SSL().SSLType = FOldSSLType;
  HeaderElement = FOldHeaderElement;
}

void TNFeWebService::FinalizarServico() {
  RestaurarSSLECabecalho();
  FPFiscalNFe.SetStatus(stIdle);
}

std::string TNFeWebService::GerarVersaoDadosSoap() {
  // The fallback is kept in VersaoServico, not just written out, so a later MontarNfeProc uses the
  // same version as the header.
  if (VersaoServico.empty()) VersaoServico = FPFiscalNFe.LerVersaoDeParams(FPLayout);
  return "<versaoDados>" + VersaoServico + "</versaoDados>";
}

void TNFeWebService::LerRetornoWS(const std::vector<std::string_view>& nomes) {
  const XmlResposta resposta(RetornoWS);
  const xmlNode* elemento = resposta.PrimeiroDe(nomes);
  // An answer with none of the names gives an empty RetWS here, and VerificarRetornoVazio decides
  // what follows.
  RetWS = elemento == nullptr ? std::string() : trimText(resposta.Conteudo(elemento));
  VerificarRetornoVazio();
}

std::string TNFeWebService::SecaoDoEstado(int cUF) const {
  // The emission type wins over the state: cUF 35 gives "SP" in normal emission, but "SVC-AN"
  // under teSVCAN.
  switch (FPConfiguracoesNFe.Geral().FormaEmissao) {
    case teSVCAN:
      return "SVC-AN";
    case teSVCRS:
      return "SVC-RS";
    default:
      return CodigoIBGEToUF(cUF);
  }
}

TpcnVersaoDF TNFeWebService::VersaoDoLote(const NotaFiscal* primeira) const {
  if (primeira == nullptr) return FPConfiguracoesNFe.Geral().VersaoDF;
  return DblToVersaoDF(primeira->NFe().infNFe.Versao()).value;
}

void TNFeWebService::DefinirURLDoLote(const NotaFiscal* primeira, TpcnVersaoDF versaoDF,
                                      TLayOut autorizacao, TLayOut recepcao) {
  TWebServicesConf& webServices = FPConfiguracoesNFe.WebServices();
  TpcnModeloDF modelo = FPConfiguracoesNFe.Geral().ModeloDF();
  int cUF = webServices.UFCodigo();
  if (primeira != nullptr) {
    const TIde& ide = primeira->NFe().Ide;
    // Any model other than 65 is taken as NF-e; the configured model counts when the batch has no
    // first note.
    modelo = ide.modelo == 65 ? moNFCe : moNFe;
    cUF = ide.cUF;
    if (ide.tpAmb != webServices.Ambiente)
      throw EFiscalNFeException(
          "Ambiente do XML (tpAmb) é diferente do configurado no Componente "
          "(Configuracoes.WebServices.Ambiente)");
  }
  // Has to be set before LerServicoDoLayout, which looks the address up by FPLayout.
  FPLayout = TFiscalNFe::EhAutorizacao(versaoDF, modelo, cUF) ? autorizacao : recepcao;
  LerServicoDoLayout(ModeloDFToNome(modelo), SecaoDoEstado(cUF), webServices.Ambiente,
                     VersaoDFToDbl(versaoDF));
}

void TNFeWebService::LerServicoDoLayout(std::string_view modelo, std::string_view secao,
                                        TpcnTipoAmbiente ambiente, double versao) {
  VersaoServico.clear();
  URL.clear();
  FPDFeOwner.LerServicoDeParams(modelo, secao, ambiente, LayOutToStr(FPLayout), versao, URL,
                                Servico, SoapAction);
  VersaoServico = versaoTexto(versao);
}

std::string TNFeWebService::AplicarProtocoloNaNota(NotaFiscal& nota,
                                                   const TProtDFeCollectionItem& protocolo) {
  // A protocol without digVal skips the comparison. The check stands first so that a mismatch
  // throws while procNFe and the XML are still untouched.
  if (FPConfiguracoesNFe.Geral().ValidarDigest && !protocolo.digVal.empty() &&
      protocolo.digVal != nota.NFe().signature.DigestValue)
    throw EFiscalNFeException("DigestValue do documento " + nota.NumID() + " não confere.");

  TProcNFe& proc = nota.NFe().procNFe;
  proc.tpAmb = protocolo.tpAmb;
  proc.verAplic = protocolo.verAplic;
  proc.chNFe = protocolo.chDFe;
  proc.dhRecbto = protocolo.dhRecbto;
  proc.nProt = protocolo.nProt;
  proc.digVal = protocolo.digVal;
  proc.cStat = protocolo.cStat;
  proc.xMotivo = protocolo.xMotivo;
  proc.XML_prot = protocolo.XMLprotDFe;  // its times keep their offset (the DANFE reads it)
  // A rejection ends here: procNFe shows its cStat and xMotivo, while the document stays the
  // signed XML. The empty answer therefore does not prove an authorisation; callers must look at
  // cStat too.
  if (!TFiscalNFe::CstatProcessado(protocolo.cStat)) return {};

  std::string alertas = MontarNfeProc(nota, protocolo.XMLprotDFe);
  // A failed assembly is not saved, although procNFe already holds the protocol by then.
  if (alertas.empty()) SalvarNotaProcessada(nota);
  return alertas;
}

std::string TNFeWebService::MontarNfeProc(NotaFiscal& nota, const std::string& protocolo) {
  // Built in a separate object so that the note changes in one step at the end, or not at all.
  TProcNFe montagem;
  // The NFe is placed inside nfeProc, and XML allows a declaration at the very start of a document
  // and nowhere else.
  montagem.XML_NFe = StripXmlDeclaration(nota.XMLOriginal());
  montagem.XML_prot = protocolo;
  montagem.Versao = VersaoServico;
  montagem.TimeZone = FPConfiguracoesNFe.WebServices().TimeZoneConf;
  AplicarOpcoesGerador(montagem.Gerador.Opcoes);
  std::string alertas;
  if (!montagem.GerarXML() || montagem.XML_NFe.empty() || montagem.XML_prot.empty()) {
    for (const std::string& alerta : montagem.Gerador.ListaDeAlertas)
      alertas += alerta + "\r\n";
    // Callers read an empty text as success, so a failure that listed no alert still needs a text
    // of its own.
    if (alertas.empty()) alertas = "nfeProc não montado: NFe ou protocolo vazio\r\n";
  } else if (const std::string problema = problemaDoNfeProc(montagem.Gerador.ArquivoFormatoXML);
             !problema.empty()) {
    alertas = problema + "\r\n";
  }
  if (!alertas.empty()) {
    alertas = "NF-e " + nota.NumID() + ": " + alertas;
    FazerLog(alertas, false);
    return alertas;
  }
  nota.SetXMLOriginal(montagem.Gerador.ArquivoFormatoXML);
  return {};
}

void TNFeWebService::SalvarNotaProcessada(NotaFiscal& nota) {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  // With SalvarApenasNFeProcessadas the note's state is tested, so the protocol must be in the
  // note before this is called.
  if (!arquivos.Salvar || (arquivos.SalvarApenasNFeProcessadas && !nota.Processada())) return;
  std::error_code erro;
  // The error_code form does not throw: a path that cannot be examined counts as a file that does
  // not exist.
  if (!nota.NomeArq().empty() && std::filesystem::exists(nota.NomeArq(), erro))
    nota.GravarXML(nota.NomeArq());
  // A note whose existing file has another name than the computed one is written twice: over its
  // own file, then under the computed name.
  if (nota.NomeArq() != nota.CalcularNomeArquivoCompleto()) nota.GravarXML();
}

}  // namespace fiscal
