#pragma once
// The OpenSSL crypto strategy: certificate and private key from a PKCS#12 file or PKCS#12 bytes,
// digests and RSA signatures (PKCS#1 v1.5), and the certificate's data. Failures throw
// EFiscalDFeException with the Portuguese message, the failing OpenSSL call and its error text.

#include <optional>
#include <string>
#include <string_view>

#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/openssl_handles.h"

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

 protected:
  // Reads the PKCS#12 bytes with the password into key and certificate and fills the data;
  // false when they cannot be read (wrong password or damaged file), with the reason in `erro`.
  bool lerPFX(std::string_view pfx, std::string_view senha, std::string& erro);

 private:
  void preencherDados();

  ossl::PKey privKey_;
  ossl::Certificate cert_;
};

// The crypto strategy of the certificate store: a certificate chosen by its serial number is
// looked up in the store folder (PKCS#12 files "*.pfx" or "*.p12", each opened with the owner's
// Senha); a PKCS#12 file or PKCS#12 bytes, when configured, are used directly as TDFeOpenSSL does.
class TDFeOpenSSLStore : public TDFeOpenSSL {
 public:
  using TDFeOpenSSL::TDFeOpenSSL;

  std::string ClassName() const override { return "TDFeOpenSSLStore"; }
  void CarregarCertificado() override;
  // Fills ListaCertificados with the certificates of the store that open with the password.
  void LerCertificadosStore() override;

  // The store folder in use: the owner's PastaCertificados, or "Certificados" beside the program.
  std::string PastaStore() const;
};

// The data of the certificate in a PKCS#12 file opened with the password, or nullopt.
std::optional<TDadosCertificado> LerDadosPFX(std::string_view pfx, std::string_view senha);

}  // namespace fiscal
