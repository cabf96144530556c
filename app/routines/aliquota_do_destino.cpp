#include "app/routines/aliquota_do_destino.h"

#include <QSqlQuery>
#include <QVariant>

namespace app {

std::optional<double> aliquotaInternaDoDestino(const Database& database, const QString& ufOrigem,
                                               const QString& ufDestino, double aliquotaOrigem,
                                               QDate data) {
  // By IX_PROD_IMP_DIFAL_UFS (UF_ORIGEM, UF_DESTINO, ALIQ_ORIGEM): the shop's own row first, then
  // the general rows of the destination, each the latest in effect on the date.
  QSqlQuery query =
      database.execute(QStringLiteral("select d.aliq_destino from prod_imp_difal d "
                                      "where ((d.uf_origem = ? and d.aliq_origem = ?) "
                                      "or (d.uf_origem = '**' and d.aliq_origem = 0)) "
                                      "and d.uf_destino = ? and d.aliq_destino > 0 "
                                      "and (d.vigencia is null or d.vigencia <= ?) "
                                      "order by case when d.uf_origem = '**' then 1 else 0 end, "
                                      "d.vigencia desc nulls last"),
                       {ufOrigem.trimmed(), aliquotaOrigem, ufDestino.trimmed(), data});
  if (!query.next()) return std::nullopt;
  return query.value(0).toDouble();
}

QString faltaAliquotaDoDestino(const QString& ufDestino) {
  return QStringLiteral(
             "não tem a alíquota interna do estado de destino (%1), nem na linha do produto "
             "para esse estado nem na tabela das alíquotas internas dos estados: informe-a no "
             "cadastro do produto, aba \"Aliquotas para NFe\", campo \"Alíquota interna do "
             "destino\" da linha de %1")
      .arg(ufDestino.trimmed());
}

}  // namespace app
