#pragma once
// A fuel station on the test's database: the main data module, the products module and DmPosto
// with a clock the test moves; product 7 (gasoline) in tank 1 (number 11) feeding nozzles "01"
// and "02" of pump 3 (number 33), product 8 (diesel) in tank 2 (number 12) feeding nozzle "03",
// the company's stock of each, and helpers for fuellings and orders. Rows can be read back
// through isql-fb, independently of our layer.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/tests/dm_torvane_fixture.h"
#include "fiscal/base/time/date_time.h"

namespace apptest {

// A clock the test sets.
class RelogioDeTeste final : public fiscal::Clock {
 public:
  explicit RelogioDeTeste(fiscal::DateTime agora) : agora_(agora) {}
  fiscal::DateTime now() const override { return agora_; }
  void acerta(fiscal::DateTime agora) { agora_ = agora; }

 private:
  fiscal::DateTime agora_;
};

inline fiscal::DateTime momento(int ano, unsigned mes, unsigned dia, unsigned hora = 0,
                                unsigned minuto = 0, unsigned segundo = 0) {
  return *fiscal::DateTime::fromParts({ano, mes, dia, hora, minuto, segundo, 0});
}

class PostoTest : public DmTorvaneTest {
 protected:
  void SetUp() override {
    DmTorvaneTest::SetUp();
    create();
    produtos_ = std::make_unique<app::TDmProdutos>(database(), dialogs_, dinheiro_, relogio_);
    posto_ = std::make_unique<app::TDmPosto>(database(), dialogs_, *dm_, *produtos_,
                                             appFolder_.path(), relogio_);
    dm_->setPosto(*posto_);
    const char* const equipamento[] = {
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, estoque, preco_venda, combustivel, unidade) values (7, 'GASOLINA "
        "COMUM', 'T', '27101259', 'N', 'N', 'N', 20, 5.89, 'S', 'L')",
        "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
        "prod_componente, estoque, preco_venda, combustivel, unidade) values (8, 'DIESEL S10', "
        "'T', '27101921', 'N', 'N', 'N', 0, 5.10, 'S', 'L')",
        "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
        "values (1, 1, 7, 5000, 0)",
        "insert into estoque (id, idempresa, idproduto, quantidade, estoque_dia) "
        "values (2, 1, 8, 3000, 0)",
        "insert into tanques_abastec (id, tanque_numero, id_produto, descricao, capacidade) "
        "values (1, 11, 7, 'TANQUE GASOLINA', 15000)",
        "insert into tanques_abastec (id, tanque_numero, id_produto, descricao, capacidade) "
        "values (2, 12, 8, 'TANQUE DIESEL', 10000)",
        "insert into bombas_abastec (id, descricao, bomba_numero) values (3, 'BOMBA 1', 33)",
        "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante, "
        "ativo) values (1, 1, 3, '01', 1000, 'S')",
        "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante, "
        "ativo) values (2, 1, 3, '02', 500, 'S')",
        "insert into bicos_abastec (id, id_tanque, id_bomba, bico_concentrador, encerrante, "
        "ativo) values (3, 2, 3, '03', 200, 'S')",
    };
    for (const char* sql : equipamento)
      exec(sql);
  }
  void TearDown() override {
    posto_.reset();
    produtos_.reset();
    DmTorvaneTest::TearDown();
  }

  // A fuelling row written directly: nozzle, litres, status, dispensed `quando` (day and time),
  // its document's moment (empty: none), the coupon and whether it is a remaining balance.
  struct Abastecimento {
    int id;
    const char* bico;
    double litros;
    int status;
    fiscal::DateTime quando;
    fiscal::DateTime emissao = {};
    int coo = 0;
    bool remanecente = false;
    double encerrante = 0;
  };
  void abastecimento(const Abastecimento& a) {
    const auto stamp = [](fiscal::DateTime d) {
      return d.isEmpty() ? QVariant() : QVariant(app::toQDateTime(d));
    };
    exec(
        "insert into abastecimentos (id, num_bico, encerrante, litros, preco_unit, valor_total, "
        "status_abastec, coo_cupom, idproduto, data_abast, hora_abastec, data_emissao, "
        "hora_emissao, remanecente, automatico) values (?, ?, ?, ?, 5.89, ?, ?, ?, 7, ?, ?, ?, "
        "?, ?, 'N')",
        {a.id, QString::fromUtf8(a.bico), a.encerrante, a.litros, a.litros * 5.89, a.status, a.coo,
         stamp(a.quando.datePart()), stamp(a.quando.timePart()), stamp(a.emissao.datePart()),
         stamp(a.emissao.timePart()), a.remanecente ? QStringLiteral("S") : QStringLiteral("N")});
  }

