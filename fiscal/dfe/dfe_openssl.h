#pragma once
// The OpenSSL crypto strategy: certificate and private key from a PKCS#12 file or PKCS#12 bytes,
// digests and RSA signatures (PKCS#1 v1.5), and the certificate's data. Failures throw
// EFiscalDFeException with the Portuguese message, the failing OpenSSL call and its error text.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/openssl_handles.h"
#include "fiscal/dfe/tls_identity.h"

namespace fiscal {

class TDFeOpenSSL : public TDFeSSLCryptClass {
 public:
  explicit TDFeOpenSSL(TDFeSSL& owner);
  ~TDFeOpenSSL() override;

  std::string ClassName() const override { return "TDFeOpenSSL"; }
  std::string CalcHash(std::string_view data, TSSLDgst digest, bool assina) override;
  bool ValidarHash(std::string_view data, TSSLDgst digest, std::string_view hash,
                   bool assinado) override;
  // From ArquivoPFX when the file exists (its bytes become the owner's DadosPFX), else from
  // DadosPFX, opened with the owner's Senha. A serial number alone is refused.
  void CarregarCertificado() override;
  void DescarregarCertificado() override;
  // A DER certificate in Base64 without its private key; false when it cannot be read.
  bool CarregarCertificadoPublico(std::string_view x509Base64) override;

  X509* Certificado() const { return cert_.get(); }
  EVP_PKEY* ChavePrivada() const { return privKey_.get(); }
  std::shared_ptr<const TlsClientIdentity> IdentidadeTLS() const override { return identidade_; }

 protected:
  enum class LeituraPFX { ok, naoEhPkcs12, senhaErrada, falhaLeitura, semChave, semCertificado };
  // Reads the PKCS#12 bytes with the password into key and certificate and, when both are there,
  // fills the data; otherwise answers what went wrong, with OpenSSL's reason in `erro`.
  LeituraPFX lerPFX(std::string_view pfx, std::string_view senha, std::string& erro);

 private:
  void preencherDados();

  ossl::PKey privKey_;
  ossl::Certificate cert_;
  ossl::CertificateStack cadeia_;  // the PKCS#12's other certificates
  std::shared_ptr<const TlsClientIdentity> identidade_;
};

// The crypto strategy of the certificate store (the choices cryWinCrypt and cryCapicom): a folder
// of PKCS#12 files ("*.pfx", "*.p12"), each opened with the owner's Senha. Loading takes the
// owner's PKCS#12 bytes when given, else (without a PKCS#12 file) the store's certificate whose
// serial number is NumeroSerie, else the PKCS#12 file. Failures throw EFiscalDFeException:
// "DadosPFX, ArquivoPFX ou NumeroSerie não especificados !", "Certificado \"<serial>\" não
// encontrado!", "Arquivo: <path> não encontrado", and for PKCS#12 bytes
// "PFXDataToCertContextWinApi: " + "DadosPFX informado não são válidos", "Senha informada está
// errada" or "Falha ao localizar o Certificado com a Chave Privada.", or "Certificado Digital não
// encontrado!" for a PKCS#12 without a certificate. A loaded certificate is of type tpcA1.
class TDFeOpenSSLStore : public TDFeOpenSSL {
 public:
  // `biblioteca` (cryWinCrypt or cryCapicom) chooses the texts of the selection dialog.
  TDFeOpenSSLStore(TDFeSSL& owner, TSSLCryptLib biblioteca);

  std::string ClassName() const override { return "TDFeOpenSSLStore"; }
  // The PKCS#12 bytes of the loaded certificate (the store entry's, or the owner's DadosPFX).
  std::string CertPFXData() const override;
  void CarregarCertificado() override;
  void DescarregarCertificado() override;
  // Fills ListaCertificados with the certificates of the store that open with the password, of
  // type tpcDesconhecido.
  void LerCertificadosStore() override;
  // Shows the store's certificates through the owner's OnSelecionarCertificado; a choice becomes
  // the owner's NumeroSerie and is loaded. Empty when cancelled.
  std::string SelecionarCertificado() override;

  // The store folder in use: the owner's PastaCertificados, or "Certificados" beside the program.
  std::string PastaStore() const;

 private:
  void importar(const std::string& pfx);

  TSSLCryptLib biblioteca_;
  std::string pfx_;
};

// The data of the certificate in a PKCS#12 file opened with the password, or nullopt.
std::optional<TDadosCertificado> LerDadosPFX(std::string_view pfx, std::string_view senha);

// The same, saying why a file gave no data: the password did not open it, or it is not a
// PKCS#12 file holding a key and its certificate (OpenSSL's reason in `erro`).
struct LeituraDadosPFX {
  std::optional<TDadosCertificado> dados;
  bool senhaErrada = false;
  std::string erro;
};
LeituraDadosPFX LerPFX(std::string_view pfx, std::string_view senha);

}  // namespace fiscal
