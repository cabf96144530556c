/*
 * Turns PKCS#12 bytes into a private key, a certificate and its readable data, and computes or
 * checks digests and signatures with them. Loading a key passes through lerPFX, which tests the
 * password, parses the container, fills DadosCertificado and builds the shared TLS identity.
 * Signing and verifying load the certificate themselves when the key or certificate they need is
 * absent. The folder-based strategy runs lerPFX on its candidate files and keeps the bytes of the
 * one it loaded. A load begins by unloading, so a failed one leaves no earlier certificate in use.
 */
#include "fiscal/dfe/dfe_openssl.h"

#include <openssl/err.h>
#include <openssl/provider.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_encoding.h"
#include "fiscal/base/time/date_text.h"

namespace fiscal {
namespace {

const char* digestName(TSSLDgst digest) {
  switch (digest) {
    case dgstMD2:
      return "md2";
    case dgstMD4:
      return "md4";
    case dgstMD5:
      return "md5";
    case dgstRMD160:
      return "rmd160";
    case dgstSHA:
      return "sha";
    case dgstSHA1:
      return "sha1";
    case dgstSHA256:
      return "sha256";
    case dgstSHA512:
      return "sha512";
  }
  return "";
}

// Looks the digest up in OpenSSL's table of names. The result is a shared constant that the caller
// must not free.
const EVP_MD* digestOf(TSSLDgst digest) {
  const char* name = digestName(digest);
  const EVP_MD* md = EVP_get_digestbyname(name);
  if (md == nullptr) {
    // OpenSSL's error queue belongs to the thread and outlives the call; entries left here would
    // show up in a later errorText or needsLegacyProvider.
    ossl::clearErrors();
    throw EFiscalDFeException("Erro ao carregar Digest: " + std::string(name));
  }
  return md;
}

// PKCS#12 files made with older tools use RC2 or 3DES, which OpenSSL 3 keeps in its legacy
// provider; it is loaded once, beside the default provider, the first time a file needs it, and
// unloaded at the end of the program.
class LegacyProviders {
 public:
  // Once a provider is loaded explicitly, OpenSSL no longer loads the default one by itself. With
  // the legacy provider alone, digests such as SHA-256 could not be found, so both are loaded
  // together.
  LegacyProviders()
      : legacy_(OSSL_PROVIDER_load(nullptr, "legacy")),
        default_(OSSL_PROVIDER_load(nullptr, "default")) {}
  ~LegacyProviders() {
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
  }
  // A copy would unload the same providers a second time.
  LegacyProviders(const LegacyProviders&) = delete;
  LegacyProviders& operator=(const LegacyProviders&) = delete;
  bool loaded() const { return legacy_ != nullptr && default_ != nullptr; }

 private:
  OSSL_PROVIDER* legacy_;
  OSSL_PROVIDER* default_;
};

// The static local is built on the first call, once even when several threads arrive together. A
// failed load is remembered too and not tried again.
bool loadLegacyProvider() {
  static const LegacyProviders providers;
  return providers.loaded();
}

// Tells a missing algorithm from other failures, such as a wrong password, by the newest entry of
// the error queue. The entry is only peeked at, so errorText can still report it.
bool needsLegacyProvider() {
  const unsigned long code = ERR_peek_last_error();
  const int reason = ERR_GET_REASON(code);
  return reason == ERR_R_UNSUPPORTED || reason == EVP_R_UNSUPPORTED_ALGORITHM ||
         reason == ERR_R_FETCH_FAILED;
}

// A file that cannot be opened gives an empty string, not an exception; the callers find out from
// the missing bytes.
std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Prints the name's fields in the order of the certificate, joined by a comma and a blank, as in
// "C=BR, O=Empresa, CN=Nome".
std::string printedName(const X509_NAME* name) {
  ossl::Bio bio(BIO_new(BIO_s_mem()));
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_SEP_CPLUS_SPC);
  return ossl::memoryContent(bio.get());
}

// Drops blanks and control bytes, NUL included, from both ends. The cast to unsigned matters: as a
// signed char, a byte of an accented letter would be negative and would be trimmed as well.
std::string_view trimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

// The value of the ICP-Brasil otherName whose identifier ends in `marker` (the identifier's last
// bytes and the [0] tag of its value), searched in the raw bytes of the extensions in order.
std::string otherNameValue(X509* cert, std::string_view marker) {
  const int count = X509_get_ext_count(cert);
  for (int i = 0; i < count; ++i) {
    const ASN1_OCTET_STRING* data = X509_EXTENSION_get_data(X509_get_ext(cert, i));
    const std::string_view bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(data)),
                                 static_cast<std::size_t>(ASN1_STRING_length(data)));
    // The first extension containing the marker decides the result, even when the value found
    // there is empty; later extensions are not searched.
    const auto at = bytes.find(marker);
    if (at == std::string_view::npos) continue;
    std::size_t pos = at + marker.size();
    if (pos >= bytes.size()) return {};
    // The byte after the marker is the value's length. For a CNPJ it may read 16, followed by
    // 0x04, 0x0E and 14 digits: 16 bytes are cut out, the two bytes of the inner OCTET STRING
    // header are dropped and the 14 digits remain. substr shortens the value when the length runs
    // past the end of the data.
    const auto length = static_cast<unsigned char>(bytes[pos]);
    std::string_view value = bytes.substr(pos + 1, length);
    if (!value.empty() && value.front() == '\x04')
      value.remove_prefix(std::min<std::size_t>(2, value.size()));
    return std::string(trimControls(value));
  }
  return {};
}

