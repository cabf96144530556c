#pragma once
// The NF-e component's set of services, with the two composed operations: sending a batch of
// the loaded notes (and, when asynchronous, polling its result) and voiding a number range.
//
// Sending never lets a lost answer become a second note for one sale: a note recorded in the
// send journal (see TEnviosPendentes) is asked for at the authority, by its receipt or its key,
// before it is ever posted again, and a note whose number was posted under another key is not
// posted at all. A batch is never posted again by itself.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/dfe/services/envios_pendentes.h"
#include "fiscal/dfe/services/nfe_envio_evento.h"
#include "fiscal/dfe/services/nfe_servicos.h"
#include "fiscal/dfe/services/nfe_servicos_gerais.h"

namespace fiscal {

class TWebServices {
 public:
  // Creates the services; `owner` (with its notes) must outlive them.
  explicit TWebServices(TFiscalNFe& owner);
  ~TWebServices();
  TWebServices(const TWebServices&) = delete;
  TWebServices& operator=(const TWebServices&) = delete;

  TFiscalNFe& FiscalNFe() const { return fiscalNFe_; }
  TNFeStatusServico& StatusServico() { return *statusServico_; }
  TNFeRecepcao& Enviar() { return *enviar_; }
  TNFeRetRecepcao& Retorno() { return *retorno_; }
  TNFeRecibo& Recibo() { return *recibo_; }
  TNFeConsulta& Consulta() { return *consulta_; }
  TNFeInutilizacao& Inutilizacao() { return *inutilizacao_; }
  TNFeConsultaCadastro& ConsultaCadastro() { return *consultaCadastro_; }
  TNFeEnvEvento& EnvEvento() { return *envEvento_; }
  TAdministrarCSCNFCe& AdministrarCSCNFCe() { return *administrarCSCNFCe_; }
  TDistribuicaoDFe& DistribuicaoDFe() { return *distribuicaoDFe_; }
  TNFeEnvioWebService& EnvioWebService() { return *envioWebService_; }

  // Sends the notes of the collection that are not yet authorised, denied or cancelled as batch
  // `lote` (a one-note batch always synchronously) and applies the answer; asynchronously, polls
  // the result by the receipt. Before posting, each note recorded in the send journal is asked
  // for: its receipt when one was recorded, else its key. An authorisation or denial found is
  // applied as a batch result would be and the note is not posted; "not in the authority's
  // base" (217) posts its signed bytes again; anything else stops with the authority's message.
  // A protocol 204 (key already used) is settled by querying the key. True when it returns
  // (nothing to post included); a failure is raised through the component's GerarException
  // (false when its log handler takes it). A failed or unanswered exchange keeps the notes in
  // the journal (with Arquivos.DiarioDeEnvios off, the caller's own) and says so: the cause, then
  // for each note "Situação do envio desconhecida. A NF-e <chave> será consultada antes de um
  // novo envio.".
  bool Envia(std::string_view lote, bool sincrono, bool zipado);
  bool Envia(int lote, bool sincrono, bool zipado);

  // Voids the numbers `numeroInicial`..`numeroFinal` of a series. Throws EFiscalNFeException
  // "CNPJ: <digits>, inválido." for an invalid CNPJ and the justification's messages, before
  // anything is sent; a refusal is raised with the authority's message.
  void Inutiliza(std::string_view cnpj, std::string_view justificativa, int ano, int modelo,
                 int serie, int numeroInicial, int numeroFinal);

 private:
  enum class Desfecho { Resolvida, Reenviar, Parar };
  struct Situacao {
    Desfecho desfecho = Desfecho::Parar;
    std::string mensagem;
  };

  TEnviosPendentes diario() const;
  // Settles the journaled notes of the batch and refuses a number posted under another key;
  // false when a failure was taken by the log handler.
  bool resolverPendentes();
  Situacao consultarRecibo(NotaFiscal& nota, const TEnvioPendente& envio);
  Situacao consultarChave(NotaFiscal& nota);
  // Queries the notes of `chaves` whose protocol said 204; false when one could not be settled
  // (its message in `mensagem`).
  bool resolverDuplicidades(const std::vector<std::string>& chaves, std::string& mensagem);
  // Raises `causa`, followed by the unknown-situation line of each note of `chaves` still in the
  // journal; false when the log handler took it.
  bool falhar(const std::string& causa, const std::vector<std::string>& chaves);
  bool algumaConfirmada(const std::vector<std::string>& chaves);

  TFiscalNFe& fiscalNFe_;
  std::unique_ptr<TNFeStatusServico> statusServico_;
  std::unique_ptr<TNFeRecepcao> enviar_;
  std::unique_ptr<TNFeRetRecepcao> retorno_;
  std::unique_ptr<TNFeRecibo> recibo_;
  std::unique_ptr<TNFeConsulta> consulta_;
  std::unique_ptr<TNFeInutilizacao> inutilizacao_;
  std::unique_ptr<TNFeConsultaCadastro> consultaCadastro_;
  std::unique_ptr<TNFeEnvEvento> envEvento_;
  std::unique_ptr<TAdministrarCSCNFCe> administrarCSCNFCe_;
  std::unique_ptr<TDistribuicaoDFe> distribuicaoDFe_;
  std::unique_ptr<TNFeEnvioWebService> envioWebService_;
};

}  // namespace fiscal
