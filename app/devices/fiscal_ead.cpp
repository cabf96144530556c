/*
 * Signs text with an RSA key, writes the signature as an EAD line at the end of a file, and checks
 * such signatures. Each public method first gets the private key in PEM form from the
 * OnGetChavePrivada handler, so that must be set beforehand. The signature is made over the exact
 * bytes, line ends included, and travels as upper-case hexadecimal digits. Failures of the key or
 * of OpenSSL raise EFiscalEAD, while a signature that does not match is a false result.
 */
#include "app/devices/fiscal_ead.h"

#include <openssl/pem.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "fiscal/base/files/file_util.h"
#include "fiscal/dfe/openssl_handles.h"

namespace app {

namespace {

std::string hexadecimal(const std::vector<unsigned char>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2U);
  for (const unsigned char b : bytes) {
    // High half first, two digits a byte: 0x3F gives "3F", and a 128-byte signature gives 256
    // digits.
    text.push_back(kHex[b >> 4U]);
    text.push_back(kHex[b & 0x0FU]);
  }
  return text;
}

fiscal::ossl::PKey chavePrivada(const std::string& pem) {
  // Errors left in OpenSSL's queue by earlier calls are cleared so that the message below speaks
  // of this read.
  fiscal::ossl::clearErrors();
  const fiscal::ossl::Bio leitor = fiscal::ossl::memoryReader(pem);
  fiscal::ossl::PKey chave(leitor ? PEM_read_bio_PrivateKey(leitor.get(), nullptr, nullptr, nullptr)
                                  : nullptr);
  if (!chave) {
    throw EFiscalEAD("Chave privada do EAD inválida: " +
                     fiscal::ossl::errorText("PEM_read_bio_PrivateKey"));
  }
  return chave;
}

// The key the key-request handler answers.
fiscal::ossl::PKey chaveDoAssinador(const std::function<void(std::string&)>& pedido) {
  std::string pem;
  // The handler fills the text by reference; no handler and an empty answer end in the same
  // exception.
  if (pedido) pedido(pem);
  if (pem.empty()) throw EFiscalEAD("Chave privada do EAD não encontrada!");
  return chavePrivada(pem);
}

// The PKCS#1 v1.5 signature of the MD5 digest of `dados`.
std::vector<unsigned char> assinatura(EVP_PKEY* chave, const std::string& dados) {
  const fiscal::ossl::MdContext contexto(EVP_MD_CTX_new());
  if (!contexto || EVP_DigestSignInit(contexto.get(), nullptr, EVP_md5(), nullptr, chave) != 1) {
    throw EFiscalEAD(fiscal::ossl::errorText("EVP_DigestSignInit"));
  }
  std::size_t tamanho = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(dados.data());
  // With no output buffer this call only tells the largest size the signature can have; the second
  // call signs.
  if (EVP_DigestSign(contexto.get(), nullptr, &tamanho, bytes, dados.size()) != 1) {
    throw EFiscalEAD(fiscal::ossl::errorText("EVP_DigestSign"));
  }
  std::vector<unsigned char> saida(tamanho);
  if (EVP_DigestSign(contexto.get(), saida.data(), &tamanho, bytes, dados.size()) != 1) {
    throw EFiscalEAD(fiscal::ossl::errorText("EVP_DigestSign"));
  }
  // The second call sets the size really used, which may be smaller than the one first announced.
  saida.resize(tamanho);
  return saida;
}

// The bytes of upper- or lower-case hexadecimal digits; nothing for any other text.
std::optional<std::vector<unsigned char>> bytesDe(const std::string& digitos) {
  // Each byte needs two digits, so an odd count cannot be read.
  if (digitos.empty() || digitos.size() % 2U != 0U) return std::nullopt;
  std::vector<unsigned char> bytes;
  bytes.reserve(digitos.size() / 2U);
  for (std::size_t i = 0; i < digitos.size(); i += 2U) {
    unsigned int valor = 0;
    for (std::size_t j = i; j < i + 2U; ++j) {
      const char c = digitos[j];
      unsigned int digito = 0;
      if (c >= '0' && c <= '9') {
        digito = static_cast<unsigned int>(c - '0');
      } else if (c >= 'A' && c <= 'F') {
        digito = static_cast<unsigned int>(c - 'A' + 10);
      } else if (c >= 'a' && c <= 'f') {
        digito = static_cast<unsigned int>(c - 'a' + 10);
      } else {
        return std::nullopt;
      }
      // For "3f" the value goes from 3 to 3 * 16 + 15 = 63.
      valor = (valor << 4U) | digito;
    }
    bytes.push_back(static_cast<unsigned char>(valor));
  }
  return bytes;
}

// The file without an EAD record on its last line.
std::string semEAD(std::string conteudo) {
  const std::size_t inicio = conteudo.rfind('\n');
  // Without a line feed the whole text is the last line. A text ending in a line feed has an empty
  // last line, so nothing is removed from it; AssinarArquivoComEAD writes its record without a
  // line end.
  const std::size_t linha = inicio == std::string::npos ? 0 : inicio + 1;
  // compare accepts a start equal to the size, and a line shorter than three characters simply
  // differs.
  if (conteudo.compare(linha, 3, "EAD") == 0) conteudo.erase(linha);
  return conteudo;
}

}  // namespace

