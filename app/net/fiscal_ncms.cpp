#include "app/net/fiscal_ncms.h"

#include <curl/curl.h>

#include <memory>

#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/curl_handles.h"

namespace app {

TFiscalNCMs::TFiscalNCMs(const QString& urlConsulta, std::string caBundle)
    : urlConsulta_(urlConsulta.trimmed()), caBundle_(std::move(caBundle)) {}

bool TFiscalNCMs::Validar(const QString& codigo) const {
  if (!consultaOnline()) throw std::logic_error("consulta de NCM sem endereço");
  QString digitos;
  for (const QChar c : codigo) {
    if (c.isDigit()) digitos += c;
  }
  QString url = urlConsulta_;
  if (!url.endsWith(u'?') && !url.endsWith(u'&')) url += url.contains(u'?') ? u'&' : u'?';
  const std::string endereco = (url + QStringLiteral("codigo=") + digitos).toStdString();

  const fiscal::lcurl::Handle curl(curl_easy_init());
  if (!curl) throw ENCMConsulta("Consulta de NCM: falha ao iniciar libcurl");
  CURL* h = curl.get();
  std::string corpo;
  char erro[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_URL, endereco.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, erro);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeOut));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeOut));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, fiscal::lcurl::AppendToString);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &corpo);
  fiscal::lcurl::VerifyTlsPeer(h, caBundle_);
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    throw ENCMConsulta("Consulta de NCM em " + urlConsulta_.toStdString() + ": " +
                       (erro[0] != '\0' ? std::string(erro) : curl_easy_strerror(code)));
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    throw ENCMConsulta("Consulta de NCM em " + urlConsulta_.toStdString() + " respondeu HTTP " +
                       std::to_string(status));
  }
  if (digitos.size() != 8) return false;
  const QString pontuado =
      QStringLiteral("%1.%2.%3").arg(digitos.left(4), digitos.mid(4, 2), digitos.mid(6, 2));
  return QString::fromUtf8(corpo.data(), static_cast<qsizetype>(corpo.size())).contains(pontuado);
}

QString LeUrlConsultaNCM(const std::filesystem::path& configIni) {
  const fiscal::IniStore ini = fiscal::IniStore::fromFile(configIni);
  return QString::fromStdString(ini.readString("NCM", "URL", "")).trimmed();
}

}  // namespace app
