/*
 * Answers questions about the business data, and changes some of it, by running SQL on the
 * connection in gConexao, which must be set before a routine here touches the database. A routine
 * gives its SQL text and named values to select or execute; both go through statement, which binds
 * the values, and select hands the result to Rows, where a missing row or null turns into 0 or
 * empty text. No routine here starts a transaction. gIDEmpresa narrows several stock, closing and
 * register queries to one company, while gTipoComissao and gComissaoIntegral steer the commission.
 * TotaisCaixaDia leaves its answer in two globals, and the totalizer and pump datasets are built
 * purely in memory.
 */
#include "app/routines/library_queries.h"

#include <QTime>

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"

namespace app {

double gTotalDebitoCaixa = 0;
double gTotalCreditoCaixa = 0;
// Both datasets are null until CriaCamposEncerrante and CriaCamposBomba have run, so code that
// uses them has to call those first.
std::unique_ptr<ClientDataSet> gCamposEncerrante;
std::unique_ptr<ClientDataSet> gCamposBomba;

namespace {

using Parameters = std::vector<std::pair<QString, QVariant>>;

// Turns a null gConexao into an EDatabaseError, so callers meet a missing connection through the
// same exception type as a failed statement, not as a null dereference.
Database& mainConnection() {
  if (gConexao == nullptr) throw EDatabaseError(QStringLiteral("Banco de dados não conectado"));
  return *gConexao;
}

SqlQuery statement(const QString& sql, const Parameters& parameters) {
  SqlQuery query(mainConnection(), sql);
  // Values travel as parameters and are never pasted into the SQL text, so quotes in a description
  // or a decimal separator cannot change the statement. The names are written without the colon
  // that marks them in the SQL.
  for (const auto& [name, value] : parameters)
    query.params().setValue(name, value);
  return query;
}

// The rows of a select, read by column name; a missing row or a null reads as the empty value.
class Rows {
 public:
  explicit Rows(SqlQuery::Result result) : result_(std::move(result)) {}
  bool empty() const { return result_.rows.empty(); }
  std::size_t size() const { return result_.rows.size(); }
  // Looks the column up by name on each call, ignoring case, so "QUANTIDADE" finds a column the
  // query wrote as quantidade. When two columns share a name, the leftmost wins.
  QVariant value(std::size_t row, const QString& name) const {
    // The row is checked before the name: a row past the end gives an empty value even for a
    // column that does not exist. An unknown name throws only when the row is there.
    if (row >= result_.rows.size()) return {};
    for (std::size_t i = 0; i < result_.fields.size(); ++i) {
      if (result_.fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
        return result_.rows[row][i];
      }
    }
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
  }
  QVariant first(std::size_t row = 0) const {
    return row < result_.rows.size() ? result_.rows[row].at(0) : QVariant();
  }

 private:
  SqlQuery::Result result_;
};

// The query object is a temporary that ends with this call. Rows keeps the result as its own
// member, so the rows can be read afterwards and other selects can run while they are being
// walked.
Rows select(const QString& sql, const Parameters& parameters = {}) {
  return Rows(statement(sql, parameters).open());
}

// The number of rows changed is not looked at: an update or delete that matches nothing ends
// normally, just like one that matched.
void execute(const QString& sql, const Parameters& parameters = {}) {
  statement(sql, parameters).execSql();
}

QVariant stamp(fiscal::DateTime date) {
  return toQDateTime(date);
}

// An invalid value becomes a default DateTime instead of going through toDateTime, so callers can
// pass a field straight from Rows without testing it.
fiscal::DateTime dateValue(const QVariant& value) {
  return value.isValid() ? fromQDateTime(value.toDateTime()) : fiscal::DateTime();
}

}  // namespace

// Here produto_composto.id is matched against the composite product's id, and id_produto points to
// the component. With 2 units at 3.50 and 1 unit at 4.00 the loop adds 7.00 and 4.00 and returns
// 11.00. The outer join keeps a component whose product row is gone; its price is null and adds 0.
double CustoProdutoComposto(int idProduto) {
  const Rows rows =
      select(QStringLiteral("select produto_composto.quantidade, produtos.preco_compra "
                            "from produto_composto "
                            "left outer join produtos on produto_composto.id_produto = "
                            "produtos.id "
                            "where produto_composto.id = :pID"),
             {{QStringLiteral("pID"), idProduto}});
  double total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    total += rows.value(i, QStringLiteral("QUANTIDADE")).toDouble() *
             rows.value(i, QStringLiteral("PRECO_COMPRA")).toDouble();
  }
  return total;
}

