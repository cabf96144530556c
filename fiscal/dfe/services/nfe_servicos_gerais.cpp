// Register query, CSC administration, distribution and the generic send.

#include "fiscal/dfe/services/nfe_servicos_gerais.h"

#include <cstdio>
#include <filesystem>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/xml/leitor.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/messages/nfe_pedidos.h"
#include "fiscal/dfe/messages/xml_resposta.h"

namespace fiscal {

namespace {

namespace fs = std::filesystem;

// Fills in, for four services, the steps shared through the TNFeWebService base: address, service
// name with SOAP action, request body, and reading of the answer. In each class the Definir
// methods turn the public inputs into URL, Servico, SoapAction and DadosMsg, and TratarResposta
// turns the reply into RetWS, a parsed retorno_ and Msg, its result telling whether the status
// counts as success. The generic send differs: it takes address, action and body from the caller
// and parses no status. Distribution goes furthest, since reading its answer also names and stores
// the documents received.
constexpr std::string_view kQuebra = "\r\n";
constexpr std::string_view kNFeNamespaceAttribute = R"(xmlns="http://www.portalfiscal.inf.br/nfe")";

std::string linha(std::string_view rotulo, std::string_view valor) {
  return std::string(rotulo) + ": " + std::string(valor) + " " + std::string(kQuebra);
}

// Builds the fixed text of the GerarMsgErro overrides, which leave the exception's own message
// out.
std::string inoperante(std::string_view servico) {
  return std::string(servico) + std::string(kQuebra) + "- Inativo ou Inoperante tente novamente.";
}

std::string dataHora(DateTime valor) {
  return valor.isEmpty() ? std::string() : FormatDateTimePtBr(valor);
}

// Pads to at least two digits without cutting longer numbers: 1 gives "01" and 123 gives "123".
// Sixteen bytes hold any 32-bit int with its sign.
std::string duasCasas(int valor) {
  char texto[16];
  std::snprintf(texto, sizeof texto, "%.2d", valor);
  return texto;
}

}  // namespace

// Register query.

TNFeConsultaCadastro::TNFeConsultaCadastro(TFiscalNFe& owner) : TNFeWebService(owner) {
  TNFeConsultaCadastro::Clear();
}

// Resets the outputs and the file name parts, while UF and the three identifiers keep their values
// for the next query. The qualified call in the constructor names the version that runs there.
void TNFeConsultaCadastro::Clear() {
  TNFeWebService::Clear();
  FPStatus = stNFeCadastro;
  FPLayout = LayNfeCadastro;
  ArqEnv = "ped-cad";
  ArqResp = "cad";
  versao.clear();
  verAplic.clear();
  cStat = 0;
  xMotivo.clear();
  DhCons = {};
  cUF = FPConfiguracoesNFe.WebServices().UFCodigo();
  retorno_ = TRetConsCad();
}

// An empty value clears just this field, so SetCNPJ with a number followed by SetIE("") still
// queries by the CNPJ. With non-empty values the last setter called wins; SetCNPJ and SetCPF
// follow the same rule.
void TNFeConsultaCadastro::SetIE(std::string_view valor) {
  ie_ = valor;
  if (ie_.empty()) return;
  cnpj_.clear();
  cpf_.clear();
}

void TNFeConsultaCadastro::SetCNPJ(std::string_view valor) {
  cnpj_ = valor;
  if (cnpj_.empty()) return;
  ie_.clear();
  cpf_.clear();
}

void TNFeConsultaCadastro::SetCPF(std::string_view valor) {
  cpf_ = valor;
  if (cpf_.empty()) return;
  ie_.clear();
  cnpj_.clear();
}

// The version test is an equality, so a layout above 4.00 would not match, while the state
// compares without regard to case: "mt" counts as "MT".
bool TNFeConsultaCadastro::corpoMT() const {
  return FPConfiguracoesNFe.Geral().VersaoDF == ve400 && upperAscii(UF) == "MT";
}

void TNFeConsultaCadastro::InicializarServico() {
  TNFeWebService::InicializarServico();
  // The element name is kept before it may change, because FinalizarServico puts it back;
  // otherwise a later query for another state would still go out under "consultaCadastro".
  oldBodyElement_ = BodyElement;
  if (corpoMT()) BodyElement = "consultaCadastro";
}

void TNFeConsultaCadastro::FinalizarServico() {
  TNFeWebService::FinalizarServico();
  BodyElement = oldBodyElement_;
}

void TNFeConsultaCadastro::DefinirURL() {
  // The configured state is written into the public UF, so it stays there for later calls. The
  // address is then looked up for the state being queried, which may differ from the configured
  // one.
  if (UF.empty()) UF = FPConfiguracoesNFe.WebServices().UF();
  LerServicoDoLayout(FPDFeOwner.GetNomeModeloDFe(), UF, FPConfiguracoesNFe.WebServices().Ambiente,
                     VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF));
}

