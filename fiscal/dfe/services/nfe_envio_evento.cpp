/*
 * Sends a batch of NF-e events and brings the authority's answer back to each event. The first
 * event of evento_ decides the address, environment and folder; the batch is then signed and
 * validated as DadosMsg, and the answer is matched event by event in TratarResposta, which joins
 * the signed request and the registration into a procEventoNFe. DefinirURL has to run before the
 * message is built and files are saved, since it rejects an empty batch and sets the TpAmb and
 * cnpj_ they use. DadosMsg must stay as sent until the answer is handled, because the final
 * documents are cut from its text.
 */
#include "fiscal/dfe/services/nfe_envio_evento.h"

#include <filesystem>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/messages/xml_resposta.h"

namespace fiscal {

namespace {

constexpr std::string_view kQuebra = "\r\n";
constexpr std::string_view kDsigNameSpace = "http://www.w3.org/2000/09/xmldsig#";

std::string linha(std::string_view rotulo, std::string_view valor) {
  return std::string(rotulo) + ": " + std::string(valor) + " " + std::string(kQuebra);
}

bool ehCancelamento(TpcnTpEvento tipo) {
  return tipo == teCancelamento || tipo == teCancSubst;
}

// The types the state (or its contingency authority) registers; every other type goes to the
// national environment.
bool eventoDoEstado(TpcnTpEvento tipo) {
  switch (tipo) {
    case teCCe:
    case teCancelamento:
    case tePedProrrog1:
    case tePedProrrog2:
    case teCanPedProrrog1:
    case teCanPedProrrog2:
    case teCancSubst:
      return true;
    default:
      return false;
  }
}

// The schema file stem of a batch whose events are all of type `tipo`; the generic one when
// the type has no schema of its own.
std::string_view schemaDoTipo(TpcnTpEvento tipo) {
  switch (tipo) {
    case teCCe:
      return "envCCe";
    case teCancelamento:
      return "envEventoCancNFe";
    case teManifDestConfirmacao:
    case teManifDestCiencia:
    case teManifDestDesconhecimento:
    case teManifDestOperNaoRealizada:
      return "envConfRecebto";
    case teEPECNFe:
      return "envEPEC";
    case teCancSubst:
      return "envEventoCancSubst";
    case tePedProrrog1:
    case tePedProrrog2:
      return "envPProrrogNFe";
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      return "envCancelPProrrogNFe";
    default:
      return "envEvento";
  }
}

// The detail fields that an event of its type carries.
void copiarDetalhe(const TInfEvento& origem, TInfEvento& copia) {
  // `copia` starts out fresh, so a field not copied here keeps its default value in the message
  // sent. A new event type with details of its own needs a case here, or it goes out with just the
  // common fields set by assinarLote.
  const TDetEvento& de = origem.detEvento;
  TDetEvento& para = copia.detEvento;
  switch (origem.tpEvento) {
    case teCCe:
      para.xCorrecao = de.xCorrecao;
      para.setXCondUso(de.xCondUso());
      break;
    case teCancelamento:
      para.nProt = de.nProt;
      para.xJust = de.xJust;
      break;
    // Of the four recipient types that share one schema, this one alone carries a justification;
    // the other three fall to the default and copy no detail.
    case teManifDestOperNaoRealizada:
      para.xJust = de.xJust;
      break;
    case teEPECNFe:
      para.cOrgaoAutor = de.cOrgaoAutor;
      para.tpAutor = de.tpAutor;
      para.verAplic = de.verAplic;
      para.dhEmi = de.dhEmi;
      para.tpNF = de.tpNF;
      para.IE = de.IE;
      para.dest = de.dest;
      para.vNF = de.vNF;
      para.vICMS = de.vICMS;
      para.vST = de.vST;
      break;
    case tePedProrrog1:
    case tePedProrrog2:
      para.nProt = de.nProt;
      para.itemPedido = de.itemPedido;
      break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
      para.idPedidoCancelado = de.idPedidoCancelado;
      para.nProt = de.nProt;
      break;
    case teCancSubst:
      para.cOrgaoAutor = de.cOrgaoAutor;
      para.tpAutor = de.tpAutor;
      para.verAplic = de.verAplic;
      para.nProt = de.nProt;
      para.xJust = de.xJust;
      para.chNFeRef = de.chNFeRef;
      break;
    default:
      break;
  }
}

// An element without a namespace has a null ns, and building a string_view from a null href would
// be undefined, hence the checks before the comparison.
bool noEspaco(const xmlNode* node, std::string_view href) {
  return node != nullptr && node->ns != nullptr && node->ns->href != nullptr &&
         std::string_view(reinterpret_cast<const char*>(node->ns->href)) == href;
}

}  // namespace

TNFeEnvEvento::TNFeEnvEvento(TFiscalNFe& owner, TEventoNFe& evento)
    : TNFeWebService(owner), evento_(evento), retorno_(std::make_unique<TRetEventoNFe>()) {
  TNFeEnvEvento::Clear();
}

TNFeEnvEvento::~TNFeEnvEvento() = default;

// The base is cleared first so that the values set here are the ones that stand. The events in
// evento_ are left as they are; just the parsed answer is replaced.
void TNFeEnvEvento::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeEvento;
  FPLayout = LayNFeEvento;
  ArqEnv = "ped-eve";
  ArqResp = "eve";
  cStat = 0;
  xMotivo.clear();
  cnpj_.clear();
  // A starting value from the configuration: DefinirURL replaces it with the first event's
  // environment, and TratarResposta with the one in the answer.
  TpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  retorno_ = std::make_unique<TRetEventoNFe>();
}