// The sum over no rows is a single null, not an empty result; it reads as 0 all the same, so an
// order without live items totals 0.
double RetornaTotalPedido(int idPedido) {
  return select(QStringLiteral("select sum(pedido_itens.valor_total) as TotalPedido "
                               "from pedido_itens "
                               "where pedido_itens.idpedido = :pIDPedido "
                               "and pedido_itens.cancelado = :pCancelado"),
                {{QStringLiteral("pIDPedido"), idPedido},
                 {QStringLiteral("pCancelado"), QStringLiteral("N")}})
      .first()
      .toDouble();
}

double EstoqueEmpresa(int idProduto) {
  return select(
             QStringLiteral("select estoque.quantidade from estoque "
                            "where estoque.idproduto = :pIDProd "
                            "and estoque.idempresa = :pIDEmpresa"),
             {{QStringLiteral("pIDProd"), idProduto}, {QStringLiteral("pIDEmpresa"), gIDEmpresa}})
      .first()
      .toDouble();
}

// Sets the quantity to the value given; it does not add to what is there, so a caller that moves
// stock works out the new balance first. It only updates: the row for the product and company has
// to exist already, which is what CriaEstoqueEmpresa provides.
bool GravaEstoqueEmpresa(int idProduto, double quantidade) {
  execute(QStringLiteral("update estoque set estoque.quantidade = :pQuant "
                         "where estoque.idproduto = :pIDProd "
                         "and estoque.idempresa = :pIDempresa"),
          {{QStringLiteral("pQuant"), quantidade},
           {QStringLiteral("pIDProd"), idProduto},
           {QStringLiteral("pIDempresa"), gIDEmpresa}});
  return true;
}

// Compares with the estoque column of produtos, not with the per-company estoque table that
// EstoqueEmpresa reads, so the two can answer differently for one product. An unknown product
// counts as 0, which is still enough for a quantity of 0.
bool EstoqueSuficiente(int idProduto, double quantidade) {
  const double estoque =
      select(QStringLiteral("select produtos.estoque from produtos where produtos.id = :pIDProd"),
             {{QStringLiteral("pIDProd"), idProduto}})
          .first()
          .toDouble();
  return estoque >= quantidade;
}

int RetornaTipoProduto(int idProduto) {
  return select(QStringLiteral("select produtos.TIPOPROD from produtos where produtos.id = :pID"),
                {{QStringLiteral("pID"), idProduto}})
      .first()
      .toInt();
}

QString RetornaDescricaoProduto(int idProduto) {
  return select(QStringLiteral("select produtos.descricao from produtos where produtos.id = :pID"),
                {{QStringLiteral("pID"), idProduto}})
      .first()
      .toString();
}

double PercentualComissaoProduto(int idProduto) {
  return select(QStringLiteral("select produtos.perc_com from produtos where produtos.id = :pID"),
                {{QStringLiteral("pID"), idProduto}})
      .first()
      .toDouble();
}

// The statement is put together from pieces, so each one has to end in a space. For a mode other
// than 0 and 1 no assignment is added, and the incomplete statement raises an error instead of
// changing a price.
void AtualizaPrecoProduto(int idProduto, int modo, fiscal::Money valor) {
  QString sql = QStringLiteral("update produtos set ");
  if (modo == 0) sql += QStringLiteral("produtos.preco_compra = :pValor ");
  if (modo == 1) sql += QStringLiteral("produtos.preco_venda = :pValor ");
  sql += QStringLiteral("where produtos.id = :pID");
  execute(sql, {{QStringLiteral("pValor"), valor.toDouble()}, {QStringLiteral("pID"), idProduto}});
}

int ProximoNumeroTamanho() {
  return select(
             QStringLiteral("select coalesce(max(p.numero),0)+1 as numero from produto_tamanho p"))
      .first()
      .toInt();
}

