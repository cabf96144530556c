#include "app/pedidos/lancamento_pedido.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "app/pedidos/totais_pedido.h"
#include "app/routines/library.h"
#include "app/routines/nfe_numero.h"
#include "app/routines/parcelas.h"
#include "app/tests/pedidos_fixture.h"

namespace apptest {
namespace {

using app::Desfecho;
using app::MessageAnswer;
using fiscal::DateTime;
using fiscal::Money;

std::vector<std::string> textos(const app::ScriptedDialogService& dialogs) {
  std::vector<std::string> result;
  for (const QString& text : dialogs.texts())
    result.push_back(text.toStdString());
  return result;
}

TEST(ParcelasDoTotal, RoundEachShareToCentsAndLeaveTheRestToTheLast) {
  const struct {
    const char* total;
    int quantidade;
    std::vector<const char*> parcelas;
  } cases[] = {
      {"100", 3, {"33.33", "33.33", "33.34"}},
      {"100", 1, {"100.00"}},
      {"0.10", 3, {"0.03", "0.03", "0.04"}},
      {"200", 3, {"66.67", "66.67", "66.66"}},  // the share rounds up, the last is less
      {"10.0050", 2, {"5.01", "5.00"}},         // the total first to cents
      {"50", 0, {}},
      // Never an instalment of 0,00 or less: fewer instalments than cents, or shares cut.
      {"0.02", 3, {"0.01", "0.01"}},
      {"0.01", 3, {"0.01"}},
      {"0.00", 3, {}},
      {"0.15",
       10,
       {"0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.01", "0.06"}},
      {"201.25", 2, {"100.63", "100.62"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.total) + " / " + std::to_string(c.quantidade));
    std::vector<std::string> obtidas;
    for (const Money parcela : app::ParcelasDoTotal(*Money::parse(c.total), c.quantidade))
      obtidas.push_back(parcela.toXml(2));
    EXPECT_EQ(obtidas, std::vector<std::string>(c.parcelas.begin(), c.parcelas.end()));
  }
}

TEST(RecusaDosPrazos, EachInstalmentNeedsItsOwnDueDay) {
  const struct {
    const char* nome;
    int parcelas;
    const char* prazos;
    const char* recusa;  // nullptr: accepted
  } cases[] = {
      {"one term a instalment", 3, "30/60/90", nullptr},
      {"at sight", 1, "0", nullptr},
      {"one term for three", 3, "30",
       "A forma de pagamento 9 (CARNE) tem 3 pagamentos e 1 prazo (\"30\"): cada parcela precisa "
       "do seu prazo."},
      {"more terms than instalments", 1, "30/60",
       "A forma de pagamento 9 (CARNE) tem 1 pagamento e 2 prazos (\"30/60\"): cada parcela "
       "precisa do seu prazo."},
      {"not days", 2, "x/30", "A forma de pagamento 9 (CARNE) tem prazos que não são números"},
      {"no instalments", 0, "30", "A forma de pagamento 9 (CARNE) gera contas e não tem"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nome);
    const std::optional<QString> recusa =
        app::RecusaDosPrazos({9, QStringLiteral("CARNE"), c.parcelas, QString::fromUtf8(c.prazos)});
    if (c.recusa == nullptr) {
      EXPECT_FALSE(recusa.has_value()) << recusa->toStdString();
    } else {
      ASSERT_TRUE(recusa.has_value());
      EXPECT_THAT(recusa->toStdString(), testing::StartsWith(c.recusa));
      EXPECT_THAT(recusa->toStdString(), testing::HasSubstr("cadastro de formas de pagamento"));
    }
  }
}

class LancamentoPedidoTest : public PedidosTest {
 protected:
  // An order of the classification and payment method with `quantidade` bricks at 10.00.
  int pedidoComItens(int classe = 1, int forma = 2, const char* quantidade = "10") {
    const int id = novoPedido(11, classe, forma);
    EXPECT_EQ(adiciona(100, quantidade), Desfecho::concluido);
    return id;
  }
  Desfecho finaliza() {
    EXPECT_EQ(lancamento_->Finaliza(false), Desfecho::abaPagamento);
    return lancamento_->Finaliza(true);
  }
};

TEST_F(LancamentoPedidoTest, FinalizeAwayFromThePaymentTabOnlyShowsThatTab) {
  const int id = pedidoComItens();
  const auto antes = dialogs_.texts().size();
  EXPECT_EQ(lancamento_->Finaliza(false), Desfecho::abaPagamento);
  EXPECT_EQ(dialogs_.texts().size(), antes);  // not even the question
  EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("N"));
}

TEST_F(LancamentoPedidoTest, FinalizeMovesStockAndSplitsTheTotalIntoInstalments) {
  const int id = pedidoComItens();
  exec("update pedido set transp_modfrete = null where id = ?", {id});
  lancamento_->Carrega(id);
  ASSERT_DOUBLE_EQ(pedido("VALOR_TOTAL").asFloat(), 100);
  ASSERT_EQ(finaliza(), Desfecho::concluido);
  EXPECT_EQ(dialogs_.texts().back(), s("Pedido fechado com sucesso!!!"));
  EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("S"));
  EXPECT_EQ(texto("select transp_modfrete from pedido where id = ?", {id}), s("3"));
  EXPECT_DOUBLE_EQ(estoque(100), 40);

  const DateTime dia = pedido("DATA_PEDIDO").asDateTime().datePart();
  QSqlQuery rows =
      database().execute(s("select serie, valor_conta, data_venc, numconta, idcontato from contas "
                           "where idpedido = ? order by serie"),
                         {id});
  const struct {
    int serie;
    const char* valor;
    int dias;
  } expected[] = {{1, "33.3300", 30}, {2, "33.3300", 60}, {3, "33.3400", 90}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.serie);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toInt(), e.serie);
    EXPECT_EQ(Money::fromDouble(rows.value(1).toDouble()).toXml(4), e.valor);
    EXPECT_EQ(app::fromQDateTime(rows.value(2).toDateTime()).datePart(),
              DateTime::fromDayNumber(dia.dayNumber() + e.dias));
    EXPECT_EQ(rows.value(3).toString(), QStringLiteral("%1").arg(id, 10, 10, QLatin1Char('0')));
    EXPECT_EQ(rows.value(4).toInt(), 11);
  }
  EXPECT_FALSE(rows.next());
  // The instalments show on the screen.
  EXPECT_EQ(dm_->CdsContasAux.recordCount(), 3);
  EXPECT_TRUE(lancamento_->Estado().bloqueado);
}

