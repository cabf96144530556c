// Protocol query of one key and voiding of a number range.

#include <filesystem>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/nfe_pedidos.h"
#include "fiscal/dfe/messages/xml_resposta.h"
#include "fiscal/dfe/services/envios_pendentes.h"
#include "fiscal/dfe/services/nfe_servicos.h"

namespace fiscal {

namespace {

// Carries out two exchanges with the authority: the situation query of one access key and the
// voiding of a number range. Both fill in the steps of TNFeWebService, passing state between them
// in fields such as Servico, DadosMsg, VersaoServico and RetWS, so the address is settled before
// the message is written and the answer is read last. The query checks that the answer speaks of
// its own key, picks the protocol that describes the note, then updates the loaded note and the
// send journal. The voiding signs its request and, once accepted, joins request and answer into
// one document. Its ID, known once the request is written, names the files it saves and later
// looks for.
constexpr std::string_view kQuebra = "\r\n";

// One log line, ended by a space and CR LF: linha("UF", "SP") gives "UF: SP " and the break. An
// empty value still leaves its label in the log.
std::string linha(std::string_view rotulo, std::string_view valor) {
  return std::string(rotulo) + ": " + std::string(valor) + " " + std::string(kQuebra);
}

// A relative folder is resolved against the process's current directory. The separator at the end
// lets callers append a file name directly, as ArquivoProcessado does.
std::string absoluta(const std::string& pasta) {
  return WithTrailingBackslash(std::filesystem::absolute(pasta).string());
}

}  // namespace

// Query.

TNFeConsulta::TNFeConsulta(TFiscalNFe& owner, TNotasFiscais& notas)
    : TNFeWebService(owner), notas_(notas) {
  TNFeConsulta::Clear();
}

// Resets the results only: nfeChave_ is an input and survives, so the same key can be queried
// again. TpAmb and cUF start from the configuration until DefinirURL replaces them with those of
// the query.
void TNFeConsulta::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeConsulta;
  FPLayout = LayNfeConsulta;
  ArqEnv = "ped-sit";
  ArqResp = "sit";
  verAplic.clear();
  cStat = 0;
  XMotivo.clear();
  Protocolo.clear();
  DhRecbto = {};
  versao.clear();
  RetNFeDFe.clear();
  TpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  protNFe = TProcNFe();
  retCancNFe = TRetCancNFe();
  procEventoNFe.Clear();
}

// The early return compares the raw text with the stored digits, so a key typed with spaces or
// dots goes through the filter and the check again, with the same result. When the check fails the
// exception leaves the previous key in place.
void TNFeConsulta::SetNFeChave(std::string_view valor) {
  if (valor == nfeChave_) return;
  const std::string digitos = KeepDigits(valor);
  if (!ChaveAcessoValida(digitos))
    throw EFiscalNFeException("Chave \"" + std::string(valor) + "\" inválida.");
  nfeChave_ = digitos;
}

void TNFeConsulta::DefinirURL() {
  // Positions 20 and 21 of the key hold the model, and the size test keeps substr within the text.
  // A key with "65" there selects the service of model 65; a model that cannot be read falls back
  // to "NFe".
  const CodeReading<TpcnModeloDF> modelo =
      StrToModeloDF(nfeChave_.size() >= 22 ? nfeChave_.substr(20, 2) : std::string());
  const std::string nomeModelo = modelo.ok ? ModeloDFToNome(modelo.value) : std::string("NFe");
  // The state comes from the key, not from the configuration, since the note may belong to another
  // state: a key starting with 35 gives cUF 35. Without a key it is 0.
  cUF = nfeChave_.size() >= 2 ? std::stoi(nfeChave_.substr(0, 2)) : 0;
  // The first note of the collection decides the environment, whether or not it is the note being
  // queried; the configured one serves only an empty collection.
  TpAmb = notas_.Count() > 0 ? notas_.Items(0).NFe().Ide.tpAmb
                             : FPConfiguracoesNFe.WebServices().Ambiente;
  // Emptied so that names left by a previous call cannot pass for those of this layout:
  // DefinirServicoEAction fills in a name from 4.00 on only where it finds none.
  Servico.clear();
  SoapAction.clear();
  LerServicoDoLayout(nomeModelo, SecaoDoEstado(cUF), TpAmb,
                     VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF));
}

