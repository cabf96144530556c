// The loaders of the Reducao Z records (registro60m and its totalizers in registro60a), always
// of the current company.

#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"

namespace app {

namespace {

QString q(const char* sql) {
  return QString::fromUtf8(sql);
}

// Starts with a space because it is appended straight after a where clause. The id comes last so
// that records of the same day and serial keep a fixed order.
const char* const kOrdem60M =
    " order by cast(registro60m.data_emissao as date), registro60m.seriaecf, registro60m.id";

}  // namespace

// The company test stands beside the ID, so an ID belonging to another company opens an empty set.
bool TDmTorvane::Dados_60M(int pID) {
  Registro60M.Cds.close();
  Registro60M.Qry.setSql(
      q("select * from registro60m where registro60m.id = :pID "
        "and registro60m.idempresa = :pEmpresa"));
  Registro60M.Qry.params().clear();
  Registro60M.Qry.params().setValue(q("pID"), pID);
  Registro60M.Qry.params().setValue(q("pEmpresa"), gIDEmpresa);
  return Registro60M.reopen();
}

bool TDmTorvane::Dados_60M(fiscal::DateTime pDatai, fiscal::DateTime pDataf, const QString& pCaixa,
                           int pCRZ) {
  Registro60M.Cds.close();
  Params& params = Registro60M.Qry.params();
  // The overloads share this query with different parameter sets, so the values of the previous
  // search are dropped before the new ones go in.
  params.clear();
  params.setValue(q("pEmpresa"), gIDEmpresa);
  QString sql = q("select * from registro60m where registro60m.idempresa = :pEmpresa ");
  // A non-zero pCRZ decides the search alone: both dates and pCaixa are ignored, and the serial
  // number comes from FiscalECF1.
  if (pCRZ != 0) {
    sql += q("and registro60m.contador_reducao = :pCRZ and registro60m.seriaecf = :pNumSerie");
    params.setValue(q("pCRZ"), pCRZ);
    params.setValue(q("pNumSerie"), QString::fromStdString(moduloFiscal().FiscalECF1.NumSerie()));
  } else {
    // The whole of the last day: movements before the day after it.
    sql +=
        q("and registro60m.data_movimento >= :pDatai "
          "and registro60m.data_movimento < :pDiaSeguinte");
    // Times of day are cut off both limits. With pDataf on the 31st at 14:00, the upper limit
    // becomes the 1st at midnight, exclusive, so a movement at 23:59 on the 31st is still found.
    params.setDate(q("pDatai"), pDatai.datePart());
    params.setDate(q("pDiaSeguinte"), pDataf.datePart().plusDays(1));
    // An empty pCaixa leaves the filter out and brings the records of every caixa.
    if (!pCaixa.isEmpty()) {
      sql += q(" and registro60m.caixa = :pCaixa");
      params.setValue(q("pCaixa"), pCaixa);
    }
  }
  Registro60M.Qry.setSql(sql + q(kOrdem60M));
  return Registro60M.reopen();
}

// Here the caller names the serial number, so FiscalECF1 is not consulted, and a pCRZ of zero is
// searched for literally.
bool TDmTorvane::Dados_60M(const QString& pNumSerie, int pCRZ) {
  Registro60M.Cds.close();
  Registro60M.Qry.setSql(q("select * from registro60m where registro60m.contador_reducao = :pCRZ "
                           "and registro60m.seriaecf = :pNumSerie "
                           "and registro60m.idempresa = :pEmpresa") +
                         q(kOrdem60M));
  Registro60M.Qry.params().clear();
  Registro60M.Qry.params().setValue(q("pCRZ"), pCRZ);
  Registro60M.Qry.params().setValue(q("pNumSerie"), pNumSerie);
  Registro60M.Qry.params().setValue(q("pEmpresa"), gIDEmpresa);
  return Registro60M.reopen();
}

// The company is checked through the parent registro60m row, so totalizers whose parent belongs to
// another company, or has no row, are left out.
bool TDmTorvane::Dados_60A(int pID60m) {
  Registro60A.Cds.close();
  Registro60A.Qry.setSql(
      q("select registro60a.* from registro60a "
        "where registro60a.id_reg60m = :pID60m "
        "and exists (select 1 from registro60m "
        "where registro60m.id = registro60a.id_reg60m "
        "and registro60m.idempresa = :pEmpresa) "
        "order by registro60a.id"));
  Registro60A.Qry.params().clear();
  Registro60A.Qry.params().setValue(q("pID60m"), pID60m);
  Registro60A.Qry.params().setValue(q("pEmpresa"), gIDEmpresa);
  return Registro60A.reopen();
}

}  // namespace app
