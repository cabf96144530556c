#include "app/routines/library.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <memory>
#include <random>

#include "app/routines/gravacao_registro.h"

namespace app {

Database* gConexao = nullptr;
TTransactionDesc gDescTransacao;

namespace {

Database& connection(Database* database) {
  if (database != nullptr) return *database;
  if (gConexao == nullptr) throw EDatabaseError(QStringLiteral("Banco de dados não conectado"));
  return *gConexao;
}

}  // namespace

Transaction IniciaTransacao(Database* database) {
  Database& target = connection(database);
  if (!target.inTransaction()) {
    static std::mt19937 random{std::random_device{}()};
    gDescTransacao.TransactionID = std::uniform_int_distribution<std::uint32_t>(0, 65634)(random);
    gDescTransacao.IsolationLevel = TIsolationLevel::xilReadCommitted;
  }
  return Transaction(target);
}

bool GravaClientDataSet(ClientDataSet& cds, DialogService& dialogs, ConflitoNaGravacao conflito) {
  return GravaRegistro(cds, dialogs, conflito) == GravacaoRegistro::gravado;
}

GravacaoRegistro GravaRegistro(ClientDataSet& cds, DialogService& dialogs,
                               ConflitoNaGravacao conflito) {
  std::shared_ptr<const ClientDataSet::Snapshot> before;
  const auto putBack = [&] {
    if (before) cds.restore(*before);
  };
  try {
    // What the operator typed is in the record before the record is kept to be put back: a
    // failed save leaves it as the controls show it.
    if (cds.active()) cds.updateRecord();
    before = cds.snapshot();
    Database* database = cds.provider() != nullptr ? &cds.provider()->query().database() : nullptr;
    Transaction transaction = IniciaTransacao(database);
    if (cds.active()) {
      if (cds.state() == TDataSetState::dsEdit || cds.state() == TDataSetState::dsInsert) {
        cds.post();
      }
      if (cds.changeCount() > 0) cds.applyUpdates();
    }
    transaction.commit();
    return GravacaoRegistro::gravado;
  } catch (const EAbort&) {
    putBack();
    return GravacaoRegistro::recusado;
  } catch (const ETransactionAborted&) {  // a nested save's, already shown
    putBack();
    return GravacaoRegistro::falhou;
  } catch (const EDatabaseConflict& error) {
    putBack();
    if (conflito == ConflitoNaGravacao::repassa) throw;
    dialogs.showMessage(QString::fromUtf8(error.what()));
    return GravacaoRegistro::falhou;
  } catch (const std::exception& error) {  // the database's or a handler's own failure
    putBack();
    dialogs.showMessage(QString::fromUtf8(error.what()));
    return GravacaoRegistro::falhou;
  }
}

void GravaNaTransacao(ClientDataSet& cds) {
  if (cds.state() == TDataSetState::dsEdit || cds.state() == TDataSetState::dsInsert) cds.post();
  if (cds.changeCount() > 0) cds.applyUpdates();
}

void RecusaRegistro(DialogService& dialogs, const QString& message) {
  dialogs.warning(message);
  throw EAbort();
}

int ProximoID(const QString& table, Database* database) {
  static const QRegularExpression identifier(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_$]*$)"));
  if (!identifier.match(table).hasMatch()) {
    throw EDatabaseError(QStringLiteral("Nome de tabela inválido: '%1'").arg(table));
  }
  // A generator name cannot be a parameter; it is checked above to be a plain identifier.
  QSqlQuery query = connection(database).execute(
      QStringLiteral("SELECT GEN_ID(%1_ID,1) FROM RDB$DATABASE").arg(table.toUpper()));
  if (!query.next()) throw EDatabaseError(QStringLiteral("Gerador %1_ID sem resposta").arg(table));
  return query.value(0).toInt();
}

int ContaRegistros(ClientDataSet& cds) {
  int count = 0;
  cds.first();
  while (!cds.eof()) {
    ++count;
    cds.next();
  }
  cds.first();
  return count;
}

QString RetornaVersaoExe() {
  return QStringLiteral(EMISSOR_VERSION_TEXT);
}

}  // namespace app
