#include "app/pedidos/contexto_pedido.h"

namespace app {

bool Confirma(DialogService& dialogs, const QString& texto) {
  return dialogs.messageBox(texto, QStringLiteral("Confirmação"), MessageIcon::question,
                            MessageButtons::yesNo) == MessageAnswer::yes;
}

bool ExecutaEtapas(DialogService& dialogs, const std::function<void()>& etapas) {
  try {
    etapas();
    return true;
  } catch (const EtapaRecusada&) {
    return false;
  } catch (const EAbort&) {
    return false;
  } catch (const ETransactionAborted&) {
    return false;
  } catch (const std::exception& error) {
    dialogs.showMessage(QString::fromUtf8(error.what()));
    return false;
  }
}

QString PedidoGravadoEmOutroTerminal(int idPedido) {
  return QStringLiteral(
             "O pedido %1 está sendo gravado em outro terminal. Aguarde ele terminar e repita a "
             "alteração.")
      .arg(idPedido);
}

}  // namespace app
