#include "app/routines/percentual.h"

#include "fiscal/base/numbers/number_text.h"

namespace app {

std::optional<QString> recusaPercentual(const QString& campo, double valor) {
  if (valor >= 0 && valor <= 100) return std::nullopt;
  return QStringLiteral("%1: informe um percentual de 0 a 100 (foi informado %2).")
      .arg(campo, QString::fromStdString(fiscal::FormatNumberPtBr(",0.00##", valor)));
}

}  // namespace app
