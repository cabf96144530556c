// Test main of every test executable: takes the locale from the environment (so a run under
// pt_BR.UTF-8 shows decimal-comma assumptions), pins the store's time zone and the offscreen
// Qt platform unless the environment names others, and sets the C libraries up once.

#include <csignal>
#include <cstdlib>
#include <ctime>

#include "testsupport/run_all_tests.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // a tool that closes its input early must not end the run
  // The same pins as ./test.sh, so a test run straight from ctest or the binary agrees with it.
  setenv("TZ", "America/Sao_Paulo", 0);
  tzset();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return testsupport::runAllTests(argc, argv);
}
