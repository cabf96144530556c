#include "app/routines/cest.h"

#include <QRegularExpression>

namespace app {

std::optional<QString> cestDigitado(const QString& texto) {
  static const QRegularExpression kDigitos(QStringLiteral("^[0-9]{7}$"));
  static const QRegularExpression kComPontos(QStringLiteral("^[0-9]{2}\\.[0-9]{3}\\.[0-9]{2}$"));
  const QString codigo = texto.trimmed();
  if (codigo.isEmpty()) return QString();
  if (kDigitos.match(codigo).hasMatch()) return codigo;
  if (kComPontos.match(codigo).hasMatch()) return QString(codigo).remove(u'.');
  return std::nullopt;
}

QString recusaDoCestDigitado(const QString& texto) {
  return QStringLiteral(
             "O CEST \"%1\" não é um código válido: o campo \"CEST\" leva os 7 dígitos do "
             "código, só os números (0100100) ou com os pontos (01.001.00). Corrija-o ou deixe-o "
             "vazio.")
      .arg(texto.trimmed());
}

}  // namespace app