// The accepted codes depend on the type: 155 counts for a cancellation alone, and 136 for the
// other types alone. So 136 is a success for teCCe but not for teCancelamento.
bool TNFeEnvEvento::EventoRegistrado(TpcnTpEvento tipo, int cStat) {
  if (ehCancelamento(tipo)) return cStat == 135 || cStat == 155;
  return cStat == 135 || cStat == 136;
}

void TNFeEnvEvento::DefinirURL() {
  if (evento_.Evento.Count() == 0)
    throw EFiscalNFeException("ERRO: Nenhum Evento adicionado ao Lote");
  // The whole batch goes to one address, so events for different states or environments should not
  // share a batch: the first one decides for the rest.
  const TInfEvento& primeiro = evento_.Evento.Items(0).InfEvento;
  FPLayout = LayNFeEvento;
  const double versao = VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF);
  cnpj_ = primeiro.CNPJ;
  TpAmb = primeiro.tpAmb;

  // Digits 21 and 22 of the key hold the model, so a key with "55" there yields "55" from
  // substr(20, 2). A shorter key gives an empty code, since substr past the end would throw, and
  // an unreadable code falls back to moNFe.
  const std::string chave = KeepDigits(primeiro.chNFe);
  const CodeReading<TpcnModeloDF> modelo =
      StrToModeloDF(chave.size() >= 22 ? chave.substr(20, 2) : std::string());
  const std::string nomeModelo = ModeloDFToNome(modelo.ok ? modelo.value : moNFe);
  int cUF = 0;
  // The first two digits of the key are the state code: "3524..." gives 35. KeepDigits has left
  // nothing but digits, so stoi cannot fail on them; a key too short leaves 0.
  if (chave.size() >= 2) cUF = std::stoi(chave.substr(0, 2));
  std::string secao = SecaoDoEstado(cUF);

  // This test has to come before the next one: teEPECNFe is not among the state's types, so it
  // would otherwise be sent to the national section. Here the section taken from the key is kept.
  // State and model are read from the configuration, not from the key.
  if (primeiro.tpEvento == teEPECNFe && FPConfiguracoesNFe.WebServices().UFCodigo() == 35 &&
      FPConfiguracoesNFe.Geral().ModeloDF() == moNFCe) {
    FPLayout = LayNFCeEPEC;
  } else if (!eventoDoEstado(primeiro.tpEvento)) {
    FPLayout = LayNFeEventoAN;
    secao = "AN";
  }

  LerServicoDoLayout(nomeModelo, secao, TpAmb, versao);
}

