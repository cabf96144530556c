/*
 * Checks the EAN-13 check digit and the validation of whole codes, then a reversible XOR
 * scrambling of text with a repeating key. The digit function trims, fills or cuts its input,
 * whereas the validator insists on exactly thirteen digits.
 */
#include "fiscal/base/validation/ean13.h"

#include <gtest/gtest.h>

#include "fiscal/base/text/keyed_xor.h"

namespace fiscal {
namespace {

// Check digits confirmed with the GS1 check digit calculator.
TEST(Ean13, ComputesTheGs1CheckDigit) {
  // The weights 1 and 3 alternate from the left. 000000012345 sums to 1·3 + 2·1 + 3·3 + 4·1 + 5·3
  // = 33, and 7 more reach the next multiple of ten. A character that is no digit gives empty
  // text.
  const struct {
    const char* body;
    const char* digit;
  } cases[] =
      {
          {"789000000000", "0"},  // 7·1 + 8·3 + 9·1 = 40
          {"400638133393", "1"},   {"590123412345", "7"},
          {"978020137962", "4"},   {"789100031550", "7"},
          {"12345", "7"},  // zero-filled to twelve digits first: 000000012345
          {" 789000000000 ", "0"}, {"78900000000A", ""},
          {"7890000000001", "0"},  // cut to its first twelve characters
      };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(EAN13CheckDigit(c.body), c.digit);
  }
}

TEST(Ean13, ValidatesThirteenDigitCodes) {
  // 7890000000007 fails because its first twelve digits call for 0.
  const struct {
    const char* code;
    bool valid;
  } cases[] = {
      {"7890000000000", true},   {"7890000000007", false},
      {"789000000000", false},  // twelve characters
      {"4006381333931", true},   {"5901234123457", true},
      {"5901234123458", false},  {"590123412345X", false},
      {"78900000000000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsValidEAN13(c.code), c.valid);
  }
}

TEST(KeyedXor, ScramblesReversibly) {
  const std::string key = "k3Y!";
  // The third text is the key written twice, so each byte equals its key byte and is kept.
  for (const std::string data : {"senha", "S3nh@ com ação", "k3Y!k3Y!", "x"}) {
    SCOPED_TRACE(data);
    const std::string scrambled = KeyedXorText(data, key);
    EXPECT_EQ(scrambled.size(), data.size());
    // The same call undoes itself, since XOR with one key byte twice restores the data. This
    // relies on data without zero bytes: a zero would become the key byte and then be kept.
    EXPECT_EQ(KeyedXorText(scrambled, key), data);
  }
  EXPECT_EQ(KeyedXorText("abc", ""), "abc");
  EXPECT_EQ(KeyedXorText("", "key"), "");
  // A with A would give a zero byte, so it stays as A; B with C is 0x42 ^ 0x43 = 1.
  EXPECT_EQ(KeyedXorText("AB", "AC"), std::string("A\x01", 2));      // equal byte kept, else XOR
  EXPECT_EQ(KeyedXorText("ABC", "A"), std::string("A\x03\x02", 3));  // the key repeats
}

}  // namespace
}  // namespace fiscal
