/*
 * Converts integers, bit patterns and raw byte strings to and from the forms that device protocols
 * exchange. The functions are stateless and work on their arguments alone. Both byte orders share
 * one pair of most-significant-first helpers, and the little-endian functions only reverse the
 * bytes around them. Where the numeric value of a byte is needed it passes through unsigned char
 * first, so bytes from 128 up never count as negative.
 */
#include "fiscal/base/numbers/byte_util.h"

#include <charconv>
#include <utility>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/text/text_encoding.h"
#include "fiscal/base/text/text_layout.h"

namespace fiscal {

namespace {

std::uint32_t bitMask(int bit) {
  // Adding 32 before the second remainder brings negative bit numbers into 0..31, which keeps the
  // shift defined: -1 selects bit 31 and 33 selects bit 1.
  return 1U << static_cast<unsigned>(((bit % 32) + 32) % 32);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The low `byteCount` bytes of `value`, most significant first.
std::string bigEndian(int value, int byteCount) {
  const auto bits = static_cast<std::uint32_t>(value);
  std::string result;
  // Shifting a 32-bit value by 32 or more is undefined, so bytes from the fifth up are written as
  // zero. There is no sign extension: -2 in six bytes is 00 00 FF FF FF FE. A count of zero or
  // less gives an empty string.
  for (int i = byteCount - 1; i >= 0; --i)
    result.push_back(i >= 4 ? '\0'
                            : static_cast<char>((bits >> (8U * static_cast<unsigned>(i))) & 0xFFU));
  return result;
}

int bigEndianToInt(std::string_view bytes) {
  // The length alone decides: five bytes are refused even when the leading ones are zero.
  if (bytes.size() > 4)
    throw EConvertError("'$" + BytesToHexText(bytes) + "' is not a valid integer value");
  std::uint32_t value = 0;
  for (const char c : bytes)
    value = (value << 8U) | static_cast<unsigned char>(c);
  // Four bytes with the top bit set come back negative: FF FF FF FE gives -2.
  return static_cast<int>(value);
}

}  // namespace

bool IsBitSet(int value, int bit) {
  return (static_cast<std::uint32_t>(value) & bitMask(bit)) != 0;
}

void SetBitInt(int& value, int bit) {
  value = static_cast<int>(static_cast<std::uint32_t>(value) | bitMask(bit));
}

std::string IntToBinaryText(int value, int width) {
  std::string bits;
  // Zero and negative values skip the loop, so their text consists of fill alone.
  for (auto rest = value > 0 ? static_cast<unsigned>(value) : 0U; rest > 0; rest >>= 1U)
    bits.insert(bits.begin(), (rest & 1U) != 0 ? '1' : '0');
  // std::cmp_less compares by value across signedness, so a negative width adds no fill instead of
  // turning into a huge count.
  if (std::cmp_less(bits.size(), width))
    bits.insert(0, static_cast<std::size_t>(width) - bits.size(), '0');
  return bits;
}

int BinaryTextToInt(std::string_view text) {
  std::uint32_t value = 0;
  std::size_t place = 0;
  for (auto c = text.rbegin(); c != text.rend(); ++c, ++place) {
    // Ignored characters still take up a place, so "1x1" gives 5. The limit on the place keeps the
    // shift defined.
    if (*c == '1' && place < 32) value |= 1U << place;
  }
  return static_cast<int>(value);
}

std::string BcdBytesToText(std::string_view bytes) {
  std::string result;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Nibbles are not checked for being decimal: 0x12 gives "12" but 0xA5 gives "105", so the text
    // can exceed two characters per byte.
    result += std::to_string(byte >> 4U);
    result.push_back(static_cast<char>('0' + (byte & 0x0FU)));
  }
  return result;
}

std::string IntToLittleEndianBytes(int value, int byteCount) {
  std::string bytes = bigEndian(value, byteCount);
  return std::string(bytes.rbegin(), bytes.rend());
}

std::string IntToBigEndianBytes(int value, int byteCount) {
  return bigEndian(value, byteCount);
}

int LittleEndianBytesToInt(std::string_view bytes) {
  return bigEndianToInt(std::string(bytes.rbegin(), bytes.rend()));
}

int BigEndianBytesToInt(std::string_view bytes) {
  return bigEndianToInt(bytes);
}

std::string BytesToHashNotation(std::string_view bytes) {
  std::string result;
  for (const char c : bytes) {
    if (!result.empty()) result.push_back(',');
    result += "#" + std::to_string(static_cast<unsigned char>(c));
  }
  return result;
}

std::string HashNotationToBytes(std::string_view text) {
  const std::string trimmed = trimText(text);
  std::string result;
  std::string item;
  for (std::size_t i = 0; i <= trimmed.size(); ++i) {
    // A virtual comma after the last character closes the last item.
    const char c = i < trimmed.size() ? trimmed[i] : ',';
    // A comma separates only once an item has begun; otherwise it becomes the item's first
    // character. "#65,,,#66" therefore gives "A,B", while a single trailing comma adds nothing.
    if (c != ',' || item.empty()) {
      item.push_back(c);
      continue;
    }
    int value = 0;
    const char* first = item.data() + 1;
    const char* last = item.data() + item.size();
    const auto [ptr, ec] = std::from_chars(first, last, value);
    // The number must fill the whole item and fit an int, otherwise the item is copied as text.
    // "#321" gives byte 65, since only the low eight bits are kept.
    if (item.front() == '#' && item.size() > 1 && ec == std::errc() && ptr == last) {
      result.push_back(static_cast<char>(static_cast<unsigned char>(value & 0xFF)));
    } else {
      result += item;
    }
    item.clear();
  }
  return result;
}

std::string EscapeNonPrintable(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string result;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 127) {
      result += "\\x";
      result.push_back(kDigits[byte >> 4U]);
      result.push_back(kDigits[byte & 0x0FU]);
    } else {
      result.push_back(c);
    }
  }
  return result;
}

