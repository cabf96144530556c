// Status, batch reception, batch result and receipt services.

#include <algorithm>
#include <chrono>
#include <cmath>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/compression.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/time/sleeper.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/nfe_pedidos.h"
#include "fiscal/dfe/openssl_handles.h"
#include "fiscal/dfe/services/envios_pendentes.h"
#include "fiscal/dfe/services/nfe_servicos.h"

namespace fiscal {

namespace {

// Carries a batch of notes from sending to protocol. TNFeRecepcao freezes the batch, writes it to
// a journal of pending sends just before transmission, and then reads either a receipt to be
// polled or a protocol applied at once. TNFeRetRecepcao polls a receipt until processing ends and
// applies each protocol to its note, while TNFeRecibo asks just once and leaves the notes alone.
// Both share request and parsing through TNFeServicoRecibo. Journal entries leave once an outcome
// is known, so those that remain mark sends still to be settled. The status query stands apart but
// can set the wait before polling.
constexpr std::string_view kQuebra = "\r\n";
// Equals 500 times 1024 and is compared with the text as it is sent, that is, after compression
// and base64 when the batch is zipped.
constexpr std::size_t kTamanhoMaximoLote = 512000;  // bytes

std::string namespaceNFe() {
  return "xmlns=\"" + std::string(kNFeNameSpaceURI) + "\"";
}

std::string dataOuVazio(DateTime data) {
  return data.isEmpty() ? std::string() : FormatDateTimePtBr(data);
}

// One log line: the label's format with the value, then CR LF.
std::string linha(std::string_view rotulo, std::string_view valor, bool espaco = true) {
  return std::string(rotulo) + ": " + std::string(valor) + (espaco ? " " : "") +
         std::string(kQuebra);
}

std::string uf(int cUF) {
  return CodigoIBGEToUF(cUF);
}

// Compares digits alone, so a key with a textual prefix still matches. The pointer refers to a
// note inside the list, which keeps ownership, and is null when no note has the key.
NotaFiscal* notaDaChave(TNotasFiscais& notas, std::string_view chave) {
  const std::string digitos = KeepDigits(chave);
  for (int i = 0; i < notas.Count(); ++i)
    if (notas.Items(i).NumID() == digitos) return &notas.Items(i);
  return nullptr;
}

NotaFiscal* primeiraNota(TNotasFiscais& notas) {
  return notas.Count() > 0 ? &notas.Items(0) : nullptr;
}

// A new object is made for each use from the configured save folder, so what one call registers
// reaches a later one through the journal and not through this object.
TEnviosPendentes diario(TFiscalNFe& nfe) {
  return TEnviosPendentes(nfe.Configuracoes().Arquivos().PathSalvar());
}

// Service name and action of the batch-result services.
void servicoRetorno(TLayOut layout, TpcnVersaoDF versao, const std::string& prefixo,
                    std::string& servico, std::string& soapAction) {
  // The layout decides between the two service families and the version between their namings. In
  // the 4.00 branch names already present are kept and the action gets a method suffix; in the
  // older ones both are overwritten and the action equals the service name.
  if (layout == LayNfeRetAutorizacao) {
    if (versao >= ve400) {
      if (servico.empty()) servico = prefixo + "NFeRetAutorizacao4";
      if (soapAction.empty()) soapAction = servico + "/nfeRetAutorizacaoLote";
      return;
    }
    servico = prefixo + "NfeRetAutorizacao";
  } else {
    servico = prefixo + "NfeRetRecepcao2";
  }
  soapAction = servico;
}

// Lists result element names of several service generations together, so LerResposta needs no
// branch on the version.
const std::vector<std::string_view> kResultadosRetorno = {"nfeRetAutorizacaoResult",
                                                          "nfeRetAutorizacaoLoteResult",
                                                          "nfeResultMsg", "nfeRetRecepcao2Result"};

std::string logRecibo(const TRetConsReciDFe& r, bool completo) {
  std::string texto = linha("Versão Layout", r.versao) +
                      linha("Ambiente", TipoAmbienteToStr(r.tpAmb)) +
                      linha("Versão Aplicativo", r.verAplic) + linha("Recibo", r.nRec) +
                      linha("Status Código", std::to_string(r.cStat)) +
                      linha("Status Descrição", r.xMotivo) + linha("UF", uf(r.cUF));
  if (completo) texto += linha("cMsg", std::to_string(r.cMsg)) + linha("xMsg", r.xMsg);
  return texto;
}

}  // namespace

// Status.

TNFeStatusServico::TNFeStatusServico(TFiscalNFe& owner) : TNFeWebService(owner) {
  TNFeStatusServico::Clear();
}

// Environment and state start from the configuration, so they hold usable values even before an
// answer replaces them.
void TNFeStatusServico::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeStatusServico;
  FPLayout = LayNfeStatusServico;
  ArqEnv = "ped-sta";
  ArqResp = "sta";
  versao.clear();
  verAplic.clear();
  cStat = 0;
  xMotivo.clear();
  dhRecbto = {};
  TMed = 0;
  dhRetorno = {};
  xObs.clear();
  tpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
}