std::string cnpjFromExtensions(X509* cert) {
  using namespace std::string_view_literals;
  // The company's identifier comes first. Only without it is the responsible person's entry used,
  // whose first 8 characters (the birth date) are skipped to take the next 11, the CPF.
  const std::string cnpj = otherNameValue(cert, "\x01\x03\x03\xA0"sv);
  if (!cnpj.empty()) return cnpj.substr(0, 14);
  const std::string pessoa = otherNameValue(cert, "\x01\x03\x01\xA0"sv);
  if (pessoa.size() > 8) return pessoa.substr(8, 11);
  return {};
}

// Keeps only the digits of the ASN.1 time, dropping the final Z, and parses them as a compact date
// and time.
DateTime endOfValidity(X509* cert) {
  const ASN1_TIME* time = X509_get0_notAfter(cert);
  std::string digits;
  const auto* data = ASN1_STRING_get0_data(time);
  for (int i = 0; i < ASN1_STRING_length(time); ++i) {
    const char c = static_cast<char>(data[i]);
    if (c >= '0' && c <= '9') digits += c;
  }
  // A UTCTime has a two-digit year, so the first two digits of the current year are put in front:
  // "260131235959" becomes "20260131235959" in this century. A GeneralizedTime already has four
  // digits.
  if (ASN1_STRING_type(time) == V_ASN1_UTCTIME) {
    const auto today = std::chrono::year_month_day(
        std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
    digits = std::to_string(static_cast<int>(today.year())).substr(0, 2) + digits;
  }
  return ParseCompactDateTime(digits);
}

// Compares without regard to case, so "EMPRESA.PFX" is accepted too.
bool sameFileNameEnding(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".pfx" || extension == ".p12";
}

// The PKCS#12 files of the store folder in name order; none when the folder is missing.
std::vector<std::filesystem::path> arquivosDaPasta(const std::string& pasta) {
  std::vector<std::filesystem::path> arquivos;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(pasta, ec)) {
    if (entry.is_regular_file(ec) && sameFileNameEnding(entry.path()))
      arquivos.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the search by serial number pick the same file
  // each time when two hold the same certificate.
  std::sort(arquivos.begin(), arquivos.end());
  return arquivos;
}

// Copies sharing the objects (their reference counts raised), so that an exchange still
// presenting them outlives an unload of the strategy.
std::shared_ptr<const TlsClientIdentity> identidadeDe(X509* cert, EVP_PKEY* key,
                                                      STACK_OF(X509) * cadeia) {
  auto identidade = std::make_shared<TlsClientIdentity>();
  // Each reset takes over one reference, so one is added first; otherwise the strategy and the
  // identity would both release the same one.
  X509_up_ref(cert);
  identidade->certificate.reset(cert);
  EVP_PKEY_up_ref(key);
  identidade->key.reset(key);
  // Makes a new stack and raises the count of each certificate in it, so the strategy can free its
  // own stack independently.
  if (cadeia != nullptr) identidade->chain.reset(X509_chain_up_ref(cadeia));
  return identidade;
}

}  // namespace

