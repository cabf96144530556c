// The fiscal side's own records in the main data module: the technical data of the program, the
// documents of the fiscal printer and the running daily totals of register A2.

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

#include "app/data/display_format.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/library.h"
#include "app/routines/library_text.h"
#include "app/routines/limites_da_nota.h"
#include "app/routines/record_digest.h"
#include "fiscal/base/numbers/money.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

QString qs(const std::string& text) {
  return QString::fromStdString(text);
}

void gravaDigest(ClientDataSet& dataSet) {
  dataSet.fieldByName(q("MD5REGISTRO")).setAsString(qs(CalculaMD5Registro(dataSet)));
}

// Another terminal holds the row, or created it first: looking again settles it.
bool concorrencia(const EDatabaseError& erro) {
  const QString texto = erro.text();
  return texto.contains(q("UQ_PAF_REGISTRO_A2"), Qt::CaseInsensitive) ||
         texto.contains(q("update conflicts with concurrent update"), Qt::CaseInsensitive);
}

// How often a save of register A2 looks again after another terminal got there first.
constexpr int kTentativasA2 = 20;

}  // namespace

void TDmTorvane::bindPaf() {
  CdsDadosTecnicos.onNewRecord = [this](ClientDataSet& dataSet) {
    dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("DADOS_TECNICOS"), &db_));
  };
  CdsDadosTecnicos.beforePost = gravaDigest;
  CdsControleDoc.onNewRecord = [this](ClientDataSet& dataSet) {
    const ContadoresECF contadores = cupom_ != nullptr ? cupom_->contadores() : ContadoresECF{};
    const auto campo = [&](const char* nome) -> Field& { return dataSet.fieldByName(q(nome)); };
    campo("ID").setAsInteger(ProximoID(q("CONTROLEDOCECF"), &db_));
    campo("IDEMPRESA").setAsInteger(gIDEmpresa);
    campo("COO").setAsInteger(contadores.COO);
    campo("GNF").setAsInteger(contadores.GNF);
    campo("GRG").setAsInteger(contadores.GRG);
    campo("CDC").setAsInteger(contadores.CDC);
    campo("CAIXA").setAsString(PAFECF->cashRegister());
  };
  CdsControleDoc.beforePost = gravaDigest;
  CdsRegistroA2.onNewRecord = [this](ClientDataSet& dataSet) {
    dataSet.fieldByName(q("ID")).setAsInteger(ProximoID(q("PAF_REGISTRO_A2"), &db_));
    dataSet.fieldByName(q("DATA_MOVIMENTO")).setAsDateTime(DataAtual(clock_));
  };
  CdsRegistroA2.beforePost = gravaDigest;
}

bool TDmTorvane::Dados_DocECF(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                              const QString& pCaixa) {
  QString sql =
      q("select * from controledocecf where controledocecf.data >= :pDatai "
        "and controledocecf.data <= :pDataf");
  ControleDoc.Cds.close();
  ControleDoc.Qry.params().clear();
  ControleDoc.Qry.params().setDate(q("pDatai"), pDatai);
  ControleDoc.Qry.params().setDate(q("pDataf"), pDataf);
  if (!pCaixa.isEmpty()) {
    sql += q(" and controledocecf.caixa = :pCaixa");
    ControleDoc.Qry.params().setValue(q("pCaixa"), pCaixa);
  }
  ControleDoc.Qry.setSql(sql);
  return ControleDoc.reopen();
}

bool TDmTorvane::Dados_RegistroA2(int pID) {
  RegistroA2.Cds.close();
  RegistroA2.Qry.setSql(q("select * from paf_registro_a2 a where a.id = :pID"));
  RegistroA2.Qry.params().clear();
  RegistroA2.Qry.params().setValue(q("pID"), pID);
  return RegistroA2.reopen();
}

bool TDmTorvane::Dados_RegistroA2(fiscal::DateTime pDatai, fiscal::DateTime pDataf) {
  RegistroA2.Cds.close();
  RegistroA2.Qry.setSql(
      q("select * from paf_registro_a2 a "
        "where a.data_movimento between :pDatai and :pDataf"));
  RegistroA2.Qry.params().clear();
  RegistroA2.Qry.params().setDate(q("pDatai"), pDatai);
  RegistroA2.Qry.params().setDate(q("pDataf"), pDataf);
  try {
    return RegistroA2.reopen();
  } catch (const EDatabaseError& erro) {
    dialogs_.showMessage(erro.text());
    return CdsRegistroA2.active() && !CdsRegistroA2.isEmpty();
  }
}

