#pragma once
// The NF-e / NFC-e component: the DFe component base specialised with the NF-e configuration,
// the notes collection, the event batch and correction letters, an optional link to a DANFE, the
// answer-code tests and schema rules that the services and the notes rely on, the NFC-e QR-code
// text and the contingency data key. Qt-free.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/codes/codes_events.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/dfe/dfe_configuracoes.h"
#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/fiscal_dfe.h"
#include "fiscal/dfe/nfe_event_batch.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal {

class Sleeper;
class TFiscalDFeDANFeReport;
class TNotasFiscais;
class TWebServices;
class TinutNFe;

// The correction letters sent as one event batch.
class TCartaCorrecao {
 public:
  TEventoNFe CCe;
};

// The NF-e name space of the national layout.
inline constexpr std::string_view kNFeNameSpaceURI = "http://www.portalfiscal.inf.br/nfe";

class TFiscalNFe : public TFiscalDFe {
 public:
  TFiscalNFe();
  // Clears the DANFE's link to this component.
  ~TFiscalNFe() override;

  TConfiguracoesNFe& Configuracoes() {
    return static_cast<TConfiguracoesNFe&>(TFiscalDFe::Configuracoes());
  }

  // The linked DANFE, or null; not owned. Setting it also links the DANFE to this component and
  // unlinks the previous DANFE; destroying either side clears the other's link.
  TFiscalDFeDANFeReport* DANFE() const { return danfe_; }
  void SetDANFE(TFiscalDFeDANFeReport* value);

  TNotasFiscais& NotasFiscais() { return *notasFiscais_; }
  const TNotasFiscais& NotasFiscais() const { return *notasFiscais_; }
  TCartaCorrecao& CartaCorrecao() { return cartaCorrecao_; }
  TEventoNFe& EventoNFe() { return eventoNFe_; }
  TinutNFe& InutNFe() { return *inutNFe_; }
  // One object per web service, and the composed send and voiding operations.
  TWebServices& WebServices() { return *webServices_; }

  // Sends the loaded notes as batch `lote` (after signing and validating all of them) and, with
  // `imprimir` and a linked DANFE, prints each authorised or denied note. See
  // TWebServices::Envia for the send journal and the one-note synchronous rule. Raises through
  // GerarException "ERRO: Nenhuma NF-e adicionada ao Lote" without notes and "ERRO: Conjunto de
  // NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: <n>" above 50.
  bool Enviar(std::string_view lote, bool imprimir = true, bool sincrono = false,
              bool zipado = false);
  bool Enviar(int lote, bool imprimir = true, bool sincrono = false, bool zipado = false);
  // Queries `chave` (the loaded notes are removed first), or without a key each loaded note's
  // key, in order. Raises "ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!" with
  // neither. True when it returns; the answers are in WebServices().Consulta() and the notes.
  bool Consultar(std::string_view chave = {});
  // Voids `numeroInicial`..`numeroFinal` of `serie` for the configured model. True when it
  // returns; failures are raised (see TWebServices::Inutiliza).
  bool Inutilizar(std::string_view cnpj, std::string_view justificativa, int ano, int serie,
                  int numeroInicial, int numeroFinal);