TDFeOpenSSL::TDFeOpenSSL(TDFeSSL& owner) : TDFeSSLCryptClass(owner) {
  Clear();
}

TDFeOpenSSL::~TDFeOpenSSL() {
  // Qualified because a destructor runs this class's version in any case: the derived part is
  // already gone.
  TDFeOpenSSL::DescarregarCertificado();
}

// The file takes precedence over DadosPFX, but a file name that leads nowhere is tolerated as long
// as DadosPFX has bytes.
void TDFeOpenSSL::CarregarCertificado() {
  DescarregarCertificado();
  const std::string arquivo = owner_.ArquivoPFX();
  if (arquivo.empty() && owner_.DadosPFX().empty()) {
    if (owner_.NumeroSerie().empty()) {
      throw EFiscalDFeException(
          "Certificado não informado.\r\nUtilize \"ArquivoPFX\" ou \"DadosPFX\"");
    }
    throw EFiscalDFeException(
        "A biblioteca de criptografia OpenSSL (CRYPTLIB 1) não carrega o certificado pelo número "
        "de série.\r\nInforme o arquivo PFX do certificado ou use a biblioteca 3, que o busca "
        "na pasta Certificados.");
  }
  const bool usaArquivo = !arquivo.empty() && std::filesystem::is_regular_file(arquivo);
  if (!usaArquivo && owner_.DadosPFX().empty()) {
    throw EFiscalDFeException("Arquivo: " + arquivo + " não encontrado, e DadosPFX não informado");
  }
  // SetDadosPFX unloads a certificate marked as read. The unload above has cleared that mark, so
  // the call does not disturb this load.
  if (usaArquivo) owner_.SetDadosPFX(readWholeFile(arquivo));
  if (owner_.DadosPFX().empty()) throw EFiscalDFeException("Erro ao Carregar Certificado");
  std::string erro;
  if (lerPFX(owner_.DadosPFX(), owner_.Senha(), erro) != LeituraPFX::ok) {
    DescarregarCertificado();
    throw EFiscalDFeException(
        "Erro ao ler informações do Certificado.\r\nProvavelmente a senha está errada\r\n" + erro);
  }
  // Set last: after a failure the mark stays false, and the next use that needs the certificate
  // tries again.
  CertificadoLido = true;
}

TDFeOpenSSL::LeituraPFX TDFeOpenSSL::lerPFX(std::string_view pfx, std::string_view senha,
                                            std::string& erro) {
  // The old handles go first, so no result other than ok leaves a key or certificate behind.
  // CertificadoLido is not touched here; setting it is the caller's part.
  privKey_.reset();
  cert_.reset();
  cadeia_.reset();
  identidade_.reset();
  // needsLegacyProvider judges by the newest error, so errors of earlier calls must not be in the
  // queue.
  ossl::clearErrors();
  ossl::Bio bio = ossl::memoryReader(pfx);
  ossl::Pkcs12 p12(d2i_PKCS12_bio(bio.get(), nullptr));
  if (!p12) {
    erro = ossl::errorText("d2i_PKCS12_bio");
    return LeituraPFX::naoEhPkcs12;
  }
  const std::string password(senha);
  // An empty password may have been written as no password at all: both are tried.
  const auto macOk = [&] {
    // The two forms of an empty password give different MAC keys: PKCS#12 encodes an empty string
    // as a two-byte terminator and an absent password as no bytes at all.
    if (PKCS12_verify_mac(p12.get(), password.c_str(), static_cast<int>(password.size())) == 1)
      return true;
    return password.empty() && PKCS12_verify_mac(p12.get(), nullptr, 0) == 1;
  };
  // Testing the MAC apart from the parsing is what lets a wrong password be told from a damaged
  // file. A container without a MAC skips this test, and a bad password then appears as a parse
  // failure.
  if (PKCS12_mac_present(p12.get()) == 1) {
    bool ok = macOk();
    // Retries only when the algorithm was unavailable; a plain mismatch would fail the same way
    // again.
    if (!ok && needsLegacyProvider() && loadLegacyProvider()) {
      ossl::clearErrors();
      ok = macOk();
    }
    if (!ok) {
      erro = ossl::errorText("PKCS12_verify_mac");
      return LeituraPFX::senhaErrada;
    }
  }
  const auto parse = [&] {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    const int ok = PKCS12_parse(p12.get(), password.c_str(), &key, &cert, &others);
    // The members take ownership whether or not the parse succeeded, so nothing leaks and a second
    // attempt replaces what the first one left.
    privKey_.reset(key);
    cert_.reset(cert);
    cadeia_.reset(others);
    return ok == 1;
  };
  bool ok = parse();
  if (!ok && needsLegacyProvider() && loadLegacyProvider()) {
    ossl::clearErrors();
    ok = parse();
  }
  LeituraPFX leitura = LeituraPFX::ok;
  // A parse can succeed without finding a key or a certificate. The key is checked first, so a
  // file with neither gives semChave.
  if (!ok) {
    erro = ossl::errorText("PKCS12_parse");
    leitura = LeituraPFX::falhaLeitura;
  } else if (!privKey_) {
    leitura = LeituraPFX::semChave;
  } else if (!cert_) {
    leitura = LeituraPFX::semCertificado;
  }
  if (leitura != LeituraPFX::ok) {
    privKey_.reset();
    cert_.reset();
    cadeia_.reset();
    return leitura;
  }
  preencherDados();
  identidade_ = identidadeDe(cert_.get(), privKey_.get(), cadeia_.get());
  return LeituraPFX::ok;
}

