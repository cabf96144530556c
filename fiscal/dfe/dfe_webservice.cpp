/*
 * Runs one SOAP call as a fixed sequence of overridable steps, driven by Executar. Address,
 * service name and action are settled first, then the message goes into DadosMsg, is wrapped into
 * EnvelopeSoap and sent, and the raw answer lands in RetornoWS. The steps share these public
 * string fields instead of passing arguments, so their order matters. Interpreting the answer is
 * left to the TratarResposta override. Errors pass through the owner's GerarException, which
 * returns normally when the log handler takes the text, so code after such a call can still run.
 */
#include "fiscal/dfe/dfe_webservice.h"

#include <cctype>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/xml/gerador.h"
#include "fiscal/base/xml/xml_text.h"

namespace fiscal {

namespace {

// Matches the tag's opening characters without regard to case, so longer element names that start
// the same way count too. The text of `tag` must stay lower case, because only the input is
// folded. Text shorter than the tag never enters the loop.
bool holdsSignature(std::string_view text) {
  static constexpr std::string_view tag = "<signature";
  for (std::size_t i = 0; i + tag.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < tag.size() && std::tolower(static_cast<unsigned char>(text[i + j])) == tag[j])
      ++j;
    if (j == tag.size()) return true;
  }
  return false;
}

bool mentionsXml(std::string_view mimeType) {
  std::string lower(mimeType);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("xml") != std::string::npos;
}

}  // namespace

const Clock& TDFeWebService::systemClock() {
  // Built on first use and kept until the process ends, so the reference stored by a service using
  // the default clock stays valid.
  static const SystemClock clock;
  return clock;
}

TDFeWebService::TDFeWebService(TFiscalDFe& owner, const Clock& clock)
    : FPDFeOwner(owner), FPConfiguracoes(owner.Configuracoes()), FPClock(clock) {
  // The last attribute binds the prefix soap12, which DefinirEnvelopeSoap takes from SoapVersion.
  // Whoever changes one of the two must change the other, or the envelope's prefix is undeclared.
  SoapEnvelopeAtributtes = R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
                           R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" )"
                           R"(xmlns:soap12="http://www.w3.org/2003/05/soap-envelope")";
}

void TDFeWebService::Clear() {
  DadosMsg.clear();
  RetornoWS.clear();
  RetWS.clear();
  Msg.clear();
}

void TDFeWebService::FazerLog(const std::string& msg, bool exibir) {
  // The fiscal core opens no window: showing the text is the user interface's callback.
  if (msg.empty()) return;
  const bool tratado = FPDFeOwner.FazerLog(msg);
  if (!tratado && exibir && FPConfiguracoes.WebServices().Visualizar && FPDFeOwner.OnVisualizar)
    FPDFeOwner.OnVisualizar(msg);
}

void TDFeWebService::GerarException(const std::string& msg, const std::exception* cause) {
  FPDFeOwner.GerarException(msg, cause);
}

void TDFeWebService::failNotImplemented(const std::string& operation) {
  GerarException(operation + " não implementado para: " + ClassName());
}

void TDFeWebService::InicializarServico() {
  Clear();
  DefinirURL();
  if (URL.empty()) GerarException("URL não definida para: " + ClassName());
  DefinirServicoEAction();
  if (Servico.empty()) GerarException("Servico não definido para: " + ClassName());
  if (SoapAction.empty()) GerarException("SoapAction não definido para: " + ClassName());
  // An asterisk is how a service says it has no action: it passes the check for a missing action
  // above and then becomes the empty value that is sent.
  if (SoapAction == "*") SoapAction.clear();
}

void TDFeWebService::DefinirServicoEAction() {
  Servico.clear();
  SoapAction.clear();
  failNotImplemented("DefinirServicoEAction");
}

void TDFeWebService::DefinirURL() {
  failNotImplemented("DefinirURL");
}

void TDFeWebService::DefinirDadosMsg() {
  DadosMsg.clear();
  failNotImplemented("DefinirDadosMsg");
}

bool TDFeWebService::TratarResposta() {
  failNotImplemented("TratarResposta");
  return false;
}

std::string TDFeWebService::GerarVersaoDadosSoap() {
  failNotImplemented("GerarVersaoDadosSoap");
  return {};
}

std::string TDFeWebService::GerarCabecalhoSoap() {
  return GerarUFSoap() + GerarVersaoDadosSoap();
}

