#include "app/pedidos/totais_pedido.h"

#include <QSqlQuery>

#include "app/routines/devolucao.h"
#include "app/routines/impostos_do_item.h"
#include "app/routines/library_queries.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

fiscal::Money money(const Field& field) {
  return fiscal::Money::fromDouble(field.asFloat());
}

fiscal::Money money(const QVariant& value) {
  return fiscal::Money::fromDouble(value.toDouble());
}

}  // namespace

CargaTributaria CargaTributariaPedido(Database& database, int idPedido) {
  // What the consumer pays for each item (Lei 12.741/2012 art. 1): its value less its discount
  // and its shares of the order's discount, plus its surcharge and its share of the order's
  // other charges. Freight and insurance are no price of the goods and stay out.
  QSqlQuery query = database.execute(
      q("select i.quantidade, i.valor, i.desconto, i.acrescimo, "
        "n.aliq_nacional, n.aliq_estadual, n.aliq_municipal, "
        "i.desconto_total, i.rateio_desconto, i.rateio_outros "
        "from pedido_itens i "
        "left join produtos p on p.id = i.idproduto "
        "left join ncm n on n.codigo = p.codigo_ncm and n.excecao = coalesce(p.excecao_ncm, 0) "
        "where i.idpedido = :pID and i.cancelado = :pCancelado order by i.id"),
      {idPedido, q("N")});
  CargaTributaria carga;
  while (query.next()) {
    const fiscal::Money base = (money(query.value(1)).times(query.value(0).toDouble()) -
                                money(query.value(2)) + money(query.value(3)))
                                   .truncated(2) -
                               money(query.value(7)).rounded(2) -
                               valorDoTexto(query.value(8).toString()) +
                               valorDoTexto(query.value(9).toString());
    const fiscal::Money federal = base.times(query.value(4).toDouble() / 100);
    const fiscal::Money estadual = base.times(query.value(5).toDouble() / 100);
    const fiscal::Money municipal = base.times(query.value(6).toDouble() / 100);
    carga.federal += federal;
    carga.estadual += estadual;
    carga.municipal += municipal;
    carga.total += federal + estadual + municipal;
  }
  return carga;
}

namespace {

bool vendaNFe(ClientDataSet& pedidos) {
  return vendaPorNFe(pedidos.fieldByName(q("TIPO_PEDIDO")).asInteger(),
                     pedidos.fieldByName(q("MODELO")).asString());
}

// The order's freight and insurance with what its items' taxes add (`impostos`).
fiscal::Money encargos(ClientDataSet& pedidos, fiscal::Money impostos) {
  return money(pedidos.fieldByName(q("VALOR_FRETE"))) +
         money(pedidos.fieldByName(q("VALOR_SEGURO"))) + impostos;
}

// What an item's taxes add to its note's total (vNF): its ST, IPI and ST fund (`fcpSt`, a decimal
// text), less the ICMS given up (`desonerado`, a decimal text) where the reason of the
// desoneration `motivo` takes it off the price.
fiscal::Money impostosDaNotaNoItem(fiscal::Money st, fiscal::Money ipi, const QString& fcpSt,
                                   const QString& desonerado, const QString& motivo) {
  fiscal::Money impostos = st + ipi + valorDoTexto(fcpSt);
  if (desoneracaoDeduzDoPreco(motivo)) impostos -= valorDoTexto(desonerado);
  return impostos;
}

void recalculaTotal(ClientDataSet& pedidos, fiscal::Money encargosDaNota) {
  const auto field = [&](const char* name) -> Field& { return pedidos.fieldByName(q(name)); };
  pedidos.edit();
  field("VALOR_TOTAL")
      .setAsMoney(money(field("VALOR")) + money(field("OUTRAS_DESPESAS")) +
                  money(field("ACRESCIMO")) - money(field("DESCONTO")) + encargosDaNota);
}

// An item of the order as its note's total reads it.
struct LinhaDoPedido {
  ItemDaDevolucao item;
  fiscal::Money st;
  fiscal::Money ipi;
  QString fcpSt;       // a decimal text
  QString desonerado;  // a decimal text
  QString motivo;
};

std::vector<ItemDaDevolucao> itensDe(const std::vector<LinhaDoPedido>& linhas) {
  std::vector<ItemDaDevolucao> itens;
  for (const LinhaDoPedido& linha : linhas)
    itens.push_back(linha.item);
  return itens;
}

// What the items' taxes add to the note's total. A return to the supplier of a purchase stored
// here carries the purchase's ST and IPI, as its note takes them (ImpostosDaDevolucaoDeCompra),
// in place of the items'.
fiscal::Money impostosDasLinhas(ClientDataSet& pedidos, Database* database,
                                const std::vector<LinhaDoPedido>& linhas) {
  std::optional<std::vector<ImpostosDaCompraNaNota>> daCompra;
  if (database != nullptr) {
    daCompra =
        ImpostosDaDevolucaoDeCompra(*database, pedidos.fieldByName(q("IDEMPRESA")).asInteger(),
                                    pedidos.fieldByName(q("ID")).asInteger(), itensDe(linhas));
  }
  fiscal::Money impostos;
  for (std::size_t i = 0; i < linhas.size(); ++i) {
    const LinhaDoPedido& linha = linhas[i];
    impostos += impostosDaNotaNoItem(daCompra ? (*daCompra)[i].st : linha.st,
                                     daCompra ? (*daCompra)[i].ipiDevolvido : linha.ipi,
                                     linha.fcpSt, linha.desonerado, linha.motivo);
  }
  return impostos;
}

// The order's items not cancelled, by IX_PEDIDO_ITENS_IDPEDIDO, in the note's order.
std::vector<LinhaDoPedido> linhasGravadas(Database& database, int idPedido) {
  QSqlQuery query = database.execute(
      q("select i.idproduto, i.quantidade, i.cfop, i.valor_icms_st, i.valor_ipi, i.valor_fcp_st, "
        "i.valor_icms_deson, i.mot_des_icms from pedido_itens i where i.idpedido = :pID and "
        "i.cancelado = :pCancelado order by i.id"),
      {idPedido, q("N")});
  std::vector<LinhaDoPedido> linhas;
  while (query.next()) {
    linhas.push_back({{query.value(0).toString().toStdString(), money(query.value(1)),
                       query.value(2).toString()},
                      money(query.value(3)),
                      money(query.value(4)),
                      query.value(5).toString(),
                      query.value(6).toString(),
                      query.value(7).toString()});
  }
  return linhas;
}

// The same from `itens` as they are held, saved or not.
std::vector<LinhaDoPedido> linhasDe(ClientDataSet& itens) {
  std::vector<LinhaDoPedido> linhas;
  if (!itens.active()) return linhas;
  const auto coluna = [&](const char* name) { return itens.fieldByName(q(name)).columnIndex(); };
  const int cancelado = coluna("CANCELADO");
  const int produto = coluna("IDPRODUTO");
  const int quantidade = coluna("QUANTIDADE");
  const int cfop = coluna("CFOP");
  const int st = coluna("VALOR_ICMS_ST");
  const int ipi = coluna("VALOR_IPI");
  const int fcpSt = coluna("VALOR_FCP_ST");           // a text column
  const int desonerado = coluna("VALOR_ICMS_DESON");  // a text column
  const int motivo = coluna("MOT_DES_ICMS");
  for (int linha = 0; linha < itens.recordCount(); ++linha) {
    if (itens.valueAt(linha, cancelado).toString() == QLatin1String("S")) continue;
    linhas.push_back(
        {{itens.valueAt(linha, produto).toString().toStdString(),
          money(itens.valueAt(linha, quantidade)), itens.valueAt(linha, cfop).toString()},
         money(itens.valueAt(linha, st)),
         money(itens.valueAt(linha, ipi)),
         itens.valueAt(linha, fcpSt).toString(),
         itens.valueAt(linha, desonerado).toString(),
         itens.valueAt(linha, motivo).toString()});
  }
  return linhas;
}

}  // namespace