// Needs cert_ to be set. Starts from cleared data, so values of an earlier certificate, its Tipo
// included, do not carry over.
void TDFeOpenSSL::preencherDados() {
  DadosCertificado.Clear();
  X509* cert = cert_.get();
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  // This text is compared with the owner's NumeroSerie when the store is searched, so both must
  // keep the same form.
  DadosCertificado.NumeroSerie =
      BytesToHexText(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                                      static_cast<std::size_t>(ASN1_STRING_length(serial))));
  unsigned char sha1[EVP_MAX_MD_SIZE];
  unsigned int sha1Length = 0;
  if (X509_digest(cert, EVP_sha1(), sha1, &sha1Length) == 1) {
    DadosCertificado.ThumbPrint =
        BytesToHexText(std::string_view(reinterpret_cast<const char*>(sha1), sha1Length));
  }
  DadosCertificado.SetSubjectName(printedName(X509_get_subject_name(cert)));
  // The extensions are consulted only when the subject name gave no CNPJ.
  if (DadosCertificado.CNPJ.empty()) DadosCertificado.CNPJ = cnpjFromExtensions(cert);
  DadosCertificado.DataVenc = endOfValidity(cert);
  DadosCertificado.SetIssuerName(printedName(X509_get_issuer_name(cert)));
  unsigned char* der = nullptr;
  // Given a null pointer, i2d_X509 allocates the buffer itself; it is freed below with
  // OPENSSL_free, which accepts null when the encoding failed.
  const int derLength = i2d_X509(cert, &der);
  if (derLength > 0) {
    DadosCertificado.DERBase64 = ossl::base64Encode(
        std::string_view(reinterpret_cast<const char*>(der), static_cast<std::size_t>(derLength)));
  }
  OPENSSL_free(der);
}

void TDFeOpenSSL::DescarregarCertificado() {
  privKey_.reset();
  cert_.reset();
  cadeia_.reset();
  identidade_.reset();
  TDFeSSLCryptClass::DescarregarCertificado();
}

// Fills the certificate and its data but neither key nor CertificadoLido: signed hashes can be
// verified with it, while signing triggers a full load that replaces it.
bool TDFeOpenSSL::CarregarCertificadoPublico(std::string_view x509Base64) {
  DescarregarCertificado();
  const std::string der = ossl::base64Decode(x509Base64);
  ossl::Bio bio = ossl::memoryReader(der);
  cert_.reset(d2i_X509_bio(bio.get(), nullptr));
  if (!cert_) {
    ossl::clearErrors();
    return false;
  }
  preencherDados();
  return true;
}

