#pragma once
// Reading the feeder's working queries into record values (private to the EFD ICMS/IPI feeder's
// sources): texts as UTF-8, money exact to four decimals, the parts of an access key.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "app/data/client_dataset.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/validation/access_key.h"

namespace fiscalfiles::campos {

inline std::string utf8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

// A column of the current row of `fonte`: a working dataset, or a cursor (app/data/cursor.h)
// where a query is walked once forward.
template <class Fonte>
QString texto(Fonte& fonte, const char* campo) {
  return fonte.fieldByName(QString::fromUtf8(campo)).asString();
}

// The column's text without blanks around it, as UTF-8.
template <class Fonte>
std::string aparado(Fonte& fonte, const char* campo) {
  return utf8(texto(fonte, campo).trimmed());
}

// The digits of the column's text.
template <class Fonte>
std::string digitos(Fonte& fonte, const char* campo) {
  return app::SomenteNumeros(utf8(texto(fonte, campo)));
}

template <class Fonte>
fiscal::Money dinheiro(Fonte& fonte, const char* campo) {
  return fonte.fieldByName(QString::fromUtf8(campo)).asMoney();
}

template <class Fonte>
double numero(Fonte& fonte, const char* campo) {
  return fonte.fieldByName(QString::fromUtf8(campo)).asFloat();
}

template <class Fonte>
std::int64_t inteiro(Fonte& fonte, const char* campo) {
  return fonte.fieldByName(QString::fromUtf8(campo)).asLargeInt();
}

// The model of an access key (its characters 21 and 22) and its series (23 to 25).
inline QString modeloDaChave(const QString& chave) {
  return chave.trimmed().mid(20, 2);
}
inline QString serieDaChave(const QString& chave) {
  return chave.trimmed().mid(22, 3);
}

// Whether the access key `chave` was issued by the holder of `documento` (the digits of a CNPJ,
// or of a CPF, which a key carries left-padded with zeros to 14 digits at its characters 7 to 20);
// nullopt when the text is no valid access key, which tells nothing of its issuer.
inline std::optional<bool> ChaveEmitidaPor(const QString& chave, const std::string& documento) {
  const std::string digitos = utf8(chave.trimmed());
  if (!fiscal::ChaveAcessoValida(digitos)) return std::nullopt;
  if (documento.empty() || documento.size() > 14) return false;
  return digitos.substr(6, 14) == std::string(14 - documento.size(), '0') + documento;
}

}  // namespace fiscalfiles::campos
