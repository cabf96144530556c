#pragma once
// The additional contacts of one contact (sIDContato): a list tab and an edit tab over
// DmClientes.CdsContatosADC, with the horizontal button frame.

#include <QLabel>
#include <QTabWidget>

#include "app/modules/dm_clientes.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmContatosADC final : public TFrmCadPadrao {
 public:
  TFrmContatosADC(app::TDmClientes& dmClientes, app::DialogService& dialogs,
                  QWidget* parent = nullptr);

  int sIDContato = 0;

  QTabWidget* PageControl1;
  DBGrid* DBGrid1;
  QLabel* LblContato;  // the other email and the site of the contact selected in the list
  DBEdit* DbID;
  DBEdit* DbIDContato;
  DBEdit* DbNome;
  DBEdit* DbTelefone;
  DBEdit* DbRamall;
  DBEdit* DbEmail1;
  DBEdit* DbEmail2;
  DBEdit* DbSite;
  TFrameBotaoHorizontal* Frame;

  void FormShow();
  void ActIncluirExecute() override;
  void ActionList1Update() override;
  bool FormClose() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void MostraContatoSelecionado();

  app::TDmClientes& dmClientes_;
  DataSource::Link contatoSelecionado_;
};

}  // namespace ui
