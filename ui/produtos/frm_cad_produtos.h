#pragma once
// The product register: one product of the products data module with everything the NF-e reads
// from it (codes, unit, group, prices, taxes and its per-state tax rows), its stock in the current
// company, colour, size and picture, and the doors to its composition, suppliers, groups, colours
// and sizes. Opened for sIDProduto (0: a new product); the record stays in edit or insert mode
// until F4 saves it or F5 drops it, and only then the register closes.

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <optional>

#include "app/routines/icms_monofasico.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/contexto_cadastros.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmCadProdutos final : public TFrmCadPadrao {
 public:
  explicit TFrmCadProdutos(ContextoCadastros& contexto, QWidget* parent = nullptr);
  ~TFrmCadProdutos() override;

  int sIDProduto = 0;
  // Pre-fill of a new product from an incoming NF-e item (nothing in this program sets it).
  bool sCadNFe = false;
  QString xDESCRICAO, xREFERENCIA, xEAN13, xUNIDADE, xCODIGO_NCM, xCODIGO_CEST, xCST_INTERNO,
      xCFOP_INTERNO, xUF_Fornec;
  double xALIQUOTA_ICMS = 0, xALIQUOTA_IPI = 0, xPRECO_COMPRA = 0, xREDUCAO_BASE = 0, xMVA = 0,
         xALIQUOTA_PIS = 0, xALIQUOTA_COFINS = 0, xQuantCompra = 0;

  DataSource DataEstoque, DataGrupo, DataSubGrupo, DataAliquota, DataCSTPis, DataCSTCofins,
      DataCest, DataNCM, DataCor, DataTamanho, DataComissao, DataCFOP, DataCST, DataCSOSN, DataUF;

  QTabWidget* PageControl1;
  // "Dados do produto"
  DBEdit* DbID;
  DBEdit* DbDescricao;
  DBEdit* DbReferencia;
  DBEdit* DbEan13;
  QLineEdit* DbDum14;
  DBComboBox* DbUnidade;
  DBLookupComboBox* DbGrupo;
  DBLookupComboBox* DbSubGrupo;
  DBEdit* DbQuantCaixa;
  DBRadioGroup* DbRadioTipoProd;
  DBEdit* DbCodNCM;
  DBEdit* DbExcecaoNCM;
  DBLookupComboBox* DbCest;
  DBLookupComboBox* DbCSTPis;
  DBLookupComboBox* DbCSTCofins;
  DBRadioGroup* DbTributacao;
  DBEdit* DbIndiceA;
  DBEdit* DbCFOPInterno;
  DBLookupComboBox* DbCSTInterno;
  DBLookupComboBox* DbCSOSNInterno;
  QGroupBox* GrpAtivoPermanente;
  DBEdit* DbIDProdPrincipal;
  QPlainTextEdit* MemoFinalidade;
  DBEdit* DbVidaUtil;
  DBLookupComboBox* DbCor;
  DBLookupComboBox* DbTamanho;
  DBEdit* DbMetragem;
  QPushButton* SpeedButton1;  // colours
  QPushButton* SpeedButton2;  // sizes
  DBCheckBox *DbAtivo, *DbFracionado, *DbEditaDescPed, *DbCombustivel, *DbBensConsumo,
      *DbProdComponente, *DbControlarEstoque, *DbPesavel, *DbIPPT, *DbIAT, *DbAGranel,
      *DbItemCompor;
  DBEdit *DbPrecoCompra, *DbMargemLucro, *DbPrecoVenda, *DbPercDesc, *DbPercCom, *DbEstoque,
      *DbFrete, *DbCustoOper, *DbOutrasDesp, *DbAliqSimples;
  DBEdit *DbAliqICMS, *DbAliqIPI, *DbAliqPis, *DbAliqCofins, *DbMVA, *DbReducaoBase;
  QPushButton* BitBtn8;  // "Calcular Valores"
  QPushButton* BitBtn7;  // "Isentar Trib/Aliq Simples"
  QGroupBox* GrpComissao;
  DBGrid* GridComissao;
  QLabel* ImgProduto;
  QPushButton* BtnImagem;
  QPushButton* BtnComposicao;
  QPushButton* BtnGrupo;
  QPushButton* BtnFornecedor;
  QPushButton* BtnGerarEstoque;
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;
  // "Aliquotas para NFe"
  DBGrid* GridAliquota;
  QGroupBox* PnAliquota;
  DBLookupComboBox* DbAliqUF;
  DBEdit* DbAliqCST;
  DBLookupComboBox* DbAliqCFOP;
  DBEdit *DbAliqAliquota, *DbAliqReducao, *DbAliqCSOSN, *DbAliqPFCP;
  // The destination's internal rate of the ICMS-ST, the ST base's reduction and the deferred part
  // of situation 51, in percent.
  DBEdit *DbAliqST, *DbAliqReducaoST, *DbAliqDiferimento;
  DBEdit *DbAliqMva, *DbAliqMvaAjustada, *DbAliqMotDes, *DbAliqCBenef;
  DBCheckBox* DbAliqFCPEmbutido;
  TFrameConfirmaCancela* FrameAliquota;
  // The fuel's ad rem rates (reais per unit), kept when the product is confirmed.
  QGroupBox* GrpAdRem;
  QLineEdit* EdtAdRem;
  QLineEdit* EdtAdRemRetencao;

  QAction* ActProdComposto;
  QAction* ActGrupo;
  QAction* ActFornecedor;
  QAction* ActGerarDadosEstoque;
  QAction* AcertarEstoqueManual1;
  QAction* InserirAliquotaparaoproduto1;
  QAction* DeletarAliquotadoproduto1;
  QMenu* PopupMenu1;
  QMenu* PopupAliquota;

  void FormShow();
  void ActIncluirExecute() override;
  void ActPesquisarExecute() override;
  void ActConfirmarExecute() override;
  void ActCancelarExecute() override;
  bool FormClose() override;
  void ActProdCompostoExecute();
  void ActGrupoExecute();
  void ActFornecedorExecute();
  void ActGerarDadosEstoqueExecute();
  void AcertarEstoqueManual1Click();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void DbRadioTipoProdChange();
  void DbEan13Exit();
  void DbCodNCMExit();
  void MemoFinalidadeExit();
  void DataWorkDataChange();
  void BtnImagemClick();
  void BitBtn8Click();  // the price calculation
  void BitBtn7Click();  // the tax preset
  void GridComissaoKeyPress();
  void InserirAliquotaparaoproduto1Click();
  void DeletarAliquotadoproduto1Click();
  void GridAliquotaDblClick();
  void BitBtn2Click();  // the tax row's "Confirmar"
  void BitBtn3Click();  // the tax row's "Cancelar"

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app::Field& campo(const char* nome);
  bool produtoCarregado();
  void MostraImagem(bool limparSemArquivo);
  void Foca(QWidget* controle);
  // Writes the pending texts; false when there is no record or, after the warning and with the
  // focus on it, when the purchase price is missing.
  bool TemPrecoCompra();
  // The margin, freight, expenses, operating cost and Simples rate left empty become 0.
  void ZeraValoresVazios();
  // The ad rem rates of product `id` into their boxes (empty boxes for a new product).
  void MostraAdRem(int id);
  // The rates typed, or nothing after a warning with the focus on the box that holds no rate.
  std::optional<app::AdRemDoProduto> AdRemDigitado();
  // Whether the CEST typed or chosen is one (or empty); false after the warning, with the focus
  // on the field.
  bool CestValido();

  ContextoCadastros& contexto_;
  app::TDmProdutos& dm_;
  DataSource::Link dataChange_;
};

}  // namespace ui
