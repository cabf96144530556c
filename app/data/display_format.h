#pragma once
// Display formats of dataset fields in the Brazilian conventions (',' decimal, '.' thousands,
// '/' date, ':' time), never the machine locale.

#include <QDateTime>
#include <QString>

#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// A number through a float mask ("###,###,##0.00", "0.000", "##,##0.00"): '0' a digit always
// shown, '#' a digit shown when significant, ',' thousands grouping, '.' the decimal point.
// Only the first ';' section is used; halves round away from zero.
QString formatFloatMask(const QString& mask, double value);

// An amount in reais as messages show it: cents, thousands grouped ("1.234,56").
QString textoEmReais(fiscal::Money valor);

// A date-time through a mask of d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss ("m" after "h" is
// minutes) with literal separators.
QString formatDateTimeMask(const QString& mask, fiscal::DateTime value);

// The default texts: shortest number with ',' ("12,5"); "dd/mm/yyyy", "hh:nn:ss" and the two
// together, the time left out at midnight.
QString defaultFloatText(double value);
QString defaultDateText(fiscal::DateTime value);
QString defaultTimeText(fiscal::DateTime value);
QString defaultDateTimeText(fiscal::DateTime value);

// A date and time typed as "dd/mm/yyyy hh:nn:ss", or the date alone ("d/m/yyyy" too), as a
// zone-free value; throws fiscal::EConvertError "'<texto>' não é uma data e hora válida".
QDateTime dataHoraDoTexto(const QString& texto);

}  // namespace app
