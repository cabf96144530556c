/*
 * Posts one body through a libcurl handle created for that call and returns the answer, or throws
 * with both codes, the address and a detail. Enviar resets the codes and abort flag, picks the TLS
 * range, sets the options from settings_ and then performs the transfer. While it runs, libcurl
 * calls back into appendBody to collect the answer and into progress to poll the abort flag. The
 * buffers handed to libcurl are locals of Enviar, so they must stay alive until the transfer
 * returns.
 */
#include "fiscal/dfe/dfe_http_openssl.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <filesystem>
#include <memory>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {

namespace {

// Lets the handle and the header list be released on each way out of Enviar, including the
// exceptions.
struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using CurlHeaders = std::unique_ptr<curl_slist, SlistDeleter>;

constexpr int kDefaultTimeOutMs = 5000;
// CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2, spelled out: the header's enum does not
// combine under -Wconversion.
constexpr long kTls12Only = static_cast<long>(CURL_SSLVERSION_TLSv1_2) * 65537L;

const char* sslTypeName(TSSLType type) {
  switch (type) {
    case LT_all:
      return "LT_all";
    case LT_SSLv2:
      return "LT_SSLv2";
    case LT_SSLv3:
      return "LT_SSLv3";
    case LT_TLSv1:
      return "LT_TLSv1";
    case LT_TLSv1_1:
      return "LT_TLSv1_1";
    case LT_TLSv1_2:
      return "LT_TLSv1_2";
    case LT_SSHv2:
      return "LT_SSHv2";
  }
  return "";
}

// libcurl delivers the body in pieces, possibly many per answer. Returning anything but the full
// byte count would make it abort the transfer with a write error.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A non-zero return makes libcurl stop the transfer with an error, so an abort surfaces through
// the ordinary failure path.
int progress(void* abortFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(abortFlag)->load() ? 1 : 0;
}

// The system's folder of trusted certificates, so a configured bundle adds to it.
std::string systemCaPath() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info != nullptr && info->capath != nullptr) return info->capath;
  std::error_code error;
  // The error_code overload keeps a failed lookup from throwing; an empty result means no CAPATH
  // is set.
  return std::filesystem::is_directory("/etc/ssl/certs", error) ? "/etc/ssl/certs" : "";
}

}  // namespace

std::string TDFeHttpOpenSSL::Enviar(std::string_view body, std::string_view url,
                                    std::string_view soapAction, std::string_view mimeType) {
  httpResultCode_ = 0;
  internalErrorCode_ = 0;
  // Cleared at the start, so an abort raised during an earlier send does not stop this one.
  abort_ = false;
  const std::string address(url);
  // Builds the exception without throwing it. It reads the codes by reference at the moment of the
  // call, so they must be stored first.
  const auto failure = [&](const std::string& detail) {
    return EFiscalDFeException("Erro Interno: " + std::to_string(internalErrorCode_) +
                               "\r\nErro HTTP: " + std::to_string(httpResultCode_) +
                               "\r\nURL: " + address + "\r\n" + detail);
  };

  // LT_all sets TLS 1.2 as the minimum and leaves the maximum open. kTls12Only is 6 * 65537 =
  // 393222: the 6 in the low half is the minimum, the 6 shifted by 16 bits the maximum.
  long sslVersion = 0;
  if (settings_.SSLType == LT_all)
    sslVersion = CURL_SSLVERSION_TLSv1_2;
  else if (settings_.SSLType == LT_TLSv1_2)
    sslVersion = kTls12Only;
  else
    throw EFiscalDFeException(std::string(OpenSSL_version(OPENSSL_VERSION)) + ", não suporta " +
                              sslTypeName(settings_.SSLType));

  CurlHandle curl(curl_easy_init());
  if (!curl) throw failure("curl_easy_init falhou");
  CURL* h = curl.get();
  char errorText[CURL_ERROR_SIZE] = {};
  std::string answer;
  // CURLOPT_POSTFIELDS keeps the pointer without copying, so this string must outlive the
  // transfer.
  const std::string payload(body);
  const std::string contentType = "Content-Type: " + std::string(mimeType);
  CurlHeaders headers(curl_slist_append(nullptr, contentType.c_str()));
  // A header name with nothing after the colon removes the header, so libcurl does not wait for a
  // "100 Continue" before a larger body. Appending to a non-empty list keeps its head, so the
  // result need not be stored.
  curl_slist_append(headers.get(), "Expect:");
  if (!soapAction.empty()) {
    const std::string action = "SOAPAction: \"" + std::string(soapAction) + "\"";
    curl_slist_append(headers.get(), action.c_str());
  }
  const long timeOut = settings_.TimeOut > 0 ? settings_.TimeOut : kDefaultTimeOutMs;

  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
  // The explicit size keeps libcurl from measuring the body up to its first zero byte.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Synapse OpenSSL Fiscal/1.0");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // Keeps libcurl from using signals for time-outs, which matters in a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // This limit covers the whole transfer, connecting included; the connect limit has the same
  // value and does not extend it.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeOut);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeOut);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
  // libcurl calls the progress function only when this is switched off, so aborting depends on it.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &abort_);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");

  curl_easy_setopt(h, CURLOPT_SSLVERSION, sslVersion);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 demands that the certificate match the host name, in addition to the chain check
  // above.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string caPath = systemCaPath();
  if (!caPath.empty()) curl_easy_setopt(h, CURLOPT_CAPATH, caPath.c_str());
  if (!settings_.CABundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, settings_.CABundle.c_str());

  if (settings_.UseCertificateHTTP) {
    curl_easy_setopt(h, CURLOPT_SSLCERTTYPE, "P12");
    // Bytes in memory win over the file path. CURL_BLOB_COPY gives libcurl its own copy, so the
    // local blob may go out of scope before the transfer.
    if (!settings_.DadosPFX.empty()) {
      curl_blob blob{const_cast<char*>(settings_.DadosPFX.data()), settings_.DadosPFX.size(),
                     CURL_BLOB_COPY};
      curl_easy_setopt(h, CURLOPT_SSLCERT_BLOB, &blob);
    } else if (!settings_.ArquivoPFX.empty()) {
      curl_easy_setopt(h, CURLOPT_SSLCERT, settings_.ArquivoPFX.c_str());
    }
    curl_easy_setopt(h, CURLOPT_KEYPASSWD, settings_.Senha.c_str());
  }

  std::string proxy;
  if (!settings_.ProxyHost.empty()) {
    proxy = settings_.ProxyHost;
    // Host "proxy" with port "3128" becomes "proxy:3128"; without a port libcurl applies its
    // default.
    if (!settings_.ProxyPort.empty()) proxy += ":" + settings_.ProxyPort;
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, settings_.ProxyUser.c_str());
    curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, settings_.ProxyPass.c_str());
  }

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  // Read even after a failure: the status stays 0 if no response arrived, and both codes are
  // stored before either throw below.
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  httpResultCode_ = static_cast<int>(status);
  internalErrorCode_ = static_cast<int>(code);
  // The error buffer holds the more specific text; curl's general description is used when it was
  // left empty.
  if (code != CURLE_OK)
    throw failure(errorText[0] != '\0' ? std::string(errorText) : curl_easy_strerror(code));
  if (status < 200 || status > 202) throw failure("HTTP " + std::to_string(status));
  return answer;
}

}  // namespace fiscal
