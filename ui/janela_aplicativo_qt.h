#pragma once
// The program's main window brought back to the front: the first visible main window among the
// application's top-level windows, or the one captioned with the application's title.

#include "app/routines/janela_aplicativo.h"

namespace ui {

class JanelaAplicativoQt final : public app::JanelaAplicativo {
 public:
  bool Restaura(quintptr& janela) override;
  void ProcessaEventos() override;
};

}  // namespace ui
