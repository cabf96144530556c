#include "ui/data/textos_lista.h"

#include <string>

#include "app/routines/library_text.h"
#include "fiscal/base/validation/masks.h"

namespace ui {

QString TextoSimNao(const QString& flag) {
  const QString valor = flag.trimmed().toUpper();
  if (valor == QStringLiteral("S") || valor == QStringLiteral("T")) return QStringLiteral("S");
  if (valor == QStringLiteral("N") || valor == QStringLiteral("F")) return QStringLiteral("N");
  return flag;
}

QString TextoDocumento(const QString& documento) {
  const std::string digitos = app::SomenteNumeros(documento.toStdString());
  if (digitos.size() == 14) return QString::fromStdString(fiscal::MaskCNPJ(digitos));
  if (digitos.size() == 11) return QString::fromStdString(fiscal::MaskCPF(digitos));
  return documento;
}

}  // namespace ui
