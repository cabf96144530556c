#include "ui/pedidos/digitar_nfe.h"

#include <memory>

#include "ui/cadastros/frm_cad_class_pedido.h"
#include "ui/cadastros/frm_cad_forma_pag.h"
#include "ui/clientes/frm_cadastro_cliente.h"
#include "ui/form_routines.h"
#include "ui/frm_liberacao.h"
#include "ui/pedidos/frm_lanc_pedidos.h"
#include "ui/produtos/frm_cad_produtos.h"
#include "ui/produtos/frm_produto_cores.h"
#include "ui/qt_dialog_service.h"
#include "ui/relatorios/relatorio_pedido.h"

namespace ui {

// Each form opens as a dialog of the window that asks it (the order screen), in front of it.
int CadastrosDasTelas::ConsultaCliente() {
  clientes_.sCodCli = 0;
  clientes_.sApenasConsulta = true;
  ExecDaJanela(clientes_);
  return clientes_.sCodCli;
}

int CadastrosDasTelas::CadastraCliente() {
  TFrmCadastroCliente cadastro(contexto_, parent_);
  cadastro.sIDCliente = 0;
  ExecDaJanela(cadastro);
  return cadastro.sIDCliente;
}

CadastrosDoPedido::ProdutoEscolhido CadastrosDasTelas::ConsultaProduto() {
  produtos_.sIDProd = 0;
  produtos_.sApenasConsulta = true;
  ExecDaJanela(produtos_);
  return {produtos_.sIDProd, produtos_.xIDCor, produtos_.xIDTamanho, produtos_.xNomeCor,
          produtos_.xTamanho};
}

void CadastrosDasTelas::VerProdutos() {
  produtos_.sIDProd = 0;
  produtos_.sApenasConsulta = false;
  ExecDaJanela(produtos_);
}

void CadastrosDasTelas::CadastraProduto() {
  std::unique_ptr<TFrmCadProdutos> cadastro;
  AbreFormModal(cadastro, contexto_, parent_);
}

app::EscolhaGrade::Escolha CadastrosDasTelas::escolheCor() {
  TFrmProdutoCores cores(contexto_.dmProdutos, contexto_.dialogs, parent_);
  cores.sApenasConsulta = true;
  ExecDaJanela(cores);
  return {cores.sIDCor, cores.sNomeCor};
}

app::EscolhaGrade::Escolha CadastrosDasTelas::escolheTamanho() {
  TFrmProdutoTamanho tamanhos(contexto_.dmProdutos, contexto_.dialogs, parent_);
  tamanhos.sApenasConsulta = true;
  ExecDaJanela(tamanhos);
  return {tamanhos.sIDTamanho, tamanhos.xTamanho};
}

void DigitarNFe(const ContextoDigitarNFe& c, QWidget* parent) {
  ContextoCadastros& cad = c.cadastros;
  LiberacaoSupervisorJanela liberacao(c.usuarios, cad.dialogs, parent);
  ImpressaoPedidoRelatorio impressao(cad.dmTorvane, cad.relatorios, cad.pastaPrograma, c.idEmpresa);
  // Freed in the reverse order of their creation: the order entry first, the customers last.
  auto FrmClientes = std::make_unique<TFrmClientes>(cad, parent);
  auto FrmCadClassPedido = std::make_unique<TFrmCadClassPedido>(cad.dmTorvane, cad.dialogs, parent);
  auto FrmCadFormaPag = std::make_unique<TFrmCadFormaPag>(cad.dmTorvane, cad.dialogs, parent);
  auto FrmPedidosConsulta =
      std::make_unique<TFrmPedidosConsulta>(cad.dmTorvane, cad.dialogs, parent);
  auto FrmProdutos = std::make_unique<TFrmProdutos>(cad, parent);
  CadastrosDasTelas cadastros(cad, *FrmClientes, *FrmProdutos, parent);
  auto FrmLancPedidos = std::make_unique<TFrmLancPedidos>(
      ContextoLancamento{app::ContextoPedido{cad.dmTorvane, cad.dmClientes, cad.dmProdutos,
                                             cad.dialogs, liberacao},
                         cadastros, *FrmPedidosConsulta, c.agrupa, c.cfop, *FrmCadClassPedido,
                         *FrmCadFormaPag, impressao},
      parent);
  FrmLancPedidos->exec();
}

}  // namespace ui