// From ve400 on, names already filled in are kept and just the empty ones are built; below it both
// are overwritten. Servico is settled first because SoapAction is derived from it.
void TNFeEnvEvento::DefinirServicoEAction() {
  const std::string prefixo = GerarPrefixoServico();
  if (FPConfiguracoesNFe.Geral().VersaoDF >= ve400) {
    if (Servico.empty()) Servico = prefixo + "NFeRecepcaoEvento4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeRecepcaoEvento";
  } else {
    Servico = prefixo + "RecepcaoEvento";
    SoapAction = Servico;
  }
}

void TNFeEnvEvento::DefinirDadosMsg() {
  // One type throughout allows that type's own schema; a mixed batch is checked against the
  // generic one.
  bool mesmoTipo = true;
  const TpcnTpEvento tipo = evento_.Evento.Items(0).InfEvento.tpEvento;
  for (int i = 0; i < evento_.Evento.Count(); ++i)
    mesmoTipo = mesmoTipo && evento_.Evento.Items(i).InfEvento.tpEvento == tipo;
  // A batch already signed is sent exactly as given. Its events are not generated again, so
  // changes made to evento_ or idLote since then do not reach the message, and the ids in evento_
  // are not refreshed.
  if (LoteAssinado.empty())
    assinarLote();
  else
    DadosMsg = LoteAssinado;
  Msg.clear();
  validarLote(mesmoTipo, tipo);
}

// Builds the message from a copy of the events, so that just the common fields and those chosen by
// copiarDetalhe reach the XML, whatever else the caller filled in.
void TNFeEnvEvento::assinarLote() {
  TEventoNFe lote;
  lote.idLote = idLote;
  for (int i = 0; i < evento_.Evento.Count(); ++i) {
    const TInfEvento& origem = evento_.Evento.Items(i).InfEvento;
    TInfEvento& copia = lote.Evento.New().InfEvento;
    // The first event's environment, set by DefinirURL, replaces each event's own, so the batch
    // agrees with the address it is sent to.
    copia.tpAmb = TpAmb;
    copia.CNPJ = origem.CNPJ;
    copia.setCOrgao(origem.cOrgao());
    copia.chNFe = origem.chNFe;
    copia.dhEvento = origem.dhEvento;
    copia.tpEvento = origem.tpEvento;
    copia.nSeqEvento = origem.nSeqEvento;
    copia.versaoEvento = origem.versaoEvento;
    copiarDetalhe(origem, copia);
  }
  lote.Versao = VersaoServico;
  AplicarOpcoesGerador(lote.Gerador.Opcoes);
  lote.GerarXML();

  DadosMsg = lote.Gerador.ArquivoFormatoXML;
  for (int i = 0; i < lote.Evento.Count(); ++i) {
    // The signer signs the first event still without a signature, and only its infEvento.
    const std::string atual = DadosMsg;
    // Each pass works on the text left by the one before, so a batch of three events needs three
    // passes. Signing has to follow GerarXML, since changing signed content afterwards breaks its
    // signature.
    AssinarMensagem(atual, "evento", "infEvento", "Falha ao assinar o Envio de Evento ");
  }
  // The copies were never given an id, so these come from generating the XML. They are handed back
  // by position, and TratarResposta uses them in messages and file names.
  for (int i = 0; i < lote.Evento.Count(); ++i)
    evento_.Evento.Items(i).InfEvento.id = lote.Evento.Items(i).InfEvento.id;
}