// An order that charges freight is closed saying who pays the transport, as its note does: the
// mode the operator chose, else the seller's; never "no freight". One without freight keeps its
// mode, "no freight" when it had none.
TEST_F(LancamentoPedidoTest, AClosedOrderThatChargesFreightSaysWhoPaysIt) {
  const struct {
    const char* name;
    const char* frete;
    const char* modalidade;  // nullptr: none chosen
    const char* fechado;
  } cases[] = {
      {"freight, no mode chosen", "15", nullptr, "0"},
      {"freight marked without freight", "15", "3", "0"},
      {"freight on the buyer's account", "15", "1", "1"},
      {"freight by a third party", "15", "2", "2"},
      {"freight typed as the note's no transport", "15", "9", "0"},
      {"no freight, the note's no transport typed", "0", "9", "3"},
      {"no freight, no mode chosen", "0", nullptr, "3"},
      {"no freight, the seller's", "0", "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = pedidoComItens();
    exec("update pedido set valor_frete = ?, transp_modfrete = ? where id = ?",
         {s(c.frete), c.modalidade ? QVariant(s(c.modalidade)) : QVariant(), id});
    lancamento_->Carrega(id);
    ASSERT_EQ(finaliza(), Desfecho::concluido) << dialogs_.texts().back().toStdString();
    EXPECT_EQ(texto("select transp_modfrete from pedido where id = ?", {id}), s(c.fechado));
    EXPECT_EQ(pedido("TRANSP_MODFRETE").asString(), s(c.fechado));
  }
}

// An item takes its product's PIS and COFINS as they are when the order is closed, or when the
// operator asks for it on an order without a fiscal document (a product corrected after the item
// was entered once left the item without a code while the note went out as CST 01 with nothing);
// a sale abroad (CFOP 7xxx) carries situation 08 and no contribution, whatever the product's codes.
TEST_F(LancamentoPedidoTest, TheItemsTakeTheirProductsContributionsAndASaleAbroadNone) {
  const char* const itemSql =
      "select cst_pis, cst_cofins, base_pis, valor_pis, base_cofins, valor_cofins from "
      "pedido_itens where idpedido = ?";
  const auto item = [&](int id) {
    QSqlQuery q = database().execute(s(itemSql), {id});
    EXPECT_TRUE(q.next());
    return std::vector<std::string>{q.value(0).toString().trimmed().toStdString(),
                                    q.value(1).toString().trimmed().toStdString(),
                                    Money::fromDouble(q.value(2).toDouble()).toXml(2),
                                    Money::fromDouble(q.value(3).toDouble()).toXml(2),
                                    Money::fromDouble(q.value(4).toDouble()).toXml(2),
                                    Money::fromDouble(q.value(5).toDouble()).toXml(2)};
  };
  // A company of the normal regime: a Simples Nacional one states none (49, no amount). The base:
  // 20.00 less its ICMS of 18 % stated, 3.60 (Tema 69): 16.40; PIS x 1.65 % = 0.2706 -> 0.27,
  // COFINS x 7.6 % = 1.2464 -> 1.25.
  exec("update empresa set crt = 2 where id = 1");
  const int casa = pedidoComItens(1, 1, "2");
  EXPECT_EQ(item(casa), (std::vector<std::string>{"", "", "16.40", "0.00", "16.40", "0.00"}));
  exec(
      "update produtos set cst_pis = '01', cst_cofins = '01', aliquota_pis = 1.65, "
      "aliquota_cofins = 7.6 where id = 100");

  // Asked for on the open order, then at the closing of another one sold abroad.
  lancamento_->Carrega(casa);
  ASSERT_EQ(lancamento_->AtualizaPisCofinsDosItens(), Desfecho::concluido);
  EXPECT_EQ(
      dialogs_.texts().back(),
      s("Impostos de 1 item(ns) do pedido %1 atualizados pelo cadastro dos produtos.").arg(casa));
  EXPECT_EQ(item(casa), (std::vector<std::string>{"01", "01", "16.40", "0.27", "16.40", "1.25"}));
  EXPECT_EQ(texto("select valor_pis || ' ' || valor_cofins from pedido where id = ?", {casa}),
            s("0.2700 1.2500"));

  const int exterior = pedidoComItens(1, 1, "3");
  exec("update pedido_itens set cfop = '7102' where idpedido = ?", {exterior});
  lancamento_->Carrega(exterior);
  ASSERT_EQ(finaliza(), Desfecho::concluido);
  EXPECT_EQ(item(exterior), (std::vector<std::string>{"08", "08", "0.00", "0.00", "0.00", "0.00"}));
  EXPECT_EQ(texto("select valor_pis || ' ' || valor_cofins from pedido where id = ?", {exterior}),
            s("0.0000 0.0000"));

  // Nothing changes on an order whose note exists.
  exec("update pedido set chave_nfe = '35240311222333000181550010000000011000000010' where id = ?",
       {casa});
  exec("update produtos set aliquota_pis = 0.65 where id = 100");
  lancamento_->Carrega(casa);
  EXPECT_EQ(lancamento_->AtualizaPisCofinsDosItens(), Desfecho::recusado);
  EXPECT_THAT(dialogs_.texts().back().toStdString(), testing::HasSubstr("já tem documento fiscal"));
  EXPECT_EQ(item(casa)[3], "0.27");
}

// A service order has no note of its own to date it: its closing dates it (the delivery the
// EFD-Contribuições places it by), in the window and from the command line alike, as that of a
// sale is left to its note.
TEST_F(LancamentoPedidoTest, ClosingAServiceOrderDatesIt) {
  const int servico = pedidoComItens(5, 1, "1");
  const int venda = pedidoComItens(6, 1, "1");
  for (const int id : {servico, venda}) {
    lancamento_->Carrega(id);
    ASSERT_EQ(finaliza(), Desfecho::concluido);
  }
  EXPECT_EQ(texto("select cast(data_entrega as date) from pedido where id = ?", {servico}),
            s("2024-03-15"));
  EXPECT_EQ(texto("select coalesce(cast(data_entrega as varchar(30)), 'null') from pedido "
                  "where id = ?",
                  {venda}),
            s("null"));
}

TEST_F(LancamentoPedidoTest, FinalizeRefusesInThisOrder) {
  struct Caso {
    const char* nome;
    std::function<void(int id)> prepara;
    const char* mensagem;
    bool naAbaPagamento;
  };
  const std::vector<Caso> casos = {
      {"closed month",
       [&](int) {
         exec(
             "insert into fechamento_est (id, id_produto, idempresa, mes, ano, quantidade) "
             "values (1, 100, 1, '03', '2024', 0)");
       },
       "Não é permitido movimentação para o mes fechado!!!", false},
      {"quote", [&](int id) { exec("update pedido set tipo_pedido = 1 where id = ?", {id}); },
       "Orçamentos não podem ser finalizados!!!", false},
      {"cancelled", [&](int id) { exec("update pedido set cancelado = 'S' where id = ?", {id}); },
       "Este pedido já se encontra cancelado. Verifique!!!", false},
      {"finalized", [&](int id) { exec("update pedido set confirmada = 'S' where id = ?", {id}); },
       "Este pedido já se encontra finalizado. Verifique!!!", false},
      {"no items", [&](int id) { exec("delete from pedido_itens where idpedido = ?", {id}); },
       "Não é permitido finalizar o pedido sem itens. Verifique!!!", false},
      {"zero total", [&](int id) { exec("update pedido set valor_total = 0 where id = ?", {id}); },
       "Não é permitido finalizar o pedido com valores zerados ou negativos.", false},
      {"no customer", nullptr, "É necessário informar o cliente. Verifique", false},
      {"no classification",
       [&](int id) { exec("update pedido set id_classificacao = 0 where id = ?", {id}); },
       "É necessário selecionar a classificação do pedido.", true},
      {"no payment method",
       [&](int id) { exec("update pedido set id_formapag = null where id = ?", {id}); },
       "É necessário selecionar a forma de pagamento do pedido.", true},
      {"payment method without instalments",
       [&](int id) { exec("update pedido set id_formapag = 3 where id = ?", {id}); },
       "A forma de pagamento não possui parcelas. Verifique!!!", true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int id = pedidoComItens();
    if (caso.prepara) caso.prepara(id);
    lancamento_->Carrega(id);
    if (!caso.prepara) {  // a customer cleared on the screen and not saved
      dm_->CdsPedidos.edit();
      pedido("IDCLIENTE").clear();
    }
    const auto antes = dialogs_.texts().size();
    EXPECT_EQ(lancamento_->Finaliza(caso.naAbaPagamento), Desfecho::recusado);
    ASSERT_EQ(dialogs_.texts().size(), antes + 1);
    EXPECT_EQ(dialogs_.texts().back(), s(caso.mensagem));
    EXPECT_EQ(contas(id), 0);
    EXPECT_DOUBLE_EQ(estoque(100), 50);
    if (!caso.prepara) dm_->CdsPedidos.cancel();
    exec("delete from fechamento_est");
  }
}

TEST_F(LancamentoPedidoTest, PreSalesAndDavsFinalizeWithoutStockOrAccounts) {
  const struct {
    const char* nome;
    int classe;
    bool dav;
  } casos[] = {{"pre-sale", 2, false}, {"DAV classification", 3, true}, {"DAV flag", 1, true}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int id = pedidoComItens(caso.classe, 2);
    if (caso.dav) exec("update pedido set dav = 'S' where id = ?", {id});
    lancamento_->Carrega(id);
    ASSERT_EQ(finaliza(), Desfecho::concluido);
    EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("S"));
    EXPECT_DOUBLE_EQ(estoque(100), 50);
    EXPECT_EQ(contas(id), 0);
  }
}

TEST_F(LancamentoPedidoTest, AFailingStepLeavesTheOrderOpenWithNothingWritten) {
  const struct {
    const char* nome;
    const char* prepara;
    int forma;
    const char* mensagem;
  } casos[] = {
      {"stock",
       "create trigger falha_estoque for estoque before update as begin "
       "exception e_falha; end",
       2, "Erro ao movimentar o estoque do pedido. Nada foi gravado. Verifique!!!"},
      {"accounts",
       "create trigger falha_contas for contas before insert as begin exception e_falha; end", 2,
       "Erro ao gerar as contas a receber do pedido. Nada foi gravado. Verifique!!!"},
  };
  exec("create exception e_falha 'falha de teste'");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int id = pedidoComItens(1, caso.forma);
    if (caso.prepara != nullptr) exec(caso.prepara);
    ASSERT_EQ(finaliza(), Desfecho::falhou);
    EXPECT_EQ(dialogs_.texts().back(), s(caso.mensagem));
    EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("N"));
    EXPECT_EQ(pedido("CONFIRMADA").asString(), s("N"));  // the screen shows it open
    EXPECT_DOUBLE_EQ(estoque(100), 50);
    EXPECT_EQ(contas(id), 0);
    EXPECT_EQ(valor("select count(*) from movimento_est").toInt(), 0);
    exec(
        "execute block as begin "
        "if (exists(select 1 from rdb$triggers where rdb$trigger_name = 'FALHA_ESTOQUE')) then "
        "execute statement 'drop trigger falha_estoque'; "
        "if (exists(select 1 from rdb$triggers where rdb$trigger_name = 'FALHA_CONTAS')) then "
        "execute statement 'drop trigger falha_contas'; end");
  }
}