void TNFeConsulta::DefinirServicoEAction() {
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  const std::string prefixo = GerarPrefixoServico();
  // From 4.00 on, names already present are kept and the defaults only fill gaps. Servico has to
  // be settled first because the default action is built from it. The older versions below
  // overwrite both names.
  if (geral.VersaoDF >= ve400) {
    if (Servico.empty()) Servico = prefixo + "NFeConsultaProtocolo4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeConsultaNF";
  } else if (FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && geral.ModeloDF() == moNFe &&
             geral.VersaoDF == ve310 && geral.FormaEmissao == teNormal) {
    Servico = prefixo + "NfeConsulta";
    SoapAction = Servico;
  } else {
    Servico = prefixo + "NfeConsulta2";
    SoapAction = Servico;
  }
}

std::string TNFeConsulta::GerarUFSoap() {
  return "<cUF>" + nfeChave_.substr(0, 2) + "</cUF>";
}

// Relies on TpAmb as DefinirURL left it, so that the request names the same environment as the
// address it goes to. The query is sent unsigned.
void TNFeConsulta::DefinirDadosMsg() {
  TConsSitNFe pedido;
  AplicarOpcoesGerador(pedido.Gerador.Opcoes);
  pedido.tpAmb = TpAmb;
  pedido.chNFe = nfeChave_;
  pedido.Versao = VersaoServico;
  pedido.GerarXML();
  DadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// Works in a fixed order: read the answer into a local object, refuse it if it names another key,
// copy the fields, choose the protocol, then update the note and the journal. The result depends
// on the status code alone, not on whether a note of that key is loaded.
bool TNFeConsulta::TratarResposta() {
  LerRetornoWS({"NfeConsultaNF2Result", "NfeConsultaNFResult", "nfeResultMsg"});
  TRetConsSitNFe resposta;
  resposta.Leitor.Arquivo = RetWS;
  resposta.LerXml();
  // An answer that names another note says nothing about this one.
  const auto outra = [&](const std::string& chave) {
    // An empty key is accepted, because an answer without a protocol or events has none to give.
    // Punctuation is dropped first since nfeChave_ holds digits only.
    return !chave.empty() && KeepDigits(chave) != nfeChave_;
  };
  if (outra(resposta.chNfe)) RecusarOutraNFe(resposta.chNfe);
  if (outra(resposta.protNFe.chNFe)) RecusarOutraNFe(resposta.protNFe.chNFe);
  for (int i = 0; i < resposta.procEventoNFe.Count(); ++i) {
    const TRetEventoNFe& evento = resposta.procEventoNFe.Items(i).RetEventoNFe;
    if (outra(evento.InfEvento.chNFe)) RecusarOutraNFe(evento.InfEvento.chNFe);
    for (int j = 0; j < evento.retEvento.Count(); ++j)
      if (outra(evento.retEvento.Items(j).chNFe)) RecusarOutraNFe(evento.retEvento.Items(j).chNFe);
  }
  versao = resposta.versao;
  TpAmb = resposta.tpAmb;
  verAplic = resposta.verAplic;
  cStat = resposta.cStat;
  XMotivo = resposta.xMotivo;
  cUF = resposta.cUF;
  Msg = XMotivo;

  bool encontrada = false;
  // An old-style cancellation is present when its status was filled in. It provides the protocol,
  // date and message unless a cancellation event below replaces them.
  if (resposta.retCancNFe.cStat >= 1) {
    retCancNFe = resposta.retCancNFe;
    Protocolo = retCancNFe.nProt;
    DhRecbto = retCancNFe.dhRecbto;
    Msg = resposta.xMotivo;
    encontrada = true;
  }
  // Taken even for a cancelled note: protNFe keeps the authorisation, while Protocolo may hold the
  // cancellation's number.
  protNFe.Assign(resposta.protNFe);
  if (resposta.procEventoNFe.Count() > 0) {
    procEventoNFe = resposta.procEventoNFe;
    // The last cancellation registered wins.
    for (int i = 0; i < procEventoNFe.Count(); ++i) {
      const TRetEventoNFe& evento = procEventoNFe.Items(i).RetEventoNFe;
      for (int j = 0; j < evento.retEvento.Count(); ++j) {
        const TRetInfEvento& registro = evento.retEvento.Items(j);
        // Other events, such as correction letters, do not change the situation. As each match
        // overwrites the one before, "last" means last in the order of the answer; dates are not
        // compared.
        if (registro.tpEvento != teCancelamento && registro.tpEvento != teCancSubst) continue;
        Protocolo = registro.nProt;
        DhRecbto = registro.dhRegEvento;
        Msg = registro.xMotivo;
        encontrada = true;
      }
    }
  }
  // The authorisation protocol describes the note only when no cancellation was found. Precedence
  // is therefore cancellation event, old-style cancellation, authorisation.
  if (!encontrada && !protNFe.nProt.empty()) {
    Protocolo = protNFe.nProt;
    DhRecbto = protNFe.dhRecbto;
    Msg = protNFe.xMotivo;
  }

  const bool resultado = TFiscalNFe::CstatProcessado(cStat) || TFiscalNFe::CstatCancelada(cStat);
  for (int i = 0; i < notas_.Count(); ++i) {
    NotaFiscal& nota = notas_.Items(i);
    if (nota.NumID() != nfeChave_) continue;
    // Throws when the digests disagree; the journal entry is then not removed, as that step comes
    // after this loop.
    atualizarNota(nota, resposta, resultado);
    break;
  }
  // The note's situation is known: a send of it that lost its answer is settled.
  if (resultado) TEnviosPendentes(FPConfiguracoesNFe.Arquivos().PathSalvar()).Remover({nfeChave_});
  return resultado;
}

// Needs Protocolo and DhRecbto already chosen by TratarResposta, because a cancelled note may take
// its protocol data from them.
void TNFeConsulta::atualizarNota(NotaFiscal& nota, const TRetConsSitNFe& resposta, bool resultado) {
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  const bool cancelada = TFiscalNFe::CstatCancelada(resposta.cStat);
  const bool autorizada = TFiscalNFe::CstatProcessado(resposta.protNFe.cStat);
  // Decides whether the note's protocol data is replaced. Example: answer 101 (cancelled) with
  // protocol 100 (authorised) and AtualizarXMLCancelado off: the second line gives false, the
  // third turns it back to true. It stays false only when the protocol itself is not an
  // authorisation or denial.
  bool atualizar = !resposta.XMLprotNFe.empty();
  if (cancelada && !geral.AtualizarXMLCancelado) atualizar = false;
  if (!atualizar && autorizada) atualizar = true;

  // Exact: a digest that differs in letter case is another digest.
  if (geral.ValidarDigest && !resposta.protNFe.digVal.empty() &&
      !nota.NFe().signature.DigestValue.empty() &&
      resposta.protNFe.digVal != nota.NFe().signature.DigestValue)
    throw EFiscalNFeException("DigestValue do documento " + nota.NumID() + " não confere.");

  // Reached only after the digest check, so a note that fails it keeps its protocol data
  // untouched. The status below is set even when nothing else is updated.
  TProcNFe& proc = nota.NFe().procNFe;
  proc.cStat = resposta.cStat;
  if (atualizar) {
    // The document becomes (or stays) the nfeProc of the authorisation; a signed note is never
    // written again, so a cancellation only changes the protocol data the note carries.
    if (autorizada && !resposta.XMLprotNFe.empty()) {
      // The returned warnings do not stop the update; they are added to the message on a new line.
      const std::string alertas = MontarNfeProc(nota, resposta.XMLprotNFe);
      if (!alertas.empty()) Msg += std::string(kQuebra) + alertas;
    }
    proc.tpAmb = resposta.protNFe.tpAmb;
    proc.verAplic = resposta.protNFe.verAplic;
    proc.chNFe = resposta.protNFe.chNFe;
    proc.dhRecbto = resposta.protNFe.dhRecbto;
    proc.nProt = resposta.protNFe.nProt;
    proc.digVal = resposta.protNFe.digVal;
    proc.cStat = resposta.protNFe.cStat;
    proc.xMotivo = resposta.protNFe.xMotivo;
    proc.Versao = resposta.protNFe.Versao.empty() ? VersaoServico : resposta.protNFe.Versao;
    // Runs after the copy above, which has just put the authorisation's status in place: 100
    // becomes 101 again. With AtualizarXMLCancelado on, number and date become the cancellation's;
    // with it off, they remain the authorisation's.
    if (cancelada) {
      proc.cStat = resposta.cStat;
      if (geral.AtualizarXMLCancelado) {
        proc.tpAmb = resposta.tpAmb;
        proc.verAplic = resposta.verAplic;
        proc.chNFe = resposta.chNfe;
        proc.dhRecbto = DhRecbto;
        proc.nProt = Protocolo;
        proc.xMotivo = resposta.xMotivo;
      }
    }
  }

  // Emptied first so that an answer without events leaves no document. The events are cut from
  // RetWS as text, from the first procEventoNFe up to the closing retConsSitNFe, which keeps them
  // exactly as received; without that closing tag the cut runs to the end. The note's part is the
  // content of its nfeProc, so it must come after MontarNfeProc.
  RetNFeDFe.clear();
  const std::size_t eventos = RetWS.find("<procEventoNFe");
  if (eventos != std::string::npos && resposta.procEventoNFe.Count() > 0) {
    const std::size_t fim = RetWS.find("</retConsSitNFe", eventos);
    const XmlResposta documento(nota.XMLOriginal());
    const std::string conteudo = documento.Conteudo(documento.Elemento("nfeProc"));
    RetNFeDFe = std::string(kUtf8Declaration) + "<NFeDFe><procNFe versao=\"" + versao + "\">" +
                conteudo + "</procNFe><procEventoNFe versao=\"" + versao + "\">" +
                RetWS.substr(eventos, fim == std::string::npos ? fim : fim - eventos) +
                "</procEventoNFe></NFeDFe>";
  }

  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  if (resultado && atualizar && arquivos.Salvar) {
    // EmissaoPathNFe files the note under its issue date; otherwise it goes under the day of the
    // query.
    const DateTime data = arquivos.EmissaoPathNFe ? nota.NFe().Ide.dEmi : Agora();
    const std::string pasta =
        absoluta(arquivos.GetPathNFe(data, nota.NFe().Emit.CNPJCPF, nota.NFe().Ide.modelo));
    if (!RetNFeDFe.empty()) FPDFeOwner.Gravar(nfeChave_ + "-NFeDFe.xml", RetNFeDFe, pasta, true);
    SalvarNotaProcessada(nota);
  }
}

std::string TNFeConsulta::GerarPrefixoArquivo() {
  return trimText(nfeChave_);
}

std::string TNFeConsulta::GerarMsgLog() {
  return linha("Versão Layout", versao) + linha("Identificador", nfeChave_) +
         linha("Ambiente", TipoAmbienteToStr(TpAmb)) + linha("Versão Aplicativo", verAplic) +
         linha("Status Código", std::to_string(cStat)) + linha("Status Descrição", XMotivo) +
         linha("UF", CodigoIBGEToUF(cUF)) + linha("Chave Acesso", nfeChave_) +
         linha("Recebimento", FormatDateTimePtBr(DhRecbto)) + linha("Protocolo", Protocolo) +
         linha("Digest Value", protNFe.digVal);
}

// Voiding.

TNFeInutilizacao::TNFeInutilizacao(TFiscalNFe& owner) : TNFeWebService(owner) {
  TNFeInutilizacao::Clear();
}

// The range, CNPJ and justification are inputs and are left as they are.
void TNFeInutilizacao::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeInutilizacao;
  FPLayout = LayNfeInutilizacao;
  ArqEnv = "ped-inu";
  ArqResp = "inu";
  verAplic.clear();
  cStat = 0;
  xMotivo.clear();
  versao.clear();
  dhRecbto = {};
  XML_ProcInutNFe.clear();
  TpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
}

