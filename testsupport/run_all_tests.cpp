#include "testsupport/run_all_tests.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>

#include "fiscal/base/core/library_scope.h"

namespace testsupport {

int runAllTests(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  try {
    std::locale::global(std::locale(""));
  } catch (const std::runtime_error&) {
    // The environment names a locale that is not generated here: stay on the classic one.
  }
  const fiscal::LibraryScope libraries;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace testsupport
