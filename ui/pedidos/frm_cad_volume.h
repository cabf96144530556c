#pragma once
// "Cadastro de volumes para NFe": one transport volume of the loaded order, appended when the
// form is shown and saved by "Confirmar" after the operator's Yes; "Cancelar" drops it.

#include "app/modules/dm_torvane.h"
#include "ui/data/db_controls.h"
#include "ui/forms/frames_botoes.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmCadVolume final : public TFrmPadrao {
 public:
  TFrmCadVolume(app::TDmTorvane& dmTorvane, app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmCadVolume() override;

  DataSource DataVolumes;
  DBEdit* DbNumItem;
  DBEdit* DbQuantidade;
  DBEdit* DbEspecificacao;
  DBEdit* DbMarca;
  DBEdit* DbDescricao;
  DBEdit* DbPesoLiquido;
  DBEdit* DbPesoBruto;
  TFrameConfirmaCancela* Frame;

  void FormShow();
  void BtnConfirmarClick();
  void BtnCancelarClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  app::TDmTorvane& dm_;
  app::DialogService& dialogs_;
};

}  // namespace ui