// Length is counted in UTF-8 characters, not bytes: "numeração ruim" takes 16 bytes but has 14
// characters, so it is too short. Surrounding blanks do not count, as the text is trimmed first.
void TNFeInutilizacao::SetJustificativa(std::string_view valor) {
  const std::string texto = trimText(valor);
  if (texto.empty())
    GerarException(
        "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica");
  else if (utf8::length(texto) < 15)
    GerarException(
        "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no "
        "minimo 15 caracteres");
  justificativa_ = texto;
}

// An unknown model stops the call here instead of falling back as the query does. A range has no
// key to read from, so state and environment come from the configuration.
void TNFeInutilizacao::DefinirURL() {
  const CodeReading<TpcnModeloDF> modelo = StrToModeloDF(std::to_string(Modelo));
  if (!modelo.ok) throw EFiscalNFeException("Modelo Inválido: " + std::to_string(Modelo));
  TWebServicesConf& webServices = FPConfiguracoesNFe.WebServices();
  Servico.clear();
  SoapAction.clear();
  LerServicoDoLayout(ModeloDFToNome(modelo.value), webServices.UF(), webServices.Ambiente,
                     VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF));
}

// Same scheme as the query's, except that the special case below 4.00 also keeps a service name
// already read and builds its action from it. Both names depend on DefinirURL having emptied them
// first.
void TNFeInutilizacao::DefinirServicoEAction() {
  const TGeralConfNFe& geral = FPConfiguracoesNFe.Geral();
  const std::string prefixo = GerarPrefixoServico();
  if (geral.VersaoDF >= ve400) {
    if (Servico.empty()) Servico = prefixo + "NFeInutilizacao4";
    if (SoapAction.empty()) SoapAction = Servico + "/nfeInutilizacaoNF";
  } else if (FPConfiguracoesNFe.WebServices().UFCodigo() == 29 && Modelo == 55 &&
             geral.VersaoDF == ve310 && geral.FormaEmissao == teNormal) {
    if (Servico.empty()) Servico = prefixo + "NfeInutilizacao";
    SoapAction = Servico + "/NfeInutilizacao";
  } else {
    Servico = prefixo + "NfeInutilizacao2";
    SoapAction = Servico;
  }
}

