#pragma once
// The components of a composite product (sIdProduto): the list on the tab "Composição", the edit
// of one component on "Cadastro". Confirming takes the component's unit and computes the row's
// value from the component's purchase price.

#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/forms/frm_cad_abas.h"

namespace ui {

class TFrmProdComposto final : public TFrmCadAbas {
 public:
  TFrmProdComposto(app::TDmProdutos& produtos, app::TDmTorvane& torvane,
                   app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmProdComposto() override;

  int sIdProduto = 0;

  DataSource DataProdutos;  // the product list of the main module's general query
  DBEdit* DbID;
  DBEdit* DbIDProduto;
  DBEdit* DbQuantidade;
  DBLookupComboBox* DbDescricao;
  DBEdit* DbUnidade;
  DBEdit* DbValor;

  void FormShow() override;
  void ActIncluirExecute() override;
  void ActConfirmarExecute() override;
  bool FormClose() override;

 private:
  app::TDmProdutos& produtos_;
  app::TDmTorvane& torvane_;
};

}  // namespace ui
