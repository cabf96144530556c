/*
 * XORs a text with a repeating key, byte by byte.
 */
#include "fiscal/base/text/keyed_xor.h"

namespace fiscal {

std::string KeyedXorText(std::string_view data, std::string_view key) {
  std::string result(data);
  if (key.empty()) return result;
  for (std::size_t i = 0; i < result.size(); ++i) {
    const char keyByte = key[i % key.size()];
    // Skipping equal bytes avoids a zero: 'A' under 'A' stays 'A'.
    if (result[i] != keyByte) result[i] = static_cast<char>(result[i] ^ keyByte);
  }
  return result;
}

}  // namespace fiscal
