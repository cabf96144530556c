#include "app/routines/nfe_numero.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/routines/library_text.h"
#include "app/routines/nfe_autorizada.h"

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

std::optional<QString> RecusaNFeDaOrdemDeServico(int idPedido, int tipoClassificacao,
                                                 const QString& numeroDoc, const QString& chave) {
  // A note already made (by an earlier version) stays reachable to be sent, printed or cancelled.
  if (tipoClassificacao != 4 || !chave.trimmed().isEmpty()) return std::nullopt;
  // The service note's number would go out in the NF-e sequence.
  if (!numeroDoc.trimmed().isEmpty()) {
    return QStringLiteral(
               "O pedido %1 é uma ordem de serviço com a nota de serviço %2: a NF-e não é emitida "
               "com o número de uma nota de serviço. Emita a NF-e das mercadorias num pedido de "
               "classificação de venda.")
        .arg(idPedido)
        .arg(numeroDoc.trimmed());
  }
  // Its revenue is declared as a service, by the service note: as an NF-e it would be declared
  // twice, with the NF-e's number where the service note's belongs.
  return QStringLiteral(
             "O pedido %1 é uma ordem de serviço: ela não vira NF-e. O serviço vai na nota de "
             "serviço da prefeitura, cujo número o pedido recebe (botão direito no pedido, "
             "\"Número da Nota de Serviço\", ou emissor-pedido nota-servico PEDIDO NUMERO); as "
             "mercadorias vão num pedido de classificação de venda.")
      .arg(idPedido);
}

QString NumeraPedidoNFe(Database& database, int idEmpresa, int idPedido, const QString& modelo,
                        int ambiente) {
  return emTransacaoPropria(database, [&]() -> QString {
    // The order by PK_PEDIDO and its classification by PK_CLASSIFICACAO; RETORNA_NUMERO_NFE takes
    // the number by PK_NFE_NUMERO; the order is written by PK_PEDIDO.
    QSqlQuery pedido =
        executa(database,
                QStringLiteral("select p.numero_doc, coalesce(cf.tipo, 0), "
                               "coalesce(trim(p.chave_nfe), '') from pedido p "
                               "left join classificacao cf on cf.id = p.id_classificacao "
                               "where p.id = :pID"),
                {idPedido});
    if (!pedido.next()) throw EAbort();
    QString atual = pedido.value(0).toString();
    if (const std::optional<QString> recusa = RecusaNFeDaOrdemDeServico(
            idPedido, pedido.value(1).toInt(), atual, pedido.value(2).toString())) {
      throw EDatabaseError(*recusa);
    }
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

namespace {

// Issuer, model, series and number: the digits 7 to 34 of an access key, the part the indexes of
// the orders and of the send journal are made of.
QString trechoDaChave(const QString& cnpj, int modelo, int serie, int numero) {
  const auto zeros = [](int valor, int tamanho) {
    return QString::fromStdString(ZerosEsquerda(std::to_string(valor), tamanho));
  };
  return cnpj + zeros(modelo, 2) + zeros(serie, 3) + zeros(numero, 9);
}

bool chaveDeAcesso(const QString& chave) {
  if (chave.size() != 44) return false;
  for (const QChar c : chave)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// What an order's note is at the authority, when its number is taken there; empty when the
// number is still free (never sent, or refused).
QString situacaoNaAutoridade(const QString& chave, const QString& status, bool cancelado) {
  bool ok = false;
  const int codigo = status.toInt(&ok);
  if (cancelado || (ok && app::nfeCancelada(codigo))) return QStringLiteral("cancelada");
  if (ok && (app::nfeAutorizada(codigo) || codigo == 204 || codigo == 539))
    return QStringLiteral("autorizada");
  if (ok && (codigo == 110 || codigo == 205 || codigo == 301 || codigo == 302 || codigo == 303))
    return QStringLiteral("denegada");
  // Issued in contingency (the key's emission type is not the normal one) and not yet settled:
  // the customer holds the note already.
  if (!ok && chave[34] != QLatin1Char('1')) return QString::fromUtf8("emitida em contingência");
  return {};
}

}  // namespace

std::vector<NumeroUsadoNFe> NumerosUsadosNFe(Database& database, const QString& cnpj, int modelo,
                                             int serie, int inicio, int fim) {
  std::map<int, NumeroUsadoNFe> usados;
  const QString de = trechoDaChave(cnpj, modelo, serie, inicio);
  const QString ate = trechoDaChave(cnpj, modelo, serie, fim);
  QSqlQuery pedidos = executa(
      database,
      QStringLiteral("select p.id, p.chave_nfe, coalesce(trim(p.status_nfe), ''), p.cancelado "
                     "from pedido p where substring(p.chave_nfe from 7 for 28) "
                     "between :pDe and :pAte"),
      {de, ate});
  while (pedidos.next()) {
    const QString chave = pedidos.value(1).toString();
    if (!chaveDeAcesso(chave)) continue;
    const QString situacao =
        situacaoNaAutoridade(chave, pedidos.value(2).toString(),
                             pedidos.value(3).toString().trimmed() == QLatin1String("S"));
    if (situacao.isEmpty()) continue;
    const int numero = chave.mid(25, 9).toInt();
    usados.try_emplace(numero, NumeroUsadoNFe{numero, pedidos.value(0).toInt(), situacao});
  }
  // A send without an answer: the authority may hold the note whatever the order says.
  QSqlQuery envios =
      executa(database,
              QStringLiteral("select e.id_pedido, e.chave_nfe from nfe_envio e "
                             "where substring(e.chave_nfe from 7 for 28) between :pDe and :pAte "
                             "and e.concluido = 'N'"),
              {de, ate});
  while (envios.next()) {
    const QString chave = envios.value(1).toString();
    if (!chaveDeAcesso(chave)) continue;
    const int numero = chave.mid(25, 9).toInt();
    usados.try_emplace(numero,
                       NumeroUsadoNFe{numero, envios.value(0).toInt(), QStringLiteral("enviada")});
  }
  std::vector<NumeroUsadoNFe> lista;
  for (auto& [numero, usado] : usados)
    lista.push_back(std::move(usado));
  return lista;
}

}  // namespace app
