/*
 * Checks the zero-filling of single version parts and the weighted comparison of whole version
 * texts.
 */
#include "fiscal/base/text/version_text.h"

#include <gtest/gtest.h>

namespace fiscal {
namespace {

TEST(VersionText, PadsNumericParts) {
  EXPECT_EQ(PadVersionPart(""), "000000000");
  EXPECT_EQ(PadVersionPart(" 10 "), "000000010");
  EXPECT_EQ(PadVersionPart("1a"), "1a");
  EXPECT_EQ(PadVersionPart("   "), "");
  EXPECT_EQ(PadVersionPart("12345678901"), "12345678901");
}

TEST(VersionText, ComparesPartByPart) {
  // The expected value is a weighted sum over the parts of the longer text: the last part weighs 1
  // and each one to its left ten times more. "3.10" against "4.00" gives -10 + 1 = -9.
  const struct {
    const char* a;
    const char* b;
    double expected;
  } cases[] = {
      {"1.10.0", "1.9.0", 10},  // 10 > 9 once zero-filled
      {"1.9.0", "1.10.0", -10}, {"4.00", "4.00", 0}, {" 4.00 ", "4.00", 0},
      {"2.0", "1.99.99", 89},  // +100 for the first part, -10 and -1 for the others
      {"3.10", "4.00", -9},     {"1.0.1", "1.0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersionTexts(c.a, c.b, '.'), c.expected);
  }
  EXPECT_GT(CompareVersionTexts("2_1", "2_0", '_'), 0);
}

}  // namespace
}  // namespace fiscal
