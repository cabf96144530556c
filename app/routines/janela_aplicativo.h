#pragma once
// The program's main window as the point-of-sale routines see it: after the card-payment manager
// has taken the screen they bring the window back to the front and let it repaint. The Qt
// Widgets implementation lives with the windows (ui/janela_aplicativo_qt.h); tests and runs
// without a screen record what was asked.

#include <QtGlobal>

#include <string>
#include <vector>

namespace app {

class JanelaAplicativo {
 public:
  virtual ~JanelaAplicativo() = default;
  // Finds the application's main window, keeps its handle in `janela` (0 when there is none)
  // and, when found, restores, raises and activates it. False when that failed.
  virtual bool Restaura(quintptr& janela) = 0;
  // Lets the pending window events run (a label just changed is painted).
  virtual void ProcessaEventos() = 0;
};

// Records every request ("Restaura", "ProcessaEventos") and answers with `janela` as the handle.
class JanelaRegistrada final : public JanelaAplicativo {
 public:
  bool Restaura(quintptr& handle) override {
    chamadas.emplace_back("Restaura");
    handle = janela;
    return true;
  }
  void ProcessaEventos() override { chamadas.emplace_back("ProcessaEventos"); }

  quintptr janela = 0;
  std::vector<std::string> chamadas;
};

}  // namespace app
