#pragma once
// The company's taxation: for a Simples Nacional company, the ICMS credit it grants its buyers in
// the month (its revenue bracket's rate) and that month; for a company of the normal regime, the
// incidence of PIS and COFINS (kept in the program folder's config.ini). Shown as recorded and
// kept on "Confirmar"; a value the rules refuse is told naming its field, with the focus on it.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmCreditoSimples final : public TFrmPadrao {
 public:
  TFrmCreditoSimples(app::Database& database, int idEmpresa, std::filesystem::path pastaPrograma,
                     app::DialogService& dialogs, QWidget* parent = nullptr);

  void BtnConfirmarClick();

  QLabel* LblExplicacao;
  QLineEdit* EdtAliquota;
  QLineEdit* EdtMes;
  // "" not given, then 0, 1, 2 as config.ini keeps them; enabled for the normal regime only.
  QComboBox* CmbIncidencia;
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;

 private:
  app::Database& database_;
  int idEmpresa_;
  std::filesystem::path pastaPrograma_;
  bool regimeNormal_ = false;
  app::DialogService& dialogs_;
};

}  // namespace ui
