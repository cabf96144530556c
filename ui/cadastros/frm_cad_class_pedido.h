#pragma once
// The register of order classifications ("Classificação"): a list tab and an edit tab over
// DmTorvane.CdsPedidoClass with the vertical button frame. The operation nature is chosen by
// name from the CFOP list, and confirming stores the code of that nature with it.

#include <QLabel>
#include <QTabWidget>

#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmCadClassPedido final : public TFrmCadPadrao {
 public:
  TFrmCadClassPedido(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                     QWidget* parent = nullptr);
  ~TFrmCadClassPedido() override;

  DataSource DataCFOP;
  QTabWidget* PageControl1;
  DBGrid* DBGrid1;
  DBEdit* DbID;
  DBEdit* DbDescricao;
  DBRadioGroup* DbTipoMovimento;
  DBRadioGroup* DbTipo;
  DBComboBox* DbModelo;
  DBEdit* DbSerie;
  DBLookupComboBox* DbNatureza;
  DBCheckBox* DbGerarMovimento;
  DBCheckBox* DbBaixarEstoque;
  DBCheckBox* DbDevolucao;
  DBCheckBox* DbApropriarICMS;
  DBCheckBox* DbExibeLista;
  TFrameBotaoVertical* Frame;

  void FormShow();
  void ActIncluirExecute() override;
  void ActConfirmarExecute() override;
  void ActionList1Update() override;
  bool FormClose() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::TDmTorvane& dm_;
};

}  // namespace ui