// Can be run again without harm to existing balances: products that already have a row for the
// company are passed over, and only the gaps are filled.
bool CriaEstoqueEmpresa(int idProduto, int idEmpresa, double quantidade) {
  QString sql = QStringLiteral("select produtos.id,produtos.estoque from produtos");
  Parameters parameters;
  // Without this filter the select covers the whole produtos table, which is how an id of 0 or
  // less comes to mean every product.
  if (idProduto > 0) {
    sql += QStringLiteral(" where produtos.id = :pIDProd");
    parameters.emplace_back(QStringLiteral("pIDProd"), idProduto);
  }
  const Rows produtos = select(sql, parameters);
  for (std::size_t i = 0; i < produtos.size(); ++i) {
    const int id = produtos.value(i, QStringLiteral("ID")).toInt();
    const Rows existente =
        select(QStringLiteral("select * from estoque "
                              "where estoque.idproduto = :pIDProd "
                              "and estoque.idempresa = :pIDEmpresa"),
               {{QStringLiteral("pIDProd"), id}, {QStringLiteral("pIDEmpresa"), idEmpresa}});
    // An existing row keeps its quantity, even when the caller passed a different one in
    // `quantidade`.
    if (!existente.empty()) continue;
    // The cast to an integer cuts the fraction off towards zero: a product stock of 12.7 starts
    // the row at 12. A positive `quantidade` is taken as it is, so 12.7 passed by the caller stays
    // 12.7.
    const double inicial = quantidade > 0
                               ? quantidade
                               : static_cast<double>(static_cast<long long>(
                                     produtos.value(i, QStringLiteral("ESTOQUE")).toDouble()));
    // ESTOQUE_DIA is required: a new row starts with no stock of the day.
    execute(QStringLiteral("insert into estoque(id,idempresa,idproduto,quantidade,estoque_dia) "
                           "values(gen_id(estoque_id,1),:pIDEmpresa,:pidProd,:pQuant,0)"),
            {{QStringLiteral("pIDEmpresa"), idEmpresa},
             {QStringLiteral("pidProd"), id},
             {QStringLiteral("pQuant"), inicial}});
  }
  return true;
}

void InsereProdutoAliquota(int idProduto, const QString& uf, const QString& cst,
                           const QString& cfop, double aliquota, double reducaoBase,
                           const QString& csosn) {
  // The key is drawn from the generator inside the insert itself, so the caller neither supplies
  // an id nor learns which one was used.
  execute(QStringLiteral("insert into produto_aliquota "
                         "(id, idproduto, uf, cst, cfop, aliquota, reducao_base, csosn) "
                         "values (gen_id(produto_aliquota_id,1), :idproduto, :uf, :cst, :cfop, "
                         ":aliquota, :reducao_base, :csosn)"),
          {{QStringLiteral("idproduto"), idProduto},
           {QStringLiteral("uf"), uf},
           {QStringLiteral("cst"), cst},
           {QStringLiteral("cfop"), cfop},
           {QStringLiteral("aliquota"), aliquota},
           {QStringLiteral("reducao_base"), reducaoBase},
           {QStringLiteral("csosn"), csosn}});
}

// Only refreshes a product and supplier pair that is already on file; it does not create the link
// between them.
void AtualizaCompraFornecedor(int idProduto, int idFornecedor, fiscal::DateTime data,
                              fiscal::Money valor) {
  execute(QStringLiteral("update produto_fornecedor "
                         "set produto_fornecedor.valor_compra = :pValor, "
                         "produto_fornecedor.data_ultcompra = :pData "
                         "where produto_fornecedor.idproduto = :pIDProd "
                         "and produto_fornecedor.idfornecedor = :pIDFor"),
          {{QStringLiteral("pValor"), valor.toDouble()},
           {QStringLiteral("pData"), stamp(data)},
           {QStringLiteral("pIDProd"), idProduto},
           {QStringLiteral("pIDFor"), idFornecedor}});
}

// A month counts as closed as soon as a row for it exists in fechamento_est; the contents of that
// row are not read. The month is bound as two-digit text and the year as plain text, so a date in
// March 2024 looks for "03" and "2024". Dropping the zero padding would search for "3" instead.
bool MesFechado(fiscal::DateTime data) {
  const auto parts = data.parts();
  return !select(QStringLiteral("select * from fechamento_est "
                                "where fechamento_est.mes = :pMes "
                                "and fechamento_est.ano = :pAno "
                                "and fechamento_est.idempresa = :pIDEmpresa"),
                 {{QStringLiteral("pMes"), QStringLiteral("%1").arg(static_cast<int>(parts.month),
                                                                    2, 10, QLatin1Char('0'))},
                  {QStringLiteral("pAno"), QString::number(parts.year)},
                  {QStringLiteral("pIDEmpresa"), gIDEmpresa}})
              .empty();
}

