// Test main of the DANFE tests: a QGuiApplication for fonts and painting (offscreen when no
// platform is named), the locale from the environment and the C libraries set up once.
#include <QGuiApplication>
#include <csignal>

#include "testsupport/run_all_tests.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication aplicacao(argc, argv);
  return testsupport::runAllTests(argc, argv);
}
