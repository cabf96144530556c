// A customer's return takes its items from the sold note: what the note still admits back, the
// refusals of a note that cannot be returned, and the items it adds to the order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pedidos/itens_pedido.h"
#include "app/routines/devolucao.h"
#include "app/tests/nota_vendida_fixture.h"
#include "app/tests/pedidos_fixture.h"

namespace apptest {
namespace {

using app::Desfecho;
using app::MessageAnswer;
using fiscal::Money;
using testing::HasSubstr;

Money m(const char* text) {
  return *Money::parse(text);
}

class NotaVendidaTest : public ComNotaVendida<PedidosTest> {
 protected:
  // The returned quantities by product code.
  static std::vector<std::pair<std::string, std::string>> admite(const app::NotaVendida& nota) {
    std::vector<std::pair<std::string, std::string>> linhas;
    for (const app::NotaVendida::Item& item : nota.itens)
      linhas.emplace_back(item.saldo.produto, item.admite().toXml(4));
    return linhas;
  }
};

using Admitido = std::vector<std::pair<std::string, std::string>>;

TEST_F(NotaVendidaTest, TheSoldNoteAdmitsWhatItSoldLessTheReturnsThatStand) {
  // Two more returns of 4 TIJOLO whose orders are not marked cancelled but whose notes are: one
  // by its status (cancellation homologated, 101), one by the cancellation event registered for
  // its key while the order still says 100. Neither brings anything back.
  const struct {
    int pedido;
    const char* status;
    bool evento;
  } canceladas[] = {{53, "101", false}, {54, "100", true}};
  for (const auto& c : canceladas) {
    pedidoComNota(c.pedido, 11, chaveDaEmpresa(c.pedido + 7), c.status, "S");
    exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (?, ?)",
         {c.pedido, QString::fromStdString(venda_)});
    itemDe(c.pedido, 100, 4);
    if (c.evento) {
      exec(
          "insert into nfe_evento (id, chave_nfe, tp_evento, n_seq_evento, cstat) values "
          "(gen_id(seq_nfe_evento, 1), ?, '110111', 1, 135)",
          {QString::fromStdString(chaveDaEmpresa(c.pedido + 7))});
    }
  }
  const std::unique_ptr<fiscal::TNFe> nota = app::NotaGuardada(database(), venda_);
  ASSERT_NE(nota, nullptr);
  const std::vector<app::SaldoDevolvivel> saldos =
      app::SaldosDevolviveis(database(), {venda_}, {nota.get()}, 0);
  ASSERT_EQ(saldos.size(), 2U);
  // Both TIJOLO lines together (6 + 4); return 51 counts, the cancelled 52 does not.
  EXPECT_EQ(saldos[0].produto, "100");
  EXPECT_EQ(saldos[0].vendido, m("10"));
  EXPECT_EQ(saldos[0].devolvidoAntes, m("3"));
  EXPECT_EQ(saldos[0].resta(), m("7"));
  EXPECT_EQ(saldos[0].valorUnitario, m("9.5"));
  EXPECT_EQ(saldos[1].produto, "101");
  EXPECT_EQ(saldos[1].resta(), m("4"));
  // Return 51 itself does not count what it brings.
  EXPECT_EQ(app::SaldosDevolviveis(database(), {venda_}, {nota.get()}, 51)[0].resta(), m("10"));
  EXPECT_EQ(app::NotaGuardada(database(), chaveDaEmpresa(60)), nullptr);
}

// The return's CFOP from the sold one, the whole table; a code it does not hold has none.
TEST(CfopDaDevolucao, ComesFromTheSoldCfop) {
  const struct {
    const char* vendido;
    const char* devolucao;  // empty: none
  } casos[] = {
      {"5101", "1201"}, {"5102", "1202"},   {"6101", "2201"}, {"6102", "2202"}, {"7101", "3201"},
      {"7102", "3202"}, {"5109", "1203"},   {"5110", "1204"}, {"6109", "2203"}, {"6110", "2204"},
      {"5401", "1410"}, {"5403", "1411"},   {"5405", "1411"}, {"6401", "2410"}, {"6403", "2411"},
      {"6404", "2411"}, {" 5102 ", "1202"},  // as a CHAR column holds it
      {"5103", ""},  // a sale outside the establishment: no return code names it
      {"5152", ""},  // a transfer, no sale
      {"5202", ""},  // a return itself
      {"1202", ""},  // an entry
      {"", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.vendido);
    EXPECT_EQ(app::CfopDaDevolucaoDeVenda(c.vendido).value_or(""), c.devolucao);
    EXPECT_EQ(app::CfopDeVenda(c.vendido), *c.devolucao != '\0');
  }
}

// A line sold under a CFOP the table does not hold comes back under the entry CFOP the operator
// gave its item, never under the code of another kind of sale's return nor an exit's.
TEST(CfopDaDevolucao, ASaleOutsideTheTableTakesTheItemsOwnEntryCfop) {
  const struct {
    const char* vendido;
    const char* doItem;
    bool aceito;
  } casos[] = {
      {"5102", "", true},       // the table's: the note takes 1202 whatever the item says
      {"5152", "1209", true},   // a transfer's return, as the accountant gave it
      {"5152", "1202", false},  // the return of a sale of third parties' goods
      {"5152", "1411", false}, {"5152", "5152", false},  // an exit
      {"5152", "", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.vendido) + " " + c.doItem);
    EXPECT_EQ(app::CfopDoItemDevolvido(c.vendido, QString::fromUtf8(c.doItem)), c.aceito);
  }
}

