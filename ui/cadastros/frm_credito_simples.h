#pragma once
// The company's Simples Nacional ICMS credit: the rate of the credit the company grants its
// buyers in the month (its revenue bracket's) and that month, shown as recorded and kept on
// "Confirmar"; a value the rule refuses is told naming its field, with the focus on it.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmCreditoSimples final : public TFrmPadrao {
 public:
  TFrmCreditoSimples(app::Database& database, int idEmpresa, app::DialogService& dialogs,
                     QWidget* parent = nullptr);

  void BtnConfirmarClick();

  QLabel* LblExplicacao;
  QLineEdit* EdtAliquota;
  QLineEdit* EdtMes;
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;

 private:
  app::Database& database_;
  int idEmpresa_;
  app::DialogService& dialogs_;
};

}  // namespace ui
