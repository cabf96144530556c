#include "app/routines/limites_da_nota.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "app/data/display_format.h"

namespace app {

namespace {

QString mascara(int casas) {
  return casas <= 0 ? QStringLiteral("#,###,###,###,##0")
                    : QStringLiteral("#,###,###,###,##0.") + QString(casas, u'0');
}

// The value as the message shows it: a number beyond any field in scientific notation, as it was
// probably typed ("1e+300").
QString texto(double valor, int casas) {
  if (!std::isfinite(valor) || std::abs(valor) >= 1e15) return QString::number(valor, 'g', 6);
  return formatFloatMask(mascara(casas), valor);
}

// The decimals of the shortest decimal text of `valor` (0.005 has 3).
int decimais(double valor) {
  std::array<char, 400> texto{};
  const auto [fim, erro] =
      std::to_chars(texto.data(), texto.data() + texto.size(), valor, std::chars_format::fixed);
  if (erro != std::errc()) return 0;
  const std::string_view numero(texto.data(), static_cast<std::size_t>(fim - texto.data()));
  const std::size_t ponto = numero.find('.');
  return ponto == std::string_view::npos ? 0 : static_cast<int>(numero.size() - ponto - 1);
}

std::optional<QString> recusaDoMaximo(double valor, const LimiteDaNota& limite) {
  const QString maximo = formatFloatMask(mascara(limite.casas), limite.maximo);
  if (!std::isfinite(valor) || valor > limite.maximo) {
    return QStringLiteral(
               "O valor %1 em \"%2\" passa do que a NF-e comporta nesse campo: no "
               "máximo %3.")
        .arg(texto(valor, limite.casas), QString::fromUtf8(limite.campo), maximo);
  }
  return std::nullopt;
}

std::optional<QString> recusaDaFaixa(double valor, const LimiteDaNota& limite) {
  if (auto maximo = recusaDoMaximo(valor, limite)) return maximo;
  const QString maximo = formatFloatMask(mascara(limite.casas), limite.maximo);
  if (valor < 0) {
    return QStringLiteral("Não é permitido valor negativo em %1: informe um valor de 0 a %2.")
        .arg(QString::fromUtf8(limite.campo), maximo);
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> RecusaDoValor(double valor, const LimiteDaNota& limite) {
  if (auto faixa = recusaDaFaixa(valor, limite)) return faixa;
  if (decimais(valor) > limite.casas) {
    return QStringLiteral(
               "O valor %1 em \"%2\" tem mais casas decimais do que a NF-e leva nesse "
               "campo: no máximo %3 (%4).")
        .arg(QString::number(valor, 'f', decimais(valor)).replace(u'.', u','),
             QString::fromUtf8(limite.campo))
        .arg(limite.casas)
        .arg(limite.casas == 2
                 ? QStringLiteral("centavos, como 0,01")
                 : QStringLiteral("como 0,%1").arg(QString(limite.casas - 1, u'0') + u'1'));
  }
  return std::nullopt;
}

std::optional<QString> RecusaDoTotal(double valor, const LimiteDaNota& limite) {
  if (auto maximo = recusaDoMaximo(valor, limite)) return maximo;
  if (valor < 0) {
    return QStringLiteral(
               "O valor em \"%1\" ficaria negativo (%2): um desconto passa do valor "
               "sobre o qual é dado. Reduza o desconto.")
        .arg(QString::fromUtf8(limite.campo), texto(valor, limite.casas));
  }
  return std::nullopt;
}

}  // namespace app
