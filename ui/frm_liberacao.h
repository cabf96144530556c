#pragma once
// The supervisor release: a user of type 0 or 1 with the right password releases an operation
// (Enter in the password); Escape refuses it.

#include <QGroupBox>
#include <QLineEdit>

#include "app/pedidos/contexto_pedido.h"
#include "app/routines/dialog_service.h"
#include "app/startup/login.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmLiberacao final : public TFrmPadrao {
 public:
  TFrmLiberacao(app::UsuariosLookup& usuarios, app::DialogService& dialogs,
                QWidget* parent = nullptr);

  void EdtSenhaKeyPress();  // Enter in the password

  bool sOk() const { return regras_.sOk; }
  int sIDUsuario() const { return regras_.sIDUsuario; }

  QGroupBox* GrpDados;
  QLineEdit* EdtUsuario;
  QLineEdit* EdtSenha;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  app::DialogService& dialogs_;
  app::TLiberacao regras_;
};

// The supervisor release of the order rules, asked in this window.
class LiberacaoSupervisorJanela final : public app::LiberacaoSupervisor {
 public:
  LiberacaoSupervisorJanela(app::UsuariosLookup& usuarios, app::DialogService& dialogs,
                            QWidget* parent = nullptr)
      : usuarios_(usuarios), dialogs_(dialogs), parent_(parent) {}
  bool libera() override;

 private:
  app::UsuariosLookup& usuarios_;
  app::DialogService& dialogs_;
  QWidget* parent_;
};

}  // namespace ui
