#pragma once
// What the NF-e screens (emission, query, voiding) work with. The caller owns every part and
// keeps it alive while a screen is open; the screens build their controllers on it when opened,
// for the current company (gIDEmpresa).

#include <QWidget>

#include <functional>

#include "app/data/database.h"
#include "app/modules/combustivel_nfe.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane.h"
#include "app/routines/dialog_service.h"
#include "app/startup/login.h"
#include "fiscal/base/time/date_time.h"

namespace ui {

struct ContextoTelasNFe {
  app::Database& conexao;
  app::TDmTorvane& dmTorvane;
  app::TDmFiscal& dmFiscal;
  app::CombustivelNFe& combustivel;  // the fuellings of a note (DmTorvane over DmPosto)
  app::DialogService& dialogs;
  const fiscal::Clock& relogio;
  app::UsuariosLookup& usuarios;  // who may release the hand edits
  // "Digitar NFe": the order entry with the forms it opens, shown modally over `parent`. The
  // order-entry screens fill it in; the button is disabled while it is empty.
  std::function<void(QWidget* parent)> digitarNFe;
};

}  // namespace ui
