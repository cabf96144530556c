#pragma once
// The register of payment methods ("Cadastro de Forma de Pagamento"): a list tab and an edit tab
// over DmTorvane.CdsFormaPag with the vertical button frame. The card operator's CNPJ is asked
// only for a card ("2 - Cartao").

#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmCadFormaPag final : public TFrmCadPadrao {
 public:
  TFrmCadFormaPag(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                  QWidget* parent = nullptr);

  QTabWidget* PageControl1;
  DBGrid* DBGrid1;
  DBEdit* DbID;
  DBEdit* DbDescricao;
  DBEdit* DbFormaPagto;
  DBEdit* DbQuantPagtos;
  DBRadioGroup* DbTipoPagto;
  DBRadioGroup* DbTipoDocumento;
  DBCheckBox* DbGerarConta;
  DBCheckBox* DbMovimentoCaixa;
  DBCheckBox* DbAtivo;
  QGroupBox* GrpOperadora;
  DBEdit* DbCNPJOperadora;
  TFrameBotaoVertical* Frame;

  void FormShow();
  void ActIncluirExecute() override;
  void ActionList1Update() override;
  bool FormClose() override;
  // Shows the operator box while the current method is a card.
  void AtualizaOperadora();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::TDmTorvane& dm_;
  DataSource::Link operadoraLink_;
};

}  // namespace ui
