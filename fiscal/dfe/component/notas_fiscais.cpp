/*
 * Keeps the notes of the component and takes them from data to XML that is signed, validated,
 * saved, printed or mailed. A note holds its data beside two texts, the original and the signed
 * XML. Once it is sealed, by a signature or by being read as nfeProc, its XML is no longer
 * rewritten from the data. Validation and signature checks read the stored text, so a note to be
 * sent is signed first. The collection owns the notes, loads them from XML or INI text and runs
 * the batch operations over them in order.
 */
#include "fiscal/dfe/component/notas_fiscais.h"

#include <filesystem>
#include <iterator>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/xml/leitor.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/business_rules.h"
#include "fiscal/dfe/component/documentos_xml.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/report/danfe_report.h"
#include "fiscal/dfe/xml_sign_libxml2.h"
#include "fiscal/nfe/nfe_ini.h"

namespace fiscal {

namespace {

constexpr std::string_view kQuebra = "\r\n";

// Every line gets its break, the last one too; an empty list gives an empty text.
std::string linhas(const std::vector<std::string>& lista) {
  std::string texto;
  for (const std::string& linha : lista)
    texto += linha + std::string(kQuebra);
  return texto;
}

// The infNFeSupl group as the writer writes it, the URL escaped for XML.
std::string grupoInfNFeSupl(const TNFe& nfe) {
  // The CDATA section lets the address keep its "&" signs unescaped.
  std::string texto = "<infNFeSupl><qrCode><![CDATA[" + nfe.infNFeSupl.qrCode + "]]></qrCode>";
  if (nfe.infNFe.Versao() >= 4.00)
    texto += "<urlChave>" + ConvertXmlEntities(nfe.infNFeSupl.urlChave, false) + "</urlChave>";
  return texto + "</infNFeSupl>";
}

// Writes a text file as it stands (no XML declaration); a failure goes through the component's
// GerarException as "Erro ao salvar.", false when its log handler took it.
bool gravarTexto(TFiscalNFe& fiscalNFe, const std::string& arquivo, std::string_view texto) {
  try {
    WriteTextFile(arquivo, texto, false, false, true);
    return true;
  } catch (const std::exception& erro) {
    fiscalNFe.GerarException("Erro ao salvar.", &erro);
    return false;
  }
}

// Whether the root of `xml` is an NFe element without a prefix, seen without parsing it: past a
// byte order mark, a leading declaration and blanks, the first markup opens <NFe. False for any
// other start; a text that is not well-formed after such a start stays what it is all the same.
bool raizNFe(std::string_view xml) {
  // The three bytes are the UTF-8 byte order mark.
  if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
  if (xml.starts_with("<?xml")) {
    const auto fim = xml.find("?>");
    if (fim == std::string_view::npos) return false;
    xml.remove_prefix(fim + 2);
  }
  const auto inicio = xml.find_first_not_of(" \t\r\n");
  if (inicio == std::string_view::npos) return false;
  xml.remove_prefix(inicio);
  // The character after the name has to end it, so "<NFeX" does not pass; the size test comes
  // first because xml[4] is read.
  return xml.size() > 4 && xml.starts_with("<NFe") &&
         std::string_view(" \t\r\n>/").find(xml[4]) != std::string_view::npos;
}

}  // namespace

// The note.

NotaFiscal::NotaFiscal(TFiscalNFe& fiscalNFe)
    : fiscalNFe_(fiscalNFe), writer_(nfe_), reader_(nfe_) {
  // The configuration is copied into the data once, when the note is created. A later change of
  // model, layout, environment or emission form does not reach these fields.
  TConfiguracoesNFe& config = fiscalNFe_.Configuracoes();
  TIde& ide = nfe_.Ide;
  ide.modelo = config.Geral().ModeloDFCodigo();
  nfe_.infNFe.SetVersao(VersaoDFToDbl(config.Geral().VersaoDF));
  ide.tpNF = tnSaida;
  ide.indPag = ipVista;
  ide.verProc = "FiscalNFe";
  ide.tpAmb = config.WebServices().Ambiente;
  ide.tpEmis = config.Geral().FormaEmissao;
  if (fiscalNFe_.DANFE() != nullptr) ide.tpImp = fiscalNFe_.DANFE()->TipoDANFE();
  nfe_.Emit.EnderEmit.xPais = "BRASIL";
  nfe_.Emit.EnderEmit.cPais = 1058;
  nfe_.Emit.EnderEmit.nro = "SEM NUMERO";
  nfe_.Dest.EnderDest.xPais = "BRASIL";
  nfe_.Dest.EnderDest.cPais = 1058;
}

// Keeps the two texts in step: a signed XML becomes both, an unsigned one drops the former
// signature, so the data may be written again unless the text is an nfeProc.
void NotaFiscal::SetXMLOriginal(std::string_view xml) {
  xmlOriginal_ = EnsureUtf8Declaration(xml);
  if (fiscal::XMLAssinado(xmlOriginal_))
    xmlAssinado_ = xmlOriginal_;
  else
    xmlAssinado_.clear();
}

// Signs on demand, so the first call may throw whatever Assinar throws and may save a file.
const std::string& NotaFiscal::XMLAssinado() {
  if (xmlAssinado_.empty()) Assinar();
  return xmlAssinado_;
}

bool NotaFiscal::Confirmada() const {
  return TFiscalNFe::CstatConfirmada(cStat());
}

bool NotaFiscal::Processada() const {
  return TFiscalNFe::CstatProcessado(cStat());
}

bool NotaFiscal::Cancelada() const {
  return TFiscalNFe::CstatCancelada(cStat());
}

std::string NotaFiscal::NumID() const {
  return KeepDigits(nfe_.infNFe.ID);
}

// An nfeProc counts as sealed even when no signature was recognised in it, because its protocol
// belongs to exactly that text.
bool NotaFiscal::Selada() const {
  return !xmlAssinado_.empty() || xmlOriginal_.find("<nfeProc") != std::string::npos;
}

// Runs the writer over the data and, for an unsealed note, stores the result. The options are read
// from the configuration on every run, so changes there count from the next one.
void NotaFiscal::escrever(bool comTXT) {
  TConfiguracoesNFe& config = fiscalNFe_.Configuracoes();
  // Writing may change the ID; the old one is kept to notice that below.
  const std::string idAnterior = nfe_.infNFe.ID;
  TGeradorOpcoes& opcoes = writer_.Gerador.Opcoes;
  opcoes.FormatoAlerta = config.Geral().FormatoAlerta();
  opcoes.RetirarAcentos = config.Geral().RetirarAcentos;
  opcoes.RetirarEspacos = config.Geral().RetirarEspacos;
  opcoes.IdentarXML = config.Geral().IdentarXML;
  writer_.Opcoes.NormatizarMunicipios = config.Arquivos().NormatizarMunicipios;
  writer_.Opcoes.PathArquivoMunicipios = config.Arquivos().PathArquivoMunicipios;
  writer_.Opcoes.CamposFatObrigatorios = config.Geral().CamposFatObrigatorios;
  writer_.Opcoes.ForcarGerarTagRejeicao938 = config.Geral().ForcarGerarTagRejeicao938;
  // This time zone setting is global, not the note's own, so writing a note also changes it for
  // other code that reads it.
  TimeZoneConfGlobal().Assign(config.WebServices().TimeZoneConf);
  writer_.Opcoes.TimeZone = config.WebServices().TimeZoneConf;
  writer_.IdCSRT = config.RespTec().IdCSRT;
  writer_.CSRT = config.RespTec().CSRT;
  writer_.Opcoes.GerarTXTSimultaneamente = comTXT;
  writer_.GerarXml();
  // A sealed note gets here for its TXT: the writer has run, but the XML, file name and alerts
  // stay as they were.
  if (Selada()) return;

  SetXMLOriginal(writer_.Gerador.ArquivoFormatoXML);
  // The file name contains the key, so a new key needs a new name. The folder is kept and the name
  // is built again as key plus "-nfe.xml".
  if (!nomeArq_.empty() && nfe_.infNFe.ID != idAnterior) {
    const std::string pasta = std::filesystem::path(nomeArq_).parent_path().string();
    nomeArq_ = CalcularNomeArquivoCompleto({}, pasta);
  }
  alertas_ = linhas(writer_.Gerador.ListaDeAlertas);
}

std::string NotaFiscal::GerarXML() {
  if (Selada()) return xmlOriginal_;
  escrever(false);
  return xmlOriginal_;
}

// Runs the writer for sealed notes as well, since the note does not store its TXT form.
std::string NotaFiscal::GerarTXT() {
  escrever(true);
  return writer_.Gerador.ArquivoFormatoTXT;
}

// Leaves a sealed note with a matching digest alone, otherwise signs, adds the NFC-e group and
// stores the result as both texts. Calling it twice is therefore harmless to an unchanged note.
void NotaFiscal::Assinar() {
  TDFeSSL& ssl = fiscalNFe_.SSL();
  if (Selada()) {
    // Bytes this component signed carry the digest it computed over them.
    if (ssl.AssinadoAqui(textoNFe()) || DigestDaAssinaturaConfere(ssl, textoNFe(), "infNFe"))
      return;
    // A new signature would no longer agree with the digest that the authority's protocol refers
    // to.
    if (xmlOriginal_.find("<protNFe") != std::string::npos)
      throw EFiscalNFeException("NF-e autorizada não pode ser assinada novamente");
  }
  if (!ssl.AntesDeAssinar) ssl.ValidarCNPJCertificado(nfe_.Emit.CNPJCPF);
  // Writes an unsealed note afresh from its data; for a sealed one it returns at once and the
  // stored text is signed.
  GerarXML();

  std::string assinado = ssl.Assinar(xmlOriginal_, "NFe", "infNFe");
  TLeitor leitor;
  leitor.Grupo = assinado;
  // The values are read back from the signed text so that the data carries the signature too; the
  // QR code below needs the digest.
  TSignature& assinatura = nfe_.signature;
  assinatura.URI = leitor.rAtributo("URI", "Reference");
  assinatura.DigestValue = leitor.rCampo(tcStr, "DigestValue").toText();
  assinatura.SignatureValue = leitor.rCampo(tcStr, "SignatureValue").toText();
  assinatura.X509Certificate = leitor.rCampo(tcStr, "X509Certificate").toText();

  // The group can be made only after signing because the QR code may contain the digest. It stands
  // outside infNFe, the part the signature covers, so adding it does not break the signature.
  if (nfe_.Ide.modelo == 65 && assinado.find("<infNFeSupl") == std::string::npos) {
    // A foreign identification takes precedence over CNPJ or CPF.
    const std::string destinatario =
        trimText(nfe_.Dest.idEstrangeiro.empty() ? nfe_.Dest.CNPJCPF : nfe_.Dest.idEstrangeiro);
    const TICMSTot& total = nfe_.Total.ICMSTot;
    nfe_.infNFeSupl.qrCode = fiscalNFe_.GetURLQRCode(
        nfe_.Ide.cUF, nfe_.Ide.tpAmb, NumID(), destinatario, nfe_.Ide.dEmi, total.vNF, total.vICMS,
        assinatura.DigestValue, nfe_.infNFe.Versao());
    if (nfe_.infNFe.Versao() >= 4.00) {
      nfe_.infNFeSupl.urlChave =
          fiscalNFe_.GetURLConsultaNFCe(nfe_.Ide.cUF, nfe_.Ide.tpAmb, nfe_.infNFe.Versao());
    }
    // The group belongs between the end of infNFe and the signature. If either mark is not found,
    // the text stays without it.
    const auto fimInfNFe = assinado.find("</infNFe>");
    const auto assinaturaEm =
        fimInfNFe == std::string::npos ? fimInfNFe : assinado.find("<Signature", fimInfNFe);
    if (assinaturaEm != std::string::npos) assinado.insert(assinaturaEm, grupoInfNFeSupl(nfe_));
  }
  xmlAssinado_ = assinado;
  xmlOriginal_ = assinado;
  // Has to follow the two assignments, as textoNFe() reads them. The remembered text is the one
  // AssinadoAqui is asked about on the next call.
  ssl.LembrarAssinado(textoNFe());

  TArquivosConfNFe& arquivos = fiscalNFe_.Configuracoes().Arquivos();
  // With SalvarApenasNFeProcessadas set, nothing is written at this point.
  if (arquivos.Salvar && !arquivos.SalvarApenasNFeProcessadas) {
    gravar(nomeArq_.empty() ? CalcularNomeArquivoCompleto() : nomeArq_, xmlAssinado_);
  }
}

// Gives the bare NFe element, taken out of its nfeProc when there is one. The cache compares its
// source text, so code that changes the XML need not reset it. The reference holds until a call
// after such a change.
const std::string& NotaFiscal::textoNFe() const {
  const std::string& xml = xmlAssinado_.empty() ? xmlOriginal_ : xmlAssinado_;
  if (xml != fonteTextoNFe_) {
    // The quick look at the root spares parsing a text that already is an NFe; if no such element
    // is found, the whole text is used.
    textoNFe_ = raizNFe(xml) ? xml : ElementoNFe(xml).value_or(xml);
    fonteTextoNFe_ = xml;
  }
  return textoNFe_;
}

// Checks the stored text, not the data, so changes made to the data after signing are not seen
// here.
void NotaFiscal::Validar() {
  const TpcnVersaoDF versao = DblToVersaoDF(nfe_.infNFe.Versao()).value;
  const TpcnModeloDF modelo = nfe_.Ide.modelo == 65 ? moNFCe : moNFe;
  // The layout picks the schema. An NFC-e of layout 3.10 from state 13, for example, is checked
  // against the older reception layout.
  const TLayOut layout =
      TFiscalNFe::EhAutorizacao(versao, modelo, nfe_.Ide.cUF) ? LayNfeAutorizacao : LayNfeRecepcao;
  const std::string schema = fiscalNFe_.GerarNomeArqSchema(layout, nfe_.infNFe.Versao());
  std::string mensagem;
  if (fiscalNFe_.SSL().Validar(textoNFe(), schema, mensagem)) return;
  erroValidacao_ = "Falha na validação dos dados da nota: " + std::to_string(nfe_.Ide.nNF) +
                   std::string(kQuebra) + alertas_;
  // Both messages are kept whatever the configuration says; the setting decides which one is
  // thrown.
  erroValidacaoCompleto_ = erroValidacao_ + std::string(kQuebra) + mensagem;
  throw EFiscalNFeException(fiscalNFe_.Configuracoes().Geral().ExibirErroSchema
                                ? erroValidacaoCompleto_
                                : erroValidacao_);
}

// Reports by result instead of throwing, so the collection can go through all its notes. The
// message replaces that of an earlier validation.
bool NotaFiscal::VerificarAssinatura() {
  std::string mensagem;
  if (fiscalNFe_.SSL().VerificarAssinatura(textoNFe(), mensagem, "infNFe")) return true;
  erroValidacao_ = "Falha na validação da assinatura da nota: " + std::to_string(nfe_.Ide.nNF) +
                   std::string(kQuebra) + mensagem;
  return false;
}

bool NotaFiscal::ValidarRegrasdeNegocios() {
  TConfiguracoesNFe& config = fiscalNFe_.Configuracoes();
  TRegrasNegocioContexto contexto;
  contexto.UFCodigo = config.WebServices().UFCodigo();
  contexto.Ambiente = config.WebServices().Ambiente;
  contexto.FormaEmissao = config.Geral().FormaEmissao;
  // The rules take the time from the component's clock, so a clock set there also governs their
  // date checks.
  contexto.Relogio = &fiscalNFe_.Relogio();
  return fiscal::ValidarRegrasdeNegocios(nfe_, contexto, erroRegrasdeNegocios_);
}

bool NotaFiscal::LerXML(std::string_view aXML) {
  const std::string xml = XmlEmUtf8(aXML);
  const std::vector<TDocumentoXml> documentos = SepararDocumentosXml(xml);
  // Checked before anything is stored, so a text with no document or with several leaves the note
  // as it was.
  if (documentos.size() != 1) throw EFiscalNFeException("XML inválido: um documento esperado");
  lerDocumento(xml);
  return true;
}

void NotaFiscal::lerDocumento(std::string xml) {
  // Has to come before the move, which takes the text away from `xml`.
  SetXMLOriginal(xml);
  reader_.Leitor.Arquivo = std::move(xml);
  reader_.LerXml();
}

bool NotaFiscal::LerArqIni(std::string_view aIniString) {
  IniStore ini;
  LoadIniFromTextOrFile(aIniString, ini);
  TConfiguracoesNFe& config = fiscalNFe_.Configuracoes();
  TNFeIniPadroes padroes;
  // Configured values handed to the reader as defaults beside the INI content.
  padroes.VersaoDF = config.Geral().VersaoDF;
  padroes.FormaEmissao = config.Geral().FormaEmissao;
  padroes.Ambiente = config.WebServices().Ambiente;
  LerNFeIni(ini, padroes, nfe_);
  GerarXML();
  return true;
}

std::string NotaFiscal::GerarNFeIni() const {
  if (!ChaveAcessoValida(nfe_.infNFe.ID))
    throw EFiscalNFeException("NFe Inconsistente para gerar INI. Chave Inválida.");
  return GerarNFeIniTexto(nfe_);
}

// An empty name becomes key plus "-nfe.xml", which needs an ID. A name containing "/" counts as a
// full path and comes back unchanged, with `pathArquivo` ignored.
std::string NotaFiscal::CalcularNomeArquivoCompleto(std::string_view nomeArquivo,
                                                    std::string_view pathArquivo) {
  std::string nome(nomeArquivo);
  if (nome.empty()) {
    if (NumID().empty()) throw EFiscalNFeException("ID Inválido. Impossível Salvar XML");
    nome = ParteDeNomeNumerica(NumID(), kDigitosChave) + "-nfe.xml";
  }
  if (nome.find('/') != std::string::npos) return nome;
  std::string pasta;
  if (pathArquivo.empty()) {
    TArquivosConfNFe& arquivos = fiscalNFe_.Configuracoes().Arquivos();
    // The date passed for the folder is the note's emission date or today, as configured.
    const DateTime data = arquivos.EmissaoPathNFe ? nfe_.Ide.dEmi : fiscalNFe_.Relogio().now();
    // Absolute, so that the file writer takes a configured relative folder for what it is.
    const std::filesystem::path configurada =
        arquivos.GetPathNFe(data, nfe_.Emit.CNPJCPF, nfe_.Ide.modelo);
    pasta = WithTrailingBackslash(std::filesystem::absolute(configurada).string());
  } else {
    pasta = WithTrailingBackslash(pathArquivo);
  }
  return pasta + nome;
}

bool NotaFiscal::GravarXML(std::string_view nomeArquivo, std::string_view pathArquivo) {
  if (xmlOriginal_.empty()) GerarXML();
  // The name is kept even when writing fails, and later saves by Assinar go to it.
  nomeArq_ = CalcularNomeArquivoCompleto(nomeArquivo, pathArquivo);
  return gravar(nomeArq_, xmlOriginal_);
}

bool NotaFiscal::gravar(const std::string& nome, const std::string& conteudo) {
  std::error_code erro;
  // Skips writing the same content to the same file again, provided the file is still there. The
  // error_code form keeps the existence test from throwing.
  if (nome == arquivoGravado_ && conteudo == conteudoGravado_ &&
      std::filesystem::exists(nome, erro))
    return true;
  if (!fiscalNFe_.GravarEm(nome, conteudo)) return false;
  // Remembered only after a successful write, so a failed one is tried again.
  arquivoGravado_ = nome;
  conteudoGravado_ = conteudo;
  return true;
}

bool NotaFiscal::GravarTXT(std::string_view nomeArquivo, std::string_view pathArquivo) {
  // Set before the TXT is made because writing may change the key, and escrever then corrects this
  // name. It keeps its XML extension; just the copy below gets ".txt".
  nomeArq_ = CalcularNomeArquivoCompleto(nomeArquivo, pathArquivo);
  const std::string texto = GerarTXT();
  const std::string arquivo = std::filesystem::path(nomeArq_).replace_extension(".txt").string();
  return gravarTexto(fiscalNFe_, arquivo, texto);
}

bool NotaFiscal::GravarStream(std::string& destino) {
  if (xmlOriginal_.empty()) GerarXML();
  destino = xmlOriginal_;
  return true;
}

void NotaFiscal::Imprimir() {
  TFiscalDFeDANFeReport* danfe = fiscalNFe_.DANFE();
  if (danfe == nullptr) throw EFiscalNFeException("Componente DANFE não associado.");
  // Hands over this note's data, whereas the collection's print methods pass null.
  danfe->ImprimirDANFE(&nfe_);
}

void NotaFiscal::ImprimirPDF() {
  TFiscalDFeDANFeReport* danfe = fiscalNFe_.DANFE();
  if (danfe == nullptr) throw EFiscalNFeException("Componente DANFE não associado.");
  danfe->ImprimirDANFEPDF(&nfe_);
}

void NotaFiscal::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const std::string& sMensagem, bool enviaPDF,
                             const std::vector<std::string>& sCC,
                             const std::vector<std::string>& anexos,
                             const std::vector<std::string>& sReplyTo) {
  if (fiscalNFe_.MAIL() == nullptr) throw EFiscalNFeException("Componente de e-mail não associado");
  std::vector<std::string> arquivos = anexos;
  TDFeAnexoEmMemoria xml;
  // The XML travels from memory, so it need not have been saved.
  GravarStream(xml.Conteudo);
  xml.NomeArquivo = NumID() + "-nfe.xml";
  TFiscalDFeDANFeReport* danfe = fiscalNFe_.DANFE();
  // Without a linked DANFE the mail goes out without the PDF. The export comes first, since the
  // attachment is that file and the name below has to match it.
  if (enviaPDF && danfe != nullptr) {
    danfe->ImprimirDANFEPDF(&nfe_);
    arquivos.push_back(WithTrailingBackslash(danfe->PathPDF()) + NumID() + "-nfe.pdf");
  }
  fiscalNFe_.EnviarEmail(sPara, sAssunto, sMensagem, sCC, arquivos, xml, sReplyTo);
}