void TNFeStatusServico::DefinirServicoEAction() {
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  const std::string prefixo = GerarPrefixoServico();
  // From 4.00 on, names already set are kept. Below it, state code 29 with model NF-e, layout 3.10
  // and normal emission has a service name without the "2" and an action with a method suffix; if
  // one of these conditions fails, the general name applies.
  if (geral.VersaoDF >= ve400) {
    if (Servico.empty()) Servico = prefixo + "NFeStatusServico4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeStatusServicoNF";
  } else if (FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && geral.ModeloDF() == moNFe &&
             geral.VersaoDF == ve310 && geral.FormaEmissao == teNormal) {
    Servico = prefixo + "NfeStatusServico";
    SoapAction = Servico + "/NfeStatusServicoNF";
  } else {
    Servico = prefixo + "NfeStatusServico2";
    SoapAction = Servico;
  }
}

void TNFeStatusServico::DefinirDadosMsg() {
  TConsStatServ pedido(VersaoServico, namespaceNFe(), "", true);
  AplicarOpcoesGerador(pedido.Gerador.Opcoes);
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  // The state asked about is the configured one, not the cUF member, which the last answer may
  // have changed.
  pedido.cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  pedido.GerarXML();
  DadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TNFeStatusServico::TratarResposta() {
  // Must come first, because the parser below reads the RetWS that results from it.
  LerRetornoWS({"nfeStatusServicoNF2Result", "NfeStatusServicoNFResult", "nfeResultMsg"});
  TRetConsStatServ resposta("");
  resposta.Leitor.Arquivo = RetWS;
  resposta.LerXml();
  versao = resposta.versao;
  tpAmb = resposta.tpAmb;
  verAplic = resposta.verAplic;
  cStat = resposta.cStat;
  xMotivo = resposta.xMotivo;
  cUF = resposta.cUF;
  TMed = resposta.tMed;
  dhRetorno = resposta.dhRetorno;
  xObs = resposta.xObs;
  dhRecbto = resposta.dhRecbto;
  // The virtual-RS authorizer has answered with an hour of daylight-saving time outside it.
  if (URL.find("svrs.rs.gov.br") != std::string::npos && !dhRecbto.isEmpty()) {
    // Day numbers count in days, so the difference times 24 and 60 is in minutes, with the
    // fraction dropped. An answer stamped 11:00 and read at 10:00 gives about 60, which is past
    // the limit of 50; a clock a few minutes off stays below it.
    const double minutos = std::trunc((dhRecbto.dayNumber() - Agora().dayNumber()) * 24 * 60);
    if (std::abs(minutos) > 50 && !EmHorarioDeVerao(uf(cUF), dhRecbto))
      dhRecbto = dhRecbto.plusDays(-60.0 / (24 * 60));
  }
  // The line break is added even when xObs is empty.
  Msg = xMotivo + std::string(kQuebra) + xObs;
  TWebServicesConf& webServices = FPConfiguracoesNFe.WebServices();
  // The average time is in seconds and the wait in milliseconds: TMed 3 becomes 3000, and a
  // negative one becomes 0. This changes the shared configuration, and TNFeRetRecepcao::Executar
  // sleeps for that time before its first query.
  if (webServices.AjustaAguardaConsultaRet)
    webServices.AguardarConsultaRet = static_cast<unsigned>(std::max(TMed, 0)) * 1000;
  // Only 107 counts as success; for other codes the parsed fields are filled all the same.
  return cStat == 107;
}

std::string TNFeStatusServico::GerarMsgLog() {
  return linha("Versão Layout", versao) + linha("Ambiente", TipoAmbienteToStr(tpAmb), false) +
         linha("Versão Aplicativo", verAplic) +
         linha("Status Código", std::to_string(cStat), false) +
         linha("Status Descrição", xMotivo, false) + linha("UF", uf(cUF), false) +
         linha("Recebimento", dataOuVazio(dhRecbto), false) +
         linha("Tempo Médio", std::to_string(TMed), false) +
         linha("Retorno", dataOuVazio(dhRetorno), false) + linha("Observação", xObs, false);
}

std::string TNFeStatusServico::GerarMsgErro(const std::exception& /*error*/) {
  return "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.";
}

// Batch reception.

TNFeRecepcao::TNFeRecepcao(TFiscalNFe& owner, TNotasFiscais& notas)
    : TNFeWebService(owner), notas_(notas) {
  TNFeRecepcao::Clear();
}

// Resets the results of both ways of reading an answer, and postado_, which AntesDeTransmitir sets
// again. The inputs Lote, Sincrono and Zipado are not touched.
void TNFeRecepcao::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeRecepcao;
  FPLayout = LayNfeRecepcao;
  ArqEnv = "env-lot";
  ArqResp = "rec";
  postado_ = false;
  Recibo.clear();
  versao.clear();
  verAplic.clear();
  cStat = 0;
  cUF = 0;
  xMotivo.clear();
  dhRecbto = {};
  TMed = 0;
  TpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  retorno_ = TretEnvNFe();
  retornoSincrono_ = TRetConsSitNFe();
}