void TNFeConsultaCadastro::DefinirServicoEAction() {
  const std::string prefixo = GerarPrefixoServico();
  if (FPConfiguracoesNFe.Geral().VersaoDF >= ve400) {
    // From 4.00 on, names that are already set are kept and just the empty ones are built here;
    // the action is derived from Servico, so Servico has to come first. Below 4.00 both are
    // overwritten.
    if (Servico.empty()) Servico = prefixo + "CadConsultaCadastro4";
    if (SoapAction.empty()) SoapAction = Servico + "/consultaCadastro";
  } else {
    Servico = prefixo + "CadConsultaCadastro2";
    SoapAction = Servico;
  }
}

std::string TNFeConsultaCadastro::GerarUFSoap() {
  // Sends the code of the queried state rather than the configured one: UF "SP" gives
  // <cUF>35</cUF>.
  return "<cUF>" + std::to_string(UFToCodigoIBGE(UF)) + "</cUF>";
}

void TNFeConsultaCadastro::DefinirDadosMsg() {
  TConsCad pedido;
  AplicarOpcoesGerador(pedido.Gerador.Opcoes);
  pedido.UF = UF;
  pedido.IE = ie_;
  pedido.CNPJ = cnpj_;
  pedido.CPF = cpf_;
  pedido.Versao = VersaoServico;
  pedido.GerarXML();
  DadosMsg = pedido.Gerador.ArquivoFormatoXML;
  if (corpoMT()) DadosMsg = "<nfeDadosMsg>" + DadosMsg + "</nfeDadosMsg>";
}

bool TNFeConsultaCadastro::TratarResposta() {
  LerRetornoWS({"consultaCadastro2Result", "nfeResultMsg", "consultaCadastro4Result"});
  // A fresh object keeps entries of an earlier answer from mixing with this one. LerRetornoWS has
  // to run before it, because the parser reads RetWS.
  retorno_ = TRetConsCad();
  retorno_.Leitor.Arquivo = RetWS;
  retorno_.LerXML();
  versao = retorno_.versao;
  verAplic = retorno_.verAplic;
  cStat = retorno_.cStat;
  xMotivo = retorno_.xMotivo;
  DhCons = retorno_.dhCons;
  cUF = retorno_.cUF;
  Msg = xMotivo;
  return cStat == 111 || cStat == 112;
}

std::string TNFeConsultaCadastro::GerarMsgLog() {
  // Reads retorno_, so the lines describe an answer only once TratarResposta has parsed it.
  return linha("Versão Layout", retorno_.versao) + linha("Versão Aplicativo", retorno_.verAplic) +
         linha("Status Código", std::to_string(retorno_.cStat)) +
         linha("Status Descrição", retorno_.xMotivo) + linha("UF", CodigoIBGEToUF(retorno_.cUF)) +
         linha("Consulta", FormatDateTimePtBr(retorno_.dhCons));
}

// CSC administration.

TAdministrarCSCNFCe::TAdministrarCSCNFCe(TFiscalNFe& owner) : TNFeWebService(owner) {
  TAdministrarCSCNFCe::Clear();
}

void TAdministrarCSCNFCe::Clear() {
  TNFeWebService::Clear();
  FPStatus = stAdmCSCNFCe;
  FPLayout = LayAdministrarCSCNFCe;
  ArqEnv = "ped-csc";
  ArqResp = "csc";
  retorno_ = TRetAdmCSCNFCe();
}

