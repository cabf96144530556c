#pragma once
// The main window: menu, two-button toolbar, status bar, background picture, and the timer whose
// one-shot handler runs the start-up sequence one second after the window is created.

#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/routines/dialog_service.h"
#include "app/startup/login.h"
#include "app/startup/startup.h"
#include "ui/form_shells.h"
#include "ui/mensagem.h"

namespace ui {

// What the main window works with; everything outlives the window.
struct MenuNFeContexto {
  app::StartupData& dados;
  app::UsuariosLookup& usuarios;
  app::EmpresasLookup& empresas;
  app::DialogService& dialogs;
  std::filesystem::path executableDir;
  // The PAF-ECF object's LeArquivoINI, run whenever the window is shown (may be empty).
  std::function<void()> leArquivoINI;
  // Shows the login modally and answers the session; empty for the login dialog itself.
  std::function<std::optional<app::SessaoLogin>()> login;
  // Asks the application to end; empty for QCoreApplication::quit().
  std::function<void()> encerra;
  // Create the emission screen ("Gerar NFe") and the voiding screen over `parent`; a menu entry
  // without one does nothing.
  std::function<std::unique_ptr<QDialog>(QWidget* parent)> criaGeraNFe;
  std::function<std::unique_ptr<QDialog>(QWidget* parent)> criaInutiliza;
  // Creates the screen of the company's taxation (its Simples Nacional ICMS credit rate, its
  // incidence of PIS and COFINS) over `parent`.
  std::function<std::unique_ptr<QDialog>(QWidget* parent)> criaCreditoSimples;
};

class TFrmMenuNFe final : public QMainWindow, private app::StartupScreen {
 public:
  explicit TFrmMenuNFe(MenuNFeContexto contexto, QWidget* parent = nullptr);
  ~TFrmMenuNFe() override;

  void Timer1Timer();
  void GerarNFe1Click();
  void InutilizarNmerao1Click();
  void CreditoSimples1Click();
  void SpeedButton2Click();

  QWidget* Panel1;
  QToolButton* SpeedButton1;
  QToolButton* SpeedButton2;
  QLabel* ImgLogo;
  std::array<QLabel*, 5> StatusBar1;
  QTimer* Timer1;
  QAction* GerarNFe1;
  QAction* CancelamentoNFe1;
  QAction* InutilizarNmerao1;
  QAction* CreditoSimples1;
  QAction* Sair1;

  std::unique_ptr<QDialog> FrmGeraNFe;
  std::unique_ptr<QDialog> FrmInutiliza;
  std::unique_ptr<QDialog> FrmCreditoSimples;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void mostraEspera(const QString& texto) override;
  void fechaEspera() override;
  std::optional<app::SessaoLogin> executaLogin() override;
  void mostraStatus(int painel, const QString& texto) override;
  void encerraAplicacao() override;

  MenuNFeContexto contexto_;
  std::unique_ptr<TFormMensagem> espera_;
};

}  // namespace ui
