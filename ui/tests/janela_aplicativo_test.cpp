#include "ui/janela_aplicativo_qt.h"

#include <gtest/gtest.h>

#include <QMainWindow>

namespace {

TEST(JanelaAplicativoQt, BringsTheMainWindowBackAndGivesItsHandle) {
  ui::JanelaAplicativoQt janela;
  quintptr handle = 99;
  // No window yet: nothing to restore, no handle.
  EXPECT_TRUE(janela.Restaura(handle));
  EXPECT_EQ(handle, 0u);

  QMainWindow principal;
  principal.show();
  principal.showMinimized();
  EXPECT_TRUE(janela.Restaura(handle));
  EXPECT_EQ(handle, static_cast<quintptr>(principal.winId()));
  EXPECT_FALSE(principal.isMinimized());
  EXPECT_TRUE(principal.isVisible());
  janela.ProcessaEventos();
}

}  // namespace
