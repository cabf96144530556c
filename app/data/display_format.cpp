/*
 * Display texts for numbers, money and date-times, and the one way back from typed text to a
 * date-time. Money goes through the number mask, and the default date and time texts go through
 * the date mask, so separators and padding are decided in those two functions. The functions share
 * no state and can be called in any order.
 */
#include "app/data/display_format.h"

#include <charconv>
#include <string>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/numbers/decimal.h"

namespace app {

QString formatFloatMask(const QString& mask, double value) {
  const QString whole = mask.section(u';', 0, 0);
  // Literal text around the placeholders ("R$ ###,##0.00") is written as it stands.
  const auto placeholder = [](QChar c) { return c == u'#' || c == u'0' || c == u',' || c == u'.'; };
  // Trims from both ends to the outermost placeholders: "R$ ###,##0.00" gives the prefix "R$ " and
  // the section "###,##0.00".
  qsizetype first = 0;
  while (first < whole.size() && !placeholder(whole[first]))
    ++first;
  qsizetype last = whole.size();
  while (last > first && !placeholder(whole[last - 1]))
    --last;
  const QString prefix = whole.left(first);
  const QString suffix = whole.mid(last);
  const QString section = whole.mid(first, last - first);
  const qsizetype point = section.indexOf(u'.');
  const QString integerMask = point < 0 ? section : section.left(point);
  const QString decimalMask = point < 0 ? QString() : section.mid(point + 1);
  const bool grouping = integerMask.contains(u',');
  const auto minimumInteger = integerMask.count(u'0');
  const auto minimumDecimals = decimalMask.count(u'0');
  // Both kinds of decimal placeholder set the rounding, but only '0' sets how many digits must
  // stay: "0.0##" rounds to three places and shows 1.5 as "1,5".
  const int decimals = static_cast<int>(minimumDecimals + decimalMask.count(u'#'));

  std::string fixed = fiscal::fixedDecimalText(value, decimals);
  const bool negative = !fixed.empty() && fixed.front() == '-';
  // The sign comes off first so that the zero stripping, padding and grouping below count digits
  // only. It returns after the prefix, as in "R$ -5,00".
  if (negative) fixed.erase(0, 1);
  const auto dot = fixed.find('.');
  std::string integerPart = dot == std::string::npos ? fixed : fixed.substr(0, dot);
  std::string decimalPart = dot == std::string::npos ? std::string() : fixed.substr(dot + 1);
  while (static_cast<qsizetype>(decimalPart.size()) > minimumDecimals && !decimalPart.empty() &&
         decimalPart.back() == '0') {
    decimalPart.pop_back();
  }
  while (integerPart.size() > 1 && integerPart.front() == '0')
    integerPart.erase(0, 1);
  // Without a '0' in the integer mask a lone zero disappears, so "#.00" shows 0.5 as ",50". This
  // must come before the padding, which turns 7 into "007" for "000".
  if (integerPart == "0" && minimumInteger == 0) integerPart.clear();
  while (static_cast<qsizetype>(integerPart.size()) < minimumInteger)
    integerPart.insert(0, "0");

  std::string grouped;
  for (std::size_t i = 0; i < integerPart.size(); ++i) {
    // A separator goes in where the digits still to write are a multiple of three: "1234567" gets
    // one at i = 1 and i = 4, giving "1.234.567".
    if (grouping && i > 0 && (integerPart.size() - i) % 3 == 0) grouped += '.';
    grouped += integerPart[i];
  }
  std::string text = (negative ? "-" : "") + grouped;
  if (!decimalPart.empty()) text += ',' + decimalPart;
  return prefix + QString::fromStdString(text) + suffix;
}

QString textoEmReais(fiscal::Money valor) {
  return formatFloatMask(QStringLiteral("###,###,###,##0.00"), valor.rounded(2).toDouble());
}

QString formatDateTimeMask(const QString& mask, fiscal::DateTime value) {
  const fiscal::DateTimeParts parts = value.parts();
  QString text;
  // Set by an hour and cleared by the next "m" or "n". Literals leave it alone, so in "dd/mm/yyyy
  // hh:mm" the first "mm" is the month and the second the minutes.
  bool afterHour = false;
  for (qsizetype i = 0; i < mask.size();) {
    const QChar letter = mask[i].toLower();
    qsizetype run = 1;
    while (i + run < mask.size() && mask[i + run].toLower() == letter)
      ++run;
    const auto number = [&](unsigned v, int width) {
      text += QStringLiteral("%1").arg(v, width, 10, QChar(u'0'));
    };
    // Longer runs still pad to two digits, and a single letter pads nothing.
    const int width = run >= 2 ? 2 : 1;
    if (letter == u'd') {
      number(parts.day, width);
    } else if (letter == u'm') {
      number(afterHour ? parts.minute : parts.month, width);
      afterHour = false;
    } else if (letter == u'y') {
      const int year = parts.year;
      if (run >= 4) {
        number(static_cast<unsigned>(year), 4);
      } else {
        number(static_cast<unsigned>(year % 100), 2);
      }
    } else if (letter == u'h') {
      number(parts.hour, width);
      afterHour = true;
    } else if (letter == u'n') {
      number(parts.minute, width);
      afterHour = false;
    } else if (letter == u's') {
      number(parts.second, width);
    } else {
      text += mask.mid(i, run);
    }
    i += run;
  }
  return text;
}

QString defaultFloatText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars writes no terminating null, so the length comes from the returned pointer.
  QString text = QString::fromLatin1(buffer, result.ptr - buffer);
  text.replace(u'.', u',');
  return text;
}

QString defaultDateText(fiscal::DateTime value) {
  return formatDateTimeMask(QStringLiteral("dd/mm/yyyy"), value);
}

QString defaultTimeText(fiscal::DateTime value) {
  return formatDateTimeMask(QStringLiteral("hh:nn:ss"), value);
}

QString defaultDateTimeText(fiscal::DateTime value) {
  if (value.timePart().isEmpty()) return defaultDateText(value);
  return defaultDateText(value) + u' ' + defaultTimeText(value);
}

QDateTime dataHoraDoTexto(const QString& texto) {
  const QString limpo = texto.trimmed();
  // Here Qt's own format letters apply, unlike the masks above: "M" is the month and "mm" the
  // minutes. Single letters accept one or two digits.
  QDateTime valor = QDateTime::fromString(limpo, QStringLiteral("d/M/yyyy H:mm:ss"));
  if (!valor.isValid()) {
    const QDate dia = QDate::fromString(limpo, QStringLiteral("d/M/yyyy"));
    if (dia.isValid()) valor = QDateTime(dia, QTime(0, 0));
  }
  if (!valor.isValid()) {
    throw fiscal::EConvertError("'" + texto.toStdString() + "' não é uma data e hora válida");
  }
  // Relabels the same date and clock time as UTC without converting, so the machine's time zone
  // shifts nothing.
  return QDateTime(valor.date(), valor.time(), Qt::UTC);
}

}  // namespace app
