#pragma once
// The order entry, "LANÇAMENTO DE PEDIDOS / ORÇAMENTOS - DAV PELO VERANTIX": one order at a time
// on four tabs (the order with its items, payment, delivery and transport, adjustments), with
// the register keys F2 to F10 and the order's commands. The rules are those of
// app::LancamentoPedido and app::ItensPedido; this window collects the input and shows the
// result.

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

#include "app/pedidos/itens_pedido.h"
#include "app/pedidos/lancamento_pedido.h"
#include "ui/cadastros/frm_cad_class_pedido.h"
#include "ui/cadastros/frm_cad_forma_pag.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"
#include "ui/pedidos/cadastros_pedido.h"
#include "ui/pedidos/frm_cfop_pedido.h"
#include "ui/pedidos/frm_pedidos_consulta.h"

namespace ui {

// Everything the order entry works with; the caller owns it and keeps it alive while the
// screen is open.
struct ContextoLancamento {
  app::ContextoPedido pedido;  // data modules, dialog service, supervisor release
  CadastrosDoPedido& cadastros;
  TFrmPedidosConsulta& consulta;
  TFrmPedidosAgrupa& agrupa;
  TFrmCFOPPedido& cfop;
  TFrmCadClassPedido& classificacoes;
  TFrmCadFormaPag& formasPagamento;
  app::ImpressaoPedido& impressao;
};

class TFrmLancPedidos final : public TFrmCadPadrao {
 public:
  explicit TFrmLancPedidos(ContextoLancamento contexto, QWidget* parent = nullptr);
  ~TFrmLancPedidos() override;

  app::LancamentoPedido& lancamento() { return lancamento_; }
  app::ItensPedido& itens() { return itens_; }

  DataSource DataItens;
  DataSource DataVendedor;
  DataSource DataFormaPag;
  DataSource DataClassifica;
  DataSource DataCtaReceber;
  DataSource DataUF;
  DataSource DataVolumes;
  DataSource DataEmpenho;
  DataSource DataComissao;

  QTabWidget* PageControl1;
  QWidget* TabPedido;
  QWidget* TabPagamento;
  QWidget* TabEntrega;
  QWidget* TabAjustes;

  // The order's header.
  DBEdit* DbID;
  DBEdit* DbPedidoNum;
  DBEdit* DbNumDav;
  DBEdit* DbNumPV;
  DBEdit* DbDataPedido;
  DBEdit* DbHoraPedido;
  DBEdit* DbDataEntrega;
  DBEdit* DbHoraEntrega;
  DBCheckBox* DbEntregue;
  QGroupBox* GrpCliente;
  DBEdit* DbIDCliente;
  QPushButton* BtnConsultaCliente;
  QPushButton* BtnCadCliente;
  DBEdit* DbCliente;
  DBEdit* DbIDVendedor;
  DBLookupComboBox* DbVendedor;

  // Items.
  DBGrid* GriItens;
  QLabel* LblIcmsItem;  // the ICMS of the item selected in the grid
  QGroupBox* GrpItens;  // "Pesquisa de Itens"
  QLineEdit* EdtCodigo;
  QPushButton* BtnPesqProduto;
  QLineEdit* EdtDescricao;
  QLineEdit* EdtValorUnit;
  QLineEdit* EdtDesc;
  QLineEdit* EdTabela;
  QLineEdit* EdtQuant;
  QMenu* PopupItens;
  QAction* ActExcluirItem;
  QAction* ActCancelarItem;
  QAction* ActAlterarCFOP;
  QAction* ActItensNotaVendida;  // "Itens da nota vendida...": a customer's return
  QAction* ActItensNotaCompra;   // "Itens da nota de compra...": a return to the supplier

  // Values and commission.
  QGroupBox* GrpValores;
  DBEdit* DbValor;
  DBEdit* DbDesconto;
  DBEdit* DbAcrescimo;
  DBEdit* DbOutrasDespesas;
  DBEdit* DbValorFrete;
  DBEdit* DbValorSeguro;
  DBEdit* DbValorTotal;
  DBEdit* DbComissao;
  DBEdit* DbTotalGeral;

