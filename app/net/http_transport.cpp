#include "app/net/http_transport.h"

#include <curl/curl.h>

#include <memory>

#include "fiscal/dfe/curl_handles.h"

namespace app {

namespace {

QString failureMessage(CURLcode code, const QString& url, const QString& detail) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return QStringLiteral("Certificado do servidor não confiável: %1 (%2)").arg(url, detail);
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("Tempo esgotado na comunicação com %1 (%2)").arg(url, detail);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return QStringLiteral("Endereço inválido: %1 (%2)").arg(url, detail);
    default:
      return QStringLiteral("Falha na comunicação com %1 (%2)").arg(url, detail);
  }
}

}  // namespace

EHttpError::EHttpError(const QString& message, int curlCode)
    : std::runtime_error(message.toStdString()), curlCode_(curlCode) {}

CurlHttpTransport::CurlHttpTransport(CurlHttpOptions options) : options_(std::move(options)) {}

HttpResponse CurlHttpTransport::execute(const HttpRequest& request) {
  HttpResponse response;
  const fiscal::lcurl::Handle curl(curl_easy_init());
  if (!curl) throw EHttpError(QStringLiteral("Falha ao iniciar a comunicação HTTP"), 2);
  CURL* h = curl.get();
  char errorText[CURL_ERROR_SIZE] = {};
  const std::string url = request.url.toStdString();
  fiscal::lcurl::List headers;
  const auto header = [&headers](const std::string& line) {
    curl_slist* list = curl_slist_append(headers.get(), line.c_str());
    if (list != nullptr && !headers) headers.reset(list);
  };
  header("Expect:");
  const bool post = request.method.compare(QStringLiteral("GET"), Qt::CaseInsensitive) != 0;
  if (post) {
    header("Content-Type: " + request.contentType.toStdString());
    if (!request.soapAction.isEmpty())
      header("SOAPAction: \"" + request.soapAction.toStdString() + "\"");
  }

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  if (post) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "EmissorNFe");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, options_.timeOutMs);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, options_.timeOutMs);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, fiscal::lcurl::AppendToString);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);

  const std::string caBundle = options_.caBundle.string();
  fiscal::lcurl::VerifyTlsPeer(h, caBundle);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    const QString detail =
        QString::fromUtf8(errorText[0] != '\0' ? errorText : curl_easy_strerror(code));
    throw EHttpError(failureMessage(code, request.url, detail), static_cast<int>(code));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<int>(status);
  return response;
}

}  // namespace app
