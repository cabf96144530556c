#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_conexao.h"
#include "app/pedidos/totais_pedido.h"
#include "app/tests/firebird_test_server.h"
#include "app/tests/nota_vendida_fixture.h"
#include "app/tests/pedidos_fixture.h"
#include "fiscal/base/files/ini_store.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

// The driver on the test's database: a program folder whose config.ini names it. The test's
// own connection is closed while the driver runs (the embedded engine holds the file).
class EmissorPedidoTest : public PedidosTest {
 protected:
  void SetUp() override {
    PedidosTest::SetUp();
    clientes_->Dados_Usuarios();
    ASSERT_TRUE(clientes_->Adciona_UsuarioPadrao());
    exec("update usuarios set tipo_usuario = 0 where usuario = 'ADMIN'");
    testsupport::writeFile(pasta_ / "config.ini", "[DADOS]\nPATH=" + settings().path.toStdString() +
                                                      "\nUSUARIO=SYSDBA\nSENHA=masterkey\n");
  }

  struct Saida {
    int codigo;
    std::vector<std::string> linhas;
    std::string pedido;  // the id after "pedido="
    std::string erros;
    std::string total;  // after "valor_total=", "" when none was printed
  };
  Saida roda(std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), {EMISSOR_PEDIDO_TOOL, "--pasta", pasta_.path().string()});
    const testsupport::CommandResult result = runTool(argumentos, testsupport::kToolTimeOutSeconds);
    Saida saida{result.exitCode, {}, {}, result.errors, {}};
    std::string linha;
    for (const char c : result.output) {
      if (c != '\n') {
        linha += c;
        continue;
      }
      if (linha.rfind("pedido=", 0) == 0) {
        saida.pedido = linha.substr(7);
      } else if (linha.rfind("valor_total=", 0) == 0) {
        saida.total = linha.substr(12);
      } else {
        saida.linhas.push_back(linha);
      }
      linha.clear();
    }
    return saida;
  }

  testsupport::TempDir pasta_;
};

TEST_F(EmissorPedidoTest, DrivesOrdersFromNewToGrouped) {
  const Saida novo = roda({"novo", "11", "--classificacao", "1", "--forma", "2"});
  ASSERT_EQ(novo.codigo, 0);
  const std::string n = novo.pedido;
  ASSERT_FALSE(n.empty());
  const Saida outro = roda({"novo", "12", "--forma", "1"});
  ASSERT_EQ(outro.codigo, 0);
  const std::string m = outro.pedido;

  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string ultimaLinha;  // the last box shown, "" for none
  } passos[] = {
      {{"item", n, "100", "10"}, 0, "Confirma a inclusão do item?"},
      {{"item", n, "101", "2", "--desconto", "1"},
       1,
       "Esta operação precisa da liberação de um supervisor: repita o comando com --supervisor "
       "USUARIO --senha SENHA (o usuário de um supervisor e a senha dele)."},
      {{"--supervisor", "ADMIN", "--senha", "123", "item", n, "101", "2", "--desconto", "1"},
       0,
       "Confirma a inclusão do item?"},
      {{"--responder", "nao", "item", n, "100", "1"}, 1, "Confirma a inclusão do item?"},
      {{"item", n, "100", "0"}, 1, "A quantidade não pode ser zero!!!"},
      {{"item", n, "100", "-2"}, 1, "Não é permitido valores negativos!!!"},
      {{"item", n, "100", "abc"},
       1,
       "Quantidade inválida: \"abc\". Informe a quantidade com dígitos, como 2 ou 1,5."},
      {{"alterar-item", n, "1", "0"}, 1, "A quantidade não pode ser zero!!!"},
      {{"alterar-item", n, "1", "x"},
       1,
       "Quantidade inválida: \"x\". Informe a quantidade com dígitos, como 2 ou 1,5."},
      {{"alterar-item", n, "1", "5"}, 0, ""},
      {{"item", m, "100", "1", "--preco", "12,5"}, 0, "Confirma a inclusão do item?"},
      {{"finalizar", n}, 0, "Pedido fechado com sucesso!!!"},
      {{"excluir", n}, 1, "Não é permitido excluir pedido finalizado. Verifique!!!"},
      {{"--responder", "nao", "reabrir", n}, 1, "Confirma a retirada do fechamento do pedido?"},
      {{"reabrir", n}, 0, "Retirada do fechamento concluída com sucesso!!!"},
      {{"finalizar", "9999"}, 1, "Pedido 9999 não encontrado."},
      {{"cancelar-item", n, "7"}, 1, "Item 7 não encontrado."},
  };
  for (const auto& passo : passos) {
    std::string nome;
    for (const std::string& a : passo.argumentos)
      nome += a + " ";
    SCOPED_TRACE(nome);
    const Saida saida = roda(passo.argumentos);
    EXPECT_EQ(saida.codigo, passo.codigo);
    EXPECT_EQ(saida.erros, "");
    EXPECT_EQ(saida.linhas.empty() ? std::string() : saida.linhas.back(), passo.ultimaLinha);
  }
  // 5 bricks at 10.00 and 2 beers at 20.00 with 1.00 off each: the item's discount of 2.00.
  EXPECT_DOUBLE_EQ(valor("select valor_total from pedido where id = ?", {std::stoi(n)}).toDouble(),
                   88);
  EXPECT_DOUBLE_EQ(
      valor("select valor from pedido_itens where idpedido = ? and idproduto = 101", {std::stoi(n)})
          .toDouble(),
      20);
  EXPECT_DOUBLE_EQ(valor("select desconto from pedido_itens where idpedido = ? and idproduto = 101",
                         {std::stoi(n)})
                       .toDouble(),
                   2);

  const Saida agrupado = roda({"agrupar", n, m});
  ASSERT_EQ(agrupado.codigo, 0);
  const int g = std::stoi(agrupado.pedido);
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {g}).toInt(), 3);
  // The newest first: the items of m, then those of n.
  EXPECT_DOUBLE_EQ(
      valor("select valor from pedido_itens where idpedido = ? and num_item = 1", {g}).toDouble(),
      12.5);
  EXPECT_EQ(roda({"cancelar-item", agrupado.pedido, "1"}).codigo, 0);
  EXPECT_EQ(roda({"excluir-item", agrupado.pedido, "2"}).codigo, 0);
  EXPECT_EQ(roda({"cancelar", agrupado.pedido}).codigo, 0);
  EXPECT_EQ(texto("select cancelado from pedido where id = ?", {g}), s("S"));
  EXPECT_DOUBLE_EQ(valor("select valor_total from pedido where id = ?", {g}).toDouble(), 38);
  EXPECT_EQ(roda({"excluir", agrupado.pedido}).codigo, 0);
  EXPECT_EQ(valor("select count(*) from pedido where id = ?", {g}).toInt(), 0);

  const Saida uso = roda({"finalizar"});
  EXPECT_EQ(uso.codigo, 2);
  EXPECT_EQ(uso.erros.rfind("uso: emissor-pedido", 0), 0u);
  // A command or an option that does not exist is named before the usage.
  const Saida desconhecido = roda({"fechar", n});
  EXPECT_EQ(desconhecido.codigo, 2);
  EXPECT_EQ(desconhecido.erros.rfind("Comando desconhecido: \"fechar\".\nuso: emissor-pedido", 0),
            0u)
      << desconhecido.erros;
  const Saida opcao = roda({"--parcelas", "3", "finalizar", n});
  EXPECT_EQ(opcao.codigo, 2);
  EXPECT_EQ(opcao.erros.rfind("Opção desconhecida: \"--parcelas\".\nuso: emissor-pedido", 0), 0u)
      << opcao.erros;
}

