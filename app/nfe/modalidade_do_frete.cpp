#include "app/nfe/modalidade_do_frete.h"

namespace app::nfe {

QString ModalidadeDoFreteDoPedido(const QString& codigo, bool cobraFrete) {
  const QString proprio = codigo.trimmed();
  if (proprio == QLatin1String("0") || proprio == QLatin1String("1") ||
      proprio == QLatin1String("2"))
    return proprio;
  return cobraFrete ? QStringLiteral("0") : QStringLiteral("3");
}

fiscal::TpcnModalidadeFrete ModalidadeDoFreteDaNota(const QString& codigo, bool cobraFrete) {
  const QString modalidade = ModalidadeDoFreteDoPedido(codigo, cobraFrete);
  if (modalidade == QLatin1String("0")) return fiscal::mfContaEmitente;
  if (modalidade == QLatin1String("1")) return fiscal::mfContaDestinatario;
  if (modalidade == QLatin1String("2")) return fiscal::mfContaTerceiros;
  return fiscal::mfSemFrete;
}

}  // namespace app::nfe