void ExcluiComposicaoItem(int idPedido, int idItemPedido) {
  execute(QStringLiteral("delete from pedido_composicao_item "
                         "where pedido_composicao_item.id_pedido = :pIDPed "
                         "and pedido_composicao_item.id_itempedido = :pIDIten"),
          {{QStringLiteral("pIDPed"), idPedido}, {QStringLiteral("pIDIten"), idItemPedido}});
}

bool ExisteNumeroPedido(const QString& numero) {
  return !select(QStringLiteral("select pedido.pedido_num from pedido "
                                "where pedido.pedido_num = :pNumPed"),
                 {{QStringLiteral("pNumPed"), numero}})
              .empty();
}

bool ContasPedidoMovimentadas(int idPedido) {
  const Rows contas = select(QStringLiteral("select * from contas where contas.idpedido = :pID"),
                             {{QStringLiteral("pID"), idPedido}});
  for (std::size_t i = 0; i < contas.size(); ++i) {
    // One account above 0 settles the answer, so the walk stops there. A null STATUS reads as 0
    // and does not count.
    if (contas.value(i, QStringLiteral("STATUS")).toInt() > 0) return true;
  }
  return false;
}

bool ContasPedidoQuitadas(int idPedido) {
  return select(QStringLiteral("select count(contas.idpedido) as Contas from contas "
                               "where contas.idpedido =:pIDPed "
                               "and (contas.data_quit is not null or contas.data_quit <> 0) "
                               "and (contas.status = 1 or contas.status = 2)"),
                {{QStringLiteral("pIDPed"), idPedido}})
             .first()
             .toInt() > 0;
}

bool ExcluiContas(int modo, int id) {
  // The check has to come before the statement is chosen, because the choice below treats
  // everything except 0 as the service order: without it, mode 7 would delete by contas.idos.
  if (modo != 0 && modo != 1) throw EDatabaseError(QStringLiteral("Parameter 'pID' not found"));
  execute(modo == 0 ? QStringLiteral("delete from contas where contas.idpedido = :pID")
                    : QStringLiteral("delete from contas where contas.idos = :pID"),
          {{QStringLiteral("pID"), id}});
  return true;
}

int ContaPagamentosVinculados(int idPedido) {
  return select(QStringLiteral("select count(p.id) from pedido_formapag p "
                               "where p.idpedido = :pID "
                               "and (p.tipo_documento = 1 or p.tipo_documento = 2) "
                               "and p.VINCULAR = :pVincular"),
                {{QStringLiteral("pID"), idPedido},
                 {QStringLiteral("pVincular"), QStringLiteral("S")}})
      .first()
      .toInt();
}

// Walks the rows in the order the select returns them, moving on while a row's upper limit is
// below `valor`. With limits 100, 200 and 300, a value of 150 passes the first row and stops on
// the second; exactly 200 also stops on the second, since the comparison is strict.
double PercentualTabelaComissao(int idProduto, fiscal::Money valor) {
  const Rows faixas = select(QStringLiteral("select * from tabela_comissao "
                                            "where tabela_comissao.idproduto = :pIDProd"),
                             {{QStringLiteral("pIDProd"), idProduto}});
  if (faixas.empty()) return 0;
  std::size_t row = 0;
  // Testing row + 1 keeps the walk from leaving the last row: with limits 100, 200 and 300, a
  // value of 500 ends on the third row and takes its rate. Both sides are compared as Money, not
  // as raw doubles.
  while (row + 1 < faixas.size() &&
         fiscal::Money::fromDouble(faixas.value(row, QStringLiteral("FAIXA_FIM")).toDouble()) <
             valor) {
    ++row;
  }
  return faixas.value(row, QStringLiteral("COMISSAO")).toDouble();
}

