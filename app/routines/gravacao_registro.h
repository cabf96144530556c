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
[[nodiscard]] GravacaoRegistro GravaRegistro(ClientDataSet& cds, DialogService& dialogs);

}  // namespace app
