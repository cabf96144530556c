#pragma once
// How an operation of the NF-e screens ended: done, refused (by a rule, the operator or the
// authority: nothing that was not already final changed), or failed (an error stopped it), with
// the stage where it stopped and what the operator was told.

#include <QString>

namespace app::nfe {

enum class Desfecho { concluido, recusado, falhou };

struct Resultado {
  Desfecho desfecho = Desfecho::concluido;
  QString estagio;  // the stage that stopped the operation; empty when it completed
  QString causa;    // the message shown for the stop; empty for a silent stop

  bool concluido() const { return desfecho == Desfecho::concluido; }

  static Resultado feito() { return {}; }
  static Resultado recusa(QString estagio, QString causa = {}) {
    return {Desfecho::recusado, std::move(estagio), std::move(causa)};
  }
  static Resultado falha(QString estagio, QString causa) {
    return {Desfecho::falhou, std::move(estagio), std::move(causa)};
  }
};

}  // namespace app::nfe
