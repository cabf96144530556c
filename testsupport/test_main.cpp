// Test main of every test executable: takes the locale from the environment (so a run under
// pt_BR.UTF-8 shows decimal-comma assumptions), pins the store's time zone and the offscreen
// Qt platform unless the environment names others, and sets the C libraries up once.

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <locale>

#include "fiscal/base/core/library_scope.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a tool that closes its input early must not end the run
  // The same pins as ./test.sh, so a test run straight from ctest or the binary agrees with it.
  setenv("TZ", "America/Sao_Paulo", 0);
  tzset();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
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
