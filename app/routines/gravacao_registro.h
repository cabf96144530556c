#pragma once
// A dataset saved as GravaClientDataSet saves it (app/routines/library.h), telling a refusal from
// a failure.

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"

namespace app {

// Posts `cds` and applies its change log in one transaction (joining an open one); on any stop
// the dataset is put back as it was. A refusal (a handler's abort, which showed its own message)
// is told from a failure (the database's or a handler's own error, shown here once).
enum class GravacaoRegistro { gravado, recusado, falhou };

// What a save does when it loses a race with another transaction (EDatabaseConflict): shows the
// engine's text as any failure, or, joined to a transaction whose owner tells it in the words of
// its own work (an order's save), throws it on once the dataset is put back.
enum class ConflitoNaGravacao { mostra, repassa };

[[nodiscard]] GravacaoRegistro GravaRegistro(
    ClientDataSet& cds, DialogService& dialogs,
    ConflitoNaGravacao conflito = ConflitoNaGravacao::mostra);

}  // namespace app