void TAdministrarCSCNFCe::DefinirServicoEAction() {
  // Both names are rebuilt on each call whatever the layout version, replacing earlier values.
  Servico = GerarPrefixoServico() + "CscNFCe";
  SoapAction = Servico + "/admCscNFCe";
}

void TAdministrarCSCNFCe::DefinirDadosMsg() {
  TAdmCSCNFCe pedido;
  AplicarOpcoesGerador(pedido.Gerador.Opcoes);
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  // The inputs are copied as they stand; which of them the chosen indOP needs is not checked here.
  pedido.raizCNPJ = RaizCNPJ;
  pedido.indOP = indOP;
  pedido.idCsc = idCsc;
  pedido.codigoCsc = codigoCsc;
  pedido.Versao = VersaoServico;
  pedido.GerarXML();
  DadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

bool TAdministrarCSCNFCe::TratarResposta() {
  LerRetornoWS({"cscNFCeResult", "nfeResultMsg"});
  retorno_ = TRetAdmCSCNFCe();
  retorno_.Leitor.Arquivo = RetWS;
  retorno_.LerXml();
  Msg = retorno_.xMotivo;
  // Both ends count: 150 and 153 are successes, 149 and 154 are not.
  return retorno_.cStat >= 150 && retorno_.cStat <= 153;
}

std::string TAdministrarCSCNFCe::GerarMsgLog() {
  return linha("Versão Layout", retorno_.versao) +
         linha("Ambiente", TipoAmbienteToStr(retorno_.tpAmb)) +
         linha("Status Código", std::to_string(retorno_.cStat)) +
         linha("Status Descrição", retorno_.xMotivo);
}

std::string TAdministrarCSCNFCe::GerarMsgErro(const std::exception& /*error*/) {
  return inoperante("WebService Administrar CSC da NFC-e:");
}

// Distribution.

TDistribuicaoDFe::TDistribuicaoDFe(TFiscalNFe& owner) : TNFeWebService(owner) {
  TDistribuicaoDFe::Clear();
}

void TDistribuicaoDFe::Clear() {
  TNFeWebService::Clear();
  FPStatus = stDistDFeInt;
  FPLayout = LayDistDFeInt;
  ArqEnv = "con-dist-dfe";
  ArqResp = "dist-dfe";
  BodyElement = "nfeDistDFeInteresse";
  HeaderElement.clear();
  // The answer object is rebuilt with "NFe", as in TratarResposta. ListaArqs is emptied here,
  // while guardar just appends to it.
  retorno_ = TRetDistDFeInt("NFe");
  NomeArq.clear();
  ListaArqs.clear();
}

void TDistribuicaoDFe::DefinirURL() {
  // The lookup uses "AN" in place of a state, so the configured state has no influence on the
  // address.
  LerServicoDoLayout(FPDFeOwner.GetNomeModeloDFe(), "AN", FPConfiguracoesNFe.WebServices().Ambiente,
                     VersaoDFToDbl(FPConfiguracoesNFe.Geral().VersaoDF));
}

void TDistribuicaoDFe::DefinirServicoEAction() {
  Servico = GerarPrefixoServico() + "NFeDistribuicaoDFe";
  SoapAction = Servico + "/nfeDistDFeInteresse";
}

void TDistribuicaoDFe::DefinirDadosMsg() {
  TDistDFeInt pedido(VersaoServico, kNFeNamespaceAttribute, "nfeDadosMsg", "consChNFe", "chNFe",
                     true);
  AplicarOpcoesGerador(pedido.Gerador.Opcoes);
  pedido.tpAmb = FPConfiguracoesNFe.WebServices().Ambiente;
  pedido.cUFAutor = cUFAutor;
  pedido.CNPJCPF = CNPJCPF;
  // The three search values are trimmed, so one made of blanks alone reaches the request as empty
  // and does not count as given.
  pedido.ultNSU = trimText(ultNSU);
  pedido.NSU = trimText(NSU);
  pedido.Chave = trimText(chNFe);
  pedido.GerarXML();
  DadosMsg = pedido.Gerador.ArquivoFormatoXML;
}

// Works in three steps: make a name from the document's kind, record it, then choose a folder and
// write. An empty answer means "not refused", which also covers documents that the configuration
// says not to save.
std::string TDistribuicaoDFe::guardar(TdocZipCollectionItem& item) {
  // Gives the key back when it is valid and an empty string otherwise, so a malformed key ends as
  // an empty name and a refusal.
  const auto chave = [](const std::string& valor) {
    return ChaveAcessoValida(valor) ? valor : std::string();
  };
  std::string nome;
  bool evento = false;
  switch (item.schema) {
    case schresNFe:
      if (!chave(item.resDFe.chDFe).empty()) nome = item.resDFe.chDFe + "-resNFe.xml";
      break;
    case schresEvento: {
      // The type must come down to exactly six digits. Type 210210 with sequence 1 gives "210210",
      // the key, "01" and then the suffix; a negative sequence leaves the name empty.
      const std::string tipo = KeepDigits(TpEventoToStr(item.resEvento.tpEvento));
      if (tipo.size() == 6 && !chave(item.resEvento.chDFe).empty() &&
          item.resEvento.nSeqEvento >= 0)
        nome = tipo + item.resEvento.chDFe + duasCasas(item.resEvento.nSeqEvento) +
               "-resEventoNFe.xml";
      evento = true;
      break;
    }
    case schprocNFe:
      if (!chave(item.resDFe.chDFe).empty()) nome = item.resDFe.chDFe + "-nfe.xml";
      break;
    case schprocEventoNFe:
      if (!KeepDigits(item.procEvento.Id).empty())
        nome = KeepDigits(item.procEvento.Id) + "-procEventoNFe.xml";
      evento = true;
      break;
    default:
      return {};  // a document of another kind has no name here
  }
  if (nome.empty()) return "nome de arquivo inválido (chave ou identificador do documento)";
  // The name is recorded before the save settings are looked at, so NomeArq and ListaArqs are
  // filled even when nothing is written.
  NomeArq = nome;
  ListaArqs.push_back(nome);

  TArquivosConfNFe& arquivos = FPConfiguracoesNFe.Arquivos();
  // Events need both switches, other documents just Salvar. Stopping here is no refusal, hence the
  // empty answer.
  if (!arquivos.Salvar || (evento && !arquivos.SalvarEvento)) return {};
  DateTime data = Agora();
  // With EmissaoPathNFe the folder follows the document's own date, the first non-empty one of the
  // three below; without it, the current date.
  if (arquivos.EmissaoPathNFe) {
    data = item.resDFe.dhEmi;
    if (data.isEmpty()) data = item.resEvento.dhEvento;
    if (data.isEmpty()) data = item.procEvento.dhEvento;
  }
  std::string pasta;
  if (item.schema == schresEvento)
    pasta = arquivos.GetPathEvento(item.resEvento.tpEvento, item.resEvento.CNPJCPF, data);
  else if (item.schema == schprocEventoNFe)
    pasta = arquivos.GetPathEvento(item.procEvento.tpEvento, item.procEvento.CNPJ, data);
  else
    pasta = arquivos.GetPathDownload(item.resDFe.xNome, item.resDFe.CNPJCPF, data);

  std::error_code erro;
  const fs::path base = fs::weakly_canonical(fs::absolute(pasta), erro);
  // Resolving ".." and links before comparing means that a name leading to another folder ends up
  // with a different parent and is refused.
  const fs::path destino = fs::weakly_canonical(base / nome, erro);
  if (erro || destino.parent_path() != base) return "caminho fora da pasta de destino: " + nome;
  FPDFeOwner.Gravar(nome, item.XML, base.string() + "/", true);
  return {};
}

bool TDistribuicaoDFe::TratarResposta() {
  LerRetornoWS({"nfeDistDFeInteresseResult", "nfeResultMsg"});
  retorno_ = TRetDistDFeInt("NFe");
  retorno_.Leitor.Arquivo = RetWS;
  retorno_.LerXml();

  std::string recusados;
  // Each document is judged on its own: a reason is collected and the loop goes on, so one bad
  // entry does not stop the rest. An entry with neither error nor XML is passed over silently.
  for (int i = 0; i < retorno_.docZip.Count(); ++i) {
    TdocZipCollectionItem& item = retorno_.docZip.Items(i);
    // Emptied per entry, so a document that gets no name does not show the name of the one before
    // it.
    NomeArq.clear();
    std::string motivo = item.Erro;
    if (motivo.empty() && item.XML.empty()) continue;
    if (motivo.empty()) motivo = guardar(item);
    if (!motivo.empty())
      recusados += "Documento NSU " + item.NSU + " recusado: " + motivo + std::string(kQuebra);
  }
  Msg = retorno_.xMotivo;
  if (!recusados.empty()) {
    FazerLog(recusados, false);
    Msg += std::string(kQuebra) + recusados;
  }
  // Depends on the service status alone. The result can be true although documents were refused,
  // so a caller has to read Msg to learn of them.
  return retorno_.cStat == 137 || retorno_.cStat == 138;
}

std::string TDistribuicaoDFe::GerarMsgLog() {
  // The answer's date goes through dataHora, which prints nothing for an empty date.
  return linha("Versão Layout", retorno_.versao) +
         linha("Ambiente", TipoAmbienteToStr(retorno_.tpAmb)) +
         linha("Versão Aplicativo", retorno_.verAplic) +
         linha("Status Código", std::to_string(retorno_.cStat)) +
         linha("Status Descrição", retorno_.xMotivo) +
         linha("Resposta", dataHora(retorno_.dhResp)) + linha("Último NSU", retorno_.ultNSU) +
         linha("Máximo NSU", retorno_.maxNSU);
}

std::string TDistribuicaoDFe::GerarMsgErro(const std::exception& /*error*/) {
  return inoperante("WebService Distribuição de DFe:");
}

// Generic send.

TNFeEnvioWebService::TNFeEnvioWebService(TFiscalNFe& owner) : TNFeWebService(owner) {
  TNFeEnvioWebService::Clear();
}

void TNFeEnvioWebService::Clear() {
  TNFeWebService::Clear();
  FPStatus = stEnvioWebService;
  Versao.clear();
}

void TNFeEnvioWebService::DefinirURL() {
  // Takes the caller's address directly, with no lookup by layout, state or environment.
  URL = URLEnvio;
}

void TNFeEnvioWebService::DefinirServicoEAction() {
  SoapAction = SoapActionEnvio;
  // Servico repeats the action, which is also how GerarMsgErro comes to name it.
  Servico = SoapActionEnvio;
}

void TNFeEnvioWebService::DefinirDadosMsg() {
  TLeitor leitor;
  leitor.Arquivo = XMLEnvio;
  // The whole text serves as the search group, so the attribute is looked for throughout the XML
  // and not inside one element.
  leitor.Grupo = XMLEnvio;
  Versao = leitor.rAtributo("versao");
  DadosMsg = XMLEnvio;
}

std::string TNFeEnvioWebService::GerarVersaoDadosSoap() {
  // Depends on Versao, which DefinirDadosMsg reads from the XML; before that it is empty after a
  // Clear.
  return "<versaoDados>" + Versao + "</versaoDados>";
}

bool TNFeEnvioWebService::TratarResposta() {
  const XmlResposta resposta(RetornoWS);
  // The node belongs to the parsed answer, so it may be used only while resposta lives. Without a
  // Body, RetWS becomes empty and VerificarRetornoVazio deals with that.
  const xmlNode* corpo = resposta.PrimeiroDe({"Body"});
  RetWS = corpo == nullptr ? std::string() : trimText(resposta.Conteudo(corpo));
  VerificarRetornoVazio();
  // No status code of the answer is interpreted; the caller has to read RetWS to learn the
  // outcome.
  return true;
}

std::string TNFeEnvioWebService::GerarMsgErro(const std::exception& /*error*/) {
  return inoperante("WebService: " + Servico);
}

}  // namespace fiscal
