#pragma once
// Groups and their sub-groups: the groups on the first tab (a list and the edit of one), the
// current group's sub-groups in an editable list on the second, saved by Enter or "Confirmar os
// Dados".

#include <QPushButton>
#include <QTabWidget>

#include "app/modules/dm_produtos.h"
#include "ui/data/db_controls.h"
#include "ui/data/db_grid.h"
#include "ui/forms/frames_botoes.h"
#include "ui/forms/frm_cad_padrao.h"

namespace ui {

class TFrmCadGrupo final : public TFrmCadPadrao {
 public:
  TFrmCadGrupo(app::TDmProdutos& produtos, app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmCadGrupo() override;

  DataSource DataSubGrupo;
  QTabWidget* PageControl1;
  DBGrid* GridGrupo;
  DBEdit* DbID;
  DBEdit* DbDescricao;
  DBCheckBox* DbAtivo;
  DBCheckBox* DbAtivoVenda;
  DBGrid* DBGrid1;  // the sub-groups
  DBEdit* DbGrupo;  // the current group's description
  QPushButton* Button1;
  TFrameBotaoVertical* Frame;

  void FormShow();
  void TabSheet2Enter();
  void GravaSubGrupos();  // Enter in the sub-groups or "Confirmar os Dados"
  void ActionList1Update() override;
  bool FormClose() override;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app::TDmProdutos& produtos_;
};

}  // namespace ui
