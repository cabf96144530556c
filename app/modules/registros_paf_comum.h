#pragma once
// What the main data module's PAF-ECF register writers share: field values of a dataset as the
// line builder takes them, the period bound as days, and the rate totalizers of the fiscal
// printer (CdsTotalizador) looked up by rate.

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/data/client_dataset.h"
#include "app/modules/paf_registros.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/layout/linha_fixa.h"

namespace app::registros_paf {

inline std::string u8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

inline QString q(const char* texto) {
  return QString::fromUtf8(texto);
}

// The field's text as stored (not trimmed).
inline std::string texto(ClientDataSet& cds, const char* campo) {
  return u8(cds.fieldByName(q(campo)).asString());
}

// The digits of the field's text (CNPJ and CPF fields).
inline std::string digitos(ClientDataSet& cds, const char* campo) {
  return fiscal::layout::SomenteDigitos(texto(cds, campo));
}

inline std::int64_t inteiro(ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(q(campo)).asLargeInt();
}

inline double numero(ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(q(campo)).asFloat();
}

inline fiscal::Money dinheiro(ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(q(campo)).asMoney();
}

inline fiscal::DateTime data(ClientDataSet& cds, const char* campo) {
  return cds.fieldByName(q(campo)).asDateTime();
}

// The first character of a one-letter field when it is not blank, else one blank.
std::string letra(const QString& texto);

// The status words of a fuelling (1 to 4); blanks for any other status.
std::string statusAbastecimento(int status);

// The period's bounds as bound to a query: the first day, and the day after the last one (the
// last day is taken whole: "column >= :pDatai and column < :pDiaSeguinte").
void vinculaPeriodo(Params& params, fiscal::DateTime pDatai, fiscal::DateTime pDataf);

// The printer's rate totalizers (CdsTotalizador: TOTALIZADOR and ALIQUOTA rows filled by the
// PAF-ECF object), looked up by rate in hundredths of a percent; the first row of a rate wins.
class Totalizadores {
 public:
  explicit Totalizadores(PafRegistros& paf);
  // The two-character totalizer of the rate; nullopt when the printer has none.
  std::optional<std::string> De(double aliquota) const;

 private:
  std::map<std::int64_t, std::string> porAliquota_;
};

// A rate as four digits of hundredths of a percent (18 % is "1800"); ERegistroFixo naming the
// register and field when it does not fit.
std::string Aliquota4(double aliquota, const char* registro, const char* campo);

// The totalizer code of a manual-note item by its CST (compared as text): "40" "I", "60" "F",
// "41" "N", each followed by `contagem` in two digits and four blanks; any other CST the
// printer's totalizer of the rate, "T" and the rate in four digits ("00" for a rate the printer
// lacks).
std::string CodigoPorCST(const QString& cst, int contagem, double aliquota,
                         const Totalizadores& totalizadores, const char* registro);

}  // namespace app::registros_paf