// Several returns of one sale give back its charges whole and never more: each takes the share of
// what came back up to it less the share of what came back before it, every share rounded to cents.
// A line of 2 sold with a discount of 0.05 and freight of 1.00, returned one unit at a time:
//   first: 0.05 x 1 / 2 = 0.025 -> 0.03; 1.00 x 1 / 2 = 0.50;
//   second: 0.05 x 2 / 2 - 0.03 = 0.02; 1.00 - 0.50 = 0.50 (rounded alone: 0.03, 0.06 in all).
// A line of 3 with a discount of 0.05 and freight of 1.00, one unit at a time:
//   0.05 x 1/3 = 0.0167 -> 0.02, x 2/3 = 0.0333 -> 0.03, x 3/3 = 0.05: 0.02, 0.01, 0.02;
//   1.00 x 1/3 -> 0.33, x 2/3 -> 0.67, 1.00: 0.33, 0.34, 0.33.
TEST(ValoresDevolvidos, ReturnsOfASaleGiveBackItsChargesWholeAndNoMore) {
  const struct {
    const char* nome;
    const char* vendido;
    const char* antes;  // returned before
    const char* nesta;  // this return's own lines before this one
    const char* quantidade;
    const char* desconto;
    const char* frete;
  } casos[] = {
      {"of 2, the first", "2", "0", "0", "1", "0.03", "0.50"},
      {"of 2, the second takes the rest", "2", "1", "0", "1", "0.02", "0.50"},
      {"of 2, the second as a second line of the same return", "2", "0", "1", "1", "0.02", "0.50"},
      {"of 3, the first", "3", "0", "0", "1", "0.02", "0.33"},
      {"of 3, the second", "3", "1", "0", "1", "0.01", "0.34"},
      {"of 3, the third", "3", "2", "0", "1", "0.02", "0.33"},
      {"of 3, all at once", "3", "0", "0", "3", "0.05", "1.00"},
      // Returns beyond the sale (an earlier version's data) give back nothing more.
      {"beyond the sale", "2", "2", "0", "1", "0", "0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::SaldoDevolvivel saldo;
    saldo.vendido = m(c.vendido);
    saldo.devolvidoAntes = m(c.antes);
    saldo.valores.desconto = m("0.05");
    saldo.valores.frete = m("1");
    const app::ValoresDaVenda v = app::ValoresDevolvidos(saldo, m(c.quantidade), m(c.nesta));
    EXPECT_EQ(v.desconto, m(c.desconto));
    EXPECT_EQ(v.frete, m(c.frete));
  }
}

TEST_F(NotaVendidaTest, AReturnTakesTheChosenItemsAtTheSoldPriceUnderTheEntryCfop) {
  const struct {
    const char* nome;
    const char* uf;  // the order's delivery state; the company is in SP
    const char* cfop;
  } casos[] = {{"from the company's state", "SP", "1202"},
               // The return's CFOP is the sold one's (5102): the sale was made inside the state.
               {"from another state", "RJ", "1202"}};
  exec(
      "insert into produto_aliquota (id, idproduto, uf, cst, cfop, aliquota, reducao_base, "
      "csosn, imposto_pfcp, pfcp_embutido) values (gen_id(produto_aliquota_id, 1), 100, 'RJ', "
      "'000', '6102', 12, 0, '102', 0, 'N')");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const int id = novoPedido(11, 7, 1);
    exec("update pedido set uf_end_entrega = ? where id = ?", {s(c.uf), id});
    lancamento_->Recarrega();
    std::optional<app::NotaVendida> nota =
        itens_->LeNotaVendida(QString::fromStdString(fiscal::FormatarChaveAcesso(venda_)));
    ASSERT_TRUE(nota) << dialogs_.texts().back().toStdString();
    EXPECT_EQ(admite(*nota), (Admitido{{"100", "7.0000"}, {"101", "4.0000"}}));
    const std::size_t mostradas = dialogs_.texts().size();
    ASSERT_EQ(itens_->IncluiItensDaNotaVendida(*nota, {s("2"), s("")}), Desfecho::concluido);
    EXPECT_EQ(dialogs_.texts().size(), mostradas) << "a return's order is asked nothing";
    ASSERT_EQ(itensDoPedido(id), 1);
    EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s(c.cfop));
    EXPECT_EQ(valor("select idproduto from pedido_itens where idpedido = ?", {id}).toInt(), 100);
    const auto doItem = [&](const char* coluna) {
      return Money::fromDouble(
          valor(("select " + std::string(coluna) + " from pedido_itens where idpedido = ?").c_str(),
                {id})
              .toDouble());
    };
    EXPECT_EQ(doItem("valor"), m("9.5"));
    // 2 x 9.50 = 19.00, and the item's taxes on it: 18 % in SP is 3.42, 12 % to RJ is 2.28.
    EXPECT_EQ(doItem("valor_total"), m("19"));
    EXPECT_EQ(doItem("base_icms"), m("19"));
    EXPECT_EQ(doItem("valor_icms"), *c.uf == 'S' ? m("3.42") : m("2.28"));
    EXPECT_EQ(Money::fromDouble(pedido("VALOR_TOTAL").asFloat()), m("19"));

    // What the order already brings is no longer offered.
    nota = itens_->LeNotaVendida(QString::fromStdString(venda_));
    ASSERT_TRUE(nota);
    EXPECT_EQ(admite(*nota), (Admitido{{"100", "5.0000"}, {"101", "4.0000"}}));
  }
}

