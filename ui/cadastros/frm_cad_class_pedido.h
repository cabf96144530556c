#pragma once
// The register of order classifications ("Classificação"): a list tab and an edit tab over
// DmTorvane.CdsPedidoClass with the vertical button frame. The operation nature is chosen by
// name from the CFOP list, and confirming stores the code of that nature with it.

#include <QLabel>

#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/forms/frm_cad_abas.h"

namespace ui {

class TFrmCadClassPedido final : public TFrmCadAbas {
 public:
  TFrmCadClassPedido(app::TDmTorvane& dmTorvane, app::DialogService& dialogs,
                     QWidget* parent = nullptr);
  ~TFrmCadClassPedido() override;

  DataSource DataCFOP;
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

  void FormShow() override;
  void ActIncluirExecute() override;
  void ActConfirmarExecute() override;

 private:
  app::TDmTorvane& dm_;
};

}  // namespace ui
