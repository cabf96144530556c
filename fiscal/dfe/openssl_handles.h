#pragma once
// OpenSSL objects held once with RAII, and the error text that names the failing call together
// with what OpenSSL left in its error queue (the queue is emptied as it is read).

#include <memory>
#include <string>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace fiscal::ossl {

struct BioFree {
  void operator()(BIO* p) const { BIO_free_all(p); }
};
struct PKeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct X509StackFree {
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;
using Certificate = std::unique_ptr<X509, X509Free>;
using Pkcs12 = std::unique_ptr<PKCS12, Pkcs12Free>;
using MdContext = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CertificateStack = std::unique_ptr<STACK_OF(X509), X509StackFree>;

// A read-only memory BIO over `bytes`, which must outlive it.
Bio memoryReader(std::string_view bytes);
// Everything written so far into a memory BIO.
std::string memoryContent(BIO* bio);

// "call: queue text; queue text" with the queue emptied; just "call" when the queue is empty.
std::string errorText(std::string_view call);
// Empties the error queue without reading it.
void clearErrors();

// Base64 without line breaks, and back (nullopt-free: undecodable text gives empty bytes).
std::string base64Encode(std::string_view bytes);
std::string base64Decode(std::string_view text);

}  // namespace fiscal::ossl
