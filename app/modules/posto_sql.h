#pragma once
// The statement helpers of the fuel station's module (dm_posto.cpp, dm_posto_controles.cpp):
// statements with bound parameters on a connection, the values they read and bind, and the
// put-back of datasets after a failure. Internal to those files.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/library_text.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app::posto {

inline QString q(const char* text) {
  return QString::fromUtf8(text);
}

// The width of the nozzle code columns.
inline constexpr qsizetype kLarguraBico = 2;

using Parametros = std::vector<std::pair<QString, QVariant>>;

inline SqlQuery comando(Database& banco, const QString& sql, const Parametros& parametros) {
  SqlQuery query(banco, sql);
  for (const auto& [nome, valor] : parametros)
    query.params().setValue(nome, valor);
  return query;
}

inline SqlQuery::Result consulta(Database& banco, const QString& sql,
                                 const Parametros& parametros = {}) {
  return comando(banco, sql, parametros).open();
}

inline void executa(Database& banco, const QString& sql, const Parametros& parametros = {}) {
  comando(banco, sql, parametros).execSql();
}

// The first column of the first row; invalid (null) without rows.
inline QVariant primeiro(const SqlQuery::Result& resultado) {
  return resultado.rows.empty() ? QVariant() : resultado.rows.front().front();
}

inline bool existe(Database& banco, const QString& sql, const Parametros& parametros) {
  return !consulta(banco, sql, parametros).rows.empty();
}

// A day bound to a TIMESTAMP column (midnight) or to a DATE column.
inline QVariant carimbo(fiscal::DateTime dia) {
  return toQDateTime(dia.datePart());
}
inline QVariant data(fiscal::DateTime dia) {
  return toQDate(dia);
}
inline QVariant hora(fiscal::DateTime momento) {
  const fiscal::DateTimeParts p = momento.parts();
  return QTime(static_cast<int>(p.hour), static_cast<int>(p.minute), static_cast<int>(p.second));
}

// A date, time or timestamp read back as the model's date-time; null is empty.
inline fiscal::DateTime momento(const QVariant& valor) {
  if (!valor.isValid() || valor.isNull()) return {};
  if (valor.typeId() == QMetaType::QDate) return fromQDate(valor.toDate());
  if (valor.typeId() == QMetaType::QTime) return fromQTime(valor.toTime());
  return fromQDateTime(valor.toDateTime());
}

inline double numero(const QVariant& valor) {
  return valor.isValid() ? valor.toDouble() : 0;
}

inline Field& campo(ClientDataSet& cds, const char* nome) {
  return cds.fieldByName(QString::fromUtf8(nome));
}

inline bool editando(const ClientDataSet& cds) {
  return cds.state() == TDataSetState::dsEdit || cds.state() == TDataSetState::dsInsert;
}

inline void grava(ClientDataSet& cds) {
  if (editando(cds)) cds.post();
  cds.applyUpdates();
}

// What a routine that fails puts back: the rows, log, cursor and state of its datasets as they
// were when it began.
class Retorno {
 public:
  Retorno(std::initializer_list<ClientDataSet*> datasets) {
    for (ClientDataSet* cds : datasets)
      guardados_.emplace_back(cds, cds->snapshot());
  }
  void restaura() const {
    for (const auto& [cds, estado] : guardados_)
      cds->restore(*estado);
  }

 private:
  std::vector<std::pair<ClientDataSet*, std::shared_ptr<const ClientDataSet::Snapshot>>> guardados_;
};

// A stock quantity cut to three decimals, as the stock checks compare them.
inline fiscal::Money tresDecimais(double valor) {
  return TruncaDecimais(valor, 3);
}

}  // namespace app::posto
