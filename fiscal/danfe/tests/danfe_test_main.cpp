// Test main of the DANFE tests: a QGuiApplication for fonts and painting (offscreen when no
// platform is named), the locale from the environment and the C libraries set up once.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <clocale>
#include <csignal>
#include <locale>

#include "fiscal/base/core/library_scope.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication aplicacao(argc, argv);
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