TEST_F(LancamentoPedidoTest, ReopenPutsStockBackAndDeletesTheInstalments) {
  const int id = pedidoComItens();
  ASSERT_EQ(finaliza(), Desfecho::concluido);
  ASSERT_EQ(contas(id), 3);
  ASSERT_EQ(lancamento_->Reabre(), Desfecho::concluido);
  EXPECT_EQ(dialogs_.texts().back(), s("Retirada do fechamento concluída com sucesso!!!"));
  EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("N"));
  EXPECT_DOUBLE_EQ(estoque(100), 50);
  EXPECT_EQ(contas(id), 0);
  EXPECT_FALSE(lancamento_->Estado().bloqueado);
  EXPECT_EQ(liberacao_.pedidas, 0);
}

// An order whose items carry entry CFOPs (a customer's return) is an entry: closing it puts the
// goods back into stock and leaves payables, the money owed to the customer; reopening undoes both.
TEST_F(LancamentoPedidoTest, AnOrderOfEntryCfopsBringsTheStockInAndOwesTheCustomer) {
  const int id = pedidoComItens();
  exec("update pedido_itens set cfop = '1202' where idpedido = ?", {id});
  lancamento_->Carrega(id);
  ASSERT_EQ(finaliza(), Desfecho::concluido);
  EXPECT_DOUBLE_EQ(estoque(100), 60);
  EXPECT_EQ(texto("select count(*) || '/' || min(tipo) || '/' || max(tipo) from contas where "
                  "idpedido = ?",
                  {id}),
            s("3/1/1"));
  ASSERT_EQ(lancamento_->Reabre(), Desfecho::concluido);
  EXPECT_DOUBLE_EQ(estoque(100), 50);
  EXPECT_EQ(contas(id), 0);
}

