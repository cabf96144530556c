#pragma once
// The pump fuelling to put on the next fiscal-coupon item: filled by the routine that sells it,
// consumed by TDmTorvane::InsereItemCupom, which clears it once the item is saved.

#include <QString>

#include "fiscal/base/time/date_time.h"

namespace app {

struct TAbastecimento {
  int ID = 0;  // the fuelling (abastecimentos); 0: no fuelling
  QString Num_Bico;
  fiscal::DateTime Data;
  fiscal::DateTime Hora;
  double Encerrante = 0;  // the nozzle's totalizer at the end of the fuelling
  double Litros = 0;
  double Preco_Unit = 0;
  double Valor_Total = 0;
  int ID_Bico = 0;
  int ID_Bomba = 0;
  int ID_Tanque = 0;
  QString Automatico;
  QString NumeroDoc;
};

extern TAbastecimento gAbastecimento;

}  // namespace app
