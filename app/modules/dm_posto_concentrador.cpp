// The fuel station's link to the pump concentrator.

#include <QRegularExpression>

#include <exception>
#include <utility>

#include "app/devices/concentrador.h"
#include "app/modules/dm_posto.h"
#include "app/modules/posto_sql.h"

namespace app {

using namespace posto;

namespace {

// An answer the concentrator gives for a totaliser: digits with at most one separator.
bool textoDecimal(const QString& resposta) {
  // Static, so the pattern is compiled once. It accepts "1234,56", "7." and ",5", and turns down
  // an empty answer or one with two separators such as "1.234,56".
  static const QRegularExpression decimal(q("^\\s*(\\d+([.,]\\d*)?|[.,]\\d+)\\s*$"));
  return decimal.match(resposta).hasMatch();
}

}  // namespace

void TDmPosto::setConcentrador(std::unique_ptr<PumpConcentrator> concentrador) {
  concentrador_ = std::move(concentrador);
}

bool TDmPosto::ConectaConcentrador() {
  Dados_ConfigPosto();
  try {
    if (CdsConfigPosto.isEmpty() || campo(CdsConfigPosto, "TIPO_CBC").asInteger() != 1)
      return false;
    // A concentrator handed over through setConcentrador is kept; a LinkConcentrator is made only
    // when there is none.
    if (!concentrador_) concentrador_ = std::make_unique<LinkConcentrator>();
    // One link at a time: a reading opens its own.
    if (concentrador_->Conectado()) concentrador_->FechaSerial();
    const int porta = campo(CdsConfigPosto, "PORTA_CBC").asInteger();
    // A serial port below 1 selects the network link, with the address and port taken from the
    // same configuration row.
    if (porta < 1) {
      return concentrador_->InicializaSocket(
          campo(CdsConfigPosto, "IP_CBC").asString().trimmed().toStdString(),
          campo(CdsConfigPosto, "PORTA_IP_CBC").asInteger());
    }
    return concentrador_->InicializaSerial(porta);
  } catch (const std::exception&) {
    dialogs_.warning(q("Erro ao executar comando de conexão com o concentrador!"));
    return false;
  }
}

void TDmPosto::DesconectaConcentrador() {
  Dados_ConfigPosto();
  try {
    if (CdsConfigPosto.isEmpty() || campo(CdsConfigPosto, "TIPO_CBC").asInteger() != 1) return;
    if (concentrador_) concentrador_->FechaSerial();
  } catch (const std::exception&) {
    dialogs_.warning(q("Erro ao executar comando de desconexão com o concentrador!"));
  }
}

// The result is 0 when there is no link or the answer is not a number, so a caller cannot tell
// these cases from a totaliser that reads 0.
double TDmPosto::RetornaEncBicoConcentrador(const QString& NumBico) {
  if (!ConectaConcentrador()) return 0;
  const QString resposta =
      QString::fromLatin1(concentrador_->LeSTEncerrante("L", NumBico.toStdString()));
  if (resposta.trimmed() == q("FALHA") || !textoDecimal(resposta)) return 0;
  QString digitos;
  for (const QChar c : resposta) {
    if (c >= u'0' && c <= u'9') digitos += c;
  }
  // For "1234,56" the loop leaves 123456 and the divisor is 100, which gives 1234.56 whether the
  // separator is a comma or a point.
  return digitos.toDouble() / RetornaCasasDecimais(resposta);
}

// Gives a power of ten, not a count of places: "12,345" gives 1000, and a text without a separator
// gives 1.
double TDmPosto::RetornaCasasDecimais(const QString& Valor) {
  double divisor = 1;
  bool separador = false;
  for (const QChar c : Valor) {
    if (c == u',' || c == u'.') {
      separador = true;
    } else if (separador && c >= u'0' && c <= u'9') {
      divisor *= 10;
    }
  }
  return divisor;
}

}  // namespace app
