#pragma once
// libcurl objects held once with RAII, the write callback that gathers an answer's body, and how
// every libcurl exchange verifies its TLS peer.

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string>

namespace fiscal::lcurl {

struct EasyCleanup {
  void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
struct SlistFree {
  void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};
struct MimeFree {
  void operator()(curl_mime* p) const { curl_mime_free(p); }
};

using Handle = std::unique_ptr<CURL, EasyCleanup>;
using List = std::unique_ptr<curl_slist, SlistFree>;
using Mime = std::unique_ptr<curl_mime, MimeFree>;

// For CURLOPT_WRITEFUNCTION: appends the bytes to the std::string given as CURLOPT_WRITEDATA.
std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* target);

// TLS 1.2 or newer (1.2 alone with `tls12Only`), the peer's certificate and name checked against
// the system's store plus the PEM bundle `caBundle` of further authorities (used when the file
// exists). Never switched off. `caBundle` must outlive the exchange.
void VerifyTlsPeer(CURL* handle, const std::string& caBundle, bool tls12Only = false);

}  // namespace fiscal::lcurl
