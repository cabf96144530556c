#include "fiscalfiles/tests/mes_fiscal_datas.h"

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <vector>

namespace fiscaltest {

namespace {

// The first order the query `sql` gives, 0 when none.
int PrimeiroPedido(app::Database& banco, const char* sql) {
  QSqlQuery consulta = banco.execute(QString::fromUtf8(sql));
  return consulta.next() ? consulta.value(0).toInt() : 0;
}

}  // namespace

void GeraNotasNaViradaDoMes(app::Database& banco) {
  app::Transaction transacao(banco);
  const auto executa = [&banco](const char* sql, const std::vector<QVariant>& valores = {}) {
    banco.execute(QString::fromUtf8(sql), valores);
  };
  // The month's last authorised NF-e, emitted at 23:59 of 31/03 and authorised after midnight.
  if (const int ultima =
          PrimeiroPedido(banco,
                         "select first 1 p.id from pedido p where p.status_nfe = '100' and "
                         "p.cancelado = 'N' and p.modelo = '55' and char_length(p.chave_nfe) = 44 "
                         "order by p.data_entrega desc, p.id desc")) {
    executa(
        "insert into nfe_xml (chave_nfe, arquivo_xml) select 'NFe' || p.chave_nfe, "
        "'<NFe><infNFe><ide><dhEmi>2026-03-31T23:59:00-03:00</dhEmi></ide></infNFe></NFe>' "
        "from pedido p where p.id = ?",
        {ultima});
    executa("update pedido set data_entrega = '2026-04-01 00:04' where id = ?", {ultima});
  }
  // A cancellation recorded by a query: the status says so, the order was never flagged.
  executa(
      "update pedido set cancelado = 'N' where id = (select first 1 p.id from pedido p "
      "where p.cancelado = 'S' and p.status_nfe = '135' and char_length(p.chave_nfe) = 44 "
      "and p.modelo = '55' order by p.id)");
  // 2 % of FCP-ST on the ST base of an ICMS-ST note's items, in its total apart from the ICMS-ST.
  if (const int st = PrimeiroPedido(
          banco,
          "select first 1 p.id from pedido p where p.status_nfe = '100' and "
          "p.cancelado = 'N' and p.modelo = '55' and exists (select 1 from pedido_itens "
          "i where i.idpedido = p.id and i.cst = '010' and i.base_icms_st > 0) "
          "order by p.id")) {
    executa(
        "update pedido_itens set perc_fcp = 2, valor_fcp = round(base_icms_st * 0.02, 2) "
        "where idpedido = ? and cst = '010' and base_icms_st > 0",
        {st});
    executa(
        "update pedido p set p.valor_total = p.valor_total + (select sum(i.valor_fcp) "
        "from pedido_itens i where i.idpedido = p.id and i.valor_fcp > 0) where p.id = ?",
        {st});
  }
  // A sale in instalments: two bills of the order.
  if (const int prazo = PrimeiroPedido(
          banco,
          "select first 1 p.id from pedido p where p.status_nfe = '100' and "
          "p.cancelado = 'N' and p.modelo = '55' and p.valor_total > 0 order by p.id")) {
    executa(
        "insert into contas (id, idcontato, idempresa, idpedido, tipo) select "
        "coalesce((select max(id) from contas), 0) + 1, p.idcliente, p.idempresa, p.id, 0 "
        "from pedido p where p.id = ?",
        {prazo});
  }
  // Every keyed order's emission, as recording its answer keeps it.
  executa(
      "update pedido p set p.data_emissao_nfe = nfe_data_emissao(p.chave_nfe, null, "
      "p.data_entrega) where char_length(trim(coalesce(p.chave_nfe, ''))) = 44");
  transacao.commit();
}

}  // namespace fiscaltest
