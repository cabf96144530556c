#include "app/pedidos/consulta_pedidos.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

#include <string>
#include <vector>

#include "app/pedidos/agrupa_pedidos.h"
#include "app/tests/pedidos_fixture.h"
#include "fiscal/base/core/exceptions.h"

namespace apptest {
namespace {

using app::Desfecho;
using app::FiltroConsultaPedidos;
using fiscal::DateTime;

DateTime dia(int year, unsigned month, unsigned day) {
  return *DateTime::fromDate(year, month, day);
}

// Orders of March 2024 (the clock's month) and one of February:
//   a: MARIA DA SILVA,  10/03, delivered 12/03, finalized, two cash movements
//   b: MARIANA COSTA,   15/03, not delivered, salesperson 3
//   c: JOSÉ ÁVILA,      15/03, delivered 20/03, one cash movement
//   d: MARIA DA SILVA,  10/02
class ConsultaPedidosTest : public PedidosTest {
 protected:
  void SetUp() override {
    PedidosTest::SetUp();
    a = novoPedido(11);
    b = novoPedido(12);
    c = novoPedido(13);
    d = novoPedido(11);
    exec(
        "update pedido set data_pedido = '2024-03-10 09:00', data_entrega = '2024-03-12', "
        "confirmada = 'S' where id = ?",
        {a});
    exec("update pedido set id_vendedor = 3 where id = ?", {b});
    exec("update pedido set data_entrega = '2024-03-20 17:00' where id = ?", {c});
    exec("update pedido set data_pedido = '2024-02-10' where id = ?", {d});
    exec("insert into caixa (id, idfunc, idempresa, idoperador) values (1, 2, 1, 1)");
    for (const auto& [id, pedido] : {std::pair{1, a}, {2, a}, {3, c}}) {
      exec("insert into caixa_mov (id, id_caixa, idfunc, idpedido, valor) values (?, 1, 2, ?, 1)",
           {id, pedido});
    }
  }

  FiltroConsultaPedidos marco(int tipo, const char* texto) {
    FiltroConsultaPedidos filtro;
    filtro.tipo = tipo;
    filtro.texto = s(texto);
    filtro.datai = dia(2024, 3, 1);
    filtro.dataf = dia(2024, 3, 31);
    return filtro;
  }
  std::vector<int> ids(const FiltroConsultaPedidos& filtro) {
    app::LocalizaPedidos(*dm_, filtro);
    std::vector<int> result;
    app::ClientDataSet& consulta = dm_->CdsConsulta;
    for (consulta.first(); !consulta.eof(); consulta.next())
      result.push_back(consulta.fieldByName(s("ID")).asInteger());
    return result;
  }

