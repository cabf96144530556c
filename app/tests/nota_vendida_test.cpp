// A customer's return takes its items from the sold note: what the note still admits back, the
// refusals of a note that cannot be returned, and the items it adds to the order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <latch>
#include <map>
#include <optional>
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

// The return's CFOP from the sold one, the whole table as the CFOP table's return codes name their
// sales (Convênio s/nº de 1970, Anexo II, with the Ajustes SINIEF): x201 "devolução de venda de
// produção do estabelecimento" and x202 "... de mercadoria adquirida ou recebida de terceiros" for
// every way of such a sale; 1203/1204 the free-trade zone; 1410/1411 under ST; 1553 fixed assets;
// 1660-1662 fuels; 3211 drawback; 3503 goods received to be exported. Every other code from 5000
// to 7999 has none: a transfer, a return itself, a shipment, a sale with no return code.
TEST(CfopDaDevolucao, ComesFromTheSoldCfop) {
  const std::map<std::string, std::string> tabela = {
      // own production: sold, outside, not passing through, consignment (industrial, mercantile),
      // future delivery, to order, for processing; 6107 to a consumer of another state
      {"5101", "1201"},
      {"5103", "1201"},
      {"5105", "1201"},
      {"5111", "1201"},
      {"5113", "1201"},
      {"5116", "1201"},
      {"5118", "1201"},
      {"5122", "1201"},
      {"6101", "2201"},
      {"6103", "2201"},
      {"6105", "2201"},
      {"6107", "2201"},
      {"6111", "2201"},
      {"6113", "2201"},
      {"6116", "2201"},
      {"6118", "2201"},
      {"6122", "2201"},
      {"7101", "3201"},
      {"7105", "3201"},
      // third parties' goods, the same ways, received in consignment (x115), sold to order by
      // the seller (x120); 6108 to a consumer of another state
      {"5102", "1202"},
      {"5104", "1202"},
      {"5106", "1202"},
      {"5112", "1202"},
      {"5114", "1202"},
      {"5115", "1202"},
      {"5117", "1202"},
      {"5119", "1202"},
      {"5120", "1202"},
      {"5123", "1202"},
      {"6102", "2202"},
      {"6104", "2202"},
      {"6106", "2202"},
      {"6108", "2202"},
      {"6112", "2202"},
      {"6114", "2202"},
      {"6115", "2202"},
      {"6117", "2202"},
      {"6119", "2202"},
      {"6120", "2202"},
      {"6123", "2202"},
      {"7102", "3202"},
      {"7106", "3202"},
      {"5109", "1203"},
      {"5110", "1204"},
      {"6109", "2203"},
      {"6110", "2204"},
      {"7127", "3211"},
      {"7501", "3503"},
      {"5401", "1410"},
      {"5402", "1410"},
      {"5403", "1411"},
      {"5405", "1411"},
      {"6401", "2410"},
      {"6402", "2410"},
      {"6403", "2411"},
      {"6404", "2411"},
      {"5551", "1553"},
      {"6551", "2553"},
      {"7551", "3553"},
      {"5651", "1660"},
      {"5654", "1660"},
      {"5652", "1661"},
      {"5655", "1661"},
      {"5653", "1662"},
      {"5656", "1662"},
      {"5667", "1662"},
      {"6651", "2660"},
      {"6654", "2660"},
      {"6652", "2661"},
      {"6655", "2661"},
      {"6653", "2662"},
      {"6656", "2662"},
      {"6667", "2662"},
  };
  for (int codigo = 1000; codigo <= 7999; ++codigo) {
    const std::string cfop = std::to_string(codigo);
    SCOPED_TRACE(cfop);
    const auto it = tabela.find(cfop);
    EXPECT_EQ(app::CfopDaDevolucaoDeVenda(cfop).value_or(""), it == tabela.end() ? "" : it->second);
    EXPECT_EQ(app::CfopDeVenda(cfop), it != tabela.end());
  }
  for (const char* vazio : {"", "  "})
    EXPECT_EQ(app::CfopDaDevolucaoDeVenda(vazio), std::nullopt);
  EXPECT_EQ(app::CfopDaDevolucaoDeVenda(" 6108 ").value_or(""), "2202");  // as a CHAR holds it
}

