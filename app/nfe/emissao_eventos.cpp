// The events of the emission screen (cancellation, correction letters) as crash-safe as the send:
// each event's signed batch is journaled and committed before it is posted, an answer is taken
// only for the event it names, and an event whose answer got lost is settled before anything
// else is done with its note, by the note's query or by posting the same signed batch again.

#include <optional>
#include <stdexcept>
#include <utility>

#include "app/modules/dm_torvane_nfe.h"
#include "app/nfe/emissao_nfe.h"
#include "app/nfe/espera.h"
#include "app/nfe/execucao.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/messages/xml_resposta.h"
#include "fiscal/dfe/services/web_services.h"

namespace app::nfe {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString s(const std::string& text) {
  return QString::fromStdString(text);
}

bool cancelamento(const QString& tpEvento) {
  return tpEvento == q("110111") || tpEvento == q("110112");
}

// Whether `cStat` registers an event of this type: a cancellation 135 or 155, another type 135
// or 136.
bool registra(const QString& tpEvento, int cStat) {
  return cancelamento(tpEvento) ? cStat == 135 || cStat == 155 : cStat == 135 || cStat == 136;
}

// The digest its signature names, of the first event of a signed batch or processed event.
std::string digestDoEvento(const std::string& xml) {
  const fiscal::XmlResposta documento(xml);
  const xmlNode* evento = documento.Elemento("evento");
  return fiscal::XmlResposta::Texto(evento, "DigestValue");
}

}  // namespace

QString EmissaoNFe::respostaDeOutraNFe() {
  fiscal::TWebServices& servicos = nfe().WebServices();
  for (const fiscal::TNFeWebService* servico :
       {static_cast<const fiscal::TNFeWebService*>(&servicos.Enviar()),
        static_cast<const fiscal::TNFeWebService*>(&servicos.Consulta())})
    if (!servico->ChaveDeOutraNFe().empty()) return s(servico->ChaveDeOutraNFe());
  return {};
}

EventoRegistrado EmissaoNFe::registroDoEvento(const std::string& procEventoNFe) {
  const fiscal::XmlResposta documento(procEventoNFe);
  const xmlNode* retorno = documento.Elemento("retEvento");
  const xmlNode* registro = retorno == nullptr ? nullptr : documento.Elemento("infEvento", retorno);
  EventoRegistrado r;
  r.chave = s(fiscal::XmlResposta::Texto(registro, "chNFe"));
  r.tpEvento = s(fiscal::XmlResposta::Texto(registro, "tpEvento"));
  r.nSeqEvento = fiscal::XmlResposta::Inteiro(registro, "nSeqEvento");
  r.cStat = fiscal::XmlResposta::Inteiro(registro, "cStat");
  r.xMotivo = s(fiscal::XmlResposta::Texto(registro, "xMotivo"));
  r.protocolo = s(fiscal::XmlResposta::Texto(registro, "nProt"));
  const QString dhRegEvento = s(fiscal::XmlResposta::Texto(registro, "dhRegEvento"));
  if (!dhRegEvento.isEmpty()) r.dataRegistro = DataHoraRecebimentoLocal(dhRegEvento);
  r.usuario = c_.dados.configuracao().operador;
  r.xml = procEventoNFe;
  return r;
}

void EmissaoNFe::registraEvento(Execucao& e, const SituacaoPedido& pedido,
                                const EventoRegistrado& evento) {
  if (c_.dados.eventoGravado(evento.chave, evento.tpEvento, evento.nSeqEvento)) return;
  if (!cancelamento(evento.tpEvento)) {
    c_.dados.gravaEvento(evento);
    return;
  }
  c_.dados.registraCancelamento(pedido.id, evento);
  e.estagio("combustivel");
  c_.combustivel.VerificaAlteraStatusAbastecimento(pedido.id, true);
}

std::vector<EventoRegistrado> EmissaoNFe::aplicaEventosDaConsulta(Execucao& e,
                                                                  const SituacaoPedido& pedido) {
  std::vector<EventoRegistrado> aplicados;
  const fiscal::TRetEventoNFeCollection& eventos = nfe().WebServices().Consulta().procEventoNFe;
  for (int i = 0; i < eventos.Count(); ++i) {
    const EventoRegistrado evento = registroDoEvento(eventos.Items(i).RetEventoNFe.XML);
    if (evento.chave != pedido.chave || !registra(evento.tpEvento, evento.cStat) ||
        c_.dados.eventoGravado(evento.chave, evento.tpEvento, evento.nSeqEvento))
      continue;
    registraEvento(e, pedido, evento);
    aplicados.push_back(evento);
  }
  return aplicados;
}

