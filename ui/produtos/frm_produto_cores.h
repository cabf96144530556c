#pragma once
// Colours and sizes of the products: an editable list of every colour (by name) or every size
// (by number). As a picker (sApenasConsulta) a double click or Enter on a row returns it and
// closes; otherwise Enter asks "Confirma os dados?" and saves the rows. Down on the last row or
// Insert starts a new one.

#include "app/modules/dm_produtos.h"
#include "app/routines/dialog_service.h"
#include "ui/data/data_source.h"
#include "ui/data/db_grid.h"
#include "ui/frm_padrao.h"

namespace ui {

// What the colour and size lists share.
class FrmGradeProduto : public TFrmPadrao {
 public:
  ~FrmGradeProduto() override;

  bool sApenasConsulta = false;
  DataSource DataGrade;
  DBGrid* GridCor;

  void GridCorDblClick();

 protected:
  FrmGradeProduto(app::TDmProdutos& produtos, app::DialogService& dialogs, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The dataset shown, its reload and the pick of its current row.
  virtual app::ClientDataSet& grade() = 0;
  virtual void carrega() = 0;
  virtual void escolhe() = 0;

  app::TDmProdutos& produtos_;
  app::DialogService& dialogs_;

 private:
  void confirma();
};

class TFrmProdutoCores final : public FrmGradeProduto {
 public:
  TFrmProdutoCores(app::TDmProdutos& produtos, app::DialogService& dialogs,
                   QWidget* parent = nullptr);
  int sIDCor = 0;
  QString sNomeCor;

 protected:
  app::ClientDataSet& grade() override { return produtos_.CdsProdutoCor; }
  void carrega() override { produtos_.Dados_ProdCor(); }
  void escolhe() override;
};

class TFrmProdutoTamanho final : public FrmGradeProduto {
 public:
  TFrmProdutoTamanho(app::TDmProdutos& produtos, app::DialogService& dialogs,
                     QWidget* parent = nullptr);
  int sIDTamanho = 0;
  QString xTamanho;  // the chosen size's METRAGEM

 protected:
  app::ClientDataSet& grade() override { return produtos_.CdsProdutoTamanho; }
  void carrega() override { produtos_.Dados_ProdTamanho(); }
  void escolhe() override;
};

}  // namespace ui
