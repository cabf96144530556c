#pragma once
// The "exit" of a control of the order screens: a handler that runs once the operator left the
// control for another one of its window with the mouse, Tab or Enter (not when the program moved
// the focus, nor when a message box or another window took it). A bound edit writes its text
// into the field first. The handler runs right after the focus has moved, through the
// window-handler guard, so it may show boxes and give the focus back.

#include <QWidget>

#include <functional>

#include "app/routines/dialog_service.h"

namespace ui {

void QuandoSair(QWidget* controle, app::DialogService& dialogs, std::function<void()> handler);

}  // namespace ui
