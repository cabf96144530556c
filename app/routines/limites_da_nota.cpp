/*
 * Decides whether a number fits a field and, if not, builds the Portuguese sentence that says why.
 * Typed text is first parsed into a value and a count of its decimals, then checked against the
 * field's limit in the order maximum, sign, decimals, the first failure giving the message. A
 * plain double takes the same checks with its decimals counted on its shortest text, while a total
 * skips that count. An empty optional from a refusal function means the value passed; from a
 * reading function it means there is no usable number.
 */
#include "app/routines/limites_da_nota.h"

#include <QList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "app/data/display_format.h"

namespace app {

namespace {

// Two decimals give "#,###,###,###,##0.00"; with none the point is left out as well.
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
  // Fixed notation can be long: the largest doubles take 309 digits and 1e-300 takes 300 decimals,
  // hence the 400 characters. A computed value shows its binary remainder here: 0.1 + 0.2 counts
  // 17 decimals.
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
  // NaN compares false with everything, so without the finite test it would pass as within the
  // limit. Negative infinity is refused here too.
  if (!std::isfinite(valor) || valor > limite.maximo) {
    return QStringLiteral(
               "O valor %1 em \"%2\" passa do que %4 comporta nesse campo: no "
               "máximo %3.")
        .arg(texto(valor, limite.casas), QString::fromUtf8(limite.campo), maximo,
             QString::fromUtf8(limite.documento));
  }
  return std::nullopt;
}

std::optional<QString> recusaDaFaixa(double valor, const LimiteDaNota& limite) {
  // The maximum goes first, so the sign test below sees a finite number.
  if (auto maximo = recusaDoMaximo(valor, limite)) return maximo;
  const QString maximo = formatFloatMask(mascara(limite.casas), limite.maximo);
  if (valor < 0) {
    return QStringLiteral("Não é permitido valor negativo em %1: informe um valor de 0 a %2.")
        .arg(QString::fromUtf8(limite.campo), maximo);
  }
  return std::nullopt;
}

// The refusal of a value typed as `texto` with `casas` decimals for a field that carries fewer.
std::optional<QString> recusaDasCasas(const QString& texto, int casas, const LimiteDaNota& limite) {
  if (casas <= limite.casas) return std::nullopt;
  // The first arg call fills %1 and %2 together; each later one fills the lowest marker left. The
  // calls must therefore stay in the order %3, %4, %5, whatever the order in the sentence. For a
  // field of four decimals the example reads "0,0001".
  return QStringLiteral(
             "O valor %1 em \"%2\" tem mais casas decimais do que %5 leva nesse "
             "campo: no máximo %3 (%4).")
      .arg(texto, QString::fromUtf8(limite.campo))
      .arg(limite.casas)
      .arg(limite.casas == 2
               ? QStringLiteral("centavos, como 0,01")
               : QStringLiteral("como 0,%1").arg(QString(limite.casas - 1, u'0') + u'1'))
      .arg(QString::fromUtf8(limite.documento));
}

// Accepts ASCII digits alone, so signs, inner blanks and digits of other scripts fail, and so does
// an empty text.
bool soDigitos(QStringView texto) {
  if (texto.isEmpty()) return false;
  for (const QChar c : texto)
    if (c < u'0' || c > u'9') return false;
  return true;
}

}  // namespace

std::optional<QString> RecusaDoValor(double valor, const LimiteDaNota& limite) {
  // The range comes first, so the decimals are counted on a finite value within the limit.
  if (auto faixa = recusaDaFaixa(valor, limite)) return faixa;
  const int casas = decimais(valor);
  // Printing with exactly the counted decimals gives back the shortest text: 0.005 shows as
  // "0,005" and is refused for a field of two decimals.
  return recusaDasCasas(QString::number(valor, 'f', casas).replace(u'.', u','), casas, limite);
}

