#include "app/pedidos/itens_pedido.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/modules/dm_torvane_cache.h"
#include "app/tests/pedidos_fixture.h"

namespace apptest {
namespace {

using app::Desfecho;
using app::MessageAnswer;
using fiscal::Money;

class ItensPedidoTest : public PedidosTest {
 protected:
  std::string money(const char* coluna) {
    return Money::fromDouble(pedido(coluna).asFloat()).toXml(4);
  }
  std::string moneyItem(const char* coluna) {
    return Money::fromDouble(item(coluna).asFloat()).toXml(4);
  }
  void tabela(int id, int tabela, int produto, double margem, double preco, double quantidade) {
    exec(
        "insert into empenho (id, idproduto, tabela, margem, preco, qtde, descricao) "
        "values (?, ?, ?, ?, ?, ?, ?)",
        {id, produto, tabela, margem, preco, quantidade, QStringLiteral("TABELA %1").arg(tabela)});
  }
};

TEST_F(ItensPedidoTest, TheItemPriceFollowsDiscountTableAndPercentage) {
  tabela(1, 1, 101, 10, 0, 0);
  const struct {
    const char* nome;
    int produto;
    const char* preco;  // the unit price box, "" keeps the product's
    const char* desconto;
    const char* quantidade;
    const char* tabela;
    const char* valor;
    const char* descontoDoItem;  // the item's DESCONTO: what the NF-e carries as its discount
    const char* total;
  } casos[] = {
      {"a discount per unit is the item's discount", 100, "10,000", "1,5", "2", "", "10.0000",
       "3.0000", "17.0000"},
      {"ten per cent off", 101, "", "0", "1", "0.1", "18.0000", "0.0000", "18.0000"},
      {"ten per cent on", 101, "", "0", "1", "-0,1", "22.0000", "0.0000", "22.0000"},
      {"almost everything off", 101, "", "0", "1", "0.999", "0.0200", "0.0000", "0.0200"},
      {"a table with a margin", 101, "", "0", "1", "1", "22.0000", "0.0000", "22.0000"},
      {"a discount and ten per cent off", 101, "", "2", "3", "0.1", "18.0000", "5.4000", "48.6000"},
      {"a discount in cents of a fraction", 100, "10", "0,333", "3", "", "10.0000", "1.0000",
       "29.0000"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    novoPedido();
    itens_->entrada.codigo = QString::number(caso.produto);
    ASSERT_EQ(itens_->LocalizaProduto(), Desfecho::concluido);
    if (*caso.preco != 0) {
      itens_->entrada.valorUnitario = s(caso.preco);
      ASSERT_EQ(itens_->AceitaValorUnitario(), Desfecho::concluido);
      EXPECT_EQ(itens_->entrada.valorUnitario, s("10,000"));
    }
    itens_->entrada.desconto = s(caso.desconto);
    itens_->entrada.tabela = s(caso.tabela);
    itens_->entrada.quantidade = s(caso.quantidade);
    ASSERT_EQ(itens_->Quantidade(), Desfecho::concluido);
    ASSERT_EQ(dm_->CdsPedidoItens.recordCount(), 1);
    EXPECT_EQ(moneyItem("VALOR"), caso.valor);
    EXPECT_EQ(moneyItem("VALOR_REAL"), caso.valor);
    EXPECT_EQ(moneyItem("DESCONTO"), caso.descontoDoItem);
    EXPECT_EQ(moneyItem("VALOR_TOTAL"), caso.total);
    EXPECT_EQ(money("VALOR"), caso.total);
    EXPECT_TRUE(itens_->entrada.codigo.isEmpty());  // the boxes are ready for the next item
  }
}

TEST_F(ItensPedidoTest, AFixedPriceTableSellsFromItsQuantity) {
  tabela(1, 1, 101, 0, 7, 5);
  const int id = novoPedido();
  ASSERT_EQ(adiciona(101, "3", "0", "1"), Desfecho::concluido);
  EXPECT_EQ(moneyItem("VALOR"), "7.0000");
  EXPECT_EQ(item("DESCRICAO").asString(), s("TABELA 1"));
  EXPECT_DOUBLE_EQ(valor("select qtde from empenho where id = 1").toDouble(), 2);

  EXPECT_EQ(adiciona(101, "6", "0", "1"), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Atenção! Saldo Insuficiente para esta Tabela de Preços"));
  EXPECT_EQ(adiciona(101, "1", "0", "9"), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Não Encontrou Registros do Produto 101 na Tabela 9"));

  // An item the item rules refuse is refused, not failed, and leaves the table's quantity as
  // it was.
  app::gEstoqueNegativo = s("N");
  exec("update produtos set estoque = 1 where id = 101");
  EXPECT_EQ(adiciona(101, "2", "0", "1"), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(),
            s("O produto não pode fica com estoque negativo. Verifique!!!"));
  EXPECT_DOUBLE_EQ(valor("select qtde from empenho where id = 1").toDouble(), 2);
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
  EXPECT_EQ(itens_->entrada.quantidade, s("2,000"));  // the boxes keep what was typed

  app::gEstoqueNegativo = s("S");
  exec("delete from produto_aliquota where idproduto = 101");
  EXPECT_EQ(adiciona(101, "1"), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(),
            s("É necessário cadastrar a aliquota do produto para o estado do cliente!!!"));
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
}

TEST_F(ItensPedidoTest, TotalsAndApproximateTaxesFollowEveryItemChange) {
  const int id = novoPedido();
  const auto totais = [&] {
    return std::vector<std::string>{
        money("VALOR"),         money("VALOR_TOTAL"),   money("VALOR_CARGA_TRIB"),
        money("VAL_CARGA_FED"), money("VAL_CARGA_EST"), money("VAL_CARGA_MUN")};
  };
  const auto gravados = [&] {
    QSqlQuery query = database().execute(
        s("select valor, valor_total, valor_carga_trib, val_carga_fed, val_carga_est, "
          "val_carga_mun from pedido where id = ?"),
        {id});
    query.next();
    std::vector<std::string> valores;
    valores.reserve(6);
    for (int i = 0; i < 6; ++i)
      valores.push_back(Money::fromDouble(query.value(i).toDouble()).toXml(4));
    return valores;
  };
  // Bricks: 13.45 % federal, 18 % state; beer: 10 %, 5 %, 2 %.
  ASSERT_EQ(adiciona(100, "10"), Desfecho::concluido);
  EXPECT_EQ(totais(), (std::vector<std::string>{"100.0000", "100.0000", "31.4500", "13.4500",
                                                "18.0000", "0.0000"}));
  ASSERT_EQ(adiciona(101, "3"), Desfecho::concluido);
  EXPECT_EQ(totais(), (std::vector<std::string>{"160.0000", "160.0000", "41.6500", "19.4500",
                                                "21.0000", "1.2000"}));
  EXPECT_EQ(gravados(), totais());

  // Change the bricks: 5 units and 2.00 off the item (its unit price stays).
  ASSERT_TRUE(dm_->CdsPedidoItens.locate(s("IDPRODUTO"), {100}));
  itens_->SelecionaItem();
  EXPECT_EQ(itens_->entrada.quantidade, s("10,000"));
  EXPECT_EQ(itens_->entrada.desconto, s("0,000"));
  itens_->entrada.quantidade = s("5");
  itens_->entrada.desconto = s("2");
  ASSERT_EQ(itens_->Quantidade(), Desfecho::concluido);
  ASSERT_TRUE(dm_->CdsPedidoItens.locate(s("IDPRODUTO"), {100}));
  EXPECT_EQ(moneyItem("VALOR"), "10.0000");
  EXPECT_EQ(moneyItem("VALOR_REAL"), "10.0000");
  EXPECT_EQ(moneyItem("DESCONTO"), "2.0000");
  EXPECT_EQ(moneyItem("VALOR_TOTAL"), "48.0000");
  EXPECT_EQ(totais(), (std::vector<std::string>{"108.0000", "108.0000", "25.2960", "12.4560",
                                                "11.6400", "1.2000"}));

  // Cancel the beer.
  ASSERT_TRUE(dm_->CdsPedidoItens.locate(s("IDPRODUTO"), {101}));
  ASSERT_EQ(itens_->CancelaItem(), Desfecho::concluido);
  EXPECT_EQ(totais(), (std::vector<std::string>{"48.0000", "48.0000", "15.0960", "6.4560", "8.6400",
                                                "0.0000"}));
  // Delete the bricks.
  ASSERT_TRUE(dm_->CdsPedidoItens.locate(s("IDPRODUTO"), {100}));
  ASSERT_EQ(itens_->ExcluiItem(), Desfecho::concluido);
  EXPECT_EQ(totais(),
            (std::vector<std::string>{"0.0000", "0.0000", "0.0000", "0.0000", "0.0000", "0.0000"}));
  EXPECT_EQ(gravados(), totais());
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {id}).toInt(), 1);
}

TEST_F(ItensPedidoTest, ItemRefusals) {
  insereProduto(12, "PARAFUSO", 0.5, 100, "73181500", "N");
  novoPedido();
  itens_->entrada.codigo = s("00012a");  // only the digits count
  ASSERT_EQ(itens_->LocalizaProduto(), Desfecho::concluido);
  EXPECT_EQ(itens_->entrada.descricao, s("PARAFUSO"));
  EXPECT_EQ(itens_->entrada.valorUnitario, s("0,500"));
  EXPECT_EQ(itens_->entrada.desconto, s("0"));
  EXPECT_EQ(itens_->entrada.quantidade, s("1"));

  const struct {
    const char* nome;
    const char* codigo;
    const char* quantidade;
    const char* mensagem;
  } casos[] = {
      {"unknown product", "999", nullptr, "Produto não localizado. Verifique!!!"},
      {"quantity not a number", "100", "2x", "Quantidade inválida!!!"},
      {"zero quantity", "100", "0", "A quantidade não pode ser zero!!!"},
      {"zero quantity with decimals", "100", "0,000", "A quantidade não pode ser zero!!!"},
      {"negative quantity", "100", "-1", "Não é permitido valores negativos!!!"},
      {"a code other than the product looked up", "101", "1",
       "Não é permitido valores negativos!!!"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    itens_->entrada.codigo = s("100");
    itens_->LocalizaProduto();
    itens_->entrada.codigo = s(caso.codigo);
    if (caso.quantidade == nullptr) {
      EXPECT_EQ(itens_->LocalizaProduto(), Desfecho::recusado);
    } else {
      itens_->entrada.quantidade = s(caso.quantidade);
      EXPECT_EQ(itens_->AdicionaItem(), Desfecho::recusado);
    }
    EXPECT_EQ(dialogs_.texts().back(), s(caso.mensagem));
    EXPECT_TRUE(dm_->CdsPedidoItens.isEmpty());
  }
  // Fuel is not sold on a pre-sale.
  novoPedido(11, 2, 1);
  itens_->entrada.codigo = s("102");
  EXPECT_EQ(itens_->LocalizaProduto(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Este produto não pode ser vendido desta forma"));
  // No to the question clears the boxes and the colour and size.
  itens_->sIDCod = 4;
  itens_->sNomeCor = s("AZUL");
  dialogs_.queueAnswer(MessageAnswer::no);
  EXPECT_EQ(adiciona(100, "1"), Desfecho::recusado);
  EXPECT_TRUE(itens_->entrada.codigo.isEmpty());
  EXPECT_TRUE(itens_->entrada.quantidade.isEmpty());
  EXPECT_EQ(itens_->sIDCod, 0);
  EXPECT_TRUE(itens_->sNomeCor.isEmpty());
  EXPECT_TRUE(dm_->CdsPedidoItens.isEmpty());
}

TEST_F(ItensPedidoTest, ItemsOfAClosedOrderStayAsTheyAre) {
  const int id = novoPedido();
  ASSERT_EQ(adiciona(100, "2"), Desfecho::concluido);
  const struct {
    const char* nome;
    const char* sql;
    const char* mensagem;
  } casos[] = {
      {"cancelled", "update pedido set cancelado = 'S' where id = ?",
       "Este pedido já se encontra cancelado. Verifique!!!"},
      {"finalized", "update pedido set cancelado = 'N', confirmada = 'S' where id = ?",
       "Este pedido já se encontra finalizado. Verifique!!!"},
      {"NF-e key", "update pedido set confirmada = 'N', chave_nfe = '3524' where id = ?",
       "Pedido com NFe gerada. Verifique!!!"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    exec(caso.sql, {id});
    lancamento_->Carrega(id);
    // Changing the current item (an empty code) has the guards of adding one.
    itens_->entrada.codigo.clear();
    itens_->entrada.quantidade = s("7");
    EXPECT_EQ(itens_->Quantidade(), Desfecho::recusado);
    EXPECT_EQ(dialogs_.texts().back(), s(caso.mensagem));
    EXPECT_EQ(itens_->ExcluiItem(), Desfecho::recusado);
    EXPECT_EQ(itens_->CancelaItem(), Desfecho::recusado);
    EXPECT_DOUBLE_EQ(
        valor("select quantidade from pedido_itens where idpedido = ?", {id}).toDouble(), 2);
  }
  exec("update pedido set chave_nfe = null where id = ?", {id});
  lancamento_->Carrega(id);
  itens_->entrada.quantidade = s("0");
  EXPECT_EQ(itens_->Quantidade(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("A quantidade não pode ser zero!!!"));
  itens_->entrada.quantidade = s("-3");
  EXPECT_EQ(itens_->Quantidade(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Não é permitido valores negativos!!!"));
}

TEST_F(ItensPedidoTest, ADiscountNeedsASupervisor) {
  novoPedido();
  const struct {
    const char* nome;
    const char* texto;
    std::deque<bool> liberacoes;
    Desfecho desfecho;
    const char* depois;
    int pedidas;
  } casos[] = {
      {"zero", "0,000", {}, Desfecho::concluido, "0,000", 0},
      {"empty", "", {}, Desfecho::concluido, "0", 0},
      {"released", "1,5", {true}, Desfecho::concluido, "1,5", 1},
      {"refused", "1,5", {false}, Desfecho::recusado, "0", 1},
      {"not a number", "x", {true}, Desfecho::recusado, "x", 1},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    liberacao_.pedidas = 0;
    liberacao_.respostas = caso.liberacoes;
    itens_->entrada.desconto = s(caso.texto);
    EXPECT_EQ(itens_->AceitaDesconto(), caso.desfecho);
    EXPECT_EQ(itens_->entrada.desconto, s(caso.depois));
    EXPECT_EQ(liberacao_.pedidas, caso.pedidas);
  }
  EXPECT_EQ(dialogs_.texts().back(), s("O valor do desconto informádo é invalido!"));
  itens_->entrada.valorUnitario = s("1,2,3");
  EXPECT_EQ(itens_->AceitaValorUnitario(), Desfecho::recusado);
  EXPECT_EQ(dialogs_.texts().back(), s("Valor Unitário inválido!!!"));
}

TEST_F(ItensPedidoTest, ColourAndSizeMakeAVariantOnce) {
  dm_->sGradeProdutos = s("S");
  novoPedido(11, 4, 1);  // a quote: the new variant has no tax rows yet
  grade_.cor = {4, s("AZUL MARINHO ESCURO")};
  grade_.tamanho = {2, s("GG")};
  ASSERT_EQ(adiciona(103, "1"), Desfecho::concluido);
  EXPECT_EQ(item("DESCRICAO").asString(), s("CAMISETA POLO AZUL MARINHO ES GG"));
  const int variante = item("IDPRODUTO").asInteger();
  EXPECT_NE(variante, 103);
  EXPECT_EQ(valor("select idprodprincipal from produtos where id = ?", {variante}).toInt(), 103);
  EXPECT_EQ(item("ID_COR").asInteger(), 4);
  EXPECT_EQ(item("ID_TAMANHO").asInteger(), 2);

  // The colour and size chosen in the product search are kept on Yes; the variant is not made
  // again.
  itens_->EscolhidoNaPesquisa(103, 4, 2, s("AZUL MARINHO ESCURO"), s("GG"));
  grade_.cor = {};
  grade_.tamanho = {};
  ASSERT_EQ(itens_->LocalizaProduto(), Desfecho::concluido);
  EXPECT_EQ(itens_->entrada.codigo, QString::number(variante));
  itens_->entrada.quantidade = s("2");
  ASSERT_EQ(itens_->Quantidade(), Desfecho::concluido);
  EXPECT_EQ(valor("select count(*) from produtos where idprodprincipal = 103").toInt(), 1);
  EXPECT_EQ(valor("select count(*) from pedido_itens where idproduto = ?", {variante}).toInt(), 2);
  const std::vector<QString> mostrados = dialogs_.texts();
  EXPECT_NE(std::find(mostrados.begin(), mostrados.end(), s("Usar a cor selecionada na consulta?")),
            mostrados.end());
}

// Without the colour and size grid, switched off or never set (a new database leaves the setting
// empty), the item takes the product's name as far as its 50 characters go, and no variant is
// made.
TEST_F(ItensPedidoTest, WithoutTheGridTheNameIsCutOnlyByItsColumn) {
  const QString nome = s("CADERNO UNIVERSITÁRIO 96 FOLHAS CAPA DURA 10 MATÉRIA ESPIRAL");
  ASSERT_EQ(nome.size(), 60);
  exec("update produtos set descricao = ? where id = 100", {nome});
  for (const char* grade : {"N", ""}) {
    SCOPED_TRACE(std::string("GRADE_PRODUTOS=") + grade);
    dm_->sGradeProdutos = s(grade);
    novoPedido();
    ASSERT_EQ(adiciona(100, "1"), Desfecho::concluido);
    EXPECT_EQ(item("DESCRICAO").asString(),
              s("CADERNO UNIVERSITÁRIO 96 FOLHAS CAPA DURA 10 MATÉR"));
    EXPECT_EQ(item("IDPRODUTO").asInteger(), 100);
  }
  EXPECT_EQ(valor("select count(*) from produtos where idprodprincipal = 100").toInt(), 0);
}

class PromptRoteirizado final : public app::PromptCFOP {
 public:
  bool pergunta(QString& cst, QString& cfop) override {
    recebidos = {cst, cfop};
    if (desiste) return false;
    cst = novoCst;
    cfop = novoCfop;
    return true;
  }
  bool desiste = false;
  std::pair<QString, QString> recebidos;
  QString novoCst = QStringLiteral("060");
  QString novoCfop = QStringLiteral("5405");
};

TEST_F(ItensPedidoTest, TheCfopPromptChangesTheCurrentItem) {
  const int id = novoPedido();
  ASSERT_EQ(adiciona(100, "1"), Desfecho::concluido);
  PromptRoteirizado prompt;
  ASSERT_EQ(itens_->AlteraCFOP(prompt), Desfecho::concluido);
  EXPECT_EQ(prompt.recebidos, std::make_pair(s("000"), s("5102")));
  EXPECT_EQ(texto("select cst from pedido_itens where idpedido = ?", {id}), s("060"));
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("5405"));

  // Given up, the item keeps what it had.
  prompt.desiste = true;
  prompt.novoCfop = QStringLiteral("6102");
  EXPECT_EQ(itens_->AlteraCFOP(prompt), Desfecho::recusado);
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("5405"));
}

// The operator's own CFOP stays on the item whoever buys, even one the rule would give another
// buyer (5403 of a sale under ST for the row's 000 / 5102): its later saves keep it.
TEST_F(ItensPedidoTest, TheOperatorsOwnCfopStays) {
  const int id = novoPedido();
  ASSERT_EQ(adiciona(100, "1"), Desfecho::concluido);
  PromptRoteirizado prompt;
  prompt.novoCst = QStringLiteral("000");
  prompt.novoCfop = QStringLiteral("5403");
  ASSERT_EQ(itens_->AlteraCFOP(prompt), Desfecho::concluido);
  EXPECT_EQ(texto("select cfop from pedido_itens where idpedido = ?", {id}), s("5403"));
  EXPECT_EQ(texto("select cfop_informado from pedido_itens where idpedido = ?", {id}), s("S"));
}

}  // namespace
}  // namespace apptest
