#pragma once
// The NCM picker over the local NCM table: part of a description lists the codes; a double click
// or Enter on a row returns its code and exception (sCodigo, sExcecao) and closes; Escape clears
// both and closes.

#include <QGroupBox>
#include <QLineEdit>

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmTabNCM final : public TFrmPadrao {
 public:
  TFrmTabNCM(app::Database& conexao, app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmTabNCM() override;

  QString sCodigo;
  int sExcecao = 0;

  app::DataSetTriplet QryNCM;
  DataSource DataNCM;
  QGroupBox* GrpDescricao;
  QLineEdit* EdtDescricao;
  DBGrid* GridNCM;

  void EdtDescricaoExit();
  void GridNCMDblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app::DialogService& dialogs_;
};

}  // namespace ui
