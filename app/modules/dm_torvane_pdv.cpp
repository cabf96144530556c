// The point-of-sale terminals of the main data module, the first COO of a new Reducao Z record
// and the product-variant check.

#include <QSqlQuery>

#include "app/modules/dm_torvane.h"
#include "app/routines/library.h"
#include "fiscal/base/time/date_mask.h"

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

bool TDmTorvane::RetornaDadosImpressora(const QString& pCaixa) {
  if (!Dados_PDV(pCaixa)) return false;
  const auto texto = [&](const char* nome) { return CdsPDV.fieldByName(q(nome)).asString(); };
  Field& dataSB = CdsPDV.fieldByName(q("DATA_SB"));
  // Without the software's date its time says nothing either.
  const bool comData = !dataSB.isNull() && dataSB.asDateTime().dayNumber() > 0;
  DadosImpressoraPDV dados;
  dados.LetraMFAds = texto("LETRA_ADD");
  dados.MarcaECF = texto("MARCA_ECF");
  dados.ModeloECF = texto("MODELO_ECF");
  dados.TipoECF = texto("TIPO_ECF");
  dados.Serial = texto("SERIAL_ECF");
  dados.Versao = texto("VERSAO_ECF");
  dados.DataSB =
      comData ? QString::fromStdString(fiscal::formatDateMask("yyyymmdd", dataSB.asDateTime()))
              : QString(8, u' ');
  dados.HoraSB = comData ? QString::fromStdString(fiscal::formatDateMask(
                               "hhnnss", CdsPDV.fieldByName(q("HORA_SB")).asDateTime()))
                         : QString(6, u' ');
  PAFECF->setDadosImpressora(dados);
  return true;
}

QString TDmTorvane::RetornaCOOInicialRegistro() {
  QSqlQuery maior = db_.execute(q("select max(m.coo_final) from registro60m m"));
  const int coo = maior.next() ? maior.value(0).toInt() : 0;
  return QString::number(coo + 1);
}

}  // namespace app
