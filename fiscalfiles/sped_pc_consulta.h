#pragma once
// What the EFD-Contribuições feeder's blocks share (private to the feeder's sources): the period
// of a block's queries, column access by name, how a document is named in a refusal, and the
// rules block C applies alike to each note (--individual) and to its consolidations: a sale item's
// revenue, a purchase item's credit base and an item's share of its note's charges.

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/cursor.h"
#include "app/routines/library_text.h"
#include "app/routines/nfe_autorizada.h"
#include "fiscal/base/numbers/money.h"
#include "fiscalfiles/pedido_sql.h"
#include "fiscalfiles/sped_pc.h"

namespace fiscalfiles {

namespace pc {

inline std::string utf8(const QString& texto) {
  return texto.toUtf8().toStdString();
}

// Column access by name to the current row of a working dataset, or of a cursor (LinhaDoCursor)
// where a query is walked once forward.
template <class Fonte>
class LinhaDe {
 public:
  explicit LinhaDe(Fonte& fonte) : fonte_(fonte) {}
  decltype(auto) campo(const char* nome) const {
    return fonte_.fieldByName(QString::fromUtf8(nome));
  }
  QString texto(const char* nome) const { return campo(nome).asString(); }
  QString aparado(const char* nome) const { return texto(nome).trimmed(); }
  std::string utf8Aparado(const char* nome) const { return utf8(aparado(nome)); }
  std::string digitos(const char* nome) const { return app::SomenteNumeros(utf8(texto(nome))); }
  fiscal::Money valor(const char* nome) const { return campo(nome).asMoney(); }
  double numero(const char* nome) const { return campo(nome).asFloat(); }
  std::int64_t inteiro(const char* nome) const { return campo(nome).asLargeInt(); }
  bool nulo(const char* nome) const { return campo(nome).isNull(); }

 private:
  Fonte& fonte_;
};
using Linha = LinhaDe<app::ClientDataSet>;
using LinhaDoCursor = LinhaDe<const app::Cursor>;

// The model and series of an access key (characters 21-22 and 23-25); without a key, model "01"
// and no series.
inline QString modeloDaChave(const QString& chave) {
  return chave.trimmed().isEmpty() ? QStringLiteral("01") : chave.trimmed().mid(20, 2);
}
inline QString serieDaChave(const QString& chave) {
  return chave.trimmed().isEmpty() ? QString() : chave.trimmed().mid(22, 3);
}

// `parte` over `todo`, or 1 when `todo` is not above 0: the share of a note's base in its total.
inline double fator(fiscal::Money parte, fiscal::Money todo) {
  if (todo <= fiscal::Money()) return 1;
  return parte.toDouble() / todo.toDouble();
}

inline bool statusAutorizada(const QString& status) {
  return app::nfeAutorizada(status);
}
inline bool statusAutorizadaOuVazia(const QString& status) {
  return app::nfeAutorizadaOuSemStatus(status);
}

inline QString nomePedido(std::int64_t id) {
  return QStringLiteral("pedido %1").arg(id);
}
inline QString nomeCompra(std::int64_t id) {
  return QStringLiteral("compra %1").arg(id);
}

// The authorized sale notes of one establishment's period with a value, as C100 takes them: the
// tables (pedido p, its classification cf and its items i) and the condition.
inline QString ReceitasDasNotas() {
  return QStringLiteral(
      "from pedido p\n"
      "left outer join classificacao cf on p.id_classificacao = cf.id\n"
      "inner join pedido_itens i on i.idpedido = p.id\n");
}
inline QString ReceitasDoPeriodo() {
  return PedidoNoPeriodo() +
         QStringLiteral(
             "and p.cancelado = 'N'\n"
             "and p.numero_doc is not null\n"
             "and NFE_AUTORIZADA(p.status_nfe) = 1\n"
             "and p.idempresa = :pEmpresa\n"
             "and cf.apropriar_icms_ap = 'N'\n") +
         ItemDaNota();
}

// Each item row of the notes `juncoes` and `condicao` select (items `i`, which `condicao` keeps to
// the notes' items; notes `c` of a purchase, `p` of a sale), by note and row: its id, note, gross
// value (the weight the note shares by), its share of the order's discount already on it, what
// its note shares over its items (EncargosDoPedido's columns), `grupo` (a column, or
// "0 as grupo") and the columns `outras` lists, if any. TSPED_PC::percorreEncargos reads it.
QString sqlEncargos(const QString& juncoes, const QString& condicao, TSPED_PC::Documento documento,
                    const QString& grupo = QStringLiteral("0 as grupo"),
                    const QString& outras = QString());

// The fields of a C120 (under a note's C100) or C199 (under a product's C190) from a row of
// SomasDaDeclaracaoSql. A DI, DSI or DIRE alike: a note's nDI tells them apart by nothing, and
// each is declared as code 0.
void PoeDeclaracaoDeImportacao(fiscal::sped::Registro& registro, const Linha& declaracao);

}  // namespace pc

// The period of a block's queries, bound where the SQL names it: :pDatai, :pDataFim (the day
// after the period's end) and :pEmpresa, besides the values each query adds.
class TSPED_PC::Periodo {
 public:
  Periodo(app::Database& conexao, fiscal::DateTime datai, fiscal::DateTime dataf, int empresa)
      : conexao_(conexao),
        datai_(datai.datePart()),
        dataf_(dataf.datePart()),
        fim_(dataf.datePart().plusDays(1)),
        empresa_(empresa) {}

  std::unique_ptr<app::DataSetTriplet> abre(
      const QString& sql, const std::vector<std::pair<QString, QVariant>>& valores = {}) const {
    auto consulta = std::make_unique<app::DataSetTriplet>(conexao_, sql);
    consulta->Qry.params() = parametros(valores);
    consulta->reopen();
    return consulta;
  }
  // The same values bound, one row at a time: for a query walked once forward, so the rows of a
  // whole period are never held together.
  std::unique_ptr<app::Cursor> percorre(
      const QString& sql, const std::vector<std::pair<QString, QVariant>>& valores = {}) const {
    return std::make_unique<app::Cursor>(conexao_, sql, parametros(valores));
  }

  fiscal::DateTime inicio() const { return datai_; }
  fiscal::DateTime fim() const { return dataf_; }
  int empresa() const { return empresa_; }

 private:
  app::Params parametros(const std::vector<std::pair<QString, QVariant>>& valores) const {
    app::Params params;
    params.setDate(QStringLiteral("pDatai"), datai_);
    params.setDate(QStringLiteral("pDataFim"), fim_);
    params.setValue(QStringLiteral("pEmpresa"), empresa_);
    for (const auto& [nome, valor] : valores)
      params.setValue(nome, valor);
    return params;
  }

  app::Database& conexao_;
  fiscal::DateTime datai_;
  fiscal::DateTime dataf_;
  fiscal::DateTime fim_;
  int empresa_;
};

}  // namespace fiscalfiles
