#pragma once
// The rules of the login and of the supervisor release, apart from their windows: user lookup,
// password check, attempt counting and the messages. The windows pass the typed texts in and act
// on the answer (close or stay).

#include <QString>

#include <optional>

#include "app/data/client_dataset.h"
#include "app/routines/dialog_service.h"

namespace app {

// What the columns USUARIOS.USUARIO and USUARIOS.SENHA hold: the login boxes take no more, and
// a longer name is answered as an unknown user.
inline constexpr int kTamanhoUsuario = 20;
inline constexpr int kTamanhoSenha = 20;

// The user table as the login reads it (TDmClientes): Dados_Usuarios with an upper-cased name
// reopens CdsUsuarios on that user and answers whether one was found.
class UsuariosLookup {
 public:
  virtual ~UsuariosLookup() = default;
  virtual bool Dados_Usuarios(const QString& fUsuario) = 0;
  virtual ClientDataSet& CdsUsuarios() = 0;
};

// The company rows the login offers (TDmTorvane): Dados_Empresa reopens CdsEmpresa on every
// company and answers whether there is one.
class EmpresasLookup {
 public:
  virtual ~EmpresasLookup() = default;
  virtual bool Dados_Empresa() = 0;
  virtual ClientDataSet& CdsEmpresa() = 0;
};

// What a successful login chooses for the session.
struct SessaoLogin {
  int idEmpresa = 1;    // gIDEmpresa
  int idPerfil = 0;     // gIDPerfil
  int tipoUsuario = 0;  // gTipoUsuario
};

// The login's state while it is shown. The window calls confirmar() for "Confirmar" and closes
// when it answers true; sOK then tells whether the login succeeded.
class TLoginUsuario {
 public:
  TLoginUsuario(UsuariosLookup& usuarios, DialogService& dialogs)
      : usuarios_(usuarios), dialogs_(dialogs) {}

  // FormShow: a new round of three attempts.
  void reinicia() {
    sOK = false;
    sContador = 0;
  }
  // One confirmation with the typed user and password and the company chosen in the combo.
  // Answers whether the dialog closes. A deactivated user counts as an attempt but never closes
  // it; the third failure does, with sOK false. On success the user is CdsUsuarios' current
  // record and `sessao` holds the session's values.
  bool confirmar(const QString& usuario, const QString& senha, int idEmpresaEscolhida);

  bool sOK = false;
  int sContador = 0;
  SessaoLogin sessao;

 private:
  UsuariosLookup& usuarios_;
  DialogService& dialogs_;
};

// The supervisor release: only a user of type 0 or 1 with the right password releases.
class TLiberacao {
 public:
  enum class Resultado { usuarioNaoEncontrado, senhaInvalida, fecha };

  TLiberacao(UsuariosLookup& usuarios, DialogService& dialogs)
      : usuarios_(usuarios), dialogs_(dialogs) {}

  // Enter in the password. usuarioNaoEncontrado and senhaInvalida keep the dialog open (the
  // window selects the field in error); fecha closes it with sOk and sIDUsuario set.
  Resultado confirmar(const QString& usuario, const QString& senha);
  // Escape.
  void cancela() {
    sOk = false;
    sIDUsuario = 0;
  }

  bool sOk = false;
  int sIDUsuario = 0;

 private:
  UsuariosLookup& usuarios_;
  DialogService& dialogs_;
};

// A user of the program who says who did something (the settling of a sale), checked as the
// release checks it: the user's name as stored (USUARIOS.USUARIO) when `usuario` is an active
// user and `senha` its password; otherwise nothing, after a warning in `dialogs` that says why.
std::optional<QString> confereUsuario(UsuariosLookup& usuarios, DialogService& dialogs,
                                      const QString& usuario, const QString& senha);

}  // namespace app