// An item's CFOP changed as the order screen's "Alterar CFOP" does (a customer's return takes the
// entry CFOP); the item is named by its number and the CFOP has four digits.
TEST_F(EmissorPedidoTest, ChangesAnItemsCfopAsTheScreenDoes) {
  const std::string n = roda({"novo", "11"}).pedido;
  ASSERT_EQ(roda({"item", n, "100", "1"}).codigo, 0);
  const Saida trocado = roda({"cfop", n, "1", "1202"});
  EXPECT_EQ(trocado.codigo, 0) << testing::PrintToString(trocado.linhas);
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {std::stoi(n)}), s("1202"));
  const Saida semItem = roda({"cfop", n, "7", "1202"});
  EXPECT_EQ(semItem.codigo, 1);
  EXPECT_EQ(semItem.linhas.back(), "Item 7 não encontrado.");
  EXPECT_EQ(roda({"cfop", n, "1", "120"}).codigo, 2);
}

// A customer's return from the sold note on the command line, as the screen's "Itens da nota
// vendida..." makes it: the note's products listed, the quantities added at the sold values under
// the return CFOP of the sold one, the note the order's reference; a product the note did not
// sell and a cancelled sale refused, naming them.
class DevolverTest : public ComNotaVendida<EmissorPedidoTest> {};

