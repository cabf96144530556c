#pragma once
// "Digitar NFe" of the emission screen: the order entry with the forms it opens.

#include <QWidget>

#include "app/startup/login.h"
#include "ui/clientes/frm_clientes.h"
#include "ui/forms/contexto_cadastros.h"
#include "ui/pedidos/cadastros_pedido.h"
#include "ui/pedidos/frm_cfop_pedido.h"
#include "ui/pedidos/frm_pedidos_consulta.h"
#include "ui/produtos/frm_produtos.h"

namespace ui {

// The customer and product forms the order entry opens: the customer list and the product list
// given (created by "Digitar NFe"), the customer register, the product register and the colour
// and size lists, each created when it is opened.
class CadastrosDasTelas final : public CadastrosDoPedido {
 public:
  CadastrosDasTelas(ContextoCadastros& contexto, TFrmClientes& clientes, TFrmProdutos& produtos,
                    QWidget* parent)
      : contexto_(contexto), clientes_(clientes), produtos_(produtos), parent_(parent) {}

  int ConsultaCliente() override;
  int CadastraCliente() override;
  ProdutoEscolhido ConsultaProduto() override;
  void VerProdutos() override;
  void CadastraProduto() override;
  Escolha escolheCor() override;
  Escolha escolheTamanho() override;

 private:
  ContextoCadastros& contexto_;
  TFrmClientes& clientes_;
  TFrmProdutos& produtos_;
  QWidget* parent_;
};

// What the program hands to "Digitar NFe": what the customer and product screens work with
// (data modules, dialog service, program folder, outside services, where reports are shown),
// the users who may release an operation, and the grouping form and CFOP prompt that live for
// the whole run.
struct ContextoDigitarNFe {
  ContextoCadastros& cadastros;
  app::UsuariosLookup& usuarios;
  TFrmPedidosAgrupa& agrupa;
  TFrmCFOPPedido& cfop;
  int idEmpresa;  // the current company, whose header the order print carries
};

// Creates the customer list, the classification and payment-method registers, the order search,
// the product list and the order entry, shows the order entry modally and frees the six forms,
// the order entry first and the customer list last, also when showing it throws.
void DigitarNFe(const ContextoDigitarNFe& contexto, QWidget* parent);

}  // namespace ui