  // Payment.
  QGroupBox* GrpPagamento;
  DBLookupComboBox* DbClassificacao;
  QPushButton* BtnCadClassificacao;
  DBLookupComboBox* DbFormaPag;
  QPushButton* BtnCadFormaPag;
  DBRadioGroup* RgTipoDoc;
  DBGrid* GridContas;

  // Delivery, transport, observations and volumes.
  QGroupBox* GrpEntrega;
  DBEdit* DbClienteEntrega;
  QGroupBox* GrpTransporte;
  DBRadioGroup* RgModFrete;
  DBEdit* DbValServ;
  DBEdit* DbValBCRet;
  DBEdit* DbPercICMSRet;
  DBEdit* DbValICMSRet;
  DBGrid* GridVolumes;
  QLabel* LblPesoVolume;  // the weights of the volume selected in its grid
  QPushButton* BtnIncluirVolume;
  QPushButton* BtnExcluirVolume;
  QPushButton* BtnConfirmarEntrega;

  DBGrid* DBGrid2;
  QLabel* LblStItem;  // the ICMS ST of the item selected in the adjustments' grid

  // The bottom panel, the buttons and the pop-up menu.
  TFrameBotaoHorizontal* Frame;
  QPushButton* BtnAgrupar;
  QPushButton* BtnFinalizar;
  QPushButton* BtnAlterarPedido;
  QMenu* PopupPedido;
  QAction* ActFinalizar;
  QAction* ActRetornar;
  QAction* ActAgrupar;
  QAction* ActImprimirPedido;
  QAction* ActCancelarPedido;
  QAction* ActAlterarNumero;
  QAction* ActAlterarData;
  QAction* ActNotaServico;
  QAction* ActPisCofins;
  QAction* ActVerProdutos;
  QAction* ActCadastrarProdutos;

  void FormShow();
  void AtualizaTela();  // the screen-state refresh
  void ActIncluirExecute() override;
  void ActExcluirExecute() override;
  void ActConfirmarExecute() override;
  void ActCancelarExecute() override;
  void ActPesquisarExecute() override;
  void ActRelatorioExecute() override;
  void ActFinalizarExecute();
  void ActRetornarExecute();
  void ActAgruparExecute();
  void ActCancelarPedidoExecute();
  void ActAlterarNumeroExecute();
  void ActAlterarDataExecute();
  void ActNotaServicoExecute();
  void ActPisCofinsExecute();
  void ActionList1Update() override;
  bool FormClose() override;

  void DbIDClienteExit();
  void BtnConsultaClienteClick();
  void BtnCadClienteClick();
  void DbIDVendedorExit();
  void BtnCadClassificacaoClick();
  void BtnCadFormaPagClick();
  void BtnIncluirVolumeClick();
  void BtnExcluirVolumeClick();

  void EdtCodigoEnter();  // Enter in the code
  void EdtCodigoEsc();
  void BtnPesqProdutoClick();
  void EdtValorUnitExit();
  void EdtDescExit();
  void EdtQuantEnter();
  void GriItensClick();
  void ActExcluirItemExecute();
  void ActCancelarItemExecute();
  void ActAlterarCFOPExecute();
  void ActItensNotaVendidaExecute();
  void ActItensNotaCompraExecute();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QAction* comando(const char* caption, void (TFrmLancPedidos::*execute)(),
                   const QKeySequence& atalho = {});
  void LeEntrada();
  void MostraEntrada();
  void MostraPedido(int idPedido);  // a chosen order, on the first tab
  void MostraImpostosDoItem();
  void MostraPesosDoVolume();

  DataSource::Link impostosDoItem_;
  DataSource::Link pesosDoVolume_;

  ContextoLancamento ctx_;
  app::LancamentoPedido lancamento_;
  app::ItensPedido itens_;
  PromptCFOPJanela promptCFOP_;
};

}  // namespace ui
