#pragma once
// Checks shared by the code-table tests: every value of an enumeration written and read back,
// and the reading of one text.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

#include "fiscal/base/codes/code_table.h"

namespace fiscal::testing {

// Writes every value from the first to `last` and reads the code back; `skipped` lists the values
// whose code belongs to another value (tested on their own).
template <typename E>
void expectEveryValueRoundTrips(E last, std::string (*toStr)(E),
                                CodeReading<E> (*strTo)(std::string_view),
                                std::initializer_list<E> skipped = {}) {
  for (int ordinal = 0; ordinal <= static_cast<int>(last); ++ordinal) {
    const auto value = static_cast<E>(ordinal);
    if (std::find(skipped.begin(), skipped.end(), value) != skipped.end()) continue;
    const std::string code = toStr(value);
    SCOPED_TRACE("ordinal " + std::to_string(ordinal) + ", code \"" + code + "\"");
    const CodeReading<E> back = strTo(code);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.value, value);
  }
}

template <typename E>
void expectReading(CodeReading<E> (*strTo)(std::string_view), std::string_view text, E value,
                   bool ok) {
  SCOPED_TRACE("text \"" + std::string(text) + "\"");
  const CodeReading<E> read = strTo(text);
  EXPECT_EQ(read.value, value);
  EXPECT_EQ(read.ok, ok);
}

}  // namespace fiscal::testing
