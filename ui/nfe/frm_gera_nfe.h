#pragma once
// "Gerar NFe": the operator's NF-e workplace. The window collects the search and the selected
// order and hands every button and pop-up entry to the emission controller (app/nfe); it shows
// the list with its colours, the wait window, the justification panel and the stored XML.

#include <QCheckBox>
#include <QColor>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

#include "app/nfe/dados_emissao_banco.h"
#include "app/nfe/emissao_nfe.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"
#include "ui/frm_padrao.h"
#include "ui/mensagem.h"
#include "ui/nfe/contexto_telas_nfe.h"

namespace ui {

class TFrmConsultasNFe;

// The font colour of an order by its note's status: green authorised (100, 150), red cancelled
// (nfeCancelada), black otherwise.
QColor corDoStatusNFe(const QString& status);
// The font colour of a service order without an NF-e (its number is its service note's): blue.
QColor corDaOrdemDeServico();

// GridNFeDrawColumnCell: every cell of a row in the colour of its order's status.
class CorStatusNFeDelegate final : public QStyledItemDelegate {
 public:
  CorStatusNFeDelegate(app::ClientDataSet& lista, QObject* parent)
      : QStyledItemDelegate(parent), lista_(lista) {}
  QColor corDaLinha(int linha) const;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  app::ClientDataSet& lista_;
};

class TFrmGeraNFe final : public TFrmPadrao, private app::nfe::TelaEmissao {
 public:
  explicit TFrmGeraNFe(ContextoTelasNFe& contexto, QWidget* parent = nullptr);
  ~TFrmGeraNFe() override;

  // The order of the selected row; nullopt when the list has none.
  std::optional<int> pedidoSelecionado();
  app::nfe::EmissaoNFe& emissao() { return *emissao_; }
  const CorStatusNFeDelegate& cores() const { return *cores_; }

  void FormShow();
  void BtnLocalizarClick();
  void mostraInutilizacoes();
  void BtnValidarNFeClick();
  void BtnEnviarNFeClick();
  void BtnImprimirDanfeClick();
  void BtnEnviarEmailClick();
  void BtnStatusServClick();
  void BtnConsultaRecLoteClick();
  void BitBtn2Click();  // Cancelar NFe
  void EdtJustificaEnter();
  void BtnCartaCorrecaoClick();
  void BitBtn3Click();   // Incluir NF-e Referência
  void BitBtn1Click();   // Digitar NFe
  void BitBtn10Click();  // Consultar (number)
  void BitBtn9Click();   // Gravar (number)
  void VerArquivoXML1Click();
  void LiberarValidacao1Click();
  void ConsultarAtualizar1Click();
  void ZeraNumero1Click();
  void AlteraNumero1Click();
  void AlteraProtocolo1Click();
  void AlteraStatus1Click();
  void AlteraRecibo1Click();
  void CopiaChave1Click();

  DataSource DataNFe;

  QDateEdit* DataIni;
  QDateEdit* DataFim;
  QGroupBox* RadioOpcao;
  QRadioButton* OpcaoNumeroPedido;
  QRadioButton* OpcaoCodigoCliente;
  QRadioButton* OpcaoNomeCliente;
  QLineEdit* EdtDados;
  QPushButton* BtnLocalizar;
  QGroupBox* PedidosNFes;
  QRadioButton* PedidosTodos;
  QRadioButton* PedidosConfirmadas;
  QRadioButton* PedidosCanceladas;
  QLabel* Label4;
  DBGrid* GridNFe;
  // What makes up the selected order's total and its NF-e key (selectable, to be copied).
  QLabel* LblPedidoSelecionado;
  // The situation each row colour stands for, in words: for each, a swatch "Cor<nome>" and its
  // words "Texto<nome>" (Autorizada, Cancelada, NaoEnviada).
  QWidget* LegendaSituacao;
  QLabel* LblInutilizadas;  // the ranges voided in the period listed, hidden when none
  QPlainTextEdit* MemoXML;
  QLineEdit* EdtNumLote;
  QCheckBox* ChApropria;
  QPushButton* BtnValidarNFe;
  QPushButton* BtnEnviarNFe;
  QPushButton* BtnImprimirDanfe;
  QPushButton* BtnEnviarEmail;
  QPushButton* BtnStatusServ;
  QPushButton* BtnConsultaRecLote;
  QPushButton* BitBtn2;  // Cancelar NFe
  QPushButton* BtnCartaCorrecao;
  QPushButton* BitBtn3;  // Incluir NF-e Referência
  QPushButton* BitBtn1;  // Digitar NFe
  QFrame* PnJustifica;
  QLineEdit* EdtJustifica;
  QGroupBox* RadioModelo;
  QRadioButton* ModeloNFe;
  QRadioButton* ModeloNFCe;
  QLineEdit* Edit1;
  QPushButton* BitBtn9;   // Gravar
  QPushButton* BitBtn10;  // Consultar
  QMenu* PopupMenu1;

  std::unique_ptr<TFrmConsultasNFe> FrmConsultasNFe;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void mostraEspera(const QString& texto) override;
  void fechaEspera() override;
  QString modelo() const;
  void focaLista();
  void MostraPedidoSelecionado();

  ContextoTelasNFe& contexto_;
  app::nfe::DadosEmissaoBanco dados_;
  std::unique_ptr<app::nfe::EmissaoNFe> emissao_;
  CorStatusNFeDelegate* cores_;
  DataSource::Link pedidoSelecionado_;
  std::unique_ptr<TFormMensagem> espera_;
};

}  // namespace ui
