/*
 * Fixes the results of the byte helpers, odd input included: bits, binary digit texts, BCD, byte
 * order, two escape notations, sums and CRC-16. Binary data travels in std::string, which may hold
 * zero bytes, and is mostly built by bytes(). For byte order and hex escapes a round trip is
 * checked besides the literal results.
 */
#include "fiscal/base/numbers/byte_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fiscal/base/core/exceptions.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Takes ints so that 0 and values above 127 can be listed; a plain literal would end at its first
// zero byte.
std::string bytes(std::initializer_list<int> values) {
  std::string result;
  for (const int v : values)
    result.push_back(static_cast<char>(v));
  return result;
}

TEST(ByteUtil, TestsAndSetsBits) {
  EXPECT_TRUE(IsBitSet(5, 0));
  EXPECT_FALSE(IsBitSet(5, 1));
  EXPECT_TRUE(IsBitSet(5, 34));  // modulo 32
  EXPECT_TRUE(IsBitSet(-1, 31));
  int value = 0;
  SetBitInt(value, 3);
  // Setting the bit a second time must leave 8; adding it would give 16.
  SetBitInt(value, 3);
  EXPECT_EQ(value, 8);
  SetBitInt(value, 31);
  EXPECT_EQ(value, static_cast<int>(0x80000008U));
}

TEST(ByteUtil, BinaryDigitTexts) {
  const struct {
    int value;
    int width;
    const char* text;
  } cases[] = {
      {5, 8, "00000101"},   {0, 4, "0000"}, {-3, 4, "0000"},
      {255, 4, "11111111"},  // more bits than the width: whole, not written out of bounds
      {1, 0, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IntToBinaryText(c.value, c.width), c.text);
  }
  EXPECT_EQ(BinaryTextToInt("00101"), 5);
  EXPECT_EQ(BinaryTextToInt("1x1"), 5);  // other characters add nothing but keep their place
  EXPECT_EQ(BinaryTextToInt(""), 0);
  EXPECT_EQ(BinaryTextToInt("1" + std::string(40, '0')), 0);  // beyond 32 bits
}

TEST(ByteUtil, BcdBytes) {
  EXPECT_EQ(BcdBytesToText(bytes({0x12, 0x34, 0x09})), "123409");
  // The high nibble A is written as the decimal number 10, while the low nibble B becomes the
  // character 48 + 11 = 59, a semicolon.
  EXPECT_EQ(BcdBytesToText(bytes({0xAB})), "10;");  // nibbles above 9 are not digits
  EXPECT_EQ(BcdBytesToText(""), "");
}

TEST(ByteUtil, EndianByteStrings) {
  EXPECT_EQ(IntToLittleEndianBytes(258, 2), bytes({2, 1}));
  EXPECT_EQ(IntToBigEndianBytes(258, 2), bytes({1, 2}));
  EXPECT_EQ(IntToBigEndianBytes(258, 4), bytes({0, 0, 1, 2}));
  EXPECT_EQ(IntToBigEndianBytes(0x12345, 2), bytes({0x23, 0x45}));  // the low bytes are kept
  EXPECT_EQ(IntToLittleEndianBytes(-2, 4), bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(IntToBigEndianBytes(1, 6), bytes({0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(LittleEndianBytesToInt(bytes({2, 1})), 258);
  EXPECT_EQ(BigEndianBytesToInt(bytes({1, 2})), 258);
  EXPECT_EQ(BigEndianBytesToInt(bytes({0xFF, 0xFF, 0xFF, 0xFF})), -1);
  EXPECT_EQ(LittleEndianBytesToInt(""), 0);
  for (const int value : {0, 1, 255, 65535, 123456789, -1, -123456789}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(LittleEndianBytesToInt(IntToLittleEndianBytes(value, 4)), value);
    EXPECT_EQ(BigEndianBytesToInt(IntToBigEndianBytes(value, 4)), value);
  }
  // Five bytes are refused on reading, whereas the writers drop the high bytes that do not fit.
  EXPECT_THAT(
      [] {
        LittleEndianBytesToInt(bytes({1, 2, 3, 4, 5}));
      },
      ThrowsMessage<EConvertError>(HasSubstr("is not a valid integer value")));
}

TEST(ByteUtil, HashNotation) {
  EXPECT_EQ(BytesToHashNotation("AB"), "#65,#66");
  EXPECT_EQ(BytesToHashNotation(bytes({0, 200})), "#0,#200");
  EXPECT_EQ(BytesToHashNotation(""), "");
  // "#321" gives 321 - 256 = 65, an "A". In "#65,,#66" the first comma ends the item and the
  // second begins the next one, ",#66", which does not start with "#" and is copied whole.
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"#65,#66", "AB"},
      {"#65,#66,xy", "ABxy"},
      {" #65 ", "A"},
      {"#321", "A"},        // modulo 256
      {"#6x,#66", "#6xB"},  // not an integer: copied
      {"#,#66", "#B"},
      {"#65,,#66", "A,#66"},  // a comma with an empty item is collected like a character
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HashNotationToBytes(c.text), c.expected);
  }
}

TEST(ByteUtil, EscapesNonPrintableBytes) {
  const std::string raw = bytes({2, 'A', 200});
  // An escape takes exactly two hex digits, so the "A" after "\x02" is the letter and not a third
  // digit.
  EXPECT_EQ(EscapeNonPrintable(raw), "\\x02A\\xC8");
  EXPECT_EQ(UnescapeHexSequences("\\x02A\\xC8"), raw);
  EXPECT_EQ(EscapeNonPrintable(bytes({127, 32})), bytes({127, 32}));
  EXPECT_EQ(UnescapeHexSequences("a\\x41\\x41b"), "aAAb");
  EXPECT_EQ(UnescapeHexSequences("\\xZZ\\x41"), "\\xZZA");
  EXPECT_EQ(UnescapeHexSequences("end\\x4"), "end\\x4");
  // In rising order the backslash is followed by "]", so the raw bytes do not form an "\x"
  // sequence by themselves.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i)
      s.push_back(static_cast<char>(i));
    return s;
  }();
  EXPECT_EQ(UnescapeHexSequences(EscapeNonPrintable(all)), all);
}

TEST(ByteUtil, SumsAndCrc) {
  EXPECT_EQ(ByteSum("AB"), 131);
  // Bytes count as unsigned and the sum does not wrap at 256; as signed chars these two would give
  // -2.
  EXPECT_EQ(ByteSum(bytes({255, 255})), 510);
  EXPECT_EQ(ByteSum(""), 0);
  EXPECT_EQ(Crc16Arc("123456789"), 0xBB3D);  // the published check value of CRC-16/ARC
  EXPECT_EQ(Crc16Arc(""), 0);
  EXPECT_EQ(Crc16Arc("A"), 0x30C0);
}

}  // namespace
}  // namespace fiscal
