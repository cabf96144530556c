#include "fiscal/dfe/curl_handles.h"

#include <filesystem>

namespace fiscal::lcurl {

namespace {

// CURL_SSLVERSION_TLSv1_2 with CURL_SSLVERSION_MAX_TLSv1_2, spelled out: the header's enum does
// not combine under -Wconversion.
constexpr long kTls12OrNewer = CURL_SSLVERSION_TLSv1_2;
constexpr long kTls12Only = kTls12OrNewer * 65537L;

// The system's folder of trusted certificates, so that a configured bundle adds to it.
std::string systemCaPath() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info != nullptr && info->capath != nullptr) return info->capath;
  std::error_code error;
  return std::filesystem::is_directory("/etc/ssl/certs", error) ? "/etc/ssl/certs" : "";
}

}  // namespace

std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void VerifyTlsPeer(CURL* handle, const std::string& caBundle, bool tls12Only) {
  static const std::string caPath = systemCaPath();
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, tls12Only ? kTls12Only : kTls12OrNewer);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caPath.empty()) curl_easy_setopt(handle, CURLOPT_CAPATH, caPath.c_str());
  std::error_code error;
  if (!caBundle.empty() && std::filesystem::is_regular_file(caBundle, error))
    curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.c_str());
}

}  // namespace fiscal::lcurl