TEST_F(DevolverTest, AReturnTakesTheSoldNotesItems) {
  guardaNota(chaveDaEmpresa(61), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(61, 11, chaveDaEmpresa(61), "135", "N");  // its cancellation registered
  const std::string n = roda({"novo", "11", "--classificacao", "7"}).pedido;
  ASSERT_FALSE(n.empty());
  const Saida lista = roda({"devolver", n, venda_});
  EXPECT_EQ(lista.codigo, 0) << testing::PrintToString(lista.linhas);
  EXPECT_EQ(lista.linhas,
            (std::vector<std::string>{
                "produto=100 vendido=10.0000 devolvido=3.0000 no_pedido=0.0000 admite=7.0000 "
                "cfop=1202 descricao=TIJOLO",
                "produto=101 vendido=4.0000 devolvido=0.0000 no_pedido=0.0000 admite=4.0000 "
                "cfop=1202 descricao=CERVEJA"}));

  const struct {
    const char* nome;
    std::vector<std::string> argumentos;
    int codigo;
    const char* mensagem;  // empty: none
  } casos[] = {
      {"a product the note did not sell",
       {"devolver", n, venda_, "999=1"},
       1,
       "O produto 999 não está na nota"},
      {"a cancelled sale",
       {"devolver", n, chaveDaEmpresa(61), "100=1"},
       1,
       "está cancelada (situação 135)"},
      {"more than the note left", {"devolver", n, venda_, "100=8"}, 1, "pode voltar em no máximo"},
      {"not a product=quantity", {"devolver", n, venda_, "100"}, 2, ""},
      {"the items", {"devolver", n, venda_, "100=2", "101=1,5"}, 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Saida saida = roda(c.argumentos);
    EXPECT_EQ(saida.codigo, c.codigo) << testing::PrintToString(saida.linhas) << saida.erros;
    if (*c.mensagem != '\0') {
      ASSERT_FALSE(saida.linhas.empty());
      EXPECT_THAT(saida.linhas.back(), testing::HasSubstr(c.mensagem));
    }
  }
  const int id = std::stoi(n);
  EXPECT_EQ(texto("select list(idproduto || ':' || trim(cfop) || ':' || cast(quantidade as "
                  "numeric(18, 4)), ' ') from "
                  "(select * from pedido_itens where idpedido = ? order by idproduto)",
                  {id}),
            s("100:1202:2.0000 101:1202:1.5000"));
  EXPECT_EQ(texto("select chave_nfe from pedido_nfe_referenciada where id_pedido = ?", {id}),
            QString::fromStdString(venda_));
}

// A customer's return answers the total its note will carry from the moment its items come, not
// only once the note is built: `devolver`, `valores` and `finalizar` print the note's vNF, with
// the sold note's discount, freight, insurance and other charges in the proportion returned, and
// the order keeps it. Sale 62 (worked by hand): 10 TIJOLO at 9.50 with 5.00 of discount, 8.00 of
// freight, 2.00 of insurance and 1.00 of other charges; 4 CERVEJA at 19.00 with 4.00 of freight.
// Half the bricks and one beer come back: 47.50 - 2.50 + 4.00 + 1.00 + 0.50 + 19.00 + 1.00 =
// 70.50 (the note's total: goods less discount plus freight, insurance and other charges, as the
// NF-e layout's rule for vNF adds them).
TEST_F(DevolverTest, AReturnAnswersItsNotesTotalBeforeTheNote) {
  const std::string vendida = chaveDaEmpresa(62);
  guardaNota(vendida, 1,
             {{"100", "TIJOLO", "10.0000", "9.50", "5102", "5.00", "8.00", "2.00", "1.00"},
              {"101", "CERVEJA", "4.0000", "19.00", "5102", "", "4.00"}});
  pedidoComNota(62, 11, vendida, "100", "N");
  const std::string n = roda({"novo", "11", "--classificacao", "7"}).pedido;
  ASSERT_FALSE(n.empty());
  const struct {
    const char* nome;
    std::vector<std::string> argumentos;
  } passos[] = {
      {"devolver", {"devolver", n, vendida, "100=5", "101=1"}},
      {"valores", {"valores", n}},
      {"finalizar", {"finalizar", n}},
  };
  for (const auto& passo : passos) {
    SCOPED_TRACE(passo.nome);
    const Saida saida = roda(passo.argumentos);
    EXPECT_EQ(saida.codigo, 0) << testing::PrintToString(saida.linhas) << saida.erros;
    EXPECT_EQ(saida.total, "70.50");
  }
  EXPECT_DOUBLE_EQ(valor("select valor_total from pedido where id = ?", {std::stoi(n)}).toDouble(),
                   70.5);
}

// A return to the supplier from the company's purchase on the command line: the purchase's
// products listed with the exit CFOP of the purchase's (1101 -> 5201), the quantities added at the
// purchase's unit price with the purchase as the order's reference; a key that is no stored
// purchase of the company (the company's own sale) and more than was bought refused. The total
// answered is the note's (worked by hand): 500 of the 5,000 kg at 6.40 = 3,200.00, and the
// purchase's IPI of 1,600.00 in the proportion returned, 160.00, which the note carries back as
// the returned IPI inside its total (the NF-e layout's vNF adds vIPIDevol): 3,360.00.
TEST_F(DevolverTest, AReturnToTheSupplierTakesThePurchasesItems) {
  const std::string compra = chaveDeOutraEmpresa(90);
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, chave_nfe) values (5, '90', 11, "
      "'2024-02-10 09:00', '2024-02-10 00:00', 1, 32000, 0, 33600, 'N', 1, ?)",
      {QString::fromStdString(compra)});
  exec(
      "insert into compras_itens (id, idcompra, idproduto, descricao, unidade, quantidade, valor, "
      "desconto, acrescimo, valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms, "
      "aliq_ipi, base_ipi, valor_ipi) values (5, 5, 100, 'TIJOLO', 'KG', 5000, 6.40, 0, 0, 32000, "
      "'N', '000', '1101', 20.5, 32000, 6560, 5, 32000, 1600)");
  const std::string n = roda({"novo", "11"}).pedido;
  ASSERT_FALSE(n.empty());
  const Saida lista = roda({"devolver-compra", n, compra});
  EXPECT_EQ(lista.codigo, 0) << testing::PrintToString(lista.linhas) << lista.erros;
  EXPECT_EQ(lista.linhas, (std::vector<std::string>{
                              "produto=100 comprado=5000.0000 devolvido=0.0000 no_pedido=0.0000 "
                              "admite=5000.0000 cfop=5201 descricao=TIJOLO"}));
  const struct {
    const char* nome;
    std::vector<std::string> argumentos;
    int codigo;
    const char* mensagem;  // empty: none
  } casos[] = {
      {"the company's own sale",
       {"devolver-compra", n, venda_, "100=1"},
       1,
       "não é uma compra desta empresa guardada neste banco"},
      {"more than was bought",
       {"devolver-compra", n, compra, "100=5001"},
       1,
       "pode voltar ao fornecedor em no máximo"},
      {"a product the purchase did not bring",
       {"devolver-compra", n, compra, "101=1"},
       1,
       "O produto 101 não está na compra"},
      {"the items", {"devolver-compra", n, compra, "100=500"}, 0, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Saida saida = roda(c.argumentos);
    EXPECT_EQ(saida.codigo, c.codigo) << testing::PrintToString(saida.linhas) << saida.erros;
    if (*c.mensagem != '\0') {
      ASSERT_FALSE(saida.linhas.empty());
      EXPECT_THAT(saida.linhas.back(), testing::HasSubstr(c.mensagem));
    }
  }
  const struct {
    const char* nome;
    std::vector<std::string> argumentos;
  } totais[] = {{"valores", {"valores", n}}, {"finalizar", {"finalizar", n}}};
  for (const auto& t : totais) {
    SCOPED_TRACE(t.nome);
    const Saida saida = roda(t.argumentos);
    EXPECT_EQ(saida.codigo, 0) << testing::PrintToString(saida.linhas) << saida.erros;
    EXPECT_EQ(saida.total, "3360.00");
  }
  const int id = std::stoi(n);
  EXPECT_EQ(texto("select idproduto || ':' || trim(cfop) || ':' || cast(quantidade as "
                  "numeric(18, 4)) || ':' || cast(valor as numeric(18, 2)) from pedido_itens "
                  "where idpedido = ?",
                  {id}),
            s("100:5201:500.0000:6.40"));
  EXPECT_EQ(texto("select chave_nfe from pedido_nfe_referenciada where id_pedido = ?", {id}),
            QString::fromStdString(compra));
}

// A credit sale names its payment method by code or by name; a method that is not in the table is
// refused before any order is made, naming the option and listing the methods, which `formas`
// lists too. Finalized, the credit sale leaves its receivables, one per instalment.
TEST_F(EmissorPedidoTest, CreditSalesNameTheirPaymentMethod) {
  const Saida formas = roda({"formas"});
  ASSERT_EQ(formas.codigo, 0) << formas.erros;
  EXPECT_THAT(formas.linhas,
              testing::IsSupersetOf(
                  {"forma=1 parcelas=1 prazos=0 gera_contas=N ativa=S descricao=DINHEIRO",
                   "forma=2 parcelas=3 prazos=30/60/90 gera_contas=S ativa=S descricao=BOLETO "
                   "30/60/90"}));

  const std::string recusa =
      "Forma de pagamento não cadastrada em --forma: \"%\". Informe o código ou o nome de uma "
      "destas: 1 (DINHEIRO), 2 (BOLETO 30/60/90), 3 (SEM PARCELAS), 4 (PRAZO ERRADO).";
  const struct {
    const char* forma;
    int codigo;
    int idForma;  // of the order made; 0: none made
  } casos[] = {
      {"2", 0, 2}, {"boleto 30/60/90", 0, 2}, {" DINHEIRO ", 0, 1}, {"9", 1, 0}, {"A VISTA", 1, 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.forma);
    const int antes = valor("select count(*) from pedido").toInt();
    const Saida novo = roda({"novo", "11", "--forma", c.forma});
    EXPECT_EQ(novo.codigo, c.codigo);
    EXPECT_EQ(novo.erros, "");
    if (c.idForma == 0) {
      std::string esperada = recusa;
      esperada.replace(esperada.find('%'), 1, c.forma);
      EXPECT_THAT(novo.linhas, testing::ElementsAre(esperada));
      EXPECT_EQ(valor("select count(*) from pedido").toInt(), antes);
    } else {
      EXPECT_EQ(
          valor("select id_formapag from pedido where id = ?", {std::stoi(novo.pedido)}).toInt(),
          c.idForma);
    }
  }

  const std::string n = roda({"novo", "11", "--forma", "BOLETO 30/60/90"}).pedido;
  ASSERT_EQ(roda({"item", n, "100", "9"}).codigo, 0);
  ASSERT_EQ(roda({"finalizar", n}).codigo, 0);
  EXPECT_EQ(valor("select count(*) from contas where idpedido = ?", {std::stoi(n)}).toInt(), 3);
  EXPECT_DOUBLE_EQ(
      valor("select sum(valor_conta) from contas where idpedido = ?", {std::stoi(n)}).toDouble(),
      valor("select valor_total from pedido where id = ?", {std::stoi(n)}).toDouble());

  // An order whose method left the table (written by an earlier version) is not finalized
  // without its receivables.
  const std::string m = roda({"novo", "11", "--forma", "2"}).pedido;
  ASSERT_EQ(roda({"item", m, "100", "1"}).codigo, 0);
  exec("update pedido set id_formapag = 9 where id = ?", {std::stoi(m)});
  const Saida semForma = roda({"finalizar", m});
  EXPECT_EQ(semForma.codigo, 1);
  EXPECT_THAT(semForma.linhas,
              testing::Contains("A forma de pagamento 9 do pedido não está cadastrada. Escolha, na "
                                "aba de pagamento do pedido, em \"Forma de Pagamento\", uma das "
                                "formas cadastradas (o comando emissor-pedido formas lista as "
                                "cadastradas)."));
  EXPECT_EQ(texto("select confirmada from pedido where id = ?", {std::stoi(m)}), s("N"));

  // Descriptions that differ only in case and blanks name no method; a number that is no code is
  // a description.
  exec(
      "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
      "values (5, 'A VISTA', 'N', 'T', '0', 1)");
  exec(
      "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
      "values (6, 'a  vista', 'N', 'T', '0', 1)");
  exec(
      "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
      "values (7, '30', 'S', 'T', '30', 1)");
  const struct {
    const char* forma;
    int idForma;         // of the order made; 0: none made
    const char* recusa;  // the box shown when refused
  } nomes[] = {
      {"a vista", 0,
       "O nome \"a vista\" em --forma é de mais de uma forma de pagamento: 5 (A VISTA), 6 (a  "
       "vista). Informe o código de uma delas."},
      {"6", 6, ""},
      {"30", 7, ""},
      {"2", 2, ""},  // a code before a description
  };
  for (const auto& c : nomes) {
    SCOPED_TRACE(c.forma);
    const int antes = valor("select count(*) from pedido").toInt();
    const Saida novo = roda({"novo", "11", "--forma", c.forma});
    EXPECT_EQ(novo.erros, "");
    if (c.idForma == 0) {
      EXPECT_EQ(novo.codigo, 1);
      EXPECT_THAT(novo.linhas, testing::ElementsAre(c.recusa));
      EXPECT_EQ(valor("select count(*) from pedido").toInt(), antes);
    } else {
      ASSERT_EQ(novo.codigo, 0);
      EXPECT_EQ(
          valor("select id_formapag from pedido where id = ?", {std::stoi(novo.pedido)}).toInt(),
          c.idForma);
    }
  }
}

// An inactive method is refused as one not in the table is, and so is a method whose terms do not
// give each instalment its due day; a sale smaller in cents than its instalments gets fewer of
// them, each of at least 0,01, and says so; an item the note's fields cannot carry is refused when
// typed, naming the field and its limit.
TEST_F(EmissorPedidoTest, PaymentsAndItemsStayWithinWhatTheTermsAndTheNoteHold) {
  exec(
      "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
      "values (8, 'CARNE', 'S', 'F', '30/60/90', 3)");
  exec(
      "insert into forma_pagto (id, descricao, gerar_conta, ativo, forma_pagto, quant_pagtos) "
      "values (9, 'TRES VEZES', 'S', 'T', '30', 3)");
  const struct {
    const char* forma;
    const char* recusa;
  } recusadas[] = {
      {"8",
       "Forma de pagamento não cadastrada em --forma: \"8\". Informe o código ou o nome de uma "
       "destas: 1 (DINHEIRO), 2 (BOLETO 30/60/90), 3 (SEM PARCELAS), 4 (PRAZO ERRADO), 9 (TRES "
       "VEZES)."},
      {"TRES VEZES",
       "A forma de pagamento 9 (TRES VEZES) tem 3 pagamentos e 1 prazo (\"30\"): cada parcela "
       "precisa do seu prazo. Corrija-a no cadastro de formas de pagamento (\"Forma de "
       "Pagamento\" e \"Quant.Pagtos\")."},
  };
  for (const auto& c : recusadas) {
    SCOPED_TRACE(c.forma);
    const int antes = valor("select count(*) from pedido").toInt();
    const Saida novo = roda({"novo", "11", "--forma", c.forma});
    EXPECT_EQ(novo.codigo, 1);
    EXPECT_THAT(novo.linhas, testing::ElementsAre(c.recusa));
    EXPECT_EQ(valor("select count(*) from pedido").toInt(), antes);
  }
  EXPECT_THAT(roda({"formas"}).linhas,
              testing::Contains("forma=8 parcelas=3 prazos=30/60/90 gera_contas=S ativa=N "
                                "descricao=CARNE"));

  // Chosen before it was made inactive, or before its terms were changed by hand: refused when
  // the order is finalized, with the way forward.
  for (const int forma : {8, 9}) {
    SCOPED_TRACE(forma);
    const std::string n = roda({"novo", "11", "--forma", "2"}).pedido;
    ASSERT_EQ(roda({"item", n, "100", "1"}).codigo, 0);
    exec("update pedido set id_formapag = ? where id = ?", {forma, std::stoi(n)});
    const Saida finalizado = roda({"finalizar", n});
    EXPECT_EQ(finalizado.codigo, 1);
    EXPECT_THAT(
        finalizado.linhas,
        testing::Contains(testing::StartsWith(
            forma == 8 ? "A forma de pagamento 8 (CARNE) do pedido está inativa."
                       : "A forma de pagamento 9 (TRES VEZES) tem 3 pagamentos e 1 prazo")));
    EXPECT_EQ(texto("select confirmada from pedido where id = ?", {std::stoi(n)}), s("N"));
    EXPECT_EQ(valor("select count(*) from contas where idpedido = ?", {std::stoi(n)}).toInt(), 0);
  }

  const std::string n = roda({"novo", "11", "--forma", "2"}).pedido;
  ASSERT_EQ(roda({"item", n, "100", "1", "--preco", "0,02"}).codigo, 0);
  const Saida finalizado = roda({"finalizar", n});
  ASSERT_EQ(finalizado.codigo, 0) << finalizado.erros;
  EXPECT_THAT(finalizado.linhas,
              testing::Contains("O valor de 0,02 não se divide em 3 parcelas de pelo menos 0,01: "
                                "foram geradas 2 parcelas de 0,01 cada."));
  // Each with its own due day: the method's first two terms.
  EXPECT_EQ(texto("select list(serie || ':' || cast(valor_conta as numeric(18,2)) || ':' || "
                  "(cast(c.data_venc as date) - cast(p.data_pedido as date)), ' ') from (select * "
                  "from contas where idpedido = ? order by serie) c join pedido p on p.id = "
                  "c.idpedido",
                  {std::stoi(n)}),
            s("1:0.01:30 2:0.01:60"));

  const std::string m = roda({"novo", "11"}).pedido;
  const struct {
    std::vector<std::string> comando;
    const char* recusa;
  } itens[] = {
      {{"item", m, "100", "100000000000"},
       "O valor 100.000.000.000,0000 em \"Quantidade\" passa do que a NF-e comporta nesse campo: "
       "no máximo 99.999.999.999,9999."},
      {{"item", m, "100", "1", "--preco", "99000000000000"},
       "O valor 99.000.000.000.000,0000 em \"Valor Unitário\" passa do que a NF-e comporta nesse "
       "campo: no máximo 99.999.999.999,9999."},
      {{"item", m, "100", "99999999999", "--preco", "1000"},
       "O valor 99.999.999.999.000,00 em \"Valor Total\" passa do que a NF-e comporta nesse "
       "campo: no máximo 9.999.999.999.999,99."},
  };
  for (const auto& c : itens) {
    SCOPED_TRACE(c.recusa);
    const Saida item = roda(c.comando);
    EXPECT_EQ(item.codigo, 1) << item.erros;
    EXPECT_THAT(item.linhas, testing::Contains(c.recusa));
  }
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {std::stoi(m)}).toInt(),
            0);
  // The largest quantity the note holds is taken.
  EXPECT_EQ(roda({"item", m, "100", "99999999999"}).codigo, 0);
}

