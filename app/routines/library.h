#pragma once
// The free data routines every data module and screen calls: saving a client dataset in one
// transaction, starting a transaction, the next key of a table, counting records, and the
// program's version.

#include <QString>

#include <cstdint>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "app/routines/gravacao_registro.h"

namespace app {

enum class TIsolationLevel { xilReadCommitted, xilRepeatableRead, xilDirtyRead };

// The descriptor every transaction of the program is started with.
struct TTransactionDesc {
  std::uint32_t TransactionID = 0;
  std::uint32_t GlobalID = 0;
  TIsolationLevel IsolationLevel = TIsolationLevel::xilReadCommitted;
  bool CommitRetain = false;
};

// The main connection, set by TDmConexao once it is open (null before and after).
extern Database* gConexao;
extern TTransactionDesc gDescTransacao;

// Starts a transaction on `database` (gConexao when omitted) with a fresh descriptor, or joins
// the one already open. Throws EDatabaseError.
[[nodiscard]] Transaction IniciaTransacao(Database* database = nullptr);

// Posts `cds` when it is being edited or inserted and applies its change log, all in one
// transaction (joining an open one). On any failure: rolls back, puts the dataset back as it
// was (the record still in insert or edit state), shows the message once through `dialogs`
// (nothing more for a handler's silent abort, which showed its own) and answers false; a lost
// race is thrown on instead when `conflito` says so (gravacao_registro.h).
[[nodiscard]] bool GravaClientDataSet(ClientDataSet& cds, DialogService& dialogs,
                                      ConflitoNaGravacao conflito = ConflitoNaGravacao::mostra);

// Posts `cds` when it is being edited or inserted and applies its change log in the transaction
// open on its connection, showing nothing: a failure (EDatabaseConflict when another transaction
// got to a row first) passes to the caller, whose transaction gives everything back.
void GravaNaTransacao(ClientDataSet& cds);

// A dataset handler's refusal: a warning box with `message`, then the silent abort.
[[noreturn]] void RecusaRegistro(DialogService& dialogs, const QString& message);

// The next value of the generator `<table>_ID`. Throws EDatabaseError (a missing generator
// gives the database's message; a name that is not an identifier is refused).
int ProximoID(const QString& table, Database* database = nullptr);

// The number of records, counted from the first to the end; leaves the dataset on its first.
int ContaRegistros(ClientDataSet& cds);

// The running program's version: four numbers joined by ".".
QString RetornaVersaoExe();

}  // namespace app