TEST_F(LancamentoPedidoTest, ReopenRefusals) {
  struct Caso {
    const char* nome;
    const char* sql;  // run on the finalized order (its id bound)
    std::deque<bool> liberacoes;
    const char* mensagem;
  };
  const std::vector<Caso> casos = {
      {"printed DAV, supervisor refused",
       "update pedido set dav_impresso = 1 where id = ?",
       {false},
       "Não é permitido alterar DAV Impresso!!!"},
      {"settled instalment",
       "update contas set status = 1 where idpedido = ?",
       {},
       "Não pode liberar pedido com contas quitadas. Verifique!!!"},
      {"coupon, even after a supervisor released the printed DAV",
       "update pedido set coo = 15, dav_impresso = 1 where id = ?",
       {true},
       "Não é permitido retirar confirmação de pedido com cupom fiscal emitido!"},
      {"NF-e key",
       "update pedido set chave_nfe = '35240311222333000181550010000000011000000010' "
       "where id = ?",
       {},
       "Pedido com NFe gerada. Verifique!!!"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int id = pedidoComItens();
    ASSERT_EQ(finaliza(), Desfecho::concluido);
    exec(caso.sql, {id});
    lancamento_->Carrega(id);
    liberacao_.respostas = caso.liberacoes;
    EXPECT_EQ(lancamento_->Reabre(), Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(), s(caso.mensagem));
    EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("S"));
    EXPECT_EQ(contas(id), 3);
  }
  // An open order.
  novoPedido();
  EXPECT_EQ(lancamento_->Reabre(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Este pedido não esta finalizado. Verifique!!!"));
}

TEST_F(LancamentoPedidoTest, ReopenInAClosedMonthNeedsASupervisor) {
  const int id = pedidoComItens();
  ASSERT_EQ(finaliza(), Desfecho::concluido);
  exec(
      "insert into fechamento_est (id, id_produto, idempresa, mes, ano, quantidade) "
      "values (1, 100, 1, '03', '2024', 0)");
  EXPECT_EQ(lancamento_->Reabre(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Não é permitido movimentação para o mes fechado!!!"));
  liberacao_.respostas = {true};
  EXPECT_EQ(lancamento_->Reabre(), Desfecho::concluido);
  EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("N"));
}

TEST_F(LancamentoPedidoTest, CancelMarksTheOrderAndDeletesItsAccounts) {
  const int id = pedidoComItens();
  // An instalment left from before, not settled.
  exec(
      "insert into contas (id, idcontato, idpedido, tipo, status, idempresa, valor_conta) "
      "values (900, 11, ?, 0, 0, 1, 10)",
      {id});
  ASSERT_EQ(lancamento_->Cancela(), Desfecho::concluido);
  EXPECT_EQ(dialogs_.texts().back(), s("Pedido cancelado com sucesso!!!"));
  EXPECT_EQ(texto("select cancelado from pedido where id = ?", {id}), s("S"));
  EXPECT_EQ(contas(id), 0);
  EXPECT_DOUBLE_EQ(estoque(100), 50);
  EXPECT_TRUE(lancamento_->Estado().bloqueado);

  const struct {
    const char* nome;
    const char* sql;
    const char* mensagem;
  } casos[] = {
      {"finalized", "update pedido set confirmada = 'S' where id = ?",
       "Não pode cancelar pedido finalizado. Verifique!!!"},
      {"settled instalment",
       "insert into contas (id, idcontato, idpedido, tipo, status, idempresa) values "
       "(901, 11, ?, 0, 2, 1)",
       "Não pode cancelar pedido com contas quitadas. Verifique!!!"},
      {"NF-e key",
       "update pedido set chave_nfe = '35240311222333000181550010000000011000000010' "
       "where id = ?",
       "Pedido com NFe gerada. Verifique!!!"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const int outro = pedidoComItens();
    exec(caso.sql, {outro});
    lancamento_->Carrega(outro);
    EXPECT_EQ(lancamento_->Cancela(), Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(), s(caso.mensagem));
    EXPECT_EQ(texto("select cancelado from pedido where id = ?", {outro}), s("N"));
  }
}

TEST_F(LancamentoPedidoTest, DeleteTakesItemsVolumesAndAccountsWithTheOrder) {
  const int id = pedidoComItens();
  app::NovoVolumePedido(*dm_);
  dm_->CdsNFeVolumes.fieldByName(s("QUANTIDADE")).setAsInteger(1);
  dm_->CdsNFeVolumes.fieldByName(s("DESCRICAO")).setAsString(s("CAIXA"));
  dm_->CdsNFeVolumes.fieldByName(s("PESO_LIQUIDO")).setAsFloat(1);
  dm_->CdsNFeVolumes.fieldByName(s("PESO_BRUTO")).setAsFloat(1.2);
  ASSERT_TRUE(app::ConfirmaVolumePedido(*dm_, dialogs_));
  exec(
      "insert into contas (id, idcontato, idpedido, tipo, status, idempresa) values "
      "(900, 11, ?, 0, 0, 1)",
      {id});
  lancamento_->Carrega(id);
  ASSERT_EQ(lancamento_->Exclui(), Desfecho::concluido);
  const std::vector<std::string> mostrados = textos(dialogs_);
  const std::vector<std::string> perguntas(mostrados.end() - 2, mostrados.end());
  EXPECT_EQ(perguntas, (std::vector<std::string>{"Confirma a Exclusão deste pedido?",
                                                 "Confirma a exclusão deste registro?"}));
  for (const char* sql : {"select count(*) from pedido where id = ?",
                          "select count(*) from pedido_itens where "
                          "idpedido = ?",
                          "select count(*) from pedido_nfe_volumes where id_pedido = ?",
                          "select count(*) from contas where idpedido = ?"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(valor(sql, {id}).toInt(), 0);
  }
  EXPECT_EQ(lancamento_->idPedido(), 0);
}

TEST_F(LancamentoPedidoTest, DeleteRefusalsAndAFailureThatKeepsEverything) {
  const int finalizado = pedidoComItens();
  ASSERT_EQ(finaliza(), Desfecho::concluido);
  EXPECT_EQ(lancamento_->Exclui(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Não é permitido excluir pedido finalizado. Verifique!!!"));

  const int chave = pedidoComItens();
  exec("update pedido set chave_nfe = '3524' where id = ?", {chave});
  lancamento_->Carrega(chave);
  EXPECT_EQ(lancamento_->Exclui(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Pedido com NFe gerada. Verifique!!!"));

  const int quitado = pedidoComItens();
  exec(
      "insert into contas (id, idcontato, idpedido, tipo, status, data_quit, idempresa) values "
      "(900, 11, ?, 0, 1, '2024-03-10', 1)",
      {quitado});
  EXPECT_EQ(lancamento_->Exclui(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(),
            s("Há contas a receber geradas por este pedido que estão quitadas. Verifique!!!"));

  // A cancelled order is deleted after the warning; a failing delete keeps all of it.
  const int cancelado = pedidoComItens();
  exec("update pedido set cancelado = 'S' where id = ?", {cancelado});
  exec("create exception e_falha 'falha de teste'");
  exec("create trigger falha_pedido for pedido before delete as begin exception e_falha; end");
  lancamento_->Carrega(cancelado);
  EXPECT_EQ(lancamento_->Exclui(), Desfecho::falhou);
  const std::vector<std::string> mostrados = textos(dialogs_);
  EXPECT_NE(std::find(mostrados.begin(), mostrados.end(),
                      "Atenção! Este pedido se encontra cancelado ou Confirmado. Verifique!!!"),
            mostrados.end());
  EXPECT_EQ(valor("select count(*) from pedido where id = ?", {cancelado}).toInt(), 1);
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {cancelado}).toInt(), 1);
  EXPECT_EQ(lancamento_->idPedido(), cancelado);
  exec("drop trigger falha_pedido");
  EXPECT_EQ(lancamento_->Exclui(), Desfecho::concluido);
  EXPECT_EQ(valor("select count(*) from pedido where id = ?", {cancelado}).toInt(), 0);
  EXPECT_EQ(valor("select count(*) from pedido where id = ?", {finalizado}).toInt(), 1);
}

TEST_F(LancamentoPedidoTest, ChangingTheDateKeepsTheTypedDate) {
  const int id = pedidoComItens();
  dialogs_.queueInput(s("28/02/2024"));
  ASSERT_EQ(lancamento_->AlteraData(), Desfecho::concluido);
  EXPECT_EQ(
      app::fromQDateTime(valor("select data_pedido from pedido where id = ?", {id}).toDateTime()),
      *DateTime::fromDate(2024, 2, 28));

  const struct {
    const char* nome;
    const char* sql;
    std::optional<QString> entrada;
    const char* mensagem;
  } casos[] = {
      {"invalid date", nullptr, s("31/02/2024"), "Data inválida. Verifique!!!"},
      {"closed month entered, supervisor refused",
       "insert into fechamento_est (id, id_produto, idempresa, mes, ano, quantidade) "
       "values (1, 100, 1, '01', '2024', 0)",
       s("15/01/2024"), "Não é permitido movimentação para o mes fechado!!!"},
      {"finalized", "update pedido set confirmada = 'S' where id = ?", std::nullopt,
       "Este pedido já se encontra finalizado. Verifique!!!"},
      {"NF-e key", "update pedido set chave_nfe = '3524' where id = ?", std::nullopt,
       "Pedido com NFe gerada. Verifique!!!"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    if (caso.sql != nullptr) {
      if (QString::fromUtf8(caso.sql).contains(s("?"))) {
        exec(caso.sql, {id});
      } else {
        exec(caso.sql);
      }
    }
    lancamento_->Carrega(id);
    if (caso.entrada) dialogs_.queueInput(caso.entrada);
    EXPECT_EQ(lancamento_->AlteraData(), Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(), s(caso.mensagem));
    EXPECT_EQ(
        app::fromQDateTime(valor("select data_pedido from pedido where id = ?", {id}).toDateTime()),
        *DateTime::fromDate(2024, 2, 28));
  }
}

class ImpressaoRoteirizada final : public app::ImpressaoPedido {
 public:
  void imprime(app::ModeloPedido modelo) override {
    modelos.push_back(app::NomeModeloPedido(modelo));
    if (falha) throw std::runtime_error("Impressora indisponível");
  }
  std::vector<QString> modelos;
  bool falha = false;
};

TEST_F(LancamentoPedidoTest, PrintingMarksTheDavOnlyAfterItWasShown) {
  ImpressaoRoteirizada impressao;
  const int id = pedidoComItens();
  impressao.falha = true;
  EXPECT_EQ(lancamento_->Imprime(impressao), Desfecho::falhou);
  EXPECT_EQ(dialogs_.texts().back(), s("Impressora indisponível"));
  EXPECT_EQ(valor("select dav_impresso from pedido where id = ?", {id}).toInt(), 0);
  impressao.falha = false;
  EXPECT_EQ(lancamento_->Imprime(impressao), Desfecho::concluido);
  EXPECT_EQ(valor("select dav_impresso from pedido where id = ?", {id}).toInt(), 1);

  const struct {
    const char* nome;
    int classe;
    int modeloPedido;
    const char* modelo;
  } casos[] = {{"service", 5, 0, "PedidoDavOS"},
               {"DAV layout", 1, 0, "PedidoDav"},
               {"common layout", 1, 1, "PedidoComum"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    app::gModeloPedido = caso.modeloPedido;
    novoPedido(11, caso.classe, 1);
    impressao.modelos.clear();
    EXPECT_EQ(lancamento_->Imprime(impressao), Desfecho::concluido);
    EXPECT_EQ(impressao.modelos, std::vector<QString>{s(caso.modelo)});
  }
  // A pre-sale with its number is not printed.
  const int preVenda = novoPedido(11, 2, 1);
  ASSERT_FALSE(pedido("NUMPV").asString().isEmpty());
  impressao.modelos.clear();
  EXPECT_EQ(lancamento_->Imprime(impressao), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Não é permitido imprimir Pre-Venda!"));
  EXPECT_TRUE(impressao.modelos.empty());
  EXPECT_EQ(valor("select dav_impresso from pedido where id = ?", {preVenda}).toInt(), 0);
}

TEST_F(LancamentoPedidoTest, TheCustomerIsCopiedIntoTheOrder) {
  ASSERT_TRUE(lancamento_->Novo());
  pedido("IDCLIENTE").setAsInteger(11);
  EXPECT_EQ(lancamento_->InformaCliente(s("11")), Desfecho::concluido);
  const struct {
    const char* coluna;
    const char* esperado;
  } colunas[] = {{"CLIENTE", "MARIA DA SILVA"},    {"END_ENTREGA", "RUA DAS FLORES"},
                 {"NUM_END_ENTREGA", "100"},       {"COMPL_END_ENTREGA", "SALA 2"},
                 {"BAIRRO_END_ENTREGA", "JARDIM"}, {"CID_END_ENTREGA", "CAMPINAS"},
                 {"UF_END_ENTREGA", "SP"},         {"CEP_END_ENTREGA", "13010-000"},
                 {"CNPJCPF", "11222333000181"},    {"INSCEST", "110042490114"}};
  for (const auto& c : colunas) {
    SCOPED_TRACE(c.coluna);
    EXPECT_EQ(pedido(c.coluna).asString(), s(c.esperado));
  }
  EXPECT_EQ(lancamento_->InformaCliente(s("999")), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Cliente não encontrado. Verifique!!!"));
  EXPECT_EQ(lancamento_->InformaCliente(s("")), Desfecho::pesquisa);
  EXPECT_EQ(lancamento_->InformaVendedor(s("3")), Desfecho::concluido);
  EXPECT_EQ(lancamento_->InformaVendedor(s("77")), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Código o vendedor não encontrado!"));

  // Kind 1 fills the service order.
  ASSERT_TRUE(clientes_->Dados_Contato(11));
  dm_->Dados_OS(0);
  dm_->PreencheDadosCliente(1, clientes_->CdsContatos);
  EXPECT_EQ(dm_->CdsOS.fieldByName(s("CONTATO")).asString(), s("MARIA DA SILVA"));
  EXPECT_EQ(dm_->CdsOS.fieldByName(s("INSCRICAORG")).asString(), s("110042490114"));

  // A customer abroad whose document has the 20 characters the register holds: the order keeps
  // it whole, and the row's digest agrees with it.
  exec(
      "insert into contato (id, nome, ativo, cnpj_cpf, uf_end, codcidade, cod_pais) "
      "values (14, 'JOHN SMITH', 'T', 'AB-1234567/890-CDE.F', 'EX', '9999999', '2496')");
  dm_->CdsPedidos.cancel();
  const int estrangeiro = novoPedido(14, 1, 1);
  ASSERT_GT(estrangeiro, 0);
  EXPECT_EQ(texto("select cnpjcpf from pedido where id = ?", {estrangeiro}),
            s("AB-1234567/890-CDE.F"));
  EXPECT_TRUE(dm_->VerificaMD5Registro(0, estrangeiro, 0));
}

TEST_F(LancamentoPedidoTest, ValuesTransportRetentionAndCommission) {
  const int id = pedidoComItens();
  dm_->CdsPedidos.edit();
  pedido("DESCONTO").setAsFloat(5);
  pedido("ACRESCIMO").setAsFloat(2);
  pedido("OUTRAS_DESPESAS").setAsFloat(1.5);
  lancamento_->RecalculaValores();
  EXPECT_DOUBLE_EQ(pedido("VALOR_TOTAL").asFloat(), 98.5);
  pedido("TRANSP_VALSERV").setAsFloat(200);
  lancamento_->AceitaValorServico();
  EXPECT_DOUBLE_EQ(pedido("TRANSP_VALBCRET").asFloat(), 200);
  pedido("TRANSP_PERCICMSRET").setAsFloat(12);
  lancamento_->RecalculaRetencao();
  EXPECT_DOUBLE_EQ(pedido("TRANSP_VALICMSRET").asFloat(), 24);
  ASSERT_EQ(lancamento_->Confirma(), Desfecho::concluido);
  EXPECT_DOUBLE_EQ(valor("select valor_total from pedido where id = ?", {id}).toDouble(), 98.5);

  exec("update funcionario set perc_comissao = 10 where id = 2");
  app::gTipoComissao = 0;
  lancamento_->AtualizaComissao();
  EXPECT_DOUBLE_EQ(lancamento_->CdsComissao.fieldByName(s("COMISSAO")).asFloat(), 9.85);
  EXPECT_DOUBLE_EQ(lancamento_->CdsComissao.fieldByName(s("TOTALGERAL")).asFloat(), 108.35);

  // The values of an order whose NF-e exists stay those of the NF-e.
  exec("update pedido set chave_nfe = '3524' where id = ?", {id});
  lancamento_->Carrega(id);
  dm_->CdsPedidos.edit();
  pedido("DESCONTO").setAsFloat(10);
  lancamento_->RecalculaValores();
  EXPECT_EQ(lancamento_->Confirma(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Pedido com NFe gerada. Verifique!!!"));
  dm_->CdsPedidos.cancel();
  dm_->CdsPedidos.edit();
  pedido("OBSNFE_1").setAsString(s("ENTREGAR PELA MANHÃ"));
  EXPECT_EQ(lancamento_->Confirma(), Desfecho::concluido);
}

// The order's own values as the "Valores" group and `emissor-pedido valores` take them: none
// negative, a changed discount only with the supervisor's release, each refusal naming its field
// and keeping nothing; the total is the order-total rule's over what was kept.
TEST_F(LancamentoPedidoTest, TheOrdersValuesAreNeverNegativeAndItsDiscountNeedsARelease) {
  const int id = pedidoComItens();  // 10 bricks at 10.00
  using Valores = app::LancamentoPedido::ValoresPedido;
  const struct {
    const char* nome;
    Valores valores;
    std::deque<bool> liberacoes;
    Desfecho desfecho;
    const char* mensagem;  // the last box; nullptr for none
    // DESCONTO, ACRESCIMO, OUTRAS_DESPESAS, VALOR_FRETE, VALOR_SEGURO as stored after it
    std::vector<double> gravados;
  } casos[] = {
      {"charges",
       {std::nullopt, 2.0, 1.5, 10.0, 3.25},
       {},
       Desfecho::concluido,
       nullptr,
       {0, 2, 1.5, 10, 3.25}},
      {"a negative freight",
       {std::nullopt, std::nullopt, std::nullopt, -1.0, 4.0},
       {},
       Desfecho::recusado,
       "Não é permitido valor negativo em Frete: informe um valor de 0 a 9.999.999.999.999,99.",
       {0, 2, 1.5, 10, 3.25}},
      {"a negative surcharge",
       {std::nullopt, -0.01, std::nullopt, std::nullopt, std::nullopt},
       {},
       Desfecho::recusado,
       "Não é permitido valor negativo em Acréscimo: informe um valor de 0 a 9.999.999.999.999,99.",
       {0, 2, 1.5, 10, 3.25}},
      {"a discount not released",
       {5.0, std::nullopt, std::nullopt, 0.0, std::nullopt},
       {false},
       Desfecho::recusado,
       "Usuário não liberado!",
       {0, 2, 1.5, 10, 3.25}},
      {"a discount released",
       {5.0, std::nullopt, std::nullopt, 0.0, std::nullopt},
       {true},
       Desfecho::concluido,
       nullptr,
       {5, 2, 1.5, 0, 3.25}},
      {"the same discount asks nothing",
       {5.0, 0.0, std::nullopt, std::nullopt, std::nullopt},
       {},
       Desfecho::concluido,
       nullptr,
       {5, 0, 1.5, 0, 3.25}},
      {"no discount asks nothing",
       {0.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {},
       Desfecho::concluido,
       nullptr,
       {0, 0, 1.5, 0, 3.25}},
      {"a negative discount",
       {-5.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       {},
       Desfecho::recusado,
       "Não é permitido valor negativo em Desconto: informe um valor de 0 a 9.999.999.999.999,99.",
       {0, 0, 1.5, 0, 3.25}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    lancamento_->Carrega(id);
    liberacao_.respostas = c.liberacoes;
    const int pedidas = liberacao_.pedidas;
    const auto mensagens = dialogs_.texts().size();
    EXPECT_EQ(lancamento_->InformaValores(c.valores), c.desfecho);
    EXPECT_EQ(liberacao_.pedidas - pedidas, static_cast<int>(c.liberacoes.size()));
    if (c.mensagem != nullptr) {
      ASSERT_GT(dialogs_.texts().size(), mensagens);
      EXPECT_EQ(dialogs_.texts().back(), s(c.mensagem));
    } else {
      EXPECT_EQ(dialogs_.texts().size(), mensagens);
    }
    std::vector<double> gravados;
    for (const char* coluna :
         {"desconto", "acrescimo", "outras_despesas", "valor_frete", "valor_seguro"}) {
      const std::string sql =
          std::string("select coalesce(") + coluna + ", 0) from pedido where id = ?";
      gravados.push_back(valor(sql.c_str(), {id}).toDouble());
    }
    EXPECT_EQ(gravados, c.gravados);
    // The stored total is what the order-total rule gives over the stored values.
    lancamento_->Carrega(id);
    const double total = pedido("VALOR_TOTAL").asFloat();
    app::RecalculaTotalPedido(dm_->CdsPedidos, database());
    EXPECT_DOUBLE_EQ(pedido("VALOR_TOTAL").asFloat(), total);
    dm_->CdsPedidos.cancel();
  }
}

// Values are not changed on an order that is cancelled, finalized or carries an NF-e.
TEST_F(LancamentoPedidoTest, TheValuesOfAClosedOrAnNFeOrderStay) {
  const int id = pedidoComItens();
  const struct {
    const char* nome;
    const char* sql;
    const char* mensagem;
  } casos[] = {
      {"finalized", "update pedido set confirmada = 'S' where id = ?",
       "Este pedido já se encontra finalizado. Verifique!!!"},
      {"cancelled", "update pedido set confirmada = 'N', cancelado = 'S' where id = ?",
       "Este pedido já se encontra cancelado. Verifique!!!"},
      {"with an NF-e", "update pedido set cancelado = 'N', chave_nfe = '3524' where id = ?",
       "Pedido com NFe gerada. Verifique!!!"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec(c.sql, {id});
    lancamento_->Carrega(id);
    EXPECT_EQ(lancamento_->InformaValores({std::nullopt, std::nullopt, std::nullopt, 10.0, 2.0}),
              Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(), s(c.mensagem));
    EXPECT_TRUE(valor("select valor_frete from pedido where id = ?", {id}).isNull());
  }
}

TEST_F(LancamentoPedidoTest, NumberAndVolumes) {
  app::gNumPedSeq = s("N");
  dialogs_.queueInput(s("44"));  // the number of the new order
  const int id = novoPedido();
  EXPECT_EQ(texto("select pedido_num from pedido where id = ?", {id}), s("000044"));
  dialogs_.queueInput(s("45"));
  lancamento_->Carrega(id);
  ASSERT_EQ(lancamento_->AlteraNumero(), Desfecho::concluido);
  EXPECT_EQ(texto("select pedido_num from pedido where id = ?", {id}), s("000045"));
  exec("update pedido set confirmada = 'S' where id = ?", {id});
  lancamento_->Carrega(id);
  EXPECT_EQ(lancamento_->AlteraNumero(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(),
            s("Este pedido já se encontra cancelado ou Confirmado. Verifique!!!"));

  // Volumes are numbered within the order; the required values are refused by the dataset.
  for (int numero = 1; numero <= 2; ++numero) {
    app::NovoVolumePedido(*dm_);
    EXPECT_EQ(dm_->CdsNFeVolumes.fieldByName(s("NUMITEM")).asInteger(), numero);
    EXPECT_EQ(dm_->CdsNFeVolumes.fieldByName(s("ID_PEDIDO")).asInteger(), id);
    dm_->CdsNFeVolumes.fieldByName(s("QUANTIDADE")).setAsInteger(numero);
    dm_->CdsNFeVolumes.fieldByName(s("PESO_LIQUIDO")).setAsFloat(10.5);
    dm_->CdsNFeVolumes.fieldByName(s("PESO_BRUTO")).setAsFloat(11.25);
    EXPECT_FALSE(app::ConfirmaVolumePedido(*dm_, dialogs_));
    EXPECT_EQ(dialogs_.texts().back(), s("O campo 'Descrição' deve ter um valor"));
    dm_->CdsNFeVolumes.fieldByName(s("DESCRICAO")).setAsString(s("CAIXA"));
    EXPECT_TRUE(app::ConfirmaVolumePedido(*dm_, dialogs_));
  }
  dialogs_.queueAnswer(MessageAnswer::no);
  app::NovoVolumePedido(*dm_);
  EXPECT_FALSE(app::ConfirmaVolumePedido(*dm_, dialogs_));
  dm_->CdsNFeVolumes.cancel();
  EXPECT_EQ(valor("select count(*) from pedido_nfe_volumes where id_pedido = ?", {id}).toInt(), 2);
  EXPECT_EQ(lancamento_->ExcluiVolume(), Desfecho::concluido);
  EXPECT_EQ(valor("select count(*) from pedido_nfe_volumes where id_pedido = ?", {id}).toInt(), 1);
}

// The service note's number is the order's NUMERO_DOC, which is also its NF-e's number: an order
// sent as NF-e keeps its number, an order being edited keeps its unsaved header, and a number is
// stored without the zeros it was typed with, so that "0123" and "123" are one note.
TEST_F(LancamentoPedidoTest, AServiceNoteNumberNeverTakesAnNFesNumber) {
  const int servico = novoPedido(11, 5, 1);
  const int outro = novoPedido(11, 5, 1);
  lancamento_->Carrega(servico);
  dialogs_.queueInput(s("0123"));
  ASSERT_EQ(lancamento_->InformaNotaServico(), Desfecho::concluido);
  EXPECT_EQ(texto("select numero_doc from pedido where id = ?", {servico}), s("123"));

  const QString comNFe =
      s("O pedido %1 já foi validado ou enviado como NF-e: o número do pedido é o da NF-e e não "
        "recebe o número de uma nota de serviço. Informe-o numa ordem de serviço sem NF-e.")
          .arg(outro);
  const struct {
    const char* nome;
    const char* sql;  // on the other service order, before it is loaded
    bool emEdicao;
    std::optional<QString> entrada;
    QString mensagem;
  } casos[] = {
      {"the same note with zeros", nullptr, false, s("00123"),
       s("A nota de serviço 123 já está no pedido %1. Verifique o número.").arg(servico)},
      {"only zeros", nullptr, false, s("000"),
       s("Número da nota de serviço inválido: \"000\". Informe o número com 1 a 10 dígitos.")},
      {"validated as NF-e",
       "update pedido set numero_doc = '000007', chave_nfe = '3524' where id = ?", false,
       std::nullopt, comNFe},
      {"sent as NF-e",
       "update pedido set numero_doc = '000007', chave_nfe = null, "
       "status_nfe = '100' where id = ?",
       false, std::nullopt, comNFe},
      {"being edited", "update pedido set numero_doc = '000007', status_nfe = null where id = ?",
       true, std::nullopt,
       s("O pedido %1 está em edição: grave (F4) ou cancele as alterações antes de informar o "
         "número da nota de serviço.")
           .arg(outro)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    if (c.sql != nullptr) exec(c.sql, {outro});
    const QString antes = texto("select numero_doc from pedido where id = ?", {outro});
    lancamento_->Carrega(outro);
    if (c.emEdicao) {
      dm_->CdsPedidos.edit();
      pedido("END_ENTREGA").setAsString(s("RUA NOVA"));
    }
    if (c.entrada) dialogs_.queueInput(c.entrada);
    EXPECT_EQ(lancamento_->InformaNotaServico(), Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(), c.mensagem);
    EXPECT_EQ(texto("select numero_doc from pedido where id = ?", {outro}), antes);
    if (c.emEdicao) {
      EXPECT_EQ(pedido("END_ENTREGA").asString(), s("RUA NOVA"));
      dm_->CdsPedidos.cancel();
    }
  }

  // The data layer numbers no NF-e of a service order, with its service note's number or before
  // it has one: the order keeps what it has and the sequence gives no number.
  const struct {
    const char* nome;
    QVariant numero;
    const char* recusa;
  } ordens[] = {
      {"with its service note's number", s("124"),
       "é uma ordem de serviço com a nota de serviço 124: a NF-e não é emitida"},
      {"without a number yet", QVariant(),
       "é uma ordem de serviço: ela não vira NF-e. O serviço vai na nota de serviço da "
       "prefeitura"},
  };
  for (const auto& o : ordens) {
    SCOPED_TRACE(o.nome);
    exec("update pedido set numero_doc = ?, chave_nfe = null, status_nfe = null where id = ?",
         {o.numero, outro});
    const QString sequencia = texto("select coalesce(list(numero_doc, ' '), '') from nfe_numero");
    EXPECT_THAT([&] { app::NumeraPedidoNFe(database(), 1, outro, s("55"), 2); },
                testing::ThrowsMessage<app::EDatabaseError>(testing::HasSubstr(o.recusa)));
    EXPECT_EQ(texto("select numero_doc from pedido where id = ?", {outro}), o.numero.toString());
    EXPECT_EQ(texto("select coalesce(list(numero_doc, ' '), '') from nfe_numero"), sequencia);
  }
}

// Another workstation saved the order (its freight, an item's quantity) after it was loaded
// here: a change made here from the rows loaded (the values, an item more, the closing, each of
// which shares the charges over the items and takes their taxes again) is refused with nothing of
// it written, and the order is shown again as the other left it.
TEST_F(LancamentoPedidoTest, AnOrderSavedAtAnotherWorkstationIsLoadedAgainBeforeItsChanged) {
  const struct {
    const char* nome;
    std::function<Desfecho()> altera;
  } casos[] = {
      {"its values",
       [&] {
         return lancamento_->InformaValores(
             {std::nullopt, std::nullopt, std::nullopt, 10.0, std::nullopt});
       }},
      {"an item more", [&] { return adiciona(100, "1"); }},
      {"its carrier typed, then an item more",
       [&] {
         dm_->CdsPedidos.edit();
         pedido("TRANSP_XNOME").setAsString(s("TRANSPORTES LIMA"));
         return adiciona(100, "1");
       }},
      {"its closing", [&] { return finaliza(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const int id = pedidoComItens();
    {
      app::Database outra(s("outra estação"));
      outra.open(settings());
      app::Transaction salvando(outra);
      outra.execute(s("update pedido_itens set quantidade = 3 where idpedido = ?"), {id});
      outra.execute(s("update pedido set valor_frete = 20, md5registro = 'OUTRA' where id = ?"),
                    {id});
      salvando.commit();
    }
    EXPECT_EQ(c.altera(), Desfecho::recusado);
    EXPECT_THAT(dialogs_.texts().back().toStdString(),
                testing::HasSubstr("foi alterado em outro terminal depois de aberto aqui"));
    EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
    EXPECT_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 20);
    EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("N"));
    EXPECT_EQ(texto("select coalesce(transp_xnome, '') from pedido where id = ?", {id}), s(""));
    EXPECT_EQ(pedido("VALOR_FRETE").asFloat(), 20) << "shown as the other left it";
    EXPECT_EQ(item("QUANTIDADE").asFloat(), 3);
  }
}

// Cancelling or deleting an order is held to its lock as any change to it: another workstation
// that saved it after it was loaded here (its values; its closing, with the closing's receivables,
// or its flags alone as an older program writes them) or is saving it now has the order refused
// here with nothing written, never cancelled or deleted over what the other did.
TEST_F(LancamentoPedidoTest, CancellingOrDeletingAnOrderIsHeldToItsLock) {
  enum Outra { salvou, fechou, segura };
  const struct {
    const char* nome;
    Outra outra;
    bool exclui;
  } casos[] = {
      {"cancel after the other saved it", salvou, false},
      {"cancel after the other closed it", fechou, false},
      {"cancel while the other saves it", segura, false},
      {"delete after the other saved it", salvou, true},
      {"delete after the other closed it", fechou, true},
      {"delete while the other saves it", segura, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const int id = pedidoComItens();
    const auto opera = [&] { return c.exclui ? lancamento_->Exclui() : lancamento_->Cancela(); };
    app::Database outra(s("outra estação"));
    outra.open(settings());
    if (c.outra == segura) {
      app::Transaction segurando(outra);
      QSqlQuery trava =
          outra.execute(s("select p.id from pedido p where p.id = ? with lock"), {id});
      ASSERT_TRUE(trava.next());
      EXPECT_EQ(opera(), Desfecho::recusado);
      EXPECT_EQ(dialogs_.texts().back(), app::PedidoGravadoEmOutroTerminal(id));
      segurando.commit();
    } else {
      app::Transaction salvando(outra);
      if (c.outra == salvou) {
        outra.execute(s("update pedido set valor_frete = 20, md5registro = 'OUTRA' where id = ?"),
                      {id});
      } else {
        outra.execute(s("update pedido set confirmada = 'S' where id = ?"), {id});
        for (int parcela = 1; parcela <= 3; ++parcela) {
          outra.execute(s("insert into contas (id, idcontato, idpedido, tipo, status, idempresa, "
                          "valor_conta) values (?, 11, ?, 0, 0, 1, 33)"),
                        {900 + 10 * id + parcela, id});
        }
      }
      salvando.commit();
      EXPECT_EQ(opera(), Desfecho::recusado);
      EXPECT_THAT(dialogs_.texts().back().toStdString(),
                  testing::HasSubstr("foi alterado em outro terminal depois de aberto aqui, e "
                                     "nada desta alteração foi gravado"));
    }
    EXPECT_EQ(valor("select count(*) from pedido where id = ?", {id}).toInt(), 1);
    EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
    EXPECT_EQ(texto("select cancelado from pedido where id = ?", {id}), s("N"));
    EXPECT_EQ(contas(id), c.outra == fechou ? 3 : 0);
    EXPECT_THAT(textos(dialogs_), testing::Not(testing::Contains(testing::HasSubstr("deadlock"))));
  }
}

// Another workstation holds a row that the order's save writes besides the order's own (a
// product's stock while the order is closed, an item while the order's values or another item are
// saved): the save waits for it up to the lock time-out and is refused in the words of the
// order's lock, nothing written, never with the engine's text nor as a failure of the stock.
TEST_F(LancamentoPedidoTest, ARowOfTheOrdersSaveHeldElsewhereIsRefusedInTheOrdersWords) {
  const struct {
    const char* nome;
    const char* segura;  // the other workstation's write, left uncommitted (the order's id bound)
    std::function<Desfecho()> opera;
  } casos[] = {
      {"closing, the product's stock",
       "update estoque set quantidade = quantidade where idproduto = 100 and ? > 0",
       [&] { return finaliza(); }},
      {"the order's values, its item",
       "update pedido_itens set quantidade = quantidade where idpedido = ?",
       [&] {
         return lancamento_->InformaValores(
             {std::nullopt, std::nullopt, std::nullopt, 20.0, std::nullopt});
       }},
      {"an item added, the other item",
       "update pedido_itens set quantidade = quantidade where idpedido = ?",
       [&] { return adiciona(101, "2"); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const int id = pedidoComItens();
    // A freight the items share: a change to the order moves every item's part of it.
    exec("update pedido set valor_frete = 10 where id = ?", {id});
    lancamento_->Carrega(id);
    const auto antes = dialogs_.texts().size();
    {
      app::Database outra(s("outra estação"));
      outra.open(settings());
      app::Transaction segurando(outra);
      outra.execute(s(c.segura), {id});
      EXPECT_EQ(c.opera(), Desfecho::recusado);
      segurando.commit();
    }
    ASSERT_GT(dialogs_.texts().size(), antes);
    EXPECT_EQ(dialogs_.texts().back(), app::PedidoGravadoEmOutroTerminal(id));
    const std::vector<std::string> mostrados = textos(dialogs_);
    for (std::size_t i = antes; i < mostrados.size(); ++i) {
      for (const char* motor : {"deadlock", "update conflicts", "lock time", "estoque"})
        EXPECT_THAT(mostrados[i], testing::Not(testing::HasSubstr(motor)));
    }
    EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("N"));
    EXPECT_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 10);
    EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
    EXPECT_DOUBLE_EQ(estoque(100), 50);
    EXPECT_EQ(contas(id), 0);
  }
}

// A workstation's own saves move the order's digest, and a save rolled back leaves one posted
// here that the table never got: neither makes its next save look like another workstation's.
TEST_F(LancamentoPedidoTest, AWorkstationsOwnSavesNeverLookLikeAnothers) {
  const int id = pedidoComItens();
  dm_->CdsPedidos.edit();
  pedido("TRANSP_XNOME").setAsString(s("TRANSPORTES LIMA"));
  EXPECT_EQ(adiciona(101, "2"), Desfecho::concluido) << "the header saved before the item";
  EXPECT_EQ(adiciona(100, "1"), Desfecho::concluido);
  // The items' write fails at the database after the header's: both are rolled back, and the
  // values typed stay here to be saved again.
  bool falha = true;
  dm_->CdsPedidoItens.afterApplyUpdates = [&](app::ClientDataSet&) {
    if (std::exchange(falha, false)) throw app::EDatabaseError(s("Conexão perdida"));
  };
  EXPECT_EQ(
      lancamento_->InformaValores({std::nullopt, std::nullopt, std::nullopt, 10.0, std::nullopt}),
      Desfecho::falhou);
  EXPECT_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 0);
  EXPECT_EQ(lancamento_->Confirma(), Desfecho::concluido);
  EXPECT_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 10);
  EXPECT_EQ(
      lancamento_->InformaValores({std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5.0}),
      Desfecho::concluido);
  EXPECT_EQ(finaliza(), Desfecho::concluido);
  EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("S"));
  EXPECT_EQ(texto("select transp_xnome from pedido where id = ?", {id}), s("TRANSPORTES LIMA"));
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 3);
  EXPECT_EQ(valor("select valor_seguro from pedido where id = ?", {id}).toDouble(), 5);
  EXPECT_THAT(textos(dialogs_), testing::Not(testing::Contains(testing::HasSubstr("terminal"))));
}

// Another workstation holds the order while it saves it: a change here waits for it up to the
// lock time-out and is then refused with nothing written, what was typed kept to be saved again.
TEST_F(LancamentoPedidoTest, AnOrderBeingSavedAtAnotherWorkstationKeepsWhatWasTypedHere) {
  const int id = pedidoComItens();
  {
    app::Database outra(s("outra estação"));
    outra.open(settings());
    app::Transaction segurando(outra);
    QSqlQuery trava = outra.execute(s("select p.id from pedido p where p.id = ? with lock"), {id});
    ASSERT_TRUE(trava.next());
    EXPECT_EQ(
        lancamento_->InformaValores({std::nullopt, std::nullopt, std::nullopt, 10.0, std::nullopt}),
        Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(),
              s("O pedido %1 está sendo gravado em outro terminal. Aguarde ele terminar e repita "
                "a alteração.")
                  .arg(id));
    segurando.commit();
  }
  EXPECT_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 0);
  EXPECT_EQ(pedido("VALOR_FRETE").asFloat(), 10);
  EXPECT_EQ(lancamento_->Confirma(), Desfecho::concluido);
  EXPECT_EQ(valor("select valor_frete from pedido where id = ?", {id}).toDouble(), 10);
}

// Two workstations that give the same number at once: the second waits for the first's check and
// write, and is refused when the first holds them past the lock time-out, instead of reading
// before the first has written and storing the number twice.
TEST_F(LancamentoPedidoTest, TwoWorkstationsNeverGiveOneServiceNoteTwice) {
  const int primeiro = novoPedido(11, 5, 1);
  const int segundo = novoPedido(11, 5, 1);
  app::Database outra(s("outra estação"));
  outra.open(settings());
  {
    // The other workstation checked and wrote 123 and has not committed yet.
    app::Transaction segurando(outra);
    QSqlQuery trava = outra.execute(s("select e.id from empresa e where e.id = 1 with lock"));
    ASSERT_TRUE(trava.next());
    outra.execute(s("update pedido set numero_doc = '123' where id = ?"), {primeiro});
    lancamento_->Carrega(segundo);
    dialogs_.queueInput(s("123"));
    EXPECT_EQ(lancamento_->InformaNotaServico(), Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(),
              s("Outra estação está informando uma nota de serviço desta empresa. Tente "
                "novamente."));
    segurando.commit();
  }
  EXPECT_TRUE(valor("select numero_doc from pedido where id = ?", {segundo}).isNull());
  dialogs_.queueInput(s("123"));
  EXPECT_EQ(lancamento_->InformaNotaServico(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(),
            s("A nota de serviço 123 já está no pedido %1. Verifique o número.").arg(primeiro));
}

}  // namespace
}  // namespace apptest
