#pragma once
// The nature of the operation (natOp) an order takes from its classification: its length in the
// note, and whether it makes the note ask the operator for the finality and referenced notes;
// and the direction of an operation by its CFOPs.

#include <QString>

#include <optional>

namespace app {

// The characters natOp holds in the NF-e.
inline constexpr int kTamanhoNatOp = 60;

// The refusal of a classification's nature longer than the note's field (blanks around it are
// not kept); none when it fits.
inline std::optional<QString> recusaDaNatureza(const QString& natureza) {
  const qsizetype tamanho = natureza.trimmed().size();
  if (tamanho <= kTamanhoNatOp) return std::nullopt;
  return QStringLiteral(
             "A natureza da operação (campo \"Natureza da operação na nota\" do cadastro de "
             "classificações) tem %1 caracteres; a NF-e aceita no máximo %2. Encurte o texto "
             "desse campo e grave de novo.")
      .arg(tamanho)
      .arg(kTamanhoNatOp);
}

// A note of a sale goes out as a normal note; any other nature is asked its finality (normal,
// complementary, adjustment or return) and the keys of the notes it refers to.
inline bool naturezaPerguntaFinalidade(const QString& natureza) {
  return natureza != QStringLiteral("Venda de mercadoria adquirida ou recebida de terceiros") &&
         natureza != QStringLiteral("VENDA DE MERCADORIAS");
}

// Whether a CFOP is of an entry (first digit 1, 2 or 3) rather than an exit (5, 6 or 7): a note
// and an order whose items carry entry CFOPs bring the goods in.
inline bool cfopDeEntrada(const QString& cfop) {
  const QString codigo = cfop.trimmed();
  return !codigo.isEmpty() &&
         (codigo.at(0) == u'1' || codigo.at(0) == u'2' || codigo.at(0) == u'3');
}

// cfopDeEntrada in SQL: the condition that the CFOP column `coluna` (a row's, e.g. "i.cfop") is of
// an entry, false for an empty or missing one.
inline QString cfopDeEntradaSql(const QString& coluna) {
  return QStringLiteral("left(trim(coalesce(%1, '')), 1) in ('1', '2', '3')").arg(coluna);
}

}  // namespace app
