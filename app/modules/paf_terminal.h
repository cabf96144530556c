#pragma once
// What the main data module's Reducao Z, terminal, top-up and Bloco X routines read of the point
// of sale's PAF-ECF object beyond its settings: the printer this terminal expects with its line
// settings, the terminal's printer identification as RetornaDadosImpressora left it, and the card
// transaction of the last top-up. The object lives in pos/, which implements this interface;
// main.cpp hands it to the module.

#include <QString>

#include "app/modules/paf_settings.h"

namespace app {

// The fiscal printer's settings of "ArqVerifica.ini" (section PAFECF).
struct ConfiguracaoECF {
  QString Serial;  // the serial number of the printer this terminal expects
  QString Porta;
  int Modelo = 0;
  int BaudRate = 0;
  int DataBits = 0;
  int Parity = 0;
  int StopBits = 0;
  int HandShaking = 0;
  bool HardFlow = false;
  bool SoftFlow = false;
};

// The card transaction of a top-up, as the dial TEF left it.
struct TransacaoTEF {
  QString BinCartao;  // empty when no card BIN was captured
  double VrOriginal = 0;
  QString NSU;
  QString NomeRede;
};

class PafTerminal {
 public:
  virtual ~PafTerminal() = default;

  virtual ConfiguracaoECF configuracaoECF() const = 0;
  // The printer identification last handed in by setDadosImpressora (empty texts before).
  virtual DadosImpressoraPDV dadosImpressora() const = 0;
  virtual TransacaoTEF transacaoTEF() const = 0;
};

}  // namespace app
