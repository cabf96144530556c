#include "app/modules/dm_torvane.h"

namespace app {

QString TDmTorvane::ExtraiCampo(const QString& linha, QChar separador, int posicao) {
  QString campo;
  int contador = 0;
  for (const QChar c : linha) {
    if (c != separador) {
      campo += c;
      continue;
    }
    if (++contador == posicao) break;
    campo.clear();
  }
  return campo;
}

}  // namespace app