void TNFeEnvEvento::validarLote(bool mesmoTipo, TpcnTpEvento tipo) {
  double versao = FPDFeOwner.TextoToVersao(VersaoServico);
  std::string schema =
      FPDFeOwner.LocalizarArquivoSchema(mesmoTipo ? schemaDoTipo(tipo) : "envEvento", versao);
  // The type's own schema may not be installed; the generic one is then tried. The version is set
  // again because the first search may have altered it.
  if (schema.empty()) {
    versao = FPDFeOwner.TextoToVersao(VersaoServico);
    schema = FPDFeOwner.LocalizarArquivoSchema("envEvento", versao);
  }
  std::string erro;
  // A batch that fails validation is logged and stopped by the exception, before anything is
  // transmitted.
  if (!FPDFeOwner.SSL().Validar(DadosMsg, schema, erro)) {
    const std::string texto =
        "Falha na validação dos dados do Envio de Evento " + std::string(kQuebra) + erro;
    FazerLog("ERRO: " + texto, false);
    throw EFiscalNFeException(texto);
  }
}

void TNFeEnvEvento::AntesDeTransmitir() {
  // The hook is optional and receives the message already signed and validated.
  if (AntesDoEnvio) AntesDoEnvio(DadosMsg);
}

// The type of the first event chooses the folder even in a mixed batch. The trailing separator
// lets callers append the file name directly. The request and the answer pass the first event's
// cnpj_, while each procEventoNFe passes the CNPJ of its own event.
std::string TNFeEnvEvento::pastaEvento(const std::string& cnpj) {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  const TpcnTpEvento tipo =
      evento_.Evento.Count() > 0 ? evento_.Evento.Items(0).InfEvento.tpEvento : teNaoMapeado;
  return WithTrailingBackslash(
      std::filesystem::absolute(arquivos.GetPathEvento(tipo, cnpj, DateTime())).string());
}

// Two independent settings: one saves the bare message, the other the SOAP envelope, and both may
// be on. With idLote 7 and the names set in Clear, the files are "7-ped-eve.xml" and
// "7-ped-eve-soap.xml". An empty ArqEnv turns both off.
void TNFeEnvEvento::SalvarRequisicao() {
  if (ArqEnv.empty()) return;
  const std::string prefixo = GerarPrefixoArquivo();
  constexpr auto copia = TFiscalDFe::TGravacao::copia;
  if (FPConfiguracoesNFe.Geral().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqEnv + ".xml", DadosMsg, pastaEvento(cnpj_), true, copia);
  if (FPConfiguracoesNFe.WebServices().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqEnv + "-soap.xml", EnvelopeSoap, pastaEvento(cnpj_), true,
                      copia);
}

// The counterpart of SalvarRequisicao for the answer: idLote 7 gives "7-eve.xml" and
// "7-eve-soap.xml".
void TNFeEnvEvento::SalvarRetorno() {
  if (ArqResp.empty()) return;
  const std::string prefixo = GerarPrefixoArquivo();
  constexpr auto copia = TFiscalDFe::TGravacao::copia;
  if (FPConfiguracoesNFe.Geral().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqResp + ".xml", RetWS, pastaEvento(cnpj_), true, copia);
  if (FPConfiguracoesNFe.WebServices().Salvar)
    FPDFeOwner.Gravar(prefixo + "-" + ArqResp + "-soap.xml", RetornoWS, pastaEvento(cnpj_), true,
                      copia);
}