std::string TDFeOpenSSL::CalcHash(std::string_view data, TSSLDgst digest, bool assina) {
  // A load either sets privKey_ or throws, so the key is present from here on.
  if (assina && !privKey_) CarregarCertificado();
  const EVP_MD* md = digestOf(digest);
  ossl::MdContext context(EVP_MD_CTX_new());
  if (assina) {
    if (EVP_DigestSignInit(context.get(), nullptr, md, nullptr, privKey_.get()) != 1 ||
        EVP_DigestSignUpdate(context.get(), data.data(), data.size()) != 1) {
      throw EFiscalDFeException(ossl::errorText("EVP_DigestSignInit"));
    }
    std::size_t length = 0;
    // The first call, without a buffer, only asks for the largest possible size; the second signs
    // and reports the real one. An RSA key of 2048 bits gives 256 bytes.
    if (EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
      throw EFiscalDFeException(ossl::errorText("EVP_DigestSignFinal"));
    }
    std::string signature(length, '\0');
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char*>(signature.data()),
                            &length) != 1) {
      throw EFiscalDFeException(ossl::errorText("EVP_DigestSignFinal"));
    }
    signature.resize(length);
    return signature;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestInit_ex(context.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), out, &length) != 1) {
    throw EFiscalDFeException(ossl::errorText("EVP_Digest"));
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

bool TDFeOpenSSL::ValidarHash(std::string_view data, TSSLDgst digest, std::string_view hash,
                              bool assinado) {
  if (assinado && !cert_) CarregarCertificado();
  // An unsigned hash is compared as raw digest bytes, so hexadecimal or Base64 text never matches.
  if (!assinado) return hash == CalcHash(data, digest, false);
  const EVP_MD* md = digestOf(digest);
  ossl::MdContext context(EVP_MD_CTX_new());
  EVP_PKEY* publicKey = X509_get0_pubkey(cert_.get());
  if (publicKey == nullptr ||
      EVP_DigestVerifyInit(context.get(), nullptr, md, nullptr, publicKey) != 1 ||
      EVP_DigestVerifyUpdate(context.get(), data.data(), data.size()) != 1) {
    throw EFiscalDFeException(ossl::errorText("EVP_DigestVerifyInit"));
  }
  const int ok = EVP_DigestVerifyFinal(
      context.get(), reinterpret_cast<const unsigned char*>(hash.data()), hash.size());
  // A signature that does not match leaves errors in the queue although it is an ordinary answer
  // here. Both a mismatch and a malformed signature give false.
  ossl::clearErrors();
  return ok == 1;
}

LeituraDadosPFX LerPFX(std::string_view pfx, std::string_view senha) {
  TDFeSSL ssl;
  LeituraDadosPFX leitura;
  // lerPFX is protected: a local subclass reaches it.
  struct Leitor : TDFeOpenSSL {
    using TDFeOpenSSL::LeituraPFX;
    using TDFeOpenSSL::lerPFX;
    using TDFeOpenSSL::TDFeOpenSSL;
  } l(ssl);
  // The temporary facade only serves as the owner the strategy needs. It is declared before the
  // reader and so destroyed after it, and the data are copied out before both end.
  const Leitor::LeituraPFX resultado = l.lerPFX(pfx, senha, leitura.erro);
  if (resultado == Leitor::LeituraPFX::ok) {
    leitura.dados = l.DadosCertificado;
  } else {
    leitura.senhaErrada = resultado == Leitor::LeituraPFX::senhaErrada;
  }
  return leitura;
}

std::optional<TDadosCertificado> LerDadosPFX(std::string_view pfx, std::string_view senha) {
  return LerPFX(pfx, senha).dados;
}

TDFeOpenSSLStore::TDFeOpenSSLStore(TDFeSSL& owner, TSSLCryptLib biblioteca)
    : TDFeOpenSSL(owner), biblioteca_(biblioteca) {}

std::string TDFeOpenSSLStore::PastaStore() const {
  return owner_.PastaCertificados.empty() ? ExeFolder() + "Certificados" : owner_.PastaCertificados;
}

// A certificate found by serial number has its bytes only in pfx_, since the owner's DadosPFX is
// empty in that case.
std::string TDFeOpenSSLStore::CertPFXData() const {
  return pfx_.empty() ? owner_.DadosPFX() : pfx_;
}

void TDFeOpenSSLStore::DescarregarCertificado() {
  pfx_.clear();
  TDFeOpenSSL::DescarregarCertificado();
}

// Loads the given bytes and turns each kind of failure into its own message, after unloading
// whatever was partly read.
void TDFeOpenSSLStore::importar(const std::string& pfx) {
  std::string erro;
  const LeituraPFX leitura = lerPFX(pfx, owner_.Senha(), erro);
  if (leitura == LeituraPFX::ok) {
    pfx_ = pfx;
    return;
  }
  DescarregarCertificado();
  switch (leitura) {
    case LeituraPFX::naoEhPkcs12:
      throw EFiscalDFeException("PFXDataToCertContextWinApi: DadosPFX informado não são válidos");
    case LeituraPFX::senhaErrada:
      throw EFiscalDFeException("PFXDataToCertContextWinApi: Senha informada está errada");
    case LeituraPFX::semChave:
      throw EFiscalDFeException(
          "PFXDataToCertContextWinApi: Falha ao localizar o Certificado com a Chave Privada.");
    case LeituraPFX::semCertificado:
      throw EFiscalDFeException("Certificado Digital não encontrado!");
    // Listed so that the switch names each value; ok has already returned above, and falhaLeitura
    // gets the general message below.
    case LeituraPFX::falhaLeitura:
    case LeituraPFX::ok:
      break;
  }
  throw EFiscalDFeException("PFXDataToCertContextWinApi: Falha em \"PFXImportCertStore\" Erro: " +
                            erro);
}

void TDFeOpenSSLStore::CarregarCertificado() {
  DescarregarCertificado();
  if (!owner_.DadosPFX().empty()) {
    importar(owner_.DadosPFX());
  } else if (owner_.ArquivoPFX().empty()) {
    const std::string serial = owner_.NumeroSerie();
    if (serial.empty())
      throw EFiscalDFeException("DadosPFX, ArquivoPFX ou NumeroSerie não especificados !");
    for (const auto& arquivo : arquivosDaPasta(PastaStore())) {
      std::string bytes = readWholeFile(arquivo);
      std::string erro;
      // Files that do not open with the password are passed over, so one foreign file does not
      // stop the search.
      if (lerPFX(bytes, owner_.Senha(), erro) == LeituraPFX::ok &&
          DadosCertificado.NumeroSerie == serial) {
        pfx_ = std::move(bytes);
        break;
      }
    }
    if (pfx_.empty()) {
      // The last file read may have opened with another serial number; its key and data must not
      // remain loaded.
      DescarregarCertificado();
      throw EFiscalDFeException("Certificado \"" + serial + "\" não encontrado!");
    }
  } else {
    const std::string arquivo = owner_.ArquivoPFX();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec))
      throw EFiscalDFeException("Arquivo: " + arquivo + " não encontrado");
    owner_.SetDadosPFX(readWholeFile(arquivo));
    importar(owner_.DadosPFX());
  }
  // Set after the read, because preencherDados clears the data first.
  DadosCertificado.Tipo = tpcA1;
  CertificadoLido = true;
}

