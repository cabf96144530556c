#pragma once
// How every libcurl exchange of the application verifies its TLS peer: TLS 1.2 or newer, the
// peer's certificate and name checked against the system's store plus a PEM bundle of further
// authorities (used when the file exists). Never switched off.

#include <curl/curl.h>

#include <string>

namespace app {

// Sets the options on `curl`; `caBundle` must outlive the exchange.
void VerificarPeerTLS(CURL* curl, const std::string& caBundle);

}  // namespace app
