#include "ui/handler_guard.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include <functional>
#include <stdexcept>

#include "app/data/database.h"

namespace {

TEST(HandlerGuard, ShowsWhatLeftAHandlerOnceAndGoesOn) {
  const struct {
    const char* name;
    std::function<void()> handler;
    const char* shown;  // nullptr: no box
    bool ranToTheEnd;
  } cases[] = {
      {"a handler that ends normally", [] {}, nullptr, true},
      {"a database error",
       [] { throw app::EDatabaseError(QStringLiteral("arithmetic exception, string truncation")); },
       "Erro: arithmetic exception, string truncation", false},
      {"any standard exception", [] { throw std::invalid_argument("valor inválido"); },
       "Erro: valor inválido", false},
      {"a refusal already shown", [] { throw app::EAbort(); }, nullptr, false},
      {"something that is no exception class", [] { throw 42; }, "Erro: falha inesperada.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    app::ScriptedDialogService dialogs;
    EXPECT_EQ(ui::runGuarded(dialogs, c.handler), c.ranToTheEnd);
    if (c.shown == nullptr) {
      EXPECT_TRUE(dialogs.shown().empty());
    } else {
      ASSERT_EQ(dialogs.shown().size(), 1u);
      EXPECT_EQ(dialogs.shown()[0].text, QString::fromUtf8(c.shown));
      EXPECT_EQ(dialogs.shown()[0].icon, app::MessageIcon::error);
    }
  }
}

TEST(HandlerGuard, AGuardedSlotTakesTheSignalArgumentsItUses) {
  app::ScriptedDialogService dialogs;
  QPushButton botao;
  botao.setCheckable(true);
  int semArgumento = 0;
  bool marcado = false;
  QObject::connect(&botao, &QPushButton::clicked, &botao,
                   ui::guarded(dialogs, [&] { ++semArgumento; }));
  QObject::connect(&botao, &QPushButton::clicked, &botao,
                   ui::guarded(dialogs, [&](bool valor) { marcado = valor; }));
  QObject::connect(&botao, &QPushButton::clicked, &botao, ui::guarded(dialogs, [] {
    throw app::EDatabaseError(QStringLiteral("falhou"));
  }));
  botao.click();
  EXPECT_EQ(semArgumento, 1);
  EXPECT_TRUE(marcado);
  EXPECT_EQ(dialogs.texts(), std::vector<QString>{QStringLiteral("Erro: falhou")});
}

}  // namespace