// An order names its classification by code or by name, as it names its payment method; one the
// order window does not list is refused before any order is made, naming the option and listing
// the classifications, which `classificacoes` lists too.
TEST_F(EmissorPedidoTest, OrdersNameARegisteredClassification) {
  exec(
      "insert into classificacao (id, descricao, tipo, tipo_movimento, apropriar_icms_ap) "
      "values (7, 'COMPRA', 0, 0, 'N')");
  const Saida lista = roda({"classificacoes"});
  ASSERT_EQ(lista.codigo, 0) << lista.erros;
  EXPECT_THAT(lista.linhas, testing::ElementsAre("classificacao=1 tipo=0 descricao=VENDA",
                                                 "classificacao=2 tipo=2 descricao=PRE-VENDA",
                                                 "classificacao=3 tipo=3 descricao=DAV",
                                                 "classificacao=4 tipo=1 descricao=ORCAMENTO",
                                                 "classificacao=5 tipo=4 descricao=SERVICO",
                                                 "classificacao=6 tipo=0 descricao=VENDA SEM "
                                                 "ESTOQUE"));

  const std::string naoCadastrada =
      "Classificação não cadastrada em --classificacao: \"%\". Informe o código ou o nome de uma "
      "destas: 1 (VENDA), 2 (PRE-VENDA), 3 (DAV), 4 (ORCAMENTO), 5 (SERVICO), 6 (VENDA SEM "
      "ESTOQUE) (o comando classificacoes lista as cadastradas).";
  const struct {
    const char* classificacao;
    int idClassificacao;  // of the order made; 0: none made
  } casos[] = {
      {"5", 5},       {" servico ", 5}, {"venda sem  estoque", 6},
      {"9", 0},       {"7", 0},  // a purchase's
      {"SERVIÇO", 0}, {"", 0},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.classificacao);
    const int antes = valor("select count(*) from pedido").toInt();
    const int numero = valor("select gen_id(pedido_id, 0) from rdb$database").toInt();
    const Saida novo = roda({"novo", "11", "--classificacao", c.classificacao});
    EXPECT_EQ(novo.erros, "");
    if (c.idClassificacao == 0) {
      EXPECT_EQ(novo.codigo, 1);
      std::string esperada = naoCadastrada;
      esperada.replace(esperada.find('%'), 1, c.classificacao);
      EXPECT_THAT(novo.linhas, testing::ElementsAre(esperada));
      EXPECT_EQ(valor("select count(*) from pedido").toInt(), antes);
      EXPECT_EQ(valor("select gen_id(pedido_id, 0) from rdb$database").toInt(), numero)
          << "no order number is used up";
    } else {
      ASSERT_EQ(novo.codigo, 0);
      EXPECT_EQ(valor("select id_classificacao from pedido where id = ?", {std::stoi(novo.pedido)})
                    .toInt(),
                c.idClassificacao);
    }
  }
}

