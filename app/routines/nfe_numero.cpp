#include "app/routines/nfe_numero.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <optional>
#include <string>
#include <vector>

#include "app/routines/library_text.h"

namespace app {

namespace {

// A statement that lost the race for a row another transaction changed (update conflict,
// deadlock) or inserted (the sequence's first row): the transaction is rolled back and tried
// again. Firebird reports both through these SQL codes.
class Conflito {};

bool conflito(const QSqlError& error) {
  const QString code = error.nativeErrorCode();
  return code == QLatin1String("-913") || code == QLatin1String("-803");
}

[[noreturn]] void falha(const QSqlError& error) {
  if (conflito(error)) throw Conflito();
  throw EDatabaseError(error.databaseText().isEmpty() ? error.text() : error.databaseText());
}

QSqlQuery executa(const Database& database, const QString& sql,
                  const std::vector<QVariant>& parameters) {
  QSqlQuery query = database.newQuery();
  if (!query.prepare(sql)) falha(query.lastError());
  for (std::size_t i = 0; i < parameters.size(); ++i)
    query.bindValue(static_cast<int>(i), parameters[i]);
  if (!query.exec()) falha(query.lastError());
  return query;
}

int proximoNumero(const Database& database, int idEmpresa, const QString& modelo, int ambiente) {
  QSqlQuery query =
      executa(database,
              QStringLiteral("select numero_doc from retorna_numero_nfe(:pIDEmpresa, :pModelo, "
                             ":pAmbiente)"),
              {idEmpresa, modelo, ambiente});
  // The procedure updates the row while its first row is fetched.
  if (!query.next()) {
    if (query.lastError().isValid()) falha(query.lastError());
    throw EDatabaseError(QStringLiteral("RETORNA_NUMERO_NFE não devolveu número"));
  }
  return query.value(0).toInt();
}

// Runs `work` in the caller's open transaction, or in a transaction of its own, again from the
// start after each conflict. A conflict inside the caller's transaction cannot be tried again
// here: it is reported, and the caller's transaction gives everything back.
template <typename Work>
auto emTransacaoPropria(Database& database, Work work) {
  if (database.inTransaction()) {
    try {
      return work();
    } catch (const Conflito&) {
      throw EDatabaseError(
          QStringLiteral("Outra estação numerou este pedido ao mesmo tempo. Tente novamente."));
    }
  }
  for (int tentativa = 1;; ++tentativa) {
    try {
      Transaction transaction(database);
      auto result = work();
      transaction.commit();
      return result;
    } catch (const Conflito&) {
      if (tentativa >= kTentativasNumeroNFe) {
        throw EDatabaseError(QStringLiteral(
            "Não foi possível obter o número da NF-e: outra estação ocupa a numeração."));
      }
    }
  }
}

}  // namespace

int RetornaNumeroNFe(Database& database, int idEmpresa, const QString& modelo, int ambiente) {
  return emTransacaoPropria(database,
                            [&] { return proximoNumero(database, idEmpresa, modelo, ambiente); });
}

QString NumeraPedidoNFe(Database& database, int idEmpresa, int idPedido, const QString& modelo,
                        int ambiente) {
  return emTransacaoPropria(database, [&]() -> QString {
    QSqlQuery pedido =
        executa(database, QStringLiteral("select p.numero_doc from pedido p where p.id = :pID"),
                {idPedido});
    if (!pedido.next()) throw EAbort();
    QString atual = pedido.value(0).toString();
    if (!atual.trimmed().isEmpty()) return atual;
    QString numero = QString::fromStdString(
        ZerosEsquerda(std::to_string(proximoNumero(database, idEmpresa, modelo, ambiente)), 6));
    // Only an order still without a number takes it; one numbered meanwhile by another
    // workstation is read again on the next try.
    QSqlQuery gravacao = executa(database,
                                 QStringLiteral("update pedido p set p.numero_doc = :pNumero "
                                                "where p.id = :pID and (p.numero_doc is null "
                                                "or trim(p.numero_doc) = '')"),
                                 {numero, idPedido});
    if (gravacao.numRowsAffected() != 1) throw Conflito();
    return numero;
  });
}

}  // namespace app