void TDFeOpenSSLStore::LerCertificadosStore() {
  ListaCertificados.Clear();
  for (const auto& arquivo : arquivosDaPasta(PastaStore())) {
    // Each file is read through a temporary strategy, so the key and certificate loaded in this
    // one are untouched.
    if (auto dados = LerDadosPFX(readWholeFile(arquivo), owner_.Senha())) {
      ListaCertificados.New() = *dados;
    }
  }
}

std::string TDFeOpenSSLStore::SelecionarCertificado() {
  if (!owner_.OnSelecionarCertificado) naoSuportado("SelecionarCertificado");
  // The current certificate is dropped before the dialog opens, so after a cancelled choice none
  // is loaded.
  DescarregarCertificado();
  LerCertificadosStore();
  const bool capicom = biblioteca_ == cryCapicom;
  const std::string titulo =
      capicom ? "Certificado(s) Digital(is) disponível(is)" : "Selecione um Certificado";
  const std::string texto = capicom ? "Selecione o Certificado Digital para uso no aplicativo"
                                    : "Selecione o Certificado que deseja utilizar:";
  const std::optional<int> escolha =
      owner_.OnSelecionarCertificado(titulo, texto, ListaCertificados);
  if (!escolha) return {};
  // Copied before the load below, which clears ListaCertificados and the entry with it.
  const std::string serial = ListaCertificados.GetObject(*escolha).NumeroSerie;
  owner_.SetNumeroSerie(serial);
  CarregarCertificado();
  return DadosCertificado.NumeroSerie;
}

}  // namespace fiscal
