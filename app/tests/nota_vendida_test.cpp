// A customer's return takes its items from the sold note: what the note still admits back, the
// refusals of a note that cannot be returned, and the items it adds to the order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pedidos/itens_pedido.h"
#include "app/routines/devolucao.h"
#include "app/tests/pedidos_fixture.h"
#include "fiscal/base/validation/access_key.h"

namespace apptest {
namespace {

using app::Desfecho;
using app::MessageAnswer;
using fiscal::Money;
using testing::HasSubstr;

Money m(const char* text) {
  return *Money::parse(text);
}

// A key of the company's, note `numero` of series 1, with its right check digit.
std::string chave(int numero) {
  return fiscal::GerarChaveAcesso(35, *fiscal::DateTime::fromDate(2024, 2, 20), "11222333000181", 1,
                                  numero, 1, 20240220 + numero, 55);
}

// A note as stored: its direction (1 an exit, 0 an entry) and its lines (code, description,
// quantity, unit price).
struct Linha {
  const char* produto;
  const char* descricao;
  const char* quantidade;
  const char* preco;
};
std::string xmlDaNota(const std::string& chaveDaNota, int tpNF, const std::vector<Linha>& linhas) {
  std::string xml = "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe Id=\"NFe" +
                    chaveDaNota + "\" versao=\"4.00\"><ide><mod>55</mod><tpNF>" +
                    std::to_string(tpNF) + "</tpNF></ide>";
  int n = 0;
  for (const Linha& l : linhas) {
    xml += "<det nItem=\"" + std::to_string(++n) + "\"><prod><cProd>" + l.produto +
           "</cProd><xProd>" + l.descricao + "</xProd><uCom>UN</uCom><qCom>" + l.quantidade +
           "</qCom><vUnCom>" + l.preco + "</vUnCom></prod></det>";
  }
  return xml + "</infNFe></NFe>";
}

// Customer 11's sale 50 (note 57): 10 TIJOLO at 9.50 in two lines (6 and 4) and 4 CERVEJA at
// 19.00; return 51 of it, whose note stands, brought back 3 TIJOLO; return 52, cancelled, 5.
// Classification 7 is a return; the company is in the regular regime.
class NotaVendidaTest : public PedidosTest {
 protected:
  void SetUp() override {
    PedidosTest::SetUp();
    exec("update empresa set crt = 2 where id = 1");
    exec(
        "insert into classificacao (id, descricao, tipo, tipo_movimento, baixar_estoque, "
        "gerar_movimento, modelo, devolucao, apropriar_icms_ap, natop, exibe_lista) values (7, "
        "'DEVOLUCAO', 0, 0, 'S', 'N', '55', 'S', 'N', 'DEVOLUCAO DE VENDA', 'S')");
    ASSERT_TRUE(dm_->Dados_PedidoClassificacao(1, 0, false));
    venda_ = chave(57);
    guardaNota(venda_, 1,
               {{"100", "TIJOLO", "6.0000", "9.50"},
                {"101", "CERVEJA", "4.0000", "19.00"},
                {"100", "TIJOLO", "4.0000", "9.50"}});
    pedidoComNota(50, 11, venda_, "100", "N");
    pedidoComNota(51, 11, chave(58), "100", "S");
    exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (51, ?)",
         {QString::fromStdString(venda_)});
    itemDe(51, 100, 3);
    pedidoComNota(52, 11, chave(59), "100", "S");
    exec("update pedido set cancelado = 'S' where id = 52");
    exec("insert into pedido_nfe_referenciada (id_pedido, chave_nfe) values (52, ?)",
         {QString::fromStdString(venda_)});
    itemDe(52, 100, 5);
  }

  void guardaNota(const std::string& chaveDaNota, int tpNF, const std::vector<Linha>& linhas) {
    exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
         {QString::fromStdString("NFe" + chaveDaNota),
          QByteArray::fromStdString(xmlDaNota(chaveDaNota, tpNF, linhas))});
  }
  void pedidoComNota(int id, int cliente, const std::string& chaveDaNota, const char* status,
                     const char* devolucao) {
    exec(
        "insert into pedido (id, pedido_num, idcliente, id_vendedor, id_classificacao, "
        "idempresa, valor, valor_total, chave_nfe, status_nfe, devolucao, cancelado, "
        "data_pedido) values (?, ?, ?, 2, 1, 1, 0, 0, ?, ?, ?, 'N', ?)",
        {id, QString::number(id), cliente, QString::fromStdString(chaveDaNota), s(status),
         s(devolucao), QDateTime(QDate(2024, 2, 20), QTime(10, 0, id - 50))});
  }
  void itemDe(int pedidoId, int produto, double quantidade) {
    exec(
        "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
        "valor_total, cancelado) values (gen_id(pedido_itens_id, 1) + 1000, ?, ?, 'X', ?, 1, ?, "
        "'N')",
        {pedidoId, produto, quantidade, quantidade});
  }
  // The returned quantities by product code.
  static std::vector<std::pair<std::string, std::string>> admite(const app::NotaVendida& nota) {
    std::vector<std::pair<std::string, std::string>> linhas;
    for (const app::NotaVendida::Item& item : nota.itens)
      linhas.emplace_back(item.saldo.produto, item.admite().toXml(4));
    return linhas;
  }
  int itensDoPedido(int id) {
    return valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt();
  }

  std::string venda_;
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
  EXPECT_EQ(app::NotaGuardada(database(), chave(60)), nullptr);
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
  guardaNota(chave(61), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(61, 11, chave(61), "135", "N");  // its cancellation registered
  guardaNota(chave(62), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(62, 12, chave(62), "100", "N");  // another customer's
  guardaNota(chave(63), 0, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(63, 11, chave(63), "100", "N");  // an entry
  const std::string semDigito = chave(64).substr(0, 43) + (chave(64).back() == '0' ? "1" : "0");
  const struct {
    const char* nome;
    std::string chave;
    std::string mensagem;
  } casos[] = {
      {"a wrong check digit", semDigito, "não é válida: tem de ter 44 dígitos"},
      {"a note not stored", chave(64), "A nota " + chave(64) + " não está guardada neste banco"},
      {"a cancelled note", chave(61),
       "A nota " + chave(61) + " não está autorizada (situação 135)"},
      {"another customer's note", chave(62), "foi emitida para outro cliente (12 - MARIANA COSTA)"},
      {"an entry", chave(63), "é de entrada"},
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
  guardaNota(chave(61), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(61, 11, chave(61), "135", "N");  // cancelled
  guardaNota(chave(62), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(62, 12, chave(62), "100", "N");  // another customer's
  pedidoComNota(64, 11, chave(64), "100", "N");  // its note not stored
  guardaNota(chave(65), 1, {{"100", "TIJOLO", "1.0000", "9.50"}});
  pedidoComNota(65, 11, chave(65), "150", "N");  // authorised out of time
  novoPedido(11, 7, 1);
  std::vector<QString> chaves;
  for (const app::NotaDoCliente& nota : itens_->NotasDoCliente())
    chaves.push_back(nota.chave);
  // Newest first; the returns 51 and 52 are no sales.
  EXPECT_EQ(chaves, (std::vector<QString>{QString::fromStdString(chave(65)),
                                          QString::fromStdString(venda_)}));
}

}  // namespace
}  // namespace apptest
