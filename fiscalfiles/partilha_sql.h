#pragma once
// The SQL the EFD ICMS/IPI feeder shares about the share of interstate sales to consumers who do
// not contribute ICMS: what a note's items carry of it, which items count and which notes. One
// text each, so that a note's C101 and the month's assessment with the balances carried from the
// months before it (E310) sum the same amounts of the same notes.

#include <QString>

#include "app/routines/nfe_autorizada.h"
#include "fiscalfiles/pedido_sql.h"

namespace fiscalfiles {

// The sums of the share over the items `i` (of a sale, `saida`, or of a purchase), each item's
// amount in cents as its ICMSUFDest carries it, as columns fcp, destino and origem. A sale's item
// saved since the items keep their origin holds the destination's fund in VALOR_FCP and its FCP-ST
// apart; on an earlier one (and on a purchase's), the fund of an item under ST is the one retained
// with the ST (FCP-ST), not the destination's.
inline QString SomaPartilhaSql(bool saida) {
  return QStringLiteral("coalesce(sum(round(case ") +
         (saida ? QStringLiteral("when i.origem is not null then coalesce(i.valor_fcp, 0)\n")
                : QString()) +
         QStringLiteral(
             "when right(trim(i.cst), 2) in ('10', '30', '70', '90')\n"
             " and coalesce(i.base_icms_st, 0) > 0 then 0 else coalesce(i.valor_fcp, 0) end, 2)), "
             "0) as fcp,\n"
             "coalesce(sum(round(coalesce(i.valor_icms_dest, 0), 2)), 0) as destino,\n"
             "coalesce(sum(round(coalesce(i.valor_icms_interno, 0), 2)), 0) as origem\n");
}

// The items `i` of a note that carry the share: those the note holds (an order's cancelled rows
// left out as its NF-e leaves them; a purchase's row counts unless it is marked cancelled, its mark
// being often empty) of an interstate operation, a sale (CFOP 6...) or the return of one (2...):
// an order's note is either, its own return of a sale an entry (NotaDeEntradaDoPedido).
inline QString ItemDaPartilhaSql(bool pedido) {
  return pedido ? QStringLiteral(
                      "(trim(i.cfop) starting with '6' or trim(i.cfop) starting with "
                      "'2')\n") +
                      ItemDaNota()
                : QStringLiteral(
                      "coalesce(i.cancelado, 'N') <> 'S' and trim(i.cfop) starting with '2'\n");
}

// Whether the item `i` carries any part of the share, written as the expression indexes
// IX_PEDIDO_ITENS_PARTILHA and IX_COMPRAS_ITENS_PARTILHA are, so that a search over many months
// reads only such items.
inline QString ItemComPartilhaSql() {
  return QStringLiteral(
      "(coalesce(i.valor_icms_dest, 0) + coalesce(i.valor_icms_interno, 0)"
      " + coalesce(i.valor_fcp, 0)) > 0\n");
}

// The notes of company :pEmpresa dated before :pDataFim whose items carry the share, one row each:
// tipo ("S" a sale, the company's NF-e, NFC-e left out; "E" an entry, a customer's return, under
// the company's own NF-e of entry or entered as a purchase), id (order or purchase), participante
// and its uf, uf_empresa, data (the document's date) and the sums of SomaPartilhaSql. The notes are
// those block C declares: authorised (an entry also without status), not cancelled, numbered, of a
// classification that does not appropriate ICMS to fixed assets. Each half is read from the items
// that carry the share (IX_PEDIDO_ITENS_PARTILHA, IX_COMPRAS_ITENS_PARTILHA), each one's order or
// purchase by its key: "+ 0" keeps the engine from also searching the document's date, company or
// items by their indexes for every item, which cost a search of every document of the company's
// history per note.
inline QString NotasDaPartilhaSql() {
  // The order's direction, the same on each of its rows: taken of them as an aggregate.
  const QString tipoDoPedido =
      QStringLiteral("max(iif(") + NotaDeEntradaDoPedido() + QStringLiteral(", 'E', 'S'))");
  return QStringLiteral("select ") + tipoDoPedido +
         QStringLiteral(
             " as tipo, p.id, p.idcliente as participante, c.uf_end as uf,\n"
             "e.uf as uf_empresa, ") +
         DataDocumento() + QStringLiteral(" as data,\n") + SomaPartilhaSql(true) +
         QStringLiteral(
             "from pedido_itens i\n"
             "inner join pedido p on p.id = i.idpedido + 0\n"
             "inner join classificacao x on x.id = p.id_classificacao\n"
             "inner join empresa e on e.id = p.idempresa\n"
             "left outer join contato c on c.id = p.idcliente\n"
             "where ") +
         DataDocumento() +
         QStringLiteral(
             " + 0 < :pDataFim\n"
             "and p.idempresa + 0 = :pEmpresa\n"
             "and p.cancelado = 'N'\n"
             "and ") +
         app::sqlNfeAutorizada(QStringLiteral("p.status_nfe")) +
         QStringLiteral(
             "\nand p.numero_doc is not null\n"
             "and x.apropriar_icms_ap = 'N'\n") +
         ForaDaNfce() + QStringLiteral("and ") + ItemDaPartilhaSql(true) + QStringLiteral("and ") +
         ItemComPartilhaSql() + QStringLiteral("group by p.id, p.idcliente, c.uf_end, e.uf, ") +
         DataDocumento() +
         QStringLiteral(
             "\nunion all\n"
             "select 'E' as tipo, k.id, k.idfornecedor as participante,\n"
             "c.uf_end as uf, e.uf as uf_empresa, k.data_compra as data,\n") +
         SomaPartilhaSql(false) +
         QStringLiteral(
             "from compras_itens i\n"
             "inner join compras k on k.id = i.idcompra + 0\n"
             "inner join classificacao x on x.id = k.id_classificacao\n"
             "inner join empresa e on e.id = k.idempresa\n"
             "left outer join contato c on c.id = k.idfornecedor\n"
             "where k.data_compra + 0 < :pDataFim\n"
             "and k.idempresa + 0 = :pEmpresa\n"
             "and k.cancelado = 'N'\n"
             "and k.nota is not null\n"
             "and x.apropriar_icms_ap = 'N'\n"
             "and ") +
         app::sqlNfeAutorizadaOuSemStatus(QStringLiteral("k.status_nfe")) +
         QStringLiteral("\nand ") + ItemDaPartilhaSql(false) + QStringLiteral("and ") +
         ItemComPartilhaSql() +
         QStringLiteral("group by k.id, k.idfornecedor, c.uf_end, e.uf, k.data_compra\n");
}

}  // namespace fiscalfiles