// Works in two ways. Type 0 applies the seller's own rate to the order's total once; types 1 and 2
// find a rate for each item that is not cancelled and add up the results. With any other type the
// rate stays 0, and so does the commission.
fiscal::Money CalculaComissaoPedido(int idPedido) {
  const Rows pedido = select(QStringLiteral("select * from pedido where pedido.id = :pID"),
                             {{QStringLiteral("pID"), idPedido}});
  if (pedido.empty()) return fiscal::Money();
  if (gTipoComissao == 0) {
    // An order whose seller is not found gives an empty result here; the rate then reads as 0 and
    // the commission is zero, without an error.
    const Rows vendedor =
        select(QStringLiteral("select * from funcionario where funcionario.id = :pIDFunc"),
               {{QStringLiteral("pIDFunc"), pedido.value(0, QStringLiteral("ID_VENDEDOR"))}});
    const fiscal::DateTime data = dateValue(pedido.value(0, QStringLiteral("DATA_PEDIDO")));
    // dayOfWeek: 1 = Sunday; the flags run from Monday to Sunday.
    const auto dia = static_cast<std::size_t>((data.dayOfWeek() + 5) % 7);
    double taxa = vendedor.value(0, QStringLiteral("PERC_COMISSAO")).toDouble();
    // A day whose flag is off pays half the rate. An order of 200.00 with a rate of 5 gives 10.00
    // on a full day and 200 * 2.5 / 100 = 5.00 on the others.
    if (!gComissaoIntegral.at(dia)) taxa /= 2;
    return fiscal::Money::fromDouble(pedido.value(0, QStringLiteral("VALOR_TOTAL")).toDouble() *
                                     taxa / 100);
  }
  const Rows itens = select(
      QStringLiteral("select * from pedido_itens "
                     "where pedido_itens.idpedido = :pIDPed "
                     "and pedido_itens.cancelado = :pCancelado"),
      {{QStringLiteral("pIDPed"), idPedido}, {QStringLiteral("pCancelado"), QStringLiteral("N")}});
  fiscal::Money total;
  double taxa = 0;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    const int produto = itens.value(i, QStringLiteral("IDPRODUTO")).toInt();
    if (gTipoComissao == 1) {
      taxa = PercentualComissaoProduto(produto);
    } else if (gTipoComissao == 2) {
      // The band is picked by the item's VALOR, but the percentage is then applied to its
      // VALOR_TOTAL. An item with VALOR 150 and VALOR_TOTAL 300 in a band of 2 percent earns 6.00.
      taxa = PercentualTabelaComissao(
          produto, fiscal::Money::fromDouble(itens.value(i, QStringLiteral("VALOR")).toDouble()));
    }
    // Each item's commission becomes Money before it is added, so the total is the sum of the item
    // amounts and not one conversion made at the end.
    total += fiscal::Money::fromDouble(itens.value(i, QStringLiteral("VALOR_TOTAL")).toDouble() *
                                       taxa / 100);
  }
  return total;
}

void TotaisCaixaDia(fiscal::DateTime data) {
  // Both totals are cleared first because the grouped select returns no row for a kind without
  // movements; otherwise such a day would keep the figure of the previous call. If the select
  // throws, both are left at 0.
  gTotalDebitoCaixa = 0;
  gTotalCreditoCaixa = 0;
  // Movements carry their time of day: the day runs from its 00:00 up to the next day's.
  const Rows totais =
      select(QStringLiteral("select caixa_mov.dc,sum(caixa_mov.valor) "
                            "from caixa_mov where caixa_mov.data_mov >= :pDia "
                            "and caixa_mov.data_mov < :pDiaSeguinte "
                            "group by caixa_mov.dc"),
             {{QStringLiteral("pDia"), stamp(data.datePart())},
              {QStringLiteral("pDiaSeguinte"), stamp(data.datePart().plusDays(1))}});
  for (std::size_t i = 0; i < totais.size(); ++i) {
    const QString dc = totais.value(i, QStringLiteral("DC")).toString();
    // The sum has no alias in the select, so it is read under the name the database gives it, SUM.
    // Adding an alias there means changing the name here, or Rows::value throws.
    const double soma = totais.value(i, QStringLiteral("SUM")).toDouble();
    if (dc == QStringLiteral("D")) gTotalDebitoCaixa = soma;
    if (dc == QStringLiteral("C")) gTotalCreditoCaixa = soma;
  }
}

