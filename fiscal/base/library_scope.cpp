/*
 * Ties library set-up to an object's lifetime: construction initialises libxml2 and OpenSSL,
 * destruction cleans up the libxml2 parser.
 */
#include "fiscal/base/library_scope.h"

#include <libxml/parser.h>
#include <openssl/crypto.h>

namespace fiscal {

LibraryScope::LibraryScope() {
  xmlInitParser();
  OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS | OPENSSL_INIT_ADD_ALL_CIPHERS |
                          OPENSSL_INIT_ADD_ALL_DIGESTS,
                      nullptr);
}

LibraryScope::~LibraryScope() {
  xmlCleanupParser();
}

}  // namespace fiscal
