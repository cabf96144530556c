// The point-of-sale terminals of the main data module and the product-variant check.

#include <QSqlQuery>

#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

bool TDmTorvane::Dados_PDV() {
  PDV.Cds.close();
  PDV.Qry.setSql(q("select * from dados_pdv"));
  PDV.Qry.params().clear();
  return PDV.reopen();
}

bool TDmTorvane::Dados_PDV(const QString& pCaixa) {
  PDV.Cds.close();
  PDV.Qry.setSql(q("select * from dados_pdv where dados_pdv.caixa = :pCaixa"));
  PDV.Qry.params().clear();
  PDV.Qry.params().setValue(q("pCaixa"), pCaixa);
  return PDV.reopen();
}

void TDmTorvane::CdsPDVNewRecord(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("ATIVO")).setAsString(q("T"));
  dataSet.fieldByName(q("SINCRONIZADO")).setAsString(q("S"));
}

void TDmTorvane::GravaPDVNaoSincronizado() {
  if (!Dados_PDV()) return;
  for (CdsPDV.first(); !CdsPDV.eof(); CdsPDV.next()) {
    CdsPDV.edit();
    CdsPDV.fieldByName(q("SINCRONIZADO")).setAsString(q("N"));
    // A failed save was shown and put back; the other terminals are still marked.
    if (!GravaClientDataSet(CdsPDV, dialogs_)) CdsPDV.cancel();
  }
}

bool TDmTorvane::VerificaProdutoGrade(int IDProduto, int IDCor, int IDTamanho) {
  QSqlQuery query = db_.execute(q("select p.id from produtos p where p.id = :pID "
                                  "and p.id_cor = :pIDCor and p.id_tamanho = :pIDTamanho"),
                                {IDProduto, IDCor, IDTamanho});
  return query.next();
}

}  // namespace app