// The times are stored as date values and added as day numbers, so the result is in days; a caller
// that wants hours multiplies it by 24.
double HorasOS(int idOS) {
  const Rows horas = select(
      QStringLiteral("select os_horas.tempo_gasto from os_horas where os_horas.id_os = :pID"),
      {{QStringLiteral("pID"), idOS}});
  double total = 0;
  for (std::size_t i = 0; i < horas.size(); ++i)
    total += dateValue(horas.first(i)).dayNumber();
  return total;
}

// The texts are put together with nothing between them, in the order the rows arrive; a separator
// has to be part of the stored text.
QString ServicosRealizadosOS(int idOS) {
  const Rows servicos =
      select(QStringLiteral("select os_horas.realizado from os_horas where os_horas.id_os = :pID"),
             {{QStringLiteral("pID"), idOS}});
  QString texto;
  for (std::size_t i = 0; i < servicos.size(); ++i)
    texto += servicos.first(i).toString();
  return texto;
}

QString NumeroMesa(int idMesaAberta) {
  return select(QStringLiteral("select m.numero_mesa from mesas_abertas m where m.id = :pID"),
                {{QStringLiteral("pID"), idMesaAberta}})
      .first()
      .toString();
}

void AtualizaStatusMesa(int idMesaAberta, int status) {
  execute(QStringLiteral("update mesas_abertas set mesas_abertas.STATUS = :pStatus "
                         "where mesas_abertas.id = :pID"),
          {{QStringLiteral("pStatus"), status}, {QStringLiteral("pID"), idMesaAberta}});
}

void FaixaNumOrdemRegistro61(fiscal::DateTime data, QString& primeiro, QString& ultimo) {
  const Rows ordens = select(QStringLiteral("select registro61.num_ordem from registro61 "
                                            "where registro61.data_emissao >= :pDia "
                                            "and registro61.data_emissao < :pDiaSeguinte "
                                            "and registro61.idempresa = :pIDEmpresa"),
                             {{QStringLiteral("pDia"), stamp(data.datePart())},
                              {QStringLiteral("pDiaSeguinte"), stamp(data.datePart().plusDays(1))},
                              {QStringLiteral("pIDEmpresa"), gIDEmpresa}});
  // By the number's value ("9" before "10"): digits without their leading zeros compare by
  // length first; a number that is not all digits comes after the numbers, by its text.
  const auto chave = [](const QString& numero) {
    const QString aparado = numero.trimmed();
    // A blank number is not numeric, so it sorts behind the real numbers instead of passing for
    // the lowest one.
    bool numerico = !aparado.isEmpty();
    for (const QChar c : aparado)
      numerico = numerico && c >= u'0' && c <= u'9';
    QString valor = aparado;
    // Stops at one character, so "000" becomes "0" and not an empty text.
    while (numerico && valor.size() > 1 && valor.front() == u'0')
      valor.remove(0, 1);
    // "007" gives (false, 1, "7") and "10" gives (false, 2, "10"), so 7 comes first although its
    // text is longer. false sorts before true, which puts "A1" after both. The trimmed text closes
    // the key, so "7" and "007", equal in value, still have a fixed order.
    return std::make_tuple(!numerico, valor.size(), valor, aparado);
  };
  std::vector<QString> numeros;
  for (std::size_t i = 0; i < ordens.size(); ++i)
    numeros.push_back(ordens.first(i).toString());
  std::sort(numeros.begin(), numeros.end(),
            [&](const QString& a, const QString& b) { return chave(a) < chave(b); });
  // The callers get the number as it is stored, with its leading zeros; the key serves only for
  // sorting. Both outputs are assigned on an empty day too, so no earlier content survives in
  // them.
  primeiro = numeros.empty() ? QString() : numeros.front();
  ultimo = numeros.empty() ? QString() : numeros.back();
}

// The joins go from the nozzle to its tank, from the tank to the product it holds, and from the
// product to its stock. A nozzle without a tank, or a tank without a product in estoque, breaks
// the chain and reads as 0.
double EstoqueBico(const QString& bico) {
  return select(QStringLiteral("select estoque.quantidade "
                               "from estoque,tanques_abastec,bicos_abastec "
                               "where estoque.idproduto = tanques_abastec.id_produto "
                               "and tanques_abastec.id = bicos_abastec.id_tanque "
                               "and bicos_abastec.bico_concentrador = :pNumBico"),
                {{QStringLiteral("pNumBico"), bico}})
      .first()
      .toDouble();
}

