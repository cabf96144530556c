// The component's event operations: a batch of events, the cancellation of the loaded notes, the
// correction letters, and printing and e-mailing events and voidings through the linked DANFE.

#include <exception>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/xml_resposta.h"
#include "fiscal/dfe/report/danfe_report.h"
#include "fiscal/dfe/services/web_services.h"

namespace fiscal {

namespace {

// The error text in EnviarEvento spells out 20 on its own, so a change here has to be made there
// too.
constexpr int kMaximoDeEventos = 20;

// Compares digits with digits, as NumID() strips the ID's prefix in the same way. An event without
// key digits falls back to the first note, so at least one note has to be loaded. Null means that
// no loaded note has the key.
NotaFiscal* notaDoEvento(TNotasFiscais& notas, const TInfEvento& evento) {
  const std::string chave = KeepDigits(evento.chNFe);
  if (chave.empty()) return &notas.Items(0);
  for (int i = 0; i < notas.Count(); ++i)
    if (notas.Items(i).NumID() == chave) return &notas.Items(i);
  return nullptr;
}

}  // namespace

// Completes the events in place, so what is filled in here stays in EventoNFe() afterwards. When
// one event cannot be completed nothing is sent, though the events before it are already filled.
bool TFiscalNFe::EnviarEvento(int idLote) {
  TInfEventoCollection& eventos = EventoNFe().Evento;
  if (eventos.Count() <= 0) {
    GerarException("ERRO: Nenhum Evento adicionado ao Lote");
    return false;
  }
  if (eventos.Count() > kMaximoDeEventos) {
    GerarException(
        "ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: " +
        std::to_string(eventos.Count()));
    return false;
  }

  TNFeEnvEvento& servico = WebServices().EnvEvento();
  servico.idLote = idLote;
  for (int i = 0; i < eventos.Count(); ++i) {
    TInfEvento& evento = eventos.Items(i).InfEvento;
    if (evento.nSeqEvento == 0) evento.nSeqEvento = 1;
    // Overwrites whatever environment the caller put in the event.
    evento.tpAmb = Configuracoes().WebServices().Ambiente;
    // Without loaded notes there is nothing to borrow from, so the event goes out with the CNPJ,
    // key and protocol the caller gave it.
    if (NotasFiscais().Count() == 0) continue;

    NotaFiscal* nota = notaDoEvento(NotasFiscais(), evento);
    if (nota == nullptr) {
      GerarException("Não existe NFe com a chave [" + evento.chNFe + "] carregada");
      return false;
    }
    if (trimText(evento.CNPJ).empty()) evento.CNPJ = nota->NFe().Emit.CNPJCPF;
    if (trimText(evento.chNFe).empty()) evento.chNFe = nota->NumID();
    // A protocol is looked for when a cancellation lacks one; one given by the caller is kept.
    if (evento.tpEvento != teCancelamento || !trimText(evento.detEvento.nProt).empty()) continue;
    evento.detEvento.nProt = nota->NFe().procNFe.nProt;
    if (!trimText(evento.detEvento.nProt).empty()) continue;
    // The last resort, reached when the loaded note carries no protocol either. This is the same
    // query object Cancelamento uses, so its former answer is replaced.
    TNFeConsulta& consulta = WebServices().Consulta();
    consulta.SetNFeChave(evento.chNFe);
    if (!consulta.Executar()) {
      GerarException(consulta.Msg);
      return false;
    }
    evento.detEvento.nProt = consulta.Protocolo;
  }

  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg);
  return resultado;
}

bool TFiscalNFe::ReenviarEvento(const std::string& loteAssinado) {
  EventoNFe().Evento.Clear();
  // The order of the two tests matters: the first event is looked at after the read has succeeded.
  if (!EventoNFe().LerXMLFromString(loteAssinado) ||
      trimText(EventoNFe().Evento.Items(0).InfEvento.chNFe).empty())
    throw EFiscalNFeException("Lote de eventos inválido");
  const XmlResposta lote(loteAssinado);
  TNFeEnvEvento& servico = WebServices().EnvEvento();
  // The batch number comes from the signed text itself, so the service object and the text agree
  // on it.
  servico.idLote = XmlResposta::Inteiro(lote.Elemento("envEvento"), "idLote");
  servico.LoteAssinado = loteAssinado;
  // Clears the text on every way out, including an exception from Executar or GerarException.
  // EnviarEvento works on the same service object and does not reset this field, so a leftover
  // would still be set for its next batch.
  struct Esquece {
    TNFeEnvEvento& servico;
    ~Esquece() { servico.LoteAssinado.clear(); }
  } esquece{servico};
  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg);
  return resultado;
}

