#pragma once
// The login: user, password and the company the program works on. Three failed confirmations
// close it with sOK false; a successful one closes it with sOK true and the session chosen.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/routines/dialog_service.h"
#include "app/startup/login.h"
#include "ui/frm_padrao.h"

namespace ui {

class TFrmLoginUsuario final : public TFrmPadrao {
 public:
  TFrmLoginUsuario(app::UsuariosLookup& usuarios, app::EmpresasLookup& empresas,
                   app::DialogService& dialogs, QWidget* parent = nullptr);

  // FormShow: the company list, the size with or without the company choice, a new round of
  // attempts, the focus on the user.
  void FormShow();
  void BtnConfirmarClick();
  void BtnCancelarClick();

  bool sOK() const { return regras_.sOK; }
  void setSOK(bool valor) { regras_.sOK = valor; }
  int sContador() const { return regras_.sContador; }
  const app::SessaoLogin& sessao() const { return regras_.sessao; }
  bool sSelEmpresa = true;

  QLabel* Image1;
  QGroupBox* GrpDados;
  QLineEdit* EdtUsuario;
  QLineEdit* EdtSenha;
  QLabel* LbEmpresa;
  QComboBox* ComboEmpresa;
  QPushButton* BtnConfirmar;
  QPushButton* BtnCancelar;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  int empresaEscolhida() const;
  void ajustaAltura(int grupo, int cliente);

  app::EmpresasLookup& empresas_;
  app::DialogService& dialogs_;
  app::TLoginUsuario regras_;
};

}  // namespace ui