  // Sends the events of EventoNFe() as batch `idLote` (at most 20): a sequence of 0 becomes 1,
  // the environment is the configured one and, with notes loaded, an event takes from the note
  // of its key (the first note when it has none) the issuer's CNPJ and the key it lacks, and a
  // cancellation without protocol the note's (else the protocol query's). True only when every
  // event was registered (a cancellation 135 or 155, any other type 135 or 136); otherwise raises
  // through GerarException the failing event's xMotivo (the batch's, or the transport's message,
  // when no event was answered) and answers false when the log handler took it. Also raises
  // "ERRO: Nenhum Evento adicionado ao Lote", "ERRO: Conjunto de Eventos transmitidos (máximo de
  // 20) excedido. Quantidade atual: <n>" and "Não existe NFe com a chave [<key>] carregada". The
  // registrations and processed events are in each event's RetInfEvento.
  bool EnviarEvento(int idLote);
  // Sends again, byte for byte, a batch of events that was signed and posted before (an event
  // whose answer got lost): EventoNFe() holds its first event as read from it, and the answer is
  // taken as EnviarEvento takes it (same result and failures). Throws EFiscalNFeException
  // "Lote de eventos inválido" for a text that holds no event.
  bool ReenviarEvento(const std::string& loteAssinado);
  // Cancels each loaded note: queries its key (raising the query's message when it is not
  // authorised, denied or cancelled), then sends one cancellation event with its protocol and
  // `justificativa` (15 to 255 characters) as batch `lote`. True only when every cancellation was
  // registered (135 or 155); otherwise raises the event's xMotivo (the failure's own message
  // when the answer brought none). "ERRO: Nenhuma Nota Fiscal Eletrônica Informada!" without
  // notes. EventoNFe() holds the last note's event afterwards.
  bool Cancelamento(std::string_view justificativa, int lote = 0);
  // Sends the correction letters of CartaCorrecao().CCe (copied into EventoNFe() as type CC-e)
  // through EnviarEvento.
  bool EnviarCartaCorrecao(int idLote);

  // Queries, creates or revokes the NFC-e security code of the CNPJ root (eight digits); a
  // refusal (cStat outside 150..153) raises the authority's message through GerarException.
  bool AdministrarCSC(std::string_view raizCNPJ, TpcnIndOperacao indOP, int idCSC,
                      std::string_view codigoCSC);
  // Documents of interest to `cnpjCpf` from the national environment: by `nsu` when given, else
  // by `chNFe` when given, else from `ultNSU`. The documents are saved as
  // WebServices().DistribuicaoDFe() says; a refusal (cStat other than 137, 138) raises the
  // authority's message.
  bool DistribuicaoDFe(int cUFAutor, std::string_view cnpjCpf, std::string_view ultNSU,
                       std::string_view nsu, std::string_view chNFe);
  bool DistribuicaoDFePorUltNSU(int cUFAutor, std::string_view cnpjCpf, std::string_view ultNSU);
  bool DistribuicaoDFePorNSU(int cUFAutor, std::string_view cnpjCpf, std::string_view nsu);
  bool DistribuicaoDFePorChaveNFe(int cUFAutor, std::string_view cnpjCpf, std::string_view chNFe);

