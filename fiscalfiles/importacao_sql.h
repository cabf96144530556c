#pragma once
// The import declarations of a purchase's items (alias i) as both EFDs declare them (C120, C199):
// each declaration the items name, with the PIS and COFINS its items paid on the import.

#include <QString>

#include "fiscalfiles/credito_icms_entrada.h"

namespace fiscalfiles {

// The "and" that keeps the import items (CFOP 3xxx) that name their declaration; `soComCredito`
// keeps those alone whose PIS or COFINS situation gives a credit (50 to 56) and that are not for
// the fixed assets, the only ones the EFD-Contribuições details.
inline QString ItemComDeclaracaoSql(bool soComCredito) {
  return QStringLiteral(
             "and i.cfop starting with '3'\n"
             "and trim(coalesce(i.numero_di, '')) <> ''\n") +
         (soComCredito ? QStringLiteral("and (i.cst_pis between '50' and '56'\n"
                                        "or i.cst_cofins between '50' and '56')\n") +
                             QString::fromStdString(ItemForaDoAtivoSql())
                       : QString());
}

// The columns of one declaration's rows grouped by it: numero_di, and pis_importacao and
// cofins_importacao (the item's own PIS and COFINS, which on an import are those paid at the
// customs), and primeira_linha to keep the items' order.
inline QString SomasDaDeclaracaoSql() {
  return QStringLiteral(
      "trim(i.numero_di) as numero_di,\n"
      "sum(coalesce(i.valor_pis, 0)) as pis_importacao,\n"
      "sum(coalesce(i.valor_cofins, 0)) as cofins_importacao,\n"
      "min(i.id) as primeira_linha\n");
}

// The import declarations of purchase :pNota.
inline QString DeclaracoesDaCompraSql(bool soComCredito) {
  return QStringLiteral("select ") + SomasDaDeclaracaoSql() +
         QStringLiteral(
             "from compras_itens i\n"
             "where i.idcompra = :pNota\n") +
         ItemComDeclaracaoSql(soComCredito) +
         QStringLiteral(
             "group by trim(i.numero_di)\n"
             "order by 4");
}

}  // namespace fiscalfiles
