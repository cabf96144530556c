#pragma once
// The file signer of the PAF-ECF files (FiscalEAD1 of the component module): it appends the EAD
// record, an RSA signature in PKCS#1 v1.5 form over the MD5 digest of the file's contents (what
// "openssl dgst -md5 -sign" makes), to a text file. The private key comes in PEM form from the
// key-request handler.

#include <functional>
#include <stdexcept>
#include <string>

namespace app {

// The signer could not sign: the file or the key is missing, or the key or OpenSSL failed.
class EFiscalEAD : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFiscalEAD {
 public:
  // Answers the private key (PEM text); left empty when there is none.
  std::function<void(std::string& Chave)> OnGetChavePrivada;

  // Appends CR LF when the file does not end with a line feed, then "EAD" and the signature of
  // every byte before it as upper-case hexadecimal digits (256 with a 1024-bit key), with no
  // line break after it; answers the digits. With `RemoverEADExistente` an EAD record already
  // ending the file is removed first. Throws EFiscalEAD: "Arquivo: " + name + " não
  // encontrado!" for a missing file, "Chave privada do EAD não encontrada!" without a key.
  std::string AssinarArquivoComEAD(const std::string& NomeArquivo, bool RemoverEADExistente);

  // The digits the EAD record of `conteudo` carries (the signature of every byte of it), without
  // touching any file. Throws EFiscalEAD as above for a missing or invalid key.
  std::string AssinaturaEAD(const std::string& conteudo);

  // Whether `ead` (the digits of an EAD record) is the signature of `conteudo` by the key the
  // key-request handler answers. Throws EFiscalEAD as above for a missing or invalid key.
  bool ConfereEAD(const std::string& conteudo, const std::string& ead);
};

}  // namespace app
