#include "fiscal/base/core/library_scope.h"

#include <curl/curl.h>
#include <libxml/parser.h>
#include <openssl/crypto.h>

namespace fiscal {

LibraryScope::LibraryScope() {
  xmlInitParser();
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                          OPENSSL_INIT_ADD_ALL_DIGESTS,
                      nullptr);
  curl_global_init(CURL_GLOBAL_DEFAULT);
}

LibraryScope::~LibraryScope() {
  curl_global_cleanup();
  xmlCleanupParser();
}

}  // namespace fiscal