std::vector<NotaFiscal*> TNFeRecepcao::NotasDoLote() const {
  std::vector<NotaFiscal*> lote;
  for (int i = 0; i < notas_.Count(); ++i) {
    NotaFiscal& nota = notas_.Items(i);
    // Confirmed and cancelled notes stay out, so sending the same list again after a partial
    // success takes only the notes still open.
    if (!nota.Confirmada() && !nota.Cancelada()) lote.push_back(&nota);
  }
  return lote;
}

std::vector<std::string> TNFeRecepcao::chavesDoLote() const {
  std::vector<std::string> chaves;
  for (const NotaFiscal* nota : lote_)
    chaves.push_back(nota->NumID());
  return chaves;
}

// Decides how the answer is parsed, named and logged. A synchronous request is not enough: for
// model NF-e below layout 3.10 the answer is still read as a receipt.
bool TNFeRecepcao::leituraSincrona() const {
  if (!EnvioSincrono()) return false;
  return !(FPConfiguracoesNFe.Geral().ModeloDF() == moNFe && versaoDF_ < ve310);
}

void TNFeRecepcao::InicializarServico() {
  // The batch is fixed here and used by the later steps, so address, body, journal and answer
  // speak of the same notes. The pointers refer into notas_, which must not lose these notes while
  // the call runs.
  lote_ = NotasDoLote();
  // A batch of one note goes synchronously even if the caller did not ask for it; two or more do
  // so only with Sincrono set.
  sincrono_ = Sincrono || lote_.size() == 1;
  versaoDF_ = VersaoDoLote(lote_.empty() ? nullptr : lote_.front());
  TNFeWebService::InicializarServico();
  // The batch's version decides the SOAP header, not the configuration's.
  if (versaoDF_ < ve400)
    HeaderElement = FOldHeaderElement;
  else
    HeaderElement.clear();
}

void TNFeRecepcao::DefinirURL() {
  TpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  // The first note stands for the whole batch, and an empty batch passes null. Of the two layouts
  // offered, FPLayout tells DefinirServicoEAction which one applies.
  DefinirURLDoLote(lote_.empty() ? nullptr : lote_.front(), versaoDF_, LayNfeAutorizacao,
                   LayNfeRecepcao);
}

