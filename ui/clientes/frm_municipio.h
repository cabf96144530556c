#pragma once
// The municipality picker: a state and part of a city's name find the municipalities of the IBGE
// table; choosing one returns its seven-digit code (state code and municipality code) in
// sCodCidade and its name in sNomeCidade, both empty when nothing was chosen.

#include <QComboBox>
#include <QLineEdit>

#include "app/data/client_dataset.h"
#include "app/modules/dm_clientes.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmMunicipio final : public TFrmPadrao {
 public:
  TFrmMunicipio(app::Database& conexao, app::TDmClientes& dmClientes, app::DialogService& dialogs,
                QWidget* parent = nullptr);
  ~TFrmMunicipio() override;

  QString sCodCidade;
  QString sNomeCidade;

  app::DataSetTriplet Municipios;
  DataSource DataMunicipio;
  QComboBox* CbxUF;
  QLineEdit* EdtCidade;
  DBGrid* GridMunicipio;

  void FormShow();
  void EdtCidadeExit();  // the search
  void Escolhe();        // the grid's current row

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app::TDmClientes& dmClientes_;
  app::DialogService& dialogs_;
};

}  // namespace ui
