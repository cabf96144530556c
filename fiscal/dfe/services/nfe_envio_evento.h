#pragma once
// The event-batch service (envEvento): cancellations, correction letters, recipient
// manifestations, EPEC and the other NF-e events of the component's event batch, each event
// signed on its own, sent to the state's (or the contingency, or the national) event service.
// Every event registered by the authority becomes its processed event (procEventoNFe), made of
// the very bytes that were signed and that the authority answered.

#include <functional>
#include <memory>
#include <string>

#include "fiscal/dfe/nfe_event_answer.h"
#include "fiscal/dfe/nfe_event_batch.h"
#include "fiscal/dfe/services/nfe_webservice.h"

namespace fiscal {

class TNFeEnvEvento : public TNFeWebService {
 public:
  // `evento` is the component's event batch; the service writes each event's id and
  // registration back into it. Both must outlive the service.
  TNFeEnvEvento(TFiscalNFe& owner, TEventoNFe& evento);
  ~TNFeEnvEvento() override;
  void Clear() override;

  int idLote = 0;  // the batch number
  // When not empty, the batch sent as it is instead of writing and signing the events again: a
  // batch signed and posted before, whose events are those of the component's batch.
  std::string LoteAssinado;
  // Called with the signed batch once it passed its schema, just before the first byte is sent;
  // an exception stops the send there (nothing is posted).
  std::function<void(const std::string& loteAssinado)> AntesDoEnvio;

  int cStat = 0;  // of the batch (128: processed)
  std::string xMotivo;
  TpcnTipoAmbiente TpAmb = taHomologacao;
  // The last answer; its registrations carry the processed events (XML, NomeArquivo).
  const TRetEventoNFe& EventoRetorno() const { return *retorno_; }

  // Whether `cStat` registers an event of type `tipo`: 135 or 155 for a cancellation (also by
  // substitution), 135 or 136 for any other type.
  static bool EventoRegistrado(TpcnTpEvento tipo, int cStat);

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  // Writes the batch, signs each event on its own (or takes LoteAssinado as it is) and validates
  // the batch against the schema of its event type (the generic event schema for a batch of
  // mixed types). Throws
  // EFiscalNFeException "Falha na validação dos dados do Envio de Evento " + CR LF + the
  // validator's message for an invalid batch: nothing is sent.
  void DefinirDadosMsg() override;
  void AntesDeTransmitir() override;
  void SalvarRequisicao() override;
  void SalvarRetorno() override;
  // Each event takes the registration whose key, type and sequence are its own (and keeps its
  // previous one when the answer has none for it); a registered event (135, 136, 155) becomes
  // its procEventoNFe, saved as "<id digits>-procEventoNFe.xml" in the event folder. True only
  // when the batch was processed (128) and every event is registered (see EventoRegistrado);
  // otherwise Msg is the first failing event's xMotivo (the batch's when it was not processed).
  bool TratarResposta() override;
  std::string GerarPrefixoArquivo() override;  // idLote
  std::string GerarMsgLog() override;
  std::string ClassName() const override { return "TNFeEnvEvento"; }

 private:
  // DadosMsg: the component's events written as one batch, each signed on its own; each event
  // takes the id written for it.
  void assinarLote();
  // Throws when DadosMsg does not hold to the schema of the batch (see DefinirDadosMsg).
  void validarLote(bool mesmoTipo, TpcnTpEvento tipo);
  // Event folder of the batch (the first event's type) for `cnpj`, absolute, ending in "/".
  std::string pastaEvento(const std::string& cnpj);
  // The processed event of the i-th (from 1) event of DadosMsg and the j-th registration of RetWS;
  // empty, with `problema` set, when it cannot be assembled.
  std::string montarProcEvento(int i, int j, std::string& problema) const;

  TEventoNFe& evento_;
  std::string cnpj_;  // of the first event: the folder of the request and answer files
  std::unique_ptr<TRetEventoNFe> retorno_;
};

}  // namespace fiscal
