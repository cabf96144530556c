#pragma once
// The suppliers of a product (sIDProduto) with their last purchase: the list on "Consultar"
// (sortable by title), the edit of one on "Cadastrar", the supplier chosen among the contacts
// that are suppliers ("F") or both ("A").

#include <QTabWidget>

#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmCadProdFornecedor final : public TFrmCadPadrao {
 public:
  TFrmCadProdFornecedor(app::TDmProdutos& produtos, app::TDmTorvane& torvane,
                        app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmCadProdFornecedor() override;

  int sIDProduto = 0;

  DataSource DataFornecedores;
  QTabWidget* PageControl1;
  DBGrid* DBGrid1;
  DBEdit* DbID;
  DBEdit* DbIDProduto;
  DBEdit* DbIDFornecedor;
  DBLookupComboBox* DbFornecedor;
  DBEdit* DbValorCompra;
  DBEdit* DbDataUltCompra;
  TFrameBotaoVertical* Frame;

  void FormShow();
  void ActIncluirExecute() override;
  void ActionList1Update() override;
  bool FormClose() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::TDmProdutos& produtos_;
  app::TDmTorvane& torvane_;
};

}  // namespace ui