QString BicoDoProduto(int idProduto) {
  return select(QStringLiteral("select b.bico_concentrador "
                               "from tanques_abastec t,bicos_abastec b "
                               "where b.id_tanque = t.id and t.id_produto = :pIDProd"),
                {{QStringLiteral("pIDProd"), idProduto}})
      .first()
      .toString();
}

int QuantidadeBicos() {
  return select(QStringLiteral("select count(x.id) from bicos_abastec x")).first().toInt();
}

bool ExisteBico(const QString& bico) {
  return !select(QStringLiteral("select x.id from bicos_abastec x "
                                "where x.bico_concentrador = :pBico"),
                 {{QStringLiteral("pBico"), bico}})
              .empty();
}

bool ExisteBomba(int numero) {
  return !select(
              QStringLiteral("select x.id from bombas_abastec x where x.bomba_numero = :pNumero"),
              {{QStringLiteral("pNumero"), numero}})
              .empty();
}

bool ExisteTanque(int numero) {
  return !select(QStringLiteral("select x.id from tanques_abastec x "
                                "where x.tanque_numero = :pNumero"),
                 {{QStringLiteral("pNumero"), numero}})
              .empty();
}

namespace {

// Shared body of the two litre totals. `horaCondicao` and `hora` belong together: the condition
// names :pHora, and the value is bound only when `hora` is valid, so a caller passes both or
// neither. The time of day in `data` is dropped before the comparison.
double litros(const QString& bico, int idProduto, int status, fiscal::DateTime data,
              const QString& flag, const QString& horaCondicao, const QVariant& hora) {
  QString sql = QStringLiteral("select coalesce(sum(a.litros),0) as quant from abastecimentos a ");
  // Only the exact text "N" limits the sum to the one date; every other flag, an empty one
  // included, takes the date and all later ones. The pieces that follow rely on the space at the
  // end.
  sql += flag == QStringLiteral("N") ? QStringLiteral("where a.data_abast = :pData ")
                                     : QStringLiteral("where a.data_abast >= :pData ");
  sql += horaCondicao;
  sql += QStringLiteral(
      "and a.num_bico = :pBico and a.idproduto = :pIdProd "
      "and a.status_abastec = :pStatus");
  Parameters parameters{{QStringLiteral("pData"), stamp(data.datePart())},
                        {QStringLiteral("pBico"), bico},
                        {QStringLiteral("pIdProd"), idProduto},
                        {QStringLiteral("pStatus"), status}};
  if (hora.isValid()) parameters.emplace_back(QStringLiteral("pHora"), hora);
  return select(sql, parameters).first().toDouble();
}

}  // namespace

double LitrosAbastecidos(const QString& bico, int idProduto, int status, fiscal::DateTime data,
                         const QString& flag) {
  // The empty condition and the invalid QVariant leave the time of day out of the query
  // altogether.
  return litros(bico, idProduto, status, data, flag, {}, {});
}

// Uses only the time part of `hora`, down to the second; its date is ignored. Both directions
// include the exact time, so a fuelling at 14:00:00 counts with `hora` at 14:00:00 in either mode,
// and adding the two results would count it twice.
double LitrosAbastecidosHora(const QString& bico, int idProduto, int status, fiscal::DateTime data,
                             const QString& flag, fiscal::DateTime hora, int modo) {
  const auto parts = hora.parts();
  const QTime horaDoDia(parts.hour, parts.minute, parts.second);
  return litros(bico, idProduto, status, data, flag,
                modo == 1 ? QStringLiteral("and cast(a.hora_abastec as time) >= :pHora ")
                          : QStringLiteral("and cast(a.hora_abastec as time) <= :pHora "),
                horaDoDia);
}

// Takes the nozzle's record id, unlike EstoqueBico and ExisteBico, which match its
// bico_concentrador text.
double SomaVespebBico(int idBico, fiscal::DateTime data) {
  return select(
             QStringLiteral("select coalesce(sum(p.vespeb),0) as quant from placas_abastec p "
                            "where p.data = :pData and p.id_bico = :pBico"),
             {{QStringLiteral("pData"), stamp(data.datePart())}, {QStringLiteral("pBico"), idBico}})
      .first()
      .toDouble();
}