  // The events of EventoNFe() and the loaded voiding InutNFe() printed, or exported to PDF, by
  // the linked DANFE; GerarException "Componente DANFE não associado." without one.
  void ImprimirEvento();
  void ImprimirEventoPDF();
  void ImprimirInutilizacao();
  void ImprimirInutilizacaoPDF();
  // E-mails `anexos` and the event PDF ("<DANFE PathPDF><digits of the first event's
  // id>-procEventoNFe.pdf", exported first) through the linked mail sender.
  void EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                         const std::string& sMensagem, const std::vector<std::string>& sCC,
                         const std::vector<std::string>& anexos,
                         const std::vector<std::string>& sReplyTo);

  // What the component is doing; a change calls OnStatusChange.
  TStatusFiscalNFe Status() const { return status_; }
  void SetStatus(TStatusFiscalNFe value);
  std::function<void(TFiscalNFe&)> OnStatusChange;

  // "Now" for file names, folders and business rules; the system clock unless set. Not owned.
  const Clock& Relogio() const;
  void SetRelogio(const Clock* relogio);
  // The waits of the batch-result polling; the calling thread sleeps unless set. Not owned.
  const Sleeper& Espera() const;
  void SetEspera(const Sleeper* espera) { espera_ = espera; }

  std::string NomeSchemaDoServico(std::string_view nomeServico) const override;
  std::string GetNomeModeloDFe() const override;  // "NFCe" for moNFCe, else "NFe"
  std::string GetNameSpaceURI() const override { return std::string(kNFeNameSpaceURI); }
  // Status stNFeEmail while sending, stIdle afterwards (also on failure).
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                   const std::string& sMensagem, const std::vector<std::string>& sCC,
                   const std::vector<std::string>& anexos,
                   const std::optional<TDFeAnexoEmMemoria>& streamNFe,
                   const std::vector<std::string>& sReplyTo) override;

  // Use authorised (100, 150) or denied (110, 301, 302, 303).
  static bool CstatConfirmada(int aValue);
  static bool CstatProcessado(int aValue);
  // Cancellation registered: 101, 151, 155.
  static bool CstatCancelada(int aValue);
  // Whether a note of this layout, model and state goes through the authorisation services
  // (layout 3.10 and later, except an NFC-e of layout 3.10 from state 13).
  static bool EhAutorizacao(TpcnVersaoDF aVersao, TpcnModeloDF aModelo, int aUFCodigo);
  // The schema kind of an XML text: note, cancellation, voiding or the event's kind.
  static TSchemaNFe IdentificaSchema(std::string_view aXML);
  // The schema file of the layout's request at `versaoServico` (or the highest lower version
  // present), with its folder; empty when there is none.
  std::string GerarNomeArqSchema(TLayOut aLayOut, double versaoServico);

  using TFiscalDFe::LerServicoDeParams;
  using TFiscalDFe::LerVersaoDeParams;
  // Address, WSDL name and SOAP action of a layout's service for the configured model, state
  // (or the SVC-AN / SVC-RS contingency authority) and environment; `versao` starts at the
  // configured layout and comes back as the version found.
  void LerServicoDeParams(TLayOut layOutServico, double& versao, std::string& url,
                          std::string& servico, std::string& soapAction);
  // The version the services table offers for the layout's service in the configured state
  // ("4.00").
  std::string LerVersaoDeParams(TLayOut layOutServico);

  static TpcnVersaoQrCode AjustarVersaoQRCode(TpcnVersaoQrCode aVersaoQRCode,
                                              TpcnVersaoDF aVersaoXML);
  // The NFC-e query address of the state with IBGE code `cUF`.
  std::string GetURLConsultaNFCe(int cUF, TpcnTipoAmbiente tipoAmbiente, double versao);
  // The state's QR-code address that the QR code of a note of layout `versao` starts with (the
  // QR-code version of the configuration adjusted to the layout).
  std::string EnderecoQRCode(int cUF, TpcnTipoAmbiente tipoAmbiente, double versao);
  // The NFC-e QR-code text: the state's QR-code address with the parameters, the token
  // identifier and their SHA-1 with the taxpayer's security code. Throws EFiscalNFeException
  // "CSC não configurado" when the code or its identifier is missing.
  std::string GetURLQRCode(int cUF, TpcnTipoAmbiente tipoAmbiente, std::string_view aChaveNFe,
                           std::string_view destinatario, DateTime dataHoraEmissao,
                           Money valorTotalNF, Money valorTotalICMS, std::string_view digestValue,
                           double versao);
  // The 36-digit data key printed on a DANFE of a note issued on security paper.
  static std::string GerarChaveContingencia(const TNFe& fNFe);

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override;

 private:
  TConfiguracoesNFe* configuracoesNFe_ = nullptr;
  TFiscalDFeDANFeReport* danfe_ = nullptr;
  std::unique_ptr<TNotasFiscais> notasFiscais_;
  TCartaCorrecao cartaCorrecao_;
  TEventoNFe eventoNFe_;
  std::unique_ptr<TinutNFe> inutNFe_;
  std::unique_ptr<TWebServices> webServices_;  // uses the notes: destroyed before them
  TStatusFiscalNFe status_ = stIdle;
  const Clock* relogio_ = nullptr;
  const Sleeper* espera_ = nullptr;
};

}  // namespace fiscal