  // Order `id` of company 1 with its note number and delivery moment.
  void pedido(int id, const char* numeroDoc, fiscal::DateTime entrega) {
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, numero_doc, data_entrega, hora_entrega, cancelado, confirmada) "
        "values (?, ?, 1, 1, 1, 1, ?, ?, ?, 'N', 'S')",
        {id, QString::number(id), QString::fromUtf8(numeroDoc),
         app::toQDateTime(entrega.datePart()), app::toQDateTime(entrega.timePart())});
  }
  struct Item {
    int id;
    int pedido;
    int produto;
    double quantidade;
    double valor;
    const char* cfop = "5929";
    int abastecimento = 0;  // 0: none (null)
    const char* cancelado = "N";
  };
  void item(const Item& i) {
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cfop, id_abastecimento, cancelado) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {i.id, i.pedido, i.produto, QStringLiteral("ITEM %1").arg(i.id), i.quantidade, i.valor,
         i.quantidade * i.valor, QString::fromUtf8(i.cfop),
         i.abastecimento > 0 ? QVariant(i.abastecimento) : QVariant(),
         QString::fromUtf8(i.cancelado)});
  }

  // Every row of the tables a fuel routine may write, as one text, to tell whether anything
  // changed.
  std::string retrato() {
    std::string texto;
    for (const char* tabela :
         {"ABASTECIMENTOS", "ABAST_PENDENTE", "BICOS_ABASTEC", "ESTOQUE", "MOVIMENTO_EST",
          "PRODUTOS", "PEDIDO_ITENS", "PEDIDO", "TANQUE_PERDAS", "BICO_PERDAS", "BICO_COMUNICA",
          "PLACAS_ABASTEC", "LIVRO_LMC", "LIVRO_LMC_PAG"}) {
      QSqlQuery query = database().execute(
          QStringLiteral("select * from %1 order by 1").arg(QString::fromUtf8(tabela)));
      texto += std::string(tabela) + ":";
      // Once per table: the driver looks each column up.
      const int colunas = query.record().count();
      while (query.next()) {
        for (int i = 0; i < colunas; ++i)
          texto += query.value(i).toString().toStdString() + "|";
        texto += "\n";
      }
    }
    return texto;
  }

  // The rows of `sql` as isql-fb lists them (SET LIST ON): one map of column to text per row.
  // Our connection is closed while isql-fb reads and opened again after.
  std::vector<std::map<std::string, std::string>> isqlLinhas(const QString& sql) {
    database().close();
    const testsupport::CommandResult r = isql(QStringLiteral("set list on;\n") + sql + u';');
    database().open(settings());
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    std::vector<std::map<std::string, std::string>> linhas;
    std::map<std::string, std::string> atual;
    std::size_t inicio = 0;
    while (inicio <= r.output.size()) {
      std::size_t fim = r.output.find('\n', inicio);
      if (fim == std::string::npos) fim = r.output.size();
      const std::string linha = r.output.substr(inicio, fim - inicio);
      inicio = fim + 1;
      const std::size_t espaco = linha.find(' ');
      if (linha.find_first_not_of(" \r") == std::string::npos) {
        if (!atual.empty()) linhas.push_back(std::move(atual));
        atual.clear();
        continue;
      }
      const std::string nome = linha.substr(0, espaco);
      const std::size_t valor =
          espaco == std::string::npos ? std::string::npos : linha.find_first_not_of(' ', espaco);
      std::string texto = valor == std::string::npos ? std::string() : linha.substr(valor);
      while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\r'))
        texto.pop_back();
      atual[nome] = texto;
    }
    if (!atual.empty()) linhas.push_back(std::move(atual));
    return linhas;
  }

  RelogioDeTeste relogio_{momento(2024, 3, 15, 10, 30, 0)};
  app::DefaultPafMoneySettings dinheiro_;
  std::unique_ptr<app::TDmProdutos> produtos_;
  std::unique_ptr<app::TDmPosto> posto_;
};

}  // namespace apptest