std::string TFiscalEAD::AssinarArquivoComEAD(const std::string& NomeArquivo,
                                             bool RemoverEADExistente) {
  std::error_code erro;
  if (!std::filesystem::is_regular_file(NomeArquivo, erro)) {
    throw EFiscalEAD("Arquivo: " + NomeArquivo + " não encontrado!");
  }
  // Obtained before the file is read or changed, so a missing or invalid key leaves the file
  // untouched.
  const fiscal::ossl::PKey chave = chaveDoAssinador(OnGetChavePrivada);

  const std::string original = fiscal::readFileContent(NomeArquivo);
  // When the old record is kept, it becomes part of the signed text and the new one goes on the
  // line after it.
  std::string conteudo = RemoverEADExistente ? semEAD(original) : original;
  // The record must start its own line, and this added line end is signed too: "A" is signed as
  // "A" with CR LF, and an empty file as CR LF alone.
  if (conteudo.empty() || conteudo.back() != '\n') conteudo += "\r\n";
  std::string ead = hexadecimal(assinatura(chave.get(), conteudo));
  // The signature covers what comes before this line. To check the file, ConfereEAD needs that
  // text with its last line end, and the digits without the "EAD" prefix.
  conteudo += "EAD" + ead;
  // Whole or not at all: a failed write leaves the file as it was.
  fiscal::replaceFileContent(NomeArquivo, conteudo);
  return ead;
}

std::string TFiscalEAD::AssinaturaEAD(const std::string& conteudo) {
  const fiscal::ossl::PKey chave = chaveDoAssinador(OnGetChavePrivada);
  // Signs the text as given, adding no line end, unlike the file method.
  return hexadecimal(assinatura(chave.get(), conteudo));
}

bool TFiscalEAD::ConfereEAD(const std::string& conteudo, const std::string& ead) {
  // The private key also holds the public part, which is what verification uses. It is asked for
  // first, so a missing key raises even when the digits are malformed.
  const fiscal::ossl::PKey chave = chaveDoAssinador(OnGetChavePrivada);
  const std::optional<std::vector<unsigned char>> recebida = bytesDe(ead);
  if (!recebida) return false;
  const fiscal::ossl::MdContext contexto(EVP_MD_CTX_new());
  if (!contexto ||
      EVP_DigestVerifyInit(contexto.get(), nullptr, EVP_md5(), nullptr, chave.get()) != 1) {
    throw EFiscalEAD(fiscal::ossl::errorText("EVP_DigestVerifyInit"));
  }
  const int resultado =
      EVP_DigestVerify(contexto.get(), recebida->data(), recebida->size(),
                       reinterpret_cast<const unsigned char*>(conteudo.data()), conteudo.size());
  fiscal::ossl::clearErrors();  // a signature that does not verify leaves OpenSSL's error behind
  // Only 1 means a match; 0 and negative results both answer false.
  return resultado == 1;
}

}  // namespace app
