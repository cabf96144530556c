#pragma once
// The working queries of the EFD ICMS/IPI feeder's blocks (private to the feeder's sources): SQL
// text on the main connection with the period, the company and any further values bound where
// the text names them. A period over a timestamp column is written
// "col >= :pDatai and col < :pDataFim", :pDataFim being the day after the period's last day, so
// the whole last day counts.

#include <QString>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/cursor.h"
#include "fiscalfiles/sped_efd.h"

namespace fiscalfiles {

// The refusal of a note (`documento`) that carries the share of an interstate operation with a
// consumer when its participant has no state in the register.
QString SemUFDaPartilha(int participante, const QString& documento);

class TSPED_EFD::Consulta {
 public:
  using Valores = std::vector<std::pair<QString, QVariant>>;

  Consulta(app::Database& conexao, fiscal::DateTime datai, fiscal::DateTime dataf, int empresa)
      : conexao_(conexao),
        datai_(datai.datePart()),
        fim_(dataf.datePart().plusDays(1)),
        empresa_(empresa) {}

  // Reads `sql` with :pDatai, :pDataFim and :pEmpresa bound, and `valores` besides.
  std::unique_ptr<app::DataSetTriplet> abre(const QString& sql, const Valores& valores = {}) const {
    auto consulta = std::make_unique<app::DataSetTriplet>(conexao_, sql);
    reabre(*consulta, valores);
    return consulta;
  }
  // Reads an open query again with new `valores` (the period and the company stay bound).
  void reabre(app::DataSetTriplet& consulta, const Valores& valores = {}) const {
    consulta.Qry.params() = parametros(valores);
    consulta.reopen();
  }
  // The same values bound, one row at a time: for a query walked once forward, so the rows of
  // a whole period are never held together.
  std::unique_ptr<app::Cursor> percorre(const QString& sql, const Valores& valores = {}) const {
    return std::make_unique<app::Cursor>(conexao_, sql, parametros(valores));
  }

  // The distinct integers of the first column of `sql`'s rows (a null left out), ascending, the
  // values bound as percorre binds them: the documents a section then reads one by one by their
  // key. The rows are read as the engine finds them and sorted here, so that the engine sorts
  // none of the month's rows and only their numbers are held.
  std::vector<int> ids(const QString& sql, const Valores& valores = {}) const {
    std::vector<int> lidos;
    const auto linha = percorre(sql, valores);
    for (; !linha->eof(); linha->next()) {
      const app::CursorField& id = linha->fieldByName(linha->fieldDefs().front().name);
      if (!id.isNull()) lidos.push_back(id.asInteger());
    }
    std::sort(lidos.begin(), lidos.end());
    lidos.erase(std::unique(lidos.begin(), lidos.end()), lidos.end());
    return lidos;
  }

  app::Database& conexao() const { return conexao_; }
  fiscal::DateTime inicio() const { return datai_; }
  fiscal::DateTime fim() const { return fim_; }
  int empresa() const { return empresa_; }

 private:
  app::Params parametros(const Valores& valores) const {
    app::Params params;
    params.setDate(QStringLiteral("pDatai"), datai_);
    params.setDate(QStringLiteral("pDataFim"), fim_);
    params.setValue(QStringLiteral("pEmpresa"), empresa_);
    for (const auto& [nome, valor] : valores) {
      if (valor.metaType().id() == QMetaType::QDate) {
        params.setDate(nome, app::fromQDate(valor.toDate()));
      } else {
        params.setValue(nome, valor);
      }
    }
    return params;
  }

  app::Database& conexao_;
  fiscal::DateTime datai_;
  fiscal::DateTime fim_;
  int empresa_;
};

}  // namespace fiscalfiles
