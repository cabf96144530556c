#pragma once
// The EAD key of the tests' program folders: a 1024-bit RSA key made once per test process (no
// key is kept in the tree), written as "ChavePrivadaEAD.pem", where the component module's key
// handler finds it.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/modules/dm_fiscal.h"
#include "testsupport/test_paths.h"

namespace apptest {

// The private key (PEM) of this test process.
inline const std::string& chaveEADTeste() {
  static const std::string pem = [] {
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(EVP_RSA_gen(1024),
                                                                    &EVP_PKEY_free);
    const std::unique_ptr<BIO, decltype(&BIO_free_all)> saida(BIO_new(BIO_s_mem()), &BIO_free_all);
    if (!chave || !saida ||
        PEM_write_bio_PrivateKey(saida.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1) {
      throw std::runtime_error("chave EAD de teste não gerada");
    }
    char* dados = nullptr;
    const long tamanho = BIO_get_mem_data(saida.get(), &dados);
    return std::string(dados, static_cast<std::size_t>(tamanho));
  }();
  return pem;
}

inline void gravaChaveEAD(const std::filesystem::path& pasta) {
  testsupport::writeFile(pasta / app::kArquivoChaveEAD, chaveEADTeste());
}

}  // namespace apptest
