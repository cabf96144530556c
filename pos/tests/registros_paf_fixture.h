#pragma once
// The modules the PAF-ECF files are written with (component, auxiliary, customers, products and
// main data modules, and the PAF-ECF object on the stand-in fiscal printer) on the test's own
// database, with the rows of February 2024 of tests/data/paf and their digests stamped.

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/record_digest.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"
#include "testsupport/test_paths.h"

namespace registrostest {

inline fiscal::DateTime dia(int ano, unsigned mes, unsigned d) {
  return *fiscal::DateTime::fromDate(ano, mes, d);
}

inline QString q(const char* texto) {
  return QString::fromUtf8(texto);
}

// The lines of a file ended by CR LF, without their line ends; a line end of any other form, or
// a last line without one, fails the test.
inline std::vector<std::string> linhasCRLF(const std::string& bytes) {
  std::vector<std::string> linhas;
  std::size_t inicio = 0;
  while (inicio < bytes.size()) {
    const std::size_t fim = bytes.find("\r\n", inicio);
    if (fim == std::string::npos) {
      ADD_FAILURE() << "última linha sem CR LF: " << bytes.substr(inicio);
      break;
    }
    const std::string linha = bytes.substr(inicio, fim - inicio);
    if (linha.find_first_of("\r\n") != std::string::npos)
      ADD_FAILURE() << "quebra de linha solta em: " << linha;
    linhas.push_back(linha);
    inicio = fim + 2;
  }
  return linhas;
}

class RegistrosPafTest : public apptest::DatabaseTest {
 protected:
  static constexpr const char* kSerie = "BE0101SC56789012345";

  void SetUp() override {
    apptest::DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    carrega("registros_fev2024.sql");
    carimbaDigests();
    fiscal_ = std::make_unique<app::TDmFiscal>(pasta_.path(), dialogs_, relogio_);
    auxiliar_ = std::make_unique<app::TDmAuxiliar>(database(), dialogs_);
    clientes_ = std::make_unique<app::TDmClientes>(database(), dialogs_,
                                                   QStringLiteral("###,##0.00"), relogio_);
    produtos_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, dinheiro_, relogio_);
    paf_ = pos::TFuncoesPAF::CrieInstancia(pasta_.path(), &database());
    paf_->Conectar(fiscal_->FiscalECF1, dialogs_);
    dm_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, pasta_ / "emissor-nfe", *paf_,
                                            relogio_);
    dm_->setFiscal(*fiscal_);
    dm_->setAuxiliar(*auxiliar_);
    dm_->setCupomFiscal(*paf_);
    dm_->setTerminal(*paf_);
    dm_->setRegistrosPAF(*paf_);
    dm_->setCadastros(*produtos_, *clientes_);
    paf_->gCaixa = QStringLiteral("001");
    paf_->gSerial = QString::fromUtf8(kSerie);
    paf_->gPosto = true;
    paf_->gRestaurante = true;
    paf_->sControleECFAtivo = 0;
    // The printer with its rates at 18 % (01) and 7 % (02), and none at 12 % or 17 %.
    app::TFiscalECF& ecf = fiscal_->FiscalECF1;
    ecf.Porta = "COM1";
    ecf.NumeroSerie = kSerie;
    ecf.Ativar();
    ecf.ProgramaAliquota(18, "T", "");
    ecf.ProgramaAliquota(7, "T", "");
    ecf.LimpaComandos();
  }

  void TearDown() override {
    dm_.reset();
    paf_.reset();
    produtos_.reset();
    clientes_.reset();
    auxiliar_.reset();
    fiscal_.reset();
    apptest::DatabaseTest::TearDown();
  }

  app::TDmTorvane& dm() { return *dm_; }
  pos::TFuncoesPAF& paf() { return *paf_; }
  app::TFiscalECF& ecf() { return fiscal_->FiscalECF1; }

  void exec(const char* sql, const std::vector<QVariant>& parametros = {}) {
    database().execute(QString::fromUtf8(sql), parametros);
  }

  // `sql` through isql-fb, committed; the connection is closed while it runs.
  void isqlExec(const std::string& sql) {
    database().close();
    const testsupport::CommandResult resultado = isql(QString::fromStdString(sql + ";\ncommit;\n"));
    database().open(settings());
    ASSERT_EQ(resultado.exitCode, 0) << resultado.errors << resultado.output;
    ASSERT_EQ(resultado.errors, "") << sql;
  }

  // The registers file of February 2024 as its bytes.
  std::string registros(bool apenasMovimentados = false) {
    const std::filesystem::path arquivo = pasta_ / "registros.txt";
    EXPECT_TRUE(dm_->RegistrosECF(QString::fromStdString(arquivo.string()), dia(2024, 2, 1),
                                  dia(2024, 2, 29), apenasMovimentados));
    return testsupport::readFile(arquivo);
  }

  // The statements of a script of tests/data/paf, in one transaction.
  void carrega(const std::string& script) {
    runScript(testsupport::testDataDir() / "paf" / script);
  }

  // Every row that carries a digest gets the one the program would store.
  void carimbaDigests() {
    for (const char* tabela :
         {"pedido", "pedido_itens", "pedido_formapag", "produtos", "dados_tecnicos", "registro60m",
          "registro60a", "controledocecf", "abastecimentos", "paf_registro_a2"}) {
      app::DataSetTriplet linhas(database(),
                                 QStringLiteral("select * from %1").arg(QString::fromUtf8(tabela)));
      if (!linhas.reopen()) continue;
      for (linhas.Cds.first(); !linhas.Cds.eof(); linhas.Cds.next()) {
        database().execute(QStringLiteral("update %1 set md5registro = ? where id = ?")
                               .arg(QString::fromUtf8(tabela)),
                           {QString::fromStdString(app::CalculaMD5Registro(linhas.Cds)),
                            linhas.Cds.fieldByName(QStringLiteral("ID")).value()});
      }
    }
  }

  testsupport::TempDir pasta_;
  fiscal::FixedClock relogio_{*fiscal::DateTime::fromParts({2024, 3, 4, 9, 15, 30, 0})};
  app::DefaultPafMoneySettings dinheiro_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<app::TDmAuxiliar> auxiliar_;
  std::unique_ptr<app::TDmClientes> clientes_;
  std::unique_ptr<app::TDmProdutos> produtos_;
  std::unique_ptr<pos::TFuncoesPAF> paf_;
  std::unique_ptr<app::TDmTorvane> dm_;
};

}  // namespace registrostest