// A service order takes the number of its service note (the EFD-Contribuições' A100 needs it);
// any other order, a number that is not one and a number another service order has are refused
// with the reason, and the number stays as it was.
// The IBPT table is loaded from the line: the rates of its NCMs go into the NCM table, and a file
// that is not the table is refused naming the line, writing nothing.
TEST_F(EmissorPedidoTest, LoadsTheIbptTable) {
  testsupport::writeFile(pasta_ / "ibpt.csv",
                         "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;"
                         "municipal;vigenciainicio;vigenciafim;chave;versao;fonte\n"
                         "84713012;;0;Computadores portateis;13.45;15.45;18.00;0.00;01/01/2026;"
                         "30/06/2026;ABC123;26.1.A;IBPT\n");
  const Saida carregada = roda({"tabela-ibpt", (pasta_ / "ibpt.csv").string()});
  EXPECT_EQ(carregada.codigo, 0) << carregada.erros;
  EXPECT_EQ(carregada.linhas, std::vector<std::string>{"ncm=1"});
  EXPECT_EQ(scalar(QStringLiteral("select aliq_estadual from ncm where codigo = '84713012'")),
            QStringLiteral("18"));

  testsupport::writeFile(pasta_ / "outro.csv", "84713012;;0;Computadores;13.45\n");
  const Saida recusada = roda({"tabela-ibpt", (pasta_ / "outro.csv").string()});
  EXPECT_EQ(recusada.codigo, 1);
  ASSERT_EQ(recusada.linhas.size(), 1U);
  EXPECT_THAT(recusada.linhas.front(), testing::HasSubstr("não foi lida, linha 1: 5 campos"));
}

TEST_F(EmissorPedidoTest, AServiceOrderTakesItsServiceNotesNumber) {
  const std::string servico = roda({"novo", "11", "--classificacao", "5"}).pedido;
  const std::string outro = roda({"novo", "11", "--classificacao", "5"}).pedido;
  const std::string venda = roda({"novo", "11", "--classificacao", "1"}).pedido;
  ASSERT_FALSE(servico.empty());
  ASSERT_FALSE(venda.empty());
  const struct {
    const char* nome;
    std::string pedido;
    const char* numero;
    int codigo;
    std::string mensagem;  // the last line; "" for none
  } casos[] = {
      {"a service order", servico, "2026000123", 0, "nota_servico=2026000123"},
      {"its number changed", servico, "0123", 0, "nota_servico=123"},
      {"a sale", venda, "124", 1,
       "O pedido " + venda +
           " não é uma ordem de serviço: o número da nota de serviço só é informado num pedido de "
           "classificação de serviço."},
      {"letters", outro, "12a", 1,
       "Número da nota de serviço inválido: \"12a\". Informe o número com 1 a 10 dígitos."},
      {"eleven digits", outro, "12345678901", 1,
       "Número da nota de serviço inválido: \"12345678901\". Informe o número com 1 a 10 "
       "dígitos."},
      {"another order's", outro, "123", 1,
       "A nota de serviço 123 já está no pedido " + servico + ". Verifique o número."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const Saida saida = roda({"nota-servico", c.pedido, c.numero});
    EXPECT_EQ(saida.codigo, c.codigo);
    EXPECT_EQ(saida.erros, "");
    EXPECT_EQ(saida.linhas.empty() ? std::string() : saida.linhas.back(), c.mensagem);
  }
  EXPECT_EQ(texto("select numero_doc from pedido where id = ?", {std::stoi(servico)}), s("123"));
  for (const std::string& recusado : {outro, venda})
    EXPECT_TRUE(
        valor("select numero_doc from pedido where id = ?", {std::stoi(recusado)}).isNull());

  // A service order validated or sent as NF-e keeps its NF-e's number.
  for (const char* nfe : {"update pedido set numero_doc = '000007', chave_nfe = "
                          "'35260311222333000181550010000000071000000070' where id = ?",
                          "update pedido set numero_doc = '000007', chave_nfe = null, "
                          "status_nfe = '100' where id = ?"}) {
    SCOPED_TRACE(nfe);
    exec(nfe, {std::stoi(outro)});
    const Saida saida = roda({"nota-servico", outro, "125"});
    EXPECT_EQ(saida.codigo, 1);
    EXPECT_THAT(saida.linhas,
                testing::ElementsAre("O pedido " + outro +
                                     " já foi validado ou enviado como NF-e: o número do pedido é "
                                     "o da NF-e e não recebe o número de uma nota de serviço. "
                                     "Informe-o numa ordem de serviço sem NF-e."));
    EXPECT_EQ(texto("select numero_doc from pedido where id = ?", {std::stoi(outro)}), s("000007"));
  }
}

// `valores` takes the order's discount, surcharge, other expenses, freight and insurance by the
// window's rules and saves the order with the total the order-total rule gives.
TEST_F(EmissorPedidoTest, ValuesTakeTheOrdersChargesAndDiscount) {
  const std::string n = roda({"novo", "11", "--classificacao", "1", "--forma", "2"}).pedido;
  ASSERT_FALSE(n.empty());
  ASSERT_EQ(roda({"item", n, "100", "10"}).codigo, 0);  // 100.00 of goods
  const int id = std::stoi(n);
  const std::string supervisor =
      "Esta operação precisa da liberação de um supervisor: repita o comando com --supervisor "
      "USUARIO --senha SENHA (o usuário de um supervisor e a senha dele).";
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string ultimaLinha;
  } passos[] = {
      {{"valores", n, "--acrescimo", "2", "--outras-despesas", "1,5", "--frete", "10", "--seguro",
        "3.25"},
       0,
       ""},
      {{"valores", n, "--frete", "-1"},
       1,
       "Não é permitido valor negativo em Frete: informe um valor de 0 a 9.999.999.999.999,99."},
      {{"valores", n, "--seguro", "abc"},
       1,
       "Valor inválido em --seguro: \"abc\". Informe o valor em reais, como 10 ou 12,50."},
      {{"valores", n, "--desconto", "5"}, 1, supervisor},
      {{"--supervisor", "ADMIN", "--senha", "123", "valores", n, "--desconto", "5"}, 0, ""},
      {{"valores"}, 2, ""},
  };
  for (const auto& passo : passos) {
    std::string nome;
    for (const std::string& a : passo.argumentos)
      nome += a + " ";
    SCOPED_TRACE(nome);
    const Saida saida = roda(passo.argumentos);
    EXPECT_EQ(saida.codigo, passo.codigo);
    if (passo.codigo == 0) {
      EXPECT_NE(saida.total, "");
    } else if (passo.codigo == 1) {
      EXPECT_EQ(saida.linhas.empty() ? std::string() : saida.linhas.back(), passo.ultimaLinha);
    }
  }
  EXPECT_EQ(texto("select desconto || '/' || acrescimo || '/' || outras_despesas || '/' || "
                  "valor_frete || '/' || valor_seguro from (select cast(desconto as numeric(9,2)) "
                  "desconto, cast(acrescimo as numeric(9,2)) acrescimo, cast(outras_despesas as "
                  "numeric(9,2)) outras_despesas, cast(valor_frete as numeric(9,2)) valor_frete, "
                  "cast(valor_seguro as numeric(9,2)) valor_seguro from pedido where id = ?)",
                  {id}),
            s("5.00/2.00/1.50/10.00/3.25"));
  // The stored total is the order-total rule's over the stored values, and the one printed.
  lancamento_->Carrega(id);
  const double gravado = pedido("VALOR_TOTAL").asFloat();
  app::RecalculaTotalPedido(dm_->CdsPedidos, database());
  EXPECT_DOUBLE_EQ(pedido("VALOR_TOTAL").asFloat(), gravado);
  dm_->CdsPedidos.cancel();
  const Saida mostrado = roda({"valores", n});
  ASSERT_EQ(mostrado.codigo, 0);
  EXPECT_EQ(mostrado.total, QString::number(gravado, 'f', 2).toStdString());

  ASSERT_EQ(roda({"finalizar", n}).codigo, 0);
  const Saida finalizado = roda({"valores", n, "--frete", "20"});
  EXPECT_EQ(finalizado.codigo, 1);
  EXPECT_EQ(finalizado.linhas.back(), "Este pedido já se encontra finalizado. Verifique!!!");
  EXPECT_DOUBLE_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 10);
}

