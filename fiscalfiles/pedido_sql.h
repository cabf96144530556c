#pragma once
// The SQL that the feeders share about an order (`p`, or the alias given): the moment that places
// its document in a period, and what an EFD sale note's record reads of its payment and its
// cancellation. One text each, so that every query places a note alike, and in the very form of
// the expression index IX_PEDIDO_DATA_DOCUMENTO, which serves a query only when it is written
// as the index is.

#include <QString>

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

// A sale note's payment indicator (2 a return, 1 with bills, 0 paid at sight) and whether the note
// is cancelled ("S" also for a note whose status is the authority's cancellation), as columns
// `ind_pgto` and `cancelado` of the order `p`.
inline QString PagamentoECancelamentoDaNota() {
  return QStringLiteral(
      "case when p.devolucao = 'S' then 2\n"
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

}  // namespace fiscalfiles
