#pragma once
// What the main data module's PAF-ECF register files read of the point of sale's PAF-ECF object
// beyond its settings and its terminal data: which optional registers are wanted and the
// printer's rate totalizers. The object lives in pos/, which implements this interface; main.cpp
// hands it to the module.

#include <QString>

#include "app/data/client_dataset.h"

namespace app {

class PafRegistros {
 public:
  virtual ~PafRegistros() = default;

  virtual bool registrosPosto() const = 0;        // the fuel-station registers are wanted
  virtual bool registrosRestaurante() const = 0;  // the restaurant registers are wanted
  // Appends TOTALIZADOR (text of 2) and ALIQUOTA rows: the printer's programmed rate
  // totalizers, or fixed rows when the printer is known not to work. Printer failures raise.
  virtual void RetornaIndiceAliquota(ClientDataSet& CdsTotalizador) = 0;
};

}  // namespace app
