#pragma once
// Reading the feeder's working queries into record values (private to the EFD ICMS/IPI feeder's
// sources): texts as UTF-8, money exact to four decimals, the parts of an access key.

#include <QString>

#include <cstdint>
#include <string>

#include "app/data/client_dataset.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/money.h"

namespace fiscalfiles::campos {

inline std::string utf8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

inline QString texto(app::ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(QString::fromUtf8(campo)).asString();
}

// The column's text without blanks around it, as UTF-8.
inline std::string aparado(app::ClientDataSet& cds, const char* campo) {
  return utf8(texto(cds, campo).trimmed());
}

// The digits of the column's text.
inline std::string digitos(app::ClientDataSet& cds, const char* campo) {
  return app::SomenteNumeros(utf8(texto(cds, campo)));
}

inline fiscal::Money dinheiro(app::ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(QString::fromUtf8(campo)).asMoney();
}

inline double numero(app::ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(QString::fromUtf8(campo)).asFloat();
}

inline std::int64_t inteiro(app::ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(QString::fromUtf8(campo)).asLargeInt();
}

// The model of an access key (its characters 21 and 22) and its series (23 to 25).
inline QString modeloDaChave(const QString& chave) {
  return chave.trimmed().mid(20, 2);
}
inline QString serieDaChave(const QString& chave) {
  return chave.trimmed().mid(22, 3);
}

// The CNPJ of the issuer an access key carries (its characters 7 to 20).
inline std::string emitenteDaChave(const QString& chave) {
  return utf8(chave.trimmed().mid(6, 14));
}

}  // namespace fiscalfiles::campos
