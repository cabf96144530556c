#pragma once
// "Digitar NFe" of the emission screen: the order entry with the forms it opens.

#include <QWidget>

#include "app/modules/dm_clientes.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/pedidos/lancamento_pedido.h"
#include "app/routines/dialog_service.h"
#include "app/startup/login.h"
#include "ui/pedidos/cadastros_pedido.h"
#include "ui/pedidos/frm_cfop_pedido.h"
#include "ui/pedidos/frm_pedidos_consulta.h"

namespace ui {

// What the program hands to "Digitar NFe": the data modules, the dialog service, the users who
// may release an operation, the grouping form and the CFOP prompt that live for the whole run,
// where the order is printed, and the customer and product forms.
struct ContextoDigitarNFe {
  app::TDmTorvane& dmTorvane;
  app::TDmClientes& dmClientes;
  app::TDmProdutos& dmProdutos;
  app::DialogService& dialogs;
  app::UsuariosLookup& usuarios;
  TFrmPedidosAgrupa& agrupa;
  TFrmCFOPPedido& cfop;
  app::ImpressaoPedido& impressao;
  CadastrosDoPedido& cadastros;
};

// Creates the classification and payment-method registers, the order search and the order
// entry, shows the order entry modally and frees them, the order entry first, also when
// showing it throws.
void DigitarNFe(const ContextoDigitarNFe& contexto, QWidget* parent);

}  // namespace ui