void TNFeInutilizacao::DefinirDadosMsg() {
  TWebServicesConf& webServices = FPConfiguracoesNFe.WebServices();
  TinutNFe pedido;
  AplicarOpcoesGerador(pedido.Gerador.Opcoes);
  pedido.tpAmb = webServices.Ambiente;
  pedido.cUF = webServices.UFCodigo();
  pedido.ano = Ano;
  pedido.CNPJ = CNPJ;
  pedido.modelo = Modelo;
  pedido.serie = Serie;
  pedido.nNFIni = NumeroInicial;
  pedido.nNFFin = NumeroFinal;
  pedido.xJust = justificativa_;
  pedido.Versao = VersaoServico;
  pedido.GerarXML();
  AssinarMensagem(pedido.Gerador.ArquivoFormatoXML, "inutNFe", "infInut",
                  "Falha ao assinar Inutilização Nota Fiscal Eletrônica ");
  // The identifier exists only once the request has been generated. GerarPrefixoArquivo takes its
  // digits, so no file of this voiding can be named correctly before this line.
  ID = pedido.ID();
}

// The CNPJ takes part in the path only when the folders are separated by it.
std::string TNFeInutilizacao::pastaInutilizacao() {
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  return absoluta(arquivos.GetPathInu(arquivos.SepararPorCNPJ ? CNPJ : std::string()));
}