std::string UnescapeHexSequences(std::string_view bytes) {
  std::string result(bytes);
  std::size_t pos = 0;
  while ((pos = result.find("\\x", pos)) != std::string::npos) {
    // A sequence cut short by the end of the text counts as having a bad digit, so a final "\x4"
    // stays as it is.
    const int high = pos + 2 < result.size() ? hexValue(result[pos + 2]) : -1;
    const int low = pos + 3 < result.size() ? hexValue(result[pos + 3]) : -1;
    if (high < 0 || low < 0) {
      pos += 4;
      continue;
    }
    const std::string sequence = result.substr(pos, 4);
    const char byte = static_cast<char>(high * 16 + low);
    // Equal sequences are replaced in one sweep. The comparison is case-sensitive, so "\x4a" and
    // "\x4A" are handled in separate rounds.
    for (std::size_t at = 0; (at = result.find(sequence, at)) != std::string::npos; ++at)
      result.replace(at, 4, 1, byte);
    pos += 1;
  }
  return result;
}

int ByteSum(std::string_view bytes) {
  std::uint32_t sum = 0;
  for (const char c : bytes)
    sum += static_cast<unsigned char>(c);
  return static_cast<int>(sum);
}

std::uint16_t Crc16Arc(std::string_view bytes) {
  // Starting from zero means that leading zero bytes leave the result unchanged and that empty
  // input gives 0.
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // Bits are taken lowest first, and the polynomial is applied when the data bit differs from
      // the bit about to be shifted out. The single byte 0x01 gives 0xC0C1.
      const bool differ = ((byte ^ crc) & 1U) != 0;
      crc = static_cast<std::uint16_t>(crc >> 1U);
      if (differ) crc = static_cast<std::uint16_t>(crc ^ 0xA001U);
      byte = static_cast<unsigned char>(byte >> 1U);
    }
  }
  return crc;
}

}  // namespace fiscal
