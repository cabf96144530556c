#pragma once
// The modules the Sintegra routines work with (the component, auxiliary and main data modules)
// on the test's own database, with the rows of the month of tests/data/sintegra.

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/tests/database_fixture.h"
#include "app/tools/sem_ponto_de_venda.h"
#include "fiscal/base/time/date_time.h"
#include "testsupport/test_paths.h"

namespace sintegratest {

inline fiscal::DateTime dia(int ano, unsigned mes, unsigned d) {
  return *fiscal::DateTime::fromDate(ano, mes, d);
}

class SintegraBancoTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    apptest::DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    carrega("sintegra_marco2026.sql");
  }
  void TearDown() override {
    dm_.reset();
    auxiliar_.reset();
    fiscal_.reset();
    apptest::DatabaseTest::TearDown();
  }

  // The three modules, the main one with the company of the month loaded.
  app::TDmTorvane& modulos() {
    fiscal_ = std::make_unique<app::TDmFiscal>(pasta_.path(), dialogs_, relogio_);
    auxiliar_ = std::make_unique<app::TDmAuxiliar>(database(), dialogs_);
    dm_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, pasta_ / "emissor-nfe", paf_,
                                            relogio_);
    dm_->setFiscal(*fiscal_);
    dm_->setAuxiliar(*auxiliar_);
    EXPECT_TRUE(dm_->Dados_Empresa(1));
    return *dm_;
  }

  void exec(const char* sql, const std::vector<QVariant>& parametros = {}) {
    database().execute(QString::fromUtf8(sql), parametros);
  }

  // The statements of a script of tests/data/sintegra, in one transaction.
  void carrega(const std::string& script) {
    runScript(testsupport::testDataDir() / "sintegra" / script);
  }

  testsupport::TempDir pasta_;
  app::SemPontoDeVenda paf_;
  fiscal::FixedClock relogio_{*fiscal::DateTime::fromParts({2026, 4, 2, 10, 0, 0, 0})};
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<app::TDmAuxiliar> auxiliar_;
  std::unique_ptr<app::TDmTorvane> dm_;
};

}  // namespace sintegratest