EmissaoNFe::RespostaEvento EmissaoNFe::enviaEvento(Execucao& e, const SituacaoPedido& pedido,
                                                   const fiscal::TInfEvento& evento,
                                                   const QString& espera, int lote) {
  fiscal::TInfEventoCollection& eventos = nfe().EventoNFe().Evento;
  eventos.Clear();
  eventos.New().InfEvento = evento;
  const QString tpEvento = s(evento.TipoEvento());
  const int nSeqEvento = evento.nSeqEvento > 0 ? evento.nSeqEvento : 1;

  // The signed batch is journaled, and the journal committed, before its first byte is posted.
  // A cancellation is journaled only while no return of its note stands, decided with the note's
  // order locked: a return validated or sent at the same time waits for it, or stops it here.
  std::string loteAssinado;
  std::optional<QString> recusaAntesDoEnvio;
  fiscal::TNFeEnvEvento& servico = nfe().WebServices().EnvEvento();
  servico.AntesDoEnvio = [&](const std::string& assinado) {
    e.estagio("diario");
    const EventoEnviado enviado{pedido.chave, tpEvento,         nSeqEvento, pedido.id,
                                lote,         c_.relogio.now(), assinado};
    if (cancelamento(tpEvento)) {
      recusaAntesDoEnvio = c_.dados.abreCancelamento(enviado);
      if (recusaAntesDoEnvio) throw std::runtime_error(recusaAntesDoEnvio->toStdString());
    } else {
      c_.dados.abreEvento(enviado);
    }
    loteAssinado = assinado;
    e.estagio("postagem");
  };
  struct Desliga {
    fiscal::TNFeEnvEvento& servico;
    ~Desliga() { servico.AntesDoEnvio = nullptr; }
  } desliga{servico};
  try {
    return postaEvento(
        e, pedido, tpEvento, nSeqEvento, espera, [&] { nfe().EnviarEvento(lote); }, loteAssinado);
  } catch (const std::exception&) {
    if (!recusaAntesDoEnvio) throw;
  }
  // Nothing was journaled nor posted.
  c_.dialogs.showMessage(*recusaAntesDoEnvio);
  return RespostaEvento{std::nullopt, *recusaAntesDoEnvio};
}

EmissaoNFe::RespostaEvento EmissaoNFe::postaEvento(Execucao& e, const SituacaoPedido& pedido,
                                                   const QString& tpEvento, int nSeqEvento,
                                                   const QString& espera,
                                                   const std::function<void()>& posta,
                                                   const std::string& loteAssinado) {
  const auto recusa = [&](const QString& texto) {
    c_.dados.concluiEvento(pedido.chave, tpEvento, nSeqEvento);
    c_.dialogs.showMessage(texto);
    return RespostaEvento{std::nullopt, texto};
  };
  const fiscal::TNFeEnvEvento& servico = nfe().WebServices().EnvEvento();
  try {
    Espera aguarde(c_.tela, espera);
    posta();
  } catch (const std::exception& erro) {
    const fiscal::TInfEventoCollection& eventos = nfe().EventoNFe().Evento;
    const int cStat = eventos.Count() > 0 ? eventos.Items(0).RetInfEvento.cStat : 0;
    qCWarning(lcNFe) << "evento" << e.estagio() << erro.what();
    if (cStat == 0) {
      // The batch refused as a whole: nothing of it was registered.
      if (servico.cStat > 0 && servico.cStat != 128)
        return recusa(QString::number(servico.cStat) + q(" - ") + s(servico.xMotivo));
      // No answer about the event: its journal row stays open.
      throw;
    }
  }
  const fiscal::TRetInfEvento& registro = nfe().EventoNFe().Evento.Items(0).RetInfEvento;
  const QString motivo = QString::number(registro.cStat) + q(" - ") + s(registro.xMotivo);
  if (registra(tpEvento, registro.cStat)) return {registroDoEvento(registro.XML), {}};
  if (registro.cStat != 573) return recusa(motivo);

  // A duplicate: the query says whether it is this event that the authority holds.
  const RespostaConsulta consulta = consultaERegistra(e, pedido);
  if (consulta.situacao == Consulta::outraNFe) {
    c_.dialogs.showMessage(consulta.motivo);
    return {std::nullopt, consulta.motivo};
  }
  const fiscal::TRetEventoNFeCollection& eventos = nfe().WebServices().Consulta().procEventoNFe;
  for (int i = 0; i < eventos.Count(); ++i) {
    const std::string& processado = eventos.Items(i).RetEventoNFe.XML;
    const EventoRegistrado evento = registroDoEvento(processado);
    if (evento.chave != pedido.chave || evento.tpEvento != tpEvento ||
        evento.nSeqEvento != nSeqEvento || !registra(evento.tpEvento, evento.cStat))
      continue;
    if (cancelamento(tpEvento) || digestDoEvento(processado) == digestDoEvento(loteAssinado))
      return {evento, {}};
    // Another event under this number: this one was not registered.
    return recusa(motivo);
  }
  throw fiscal::EFiscalNFeException(
      motivo.toStdString() + "\r\nSituação do evento desconhecida. O evento " +
      tpEvento.toStdString() + " da NF-e " + pedido.chave.toStdString() +
      " será consultado antes de um novo envio.");
}

EmissaoNFe::Liquidacao EmissaoNFe::liquidaEventos(Execucao& e, const SituacaoPedido& pedido,
                                                  bool consultada) {
  Liquidacao liquidacao;
  if (c_.dados.eventosAbertos(pedido.chave).empty()) return liquidacao;
  if (!consultada) {
    RespostaConsulta consulta = consultaERegistra(e, pedido);
    if (consulta.situacao == Consulta::outraNFe) {
      c_.dialogs.showMessage(consulta.motivo);
      liquidacao.recusa = consulta.motivo;
      return liquidacao;
    }
    liquidacao.registrados = std::move(consulta.eventos);
  }
  // Not shown registered by the query: the same signed batch goes again.
  for (const EventoEnviado& evento : c_.dados.eventosAbertos(pedido.chave)) {
    e.estagio("reenvio");
    const QString espera = cancelamento(evento.tpEvento)
                               ? q("Aguarde... cancelando a NFe!")
                               : q("Aguarde... Enviando carta de correção!");
    const RespostaEvento resposta = postaEvento(
        e, pedido, evento.tpEvento, evento.nSeqEvento, espera,
        [&] { nfe().ReenviarEvento(evento.xml); }, evento.xml);
    if (!resposta.registro) {
      liquidacao.recusa = resposta.recusa;
      return liquidacao;
    }
    e.estagio("registro");
    registraEvento(e, pedido, *resposta.registro);
    liquidacao.registrados.push_back(*resposta.registro);
  }
  return liquidacao;
}

}  // namespace app::nfe