int TDmTorvane::linhaRegistroA2Travada(fiscal::DateTime dia, const QString& descricao, int tipo) {
  for (int tentativa = 1;; ++tentativa) {
    try {
      // The lock waits for a terminal that holds the row and keeps it until this save ends.
      QSqlQuery linha = db_.execute(q("select x.id from paf_registro_a2 x "
                                      "where x.data_movimento = :pData "
                                      "and x.descricao = :pDescricao and x.cod_tipo = :pTipo "
                                      "with lock"),
                                    {toQDate(dia), descricao, tipo});
      if (linha.next()) return linha.value(0).toInt();
      // The lock is taken as the row is fetched: a row another terminal holds ends the fetch with
      // an error, which is not "no row" (that would try to add the day's row again). A terminal
      // that committed while this one waited is read again once; one that holds the row past
      // the lock time-out is named.
      if (const QSqlError falha = linha.lastError(); falha.isValid()) {
        if (!isConflict(falha)) throw EDatabaseError(falha.databaseText());
        if (tentativa == 1) continue;
        throw EDatabaseError(
            q("Outro terminal está gravando o registro \"%1\" do dia %2 e não o liberou. Tente "
              "de novo em instantes.")
                .arg(descricao, toQDate(dia).toString(q("dd/MM/yyyy"))));
      }
      return 0;
    } catch (const EDatabaseError& erro) {
      if (tentativa >= kTentativasA2 || !concorrencia(erro)) throw;
    }
  }
}

bool TDmTorvane::GravaRegistroA2(fiscal::DateTime DataMov, const QString& Descricao, int Cod_Tipo,
                                 double Valor, bool Somar) {
  const QString descricao = Descricao.left(25);
  const fiscal::Money parcela = fiscal::Money::fromDouble(Somar ? Valor : -Valor);
  Transaction transacao = IniciaTransacao(&db_);
  int id = linhaRegistroA2Travada(DataMov, descricao, Cod_Tipo);
  try {
    for (int tentativa = 1; id == 0; ++tentativa) {
      // The day's first amount is its total, within the register's field (in cents, its sign
      // apart: an amount taken from a day without one leaves it below zero, as it always did).
      if (const auto recusa =
              RecusaDoValor(std::abs(parcela.rounded(2).toDouble()), kLimiteRegistroA2)) {
        throw ERegistroA2Recusado(*recusa);
      }
      Dados_RegistroA2(0);
      CdsRegistroA2.append();
      const auto campo = [&](const char* nome) -> Field& {
        return CdsRegistroA2.fieldByName(q(nome));
      };
      // The row of the day asked for, which is where the next call looks for it.
      campo("DATA_MOVIMENTO").setAsDateTime(DataMov.datePart());
      campo("DESCRICAO").setAsString(descricao);
      campo("COD_TIPO").setAsInteger(Cod_Tipo);
      campo("VALOR").setAsMoney(parcela);
      CdsRegistroA2.post();
      // Written by one statement of its own: a row another terminal added first fails it alone,
      // and this save goes on with that row.
      try {
        db_.execute(
            q("insert into paf_registro_a2 "
              "(id, data_movimento, descricao, cod_tipo, valor, md5registro) "
              "values (:pID, :pData, :pDescricao, :pTipo, :pValor, :pMD5)"),
            {campo("ID").value(), campo("DATA_MOVIMENTO").value(), campo("DESCRICAO").value(),
             campo("COD_TIPO").value(), campo("VALOR").value(), campo("MD5REGISTRO").value()});
        CdsRegistroA2.mergeChangeLog();
        transacao.commit();
        return true;
      } catch (const EDatabaseError& erro) {
        if (tentativa >= kTentativasA2 || !concorrencia(erro)) throw;
      }
      id = linhaRegistroA2Travada(DataMov, descricao, Cod_Tipo);
    }
    Dados_RegistroA2(id);
    CdsRegistroA2.edit();
    Field& valor = CdsRegistroA2.fieldByName(q("VALOR"));
    const fiscal::Money total = valor.asMoney() + parcela;
    if (const auto recusa =
            RecusaDoValor(std::abs(total.rounded(2).toDouble()), kLimiteRegistroA2)) {
      CdsRegistroA2.cancel();
      throw ERegistroA2Recusado(
          q("O total do registro A2 \"%1\" do dia %2 ficaria em %3: %4")
              .arg(descricao, toQDate(DataMov).toString(q("dd/MM/yyyy")),
                   formatFloatMask(q("#,###,###,###,##0.00"), total.toDouble()), *recusa));
    }
    valor.setAsMoney(total);
    CdsRegistroA2.post();
    CdsRegistroA2.applyUpdates();
    transacao.commit();
    return true;
  } catch (const ETransactionAborted&) {
    return false;  // a nested save showed its message
  } catch (const ERegistroA2Recusado&) {
    // Nothing written: a caller's transaction this one joined goes on (the note whose payments
    // these are is recorded all the same), not rolled back with it.
    transacao.commit();
    throw;
  } catch (const std::exception& erro) {
    dialogs_.showMessage(QString::fromUtf8(erro.what()));
    return false;
  }
}

}  // namespace app
