#pragma once
// The raw floor of posting a SOAP envelope to the authority simulator: one libcurl handle kept
// for every POST, the client certificate decoded once and handed to each TLS context, nothing
// else around it. The simulator closes every connection, so each POST makes a whole handshake.

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <utility>

#include "bench/sign_floor.h"

namespace bench {

class RawPoster {
 public:
  RawPoster(std::string url, const std::string& pfx, const char* password, std::string caFile)
      : url_(std::move(url)), caFile_(std::move(caFile)) {
    auto [key, certificate] = keyAndCertificateOf(pfx, password);
    key_ = std::move(key);
    certificate_ = std::move(certificate);
  }

  // The HTTP status of one POST of `body`; 0 when it failed.
  long post(const std::string& body) {
    CURL* h = handle_.get();
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_.get());
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, present);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
    curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 10000L);
    long status = 0;
    if (curl_easy_perform(h) == CURLE_OK) curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

 private:
  static std::size_t discard(char* /*data*/, std::size_t size, std::size_t count, void* /*user*/) {
    return size * count;
  }
  static CURLcode present(CURL* /*handle*/, void* context, void* self) {
    auto* ssl = static_cast<SSL_CTX*>(context);
    const auto* poster = static_cast<const RawPoster*>(self);
    SSL_CTX_use_certificate(ssl, poster->certificate_.get());
    SSL_CTX_use_PrivateKey(ssl, poster->key_.get());
    return CURLE_OK;
  }

  std::string url_;
  std::string caFile_;
  Key key_;
  Certificate certificate_{nullptr, X509_free};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers_{
      curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8"),
      curl_slist_free_all};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle_{curl_easy_init(), curl_easy_cleanup};
};

}  // namespace bench
