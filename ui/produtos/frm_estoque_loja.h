#pragma once
// The stock of one product (sIDProduto) in every company: company id, legal name and quantity.
// Nothing is saved from it.

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmEstoqueLoja final : public TFrmPadrao {
 public:
  TFrmEstoqueLoja(app::Database& conexao, app::DialogService& dialogs, QWidget* parent = nullptr);
  ~TFrmEstoqueLoja() override;

  int sIDProduto = 0;
  app::DataSetTriplet QryEstoque;
  DataSource DataEstoque;
  DBGrid* GridEstoque;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::DialogService& dialogs_;
};

}  // namespace ui
