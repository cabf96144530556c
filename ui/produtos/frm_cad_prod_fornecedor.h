#pragma once
// The suppliers of a product (sIDProduto) with their last purchase: the list on "Consultar"
// (sortable by title), the edit of one on "Cadastrar", the supplier chosen among the contacts
// that are suppliers ("F") or both ("A").

#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/forms/frm_cad_abas.h"

namespace ui {

class TFrmCadProdFornecedor final : public TFrmCadAbas {
 public:
  TFrmCadProdFornecedor(app::TDmProdutos& produtos, app::TDmTorvane& torvane,
                        app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmCadProdFornecedor() override;

  int sIDProduto = 0;

  DataSource DataFornecedores;
  DBEdit* DbID;
  DBEdit* DbIDProduto;
  DBEdit* DbIDFornecedor;
  DBLookupComboBox* DbFornecedor;
  DBEdit* DbValorCompra;
  DBEdit* DbDataUltCompra;

  void FormShow() override;
  void ActIncluirExecute() override;
  bool FormClose() override;

 private:
  app::TDmProdutos& produtos_;
  app::TDmTorvane& torvane_;
};

}  // namespace ui