// Works note by note, one event per batch. A stop halfway leaves the earlier notes cancelled,
// since each batch has been sent before the next note is queried.
bool TFiscalNFe::Cancelamento(std::string_view justificativa, int lote) {
  if (NotasFiscais().Count() == 0) {
    GerarException("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!");
    return false;
  }
  bool todas = true;
  for (int i = 0; i < NotasFiscais().Count(); ++i) {
    TNFeConsulta& consulta = WebServices().Consulta();
    consulta.SetNFeChave(NotasFiscais().Items(i).NumID());
    if (!consulta.Executar()) {
      GerarException(consulta.Msg);
      return false;
    }

    // The access key has fixed positions: digits 1 and 2 are the state, 3 to 6 year and month, 7
    // to 20 the issuer's CNPJ. A key starting with 352401 gives organ 35, and the CNPJ starts
    // right after those six digits.
    const std::string chave = consulta.NFeChave();
    EventoNFe().Evento.Clear();
    TInfEvento& evento = EventoNFe().Evento.New().InfEvento;
    evento.CNPJ = chave.substr(6, 14);
    evento.setCOrgao(std::stoi(chave.substr(0, 2)));
    evento.dhEvento = Relogio().now();
    evento.tpEvento = teCancelamento;
    evento.chNFe = chave;
    // The protocol comes from the query just made and not from the loaded XML, so EnviarEvento
    // finds it filled and does not query again.
    evento.detEvento.nProt = consulta.Protocolo;
    evento.detEvento.xJust = std::string(justificativa);

    try {
      if (!EnviarEvento(lote)) todas = false;  // the log handler took the failure
    } catch (const std::exception& erro) {
      // The event's own answer says why; without one, the failure itself does.
      const TRetInfEvento& registro = EventoNFe().Evento.Items(0).RetInfEvento;
      const std::string motivo = registro.xMotivo.empty() ? erro.what() : registro.xMotivo;
      // Raises again with the chosen message. If the log handler takes it, the remaining notes are
      // left alone, unlike a plain false from EnviarEvento, after which the loop goes on.
      GerarException(motivo);
      return false;
    }
  }
  return todas;
}

// Copies the letters so that CCe stays as the caller filled it; the answers land in the copies in
// EventoNFe(). Without letters the cleared batch is empty and EnviarEvento raises its error for
// that.
bool TFiscalNFe::EnviarCartaCorrecao(int idLote) {
  EventoNFe().Evento.Clear();
  const TInfEventoCollection& cartas = CartaCorrecao().CCe.Evento;
  for (int i = 0; i < cartas.Count(); ++i) {
    const TInfEvento& carta = cartas.Items(i).InfEvento;
    TInfEvento& evento = EventoNFe().Evento.New().InfEvento;
    evento.id = carta.id;
    evento.setCOrgao(carta.cOrgao());
    evento.tpAmb = carta.tpAmb;
    evento.CNPJ = carta.CNPJ;
    evento.chNFe = carta.chNFe;
    evento.dhEvento = carta.dhEvento;
    evento.nSeqEvento = carta.nSeqEvento;
    evento.versaoEvento = carta.versaoEvento;
    evento.detEvento.versao = carta.detEvento.versao;
    evento.detEvento.descEvento = carta.detEvento.descEvento;
    evento.detEvento.setXCondUso(carta.detEvento.xCondUso());
    evento.detEvento.xCorrecao = carta.detEvento.xCorrecao;
    // Set whatever type the letter carried, so nothing but correction letters leaves through here.
    evento.tpEvento = teCCe;
  }
  return EnviarEvento(idLote);
}

void TFiscalNFe::ImprimirEvento() {
  if (DANFE() == nullptr) {
    GerarException("Componente DANFE não associado.");
    // GerarException comes back when the log handler took the message; without this return the
    // null DANFE would be used next. The other print methods return for the same reason.
    return;
  }
  DANFE()->ImprimirEVENTO(nullptr);
}

void TFiscalNFe::ImprimirEventoPDF() {
  if (DANFE() == nullptr) {
    GerarException("Componente DANFE não associado.");
    return;
  }
  DANFE()->ImprimirEVENTOPDF(nullptr);
}

void TFiscalNFe::ImprimirInutilizacao() {
  if (DANFE() == nullptr) {
    GerarException("Componente DANFE não associado.");
    return;
  }
  DANFE()->ImprimirINUTILIZACAO(nullptr);
}

void TFiscalNFe::ImprimirInutilizacaoPDF() {
  if (DANFE() == nullptr) {
    GerarException("Componente DANFE não associado.");
    return;
  }
  DANFE()->ImprimirINUTILIZACAOPDF(nullptr);
}

void TFiscalNFe::EnviarEmailEvento(const std::string& sPara, const std::string& sAssunto,
                                   const std::string& sMensagem,
                                   const std::vector<std::string>& sCC,
                                   const std::vector<std::string>& anexos,
                                   const std::vector<std::string>& sReplyTo) {
  if (DANFE() == nullptr) {
    GerarException("Componente DANFE não associado.");
    return;
  }
  if (EventoNFe().Evento.Count() == 0) {
    GerarException("Evento não foi assinalado.");
    return;
  }
  std::vector<std::string> arquivos = anexos;
  // The export comes first because the mail attaches the file by its path. The name built below
  // has to match the one the DANFE writes.
  ImprimirEventoPDF();
  arquivos.push_back(WithTrailingBackslash(DANFE()->PathPDF()) +
                     KeepDigits(EventoNFe().Evento.Items(0).InfEvento.id) + "-procEventoNFe.pdf");
  EnviarEmail(sPara, sAssunto, sMensagem, sCC, arquivos, std::nullopt, sReplyTo);
}

}  // namespace fiscal
