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

TEST(CfopDaDevolucao, ComesInFromWhereTheCustomerIs) {
  const struct {
    const char* ufCliente;
    const char* cfop;
  } casos[] = {{"SP", "1202"}, {" sp ", "1202"}, {"", "1202"}, {"RJ", "2202"}, {"EX", "3202"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.ufCliente);
    EXPECT_EQ(app::CfopDevolucaoDeVenda(QString::fromLatin1(c.ufCliente), QStringLiteral("SP")),
              QString::fromLatin1(c.cfop));
  }
}

TEST_F(NotaVendidaTest, AReturnTakesTheChosenItemsAtTheSoldPriceUnderTheEntryCfop) {
  const struct {
    const char* nome;
    const char* uf;  // the order's delivery state; the company is in SP
    const char* cfop;
  } casos[] = {{"from the company's state", "SP", "1202"}, {"from another state", "RJ", "2202"}};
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
       "A nota " + chaveDaEmpresa(61) + " não está autorizada (situação 135)"},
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
  novoPedido(11, 7, 1);
  std::vector<QString> chaves;
  for (const app::NotaDoCliente& nota : itens_->NotasDoCliente())
    chaves.push_back(nota.chave);
  // Newest first; the returns 51 and 52 are no sales.
  EXPECT_EQ(chaves, (std::vector<QString>{QString::fromStdString(chaveDaEmpresa(65)),
                                          QString::fromStdString(venda_)}));
}

}  // namespace
}  // namespace apptest
