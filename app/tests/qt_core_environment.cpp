// The Qt application the SQL driver plugins need, once per test process of the application
// layer (the widget tests make a QApplication of their own).

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "app/tests/database_fixture.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    apptest::prepareEngineOnce();
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { application_.reset(); }

 private:
  std::unique_ptr<QCoreApplication> application_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
