#pragma once
// The security facade of the DFe framework: signs and checks XML, validates it against a schema,
// posts SOAP envelopes and computes digests, each through one of three interchangeable strategies
// (crypto, HTTP, XML signature) that it owns. Failures throw EFiscalDFeException; a document that
// does not validate or whose signature does not verify is an answer (false with a message).

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/codes/digest.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/dfe/certificate_data.h"

namespace fiscal {

enum TSSLLib { libNone, libOpenSSL, libCapicom, libCapicomDelphiSoap, libWinCrypt, libCustom };
enum TSSLCryptLib { cryNone, cryOpenSSL, cryCapicom, cryWinCrypt };
enum TSSLHttpLib { httpNone, httpWinINet, httpWinHttp, httpOpenSSL, httpIndy };
enum TSSLXmlSignLib { xsNone, xsXmlSec, xsMsXml, xsMsXmlCapicom, xsLibXml2 };
enum TSSLHashOutput { outHexa, outBase64, outBinary };
enum TSSLStoreLocation { slMemory, slLocalMachine, slCurrentUser, slActiveDirectory, slSmartCard };
enum TSSLType { LT_all, LT_SSLv2, LT_SSLv3, LT_TLSv1, LT_TLSv1_1, LT_TLSv1_2, LT_SSHv2 };

struct TSSLLibTriple {
  TSSLCryptLib crypt;
  TSSLHttpLib http;
  TSSLXmlSignLib xmlSign;
};
// The three library choices of a preset; libCustom gives the three "none" values.
TSSLLibTriple SSLLibPreset(TSSLLib preset);
// The preset whose choices are these; libNone for three "none", libCustom for no preset.
TSSLLib SSLLibOfTriple(const TSSLLibTriple& triple);

class TDFeSSL;
class TDFeSendThread;
struct TlsClientIdentity;

// Crypto strategy: certificate and private key, digests and signatures. This base class loads
// nothing and refuses what it cannot do with "\"Operation\" não suportado em: " + ClassName().
class TDFeSSLCryptClass {
 public:
  explicit TDFeSSLCryptClass(TDFeSSL& owner) : owner_(owner) {}
  virtual ~TDFeSSLCryptClass() = default;
  TDFeSSLCryptClass(const TDFeSSLCryptClass&) = delete;
  TDFeSSLCryptClass& operator=(const TDFeSSLCryptClass&) = delete;

  virtual std::string ClassName() const { return "TDFeSSLCryptClass"; }
  virtual std::string CertPFXData() const;
  // The loaded certificate and key as the HTTP strategy presents them, decoded once per load;
  // null when this strategy holds none (the PKCS#12 bytes of CertPFXData are presented then).
  virtual std::shared_ptr<const TlsClientIdentity> IdentidadeTLS() const { return nullptr; }
  virtual void Clear();
  // The raw digest of `data`, or with `assina` its signature with the private key.
  virtual std::string CalcHash(std::string_view data, TSSLDgst digest, bool assina);
  // With `assinado`, whether `hash` is the signature of `data`; else whether it holds its digest.
  virtual bool ValidarHash(std::string_view data, TSSLDgst digest, std::string_view hash,
                           bool assinado);
  virtual void CarregarCertificado() { CertificadoLido = true; }
  virtual void DescarregarCertificado();
  virtual std::string SelecionarCertificado();
  virtual void LerCertificadosStore();
  virtual bool CarregarCertificadoPublico(std::string_view x509Base64);

  void CarregarCertificadoSeNecessario();

  // Each loads the certificate first when no serial number is known yet.
  std::string CertNumeroSerie();
  DateTime CertDataVenc();
  std::string CertSubjectName();
  std::string CertIssuerName();
  std::string CertCertificadora();
  std::string CertRazaoSocial();
  std::string CertCNPJ();
  TSSLTipoCertificado CertTipo();

  TDadosCertificado DadosCertificado;
  TListaCertificados ListaCertificados;
  bool CertificadoLido = false;

