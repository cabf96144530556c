#pragma once
// The client identity a TLS exchange presents: the certificate, its private key and the chain
// read with them from a PKCS#12 file. Decoded once by the crypto strategy and shared, never
// changed, by every exchange that presents it; a new certificate is a new identity.

#include "fiscal/dfe/openssl_handles.h"

namespace fiscal {

struct TlsClientIdentity {
  ossl::Certificate certificate;
  ossl::PKey key;
  ossl::CertificateStack chain;  // the other certificates of the file; may be null
};

}  // namespace fiscal