std::string TDFeWebService::GerarUFSoap() {
  return "<cUF>" + std::to_string(FPConfiguracoes.WebServices().UFCodigo()) + "</cUF>";
}

std::string TDFeWebService::GerarPrefixoServico() {
  return FPDFeOwner.GetNameSpaceURI() + "/wsdl/";
}

std::string TDFeWebService::GerarPrefixoArquivo() {
  return DateTimeCompactText(Agora());
}

void TDFeWebService::AssinarMensagem(std::string_view xml, std::string_view docElement,
                                     std::string_view infElement, std::string_view textoErro,
                                     std::string_view signatureNode,
                                     std::string_view selectionNamespaces,
                                     std::string_view idSignature) {
  try {
    // The assignment happens after Assinar has returned, so a failed signature leaves the earlier
    // DadosMsg in place.
    DadosMsg = FPDFeOwner.SSL().Assinar(xml, docElement, infElement, signatureNode,
                                        selectionNamespaces, idSignature);
  } catch (const std::exception& error) {
    GerarException(std::string(textoErro), &error);
  }
}

void TDFeWebService::DefinirEnvelopeSoap() {
  const std::string& s = SoapVersion;
  std::string envelope = "<" + s + ":Envelope " + SoapEnvelopeAtributtes + ">";
  if (!HeaderElement.empty()) {
    envelope += "<" + s + ":Header><" + HeaderElement + " xmlns=\"" + Servico + "\">" +
                GerarCabecalhoSoap() + "</" + HeaderElement + "></" + s + ":Header>";
  }
  // DadosMsg goes in as markup, without escaping, so it must already be well-formed and carry no
  // XML declaration of its own. Servico is the namespace of the body element as well as of the
  // header element.
  envelope += "<" + s + ":Body><" + BodyElement + " xmlns=\"" + Servico + "\">" + DadosMsg + "</" +
              BodyElement + "></" + s + ":Body></" + s + ":Envelope>";
  EnvelopeSoap = envelope;
}

// The copies of the exchange are kept for the record: nothing depends on them surviving a crash.
void TDFeWebService::SalvarRequisicao() {
  if (ArqEnv.empty()) return;
  // Taken once, so that the message and its envelope share one prefix even if the clock moves on
  // between the two writes.
  const std::string prefixo = GerarPrefixoArquivo();
  constexpr auto copia = TFiscalDFe::TGravacao::copia;
  if (FPConfiguracoes.Geral().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqEnv + ".xml", DadosMsg, {}, holdsSignature(DadosMsg),
                      copia);
  if (FPConfiguracoes.WebServices().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqEnv + "-soap.xml", EnvelopeSoap, {},
                      holdsSignature(EnvelopeSoap), copia);
}

void TDFeWebService::SalvarRetorno() {
  if (ArqResp.empty()) return;
  const std::string prefixo = GerarPrefixoArquivo();
  constexpr auto copia = TFiscalDFe::TGravacao::copia;
  // RetWS holds what the answer handling extracted, RetornoWS the answer as received. Executar
  // therefore saves after TratarResposta, and an exception there means neither copy is written.
  if (FPConfiguracoes.Geral().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqResp + ".xml", RetWS, {}, true, copia);
  if (FPConfiguracoes.WebServices().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqResp + "-soap.xml", RetornoWS, {}, true, copia);
}

std::string TDFeWebService::TrechoDaResposta(std::string_view resposta) {
  std::string trecho = utf8::left(resposta, kCaracteresCitados);
  // The sizes are in bytes while the limit is in characters; a shorter result simply shows that
  // something was cut off.
  if (trecho.size() < resposta.size()) trecho += "...";
  return trecho;
}

void TDFeWebService::VerificarRetornoVazio() {
  if (!RetWS.empty()) return;
  std::string text = "Erro ao obter resposta do webservice.";
  if (!RetornoWS.empty()) text += "\r\n" + TrechoDaResposta(RetornoWS);
  // Thrown directly instead of through GerarException. When an override of TratarResposta calls
  // this method, Executar catches the exception and adds the service's own error text.
  throw EFiscalDFeException(text);
}