// Every money value the order takes on the line is refused above the largest the note's field
// holds (the NUMERIC(18,4) column holds more), below zero or with more decimals than the field
// carries, naming the field and the limit; nothing of a refused value is stored, and the order's
// total never goes below zero nor above the note's. One order of 10.00 (1 x TIJOLO at 10.00), no
// taxes beyond its goods; each row starts from what the rows before it stored.
TEST_F(EmissorPedidoTest, ValuesTheNoteCannotCarryAreRefusedAndNothingIsStored) {
  const std::string n = roda({"novo", "11", "--classificacao", "1"}).pedido;
  ASSERT_FALSE(n.empty());
  ASSERT_EQ(roda({"item", n, "100", "1"}).codigo, 0);
  const int id = std::stoi(n);
  const std::vector<std::string> supervisor = {"--supervisor", "ADMIN", "--senha", "123"};
  const auto com = [&](std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(), supervisor.begin(), supervisor.end());
    return argumentos;
  };
  const std::string acimaDaNota =
      "\" passa do que a NF-e comporta nesse campo: no máximo 9.999.999.999.999,99.";
  const std::string centavos =
      "\" tem mais casas decimais do que a NF-e leva nesse campo: no máximo 2 (centavos, como "
      "0,01).";
  const auto ambiguo = [](const std::string& texto, const std::string& inteiro,
                          const std::string& decimal) {
    return "O valor " + texto +
           " pode ter o ponto entre os milhares ou antes das casas decimais: escreva " + inteiro +
           " para o número inteiro ou " + decimal + " para o número com casas decimais.";
  };
  const struct {
    std::vector<std::string> argumentos;
    int codigo;
    std::string mensagem;  // the last box; for a value accepted, the total printed
    std::string gravado;   // desconto/frete/seguro/outras_despesas/valor_total stored after it
  } casos[] = {
      // No exponent: a value is typed in digits.
      {{"valores", n, "--seguro", "1e300"},
       1,
       "Valor inválido em --seguro: \"1e300\". Informe o valor em reais, como 10 ou 12,50.",
       "0.00/0.00/0.00/0.00/10.00"},
      {{"valores", n, "--frete", "999999999999999"},
       1,
       "O valor 999.999.999.999.999,00 em \"Frete" + acimaDaNota,
       "0.00/0.00/0.00/0.00/10.00"},
      {{"valores", n, "--frete", "99999999999999"},
       1,
       "O valor 99.999.999.999.999,00 em \"Frete" + acimaDaNota,
       "0.00/0.00/0.00/0.00/10.00"},
      // Each within its field, the total 10.00 + 9,999,999,999,999.99 is not.
      {{"valores", n, "--frete", "9999999999999,99"},
       1,
       "O valor 10.000.000.000.009,99 em \"Total Pedido" + acimaDaNota,
       "0.00/0.00/0.00/0.00/10.00"},
      {{"valores", n, "--frete", "0,005"},
       1,
       "O valor 0,005 em \"Frete" + centavos,
       "0.00/0.00/0.00/0.00/10.00"},
      {{"valores", n, "--outras-despesas", "1,001"},
       1,
       "O valor 1,001 em \"Outras Despesas" + centavos,
       "0.00/0.00/0.00/0.00/10.00"},
      // A thousands separator is never read as a decimal point: "1.000" could be either.
      {{"valores", n, "--outras-despesas", "1.001"},
       1,
       ambiguo("1.001", "1001", "1,001"),
       "0.00/0.00/0.00/0.00/10.00"},
      {{"valores", n, "--frete", "1.000"},
       1,
       ambiguo("1.000", "1000", "1,000"),
       "0.00/0.00/0.00/0.00/10.00"},
      // Decimals past the field's are refused as typed, not rounded to 2,00 first.
      {{"valores", n, "--frete", "1,999999999999999999"},
       1,
       "O valor 1,999999999999999999 em \"Frete" + centavos,
       "0.00/0.00/0.00/0.00/10.00"},
      {{"valores", n, "--seguro", "-0,01"},
       1,
       "Não é permitido valor negativo em Seguro: informe um valor de 0 a 9.999.999.999.999,99.",
       "0.00/0.00/0.00/0.00/10.00"},
      {com({"valores", n, "--desconto", "1000"}), 1,
       "O desconto de R$ 1.000,00 passa do total dos produtos do pedido (R$ 10,00): o total do "
       "pedido ficaria negativo. Informe um desconto de no máximo R$ 10,00.",
       "0.00/0.00/0.00/0.00/10.00"},
      {com({"valores", n, "--desconto", "10,001"}), 1, "O valor 10,001 em \"Desconto" + centavos,
       "0.00/0.00/0.00/0.00/10.00"},
      // The largest the note takes: 9,999,999,999,989.99 + 10.00 = 9,999,999,999,999.99.
      {{"valores", n, "--frete", "9999999999989,99"},
       0,
       "9999999999999.99",
       "0.00/9999999999989.99/0.00/0.00/9999999999999.99"},
      {com({"valores", n, "--frete", "0", "--desconto", "10"}), 0, "0.00",
       "10.00/0.00/0.00/0.00/0.00"},
      {{"valores", n, "--desconto", "0", "--seguro", "0,01"},
       0,
       "10.01",
       "0.00/0.00/0.01/0.00/10.01"},
      // The item's values: the unit price with its four decimals, the discount off each unit
      // likewise, the item's own discount in cents and never above the item.
      {{"item", n, "100", "1", "--preco", "1,23456"},
       1,
       "O valor 1,23456 em \"Valor Unitário\" tem mais casas decimais do que a NF-e leva nesse "
       "campo: no máximo 4 (como 0,0001).",
       "0.00/0.00/0.01/0.00/10.01"},
      {{"item", n, "100", "1", "--preco", "-5"},
       1,
       "Não é permitido valor negativo em Valor Unitário: informe um valor de 0 a "
       "99.999.999.999,9999.",
       "0.00/0.00/0.01/0.00/10.01"},
      {{"item", n, "100", "1", "--preco", "100000000000"},
       1,
       "O valor 100.000.000.000,0000 em \"Valor Unitário\" passa do que a NF-e comporta nesse "
       "campo: no máximo 99.999.999.999,9999.",
       "0.00/0.00/0.01/0.00/10.01"},
      {{"item", n, "100", "1", "--preco", "1.000"},
       1,
       ambiguo("1.000", "1000", "1,000"),
       "0.00/0.00/0.01/0.00/10.01"},
      // An item's discount is never below zero (it raised the unit price: 2,50 became 1.002,50)
      // nor the whole of its unit price.
      {com({"item", n, "100", "2", "--desconto", "-1000"}), 1,
       "Não é permitido valor negativo em Desc(R$): informe um valor de 0 a 99.999.999.999,9999.",
       "0.00/0.00/0.01/0.00/10.01"},
      {com({"item", n, "100", "2", "--desconto", "10"}), 1, "Não é permitido valores negativos!!!",
       "0.00/0.00/0.01/0.00/10.01"},
      {com({"item", n, "100", "1", "--desconto", "0,00001"}), 1,
       "O valor 0,00001 em \"Desc(R$)\" tem mais casas decimais do que a NF-e leva nesse campo: "
       "no máximo 4 (como 0,0001).",
       "0.00/0.00/0.01/0.00/10.01"},
      {com({"alterar-item", n, "1", "1", "--desconto", "0,005"}), 1,
       "O valor 0,005 em \"Desconto do item" + centavos, "0.00/0.00/0.01/0.00/10.01"},
      {com({"alterar-item", n, "1", "1", "--desconto", "1000"}), 1,
       "O desconto de 1.000,00 no item passa do valor dele (10,00): informe um desconto de no "
       "máximo 10,00.",
       "0.00/0.00/0.01/0.00/10.01"},
      // 10.00 + 2 x 12.50 + 0.01 of insurance.
      {{"item", n, "100", "2", "--preco", "12,5"}, 0, "35.01", "0.00/0.00/0.01/0.00/35.01"},
  };
  for (const auto& c : casos) {
    std::string nome;
    for (const std::string& a : c.argumentos)
      nome += a + " ";
    SCOPED_TRACE(nome);
    const Saida saida = roda(c.argumentos);
    EXPECT_EQ(saida.codigo, c.codigo);
    if (c.codigo == 0) {
      EXPECT_EQ(saida.total, c.mensagem);
    } else {
      EXPECT_EQ(saida.linhas.empty() ? std::string() : saida.linhas.back(), c.mensagem);
      EXPECT_EQ(saida.total, "");
    }
    EXPECT_EQ(texto("select cast(coalesce(desconto, 0) as numeric(18,2)) || '/' || "
                    "cast(coalesce(valor_frete, 0) as numeric(18,2)) || '/' || "
                    "cast(coalesce(valor_seguro, 0) as numeric(18,2)) || '/' || "
                    "cast(coalesce(outras_despesas, 0) as numeric(18,2)) || '/' || "
                    "cast(coalesce(valor_total, 0) as numeric(18,2)) from pedido where id = ?",
                    {id})
                  .toStdString(),
              c.gravado);
  }
}

