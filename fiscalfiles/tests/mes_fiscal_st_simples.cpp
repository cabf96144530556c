#include "fiscalfiles/tests/mes_fiscal_st_simples.h"

#include <QString>

namespace fiscaltest {

void AcrescentaSituacoesEExportacao(app::Database& banco) {
  const auto executa = [&banco](const char* sql) { banco.execute(QString::fromUtf8(sql)); };
  // The first supplier is in the Simples Nacional: its notes carry CSOSN, among them 500, which
  // also reads as a situation of origin 5.
  executa("update contato set crt = 1 where id = 1001");
  executa(
      "update compras_itens set cst = case mod(id, 3) when 0 then '101' when 1 then '500' "
      "else '900' end where idcompra in (select id from compras where idfornecedor = 1001)");
  // The first purchase with ST becomes a return of goods the company sold under ST, from the
  // customer's state.
  executa(
      "update compras_itens i set i.cfop = iif((select c.uf_end from compras p "
      "join contato c on c.id = p.idfornecedor where p.id = i.idcompra) = 'SP', '1410', '2410') "
      "where i.valor_icms_st > 0 and i.idcompra = (select min(o.idcompra) from compras_itens o "
      "join compras p on p.id = o.idcompra where o.valor_icms_st > 0 and p.idfornecedor <> 1001)");
  // A customer whose notes carry no ST lives abroad and buys for export.
  executa(
      "update contato c set c.codcidade = '9999999', c.uf_end = 'EX', c.cnpj_cpf = null, "
      "c.insc_rg = null, c.cod_pais = '2496' "
      "where c.id = (select min(p.idcliente) from pedido p where p.idcliente > 1 "
      "and p.idcliente < 1001 and p.status_nfe = '100' and not exists (select 1 from pedido o "
      "join pedido_itens i on i.idpedido = o.id where o.idcliente = p.idcliente "
      "and (i.valor_icms_st > 0 or coalesce(o.chave_nfe, '') = '' "
      "or substring(o.chave_nfe from 21 for 2) <> '55')))");
  executa(
      "update pedido_itens i set i.cfop = '7102' where i.idpedido in (select p.id from pedido p "
      "join contato c on c.id = p.idcliente where c.cod_pais = '2496')");
}

}  // namespace fiscaltest
