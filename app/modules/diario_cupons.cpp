#include "app/modules/diario_cupons.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/data/client_dataset.h"

namespace app {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The situations of a record still open, as a SQL list.
const char* const kAbertos = "('A', 'F', 'C')";

QString situacao(SituacaoCupom valor) {
  return QString(QChar::fromLatin1(static_cast<char>(valor)));
}

}  // namespace

ConferenciaCupom confereCupom(const FechamentoCupom& f, const LeituraDoECF& ecf) {
  const ImpressoraDoCupom& antes = f.impressora;
  // The coupon the record's order went on: the COO it holds, else the one after the printer's
  // COO when the record was made (a coupon opens as the next document).
  const int coo = f.coo > 0 ? f.coo : antes.cooAnterior ? *antes.cooAnterior + 1 : 0;
  const bool continua = antes.serie.trimmed() == ecf.serie.trimmed() &&
                        (!antes.cooAnterior || ecf.coo >= *antes.cooAnterior) &&
                        (!antes.gtAnterior || ecf.gt >= *antes.gtAnterior) && ecf.coo >= f.coo;
  const bool proprio = continua && coo > 0 && ecf.ultimo.COO == coo;
  if (f.situacao == SituacaoCupom::aberto) {
    // Never asked to close: whatever printer holds it, it sold nothing.
    if (proprio && ecf.ultimo.Situacao == scAberto) return {DesfechoCupom::cancelarNoECF, coo};
    return {DesfechoCupom::cancelado, coo};
  }
  if (!proprio) return {DesfechoCupom::aguardaOperador, coo};
  switch (ecf.ultimo.Situacao) {
    case scFechado:
      return {DesfechoCupom::vendido, coo};
    case scAberto:
      return {DesfechoCupom::cancelarNoECF, coo};
    case scCancelado:
      return {DesfechoCupom::cancelado, coo};
    case scNenhum:
      break;
  }
  return {DesfechoCupom::aguardaOperador, coo};
}

bool DiarioDeCupons::reservaAbastecimento(int idAbastecimento) {
  QSqlQuery trava = db_.execute(q("select a.id from abastecimentos a where a.id = :pID with lock"),
                                {idAbastecimento});
  if (!trava.next()) {
    // The row is locked as it is fetched: held past the lock time-out, or written meanwhile, by
    // another till, whose run has it.
    const QSqlError erro = trava.lastError();
    if (erro.isValid() && !isConflict(erro)) throw EDatabaseError(erro.databaseText());
    return false;
  }
  return db_
      .execute(q("select 1 from abastecimentos a where a.id = :pID "
                 "and (a.status_abastec = 1 or a.status_abastec = 3) "
                 "and (a.coo_cupom is null or a.coo_cupom = 0) "
                 "and not exists(select 1 from cupom_fechamento_abast fa "
                 "inner join cupom_fechamento f on f.id = fa.id_fechamento "
                 "where fa.id_abastecimento = a.id and f.situacao in ") +
                   q(kAbertos) + q(")"),
               {idAbastecimento})
      .next();
}

int DiarioDeCupons::abre(int idPedido, const ImpressoraDoCupom& impressora,
                         const std::vector<int>& abastecimentos, fiscal::DateTime agora) {
  QSqlQuery proximo = db_.execute(q("select next value for cupom_fechamento_id from rdb$database"));
  if (!proximo.next()) throw EDatabaseError(q("CUPOM_FECHAMENTO_ID sem resposta"));
  const int id = proximo.value(0).toInt();
  const QVariant cooAnterior = impressora.cooAnterior ? QVariant(*impressora.cooAnterior)
                                                      : QVariant(QMetaType::fromType<int>());
  const QVariant gtAnterior =
      impressora.gtAnterior ? QVariant(QString::fromStdString(impressora.gtAnterior->toXml(2)))
                            : QVariant(QMetaType::fromType<QString>());
  db_.execute(q("insert into cupom_fechamento (id, id_pedido, numserieecf, coo, situacao, "
                "data_registro, caixa, coo_anterior, gt_anterior) values (:pID, :pPedido, "
                ":pSerie, 0, :pSituacao, :pAgora, :pCaixa, :pCOO, :pGT)"),
              {id, idPedido, impressora.serie.trimmed(), situacao(SituacaoCupom::aberto),
               toQDateTime(agora),
               impressora.caixa.trimmed().isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                    : QVariant(impressora.caixa.trimmed()),
               cooAnterior, gtAnterior});
  for (const int abastecimento : abastecimentos) {
    db_.execute(q("insert into cupom_fechamento_abast (id_fechamento, id_abastecimento) "
                  "values (:pID, :pAbastecimento)"),
                {id, abastecimento});
  }
  return id;
}

