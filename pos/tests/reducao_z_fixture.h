#pragma once
// The main data module as the program wires it: the real PAF-ECF object (cash register "001",
// printer serial "SERIE01"), the component module with its logging fiscal printer and Bloco X
// writer, and the products and customers modules, on the test's own database and program folder,
// at a fixed clock (15/03/2024 10:30). Company 1's defaults make orders (customer 10,
// salesperson 2, classification 1, sequential numbers).

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/time/date_time.h"
#include "pos/funcoes_paf.h"

namespace postest {

inline QString q(const char* text) {
  return QString::fromUtf8(text);
}

inline fiscal::DateTime dia(int ano, unsigned mes, unsigned d) {
  return *fiscal::DateTime::fromDate(ano, mes, d);
}

class ReducaoZTest : public apptest::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    exec(
        "update config set cliente_padrao = 10, vendedor_padrao = 2, classifica_padrao = 1, "
        "formapag_padrao = 1, numped_seq = 'S', grupo_padrao = 3, estoque_negatico = 'N' "
        "where id_empresa = 1");
    cria();
  }
  void TearDown() override {
    descarta();
    DatabaseTest::TearDown();
  }

  // The modules, made again (as a new run of the program would make them).
  void cria() {
    fiscal_ = std::make_unique<app::TDmFiscal>(pasta_.path(), dialogs_, relogio_);
    paf_ = pos::TFuncoesPAF::CrieInstancia(pasta_.path(), &database());
    paf_->Conectar(fiscal_->FiscalECF1, dialogs_);
    paf_->gCaixa = q("001");
    paf_->gSerial = q("SERIE01");
    dm_ = std::make_unique<app::TDmTorvane>(database(), dialogs_, pasta_ / "EMISSOR8.exe", *paf_,
                                            relogio_);
    clientes_ =
        std::make_unique<app::TDmClientes>(database(), dialogs_, paf_->gMascaraDec, relogio_);
    produtos_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, dinheiro_, relogio_);
    dm_->setFiscal(*fiscal_);
    dm_->setCupomFiscal(*paf_);
    dm_->setTerminal(*paf_);
    dm_->setProdutos(produtos_->CdsProdutos);
    dm_->setCadastros(*produtos_, *clientes_);
    ASSERT_TRUE(dm_->Dados_Empresa(1));
    ASSERT_TRUE(dm_->Dados_Config(1));
    dm_->CarregaDadosEmpresa();
  }
  void descarta() {
    produtos_.reset();
    clientes_.reset();
    dm_.reset();
    paf_.reset();
    fiscal_.reset();
  }

  app::TDmTorvane& dm() { return *dm_; }
  pos::TFuncoesPAF& paf() { return *paf_; }
  app::TDmFiscal& fiscal() { return *fiscal_; }
  app::TDmProdutos& produtos() { return *produtos_; }

  void exec(const char* sql, const std::vector<QVariant>& parametros = {}) {
    database().execute(q(sql), parametros);
  }
  // A product with what the routines here read; its stock control and fuel flag as given.
  void produto(int id, const char* descricao, double estoque, const char* controla = "S",
               const char* combustivel = "N", int tipo = 0) {
    exec(
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, estoque, controlar_estoque, combustivel, tipoprod, unidade, "
        "preco_venda, tributacao, aliquota_icms, ippt, ean13) "
        "values (?, ?, 'T', '22030000', 'N', 'N', 'N', ?, ?, ?, ?, 'UN', 10, 2, 18, 'P', ?)",
        {id, q(descricao), estoque, q(controla), q(combustivel), tipo,
         QString::number(7891000000000LL + id)});
  }
  // The lines of `sql` through isql-fb, whose rows each give one text column named L; the
  // connection is closed while it runs (the embedded engine holds the file).
  std::vector<std::string> isqlLinhas(const std::string& sql) {
    database().close();
    const auto resultado = isql(q("set list on;\n%1;\n").arg(QString::fromStdString(sql)));
    database().open(settings());
    EXPECT_EQ(resultado.exitCode, 0) << resultado.errors;
    std::vector<std::string> linhas;
    std::string linha;
    for (const char c : resultado.output + "\n") {
      if (c != '\n') {
        linha += c;
        continue;
      }
      if (linha.rfind("L ", 0) == 0) {
        const std::size_t inicio = linha.find_first_not_of(' ', 1);
        const std::size_t fim = linha.find_last_not_of(' ');
        linhas.push_back(inicio == std::string::npos ? "" : linha.substr(inicio, fim - inicio + 1));
      }
      linha.clear();
    }
    return linhas;
  }

  testsupport::TempDir pasta_;
  fiscal::FixedClock relogio_{*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0})};
  app::DefaultPafMoneySettings dinheiro_;
  std::unique_ptr<app::TDmFiscal> fiscal_;
  std::unique_ptr<pos::TFuncoesPAF> paf_;
  std::unique_ptr<app::TDmTorvane> dm_;
  std::unique_ptr<app::TDmClientes> clientes_;
  std::unique_ptr<app::TDmProdutos> produtos_;
};

}  // namespace postest