fiscal::Money EncargosDaNota(Database& database, ClientDataSet& pedidos) {
  if (!vendaNFe(pedidos)) return {};
  return encargos(pedidos, impostosDasLinhas(
                               pedidos, &database,
                               linhasGravadas(database, pedidos.fieldByName(q("ID")).asInteger())));
}

fiscal::Money EncargosDaNota(ClientDataSet& pedidos, ClientDataSet& itens) {
  if (!vendaNFe(pedidos)) return {};
  return encargos(pedidos, impostosDasLinhas(pedidos, nullptr, linhasDe(itens)));
}

namespace {

// VALOR_TOTAL of a customer's return of an NF-e order := its note's total (TotalDaDevolucao), in
// edit mode; false, untouched, for another order.
bool totalDaDevolucao(ClientDataSet& pedidos, Database& database,
                      const std::vector<ItemDaDevolucao>& itens) {
  if (!vendaNFe(pedidos)) return false;
  const std::optional<fiscal::Money> total =
      TotalDaDevolucao(database, pedidos.fieldByName(q("ID")).asInteger(), itens);
  if (!total) return false;
  pedidos.edit();
  pedidos.fieldByName(q("VALOR_TOTAL")).setAsMoney(*total);
  return true;
}

}  // namespace

void RecalculaTotalPedido(ClientDataSet& pedidos, Database& database) {
  const std::vector<LinhaDoPedido> linhas =
      linhasGravadas(database, pedidos.fieldByName(q("ID")).asInteger());
  if (totalDaDevolucao(pedidos, database, itensDe(linhas))) return;
  recalculaTotal(pedidos, vendaNFe(pedidos)
                              ? encargos(pedidos, impostosDasLinhas(pedidos, &database, linhas))
                              : fiscal::Money());
}

void RecalculaTotalPedido(ClientDataSet& pedidos, ClientDataSet& itens) {
  recalculaTotal(pedidos, EncargosDaNota(pedidos, itens));
}

void RecalculaTotalPedido(ClientDataSet& pedidos, ClientDataSet& itens, Database& database) {
  const std::vector<LinhaDoPedido> linhas = linhasDe(itens);
  if (totalDaDevolucao(pedidos, database, itensDe(linhas))) return;
  recalculaTotal(pedidos, vendaNFe(pedidos)
                              ? encargos(pedidos, impostosDasLinhas(pedidos, &database, linhas))
                              : fiscal::Money());
}

void RecalculaTotaisPedido(TDmTorvane& dm, Database& database) {
  ClientDataSet& pedidos = dm.CdsPedidos;
  const auto field = [&](const char* name) -> Field& { return pedidos.fieldByName(q(name)); };
  const int id = field("ID").asInteger();
  const CargaTributaria carga = CargaTributariaPedido(database, id);
  pedidos.edit();
  field("VALOR").setAsMoney(fiscal::Money::fromDouble(RetornaTotalPedido(id)));
  field("VALOR_CARGA_TRIB").setAsMoney(carga.total);
  field("VAL_CARGA_FED").setAsMoney(carga.federal);
  field("VAL_CARGA_EST").setAsMoney(carga.estadual);
  field("VAL_CARGA_MUN").setAsMoney(carga.municipal);
  RecalculaTotalPedido(pedidos, database);
}

}  // namespace app