// Adds a copy in the voiding folder to whatever the base class saves. This copy follows
// Geral().Salvar, whereas the processed voiding follows Arquivos().Salvar, so either can be kept
// without the other.
void TNFeInutilizacao::SalvarRequisicao() {
  TNFeWebService::SalvarRequisicao();
  if (FPConfiguracoesNFe.Geral().Salvar)
    FPDFeOwner.Gravar(GerarPrefixoArquivo() + "-" + ArqEnv + ".xml", DadosMsg, pastaInutilizacao(),
                      true, TFiscalDFe::TGravacao::copia);
}

void TNFeInutilizacao::SalvarRetorno() {
  TNFeWebService::SalvarRetorno();
  if (FPConfiguracoesNFe.Geral().Salvar)
    FPDFeOwner.Gravar(GerarPrefixoArquivo() + "-" + ArqResp + ".xml", RetWS, pastaInutilizacao(),
                      true, TFiscalDFe::TGravacao::copia);
}

bool TNFeInutilizacao::TratarResposta() {
  LerRetornoWS({"nfeInutilizacaoNF2Result", "nfeInutilizacaoNFResult", "nfeResultMsg"});
  TRetInutNFe resposta;
  resposta.Leitor.Arquivo = RetWS;
  resposta.LerXml();
  versao = resposta.versao;
  TpAmb = resposta.tpAmb;
  verAplic = resposta.verAplic;
  cStat = resposta.cStat;
  xMotivo = resposta.xMotivo;
  cUF = resposta.cUF;
  dhRecbto = resposta.dhRecbto;
  Protocolo = resposta.nProt;
  Msg = xMotivo;
  // The fields above are filled for a refusal too, so the caller can read its status and reason.
  if (cStat != 102) return false;
  // Joins the signed request and the answer as text, because writing the request again could
  // change signed bytes. Its XML declaration is removed, since a document may carry one only at
  // its very start.
  XML_ProcInutNFe = std::string(kUtf8Declaration) + "<ProcInutNFe versao=\"" + VersaoServico +
                    "\" xmlns=\"" + std::string(kNFeNameSpaceURI) + "\">" +
                    StripXmlDeclaration(DadosMsg) + RetWS + "</ProcInutNFe>";
  NomeArquivo = ArquivoProcessado();
  if (FPConfiguracoesNFe.Arquivos().Salvar)
    FPDFeOwner.Gravar(GerarPrefixoArquivo() + "-procInutNFe.xml", XML_ProcInutNFe,
                      pastaInutilizacao(), true);
  return true;
}