bool DiarioDeCupons::marca(int id, SituacaoCupom nova, int coo) {
  return db_.execute(q("update cupom_fechamento f set f.situacao = :pSituacao, "
                       "f.coo = iif(:pCOO > 0, :pCOO2, f.coo) where f.id = :pID "
                       "and f.situacao in ") +
                         q(kAbertos),
                     {situacao(nova), coo, coo, id})
             .numRowsAffected() == 1;
}

bool DiarioDeCupons::liquida(int id, SituacaoCupom nova) {
  return db_.execute(q("update cupom_fechamento f set f.situacao = :pSituacao "
                       "where f.id = :pID and f.situacao in ") +
                         q(kAbertos),
                     {situacao(nova), id})
             .numRowsAffected() == 1;
}

bool DiarioDeCupons::haAbertos() {
  return db_
      .execute(q("select first 1 1 from cupom_fechamento f where f.situacao in ") + q(kAbertos))
      .next();
}

namespace {

// The open records a query selects, with their printer, oldest first.
const char* const kSelecaoAbertos =
    "select f.id, f.id_pedido, iif(f.coo > 0, f.coo, coalesce(p.coo, 0)), f.situacao, "
    "f.numserieecf, f.caixa, f.coo_anterior, cast(f.gt_anterior as varchar(24)) "
    "from cupom_fechamento f left outer join pedido p on p.id = f.id_pedido ";

}  // namespace

std::vector<FechamentoCupom> DiarioDeCupons::lidos(QSqlQuery& linhas) {
  std::vector<FechamentoCupom> resultado;
  while (linhas.next()) {
    FechamentoCupom f;
    f.id = linhas.value(0).toInt();
    f.idPedido = linhas.value(1).toInt();
    f.coo = linhas.value(2).toInt();
    const QString letra = linhas.value(3).toString().trimmed();
    f.situacao = static_cast<SituacaoCupom>(letra.isEmpty() ? 'A' : letra.at(0).toLatin1());
    f.impressora.serie = linhas.value(4).toString().trimmed();
    f.impressora.caixa = linhas.value(5).toString().trimmed();
    if (!linhas.value(6).isNull()) f.impressora.cooAnterior = linhas.value(6).toInt();
    if (!linhas.value(7).isNull()) {
      f.impressora.gtAnterior = fiscal::Money::parse(linhas.value(7).toString().toStdString());
    }
    resultado.push_back(std::move(f));
  }
  for (FechamentoCupom& f : resultado)
    f.abastecimentos = abastecimentos(f.id);
  return resultado;
}

std::vector<FechamentoCupom> DiarioDeCupons::abertos(const QString& serie, const QString& caixa) {
  // A till without a code is told apart by its printer alone.
  if (caixa.trimmed().isEmpty()) {
    QSqlQuery linhas = db_.execute(q(kSelecaoAbertos) + q("where f.situacao in ") + q(kAbertos) +
                                       q(" and f.numserieecf = :pSerie order by f.id"),
                                   {serie.trimmed()});
    return lidos(linhas);
  }
  QSqlQuery linhas =
      db_.execute(q(kSelecaoAbertos) + q("where f.situacao in ") + q(kAbertos) +
                      q(" and (f.numserieecf = :pSerie or f.caixa = :pCaixa) order by f.id"),
                  {serie.trimmed(), caixa.trimmed()});
  return lidos(linhas);
}

std::vector<FechamentoCupom> DiarioDeCupons::doCupom(const QString& serie, int coo) {
  QSqlQuery linhas = db_.execute(
      q(kSelecaoAbertos) + q("where f.situacao in ") + q(kAbertos) +
          q(" and f.numserieecf = :pSerie and iif(f.coo > 0, f.coo, coalesce(p.coo, 0)) = :pCOO "
            "order by f.id"),
      {serie.trimmed(), coo});
  return lidos(linhas);
}

void DiarioDeCupons::registraResolucao(int id, const QString& operador, fiscal::DateTime agora) {
  db_.execute(q("update cupom_fechamento f set f.operador_resolucao = :pOperador, "
                "f.data_resolucao = :pAgora where f.id = :pID"),
              {operador.trimmed(), toQDateTime(agora), id});
}

std::vector<int> DiarioDeCupons::abastecimentos(int id) {
  QSqlQuery linhas = db_.execute(q("select fa.id_abastecimento from cupom_fechamento_abast fa "
                                   "where fa.id_fechamento = :pID order by fa.id_abastecimento"),
                                 {id});
  std::vector<int> resultado;
  while (linhas.next())
    resultado.push_back(linhas.value(0).toInt());
  return resultado;
}

}  // namespace app
