#include "app/net/curl_tls.h"

#include <filesystem>

namespace app {

namespace {

// The system's folder of trusted certificates, so that a configured bundle adds to it.
std::string systemCaPath() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info != nullptr && info->capath != nullptr) return info->capath;
  std::error_code error;
  return std::filesystem::is_directory("/etc/ssl/certs", error) ? "/etc/ssl/certs" : "";
}

}  // namespace

void VerificarPeerTLS(CURL* curl, const std::string& caBundle) {
  static const std::string caPath = systemCaPath();
  constexpr long kTls12OrNewer = CURL_SSLVERSION_TLSv1_2;
  curl_easy_setopt(curl, CURLOPT_SSLVERSION, kTls12OrNewer);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caPath.empty()) curl_easy_setopt(curl, CURLOPT_CAPATH, caPath.c_str());
  std::error_code error;
  if (!caBundle.empty() && std::filesystem::is_regular_file(caBundle, error))
    curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
}

}  // namespace app
