#pragma once

#include <QString>
#include <QStringView>

namespace app {

// Whether a note's status says the authority authorised it: 100, or 150 when authorised out of
// time (a note sent late from contingency). Blanks around the code are ignored.
inline bool nfeAutorizada(QStringView status) {
  const QStringView code = status.trimmed();
  return code == u"100" || code == u"150";
}

// The same rule as a condition of a query over the column (or expression) given: it calls the
// database function NFE_AUTORIZADA that the schema creates, so SQL and C++ agree.
inline QString sqlNfeAutorizada(const QString& status) {
  return QStringLiteral("NFE_AUTORIZADA(%1) = 1").arg(status);
}

}  // namespace app