// A folder as its first start leaves it, the window never opened: the user the README names
// (ADMIN, password 123) releases a discount on the command line, and the item keeps it as its
// discount, the unit price unchanged.
// An item sold to a consumer of another state whose product's row gives no internal rate of the
// destination says that the state's general rate of the table stood in (Rio de Janeiro's 20 %,
// Lei RJ 10.253/2023); an item whose row gives its own says nothing.
TEST_F(EmissorPedidoTest, AnItemSaysWhenTheStatesGeneralRateStoodIn) {
  exec("update contato set uf_end = 'RJ', uf_end_ent = 'RJ' where id = 12");
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
      "csosn, imposto_pfcp, pfcp_embutido, aliquota_st) values (gen_id(produto_aliquota_id, 1), "
      "?, 'RJ', '000', '6108', 12, 0, '102', 0, 'N', ?)",
      {100, 0});
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
      "csosn, imposto_pfcp, pfcp_embutido, aliquota_st) values (gen_id(produto_aliquota_id, 1), "
      "?, 'RJ', '000', '6108', 12, 0, '102', 0, 'N', ?)",
      {101, 22});
  const Saida novo = roda({"novo", "12", "--classificacao", "1", "--forma", "2"});
  ASSERT_EQ(novo.codigo, 0) << novo.erros;
  const Saida geral = roda({"item", novo.pedido, "100", "1"});
  EXPECT_EQ(geral.codigo, 0) << testing::PrintToString(geral.linhas) << geral.erros;
  EXPECT_THAT(geral.linhas, testing::Contains("aliquota_do_destino=alíquota interna geral de RJ "
                                              "(tabela): 20,00 %"));
  const Saida propria = roda({"item", novo.pedido, "101", "1"});
  EXPECT_EQ(propria.codigo, 0) << testing::PrintToString(propria.linhas) << propria.erros;
  EXPECT_THAT(propria.linhas,
              testing::Not(testing::Contains(testing::HasSubstr("aliquota_do_destino="))));
}

