#pragma once
// The template of one call to a tax authority's SOAP 1.2 web service. A service overrides the
// steps that differ (address, WSDL name and action, request, answer handling, file words); the
// template fixes their order, the envelope, the transmission with its error hooks, the saving of
// request and answer files and the logging. Each call blocks until the answer has been read.

#include <exception>
#include <string>
#include <string_view>

#include "fiscal/base/time/date_time.h"
#include "fiscal/dfe/fiscal_dfe.h"

namespace fiscal {

class TGeradorOpcoes;

class TDFeWebService {
 public:
  // `owner` must outlive the service; `clock` gives the time stamps of saved files.
  explicit TDFeWebService(TFiscalDFe& owner, const Clock& clock = systemClock());
  virtual ~TDFeWebService() = default;
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  std::string SoapVersion = "soap12";
  std::string SoapEnvelopeAtributtes;
  std::string HeaderElement = "nfeCabecMsg";
  std::string BodyElement = "nfeDadosMsg";
  std::string CabMsg;
  std::string DadosMsg;
  std::string EnvelopeSoap;
  std::string RetornoWS;
  std::string RetWS;
  std::string Msg;
  std::string URL;
  std::string VersaoServico;
  std::string ArqEnv;
  std::string ArqResp;
  std::string Servico;
  std::string SoapAction;
  std::string MimeType;

  // Runs one call; true when the service's answer handling says so. Failures of sending and
  // answer handling are raised as the service's error text, CR LF and the cause (false when the
  // log handler takes them); failures before sending reach the caller unchanged.
  bool Executar();
  virtual void Clear();

  // Writer options from the configuration, and the configured time zone made the process's.
  void AplicarOpcoesGerador(TGeradorOpcoes& opcoes);

 protected:
  // The owner's log; a text to be shown that the log did not take goes to the owner's
  // OnVisualizar when WebServices.Visualizar is on.
  virtual void FazerLog(const std::string& msg, bool exibir);
  virtual void GerarException(const std::string& msg, const std::exception* cause = nullptr);
  virtual void InicializarServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void DefinirEnvelopeSoap();
  virtual void SalvarRequisicao();
  // Stops before any byte is sent when the configured certificate has expired (with
  // Certificados.VerificarValidade), then posts the envelope through the owner's transport.
  virtual void EnviarDados();
  // Runs once the request is ready and the certificate checked, just before the first byte is
  // sent.
  virtual void AntesDeTransmitir() {}
  virtual bool TratarResposta();
  virtual void SalvarRetorno();
  virtual void FinalizarServico() {}
  // Throws "Erro ao obter resposta do webservice." (plus CR LF and the start of RetornoWS when
  // not empty) when RetWS is empty.
  virtual void VerificarRetornoVazio();
  // What a message quotes of an answer: its first kCaracteresCitados characters, "..." after
  // them when the answer is longer.
  static constexpr std::size_t kCaracteresCitados = 2000;
  static std::string TrechoDaResposta(std::string_view resposta);
  virtual std::string GerarPrefixoServico();
  // DadosMsg becomes the XML signed on `infElement` by the owner's security facade; a failure
  // goes through GerarException as `textoErro` (CR LF when it is not empty) and the cause.
  void AssinarMensagem(std::string_view xml, std::string_view docElement,
                       std::string_view infElement, std::string_view textoErro,
                       std::string_view signatureNode = {},
                       std::string_view selectionNamespaces = {},
                       std::string_view idSignature = {});
  virtual std::string GerarMsgLog() { return {}; }
  virtual std::string GerarMsgErro(const std::exception& /*error*/) { return {}; }
  virtual std::string GerarCabecalhoSoap();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string GerarUFSoap();
  virtual std::string GerarPrefixoArquivo();
  // "Now": of the clock given at construction.
  virtual DateTime Agora() const { return FPClock.now(); }
  // The class name used in the "não implementado" messages.
  virtual std::string ClassName() const { return "TDFeWebService"; }

  TFiscalDFe& FPDFeOwner;
  TConfiguracoes& FPConfiguracoes;
  const Clock& FPClock;

 private:
  static const Clock& systemClock();
  void failNotImplemented(const std::string& operation);
  void transmit();
};

}  // namespace fiscal