// The joins are inner ones, so items without a tank, pump, nozzle or fuelling record drop out, and
// that is how other goods on the order are left aside. Grouped, items running 100 to 150 and 150
// to 180 on one nozzle become a single row with EI 100 and EF 180. As automatico is part of the
// grouping, a nozzle with two different values of it gives two rows.
void CarregaEncerrantesPedido(ClientDataSet& encerrantes, int idPedido, bool agrupado) {
  const QString sql =
      agrupado ? QStringLiteral(
                     "select t.tanque_numero,bo.bomba_numero, bi.bico_concentrador,"
                     "a.automatico, min(i.ei) as ei,max(i.ef) as ef "
                     "from pedido_itens i, tanques_abastec t, bombas_abastec bo, "
                     "bicos_abastec bi, abastecimentos a "
                     "where t.id = i.id_tanque and bo.id = i.id_bomba and bi.id = i.id_bico "
                     "and i.idpedido = :pID and a.id = i.id_abastecimento "
                     "group by t.tanque_numero,bo.bomba_numero, bi.bico_concentrador,"
                     "a.automatico")
               : QStringLiteral(
                     "select t.tanque_numero,bo.bomba_numero, "
                     "bi.bico_concentrador,i.ei,i.ef,a.automatico "
                     "from pedido_itens i, tanques_abastec t, bombas_abastec bo, "
                     "bicos_abastec bi, abastecimentos a "
                     "where t.id = i.id_tanque and bo.id = i.id_bomba and bi.id = i.id_bico "
                     "and i.idpedido = :pID and a.id = i.id_abastecimento");
  const Rows rows = select(sql, {{QStringLiteral("pID"), idPedido}});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // `encerrantes` has to be open with its fields in place. Each row is opened here, filled and
    // closed by post; rows already in the dataset stay, so a caller that wants only this order
    // empties it first.
    encerrantes.append();
    encerrantes.fieldByName(QStringLiteral("Tanque"))
        .setValue(rows.value(i, QStringLiteral("TANQUE_NUMERO")));
    encerrantes.fieldByName(QStringLiteral("Bomba"))
        .setValue(rows.value(i, QStringLiteral("BOMBA_NUMERO")));
    encerrantes.fieldByName(QStringLiteral("Bico"))
        .setValue(rows.value(i, QStringLiteral("BICO_CONCENTRADOR")));
    encerrantes.fieldByName(QStringLiteral("EI")).setValue(rows.value(i, QStringLiteral("EI")));
    encerrantes.fieldByName(QStringLiteral("EF")).setValue(rows.value(i, QStringLiteral("EF")));
    encerrantes.fieldByName(QStringLiteral("AUTO"))
        .setValue(rows.value(i, QStringLiteral("AUTOMATICO")));
    encerrantes.post();
  }
}

// Replaces the dataset instead of clearing it: the previous object and its rows are destroyed, and
// a pointer or reference kept to it no longer holds. The fields are declared before createDataSet,
// which builds the dataset from them, and they match the ones CarregaEncerrantesPedido fills.
void CriaCamposEncerrante() {
  gCamposEncerrante = std::make_unique<ClientDataSet>();
  gCamposEncerrante->addFieldDef(QStringLiteral("TANQUE"), TFieldType::ftInteger);
  gCamposEncerrante->addFieldDef(QStringLiteral("BOMBA"), TFieldType::ftInteger);
  gCamposEncerrante->addFieldDef(QStringLiteral("BICO"), TFieldType::ftString, 2);
  gCamposEncerrante->addFieldDef(QStringLiteral("EI"), TFieldType::ftFloat);
  gCamposEncerrante->addFieldDef(QStringLiteral("EF"), TFieldType::ftFloat);
  gCamposEncerrante->addFieldDef(QStringLiteral("AUTO"), TFieldType::ftString, 1);
  gCamposEncerrante->createDataSet();
}

// Works like CriaCamposEncerrante, with the tank, pump and nozzle columns but no readings; a
// second call also discards the earlier list.
void CriaCamposBomba() {
  gCamposBomba = std::make_unique<ClientDataSet>();
  gCamposBomba->addFieldDef(QStringLiteral("TANQUE"), TFieldType::ftInteger);
  gCamposBomba->addFieldDef(QStringLiteral("BOMBA"), TFieldType::ftInteger);
  gCamposBomba->addFieldDef(QStringLiteral("BICO"), TFieldType::ftString, 2);
  gCamposBomba->createDataSet();
}

}  // namespace app