 protected:
  [[noreturn]] void naoSuportado(std::string_view operation) const;
  const TDadosCertificado& dadosCarregados();
  TDFeSSL& owner_;
};

// HTTP strategy: one POST of a SOAP envelope. The base class refuses to send.
class TDFeSSLHttpClass {
 public:
  explicit TDFeSSLHttpClass(TDFeSSL& owner) : owner_(owner) {}
  virtual ~TDFeSSLHttpClass() = default;
  TDFeSSLHttpClass(const TDFeSSLHttpClass&) = delete;
  TDFeSSLHttpClass& operator=(const TDFeSSLHttpClass&) = delete;

  virtual std::string ClassName() const { return "TDFeSSLHttpClass"; }
  virtual int HTTPResultCode() const { return 0; }
  virtual int InternalErrorCode() const { return 0; }
  virtual void ConfigurarHTTP(std::string_view url, std::string_view soapAction,
                              std::string_view mimeType);
  virtual std::string Enviar(std::string_view conteudoXml, std::string_view url,
                             std::string_view soapAction, std::string_view mimeType);
  // Called from another thread while Enviar runs: makes that exchange fail.
  virtual void Abortar() {}

  // Milliseconds added to the facade's TimeOut for the exchange's own time-out. A send thread's
  // exchange gets a margin, so that its caller's wait, not a race with it, decides a time-out.
  int MargemTimeOut = 0;

 protected:
  TDFeSSL& owner_;
};

// XML-signature strategy: enveloped signature, its check and schema validation. The base class
// refuses all three.
class TDFeSSLXmlSignClass {
 public:
  explicit TDFeSSLXmlSignClass(TDFeSSL& owner) : owner_(owner) {}
  virtual ~TDFeSSLXmlSignClass() = default;
  TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass&) = delete;
  TDFeSSLXmlSignClass& operator=(const TDFeSSLXmlSignClass&) = delete;

  virtual std::string ClassName() const { return "TDFeSSLXmlSignClass"; }
  virtual std::string Assinar(std::string_view conteudoXml, std::string_view docElement,
                              std::string_view infElement, std::string_view signatureNode,
                              std::string_view selectionNamespaces, std::string_view idSignature,
                              std::string_view idAttr);
  virtual bool Validar(std::string_view conteudoXml, std::string_view arqSchema,
                       std::string& msgErro);
  virtual bool VerificarAssinatura(std::string_view conteudoXml, std::string& msgErro,
                                   std::string_view infElement, std::string_view signatureNode,
                                   std::string_view selectionNamespaces,
                                   std::string_view idSignature, std::string_view idAttr);

  // The digest of the SignatureMethod written in `xml` (RSA-SHA1, -SHA256, -SHA512); throws
  // EFiscalDFeException when there is none or it is another algorithm.
  static TSSLDgst ObterDigestDoSignatureMethod(std::string_view xml);

  // Text operations for signers that fill a template in place. InserirSignatureElement puts the
  // empty Signature template (Reference to the value of `idAttr`, the facade's SSLDgst) right
  // before the last closing tag of `docElement` and drops what follows that tag; throws
  // "Não encontrei final do elemento: </docElement>" when there is none.
  std::string InserirSignatureElement(std::string_view xml, bool addX509Data,
                                      std::string_view docElement, std::string_view idSignature,
                                      std::string_view idAttr) const;
  // Normalises a signed text: a declaration that is not UTF-8 removed, no line breaks, the last
  // signature's X509Data holding exactly `certificado` (or, without one, only the last
  // X509Certificate kept), no blanks inside its SignatureValue and KeyInfo.
  static std::string AjustarXMLAssinado(std::string_view xml, std::string_view certificado);

 protected:
  TDFeSSL& owner_;
};

// Hook that may sign in place of the strategy: a changed text is taken as the signed result.
using TDFeSSLAntesDeAssinar =
    std::function<void(std::string& conteudoXml, std::string_view docElement,
                       std::string_view infElement, std::string_view signatureNode,
                       std::string_view selectionNamespaces, std::string_view idSignature)>;

// Asks the user to pick one of `certificados` in a dialog with a title and a text: the index of
// the chosen one, or nullopt when cancelled.
using TDFeSelecionarCertificado = std::function<std::optional<int>(
    const std::string& titulo, const std::string& texto, const TListaCertificados& certificados)>;

class TDFeSSL {
 public:
  TDFeSSL();
  ~TDFeSSL();
  TDFeSSL(const TDFeSSL&) = delete;
  TDFeSSL& operator=(const TDFeSSL&) = delete;