// Splits the text at the comma, decides what each "." means, then rebuilds a plain number for
// conversion. The pieces are views into `digitado`, which has to stay alive and unchanged until
// they are copied.
std::optional<NumeroDigitado> LeNumeroDigitado(const QString& texto, QString* ambiguo) {
  const QString digitado = texto.trimmed();
  if (ambiguo != nullptr) ambiguo->clear();
  const auto invalido = [&](const QString& motivo) -> std::optional<NumeroDigitado> {
    if (ambiguo != nullptr) *ambiguo = motivo;
    return std::nullopt;
  };
  const QString semMotivo;  // no number: the caller names its field
  QStringView resto(digitado);
  // A minus is the one sign taken off; a leading "+" stays in the integer part and fails the digit
  // test.
  const bool negativo = resto.startsWith(u'-');
  if (negativo) resto = resto.mid(1);
  const qsizetype virgula = resto.indexOf(u',');
  if (virgula >= 0 && resto.indexOf(u',', virgula + 1) >= 0) return invalido(semMotivo);
  const QStringView inteira = virgula >= 0 ? resto.left(virgula) : resto;
  QStringView fracao = virgula >= 0 ? resto.mid(virgula + 1) : QStringView();
  if (virgula >= 0 && fracao.isEmpty()) return invalido(semMotivo);
  const QList<QStringView> grupos = inteira.split(u'.');
  QString inteiros;
  // Without a "." the integer part is taken whole, so "1000,50" needs no grouping.
  if (grupos.size() == 1) {
    inteiros = inteira.toString();
  } else if (virgula < 0 && grupos.size() == 2 &&
             (grupos[1].size() != 3 || grupos[0] == QStringView(u"0") || grupos[0].isEmpty() ||
              grupos[0].size() > 3)) {
    // "12.5", "0.125", "1040.123": a decimal point, as nothing else can be there (a group of
    // thousands follows one to three digits); "1." and "." are no number, as "1," is not.
    if (grupos[1].isEmpty()) return invalido(semMotivo);
    inteiros = grupos[0].isEmpty() ? QStringLiteral("0") : grupos[0].toString();
    fracao = grupos[1];
  } else {
    // Groups of three after the first, of one to three digits that does not start with 0.
    const bool agrupado =
        !grupos[0].isEmpty() && grupos[0].size() <= 3 && !grupos[0].startsWith(u'0') &&
        std::all_of(grupos.begin() + 1, grupos.end(), [](QStringView g) { return g.size() == 3; });
    // "1.000,50" and "1.000.000" pass; "12.5,3" and "0.125,5" do not, because with a comma present
    // each "." must separate thousands.
    if (!agrupado) return invalido(semMotivo);
    // One "." followed by three digits and no comma reads two ways: "1.234" is offered back as
    // "1234" or "1,234".
    if (virgula < 0 && grupos.size() == 2) {
      return invalido(
          QStringLiteral("O valor %1 pode ter o ponto entre os milhares ou antes das casas "
                         "decimais: escreva %2 para o número inteiro ou %3 para o número com "
                         "casas decimais.")
              .arg(digitado, grupos[0].toString() + grupos[1].toString(),
                   grupos[0].toString() + u',' + grupos[1].toString()));
    }
    for (const QStringView grupo : grupos)
      inteiros += grupo;
  }
  // The digit test waits until the groups are joined. It also refuses an empty integer part, as in
  // an empty text, "-" or ",5".
  if (!soDigitos(inteiros) || (!fracao.isEmpty() && !soDigitos(fracao))) return invalido(semMotivo);
  NumeroDigitado numero;
  numero.digitado = digitado;
  QString casas = fracao.toString();
  // Trailing zeros carry no precision: "1,5000" counts one decimal and so fits a field of two.
  while (casas.endsWith(u'0'))
    casas.chop(1);
  numero.casas = static_cast<int>(casas.size());
  // Digits only: read as the C locale reads them, exact to the double's precision.
  const QString normal = (negativo ? QStringLiteral("-") : QString()) + inteiros +
                         (casas.isEmpty() ? QString() : u'.' + casas);
  bool ok = false;
  numero.valor = normal.toDouble(&ok);
  // The digits may still overflow a double; such a number is refused as unreadable, not as above a
  // maximum.
  if (!ok) return invalido(semMotivo);
  return numero;
}

std::optional<QString> RecusaDoNumeroDigitado(const NumeroDigitado& numero,
                                              const LimiteDaNota& limite) {
  if (auto faixa = recusaDaFaixa(numero.valor, limite)) return faixa;
  // The decimals come from the text, since `valor` may already have been rounded in the
  // conversion.
  return recusaDasCasas(numero.digitado, numero.casas, limite);
}

std::optional<QString> RecusaDasCasasDigitadas(const NumeroDigitado& numero,
                                               const LimiteDaNota& limite) {
  // Neither the maximum nor the sign is looked at here, so a negative number with few enough
  // decimals gets no refusal.
  return recusaDasCasas(numero.digitado, numero.casas, limite);
}

std::optional<double> LeValorDigitado(const QString& texto, const LimiteDaNota& limite,
                                      QString& recusa) {
  QString ambiguo;
  const std::optional<NumeroDigitado> lido = LeNumeroDigitado(texto, &ambiguo);
  if (!lido) {
    // `ambiguo` has text only for a number that reads two ways; otherwise the general sentence
    // names the field and repeats what was typed.
    recusa = !ambiguo.isEmpty() ? ambiguo
                                : QStringLiteral(
                                      "Valor inválido em \"%1\": \"%2\". Informe um "
                                      "número, como 10 ou 12,50.")
                                      .arg(QString::fromUtf8(limite.campo), texto.trimmed());
    return std::nullopt;
  }
  if (auto motivo = RecusaDoNumeroDigitado(*lido, limite)) {
    recusa = std::move(*motivo);
    return std::nullopt;
  }
  // Clearing on success keeps a message from an earlier call from being taken for this one.
  recusa.clear();
  return lido->valor;
}

std::optional<QString> RecusaDoTotal(double valor, const LimiteDaNota& limite) {
  // Uses the maximum check alone rather than the full range check, so that a negative total gets
  // the sentence about the discount below instead of the one for typed values.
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