TEST(EmissorPedidoPrimeiroInicio, TheReadmeUserReleasesADiscount) {
  testsupport::TempDir pasta;
  const std::string dir = pasta.path().string();
  const auto roda = [](const std::vector<std::string>& argumentos) {
    return testsupport::runCommand(argumentos, {}, testsupport::kToolTimeOutSeconds);
  };
  ASSERT_EQ(
      roda({EMISSOR_CREATE_DATABASE_TOOL, "--dados-iniciais", "--primeiro-inicio", dir}).exitCode,
      0);
  ASSERT_EQ(roda({EMISSOR_CREATE_DATABASE_TOOL, "--pasta", dir, "--demonstracao"}).exitCode, 0);
  const testsupport::CommandResult novo =
      roda({EMISSOR_PEDIDO_TOOL, "--pasta", dir, "--entrada", "1001", "novo", "1"});
  ASSERT_EQ(novo.exitCode, 0) << novo.output << novo.errors;
  ASSERT_NE(novo.output.find("pedido=1\n"), std::string::npos) << novo.output;
  const testsupport::CommandResult item =
      roda({EMISSOR_PEDIDO_TOOL, "--pasta", dir, "--supervisor", "ADMIN", "--senha", "123", "item",
            "1", "1", "2", "--desconto", "1,5"});
  EXPECT_EQ(item.exitCode, 0) << item.output << item.errors;

  const fiscal::IniStore config = fiscal::IniStore::fromFile(pasta / "config.ini");
  app::Database banco(QStringLiteral("PrimeiroInicioTeste"));
  banco.open({app::resolveDatabasePath(
                  QString::fromStdString(config.readString("DADOS", "PATH", "")), pasta.path()),
              QString::fromStdString(config.readString("DADOS", "USUARIO", "SYSDBA")),
              QString::fromStdString(config.readString("DADOS", "SENHA", ""))});
  QSqlQuery itens = banco.execute(
      QStringLiteral("select p.preco_venda, i.valor, i.desconto, i.valor_total from pedido_itens i "
                     "join produtos p on p.id = i.idproduto where i.idpedido = 1"));
  ASSERT_TRUE(itens.next());
  EXPECT_DOUBLE_EQ(itens.value(1).toDouble(), itens.value(0).toDouble());
  EXPECT_DOUBLE_EQ(itens.value(2).toDouble(), 3);
  EXPECT_DOUBLE_EQ(itens.value(3).toDouble(), itens.value(0).toDouble() * 2 - 3);
}

// Two workstations at one order of a server's database: `cancelar` or `excluir` at one and
// `finalizar` at the other, started together (each round the other first), a fixed number of
// rounds. Whatever the order they reach the database in, exactly one of the two is done and the
// other refused (exit 1) in the program's words: an order is never closed and cancelled at once, a
// cancelled or deleted order keeps none of the closing's receivables, a closed one keeps all
// three, and no engine text reaches the operator.
TEST_F(EmissorPedidoTest, CancelOrDeleteRacingTheClosingEndsOneWay) {
  constexpr int kRodadas = 8;
  if (const auto motivo = FirebirdTestServer::unavailableReason()) GTEST_SKIP() << *motivo;
  FirebirdTestServer servidor;
  const FirebirdTestServer::Start partida = servidor.start();
  if (partida.cannotRun) GTEST_SKIP() << partida.failure;
  ASSERT_TRUE(partida.started) << partida.failure;
  // This test's database, its customers, products and payment methods, on the server.
  const std::string banco = servidor.databasePath("PEDIDOS.FDB");
  ASSERT_EQ(
      runTool({"cp", settings().path.toStdString(), (servidor.folder() / "PEDIDOS.FDB").string()},
              testsupport::kToolTimeOutSeconds)
          .exitCode,
      0);
  testsupport::TempDir estacao;
  testsupport::writeFile(estacao / "config.ini",
                         "[DADOS]\nPATH=" + banco + "\nUSUARIO=" + FirebirdTestServer::kUser +
                             "\nSENHA=" + FirebirdTestServer::kPassword + "\n");
  const auto comando = [&](std::vector<std::string> argumentos) {
    argumentos.insert(argumentos.begin(),
                      {EMISSOR_PEDIDO_TOOL, "--pasta", estacao.path().string()});
    return testsupport::runCommand(argumentos, {}, testsupport::kToolTimeOutSeconds);
  };
  app::Database conexao(QStringLiteral("verificacao"));
  conexao.open({QString::fromStdString(banco), QString::fromUtf8(FirebirdTestServer::kUser),
                QString::fromUtf8(FirebirdTestServer::kPassword)});
  const auto le = [&](const char* sql, int id) {
    QSqlQuery query = conexao.execute(QString::fromUtf8(sql), {id});
    return query.next() ? query.value(0).toString().trimmed() : QString();
  };
  for (const char* operacao : {"cancelar", "excluir"}) {
    SCOPED_TRACE(operacao);
    int fechados = 0;
    int desfeitos = 0;  // cancelled or deleted
    for (int rodada = 1; rodada <= kRodadas; ++rodada) {
      SCOPED_TRACE(rodada);
      const auto novo = comando({"novo", "11", "--classificacao", "1", "--forma", "2"});
      ASSERT_EQ(novo.exitCode, 0) << novo.output << novo.errors;
      const std::size_t em = novo.output.find("pedido=");
      ASSERT_NE(em, std::string::npos) << novo.output;
      const std::string n = novo.output.substr(em + 7, novo.output.find('\n', em) - em - 7);
      ASSERT_EQ(comando({"item", n, "100", "10"}).exitCode, 0);
      testsupport::CommandResult desfaz;
      testsupport::CommandResult fecha;
      {
        std::thread primeiro([&] {
          if (rodada % 2 == 1)
            desfaz = comando({operacao, n});
          else
            fecha = comando({"finalizar", n});
        });
        std::thread segundo([&] {
          if (rodada % 2 == 1)
            fecha = comando({"finalizar", n});
          else
            desfaz = comando({operacao, n});
        });
        primeiro.join();
        segundo.join();
      }
      const std::string ditos = desfaz.output + desfaz.errors + fecha.output + fecha.errors;
      const int id = std::stoi(n);
      const bool existe = le("select count(*) from pedido where id = ?", id) == QStringLiteral("1");
      const bool fechado = existe && le("select confirmada from pedido where id = ?", id) == s("S");
      const bool cancelado =
          existe && le("select cancelado from pedido where id = ?", id) == s("S");
      EXPECT_FALSE(fechado && cancelado) << ditos;
      EXPECT_EQ((desfaz.exitCode == 0) + (fecha.exitCode == 0), 1) << ditos;
      EXPECT_EQ(desfaz.exitCode == 0 ? fecha.exitCode : desfaz.exitCode, 1) << ditos;
      EXPECT_EQ(fechado, fecha.exitCode == 0) << ditos;
      EXPECT_EQ(le("select count(*) from contas where idpedido = ?", id).toInt(), fechado ? 3 : 0)
          << ditos;
      for (const char* motor : {"deadlock", "update conflicts", "concurrent update", "lock time"})
        EXPECT_EQ(ditos.find(motor), std::string::npos) << ditos;
      (fechado ? fechados : desfeitos) += 1;
    }
    std::printf("corrida %s x finalizar: rodadas=%d fechados=%d %s=%d\n", operacao, kRodadas,
                fechados, operacao == std::string("cancelar") ? "cancelados" : "excluidos",
                desfeitos);
  }
  conexao.close();
  servidor.stop();
}

}  // namespace
}  // namespace apptest