  // Empties the certificate, proxy and namespace settings, restores the defaults and puts base
  // strategy objects in place of the three strategies.
  void Clear();

  TDFeSSLAntesDeAssinar AntesDeAssinar;
  std::string NameSpaceURI;
  std::string ProxyHost;
  std::string ProxyPass;
  std::string ProxyPort;
  std::string ProxyUser;
  TSSLType SSLType = LT_all;
  TSSLStoreLocation StoreLocation = slCurrentUser;
  std::string StoreName = "My";
  int TimeOut = 5000;  // milliseconds
  bool TimeOutPorThread = false;
  bool UseCertificateHTTP = true;
  TSSLDgst SSLDgst = dgstSHA1;
  // The certificate store: a folder of PKCS#12 files, each opened with Senha; empty means the
  // folder "Certificados" beside the program.
  std::string PastaCertificados;
  // PEM file of certificate authorities trusted besides the system store when a server's
  // certificate is verified; used when the file exists.
  std::string CABundle;
  // The selection dialog of SelecionarCertificado; the user interface sets it.
  TDFeSelecionarCertificado OnSelecionarCertificado;

  // Setters that change the certificate unload it when it is loaded.
  const std::string& ArquivoPFX() const { return arquivoPFX_; }
  void SetArquivoPFX(std::string_view value);  // also empties DadosPFX
  const std::string& DadosPFX() const { return dadosPFX_; }
  void SetDadosPFX(std::string_view value);
  const std::string& NumeroSerie() const { return numeroSerie_; }
  // Kept without blanks, upper-cased and trimmed; also empties DadosPFX.
  void SetNumeroSerie(std::string_view value);
  // The password is held scrambled with a key made from the time of the change.
  std::string Senha() const;
  void SetSenha(std::string_view value);

  TSSLCryptLib SSLCryptLib() const { return sslCryptLib_; }
  void SetSSLCryptLib(TSSLCryptLib value);
  TSSLHttpLib SSLHttpLib() const { return sslHttpLib_; }
  void SetSSLHttpLib(TSSLHttpLib value);
  TSSLXmlSignLib SSLXmlSignLib() const { return sslXmlSignLib_; }
  // xsXmlSec throws; the choice stays the previous one and a base object is left in place.
  void SetSSLXmlSignLib(TSSLXmlSignLib value);

  TDFeSSLCryptClass& SSLCryptClass() { return *crypt_; }
  TDFeSSLHttpClass& SSLHttpClass() { return *http_; }
  TDFeSSLXmlSignClass& SSLXmlSignClass() { return *xmlSign_; }

  // The XML (UTF-8) with an enveloped signature of its element `infElement`; a UTF-8 declaration
  // of the input comes back unchanged in front of the result.
  std::string Assinar(std::string_view conteudoXml, std::string_view docElement,
                      std::string_view infElement, std::string_view signatureNode = {},
                      std::string_view selectionNamespaces = {}, std::string_view idSignature = {},
                      std::string_view idAttr = {});
  // Posts the envelope through the HTTP strategy, loading the certificate first when
  // UseCertificateHTTP; an empty MIME type is "application/soap+xml; charset=utf-8". Sends of one
  // facade never overlap (one send lock). With TimeOutPorThread the exchange runs in a
  // TDFeSendThread and the caller waits TimeOut milliseconds at most: then it throws
  // "Timeout - Não foi possível obter a resposta do servidor" (the exchange is aborted), and for a
  // failed exchange "Erro na thread de envio: " + its message.
  std::string Enviar(std::string_view conteudoXml, std::string_view url,
                     std::string_view soapAction, std::string_view mimeType = {});
  // Throws for an empty schema name or a missing schema file; the document's problems come back
  // as false with msgErro.
  bool Validar(std::string_view conteudoXml, std::string_view arqSchema, std::string& msgErro);
  bool VerificarAssinatura(std::string_view conteudoXml, std::string& msgErro,
                           std::string_view infElement = {}, std::string_view signatureNode = {},
                           std::string_view selectionNamespaces = {},
                           std::string_view idSignature = {}, std::string_view idAttr = {});

