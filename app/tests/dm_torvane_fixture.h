#pragma once
// A TDmTorvane on the test's own database, its executable "EMISSOR8.exe" in a temporary folder
// that holds the INI files a test writes first, PAF-ECF settings the test sets, and a fixed clock.

#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/tests/database_fixture.h"
#include "app/tests/fake_paf_settings.h"
#include "fiscal/base/time/date_time.h"

namespace apptest {

class DmTorvaneTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
  }
  void TearDown() override {
    dm_.reset();
    DatabaseTest::TearDown();
  }

  void writeIni(const std::string& name, const std::string& text) {
    testsupport::writeFile(appFolder_ / name, text);
  }
  app::TDmTorvane& create() {
    dm_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, appFolder_ / "EMISSOR8.exe", paf_,
                                            clock_);
    return *dm_;
  }
  void exec(const char* sql, const std::vector<QVariant>& parameters = {}) {
    database().execute(QString::fromUtf8(sql), parameters);
  }

  testsupport::TempDir appFolder_;
  FakePafSettings paf_;
  fiscal::FixedClock clock_{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  std::unique_ptr<app::TDmTorvane> dm_;
};

}  // namespace apptest
