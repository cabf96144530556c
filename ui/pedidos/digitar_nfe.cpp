#include "ui/pedidos/digitar_nfe.h"

#include <memory>

#include "ui/cadastros/frm_cad_class_pedido.h"
#include "ui/cadastros/frm_cad_forma_pag.h"
#include "ui/frm_liberacao.h"
#include "ui/pedidos/frm_lanc_pedidos.h"

namespace ui {

void DigitarNFe(const ContextoDigitarNFe& c, QWidget* parent) {
  LiberacaoSupervisorJanela liberacao(c.usuarios, c.dialogs, parent);
  // Freed in the reverse order of their creation: the order entry first.
  auto FrmCadClassPedido = std::make_unique<TFrmCadClassPedido>(c.dmTorvane, c.dialogs, parent);
  auto FrmCadFormaPag = std::make_unique<TFrmCadFormaPag>(c.dmTorvane, c.dialogs, parent);
  auto FrmPedidosConsulta = std::make_unique<TFrmPedidosConsulta>(c.dmTorvane, c.dialogs, parent);
  auto FrmLancPedidos = std::make_unique<TFrmLancPedidos>(
      ContextoLancamento{
          app::ContextoPedido{c.dmTorvane, c.dmClientes, c.dmProdutos, c.dialogs, liberacao},
          c.cadastros, *FrmPedidosConsulta, c.agrupa, c.cfop, *FrmCadClassPedido, *FrmCadFormaPag,
          c.impressao},
      parent);
  FrmLancPedidos->exec();
}

}  // namespace ui