TEST_F(NotaVendidaTest, QuantitiesBeyondWhatIsLeftAddNothing) {
  const int id = novoPedido(11, 7, 1);
  const std::optional<app::NotaVendida> nota =
      itens_->LeNotaVendida(QString::fromStdString(venda_));
  ASSERT_TRUE(nota);
  const struct {
    const char* nome;
    std::vector<QString> quantidades;
    const char* mensagem;
  } casos[] = {
      {"more than the note left",
       {s("1"), s("4,5")},
       "O produto 101 (CERVEJA) pode voltar em no máximo 4,000: a nota vendeu 4,000, devoluções "
       "anteriores dela trouxeram 0,000 e este pedido já traz 0,000"},
      {"the cancelled return's share is not back",
       {s("8"), s("")},
       "O produto 100 (TIJOLO) pode voltar em no máximo 7,000"},
      {"nothing chosen", {s(""), s("0")}, "Nenhum item escolhido"},
      {"not a number", {s("dois"), s("")}, "A quantidade \"dois\" do produto 100 (TIJOLO)"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(itens_->IncluiItensDaNotaVendida(*nota, c.quantidades), Desfecho::recusado);
    EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(c.mensagem));
    EXPECT_EQ(itensDoPedido(id), 0);
  }
}

TEST_F(NotaVendidaTest, ANoteThatCannotComeBackIsRefusedSayingWhatToDo) {
  guardaNota(chaveDaEmpresa(61), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(61, 11, chaveDaEmpresa(61), "135", "N");  // its cancellation registered
  guardaNota(chaveDaEmpresa(62), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(62, 12, chaveDaEmpresa(62), "100", "N");  // another customer's
  guardaNota(chaveDaEmpresa(63), 0, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(63, 11, chaveDaEmpresa(63), "100", "N");  // an entry
  guardaNota(chaveDaEmpresa(66), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(66, 11, chaveDaEmpresa(66), "100", "N");
  exec(
      "insert into nfe_evento (id, chave_nfe, tp_evento, n_seq_evento, cstat) values "
      "(gen_id(seq_nfe_evento, 1), ?, '110111', 1, 135)",
      {QString::fromStdString(chaveDaEmpresa(66))});
  guardaNota(chaveDaEmpresa(67), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(67, 11, chaveDaEmpresa(67), "204", "N");  // a duplicity the authority refused
  // A note of another CNPJ stored here, on an order of the company's customer.
  const std::string outraEmpresa = chaveDeOutraEmpresa(68);
  guardaNota(outraEmpresa, 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(68, 11, outraEmpresa, "100", "N");
  const std::string semDigito =
      chaveDaEmpresa(64).substr(0, 43) + (chaveDaEmpresa(64).back() == '0' ? "1" : "0");
  const struct {
    const char* nome;
    std::string chave;
    std::string mensagem;
  } casos[] = {
      {"a wrong check digit", semDigito, "não é válida: tem de ter 44 dígitos"},
      {"a note not stored", chaveDaEmpresa(64),
       "A nota " + chaveDaEmpresa(64) + " não está guardada neste banco"},
      {"a cancelled note", chaveDaEmpresa(61),
       "A nota " + chaveDaEmpresa(61) + " está cancelada (situação 135)"},
      {"a note cancelled by its event", chaveDaEmpresa(66),
       "A nota " + chaveDaEmpresa(66) + " está cancelada (situação 100)"},
      {"a note not authorised", chaveDaEmpresa(67),
       "A nota " + chaveDaEmpresa(67) + " não está autorizada (situação 204)"},
      {"another company's note", outraEmpresa,
       "A nota " + outraEmpresa + " foi emitida pelo CNPJ 33000167000101, não pela empresa"},
      {"another customer's note", chaveDaEmpresa(62),
       "foi emitida para outro cliente (12 - MARIANA COSTA)"},
      {"an entry", chaveDaEmpresa(63), "é de entrada"},
  };
  novoPedido(11, 7, 1);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_FALSE(itens_->LeNotaVendida(QString::fromStdString(c.chave)));
    EXPECT_THAT(dialogs_.texts().back().toStdString(), HasSubstr(c.mensagem));
  }
}

TEST_F(NotaVendidaTest, AnOrderNotClassifiedAsAReturnAsksFirst) {
  const int id = novoPedido(11, 1, 1);
  const std::optional<app::NotaVendida> nota =
      itens_->LeNotaVendida(QString::fromStdString(venda_));
  ASSERT_TRUE(nota);
  dialogs_.queueAnswer(MessageAnswer::no);
  EXPECT_EQ(itens_->IncluiItensDaNotaVendida(*nota, {s("1"), s("")}), Desfecho::recusado);
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("A classificação deste pedido não é de devolução"));
  EXPECT_EQ(itensDoPedido(id), 0);
  dialogs_.queueAnswer(MessageAnswer::yes);
  EXPECT_EQ(itens_->IncluiItensDaNotaVendida(*nota, {s("1"), s("")}), Desfecho::concluido);
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("1202"));
}

TEST_F(NotaVendidaTest, TheCustomersAuthorisedSalesAreOffered) {
  guardaNota(chaveDaEmpresa(61), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(61, 11, chaveDaEmpresa(61), "135", "N");  // cancelled
  guardaNota(chaveDaEmpresa(62), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(62, 12, chaveDaEmpresa(62), "100", "N");  // another customer's
  pedidoComNota(64, 11, chaveDaEmpresa(64), "100", "N");  // its note not stored
  guardaNota(chaveDaEmpresa(65), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(65, 11, chaveDaEmpresa(65), "150", "N");  // authorised out of time
  guardaNota(chaveDaEmpresa(66), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(66, 11, chaveDaEmpresa(66), "100", "N");  // cancelled by its event
  exec(
      "insert into nfe_evento (id, chave_nfe, tp_evento, n_seq_evento, cstat) values "
      "(gen_id(seq_nfe_evento, 1), ?, '110111', 1, 135)",
      {QString::fromStdString(chaveDaEmpresa(66))});
  guardaNota(chaveDeOutraEmpresa(68), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(68, 11, chaveDeOutraEmpresa(68), "100", "N");  // another CNPJ's
  novoPedido(11, 7, 1);
  std::vector<QString> chaves;
  for (const app::NotaDoCliente& nota : itens_->NotasDoCliente())
    chaves.push_back(nota.chave);
  // Newest first; the returns 51 and 52 are no sales; 66 is cancelled, 68 not the company's.
  EXPECT_EQ(chaves, (std::vector<QString>{QString::fromStdString(chaveDaEmpresa(65)),
                                          QString::fromStdString(venda_)}));
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// The sold values come back in the proportion returned: a line of 4 at 50.00 (200.00) with a
// discount of 5.00, freight of 36.00, insurance of 2.00 and other charges of 3.00, returned 1:
// goods 50.00, discount 5.00 / 4 = 1.25, other charges 3.00 / 4 = 0.75 on the item (its freight
// and insurance the note's); the return's CFOP is the sale's 5405's, 1411. A sale under a CFOP
// without a return code adds nothing and names it.
TEST_F(NotaVendidaTest, AReturnTakesTheSoldValuesInTheProportionReturned) {
  guardaNota(chaveDaEmpresa(70), 1,
             {{"101", "CERVEJA", "4.0000", "50.00", "5405", "5.00", "36.00", "2.00", "3.00"}});
  pedidoComNota(70, 11, chaveDaEmpresa(70), "100", "N");
  guardaNota(chaveDaEmpresa(71), 1, {{"101", "CERVEJA", "4.0000", "50.00", "5152"}});
  pedidoComNota(71, 11, chaveDaEmpresa(71), "100", "N");
  const int id = novoPedido(11, 7, 1);
  std::optional<app::NotaVendida> nota =
      itens_->LeNotaVendida(QString::fromStdString(chaveDaEmpresa(70)));
  ASSERT_TRUE(nota) << dialogs_.texts().back().toStdString();
  ASSERT_EQ(itens_->IncluiItensDaNotaVendida(*nota, {s("1")}), Desfecho::concluido)
      << dialogs_.texts().back().toStdString();
  const auto doItem = [&](const char* coluna) {
    return Money::fromDouble(
        valor(("select " + std::string(coluna) + " from pedido_itens where idpedido = ?").c_str(),
              {id})
            .toDouble());
  };
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("1411"));
  EXPECT_EQ(doItem("valor"), m("50"));
  EXPECT_EQ(doItem("desconto"), m("1.25"));
  EXPECT_EQ(doItem("acrescimo"), m("0.75"));
  EXPECT_EQ(doItem("valor_total"), m("49.50"));  // 50.00 - 1.25 + 0.75
  // The sold note is the order's reference from now on.
  EXPECT_EQ(texto("select chave_nfe from pedido_nfe_referenciada where id_pedido = ?", {id}),
            QString::fromStdString(chaveDaEmpresa(70)));

  nota = itens_->LeNotaVendida(QString::fromStdString(chaveDaEmpresa(71)));
  ASSERT_TRUE(nota);
  EXPECT_EQ(itens_->IncluiItensDaNotaVendida(*nota, {s("1")}), Desfecho::recusado);
  EXPECT_THAT(dialogs_.texts().back().toStdString(),
              HasSubstr("O produto 101 (CERVEJA) foi vendido com o CFOP 5152, que não tem CFOP "
                        "de devolução de venda"));
  EXPECT_EQ(itensDoPedido(id), 1);
}

}  // namespace
}  // namespace apptest