  // Digest (or signature) of the bytes: upper-case hexadecimal, Base64 or raw. Throws
  // "Stream vazio" for no bytes.
  std::string CalcHash(std::string_view data, TSSLDgst digest, TSSLHashOutput modoSaida = outHexa,
                       bool assina = false);
  std::string CalcHashArquivo(const std::string& nomeArquivo, TSSLDgst digest,
                              TSSLHashOutput modoSaida = outHexa, bool assina = false);
  bool ValidarHash(std::string_view data, TSSLDgst digest, std::string_view hash,
                   bool assinado = false);
  // RFC 2104 over 64-byte blocks; raw bytes.
  std::string CalcHMAC(std::string_view data, std::string_view key, TSSLDgst digest);

  // The last few NFe texts this object signed, byte for byte: such a text carries the digest its
  // signing computed over it, so the check of a sealed note need not compute it again.
  void LembrarAssinado(std::string_view texto);
  bool AssinadoAqui(std::string_view texto) const;

  void CarregarCertificado();
  void CarregarCertificadoSeNecessario();
  void DescarregarCertificado();
  void LerCertificadosStore();
  // The serial number of the certificate the user picked (then loaded), empty when cancelled.
  std::string SelecionarCertificado();
  bool CarregarCertificadoPublico(std::string_view x509Base64);
  // Throws when the document's 14-digit CNPJ is invalid or its company root (first 8 digits)
  // differs from the certificate's; a CPF or a certificate without a CNPJ is not checked.
  void ValidarCNPJCertificado(std::string_view cnpjDocumento);

  bool CertificadoLido() const { return crypt_->CertificadoLido; }
  std::string CertNumeroSerie() { return crypt_->CertNumeroSerie(); }
  DateTime CertDataVenc() { return crypt_->CertDataVenc(); }
  std::string CertCertificadora() { return crypt_->CertCertificadora(); }
  std::string CertIssuerName() { return crypt_->CertIssuerName(); }
  std::string CertSubjectName() { return crypt_->CertSubjectName(); }
  std::string CertRazaoSocial() { return crypt_->CertRazaoSocial(); }
  std::string CertCNPJ() { return crypt_->CertCNPJ(); }
  TSSLTipoCertificado CertTipo() { return crypt_->CertTipo(); }
  TDadosCertificado& DadosCertificado() { return crypt_->DadosCertificado; }
  TListaCertificados& ListaCertificados() { return crypt_->ListaCertificados; }
  int HTTPResultCode() const { return http_->HTTPResultCode(); }
  int InternalErrorCode() const { return http_->InternalErrorCode(); }

 private:
  void descarregarSeLido();
  std::unique_ptr<TDFeSSLHttpClass> criarEstrategiaHttp();
  void carregarCertificadoParaEnvio();
  std::string enviarPorThread(std::string_view conteudoXml, std::string_view url,
                              std::string_view soapAction, std::string_view mimeType);

  std::string arquivoPFX_;
  std::string dadosPFX_;
  std::string numeroSerie_;
  std::string senha_;  // scrambled
  std::string chaveSenha_;
  TSSLCryptLib sslCryptLib_ = cryNone;
  TSSLHttpLib sslHttpLib_ = httpNone;
  TSSLXmlSignLib sslXmlSignLib_ = xsNone;
  std::unique_ptr<TDFeSSLCryptClass> crypt_;
  std::unique_ptr<TDFeSSLHttpClass> http_;
  std::unique_ptr<TDFeSSLXmlSignClass> xmlSign_;
  // Shared with the send threads, which may outlive the wait of their caller.
  std::shared_ptr<std::mutex> sendLock_ = std::make_shared<std::mutex>();
  std::mutex cargaLock_;
  // Threads given up at their deadline, aborted; joined when they end or with the facade.
  std::mutex abandonadasMutex_;
  std::vector<std::unique_ptr<TDFeSendThread>> abandonadas_;
  mutable std::mutex assinadosLock_;
  std::deque<std::string> assinados_;
};

// Throws "Data de Validade do Certificado já expirou: DD/MM/YYYY" when `agora` is later than the
// end of validity of the facade's certificate (loaded when needed); nothing when the strategy
// gives no end of validity.
void VerificarValidadeCertificado(TDFeSSL& ssl, DateTime agora);

}  // namespace fiscal
