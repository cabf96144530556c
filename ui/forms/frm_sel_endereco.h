#pragma once
// The address picker: the addresses of a postal code (DmClientes.CdsEndereco, filled by the
// caller through Dados_Endereco) in a grid. A key typed in the grid closes it: Enter chooses the
// row the dataset stands on (sOK true), Escape or any other character leaves without a choice.

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmSelEndereco final : public TFrmPadrao {
 public:
  TFrmSelEndereco(app::ClientDataSet& enderecos, app::DialogService& dialogs,
                  QWidget* parent = nullptr);
  ~TFrmSelEndereco() override;

  DataSource DataEndereco;
  DBGrid* DBGrid1;
  bool sOK = false;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app::ClientDataSet& enderecos_;
};

}  // namespace ui
