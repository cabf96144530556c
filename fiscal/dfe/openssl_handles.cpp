/*
 * Wraps the OpenSSL calls for memory BIOs, the error queue and Base64 so that callers work with
 * C++ strings and owning handles.
 */
#include "fiscal/dfe/openssl_handles.h"

#include <openssl/buffer.h>
#include <openssl/err.h>

#include <limits>
#include <vector>

namespace fiscal::ossl {

Bio memoryReader(std::string_view bytes) {
  // BIO_new_mem_buf takes an int length, so larger input gives an empty handle instead of a
  // truncated one.
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return Bio{};
  return Bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string memoryContent(BIO* bio) {
  BUF_MEM* buffer = nullptr;
  BIO_get_mem_ptr(bio, &buffer);
  if (buffer == nullptr || buffer->data == nullptr) return {};
  return std::string(buffer->data, buffer->length);
}

std::string errorText(std::string_view call) {
  std::string text(call);
  bool first = true;
  unsigned long code = 0;
  // ERR_get_error removes the oldest entry, so the messages appear in the order they were raised
  // and the loop leaves the queue empty.
  while ((code = ERR_get_error()) != 0) {
    char line[256];
    ERR_error_string_n(code, line, sizeof line);
    text += first ? ": " : "; ";
    text += line;
    first = false;
  }
  return text;
}

void clearErrors() {
  ERR_clear_error();
}

std::string base64Encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Four characters per started group of three bytes, plus the terminating NUL EVP_EncodeBlock
  // writes: 5 bytes need 8 + 1.
  std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
  const int length =
      EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(length));
}

std::string base64Decode(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') clean += c;
  }
  if (clean.empty() || clean.size() % 4 != 0) return {};
  std::vector<unsigned char> out(clean.size() / 4 * 3 + 1);
  const int length =
      EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                      static_cast<int>(clean.size()));
  if (length < 0) return {};
  // EVP_DecodeBlock counts padding as decoded zero bytes: "TWE=" gives length 3, and removing one
  // leaves "Ma".
  std::size_t size = static_cast<std::size_t>(length);
  if (clean.ends_with("==")) {
    size -= 2;
  } else if (clean.ends_with("=")) {
    size -= 1;
  }
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

}  // namespace fiscal::ossl
