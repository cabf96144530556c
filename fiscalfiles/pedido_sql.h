#pragma once
// The SQL that the feeders share about an order (`p`, or the alias given): the moment that places
// its document in a period, and what an EFD sale note's record reads of its payment and its
// cancellation. One text each, so that every query places a note alike, and in the very form of
// the expression index IX_PEDIDO_DATA_DOCUMENTO, which serves a query only when it is written
// as the index is.

#include <QString>

#include "app/routines/natureza_da_operacao.h"
#include "fiscal/base/numbers/money.h"

namespace fiscalfiles {

// The moment of the order's document: its note's emission, or its delivery for an order without a
// note of its own.
inline QString DataDocumento(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral("coalesce(cast(%1.data_emissao_nfe as timestamp), %1.data_entrega)")
      .arg(pedido);
}

// The "where" that keeps the orders whose document falls in the period: from :pDatai to before
// :pDataFim (the day after the period's last day).
inline QString PedidoNoPeriodo(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral("where %1 >= :pDatai\nand %1 < :pDataFim\n").arg(DataDocumento(pedido));
}

// The model of the order's note as its access key gives it (the key's characters 21 and 22: "55" an
// NF-e, "65" an NFC-e); empty for an order without a key. The program's one reading of it in SQL,
// as modeloDaChave (sped_efd_campos.h) is in C++.
inline QString ModeloDaChave(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral("coalesce(substring(trim(%1.chave_nfe) from 21 for 2), '')").arg(pedido);
}

// The "and" that leaves out the NFC-e (model 65); an order without a key stays.
inline QString ForaDaNfce(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral("and %1 <> '65'\n").arg(ModeloDaChave(pedido));
}

// The "and" that keeps only the NFC-e.
inline QString SoNfce(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral("and %1 = '65'\n").arg(ModeloDaChave(pedido));
}

// The "and" that keeps the rows of an order's items (`i`, or the alias given) that are items of its
// note: a cancelled row is no part of it.
inline QString ItemDaNota(const QString& item = QStringLiteral("i")) {
  return QStringLiteral("and %1.cancelado = 'N'\n").arg(item);
}

// The condition that the note of order `p` (or the alias given) brings the goods in, as the NF-e
// builder decides its direction: an NF-e whose items of the note carry entry CFOPs
// (app::cfopDeEntrada), a customer's return; a note of a coupon and an NFC-e are always exits.
// Its items are read by IX_PEDIDO_ITENS_IDPEDIDO.
inline QString NotaDeEntradaDoPedido(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral("(coalesce(%1.coo, 0) < 1 and ").arg(pedido) + ModeloDaChave(pedido) +
         QStringLiteral(
             " <> '65'\n"
             " and exists (select 1 from pedido_itens ie where ie.idpedido = %1.id\n")
             .arg(pedido) +
         ItemDaNota(QStringLiteral("ie")) + QStringLiteral(" and ") +
         app::cfopDeEntradaSql(QStringLiteral("ie.cfop")) + QStringLiteral("))");
}

// A note's direction as a column `entrada` of order `p`: 1 when NotaDeEntradaDoPedido, else 0.
inline QString DirecaoDaNota() {
  return QStringLiteral("iif(") + NotaDeEntradaDoPedido() + QStringLiteral(", 1, 0) as entrada");
}

// A sale note's payment indicator (2 a return, of goods sold or a customer's note of entry, which
// pays nothing; 1 with bills, 0 paid at sight) and whether the note is cancelled ("S" also for a
// note whose status is the authority's cancellation), as columns `ind_pgto` and `cancelado` of the
// order `p`.
inline QString PagamentoECancelamentoDaNota() {
  return QStringLiteral("case when p.devolucao = 'S' or ") + NotaDeEntradaDoPedido() +
         QStringLiteral(
             " then 2\n"
             "when exists (select 1 from contas ct where ct.idpedido = p.id\n"
             "and ct.tipo = 0) then 1 else 0 end as ind_pgto,\n"
             "iif(NFE_CANCELADA(p.status_nfe) = 1\n"
             "and coalesce(trim(p.chave_nfe), '') <> '', 'S',\n"
             "p.cancelado) as cancelado");
}

// The notes of the order `p` to list: those not cancelled, and those the authority cancelled.
inline QString NotaAtivaOuCanceladaNaSefaz() {
  return QStringLiteral(
      "and (p.cancelado = 'N'\n"
      "or (NFE_CANCELADA(p.status_nfe) = 1\n"
      "and coalesce(trim(p.chave_nfe), '') <> ''))\n");
}

// The "from" and "where" of the sale notes a C100 lists: the establishment's numbered notes of
// the period, not cancelled or cancelled by the authority, of an operation whose classification
// (`x`) does not appropriate the ICMS.
inline QString NotasDeVendaDoPeriodo() {
  return QStringLiteral(
             " from pedido p\n"
             "left outer join classificacao x on p.id_classificacao = x.id\n") +
         PedidoNoPeriodo() + NotaAtivaOuCanceladaNaSefaz() +
         QStringLiteral(
             "and p.numero_doc is not null\n"
             "and p.idempresa = :pEmpresa\n"
             "and x.apropriar_icms_ap = 'N'\n");
}

// 1 when the order item `i` (or the alias given) stores its shares of the order's freight,
// insurance and other charges, as the item's rule writes them: its stored bases hold them already.
// An item saved before that rule has none, and bases without them.
inline QString EncargosNaBase(const QString& item = QStringLiteral("i")) {
  return QStringLiteral(
             "iif(coalesce(trim(%1.rateio_frete), '') || coalesce(trim(%1.rateio_outros), '') "
             "|| coalesce(trim(%1.rateio_seguro), '') <> '', 1, 0)")
      .arg(item);
}

// The units of the items of the period's fiscal-printer orders (a coupon's number) not cancelled,
// of company :pEmpresa, each once, in the order of their texts: only the units are sorted.
inline QString UnidadesDosCupons() {
  return QStringLiteral(
             "select distinct pr.unidade from pedido p\n"
             "inner join pedido_itens i on i.idpedido = p.id\n"
             "inner join produtos pr on i.idproduto = pr.id\n") +
         PedidoNoPeriodo() +
         QStringLiteral(
             "and p.cancelado = 'N'\n"
             "and p.coo > 0\n"
             "and p.idempresa = :pEmpresa\n"
             "and pr.unidade is not null\n") +
         ItemDaNota() + QStringLiteral("order by pr.unidade");
}

// An order item's (`i`) gross value, as its NF-e item's vProd: quantity times price in cents; an
// item without a price counts its total before its own discount.
inline QString ValorBrutoDoItem() {
  return QStringLiteral(
      "coalesce(round(cast(i.quantidade as numeric(18,4)) * i.valor, 2),\n"
      " coalesce(i.valor_total, 0) + coalesce(i.desconto, 0))");
}

// The poverty fund retained with the ST of a sale's item (`i`), its FCP-ST. An item saved since
// the items keep their origin holds it apart (VALOR_FCP_ST, text); an earlier one kept it in
// VALOR_FCP when it had ST.
inline QString FcpStDoItem() {
  return QStringLiteral(
      "case when i.origem is not null\n"
      " then coalesce(cast(nullif(trim(i.valor_fcp_st), '') as numeric(18,4)), 0)\n"
      " when right(trim(i.cst), 2) in ('10', '30', '70', '90')\n"
      " and coalesce(i.base_icms_st, 0) > 0 then coalesce(i.valor_fcp, 0) else 0 end");
}

// The columns of the note of order `p` about its goods and discounts: valor_mercadorias (its
// items' gross value, the vProd), desconto_itens (the items' own discounts and their shares of
// the order's) and desconto_rateado (those shares alone). DescontoDaNota makes the vDesc of them.
inline QString MercadoriasEDescontos() {
  const QString itens =
      QStringLiteral(" from pedido_itens i where i.idpedido = p.id\n") + ItemDaNota();
  return QStringLiteral("(select coalesce(sum(") + ValorBrutoDoItem() + QStringLiteral("), 0)\n") +
         itens +
         QStringLiteral(
             ") as valor_mercadorias,\n"
             "(select coalesce(sum(coalesce(i.desconto, 0) + coalesce(i.desconto_total, 0)), "
             "0)\n") +
         itens +
         QStringLiteral(
             ") as desconto_itens,\n"
             "(select coalesce(sum(coalesce(i.desconto_total, 0)), 0)\n") +
         itens + QStringLiteral(") as desconto_rateado,\n");
}

// The whole discount of a note (its vDesc) of the columns of MercadoriasEDescontos and the order's
// DESCONTO: the items' own and their shares, and the order's as yet unshared, whole.
inline fiscal::Money DescontoDaNota(fiscal::Money descontoDoPedido, fiscal::Money descontoItens,
                                    fiscal::Money descontoRateado) {
  const fiscal::Money naoRateado = descontoDoPedido - descontoRateado;
  return descontoItens + (naoRateado > fiscal::Money() ? naoRateado : fiscal::Money());
}

// The columns of order `p` (or the alias given) that its note shares over its items, for
// fiscal::RateioDoPedido: desconto_pedido, outros_pedido (surcharge and other expenses, the
// note's vOutro), frete_pedido and seguro_pedido.
inline QString EncargosDoPedido(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral(
             "coalesce(%1.desconto, 0) as desconto_pedido,\n"
             "coalesce(%1.acrescimo, 0) + coalesce(%1.outras_despesas, 0) as outros_pedido,\n"
             "coalesce(%1.valor_frete, 0) as frete_pedido,\n"
             "coalesce(%1.valor_seguro, 0) as seguro_pedido")
      .arg(pedido);
}

// The "where" that keeps, of the orders `p` with their classification (`cf`, or the alias given),
// the service orders of the period (:pDatai to before :pDataFim) the EFD-Contribuições declares:
// of a service classification (TIPO 4), whatever its box of ICMS appropriation, which marks the
// purchases of fixed assets; dated by their delivery, which the closing gives a service order;
// not cancelled and with their DAV number.
inline QString OrdensDeServicoNoPeriodo(const QString& pedido = QStringLiteral("p"),
                                        const QString& classificacao = QStringLiteral("cf")) {
  return QStringLiteral(
             "where %1.data_entrega >= :pDatai and %1.data_entrega < :pDataFim\n"
             "and %1.cancelado = 'N'\n"
             "and %1.numdav is not null\n"
             "and %2.tipo = 4\n")
      .arg(pedido, classificacao);
}

// The "and" that leaves out of the orders `p` (or the alias given) the service orders, those of a
// service classification (TIPO 4) as OrdensDeServicoNoPeriodo takes them: their number is their
// service note's and their items are services, never goods of a note.
inline QString ForaDasOrdensDeServico(const QString& pedido = QStringLiteral("p")) {
  return QStringLiteral(
             "and not exists (select 1 from classificacao os where os.id = %1.id_classificacao\n"
             "and os.tipo = 4)\n")
      .arg(pedido);
}

// The columns of order `p` about its note's other expenses, as the NF-e builder makes its vOutro:
// outros_da_nota (the items' own surcharges, and the order's surcharge and other expenses shared
// over them: the note's vOutro) and outros_pedido (the order's part alone).
inline QString OutrosDaNota() {
  return QStringLiteral(
             "(select coalesce(sum(coalesce(i.acrescimo, 0)), 0) from pedido_itens i\n"
             "where i.idpedido = p.id\n") +
         ItemDaNota() +
         QStringLiteral(
             ") + coalesce(p.acrescimo, 0) + coalesce(p.outras_despesas, 0) as outros_da_nota,\n"
             "coalesce(p.acrescimo, 0) + coalesce(p.outras_despesas, 0) as outros_pedido,\n");
}

}  // namespace fiscalfiles
