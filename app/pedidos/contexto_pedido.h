#pragma once
// What the order screens' rules work with and what they answer: the three data modules, the
// dialog service, the supervisor release and the end of each operation. The screens and the
// command-line driver own every part and keep it alive while the rules run.

#include <QString>

#include <functional>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/dialog_service.h"

namespace app {

// How an operation of the order rules ended.
enum class Desfecho {
  concluido,     // done
  recusado,      // refused with its message, or declined by the operator: nothing changed
  falhou,        // a step failed: everything the operation wrote was rolled back, message shown
  abaPagamento,  // finalizing away from the payment tab: the screen shows that tab, nothing more
  pesquisa,      // an empty code: the screen opens its search
};

// The supervisor release (TFrmLiberacao in the program).
class LiberacaoSupervisor {
 public:
  virtual ~LiberacaoSupervisor() = default;
  // True when a user with supervisor or administrator rights released the operation.
  virtual bool libera() = 0;
};

struct ContextoPedido {
  TDmTorvane& dmTorvane;
  TDmClientes& dmClientes;
  TDmProdutos& dmProdutos;
  DialogService& dialogs;
  LiberacaoSupervisor& liberacao;
};

// A Yes/No question under "Confirmação"; true only for Yes.
bool Confirma(DialogService& dialogs, const QString& texto);

// Thrown by a step of an operation that refused or failed after showing its message.
struct EtapaRecusada {};

// Runs the steps of one operation; answers whether they completed. A refusal already shown
// (EtapaRecusada, a handler's EAbort, a save that failed inside the transaction) ends it
// silently; any other error is shown here. Transactions opened by the steps are rolled back by
// then.
bool ExecutaEtapas(DialogService& dialogs, const std::function<void()>& etapas);

// What the operator is told when another terminal holds order `idPedido` (saving it, closing it,
// validating its note) past the lock time-out, or wrote it while this one waited: in the words of
// a save, never the engine's.
QString PedidoGravadoEmOutroTerminal(int idPedido);

}  // namespace app