  int a = 0, b = 0, c = 0, d = 0;
};

TEST_F(ConsultaPedidosTest, EachKindOfSearch) {
  const auto numero = [&](int id) {
    return texto("select pedido_num from pedido where id = ?", {id});
  };
  struct Caso {
    const char* nome;
    FiltroConsultaPedidos filtro;
    std::vector<int> esperados;  // newest first
  };
  std::vector<Caso> casos = {
      {"code, whatever the period", marco(0, ""), {d}},
      {"number, whatever the period", marco(1, ""), {d}},
      {"customer code in the period", marco(2, "11"), {a}},
      {"name prefix, letters a to z in capitals", marco(3, "maria"), {b, a}},
      {"an accented letter keeps its case", marco(3, "josé"), {}},
      {"the accented name typed in capitals", marco(3, "JOSÉ"), {c}},
      {"salesperson", marco(4, "3"), {b}},
      {"all names", marco(3, ""), {c, b, a}},
  };
  casos[0].filtro.texto = QString::number(d);
  casos[1].filtro.texto = numero(d);
  Caso entrega{"delivery date in the period", marco(3, ""), {c, a}};
  entrega.filtro.dataEntrega = true;
  casos.push_back(entrega);
  Caso semEntrega{"without a delivery date", marco(3, ""), {b}};
  semEntrega.filtro.semDataEntrega = true;
  casos.push_back(semEntrega);
  Caso ambos{"delivery date and without one", marco(3, ""), {}};
  ambos.filtro.dataEntrega = true;
  ambos.filtro.semDataEntrega = true;
  casos.push_back(ambos);
  Caso confirmados{"finalized only", marco(3, ""), {a}};
  confirmados.filtro.confirmados = 0;
  casos.push_back(confirmados);
  Caso abertos{"open only", marco(3, ""), {c, b}};
  abertos.filtro.confirmados = 1;
  casos.push_back(abertos);
  Caso vendidos{"sold: once per cash movement", marco(3, ""), {c, a, a}};
  vendidos.filtro.vendidos = 0;
  casos.push_back(vendidos);
  Caso naoVendidos{"not sold", marco(3, ""), {b}};
  naoVendidos.filtro.vendidos = 1;
  casos.push_back(naoVendidos);
  Caso porDia{"one day, all of it", marco(3, ""), {c, b}};
  porDia.filtro.datai = dia(2024, 3, 15);
  porDia.filtro.dataf = dia(2024, 3, 15);
  casos.push_back(porDia);

  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    EXPECT_EQ(ids(caso.filtro), caso.esperados);
  }
  // Every value is bound: a quote in the text is a character of the name.
  EXPECT_EQ(ids(marco(3, "O'NEIL")), std::vector<int>{});
  EXPECT_EQ(app::MontaConsultaPedidos(marco(3, "O'NEIL")).sql.count(u'\''), 0);
}

TEST_F(ConsultaPedidosTest, TheListShowsSixColumnsAndTheGroupingAll) {
  FiltroConsultaPedidos filtro = marco(3, "");
  app::LocalizaPedidos(*dm_, filtro);
  EXPECT_EQ(dm_->CdsConsulta.fieldCount(), 6);
  filtro.todasColunas = true;
  app::LocalizaPedidos(*dm_, filtro);
  EXPECT_NE(dm_->CdsConsulta.findField(s("OBSNFE_1")), nullptr);
}

TEST_F(ConsultaPedidosTest, ANumberTypedIsPaddedAsOrdersAreNumbered) {
  const struct {
    const char* seq;
    const char* esperado;
  } casos[] = {{"S", "0000000045"}, {"N", "000045"}, {"", "45"}, {"X", "45"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.seq);
    EXPECT_EQ(app::NumeroPedidoDigitado(s("45"), s(caso.seq)), s(caso.esperado));
  }
  for (const int tipo : {0, 2, 4}) {
    SCOPED_TRACE(tipo);
    EXPECT_THROW(app::MontaConsultaPedidos(marco(tipo, "12a")), fiscal::EConvertError);
  }
}

TEST_F(ConsultaPedidosTest, OrdersOfAPeriodBySalespersonAndRegister) {
  exec("update pedido set caixa = '002' where id = ?", {c});
  const struct {
    const char* nome;
    const char* de;
    const char* ate;
    const char* vendedor;
    const char* caixa;
    std::vector<int> esperados;
  } casos[] = {
      {"the period", "01/03/2024", "31/03/2024 23:59:59", "", "", {a, b, c}},
      {"a salesperson", "01/03/2024", "31/03/2024 23:59:59", "3", "", {b}},
      {"a register", "01/03/2024", "31/03/2024 23:59:59", "", "002", {c}},
      {"up to the start of the day", "01/02/2024", "15/03/2024", "", "", {a, d}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    dm_->Dados_PedidoDeAte(s(caso.de), s(caso.ate), s(caso.vendedor), s(caso.caixa));
    std::vector<int> obtidos;
    for (dm_->CdsPedidos.first(); !dm_->CdsPedidos.eof(); dm_->CdsPedidos.next())
      obtidos.push_back(pedido("ID").asInteger());
    std::sort(obtidos.begin(), obtidos.end());
    EXPECT_EQ(obtidos, caso.esperados);
  }
  EXPECT_THROW(dm_->Dados_PedidoDeAte(s("01/03/2024"), s("31/03/2024"), s("3 or 1=1"), {}),
               app::EDatabaseError);
  EXPECT_THROW(dm_->Dados_PedidoDeAte(s("2024-03-01"), s("31/03/2024"), {}, {}),
               fiscal::EConvertError);
}

class AgrupaPedidosTest : public PedidosTest {};

TEST_F(AgrupaPedidosTest, ThreeOrdersBecomeOneWithTheItemsOfAll) {
  const int a = novoPedido(11, 1, 1);
  ASSERT_EQ(adiciona(100, "2"), Desfecho::concluido);
  ASSERT_EQ(adiciona(101, "1"), Desfecho::concluido);
  const int b = novoPedido(12, 1, 2);
  ASSERT_EQ(adiciona(101, "3"), Desfecho::concluido);
  const int c = novoPedido(13, 6, 2);
  exec("update pedido set obsnfe_1 = 'ENTREGAR NA OBRA' where id = ?", {c});
  ASSERT_EQ(adiciona(100, "5"), Desfecho::concluido);
  ASSERT_EQ(adiciona(103, "1"), Desfecho::concluido);
  const int pedidos = valor("select count(*) from pedido").toInt();

  const std::optional<int> novo = app::AgrupaPedidos(*dm_, dialogs_, {c, b, a});
  ASSERT_TRUE(novo.has_value());
  EXPECT_EQ(valor("select count(*) from pedido").toInt(), pedidos + 1);
  EXPECT_EQ(pedido("ID").asInteger(), *novo);  // left loaded
  EXPECT_EQ(pedido("PEDIDO_NUM").asString(),
            QStringLiteral("%1").arg(*novo, 10, 10, QLatin1Char('0')));
  // The header of the newest.
  EXPECT_EQ(pedido("IDCLIENTE").asInteger(), 13);
  EXPECT_EQ(pedido("CLIENTE").asString(), s("JOSÉ ÁVILA"));
  EXPECT_EQ(pedido("ID_CLASSIFICACAO").asInteger(), 6);
  EXPECT_EQ(pedido("OBSNFE_1").asString(), s("ENTREGAR NA OBRA"));
  EXPECT_EQ(pedido("CONFIRMADA").asString(), s("N"));
  EXPECT_EQ(pedido("ENTREGUE").asString(), s("N"));

  QSqlQuery itens = database().execute(
      s("select num_item, idproduto, quantidade from pedido_itens where idpedido = ? "
        "order by num_item"),
      {*novo});
  const struct {
    int numero, produto;
    double quantidade;
  } esperados[] = {{1, 100, 5}, {2, 103, 1}, {3, 101, 3}, {4, 100, 2}, {5, 101, 1}};
  for (const auto& e : esperados) {
    SCOPED_TRACE(e.numero);
    ASSERT_TRUE(itens.next());
    EXPECT_EQ(itens.value(0).toInt(), e.numero);
    EXPECT_EQ(itens.value(1).toInt(), e.produto);
    EXPECT_DOUBLE_EQ(itens.value(2).toDouble(), e.quantidade);
  }
  EXPECT_FALSE(itens.next());
  // 50 + 50 + 60 + 20 + 20 = 200; bricks 70.00 x 31.45 %, beer 80.00 x 17 %.
  EXPECT_DOUBLE_EQ(pedido("VALOR").asFloat(), 200);
  EXPECT_DOUBLE_EQ(pedido("VALOR_TOTAL").asFloat(), 200);
  EXPECT_DOUBLE_EQ(pedido("VALOR_CARGA_TRIB").asFloat(), 35.615);
  EXPECT_DOUBLE_EQ(pedido("VAL_CARGA_FED").asFloat(), 17.415);
  EXPECT_DOUBLE_EQ(pedido("VAL_CARGA_EST").asFloat(), 16.6);
  EXPECT_DOUBLE_EQ(pedido("VAL_CARGA_MUN").asFloat(), 1.6);
  // The sources are left as they were.
  for (const int id : {a, b, c}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(texto("select confirmada from pedido where id = ?", {id}), s("N"));
  }
  EXPECT_EQ(valor("select count(*) from pedido_itens where idpedido = ?", {a}).toInt(), 2);
}

TEST_F(AgrupaPedidosTest, ARefusedOrderOrAMissingProductGroupsNothing) {
  const int a = novoPedido(11, 1, 1);
  ASSERT_EQ(adiciona(100, "2"), Desfecho::concluido);
  const int b = novoPedido(12, 1, 1);
  ASSERT_EQ(adiciona(101, "1"), Desfecho::concluido);
  const int pedidos = valor("select count(*) from pedido").toInt();
  const int itens = valor("select count(*) from pedido_itens").toInt();

  EXPECT_FALSE(app::AgrupaPedidos(*dm_, dialogs_, {}).has_value());
  const auto mostrados = dialogs_.texts().size();
  EXPECT_EQ(dialogs_.texts().size(), mostrados);

  const struct {
    const char* nome;
    const char* sql;
    const char* mensagem;
  } casos[] = {
      {"finalized", "update pedido set confirmada = 'S' where id = ?", "não pode ser agrupado"},
      {"cancelled", "update pedido set confirmada = 'N', cancelado = 'S' where id = ?",
       "não pode ser agrupado"},
      {"NF-e key", "update pedido set cancelado = 'N', chave_nfe = '3524' where id = ?",
       "não pode ser agrupado"},
      {"a product gone",
       "update pedido set chave_nfe = null where id = ?; "
       "insert into pedido_itens (id, idpedido, idproduto, quantidade, valor, cancelado) "
       "values (9001, ?, 999, 1, 1, 'N')",
       " Produto nao cadastrado no sistema"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const QStringList comandos = s(caso.sql).split(s("; "));
    for (const QString& comando : comandos)
      database().execute(comando, {b});
    const int item = valor("select count(*) from pedido_itens").toInt();
    EXPECT_FALSE(app::AgrupaPedidos(*dm_, dialogs_, {b, a}).has_value());
    EXPECT_TRUE(dialogs_.texts().back().contains(s(caso.mensagem)));
    EXPECT_EQ(valor("select count(*) from pedido").toInt(), pedidos);
    EXPECT_EQ(valor("select count(*) from pedido_itens").toInt(), item);
  }
  EXPECT_EQ(dialogs_.texts()[mostrados],
            s("O pedido ") + texto("select pedido_num from pedido where id = ?", {b}) +
                s(" não pode ser agrupado. Verifique!!!"));
  EXPECT_EQ(valor("select count(*) from pedido_itens").toInt(), itens + 1);
}

}  // namespace
}  // namespace apptest
