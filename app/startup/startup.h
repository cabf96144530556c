#pragma once
// The one-shot start-up sequence of the main window: default user, company check, the signed
// list of program files behind the wait window, login, status bar and the loading of the
// configuration. The window supplies the screen side; the data modules the data side.

#include <QString>

#include "app/routines/dialog_service.h"
#include "app/startup/login.h"

namespace app {

// What the sequence reads and writes of the data modules (TDmClientes, TDmTorvane and its
// PAF-ECF object). Database errors pass through as exceptions.
class StartupData {
 public:
  virtual ~StartupData() = default;
  virtual bool Dados_Usuarios() = 0;         // whether the user table has rows
  virtual bool Adciona_UsuarioPadrao() = 0;  // the user "ADMIN"
  virtual bool Dados_Empresa() = 0;          // every company; whether there is one
  virtual bool Dados_Empresa(int fID) = 0;   // the company fID
  virtual QString razaoSocialAtual() = 0;    // RAZAO_SOCIAL of the current company row
  virtual QString usuarioAtual() = 0;        // USUARIO of the current user row
  virtual void CarregaDadosEmpresa() = 0;    // the configuration cache
  // The signed list of program files; its digest. A failure raises and leaves no list.
  virtual QString GeraMD5PAFECF() = 0;
  virtual void gravaMD5(const QString& md5) = 0;            // PAF-ECF object's gMD5
  virtual void gravaNomeOperador(const QString& nome) = 0;  // its gNomeOperador
  virtual void gravaSessao(const SessaoLogin& sessao) = 0;  // gIDEmpresa, gIDPerfil...
  virtual void gravaEmpresaAtual(int idEmpresa) = 0;        // gIDEmpresa alone
  virtual int empresaAtual() const = 0;                     // gIDEmpresa
};

// What the sequence asks of the main window.
class StartupScreen {
 public:
  virtual ~StartupScreen() = default;
  virtual void mostraEspera(const QString& texto) = 0;  // the wait window, painted once
  virtual void fechaEspera() = 0;                       // removes it; nothing when not shown
  // Shows the login modally; the chosen session when it succeeded, nullopt otherwise.
  virtual std::optional<SessaoLogin> executaLogin() = 0;
  virtual void mostraStatus(int painel, const QString& texto) = 0;
  virtual void encerraAplicacao() = 0;  // takes effect back in the message loop
};

inline constexpr int kPainelUsuario = 2;
inline constexpr int kPainelEmpresa = 3;

// Timer1Timer's body. A list of program files that cannot be made is shown once the wait window
// is removed, and the login follows without a digest. Other exceptions of the data side leave it
// (after the wait window is removed) for the caller to show.
void ExecutaInicializacao(StartupData& dados, StartupScreen& tela, DialogService& dialogs);

}  // namespace app
