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

// The same rule over the authority's numeric answer (cStat).
inline bool nfeAutorizada(int cStat) {
  return cStat == 100 || cStat == 150;
}

// A purchase is booked when its note was authorised or when it carries no status at all (a
// paper note or one typed in by hand): blank and null count as no status.
inline bool nfeAutorizadaOuSemStatus(QStringView status) {
  return nfeAutorizada(status) || status.trimmed().isEmpty();
}

// The same rule as a condition of a query over the column (or expression) given: it calls the
// database function NFE_AUTORIZADA that the schema creates, so SQL and C++ agree.
inline QString sqlNfeAutorizada(const QString& status) {
  return QStringLiteral("NFE_AUTORIZADA(%1) = 1").arg(status);
}

// nfeAutorizadaOuSemStatus as a condition of a query, through the database function
// NFE_AUTORIZADA_OU_SEM_STATUS.
inline QString sqlNfeAutorizadaOuSemStatus(const QString& status) {
  return QStringLiteral("NFE_AUTORIZADA_OU_SEM_STATUS(%1) = 1").arg(status);
}

}  // namespace app
