#pragma once
// The components of a composite product (sIdProduto): the list on the tab "Composição", the edit
// of one component on "Cadastro". Confirming takes the component's unit and computes the row's
// value from the component's purchase price.

#include <QTabWidget>

#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmProdComposto final : public TFrmCadPadrao {
 public:
  TFrmProdComposto(app::TDmProdutos& produtos, app::TDmTorvane& torvane,
                   app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmProdComposto() override;

  int sIdProduto = 0;

  DataSource DataProdutos;  // the product list of the main module's general query
  QTabWidget* PageControl1;
  DBGrid* DBGrid1;
  DBEdit* DbID;
  DBEdit* DbIDProduto;
  DBEdit* DbQuantidade;
  DBLookupComboBox* DbDescricao;
  DBEdit* DbUnidade;
  DBEdit* DbValor;
  TFrameBotaoVertical* Frame;

  void FormShow();
  void ActIncluirExecute() override;
  void ActConfirmarExecute() override;
  void ActionList1Update() override;
  bool FormClose() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::TDmProdutos& produtos_;
  app::TDmTorvane& torvane_;
};

}  // namespace ui