// The collection.

NotaFiscal& TNotasFiscais::Add() {
  // The notes are held by pointer, so references handed out earlier stay valid when the list
  // grows.
  notas_.push_back(std::make_unique<NotaFiscal>(fiscalNFe_));
  return *notas_.back();
}

NotaFiscal& TNotasFiscais::Insert(int index) {
  // An index equal to Count() is allowed and appends.
  if (index < 0 || index > Count()) throw EListError(index);
  const auto posicao =
      notas_.insert(notas_.begin() + index, std::make_unique<NotaFiscal>(fiscalNFe_));
  return **posicao;
}

NotaFiscal& TNotasFiscais::Items(int index) {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *notas_[static_cast<std::size_t>(index)];
}

const NotaFiscal& TNotasFiscais::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(index);
  return *notas_[static_cast<std::size_t>(index)];
}

void TNotasFiscais::GerarNFe() {
  for (auto& nota : notas_)
    nota->GerarXML();
}

void TNotasFiscais::Assinar() {
  // The first failure throws and ends the loop; the notes before it stay signed.
  for (auto& nota : notas_)
    nota->Assinar();
}

void TNotasFiscais::Validar() {
  for (auto& nota : notas_)
    nota->Validar();
}

bool TNotasFiscais::VerificarAssinatura(std::string& erros) {
  erros.clear();
  if (notas_.empty()) {
    erros = "Nenhuma NFe carregada";
    return false;
  }
  // Goes on after a failure, so `erros` collects the messages of all failing notes.
  for (auto& nota : notas_)
    if (!nota->VerificarAssinatura()) erros += nota->ErroValidacao() + std::string(kQuebra);
  return erros.empty();
}

bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& erros) {
  erros.clear();
  // An empty collection passes, unlike in VerificarAssinatura.
  bool validas = true;
  for (auto& nota : notas_) {
    if (nota->ValidarRegrasdeNegocios()) continue;
    validas = false;
    erros += nota->ErroRegrasdeNegocios() + std::string(kQuebra);
  }
  return validas;
}

TFiscalDFeDANFeReport& TNotasFiscais::danfe() {
  TFiscalDFeDANFeReport* danfe = fiscalNFe_.DANFE();
  if (danfe == nullptr) throw EFiscalNFeException("Componente DANFE não associado.");
  return *danfe;
}

void TNotasFiscais::Imprimir() {
  danfe().ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado() {
  danfe().ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido() {
  danfe().ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF() {
  danfe().ImprimirDANFEPDF(nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF() {
  danfe().ImprimirDANFEResumidoPDF(nullptr);
}

bool TNotasFiscais::LoadFromString(std::string_view aXMLString, bool aGerarNFe) {
  const std::vector<TDocumentoXml> documentos = SepararDocumentosXml(XmlEmUtf8(aXMLString));
  for (const TDocumentoXml& documento : documentos) {
    // Other roots, such as events in the same text, are skipped without an error.
    if (documento.Raiz != "NFe" && documento.Raiz != "nfeProc" && documento.Raiz != "procNFe")
      continue;
    NotaFiscal& nota = Add();
    nota.lerDocumento(documento.Texto);
    if (aGerarNFe) nota.GerarXML();
  }
  // Counts the whole collection, so notes loaded earlier also make it true.
  return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const std::string& caminhoArquivo, bool aGerarNFe) {
  // Only the notes added by this call get the file name; earlier ones keep theirs.
  const int antes = Count();
  const bool resultado = LoadFromString(readFileContent(caminhoArquivo), aGerarNFe);
  for (int i = antes; i < Count(); ++i)
    Items(i).SetNomeArq(caminhoArquivo);
  return resultado;
}

bool TNotasFiscais::LoadFromStream(std::istream& aStream, bool aGerarNFe) {
  // A stream read to its end has its state flags set; they are cleared first because seekg would
  // fail otherwise.
  aStream.clear();
  aStream.seekg(0);
  const std::string texto{std::istreambuf_iterator<char>(aStream),
                          std::istreambuf_iterator<char>()};
  return LoadFromString(texto, aGerarNFe);
}

bool TNotasFiscais::LoadFromIni(std::string_view aIniString) {
  Add().LerArqIni(aIniString);
  return Count() > 0;
}

std::string TNotasFiscais::GerarIni() const {
  // Covers the first note alone; an empty collection gives an empty text.
  if (notas_.empty()) return {};
  return notas_.front()->GerarNFeIni();
}

bool TNotasFiscais::GravarXML(std::string_view aPathNomeArquivo) {
  // "saida/" gives the folder and an empty name, so each note is named by its key. In "saida"
  // without the slash the word is taken as the file name.
  const std::filesystem::path caminho{std::string(aPathNomeArquivo)};
  const std::string nome = caminho.filename().string();
  const std::string pasta = caminho.parent_path().string();
  bool gravou = true;
  for (auto& nota : notas_) {
    gravou = nota->GravarXML(nome, pasta);
    if (!gravou) break;
  }
  return gravou;
}

bool TNotasFiscais::GravarTXT(std::string_view aPathNomeArquivo) {
  std::string texto;
  for (auto& nota : notas_)
    texto += nota->GerarTXT() + std::string(kQuebra);
  if (notas_.empty() || trimText(texto).empty()) return false;
  // The file opens with the number of notes: two notes give "NOTA FISCAL|2".
  std::vector<std::string> linhasTXT{"NOTA FISCAL|" + std::to_string(Count())};
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    auto fim = texto.find_first_of("\r\n", inicio);
    if (fim == std::string::npos) fim = texto.size();
    // Empty pieces are dropped, so the gap between CR and LF and blank lines vanish: "A", a blank
    // line and "B" become two lines.
    if (fim > inicio) linhasTXT.push_back(texto.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  std::string arquivo(aPathNomeArquivo);
  if (arquivo.empty())
    arquivo = WithTrailingBackslash(fiscalNFe_.Configuracoes().Arquivos().PathSalvar()) + "NFe.TXT";
  return gravarTexto(fiscalNFe_, arquivo, linhas(linhasTXT));
}

}  // namespace fiscal