// Joins event `i` of the request with registration `j` of the answer, both counted from 1. The
// pieces are copied as the bytes sent and received rather than generated again, since a rewritten
// infEvento might no longer match its signature. On failure the result is empty and `problema`
// says why.
std::string TNFeEnvEvento::montarProcEvento(int i, int j, std::string& problema) const {
  const XmlResposta pedido(DadosMsg);
  const XmlResposta resposta(RetWS);
  // The same position serves infEvento and Signature because each signed event holds one of each,
  // in the same order.
  const xmlNode* infEvento = pedido.Elemento("infEvento", nullptr, i);
  const xmlNode* assinatura = pedido.Elemento("Signature", nullptr, i);
  const xmlNode* registro = resposta.Elemento("infEvento", nullptr, j);
  // A null parent makes Elemento search the whole text, as in the calls above, so without this
  // check a missing signature would pick up the SignedInfo of another event.
  const xmlNode* signedInfo =
      assinatura == nullptr ? nullptr : pedido.Elemento("SignedInfo", assinatura);
  const xmlNode* signatureValue =
      assinatura == nullptr ? nullptr : pedido.Elemento("SignatureValue", assinatura);
  const xmlNode* keyInfo = assinatura == nullptr ? nullptr : pedido.Elemento("KeyInfo", assinatura);
  if (infEvento == nullptr || signedInfo == nullptr || signatureValue == nullptr ||
      keyInfo == nullptr || registro == nullptr) {
    problema = "evento ou registro não encontrado";
    return {};
  }

  const std::string versao = FPFiscalNFe.LerVersaoDeParams(LayNFeEvento);
  const std::string aspas = "\"";
  // The wrapping elements are written anew, with their namespaces declared here; just the inner
  // pieces are copied from the two texts.
  std::string texto = "<procEventoNFe versao=" + aspas + versao + aspas + " xmlns=" + aspas +
                      std::string(kNFeNameSpaceURI) + aspas + "><evento versao=" + aspas + versao +
                      aspas + ">" + pedido.Bytes(infEvento) + "<Signature xmlns=" + aspas +
                      std::string(kDsigNameSpace) + aspas + ">" + pedido.Bytes(signedInfo) +
                      pedido.Bytes(signatureValue) + pedido.Bytes(keyInfo) +
                      "</Signature></evento><retEvento versao=" + aspas + versao + aspas + ">" +
                      resposta.Bytes(registro) + "</retEvento></procEventoNFe>";

  // The fragments must keep their meaning outside the texts they came from.
  const XmlResposta montado(texto);
  if (!montado.ok()) {
    problema = "procEventoNFe inválido: " + montado.erro();
    return {};
  }
  const xmlNode* evento = montado.Elemento("evento");
  // infEvento occurs in both evento and retEvento, so each is looked up under its own parent.
  const xmlNode* enviado = evento == nullptr ? nullptr : montado.Elemento("infEvento", evento);
  const xmlNode* retorno = montado.Elemento("retEvento");
  const xmlNode* registrado = retorno == nullptr ? nullptr : montado.Elemento("infEvento", retorno);
  const xmlNode* assinado = evento == nullptr ? nullptr : montado.Elemento("SignedInfo", evento);
  // A piece may have relied on a namespace declared by an ancestor that was not copied. The text
  // could still parse while its elements changed meaning, so the namespaces are checked as well.
  if (!noEspaco(enviado, kNFeNameSpaceURI) || !noEspaco(registrado, kNFeNameSpaceURI) ||
      !noEspaco(assinado, kDsigNameSpace)) {
    problema = "procEventoNFe inválido: evento, registro ou assinatura fora do seu namespace";
    return {};
  }
  return texto;
}

