/*
 * Runs the services in sequence for one component, above all sending a batch without sending a
 * note twice. Envia first settles notes left open by earlier sends, then posts the batch, asks for
 * the receipt's result where the answer calls for it, and queries each note refused as a
 * duplicate. The journal of pending sends, found through PathSalvar, links one Envia to the next:
 * an entry found there makes the note be queried before it is posted again. Failures go through
 * GerarException, with false as the result when that returns.
 */
#include "fiscal/dfe/services/web_services.h"

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"

namespace fiscal {

namespace {

// Notes are looked up again by key at each step, and a key no longer in the collection gives null,
// which callers have to handle.
NotaFiscal* notaDaChave(TNotasFiscais& notas, std::string_view chave) {
  for (int i = 0; i < notas.Count(); ++i)
    if (notas.Items(i).NumID() == chave) return &notas.Items(i);
  return nullptr;
}

}  // namespace

// The batch services share the owner's one note collection, so a protocol applied by one is seen
// by the others. The owner's notes and events are asked for here and must already exist when this
// object is built.
TWebServices::TWebServices(TFiscalNFe& owner)
    : fiscalNFe_(owner),
      statusServico_(std::make_unique<TNFeStatusServico>(owner)),
      enviar_(std::make_unique<TNFeRecepcao>(owner, owner.NotasFiscais())),
      retorno_(std::make_unique<TNFeRetRecepcao>(owner, owner.NotasFiscais())),
      recibo_(std::make_unique<TNFeRecibo>(owner, owner.NotasFiscais())),
      consulta_(std::make_unique<TNFeConsulta>(owner, owner.NotasFiscais())),
      inutilizacao_(std::make_unique<TNFeInutilizacao>(owner)),
      consultaCadastro_(std::make_unique<TNFeConsultaCadastro>(owner)),
      envEvento_(std::make_unique<TNFeEnvEvento>(owner, owner.EventoNFe())),
      administrarCSCNFCe_(std::make_unique<TAdministrarCSCNFCe>(owner)),
      distribuicaoDFe_(std::make_unique<TDistribuicaoDFe>(owner)),
      envioWebService_(std::make_unique<TNFeEnvioWebService>(owner)) {}

TWebServices::~TWebServices() = default;

// Builds a new journal object at each call, so a changed PathSalvar takes effect from the next
// call on.
TEnviosPendentes TWebServices::diario() const {
  return TEnviosPendentes(fiscalNFe_.Configuracoes().Arquivos().PathSalvar());
}

bool TWebServices::Envia(int lote, bool sincrono, bool zipado) {
  return Envia(std::to_string(lote), sincrono, zipado);
}

bool TWebServices::Envia(std::string_view lote, bool sincrono, bool zipado) {
  TNFeRecepcao& envio = Enviar();
  TNFeRetRecepcao& retorno = Retorno();
  envio.Clear();
  retorno.Clear();
  envio.Lote = trimText(lote);
  envio.Sincrono = sincrono;
  envio.Zipado = zipado;

  // Comes before the keys are collected, because settling a pending note can change what
  // NotasDoLote gives.
  if (!resolverPendentes()) return false;
  std::vector<std::string> chaves;
  for (const NotaFiscal* nota : envio.NotasDoLote())
    chaves.push_back(nota->NumID());
  // With nothing left to send, the batch counts as a success and no post is made.
  if (chaves.empty()) return true;

  // Decides whether an exception leaves the notes in doubt. It must be called from inside a catch
  // block: its bare throw passes on the exception being handled, with its original type.
  const auto semResposta = [&](const std::exception& erro) {
    if (!fiscalNFe_.Configuracoes().Arquivos().DiarioDeEnvios) {
      if (envio.Postado()) return falhar(erro.what(), chaves);
      throw;  // nothing was posted: the cause as it is
    }
    // One key of this batch in the journal is enough to treat the whole exception as a send of
    // unknown outcome.
    const std::vector<TEnvioPendente> pendentes = diario().Todos();
    for (const TEnvioPendente& pendente : pendentes)
      for (const std::string& chave : chaves)
        if (pendente.Chave == chave) return falhar(erro.what(), chaves);
    throw;  // nothing was posted: the cause as it is
  };

  bool recebido = false;
  try {
    recebido = envio.Executar();
  } catch (const std::exception& erro) {
    return semResposta(erro);
  }
  // A cStat of 0 means no status was taken from the answer, so there is no result to work on and
  // the batch is reported as failed.
  if (!recebido && envio.cStat == 0)
    return falhar(envio.Msg.empty() ? "Erro ao obter resposta do webservice." : envio.Msg, chaves);

  std::string mensagem;
  // A synchronous send ends here unless the answer is 103 with a receipt; in that case the result
  // is fetched by receipt, as for an asynchronous send.
  if (envio.EnvioSincrono() && (envio.Recibo.empty() || envio.cStat != 103)) {
    // Duplicates are settled before success is judged, since the query may confirm a note that the
    // batch itself refused.
    if (!resolverDuplicidades(chaves, mensagem)) return falhar(mensagem, chaves);
    // One confirmed note is enough: a batch of three with two rejections still answers true, so
    // callers must check each note.
    if (recebido || algumaConfirmada(chaves)) return true;
    return falhar(envio.Msg, chaves);
  }
  if (!recebido) return falhar(envio.Msg, chaves);

  retorno.Recibo = trimText(envio.Recibo);
  bool processado = false;
  try {
    processado = retorno.Executar();
  } catch (const std::exception& erro) {
    // The same rule serves the receipt query: without the journal, Postado still speaks of the
    // send, so the notes are reported as open.
    return semResposta(erro);
  }
  if (!resolverDuplicidades(chaves, mensagem)) return falhar(mensagem, chaves);
  if (processado || algumaConfirmada(chaves)) return true;
  return falhar(retorno.Msg, chaves);
}

bool TWebServices::resolverPendentes() {
  const TEnviosPendentes pendentes = diario();
  for (NotaFiscal* nota : Enviar().NotasDoLote()) {
    const std::string chave = nota->NumID();
    if (const auto envio = pendentes.PorChave(chave)) {
      // Without a receipt number the key is the one thing left to ask about.
      const Situacao situacao =
          envio->Recibo.empty() ? consultarChave(*nota) : consultarRecibo(*nota, *envio);
      // Resolvida and Reenviar both let the batch go on, the latter so that the note is posted
      // again; neither goes through the number check below.
      if (situacao.desfecho != Desfecho::Parar) continue;
      fiscalNFe_.GerarException(situacao.mensagem);
      return false;
    }
    // A note not in the journal may still reuse the number of one that is. Issuer, model, series
    // and number are compared, with the CNPJ cut to digits so that punctuation makes no
    // difference.
    const TIde& ide = nota->NFe().Ide;
    TEnvioPendente dados;
    dados.Chave = chave;
    dados.CNPJ = KeepDigits(nota->NFe().Emit.CNPJCPF);
    dados.Modelo = ide.modelo;
    dados.Serie = ide.serie;
    dados.Numero = ide.nNF;
    if (const auto outro = pendentes.MesmoNumero(dados)) {
      fiscalNFe_.GerarException("A NF-e número " + std::to_string(ide.nNF) + " série " +
                                std::to_string(ide.serie) + " já foi enviada com a chave " +
                                outro->Chave + ". Consulte essa chave antes de um novo envio.");
      return false;
    }
  }
  return true;
}

TWebServices::Situacao TWebServices::consultarRecibo(NotaFiscal& nota,
                                                     const TEnvioPendente& envio) {
  TNFeRecibo& recibo = Recibo();
  recibo.Recibo = envio.Recibo;
  recibo.Executar();
  // The batch has no final result yet, so the journal entry stays and the next Envia asks again.
  if (recibo.cStat == 105) return {Desfecho::Parar, recibo.Msg};
  if (recibo.cStat != 104) return consultarChave(nota);
  const TRetConsReciDFe& resposta = recibo.NFeRetorno();
  for (int i = 0; i < resposta.ProtDFe.Count(); ++i) {
    const TProtDFeCollectionItem& protocolo = resposta.ProtDFe.Items(i);
    // The receipt covers a whole batch, so the note's own protocol is picked out by the digits of
    // its key.
    if (KeepDigits(protocolo.chDFe) != nota.NumID()) continue;
    // A duplicate refusal says nothing about the note already held there, so it is not applied and
    // the key is queried instead.
    if (protocolo.cStat == 204) return consultarChave(nota);
    std::string alertas = recibo.AplicarProtocoloNaNota(nota, protocolo);
    // Removed after the protocol is applied: if the digest check throws, the entry stays and the
    // note is still queried next time. A rejection is removed too, so after this stop the next
    // Envia no longer finds the key pending.
    diario().Remover({nota.NumID()});
    if (TFiscalNFe::CstatProcessado(protocolo.cStat))
      return {Desfecho::Resolvida, std::move(alertas)};
    return {Desfecho::Parar, protocolo.xMotivo};
  }
  // The receipt did not mention this note, so its key decides.
  return consultarChave(nota);
}

TWebServices::Situacao TWebServices::consultarChave(NotaFiscal& nota) {
  TNFeConsulta& consulta = Consulta();
  consulta.SetNFeChave(nota.NumID());
  consulta.Executar();
  const int cStat = consulta.cStat;
  // A situation found settles the note, and the query took it out of the journal.
  if (TFiscalNFe::CstatProcessado(cStat) || TFiscalNFe::CstatCancelada(cStat))
    return {Desfecho::Resolvida, consulta.Msg};
  // The one status that allows a new post; everything not recognised here stops the send instead
  // of risking a second one.
  if (cStat == 217) return {Desfecho::Reenviar, consulta.Msg};
  return {Desfecho::Parar, consulta.Msg};
}

// Queries each note of the batch whose status is 204 and stops at the first that cannot be
// settled; mensagem is set just in that case.
bool TWebServices::resolverDuplicidades(const std::vector<std::string>& chaves,
                                        std::string& mensagem) {
  for (const std::string& chave : chaves) {
    NotaFiscal* nota = notaDaChave(fiscalNFe_.NotasFiscais(), chave);
    if (nota == nullptr || nota->cStat() != 204) continue;
    const Situacao situacao = consultarChave(*nota);
    if (situacao.desfecho == Desfecho::Resolvida) continue;
    // Reenviar is a failure here, unlike in resolverPendentes: one answer calls the note a
    // duplicate and the other does not confirm it, so the text shows both statuses.
    mensagem =
        situacao.desfecho == Desfecho::Reenviar
            ? "A SEFAZ acusou duplicidade da NF-e " + chave +
                  " (204), mas ainda não confirma a nota: " + std::to_string(Consulta().cStat) +
                  " - " + situacao.mensagem
            : situacao.mensagem;
    return false;
  }
  return true;
}

bool TWebServices::algumaConfirmada(const std::vector<std::string>& chaves) {
  for (const std::string& chave : chaves) {
    const NotaFiscal* nota = notaDaChave(fiscalNFe_.NotasFiscais(), chave);
    if (nota != nullptr && nota->Confirmada()) return true;
  }
  return false;
}

// Adds one line for each key still open. With the journal on, a batch of three keys of which one
// is pending gets one such line; with it off, all three get theirs.
bool TWebServices::falhar(const std::string& causa, const std::vector<std::string>& chaves) {
  std::string texto = causa;
  // Without the journal, the caller holds every note of the batch open itself.
  const bool semDiario = !fiscalNFe_.Configuracoes().Arquivos().DiarioDeEnvios;
  const std::vector<TEnvioPendente> pendentes =
      semDiario ? std::vector<TEnvioPendente>() : diario().Todos();
  for (const std::string& chave : chaves) {
    const bool aberto = semDiario || std::any_of(pendentes.begin(), pendentes.end(),
                                                 [&](const auto& p) { return p.Chave == chave; });
    if (aberto) {
      texto += "\r\nSituação do envio desconhecida. A NF-e " + chave +
               " será consultada antes de um novo envio.";
    }
  }
  fiscalNFe_.GerarException(texto);
  return false;
}

void TWebServices::Inutiliza(std::string_view cnpj, std::string_view justificativa, int ano,
                             int modelo, int serie, int numeroInicial, int numeroFinal) {
  const std::string digitos = KeepDigits(cnpj);
  // Checked on the bare digits and before the service's fields are touched, so a bad CNPJ leaves
  // the previous request's values as they were.
  if (!CNPJValido(digitos)) throw EFiscalNFeException("CNPJ: " + digitos + ", inválido.");
  TNFeInutilizacao& inutilizacao = Inutilizacao();
  inutilizacao.CNPJ = digitos;
  inutilizacao.Modelo = modelo;
  inutilizacao.Serie = serie;
  inutilizacao.Ano = ano;
  inutilizacao.NumeroInicial = numeroInicial;
  inutilizacao.NumeroFinal = numeroFinal;
  inutilizacao.SetJustificativa(justificativa);
  // There is no return value, so GerarException is the sole sign of a refusal from here.
  if (!inutilizacao.Executar()) fiscalNFe_.GerarException(inutilizacao.Msg);
}

}  // namespace fiscal