void TNFeRecepcao::DefinirServicoEAction() {
  const std::string prefixo = GerarPrefixoServico();
  if (FPLayout == LayNfeAutorizacao) {
    if (versaoDF_ >= ve400) {
      if (Servico.empty()) Servico = prefixo + "NFeAutorizacao4";
      if (SoapAction.empty()) SoapAction = Servico + "/nfeAutorizacaoLote";
    } else {
      Servico = prefixo + "NfeAutorizacao";
      SoapAction = Servico;
    }
  } else {
    Servico = prefixo + "NfeRecepcao2";
    SoapAction = Servico;
  }
  if (Zipado) {
    // The suffix completes the action built above: in 4.00 "/nfeAutorizacaoLote" becomes
    // "/nfeAutorizacaoLoteZIP", and before it "NfeAutorizacao" becomes "NfeAutorizacaoLoteZip".
    // The body element changes along with it.
    SoapAction += versaoDF_ >= ve400 ? "ZIP" : "LoteZip";
    BodyElement = "nfeDadosMsgZip";
  } else {
    BodyElement = "nfeDadosMsg";
  }
}

void TNFeRecepcao::DefinirDadosMsg() {
  // The element is left out only when all three tests fail: the older reception layout, a model
  // other than NFC-e and a version below 3.10.
  std::string sincronismo;
  if (FPLayout == LayNfeAutorizacao || FPConfiguracoesNFe.Geral().ModeloDF() == moNFCe ||
      versaoDF_ >= ve310)
    sincronismo = std::string("<indSinc>") + (EnvioSincrono() ? "1" : "0") + "</indSinc>";

  // The signed bytes of each note, its declaration and any wrapper dropped.
  std::string notas;
  for (NotaFiscal* nota : lote_) {
    const std::string& assinado = nota->XMLAssinado();
    // The text is cut out and not rebuilt, because a change in the signed content would break the
    // signature. A note without a complete NFe element adds nothing to the batch.
    const std::size_t inicio = assinado.find("<NFe");
    const std::size_t fim =
        inicio == std::string::npos ? std::string::npos : assinado.find("</NFe>", inicio);
    if (fim == std::string::npos) continue;
    // The 6 is the length of "</NFe>", so the closing tag is included.
    notas += assinado.substr(inicio, fim + 6 - inicio);
  }
  DadosMsg = "<enviNFe " + namespaceNFe() + " versao=\"" + VersaoServico + "\"><idLote>" +
             trimText(Lote) + "</idLote>" + sincronismo + notas + "</enviNFe>";
  // Comes before the size check, so a batch too large as plain text can still pass once
  // compressed. Base64 adds about a third to the compressed size.
  if (Zipado) DadosMsg = ossl::base64Encode(GzipCompressText(DadosMsg));
  if (DadosMsg.size() > kTamanhoMaximoLote)
    GerarException("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                   std::to_string(DadosMsg.size() / 1024) + " Kbytes");
  // Emptied for each request, so GerarPrefixoArquivo falls back to the batch number until an
  // answer brings a receipt.
  Recibo.clear();
}

// The journal is written before anything is sent, so a send whose answer never arrives still
// leaves a trace of its notes. If writing fails, the exception is raised before postado_ is set,
// which tells a batch that was not posted from one that may have been.
void TNFeRecepcao::AntesDeTransmitir() {
  if (!FPConfiguracoesNFe.Arquivos().DiarioDeEnvios) {
    postado_ = true;
    return;
  }
  std::vector<TEnvioPendente> envios;
  for (const NotaFiscal* nota : lote_) {
    const TIde& ide = nota->NFe().Ide;
    // One entry per note, with key, issuer, model, series and number, then the batch and the time.
    // The last field starts empty.
    envios.push_back({nota->NumID(),
                      KeepDigits(nota->NFe().Emit.CNPJCPF),
                      ide.modelo,
                      ide.serie,
                      ide.nNF,
                      trimText(Lote),
                      Agora(),
                      {}});
  }
  TEnviosPendentes pendentes = diario(FPFiscalNFe);
  try {
    pendentes.Registrar(envios);
  } catch (const std::exception& erro) {
    throw EFiscalDFeException("Não foi possível registrar o envio em " +
                              pendentes.Arquivo().string() + ": " + erro.what());
  }
  postado_ = true;
}

bool TNFeRecepcao::TratarResposta() {
  LerRetornoWS({"nfeAutorizacaoLoteResult", "nfeAutorizacaoResult", "nfeAutorizacaoLoteZipResult",
                "nfeResultMsg", "nfeRecepcaoLote2Result"});
  // Taken from the frozen batch, so journal changes for a whole batch cover the notes that were
  // sent and not the entire list.
  const std::vector<std::string> chaves = chavesDoLote();
  TEnviosPendentes pendentes = diario(FPFiscalNFe);

  if (!leituraSincrona()) {
    retorno_ = TretEnvNFe();
    retorno_.Leitor.Arquivo = RetWS;
    retorno_.LerXml();
    // A receipt that is no receipt: nothing of the answer is taken.
    if (!retorno_.infRec.nRec.empty()) ParteDeNomeNumerica(retorno_.infRec.nRec, kDigitosRecibo);
    versao = retorno_.versao;
    TpAmb = retorno_.tpAmb;
    verAplic = retorno_.verAplic;
    cStat = retorno_.cStat;
    xMotivo = retorno_.xMotivo;
    cUF = retorno_.cUF;
    dhRecbto = retorno_.infRec.dhRecbto;
    TMed = retorno_.infRec.tMed;
    Msg = xMotivo;
    Recibo = retorno_.infRec.nRec;
    if (cStat == 103 && !Recibo.empty())
      pendentes.RegistrarRecibo(chaves, Recibo);
    else if (cStat > 0 && cStat != 104 && cStat != 105)
      pendentes.Remover(chaves);  // the batch was refused as a whole: nothing was authorised
    // True means accepted for processing, not authorised: the protocols have to be fetched with
    // the receipt.
    return cStat == 103;
  }

  retornoSincrono_ = TRetConsSitNFe();
  retornoSincrono_.Leitor.Arquivo = RetWS;
  // The answer may come under either root element; the second is tried only when the first cannot
  // be read.
  if (!retornoSincrono_.LerXml("retEnviNFe")) retornoSincrono_.LerXml("retConsReciNFe");
  const TRetConsSitNFe& resposta = retornoSincrono_;
  const TProcNFe& protocolo = resposta.protNFe;
  // A receipt that is no receipt, or a protocol of a note not in the batch: nothing of the
  // answer is taken.
  if (!resposta.nRec.empty()) ParteDeNomeNumerica(resposta.nRec, kDigitosRecibo);
  // A note that is in the list but was not part of this batch is treated as not found. The search
  // and the refusal below come before the first result field is assigned.
  NotaFiscal* notaDoProtocolo =
      protocolo.chNFe.empty() ? nullptr : notaDaChave(notas_, protocolo.chNFe);
  if (notaDoProtocolo != nullptr &&
      std::find(lote_.begin(), lote_.end(), notaDoProtocolo) == lote_.end())
    notaDoProtocolo = nullptr;
  if (resposta.cStat == 104 && !protocolo.chNFe.empty() && notaDoProtocolo == nullptr)
    RecusarOutraNFe(protocolo.chNFe);
  versao = resposta.versao;
  TpAmb = resposta.tpAmb;
  verAplic = resposta.verAplic;
  cUF = resposta.cUF;
  dhRecbto = resposta.dhRecbto;
  Recibo = resposta.nRec;
  // The protocol's verdict outranks the batch's: a batch with 104 and a protocol with 100 gives
  // cStat 100. Without a protocol status or reason, that of the batch is shown.
  cStat = protocolo.cStat > 0 ? protocolo.cStat : resposta.cStat;
  xMotivo = !protocolo.xMotivo.empty() ? protocolo.xMotivo : resposta.xMotivo;
  Msg = xMotivo;

  if (resposta.cStat == 103) {
    // The authority chose to answer with a receipt: the batch is polled like an asynchronous one.
    if (!Recibo.empty()) pendentes.RegistrarRecibo(chaves, Recibo);
    // Without a receipt there is nothing to poll, so the result is false and the journal entries
    // stay.
    return !Recibo.empty();
  }
  if (resposta.cStat == 104 && notaDoProtocolo != nullptr) {
    // The single protocol is copied into the item type of the polled answers, so both routes
    // update a note through the same AplicarProtocoloNaNota.
    TProtDFeCollectionItem item;
    item.tpAmb = resposta.tpAmb;
    item.verAplic = resposta.verAplic;
    item.chDFe = protocolo.chNFe;
    item.dhRecbto = protocolo.dhRecbto;
    item.nProt = protocolo.nProt;
    item.digVal = protocolo.digVal;
    item.cStat = protocolo.cStat;
    item.xMotivo = protocolo.xMotivo;
    item.XMLprotDFe = resposta.XMLprotNFe;
    const std::string alertas = AplicarProtocoloNaNota(*notaDoProtocolo, item);
    if (!alertas.empty()) Msg += std::string(kQuebra) + alertas;
    // 204: the key is already known to the authority; its situation is asked by the caller.
    if (protocolo.cStat != 204) pendentes.Remover({notaDoProtocolo->NumID()});
    // The result follows the note's own status, so a processed batch, 104, whose note was rejected
    // gives false.
    return TFiscalNFe::CstatProcessado(protocolo.cStat);
  }
  // Another positive status settles the batch as a whole, so its entries go. With 104, 105 or no
  // status at all the outcome of the notes is unknown and the entries stay.
  if (resposta.cStat > 0 && resposta.cStat != 104 && resposta.cStat != 105)
    pendentes.Remover(chaves);
  return false;
}

std::string TNFeRecepcao::GerarPrefixoArquivo() {
  if (!leituraSincrona()) return trimText(Lote);
  // Besides giving the prefix, this switches ArqResp: "pro-rec" with the receipt number when there
  // is one, otherwise "pro-lot" with the batch number. The change lasts until ArqResp is set
  // again.
  if (!Recibo.empty()) {
    ArqResp = "pro-rec";
    return ParteDeNomeNumerica(Recibo, kDigitosRecibo);
  }
  ArqResp = "pro-lot";
  return trimText(Lote);
}

std::string TNFeRecepcao::GerarMsgLog() {
  // The two ways of reading fill different objects, so the log has to make the same choice as
  // TratarResposta.
  if (!leituraSincrona()) {
    return linha("Versão Layout", retorno_.versao) +
           linha("Ambiente", TipoAmbienteToStr(retorno_.tpAmb)) +
           linha("Versão Aplicativo", retorno_.verAplic) +
           linha("Status Código", std::to_string(retorno_.cStat)) +
           linha("Status Descrição", retorno_.xMotivo) + linha("UF", uf(retorno_.cUF)) +
           linha("Recibo", retorno_.infRec.nRec) +
           linha("Recebimento", dataOuVazio(retorno_.infRec.dhRecbto)) +
           linha("Tempo Médio", std::to_string(retorno_.infRec.tMed));
  }
  const TRetConsSitNFe& r = retornoSincrono_;
  return linha("Versão Layout", r.versao) + linha("Ambiente", TipoAmbienteToStr(r.tpAmb)) +
         linha("Versão Aplicativo", r.verAplic) +
         linha("Status Código", std::to_string(r.protNFe.cStat)) +
         linha("Status Descrição", r.protNFe.xMotivo) + linha("UF", uf(r.cUF)) +
         linha("dhRecbto", FormatDateTimePtBr(r.dhRecbto)) + linha("chNFe", r.chNfe);
}

// The query by receipt.

TNFeServicoRecibo::TNFeServicoRecibo(TFiscalNFe& owner, TNotasFiscais& notas)
    : TNFeWebService(owner), notas_(notas) {
  TNFeServicoRecibo::Clear();
}

// Recibo is an input and keeps its value, so the receipt survives a Clear. The base status is left
// to the derived classes, which each set their own.
void TNFeServicoRecibo::Clear() {
  TNFeWebService::Clear();
  FPLayout = LayNfeRetRecepcao;
  ArqEnv = "ped-rec";
  ArqResp = "pro-rec";
  versao.clear();
  verAplic.clear();
  cStat = 0;
  cUF = 0;
  xMotivo.clear();
  cMsg = 0;
  xMsg.clear();
  TpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  retorno_ = TRetConsReciDFe("NFe");
}

void TNFeServicoRecibo::DefinirURL() {
  // The version comes from the first note of the list and has to be set before
  // DefinirServicoEAction, which picks the service names by it.
  versaoDF_ = VersaoDoLote(primeiraNota(notas_));
  TpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  DefinirURLDoLote(primeiraNota(notas_), versaoDF_, LayNfeRetAutorizacao, LayNfeRetRecepcao);
}

void TNFeServicoRecibo::DefinirServicoEAction() {
  servicoRetorno(FPLayout, versaoDF_, GerarPrefixoServico(), Servico, SoapAction);
}

void TNFeServicoRecibo::DefinirDadosMsg() {
  TConsReciDFe pedido(VersaoServico, namespaceNFe(), "NFe");
  AplicarOpcoesGerador(pedido.Gerador.Opcoes);
  pedido.tpAmb = TpAmb;
  pedido.nRec = trimText(Recibo);
  pedido.GerarXML();
  DadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// Shared by both receipt queries: it parses and copies, and leaves the verdict to the caller. Each
// call replaces retorno_, so after several polls only the last answer's protocols remain.
void TNFeServicoRecibo::LerResposta() {
  LerRetornoWS(kResultadosRetorno);
  retorno_ = TRetConsReciDFe("NFe");
  retorno_.Leitor.Arquivo = RetWS;
  retorno_.LerXML();
  versao = retorno_.versao;
  TpAmb = retorno_.tpAmb;
  verAplic = retorno_.verAplic;
  cStat = retorno_.cStat;
  cUF = retorno_.cUF;
  xMotivo = retorno_.xMotivo;
  cMsg = retorno_.cMsg;
  xMsg = retorno_.xMsg;
  Msg = xMotivo;
}

// Batch result.

TNFeRetRecepcao::TNFeRetRecepcao(TFiscalNFe& owner, TNotasFiscais& notas)
    : TNFeServicoRecibo(owner, notas) {
  TNFeRetRecepcao::Clear();
}

// The order matters: the loop needs the previous retorno_, which the base Clear replaces. On
// construction the list of protocols is still empty and the loop does nothing.
void TNFeRetRecepcao::Clear() {
  // The notes named by the previous answer's protocols lose that protocol.
  for (int i = 0; i < retorno_.ProtDFe.Count(); ++i) {
    NotaFiscal* nota = notaDaChave(notas_, retorno_.ProtDFe.Items(i).chDFe);
    if (nota == nullptr) continue;
    TProcNFe& proc = nota->NFe().procNFe;
    proc.verAplic.clear();
    proc.chNFe.clear();
    proc.nProt.clear();
    proc.digVal.clear();
    proc.xMotivo.clear();
    proc.dhRecbto = {};
    proc.cStat = 0;
    proc.XML_prot.clear();
  }
  TNFeServicoRecibo::Clear();
  FPStatus = stNFeRetRecepcao;
}

void TNFeRetRecepcao::InicializarServico() {
  // Set here as well as in DefinirURL, because the header choice below already needs it.
  versaoDF_ = VersaoDoLote(primeiraNota(notas_));
  TNFeWebService::InicializarServico();
  if (versaoDF_ < ve400)
    HeaderElement = FOldHeaderElement;
  else
    HeaderElement.clear();
}

bool TNFeRetRecepcao::TratarResposta() {
  LerResposta();
  // True means "still processing" here, not success: Executar uses it as the condition to ask
  // again.
  return cStat == 105;
}

void TNFeRetRecepcao::FinalizarServico() {
  // Executar sets the status back once the polling is over.
  RestaurarSSLECabecalho();
}

// Waits once, asks, and repeats while the answer is 105 and attempts remain. The first query is
// not counted, so with Tentativas at 5 there are at most six. True means that at least one note in
// the list is confirmed.
bool TNFeRetRecepcao::Executar() {
  // A destructor sets the idle status, so it is restored on each way out, including an exception
  // during polling. FinalizarServico runs per query and therefore leaves the status alone.
  struct Ocioso {
    TFiscalNFe& nfe;
    ~Ocioso() { nfe.SetStatus(stIdle); }
  } ocioso{FPFiscalNFe};
  FPFiscalNFe.SetStatus(stNFeRetRecepcao);
  TWebServicesConf& webServices = FPConfiguracoesNFe.WebServices();
  const Sleeper& espera = FPFiscalNFe.Espera();
  espera.sleep(std::chrono::milliseconds(webServices.AguardarConsultaRet));
  // At least one second lies between queries: a configured 200 becomes 1000, and 3000 stays.
  const auto intervalo =
      std::chrono::milliseconds(std::max(1000u, webServices.IntervaloTentativas()));
  bool emProcessamento = TDFeWebService::Executar();
  int tentativas = 0;
  while (emProcessamento && tentativas < webServices.Tentativas()) {
    ++tentativas;
    espera.sleep(intervalo);
    emProcessamento = TDFeWebService::Executar();
  }
  // Covers both running out of attempts with 105 and a refusal. The test must come before the
  // protocols are applied, since that step overwrites cStat with the first protocol's status.
  if (cStat != 104) return false;
  return AplicarProtocolosNasNotas();
}

bool TNFeRetRecepcao::AplicarProtocolosNasNotas() {
  // A provisional message, which stands only if no unconfirmed notes are found below.
  if (retorno_.ProtDFe.Count() > 0) Msg = xMotivo = retorno_.ProtDFe.Items(0).xMotivo;
  std::string alertas;
  TEnviosPendentes pendentes = diario(FPFiscalNFe);
  for (int i = 0; i < retorno_.ProtDFe.Count(); ++i) {
    const TProtDFeCollectionItem& protocolo = retorno_.ProtDFe.Items(i);
    NotaFiscal* nota = notaDaChave(notas_, protocolo.chDFe);
    // A protocol for a note outside the list is ignored and its journal entry stays.
    if (nota == nullptr) continue;
    alertas += AplicarProtocoloNaNota(*nota, protocolo);
    // 204: the key is already known to the authority; its situation is asked by the caller.
    if (protocolo.cStat != 204) pendentes.Remover({nota->NumID()});
  }

  bool algumaConfirmada = false;
  std::string naoConfirmadas;
  // Goes through the whole list and not just the notes answered, so a note without a protocol is
  // reported too. Note 15 with status 204 gives a line that begins "15->204-", followed by its
  // message.
  for (int i = 0; i < notas_.Count(); ++i) {
    const NotaFiscal& nota = notas_.Items(i);
    if (nota.Confirmada()) {
      algumaConfirmada = true;
      continue;
    }
    naoConfirmadas += std::to_string(nota.NFe().Ide.nNF) + "->" + std::to_string(nota.cStat()) +
                      "-" + nota.Msg() + std::string(kQuebra);
  }
  if (!naoConfirmadas.empty())
    Msg = "Nota(s) não confirmadas:" + std::string(kQuebra) + naoConfirmadas;
  if (retorno_.ProtDFe.Count() > 0) {
    const TProtDFeCollectionItem& primeiro = retorno_.ProtDFe.Items(0);
    // The summary fields describe the first protocol alone; with several notes, the status of each
    // has to be read from the note itself.
    ChaveNFe = primeiro.chDFe;
    Protocolo = primeiro.nProt;
    cStat = primeiro.cStat;
  }
  // Added last, because the list of unconfirmed notes replaces Msg instead of extending it.
  if (!alertas.empty()) Msg += std::string(kQuebra) + alertas;
  // One confirmed note is enough for true, so the others may still have been rejected; Msg then
  // lists them.
  return algumaConfirmada;
}

std::string TNFeRetRecepcao::GerarPrefixoArquivo() {
  return ParteDeNomeNumerica(trimText(Recibo), kDigitosRecibo);
}

std::string TNFeRetRecepcao::GerarMsgLog() {
  return logRecibo(retorno_, true);
}

// Receipt.

TNFeRecibo::TNFeRecibo(TFiscalNFe& owner, TNotasFiscais& notas) : TNFeServicoRecibo(owner, notas) {
  TNFeRecibo::Clear();
}

void TNFeRecibo::Clear() {
  TNFeServicoRecibo::Clear();
  FPStatus = stNFeRecibo;
}

bool TNFeRecibo::TratarResposta() {
  LerResposta();
  // Here 104 is success at once: there is no polling, and the protocols stay in the answer without
  // being applied to the notes.
  return cStat == 104;
}

std::string TNFeRecibo::GerarMsgLog() {
  // Leaves out the cMsg and xMsg lines that the batch result logs.
  return logRecibo(retorno_, false);
}

}  // namespace fiscal
