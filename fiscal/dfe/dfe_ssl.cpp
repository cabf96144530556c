/*
 * Joins three exchangeable strategies (crypto, HTTP, XML signature) behind one facade that holds
 * the settings they read. The setters replace a strategy when its choice changes and unload the
 * certificate when its source or password changes; it is loaded again when next needed. The base
 * strategy classes stand for "no library" and answer operations they lack with an exception.
 * Sending goes directly under the send lock, or through a worker thread with a deadline. Worker
 * threads that miss it are kept until they end, because they still read the facade.
 */
#include "fiscal/dfe/dfe_ssl.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <typeinfo>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/keyed_xor.h"
#include "fiscal/base/text/text_encoding.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/validation/fiscal_validador.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/dfe/dfe_http.h"
#include "fiscal/dfe/dfe_openssl.h"
#include "fiscal/dfe/dfe_send_thread.h"
#include "fiscal/dfe/openssl_handles.h"
#include "fiscal/dfe/xml_sign_libxml2.h"

namespace fiscal {
namespace {

// libCustom is left out: its preset is the same empty triple as that of libNone, and a facade with
// no library should be recognised as libNone.
constexpr TSSLLib kPresetsInOrder[] = {libOpenSSL, libNone, libCapicom, libCapicomDelphiSoap,
                                       libWinCrypt};

// Nine digits "hhnnsszzz" of the current time of day.
std::string timeOfDayKey() {
  using namespace std::chrono;
  // The clock counts in UTC, so the key is the UTC time of day: 14:05:09.037 gives "140509037".
  const auto now = system_clock::now();
  const auto day = floor<days>(now);
  const hh_mm_ss time(floor<milliseconds>(now - day));
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d%03d", static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::string upperHex(std::string_view bytes) {
  return BytesToHexText(bytes);
}

constexpr std::string_view kMimeTypePadrao = "application/soap+xml; charset=utf-8";

void removeAll(std::string& text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
}

// Thrown when an operation reaches a strategy base class itself, which happens while no library
// has been chosen for it.
constexpr const char* kSemBiblioteca =
    "Nenhuma biblioteca de segurança configurada (SSLLIB). Verifique a configuração da empresa.";

}  // namespace

TSSLLibTriple SSLLibPreset(TSSLLib preset) {
  switch (preset) {
    case libOpenSSL:
      return {cryOpenSSL, httpOpenSSL, xsLibXml2};
    case libCapicom:
      return {cryCapicom, httpWinINet, xsMsXmlCapicom};
    case libCapicomDelphiSoap:
      return {cryCapicom, httpIndy, xsMsXmlCapicom};
    case libWinCrypt:
      return {cryWinCrypt, httpWinHttp, xsLibXml2};
    case libNone:
    case libCustom:
      break;
  }
  // Both libNone and libCustom end here; a custom combination has no triple of its own to offer.
  return {cryNone, httpNone, xsNone};
}

// Finds the preset whose three parts all match. OpenSSL crypto with OpenSSL HTTP and libxml2 gives
// libOpenSSL; the same with WinHttp as transport matches none and gives libCustom.
TSSLLib SSLLibOfTriple(const TSSLLibTriple& triple) {
  for (TSSLLib preset : kPresetsInOrder) {
    const TSSLLibTriple p = SSLLibPreset(preset);
    if (p.crypt == triple.crypt && p.http == triple.http && p.xmlSign == triple.xmlSign) {
      return preset;
    }
  }
  return libCustom;
}

// --- crypto strategy base ---------------------------------------------------------------------

std::string TDFeSSLCryptClass::CertPFXData() const {
  return owner_.DadosPFX();
}

// Clears only the readable data and the list. CertificadoLido and the handles of a derived
// strategy are left to DescarregarCertificado.
void TDFeSSLCryptClass::Clear() {
  DadosCertificado.Clear();
  ListaCertificados.Clear();
}

void TDFeSSLCryptClass::naoSuportado(std::string_view operation) const {
  // The strategy of "no library" is this class itself.
  if (typeid(*this) == typeid(TDFeSSLCryptClass)) throw EFiscalDFeException(kSemBiblioteca);
  // Reached by a concrete strategy that does not override the operation: LerCertificadosStore on
  // TDFeOpenSSL gives "LerCertificadosStore" não suportado em: TDFeOpenSSL.
  throw EFiscalDFeException("\"" + std::string(operation) + "\" não suportado em: " + ClassName());
}

std::string TDFeSSLCryptClass::CalcHash(std::string_view, TSSLDgst, bool) {
  naoSuportado("CalcHash");
}

bool TDFeSSLCryptClass::ValidarHash(std::string_view, TSSLDgst, std::string_view, bool) {
  naoSuportado("ValidarHash");
}

void TDFeSSLCryptClass::DescarregarCertificado() {
  Clear();
  CertificadoLido = false;
}

std::string TDFeSSLCryptClass::SelecionarCertificado() {
  naoSuportado("SelecionarCertificado");
}

void TDFeSSLCryptClass::LerCertificadosStore() {
  naoSuportado("LerCertificadosStore");
}

bool TDFeSSLCryptClass::CarregarCertificadoPublico(std::string_view) {
  naoSuportado("CarregarCertificadoPublico");
}

// Goes by CertificadoLido, which loading only a public certificate does not set; a later call then
// performs the full load.
void TDFeSSLCryptClass::CarregarCertificadoSeNecessario() {
  if (!CertificadoLido) CarregarCertificado();
}

const TDadosCertificado& TDFeSSLCryptClass::dadosCarregados() {
  // Tests the serial number rather than CertificadoLido, so that the data of a public certificate
  // are served without trying to load one with a key. The Cert... getters below all pass through
  // here and may therefore load a certificate, or throw.
  if (DadosCertificado.NumeroSerie.empty()) CarregarCertificadoSeNecessario();
  return DadosCertificado;
}

std::string TDFeSSLCryptClass::CertNumeroSerie() {
  return dadosCarregados().NumeroSerie;
}
DateTime TDFeSSLCryptClass::CertDataVenc() {
  return dadosCarregados().DataVenc;
}
std::string TDFeSSLCryptClass::CertSubjectName() {
  return dadosCarregados().SubjectName();
}
std::string TDFeSSLCryptClass::CertIssuerName() {
  return dadosCarregados().IssuerName();
}
std::string TDFeSSLCryptClass::CertCertificadora() {
  return dadosCarregados().Certificadora;
}
std::string TDFeSSLCryptClass::CertRazaoSocial() {
  return dadosCarregados().RazaoSocial;
}
std::string TDFeSSLCryptClass::CertCNPJ() {
  return dadosCarregados().CNPJ;
}
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() {
  return dadosCarregados().Tipo;
}

// --- HTTP and XML-signature strategy bases ----------------------------------------------------

void TDFeSSLHttpClass::ConfigurarHTTP(std::string_view, std::string_view, std::string_view) {
  // The exact type is compared: a derived strategy that lacks the method gets the message with its
  // own class name instead.
  if (typeid(*this) == typeid(TDFeSSLHttpClass)) throw EFiscalDFeException(kSemBiblioteca);
  throw EFiscalDFeException("Método \"ConfigurarHTTP\" não implementado em: " + ClassName());
}

std::string TDFeSSLHttpClass::Enviar(std::string_view, std::string_view, std::string_view,
                                     std::string_view) {
  if (typeid(*this) == typeid(TDFeSSLHttpClass)) throw EFiscalDFeException(kSemBiblioteca);
  throw EFiscalDFeException("Método \"Enviar\" não implementado em: " + ClassName());
}

std::string TDFeSSLXmlSignClass::Assinar(std::string_view, std::string_view, std::string_view,
                                         std::string_view, std::string_view, std::string_view,
                                         std::string_view) {
  if (typeid(*this) == typeid(TDFeSSLXmlSignClass)) throw EFiscalDFeException(kSemBiblioteca);
  throw EFiscalDFeException(ClassName() + ".Assinar, não implementado");
}

bool TDFeSSLXmlSignClass::Validar(std::string_view, std::string_view, std::string&) {
  if (typeid(*this) == typeid(TDFeSSLXmlSignClass)) throw EFiscalDFeException(kSemBiblioteca);
  throw EFiscalDFeException("\"Validar\" não suportado em: " + ClassName());
}

bool TDFeSSLXmlSignClass::VerificarAssinatura(std::string_view, std::string&, std::string_view,
                                              std::string_view, std::string_view, std::string_view,
                                              std::string_view) {
  if (typeid(*this) == typeid(TDFeSSLXmlSignClass)) throw EFiscalDFeException(kSemBiblioteca);
  throw EFiscalDFeException("\"ValidarAssinatura\" não suportado em: " + ClassName());
}

TSSLDgst TDFeSSLXmlSignClass::ObterDigestDoSignatureMethod(std::string_view xml) {
  // Returns in lower case what stands between the given namespace and the closing quote, for
  // example "rsa-sha1", or an empty text when the namespace is not found. It is a plain text
  // search, so Algorithm must follow the element name after one blank and be in double quotes.
  const auto algorithmAfter = [xml](std::string_view ns) {
    const std::string prefix = "SignatureMethod Algorithm=\"" + std::string(ns);
    const auto start = xml.find(prefix);
    if (start == std::string_view::npos) return std::string{};
    const auto from = start + prefix.size();
    const auto end = xml.find('"', from);
    std::string text(xml.substr(from, end == std::string_view::npos ? xml.npos : end - from));
    for (char& c : text)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // The older namespace is tried first because it holds rsa-sha1; rsa-sha256 and rsa-sha512 belong
  // to the second one.
  std::string algorithm = algorithmAfter("http://www.w3.org/2000/09/xmldsig#");
  if (algorithm.empty()) algorithm = algorithmAfter("http://www.w3.org/2001/04/xmldsig-more#");
  if (algorithm.empty()) {
    throw EFiscalDFeException("Não foi possivel recuperar o \"Digest Algorithm\" do XML");
  }
  if (algorithm == "rsa-sha1") return dgstSHA1;
  if (algorithm == "rsa-sha256") return dgstSHA256;
  if (algorithm == "rsa-sha512") return dgstSHA512;
  throw EFiscalDFeException("Digest Algorithm, \"" + algorithm + "\" não suportado");
}

std::string TDFeSSLXmlSignClass::InserirSignatureElement(std::string_view xml, bool addX509Data,
                                                         std::string_view docElement,
                                                         std::string_view idSignature,
                                                         std::string_view idAttr) const {
  const std::string uri = ExtrairURIReferencia(xml, idAttr);
  const std::string fechamento = "</" + std::string(docElement) + ">";
  // The last closing tag is taken, so the signature becomes the last child of the document
  // element. With docElement "NFe" it lands just before the final </NFe>, and anything after that
  // tag is not kept.
  const auto at = xml.rfind(fechamento);
  if (at == std::string_view::npos)
    throw EFiscalDFeException("Não encontrei final do elemento: " + fechamento);
  return std::string(xml.substr(0, at)) +
         MontarElementoSignature(uri, addX509Data, idSignature, owner_.SSLDgst) + fechamento;
}

std::string TDFeSSLXmlSignClass::AjustarXMLAssinado(std::string_view xml,
                                                    std::string_view certificado) {
  // Only a declaration that names UTF-8 survives; any other is removed.
  std::string text = DeclaresUtf8(xml) ? std::string(xml) : StripXmlDeclaration(xml);
  removeAll(text, '\n');
  removeAll(text, '\r');

  const auto assinatura = text.rfind("<SignatureValue>");
  // Without a signature value there is nothing to adjust beyond the declaration and the line
  // breaks.
  if (assinatura == std::string::npos) return text;
  // Replaces what lies between the first `abre` after the signature value and the last `fecha`.
  const auto substituirEntre = [&](std::string_view abre, std::string_view fecha,
                                   const std::string& conteudo) {
    const auto inicio = text.find(abre, assinatura);
    const auto fim = text.rfind(fecha);
    // The last test rejects a closing tag that lies before the end of the opening one; the length
    // computed below would otherwise wrap around to a huge number.
    if (inicio == std::string::npos || fim == std::string::npos || fim < inicio + abre.size())
      return false;
    text.replace(inicio + abre.size(), fim - inicio - abre.size(), conteudo);
    return true;
  };
  if (!certificado.empty()) {
    const std::string elemento =
        "<X509Certificate>" + std::string(certificado) + "</X509Certificate>";
    // Replaces the whole content of X509Data, so only the given certificate remains. When the
    // signer wrote no X509Data, the element is created inside KeyInfo.
    if (!substituirEntre("<X509Data>", "</X509Data>", elemento))
      substituirEntre("<KeyInfo>", "</KeyInfo>", "<X509Data>" + elemento + "</X509Data>");
  } else {
    // Without a given certificate only the last one in the signature is kept: of A, B and C, the
    // text from the start of A to the start of C is erased. With a single one the erased length is
    // zero.
    const auto primeiro = text.find("<X509Certificate>", assinatura);
    if (primeiro != std::string::npos)
      text.erase(primeiro, text.rfind("<X509Certificate>") - primeiro);
  }

  // The Base64 texts that a signer breaks with blanks become continuous.
  const auto valor = text.rfind("<SignatureValue>");
  const auto fimKeyInfo = text.find("</KeyInfo>", valor);
  if (fimKeyInfo != std::string::npos) {
    std::string trecho = text.substr(valor, fimKeyInfo - valor);
    // Works on the stretch from the signature value up to the end of KeyInfo only, so blanks in
    // the document's own data stay as they are.
    removeAll(trecho, ' ');
    text.replace(valor, fimKeyInfo - valor, trecho);
  }
  return text;
}

// --- the facade -------------------------------------------------------------------------------

TDFeSSL::TDFeSSL() {
  Clear();
}

TDFeSSL::~TDFeSSL() {
  // Destroying each thread aborts its exchange and waits for it, which has to happen while the
  // settings and strategies still exist.
  abandonadas_.clear();  // their strategies read this facade until they end
  if (crypt_) crypt_->DescarregarCertificado();
}

// Puts the settings back to their defaults and installs the three base strategies. Event handlers
// and remembered signed texts are not reset.
void TDFeSSL::Clear() {
  arquivoPFX_.clear();
  dadosPFX_.clear();
  numeroSerie_.clear();
  ProxyHost.clear();
  ProxyPass.clear();
  ProxyPort.clear();
  ProxyUser.clear();
  senha_.clear();
  chaveSenha_.clear();
  NameSpaceURI.clear();
  SSLType = LT_all;
  StoreLocation = slCurrentUser;
  StoreName = "My";
  // In milliseconds, as enviarPorThread uses it.
  TimeOut = 5000;
  TimeOutPorThread = false;
  UseCertificateHTTP = true;
  SSLDgst = dgstSHA1;
  // Each choice must agree with the object installed below, since the setters return early when
  // the choice does not change.
  sslCryptLib_ = cryNone;
  sslHttpLib_ = httpNone;
  sslXmlSignLib_ = xsNone;
  crypt_ = std::make_unique<TDFeSSLCryptClass>(*this);
  http_ = std::make_unique<TDFeSSLHttpClass>(*this);
  xmlSign_ = std::make_unique<TDFeSSLXmlSignClass>(*this);
}

void TDFeSSL::descarregarSeLido() {
  // A certificate that was never marked as read is left alone; this also lets a load in progress
  // call SetDadosPFX without being undone.
  if (crypt_ && crypt_->CertificadoLido) crypt_->DescarregarCertificado();
}

void TDFeSSL::SetArquivoPFX(std::string_view value) {
  if (value == arquivoPFX_) return;
  arquivoPFX_ = value;
  // The bytes may have come from the previous file, so they must not be used under the new name.
  dadosPFX_.clear();
  descarregarSeLido();
}

void TDFeSSL::SetDadosPFX(std::string_view value) {
  if (value == dadosPFX_) return;
  // arquivoPFX_ stays as it is: a strategy that has just read that file stores its bytes through
  // this setter.
  dadosPFX_ = value;
  descarregarSeLido();
}

// Keeps the serial in upper case without blanks, so "0a 1f" and "0A1F" count as the same number
// and the second does not unload anything.
void TDFeSSL::SetNumeroSerie(std::string_view value) {
  std::string serial;
  for (char c : value) {
    if (c != ' ') serial += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (serial == numeroSerie_) return;
  numeroSerie_ = serial;
  // The store strategy prefers DadosPFX to the serial number; old bytes left here would hide the
  // new choice.
  dadosPFX_.clear();
  descarregarSeLido();
}

std::string TDFeSSL::Senha() const {
  // senha_ holds the password combined with chaveSenha_; the same operation with the same key
  // gives it back, so the two must change together.
  return KeyedXorText(senha_, chaveSenha_);
}

void TDFeSSL::SetSenha(std::string_view value) {
  // Compares under the current key. An unchanged password keeps both the key and the loaded
  // certificate.
  if (KeyedXorText(value, chaveSenha_) == senha_) return;
  chaveSenha_ = timeOfDayKey();
  senha_ = KeyedXorText(value, chaveSenha_);
  descarregarSeLido();
}

void TDFeSSL::SetSSLCryptLib(TSSLCryptLib value) {
  if (value == sslCryptLib_) return;
  // Unloads through the virtual method while the strategy is still complete, before it is
  // destroyed and replaced.
  crypt_->DescarregarCertificado();
  crypt_.reset();
  switch (value) {
    case cryOpenSSL:
      crypt_ = std::make_unique<TDFeOpenSSL>(*this);
      break;
    case cryCapicom:
    case cryWinCrypt:
      // The Windows store is our folder store of PKCS#12 files.
      crypt_ = std::make_unique<TDFeOpenSSLStore>(*this, value);
      break;
    case cryNone:
      crypt_ = std::make_unique<TDFeSSLCryptClass>(*this);
      break;
  }
  sslCryptLib_ = value;
}

void TDFeSSL::SetSSLHttpLib(TSSLHttpLib value) {
  if (value == sslHttpLib_) return;
  sslHttpLib_ = value;  // first: the Windows strategy picks its transport by it
  http_ = criarEstrategiaHttp();
}

// Builds a new strategy for the current choice. Besides the facade's own object, each threaded
// send gets one from here, so aborting that send does not touch http_.
std::unique_ptr<TDFeSSLHttpClass> TDFeSSL::criarEstrategiaHttp() {
  switch (sslHttpLib_) {
    case httpOpenSSL:
      return std::make_unique<TDFeHttpOpenSSL>(*this);
    case httpWinINet:
    case httpWinHttp:
      return std::make_unique<TDFeHttpWinHttp>(*this);
    case httpIndy:
      return std::make_unique<TDFeHttpIndy>(*this);
    case httpNone:
      break;
  }
  return std::make_unique<TDFeSSLHttpClass>(*this);
}

void TDFeSSL::SetSSLXmlSignLib(TSSLXmlSignLib value) {
  if (value == sslXmlSignLib_) return;
  xmlSign_.reset();
  switch (value) {
    case xsXmlSec:
      // xmlSign_ was emptied above, so the base strategy is installed before the throw; a caller
      // that catches the exception still has an object to call.
      xmlSign_ = std::make_unique<TDFeSSLXmlSignClass>(*this);
      throw EFiscalDFeException(
          "Suporte a \"xsXmlSec\" foi desativado por compilação {$DEFINE DFE_SEM_OPENSSL} ou "
          "{$DEFINE DFE_SEM_XMLSEC}");
    // The three choices share the libxml2 signer; only the recorded choice differs.
    case xsMsXml:
    case xsMsXmlCapicom:
    case xsLibXml2:
      xmlSign_ = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
      break;
    case xsNone:
      xmlSign_ = std::make_unique<TDFeSSLXmlSignClass>(*this);
      break;
  }
  sslXmlSignLib_ = value;
}

std::string TDFeSSL::Assinar(std::string_view conteudoXml, std::string_view docElement,
                             std::string_view infElement, std::string_view signatureNode,
                             std::string_view selectionNamespaces, std::string_view idSignature,
                             std::string_view idAttr) {
  // Saved because the signer may drop or rewrite the declaration; it is restored below. One that
  // does not name UTF-8 is not saved.
  const std::string declaracao = DeclaresUtf8(conteudoXml) ? XmlDeclarationOf(conteudoXml) : "";
  if (AntesDeAssinar) {
    std::string copia(conteudoXml);
    AntesDeAssinar(copia, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
    // A handler that changes its copy has done the signing itself: the copy is returned and the
    // XML strategy is not called.
    if (copia != conteudoXml) return copia;
  }
  std::string assinado = xmlSign_->Assinar(conteudoXml, docElement, infElement, signatureNode,
                                           selectionNamespaces, idSignature, idAttr);
  if (!declaracao.empty()) {
    const std::string atual = XmlDeclarationOf(assinado);
    if (atual.empty()) {
      assinado = declaracao + assinado;
    } else if (atual != declaracao) {
      assinado.replace(assinado.find(atual), atual.size(), declaracao);
    }
  }
  return assinado;
}

std::string TDFeSSL::Enviar(std::string_view conteudoXml, std::string_view url,
                            std::string_view soapAction, std::string_view mimeType) {
  const std::string_view tipo = mimeType.empty() ? kMimeTypePadrao : mimeType;
  if (TimeOutPorThread) {
    // Loaded before the deadline is computed, so reading the certificate does not use up the time
    // allowed for the exchange.
    carregarCertificadoParaEnvio();
    return enviarPorThread(conteudoXml, url, soapAction, tipo);
  }
  // Direct sends go one at a time through the shared http_. In the threaded case the worker takes
  // this lock itself; holding it here would keep the worker waiting until its deadline.
  const std::lock_guard lock(*sendLock_);
  carregarCertificadoParaEnvio();
  return http_->Enviar(conteudoXml, url, soapAction, tipo);
}

void TDFeSSL::carregarCertificadoParaEnvio() {
  if (!UseCertificateHTTP) return;
  // Two callers sending at once never load the certificate at once.
  const std::lock_guard lock(cargaLock_);
  CarregarCertificadoSeNecessario();
}

std::string TDFeSSL::enviarPorThread(std::string_view conteudoXml, std::string_view url,
                                     std::string_view soapAction, std::string_view mimeType) {
  // A negative TimeOut counts as zero. Time the worker spends waiting for the send lock behind
  // another exchange counts against the deadline too.
  const auto prazo =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(TimeOut, 0));
  {
    const std::lock_guard lock(abandonadasMutex_);
    // Only threads that have finished are removed, so their destructors join without a noticeable
    // wait.
    std::erase_if(abandonadas_, [](const auto& thread) { return thread->Done(); });
  }
  // The exchange's own time-out comes after the deadline, at which the thread is aborted: an
  // exchange that times out by itself just before the deadline would otherwise be reported as
  // its failure instead of as the time-out it is.
  std::unique_ptr<TDFeSSLHttpClass> http = criarEstrategiaHttp();
  http->MargemTimeOut = 1000;
  auto thread = std::make_unique<TDFeSendThread>(this, std::move(http), sendLock_, conteudoXml, url,
                                                 soapAction, mimeType);
  std::string resposta;
  std::string erro;
  if (thread->AguardarAte(prazo)) {
    resposta = thread->Response();
    erro = thread->ExceptMessage();
  } else {
    // Destroying the thread here would wait for the exchange to end, beyond the deadline. It is
    // aborted and parked in abandonadas_, to be removed by a later send or by the destructor.
    thread->Abort();
    const std::lock_guard lock(abandonadasMutex_);
    abandonadas_.push_back(std::move(thread));
  }
  if (!erro.empty()) throw EFiscalDFeException("Erro na thread de envio: " + erro);
  // Covers the missed deadline and also an exchange that ended in time with an empty answer and no
  // error.
  if (resposta.empty())
    throw EFiscalDFeException("Timeout - Não foi possível obter a resposta do servidor");
  return resposta;
}

bool TDFeSSL::Validar(std::string_view conteudoXml, std::string_view arqSchema,
                      std::string& msgErro) {
  // Emptied first, so the caller never reads a message from an earlier validation.
  msgErro.clear();
  if (arqSchema.empty()) throw EFiscalDFeException("Arquivo de Schema não especificado");
  if (!std::filesystem::exists(std::filesystem::path(std::string(arqSchema)))) {
    throw EFiscalDFeException("Arquivo \r\n" + std::string(arqSchema) + "\r\nNão encontrado");
  }
  return xmlSign_->Validar(conteudoXml, arqSchema, msgErro);
}

bool TDFeSSL::VerificarAssinatura(std::string_view conteudoXml, std::string& msgErro,
                                  std::string_view infElement, std::string_view signatureNode,
                                  std::string_view selectionNamespaces,
                                  std::string_view idSignature, std::string_view idAttr) {
  msgErro.clear();
  return xmlSign_->VerificarAssinatura(conteudoXml, msgErro, infElement, signatureNode,
                                       selectionNamespaces, idSignature, idAttr);
}

std::string TDFeSSL::CalcHash(std::string_view data, TSSLDgst digest, TSSLHashOutput modoSaida,
                              bool assina) {
  // Empty input is refused before the strategy is asked, for every output format.
  if (data.empty()) throw EFiscalDFeException("Stream vazio");
  std::string raw = crypt_->CalcHash(data, digest, assina);
  switch (modoSaida) {
    case outHexa:
      // Two hexadecimal digits per byte: a SHA-1 digest of 20 bytes becomes 40 characters.
      return upperHex(raw);
    case outBase64:
      return ossl::base64Encode(raw);
    case outBinary:
      break;
  }
  return raw;
}

std::string TDFeSSL::CalcHashArquivo(const std::string& nomeArquivo, TSSLDgst digest,
                                     TSSLHashOutput modoSaida, bool assina) {
  std::ifstream file(nomeArquivo, std::ios::binary);
  if (!file) throw EFiscalDFeException("Arquivo: " + nomeArquivo + " não encontrado");
  // Reads the whole file into memory; an empty file then fails in CalcHash with "Stream vazio".
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return CalcHash(bytes, digest, modoSaida, assina);
}

bool TDFeSSL::ValidarHash(std::string_view data, TSSLDgst digest, std::string_view hash,
                          bool assinado) {
  if (data.empty()) throw EFiscalDFeException("Stream vazio");
  if (hash.empty()) throw EFiscalDFeException("Hash vazio");
  // The hash is expected as raw bytes, as CalcHash gives with outBinary, not in its hexadecimal or
  // Base64 form.
  return crypt_->ValidarHash(data, digest, hash, assinado);
}

std::string TDFeSSL::CalcHMAC(std::string_view data, std::string_view key, TSSLDgst digest) {
  constexpr std::size_t kBlock = 64;
  std::string chave(key);
  // A key longer than the block is replaced by its digest: with SHA-1, a key of 100 bytes becomes
  // one of 20.
  if (chave.size() > kBlock) chave = CalcHash(chave, digest, outBinary);
  std::string inner(kBlock, '\x36');
  std::string outer(kBlock, '\x5C');
  // Positions beyond the key keep the plain pad byte, which equals filling the key up with zeros.
  for (std::size_t i = 0; i < chave.size(); ++i) {
    inner[i] = static_cast<char>(inner[i] ^ chave[i]);
    outer[i] = static_cast<char>(outer[i] ^ chave[i]);
  }
  // The inner text begins with the 64 pad bytes, so empty data does not trigger the refusal of an
  // empty stream.
  return CalcHash(outer + CalcHash(inner + std::string(data), digest, outBinary), digest,
                  outBinary);
}

void TDFeSSL::CarregarCertificado() {
  crypt_->CarregarCertificado();
}

void TDFeSSL::CarregarCertificadoSeNecessario() {
  crypt_->CarregarCertificadoSeNecessario();
}

void TDFeSSL::DescarregarCertificado() {
  crypt_->DescarregarCertificado();
}

void TDFeSSL::LerCertificadosStore() {
  crypt_->LerCertificadosStore();
}

std::string TDFeSSL::SelecionarCertificado() {
  std::string serial = crypt_->SelecionarCertificado();
  // An empty serial means that the choice was cancelled. When the strategy has already stored the
  // serial and loaded the certificate, the two calls below change nothing.
  if (!serial.empty()) {
    SetNumeroSerie(serial);
    CarregarCertificadoSeNecessario();
  }
  return serial;
}

bool TDFeSSL::CarregarCertificadoPublico(std::string_view x509Base64) {
  // Comes before the test for empty text, so a call that returns false has still dropped the
  // earlier certificate.
  DescarregarCertificado();
  if (x509Base64.empty()) return false;
  return crypt_->CarregarCertificadoPublico(x509Base64);
}

void TDFeSSL::LembrarAssinado(std::string_view texto) {
  constexpr std::size_t kLembrados = 4;
  const std::lock_guard guard(assinadosLock_);
  // At most four texts are remembered; a fifth pushes out the oldest.
  if (assinados_.size() >= kLembrados) assinados_.pop_front();
  assinados_.emplace_back(texto);
}

bool TDFeSSL::AssinadoAqui(std::string_view texto) const {
  const std::lock_guard guard(assinadosLock_);
  // Compares whole texts, so a signed document changed by a single byte is no longer recognised.
  return std::find(assinados_.begin(), assinados_.end(), texto) != assinados_.end();
}

void TDFeSSL::ValidarCNPJCertificado(std::string_view cnpjDocumento) {
  const std::string documento = KeepDigits(cnpjDocumento);
  // A document that does not have 14 digits, such as one issued under an 11-digit CPF, is not
  // compared. Leaving here also avoids loading a certificate just for the test.
  if (documento.size() != 14) return;
  const std::string certificado = KeepDigits(CertCNPJ());
  // A certificate without a CNPJ, for instance one of a person, is not compared either.
  if (certificado.size() != 14) return;
  if (!CNPJValido(documento)) {
    throw EFiscalDFeException("Erro CNPJ Documento: " + CNPJErrorText(documento));
  }
  // Only the first 8 digits, the company's root, must agree: a certificate issued to establishment
  // 12345678/0001 also serves documents of 12345678/0002.
  if (documento.substr(0, 8) != certificado.substr(0, 8)) {
    throw EFiscalDFeException("O CNPJ do Documento é diferente do CNPJ do Certificado Digital");
  }
}

void VerificarValidadeCertificado(TDFeSSL& ssl, DateTime agora) {
  // May load the certificate when its data are not there yet, and so may throw the loading errors
  // too.
  const DateTime vencimento = ssl.CertDataVenc();
  // A strategy that reads no certificate (no crypto library chosen) knows no end of validity.
  if (!vencimento.isEmpty() && agora > vencimento) {
    throw EFiscalDFeException("Data de Validade do Certificado já expirou: " +
                              FormatDatePtBr("DD/MM/YYYY", vencimento));
  }
}

}  // namespace fiscal