void TDFeWebService::EnviarDados() {
  RetWS.clear();
  RetornoWS.clear();
  const TCertificadosConf& certificados = FPConfiguracoes.Certificados();
  // With no serial number, PFX data or PFX file configured there is no certificate to check, and
  // the call goes ahead without the validity test.
  const bool temCertificado = !certificados.NumeroSerie().empty() ||
                              !certificados.DadosPFX().empty() ||
                              !certificados.ArquivoPFX().empty();
  if (temCertificado && certificados.VerificarValidade)
    VerificarValidadeCertificado(FPDFeOwner.SSL(), Agora());
  // An empty MimeType counts as XML because the transport's default below is an XML type. An
  // envelope holding a signature is sent exactly as it was built.
  if ((MimeType.empty() || mentionsXml(MimeType)) && !holdsSignature(EnvelopeSoap))
    EnvelopeSoap = EnsureUtf8Declaration(EnvelopeSoap);
  // Called outside the loop, so a retry does not run the hook a second time.
  AntesDeTransmitir();

  bool retentar = true;
  while (retentar) {
    // Reset on every pass, so OnTransmitError has to ask for each retry anew. The loop itself sets
    // no limit on attempts; the handler must stop asking at some point.
    retentar = false;
    RetWS.clear();
    RetornoWS.clear();
    int httpCode = 0;
    int internalCode = 0;
    try {
      if (FPDFeOwner.OnTransmit) {
        const TransmitResult result =
            FPDFeOwner.OnTransmit(EnvelopeSoap, URL, SoapAction, MimeType);
        RetornoWS = result.Resposta;
        httpCode = result.HTTPResultCode;
        internalCode = result.InternalErrorCode;
        if (internalCode != 0) throw EFiscalDFeException("Erro ao Transmitir");
      } else {
        // Fetched again on each attempt, so a transport replaced by the error handler is used for
        // the retry.
        Transport& transport = FPDFeOwner.Transporte();
        const std::string mime =
            MimeType.empty() ? "application/soap+xml; charset=utf-8" : MimeType;
        try {
          RetornoWS = transport.Enviar(EnvelopeSoap, URL, SoapAction, mime);
        } catch (...) {
          httpCode = transport.HTTPResultCode();
          internalCode = transport.InternalErrorCode();
          throw;
        }
      }
    } catch (const std::exception&) {
      bool tratado = false;
      if (FPDFeOwner.OnTransmitError)
        FPDFeOwner.OnTransmitError(httpCode, internalCode, URL, EnvelopeSoap, SoapAction, retentar,
                                   tratado);
      // An error marked as handled without a retry ends the loop normally, and TratarResposta then
      // has to cope with whatever RetornoWS holds, usually nothing.
      if (!retentar && !tratado) throw;
    }
  }
}

bool TDFeWebService::Executar() {
  FazerLog("Inicio " + ClassName(), false);
  InicializarServico();
  // Created after InicializarServico, so FinalizarServico runs on every later exit, exceptions
  // included, but not when initialisation throws. It is called from a destructor, so an override
  // that lets an exception escape would terminate the process.
  struct Finalizar {
    TDFeWebService& service;
    ~Finalizar() { service.FinalizarServico(); }
  } finalizar{*this};

  DefinirDadosMsg();
  // The envelope embeds DadosMsg, so the message must be complete by now; later changes to it
  // would not reach the wire.
  DefinirEnvelopeSoap();
  SalvarRequisicao();
  try {
    EnviarDados();
    const bool result = TratarResposta();
    FazerLog(GerarMsgLog(), true);
    SalvarRetorno();
    return result;
  } catch (const std::exception& error) {
    GerarException(GerarMsgErro(error), &error);
    return false;
  }
}

void TDFeWebService::AplicarOpcoesGerador(TGeradorOpcoes& opcoes) {
  opcoes.FormatoAlerta = FPConfiguracoes.Geral().FormatoAlerta();
  opcoes.RetirarAcentos = FPConfiguracoes.Geral().RetirarAcentos;
  opcoes.RetirarEspacos = FPConfiguracoes.Geral().RetirarEspacos;
  opcoes.IdentarXML = FPConfiguracoes.Geral().IdentarXML;
  opcoes.QuebraLinha = FPConfiguracoes.WebServices().QuebradeLinha;
  // This setting is global and is not restored afterwards, so the last service to call this method
  // decides the zone for the others too.
  TimeZoneConfGlobal().Assign(FPConfiguracoes.WebServices().TimeZoneConf);
}

}  // namespace fiscal
