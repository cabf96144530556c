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

  // The statements of a script of tests/data/sintegra ("--" lines are notes; ";" at a line's
  // end ends a statement), in one transaction.
  void carrega(const std::string& script) {
    const std::string texto =
        testsupport::readFile(testsupport::testDataDir() / "sintegra" / script);
    app::Transaction transacao(database());
    std::string comando;
    std::size_t inicio = 0;
    while (inicio < texto.size()) {
      std::size_t fim = texto.find('\n', inicio);
      if (fim == std::string::npos) fim = texto.size();
      const std::string linha = texto.substr(inicio, fim - inicio);
      inicio = fim + 1;
      if (linha.rfind("--", 0) == 0) continue;
      comando += linha + "\n";
      if (!linha.empty() && linha.back() == ';') {
        comando.erase(comando.find_last_of(';'));
        database().execute(QString::fromStdString(comando));
        comando.clear();
      }
    }
    transacao.commit();
  }

  testsupport::TempDir pasta_;
  app::SemPontoDeVenda paf_;
  fiscal::FixedClock relogio_{*fiscal::DateTime::fromParts({2026, 4, 2, 10, 0, 0, 0})};
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<app::TDmAuxiliar> auxiliar_;
  std::unique_ptr<app::TDmTorvane> dm_;
};

}  // namespace sintegratest