// The file name must stay the same here, in TratarResposta and in ProcessadosGuardados, or saved
// voidings will no longer be found.
std::string TNFeInutilizacao::ArquivoProcessado() {
  return pastaInutilizacao() + GerarPrefixoArquivo() + "-procInutNFe.xml";
}

// Looks in the current folder first, then climbs above the dated folders and searches down for the
// same name. File system errors go into the error code, so a folder that cannot be read counts as
// holding nothing.
std::vector<std::string> TNFeInutilizacao::ProcessadosGuardados() {
  namespace fs = std::filesystem;
  const std::string nome = GerarPrefixoArquivo() + "-procInutNFe.xml";
  std::vector<std::string> achados;
  std::error_code erro;
  const std::string atual = ArquivoProcessado();
  if (fs::is_regular_file(atual, erro)) achados.push_back(atual);
  // The levels of date below the folder the dated folders share (year, month, day).
  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  // Year and month give 2 levels, year, month and day give 3, year alone gives 1. The day counts
  // only together with the month.
  int niveis = 0;
  if (arquivos.SepararPorAno || arquivos.SepararPorMes()) {
    niveis = 1;
    if (arquivos.SepararPorAno && arquivos.SepararPorMes()) ++niveis;
    if (arquivos.SepararPorMes() && arquivos.SepararPorDia()) ++niveis;
  }
  if (niveis == 0) return achados;
  fs::path raiz = fs::path(atual).parent_path();
  for (int i = 0; i < niveis; ++i)
    raiz = raiz.parent_path();
  if (raiz.empty() || !fs::is_directory(raiz, erro)) return achados;
  for (fs::recursive_directory_iterator
           it(raiz, fs::directory_options::skip_permission_denied, erro),
       fim;
       !erro && it != fim; it.increment(erro)) {
    // Entries directly in the root have depth 0, so with 2 levels a file in /a/b/c has depth 2,
    // equal to niveis. Folders at that depth are not entered, and files at other depths are passed
    // over, which keeps the search to the dated folders.
    if (it.depth() >= niveis) it.disable_recursion_pending();
    if (it.depth() != niveis || it->path().filename() != nome) continue;
    // The current file was added before the search and is left out here so that it is not listed
    // twice.
    if (it->is_regular_file(erro) && it->path().string() != atual)
      achados.push_back(it->path().string());
  }
  return achados;
}

// Empty until DefinirDadosMsg has set ID. The same ID always gives the same prefix, which is what
// lets ProcessadosGuardados recognise a repeated range.
std::string TNFeInutilizacao::GerarPrefixoArquivo() {
  return trimText(KeepDigits(ID));
}

std::string TNFeInutilizacao::GerarMsgLog() {
  return linha("Versão Layout", versao) + linha("Ambiente", TipoAmbienteToStr(TpAmb)) +
         linha("Versão Aplicativo", verAplic) + linha("Status Código", std::to_string(cStat)) +
         linha("Status Descrição", xMotivo) + linha("UF", CodigoIBGEToUF(cUF)) +
         linha("Recebimento", dhRecbto.isEmpty() ? std::string() : FormatDateTimePtBr(dhRecbto));
}

}  // namespace fiscal