// A line sold under a CFOP the table does not hold comes back under the entry CFOP the operator
// gave its item, never under the code of another kind of sale's return nor an exit's.
TEST(CfopDaDevolucao, ASaleOutsideTheTableTakesTheItemsOwnEntryCfop) {
  const struct {
    const char* vendido;
    const char* doItem;
    bool aceito;
  } casos[] = {
      {"5102", "", true},      // the table's: the note takes 1202 whatever the item says
      {"6108", "2202", true},  // a consumer of another state: the table's own code
      {"6107", "2201", true},
      {"7651", "3949", true},   // a fuel sold abroad: no return code in the table
      {"7651", "2202", false},  // the return code of another sale
      {"7651", "3553", false},
      {"5152", "1209", true},   // a transfer's return, as the accountant gave it
      {"5152", "1202", false},  // the return of a sale of third parties' goods
      {"5152", "1411", false},
      {"5152", "5152", false},  // an exit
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
      // Read as the item box reads a quantity: the note's qCom carries four decimals, and a
      // typed fraction below them is refused rather than rounded away.
      {"more decimals than the note carries",
       {s("1,23456"), s("")},
       "O valor 1,23456 em \"Quantidade\" tem mais casas decimais"},
      {"a fraction the note cannot carry", {s("0,00001"), s("")}, "no máximo 4 (como 0,0001)"},
      {"a thousand or one", {s("1.000"), s("")}, "pode ter o ponto entre os milhares"},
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

namespace apptest {
namespace {

// A sale may be cancelled only while no return of it stands (its goods did not circulate:
// Ajuste SINIEF 07/2005 cl. 12): return 51 of the fixture's sale, validated or authorised, stops
// the cancellation naming it; a return refused by the authority, cancelled or never made does not.
TEST_F(NotaVendidaTest, AStandingReturnStopsTheCancellationOfItsSale) {
  const QString venda = QString::fromStdString(venda_);
  const QString devolucao = QString::fromStdString(chaveDaEmpresa(58));
  const struct {
    const char* nome;
    const char* antes;     // SQL on return 51 first
    const char* mensagem;  // empty: the sale may be cancelled
  } casos[] = {
      {"authorised", "", "autorizada"},
      {"validated, not answered yet", "update pedido set status_nfe = null where id = 51",
       "validada, ainda sem resposta da SEFAZ"},
      {"refused by the authority", "update pedido set status_nfe = '539' where id = 51", ""},
      {"denied", "update pedido set status_nfe = '302' where id = 51", ""},
      {"cancelled", "update pedido set status_nfe = '135', cancelado = 'S' where id = 51", ""},
      {"never made", "update pedido set chave_nfe = null, status_nfe = null where id = 51", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::Transaction caso(database());
    if (*c.antes != '\0') exec(c.antes);
    const std::optional<QString> recusa = app::DevolucaoQueImpedeOCancelamento(database(), venda);
    if (*c.mensagem == '\0') {
      EXPECT_EQ(recusa, std::nullopt);
      continue;
    }
    ASSERT_TRUE(recusa.has_value());
    EXPECT_THAT(recusa->toStdString(),
                HasSubstr("A nota " + venda_ +
                          " não pode ser cancelada: a devolução do pedido 51 "
                          "(NF-e sem número, chave " +
                          devolucao.toStdString() + ", " + c.mensagem + ")"));
    EXPECT_THAT(recusa->toStdString(), HasSubstr("cancele antes a NF-e dela"));
  }
}

// A return goes on only while its sale stands: not cancelled, nor with its cancellation sent and
// unanswered. A key of no order here (a purchase's) is not a sale of this database.
TEST_F(NotaVendidaTest, AReturnStopsAtASaleCancelledOrBeingCancelled) {
  const QString venda = QString::fromStdString(venda_);
  const struct {
    const char* nome;
    const char* antes;     // SQL on sale 50 and its key first
    const char* mensagem;  // empty: it may come back
  } casos[] = {
      {"standing", "", ""},
      {"cancelled", "update pedido set status_nfe = '135', cancelado = 'S' where id = 50",
       "está cancelada (situação 135)"},
      {"its cancellation sent",
       "insert into nfe_evento_envio (chave_nfe, tp_evento, n_seq_evento, id_pedido, num_lote, "
       "data_envio, xml, concluido) select chave_nfe, '110111', 1, id, 1, data_pedido, 'x', 'N' "
       "from pedido where id = 50",
       "O cancelamento da nota "},
      {"its cancellation answered",
       "insert into nfe_evento_envio (chave_nfe, tp_evento, n_seq_evento, id_pedido, num_lote, "
       "data_envio, xml, concluido) select chave_nfe, '110111', 1, id, 1, data_pedido, 'x', 'S' "
       "from pedido where id = 50",
       ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::Transaction caso(database());
    if (*c.antes != '\0') exec(c.antes);
    const std::optional<QString> recusa = app::TravaAVendaDevolvida(database(), venda);
    if (*c.mensagem == '\0') {
      EXPECT_EQ(recusa, std::nullopt);
    } else {
      ASSERT_TRUE(recusa.has_value());
      EXPECT_THAT(recusa->toStdString(), HasSubstr(c.mensagem));
    }
  }
  EXPECT_EQ(app::TravaAVendaDevolvida(database(), QString::fromStdString(chaveDeOutraEmpresa(3))),
            std::nullopt);
}

// The cancellation's side as the emission journals it: its row written only when no return stands.
// `travou` runs once the decision is taken, before the commit.
bool cancela(app::Database& db, const QString& venda, int pedido,
             const std::function<void()>& travou) {
  app::Transaction unidade(db);
  const bool recusado = app::TravaOCancelamento(db, venda).has_value();
  travou();
  if (recusado) return false;
  db.execute(QStringLiteral("insert into nfe_evento_envio (chave_nfe, tp_evento, n_seq_evento, "
                            "id_pedido, num_lote, data_envio, xml, concluido) values (?, '110111', "
                            "1, ?, 1, '2024-02-21 10:00:00', 'x', 'N')"),
             {venda, pedido});
  unidade.commit();
  return true;
}

// The return's side as its note is stored: its key and reference written only while the sale
// stands.
bool devolve(app::Database& db, const QString& venda, int pedido, const QString& chave,
             const std::function<void()>& travou) {
  app::Transaction unidade(db);
  const bool recusado = app::TravaAVendaDevolvida(db, venda).has_value();
  travou();
  if (recusado) return false;
  db.execute(QStringLiteral("update pedido set chave_nfe = ?, status_nfe = null where id = ?"),
             {chave, pedido});
  db.execute(QStringLiteral("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values "
                            "(?, ?)"),
             {pedido, venda});
  unidade.commit();
  return true;
}

// A cancellation of a sale and a return of it run at once, each on a connection of its own (two
// terminals): whichever locks the sale's order first goes on, the other is refused — never both
// on, never both refused. Each round a sale of its own; in some the cancellation is held open
// until the return has started, in some the return, in the rest both start together.
TEST_F(NotaVendidaTest, ACancellationAndAReturnAtOnceEndWithOneRefused) {
  enum class Primeiro { cancelamento, devolucao, nenhum };
  const Primeiro ordem[] = {Primeiro::cancelamento, Primeiro::devolucao, Primeiro::nenhum,
                            Primeiro::nenhum,       Primeiro::nenhum,    Primeiro::nenhum};
  int rodada = 0;
  for (const Primeiro primeiro : ordem) {
    ++rodada;
    SCOPED_TRACE(rodada);
    const int vendaId = 100 + rodada;
    const int devolucaoId = 120 + rodada;
    const QString venda = QString::fromStdString(chaveDaEmpresa(vendaId));
    const QString chaveDevolucao = QString::fromStdString(chaveDaEmpresa(devolucaoId));
    pedidoComNota(vendaId, 11, venda.toStdString(), "100", "N");
    pedidoComNota(devolucaoId, 11, "", "", "S");

    // The first side counts the latch down once its transaction holds the sale's order, before
    // its commit; the other starts only then. Without an order neither waits.
    std::latch travou(1);
    const auto lado = [&](Primeiro qual) {
      if (primeiro != qual && primeiro != Primeiro::nenhum) travou.wait();
      const auto decidiu = [&] {
        if (primeiro == qual) travou.count_down();
      };
      app::Database terminal(QStringLiteral("terminal %1").arg(static_cast<int>(qual)));
      terminal.open(settings());
      const bool seguiu = qual == Primeiro::cancelamento
                              ? cancela(terminal, venda, vendaId, decidiu)
                              : devolve(terminal, venda, devolucaoId, chaveDevolucao, decidiu);
      terminal.close();
      return seguiu;
    };
    auto cancelamento = std::async(std::launch::async, lado, Primeiro::cancelamento);
    auto devolucao = std::async(std::launch::async, lado, Primeiro::devolucao);
    const bool cancelou = cancelamento.get();
    const bool devolveu = devolucao.get();
    EXPECT_NE(cancelou, devolveu);
    EXPECT_EQ(valor("select count(*) from nfe_evento_envio where chave_nfe = ?", {venda}).toInt(),
              cancelou ? 1 : 0);
    EXPECT_EQ(texto("select coalesce(chave_nfe, '') from pedido where id = ?", {devolucaoId}),
              devolveu ? chaveDevolucao : QString());
    if (primeiro != Primeiro::nenhum) {
      EXPECT_EQ(cancelou, primeiro == Primeiro::cancelamento);
    }
  }
}

}  // namespace
}  // namespace apptest

namespace apptest {
namespace {

// A return to the supplier goes out under the code the CFOP table pairs with the purchase's entry
// code: x201 for x101, x202 for x102, x410 for x401, x411 for x403, x553 for x551, 1 -> 5, 2 -> 6,
// 3 -> 7. Any other entry code (a return's, an exit's) has none.
TEST(CfopDaDevolucaoDeCompra, ComesFromThePurchasesCfop) {
  const struct {
    const char* compra;
    const char* devolucao;  // empty: none
  } casos[] = {
      {"1101", "5201"}, {"2101", "6201"},   {"3101", "7201"}, {"1102", "5202"},
      {"2102", "6202"}, {"3102", "7202"},   {"1401", "5410"}, {"2401", "6410"},
      {"1403", "5411"}, {"2403", "6411"},   {"1551", "5553"}, {"2551", "6553"},
      {"3551", "7553"}, {" 1102 ", "5202"}, {"3401", ""},  // no ST purchase from abroad
      {"1202", ""},                                        // a customer's return
      {"1152", ""},                                        // a transfer
      {"5102", ""},                                        // an exit
      {"", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.compra);
    EXPECT_EQ(app::CfopDaDevolucaoDeCompra(c.compra).value_or(""), c.devolucao);
  }
}

// Purchase 5 of the company from supplier 11 (a key of another CNPJ): 5,000 kg at 6.40 =
// 32,000.00 under 1101, ICMS 20.5 % on 32,000.00 = 6,560.00, IPI 5 % on 32,000.00 = 1,600.00.
class DevolucaoDeCompraTest : public NotaVendidaTest {
 protected:
  void SetUp() override {
    NotaVendidaTest::SetUp();
    compra_ = chaveDeOutraEmpresa(90);
    exec(
        "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, "
        "id_classificacao, valor, desconto, valor_total, cancelado, idempresa, chave_nfe) values "
        "(5, '90', 11, '2024-02-10 09:00', '2024-02-10 00:00', 1, 32000, 0, 33600, 'N', 1, ?)",
        {QString::fromStdString(compra_)});
    exec(
        "insert into compras_itens (id, idcompra, idproduto, descricao, unidade, quantidade, "
        "valor, desconto, acrescimo, valor_total, cancelado, cst, cfop, aliq_icms, base_icms, "
        "valor_icms, aliq_ipi, base_ipi, valor_ipi) values (5, 5, 100, 'TIJOLO', 'KG', 5000, "
        "6.40, 0, 0, 32000, 'N', '000', '1101', 20.5, 32000, 6560, 5, 32000, 1600)");
  }
  std::string compra_;
};

// 500 kg of the 5,000 go back: goods 500 x 6.40 = 3,200.00; ICMS base and ICMS 500/5,000 of the
// purchase's, 3,200.00 and 656.00 (= 20.5 % of 3,200.00); IPI base 3,200.00 and IPI 160.00 (5 %),
// the purchase's credit taken back in the proportion returned (Convênio s/nº de 1970, art. 54 —
// the return under the purchase's base and rate — and RIPI art. 229). With 4,500 kg gone back
// before, the last 500 take what is left, the same amounts; no more than 5,000 kg ever go back.
TEST_F(DevolucaoDeCompraTest, AReturnToTheSupplierTakesThePurchasesAmountsInTheProportionReturned) {
  const std::vector<app::SaldoDaCompra> saldos = app::SaldosDaCompra(database(), 1, compra_, 0);
  ASSERT_EQ(saldos.size(), 1U);
  const app::SaldoDaCompra& tijolo = saldos[0];
  EXPECT_EQ(tijolo.produto, "100");
  EXPECT_EQ(tijolo.cfop, "1101");
  EXPECT_EQ(app::CfopDaDevolucaoDeCompra(tijolo.cfop).value_or(""), "5201");
  EXPECT_EQ(tijolo.comprado, m("5000"));
  EXPECT_EQ(tijolo.resta(), m("5000"));
  EXPECT_EQ(tijolo.valorUnitario, m("6.40"));
  const app::ValoresDaCompra v = app::ValoresDaCompraDevolvidos(tijolo, m("500"));
  EXPECT_EQ(v.produtos, m("3200"));
  EXPECT_EQ(v.baseIcms, m("3200"));
  EXPECT_EQ(v.icms, m("656"));
  EXPECT_EQ(v.baseIpi, m("3200"));
  EXPECT_EQ(v.ipi, m("160"));
  EXPECT_EQ(v.st, Money());

  // Return 60, standing, took 4,500 kg back before.
  pedidoComNota(60, 11, chaveDaEmpresa(60), "100", "N");
  exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (60, ?)",
       {QString::fromStdString(compra_)});
  itemDe(60, 100, 4500);
  const app::SaldoDaCompra depois = app::SaldosDaCompra(database(), 1, compra_, 0).at(0);
  EXPECT_EQ(depois.devolvidoAntes, m("4500"));
  EXPECT_EQ(depois.resta(), m("500"));
  const app::ValoresDaCompra ultima = app::ValoresDaCompraDevolvidos(depois, m("500"));
  EXPECT_EQ(ultima.icms, m("656"));
  EXPECT_EQ(ultima.ipi, m("160"));
}

// Only a stored purchase of the company, not cancelled, may be returned to its supplier.
TEST_F(DevolucaoDeCompraTest, OnlyAStoredPurchaseOfTheCompanyGoesBack) {
  const struct {
    const char* nome;
    std::string chave;
    const char* antes;
    int empresa;
    const char* mensagem;  // empty: it may
  } casos[] = {
      {"the purchase", compra_, "", 1, ""},
      {"a key of no purchase", chaveDeOutraEmpresa(91), "", 1,
       "não é uma compra desta empresa guardada neste banco"},
      {"a sale of the company", venda_, "", 1, "não é uma compra desta empresa"},
      {"another company's purchase", compra_, "", 2, "não é uma compra desta empresa"},
      {"cancelled", compra_, "update compras set cancelado = 'S' where id = 5", 1,
       "está cancelada"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::Transaction caso(database());
    if (*c.antes != '\0') exec(c.antes);
    const std::optional<QString> recusa = app::RecusaDaCompra(database(), c.empresa, c.chave);
    if (*c.mensagem == '\0') {
      EXPECT_EQ(recusa, std::nullopt);
    } else {
      ASSERT_TRUE(recusa.has_value());
      EXPECT_THAT(recusa->toStdString(), HasSubstr(c.mensagem));
    }
  }
}

}  // namespace
}  // namespace apptest