// Returns true when the batch was processed and each event was found in the answer and accepted by
// EventoRegistrado. Results are stored in evento_ and retorno_, and Msg explains the outcome.
bool TNFeEnvEvento::TratarResposta() {
  evento_.idLote = idLote;
  LerRetornoWS({"nfeRecepcaoEventoResult", "nfeRecepcaoEventoNFResult", "nfeResultMsg"});
  retorno_->Leitor.Arquivo = RetWS;
  retorno_->LerXml();
  cStat = retorno_->cStat;
  xMotivo = retorno_->xMotivo;
  Msg = xMotivo;
  TpAmb = retorno_->tpAmb;
  // With another batch status there is nothing to match: the events keep their previous
  // RetInfEvento, and Msg holds the batch's reason.
  if (cStat != 128) return false;

  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  std::string falha;
  std::string problemas;
  bool todos = true;
  for (int i = 0; i < evento_.Evento.Count(); ++i) {
    TInfEventoCollectionItem& item = evento_.Evento.Items(i);
    const TInfEvento& evento = item.InfEvento;
    const std::string chave = trimText(evento.chNFe);
    int encontrado = -1;
    for (int j = 0; j < retorno_->retEvento.Count() && encontrado < 0; ++j) {
      const TRetInfEvento& registro = retorno_->retEvento.Items(j);
      // Events are matched by key, type and sequence instead of position, so the order of the
      // answer does not matter. Two correction letters of one note, with sequences 1 and 2, stay
      // apart.
      if (trimText(registro.chNFe) == chave && registro.tpEvento == evento.tpEvento &&
          registro.nSeqEvento == evento.nSeqEvento)
        encontrado = j;
    }
    if (encontrado < 0) {
      // One unanswered event does not stop the others from being handled; `falha` keeps the first
      // failure found.
      todos = false;
      if (falha.empty())
        falha = "Nenhum registro da autoridade para o evento " + evento.id + " na resposta.";
      continue;
    }

    TRetInfEvento& registro = retorno_->retEvento.Items(encontrado);
    TRetInfEvento& retInf = item.RetInfEvento;
    retInf.tpAmb = registro.tpAmb;
    retInf.nProt = registro.nProt;
    retInf.dhRegEvento = registro.dhRegEvento;
    retInf.cStat = registro.cStat;
    retInf.xMotivo = registro.xMotivo;
    // Cleared before the outcome is known, so a refused event does not keep the document or file
    // name of an earlier attempt.
    retInf.XML.clear();
    retInf.NomeArquivo.clear();
    registro.XML.clear();

    // There is no `continue` here on purpose of the next test: a cancellation answered with 136
    // counts as failed, yet still gets its document below.
    if (!EventoRegistrado(evento.tpEvento, registro.cStat)) {
      todos = false;
      if (falha.empty()) falha = registro.xMotivo;
    }
    if (registro.cStat != 135 && registro.cStat != 136 && registro.cStat != 155) continue;

    std::string problema;
    // The loops count from 0 and montarProcEvento from 1.
    const std::string proc = montarProcEvento(i + 1, encontrado + 1, problema);
    if (proc.empty()) {
      problemas += "Evento " + evento.id + ": " + problema + std::string(kQuebra);
      continue;
    }
    if (arquivos.Salvar) {
      const std::string pasta = pastaEvento(evento.CNPJ);
      const std::string nome = KeepDigits(evento.id) + "-procEventoNFe.xml";
      // The file name is recorded just when the save succeeded, whereas the XML below is kept even
      // with saving off or failed.
      if (FPDFeOwner.Gravar(nome, proc, pasta, true)) {
        registro.NomeArquivo = pasta + nome;
        retInf.NomeArquivo = pasta + nome;
      }
    }
    registro.XML = proc;
    retInf.XML = proc;
  }

  if (!problemas.empty()) FazerLog(problemas, false);
  // The order matters: the first failure replaces the batch's reason, then assembly problems are
  // appended. Reversed, they would be lost.
  if (!todos) Msg = falha;
  if (!problemas.empty()) Msg += std::string(kQuebra) + problemas;
  return todos;
}

std::string TNFeEnvEvento::GerarPrefixoArquivo() {
  return std::to_string(idLote);
}

// Reads the parsed answer, so it has something to report just after TratarResposta has run.
std::string TNFeEnvEvento::GerarMsgLog() {
  const TRetEventoNFe& r = *retorno_;
  std::string texto =
      linha("Versão Layout", r.versao) + linha("Ambiente", TipoAmbienteToStr(r.tpAmb)) +
      linha("Versão Aplicativo", r.verAplic) + linha("Status Código", std::to_string(r.cStat)) +
      linha("Status Descrição", r.xMotivo);
  if (r.retEvento.Count() > 0) {
    // The first event's registration time stands for the batch; an empty date gives a blank value.
    const DateTime registro = r.retEvento.Items(0).dhRegEvento;
    texto +=
        linha("Recebimento", registro.isEmpty() ? std::string() : FormatDateTimePtBr(registro));
  }
  return texto;
}

}  // namespace fiscal
