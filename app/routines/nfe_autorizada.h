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

// Whether a note's status says the authority cancelled it: 101 and 151 (cancellation
// homologated, in time or out of it), 135 and 155 (the cancellation event registered, in time or
// out of it) and 128 (the event batch processed, which earlier versions wrote on the cancelled
// order). Blanks around the code are ignored.
inline bool nfeCancelada(int cStat) {
  return cStat == 101 || cStat == 128 || cStat == 135 || cStat == 151 || cStat == 155;
}

inline bool nfeCancelada(QStringView status) {
  const QStringView code = status.trimmed();
  return code == u"101" || code == u"128" || code == u"135" || code == u"151" || code == u"155";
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

// nfeCancelada as a condition of a query, through the database function NFE_CANCELADA.
inline QString sqlNfeCancelada(const QString& status) {
  return QStringLiteral("NFE_CANCELADA(%1) = 1").arg(status);
}

// nfeAutorizadaOuSemStatus as a condition of a query, through the database function
// NFE_AUTORIZADA_OU_SEM_STATUS.
inline QString sqlNfeAutorizadaOuSemStatus(const QString& status) {
  return QStringLiteral("NFE_AUTORIZADA_OU_SEM_STATUS(%1) = 1").arg(status);
}

}  // namespace app
