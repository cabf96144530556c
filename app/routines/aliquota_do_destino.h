#pragma once
// The internal rate of the state goods are sold to: the rate the difference of rates owed to a
// consumer's state and the ST of a sale to another state are charged at when the product's row
// for that state does not give it; the state's general poverty fund; and the table of the states'
// general rates (PROD_IMP_DIFAL rows of origin '**') as the shop loads and lists it.

#include <QDate>
#include <QString>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/data/database.h"

namespace app {

// The destination's internal rate from the rate table (PROD_IMP_DIFAL) on `data`: the row the
// shop typed for its own state `ufOrigem`, the destination `ufDestino` and the interstate rate
// `aliquotaOrigem`, when it gives a rate and took effect by then; else the destination's general
// rate (origin '**') in effect on `data`, the one of the latest date not after it. Nothing when
// neither gives a rate above zero.
std::optional<double> aliquotaInternaDoDestino(const Database& database, const QString& ufOrigem,
                                               const QString& ufDestino, double aliquotaOrigem,
                                               QDate data);

// The same rate and whether it is the state's general one (origin '**'), not the shop's own row.
struct InternaDoDestino {
  double aliquota = 0;
  bool geral = false;
};
std::optional<InternaDoDestino> internaDoDestino(const Database& database, const QString& ufOrigem,
                                                 const QString& ufDestino, double aliquotaOrigem,
                                                 QDate data);

// The poverty fund (percent) the law of `ufDestino` adds to its rates on operations in general,
// as the state's general row in effect on `data` holds it; 0 when the state has none (its fund, if
// any, applies to listed goods, which the product's row for the state gives).
double fundoGeralDoDestino(const Database& database, const QString& ufDestino, QDate data);

// The sentence that names what an item lacks when a sale to another state needs the
// destination's rate and none is registered: the state and the field of the product's row where
// the program takes it.
QString faltaAliquotaDoDestino(const QString& ufDestino);

// What the item line says when the destination's rate came from the table, not the product's row:
// "alíquota interna geral de RJ (tabela)".
QString aliquotaGeralDaTabela(const QString& ufDestino);

// For order item `idItem` sold to another state whose destination rate (its DIFAL's, or its ST's)
// came from the states' general rate, not the product's row for that state nor the shop's own
// row of the table in effect on the order's day (internaDoDestino decides): "alíquota interna
// geral de RJ (tabela): 20,00 %", so the operator sees where to give the product's own. Nothing
// for any other item.
std::optional<QString> aliquotaGeralDoItem(const Database& database, int idItem);

// A refused line of the states' rates: the file's line number and the whole message.
class EAliquotasInternas : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line of section [ALIQUOTAS_INTERNAS] ("UF=rate;dd/mm/aaaa"): the state, its general rate
// (up to two decimals, above 0 and up to 100), the day it starts (the day of the load when the
// line gives none) and the line's number in its file.
struct AliquotaInternaLida {
  QString uf;
  double aliquota = 0;
  QDate vigencia;
  bool datada = false;
  int linha = 0;
  QString texto;  // the line as written, "UF=rate;day"
};

// The lines of section [ALIQUOTAS_INTERNAS] of the INI text `conteudo` of file `nomeDoArquivo`
// (named in the messages), each state's undated line taken as starting on `hoje`. Throws
// EAliquotasInternas naming the first wrong line: a key that is no state, a rate with more than
// two decimals or not above 0 up to 100, a day that is no dd/mm/aaaa date, a state given twice for
// one day. Nothing read when the section is missing.
std::vector<AliquotaInternaLida> leAliquotasInternas(const QString& conteudo,
                                                     const QString& nomeDoArquivo, QDate hoje);
// The same, from a file (UTF-8, or Latin-1 when it is not). Throws EAliquotasInternas when the
// file cannot be read.
std::vector<AliquotaInternaLida> leAliquotasInternas(const std::filesystem::path& arquivo,
                                                     QDate hoje);

// Records the rates read as the states' general rows, in the caller's transaction or one of its
// own: a rate the table holds for that state and day is replaced; an undated line whose rate the
// state already has adds nothing (it never goes over a later rate); a new row keeps the state's
// general fund of the row before it. The source says "NOME, importado em dd/mm/aaaa". Answers how
// many rows were written. Database errors propagate, nothing written.
int gravaAliquotasInternas(Database& database, const std::vector<AliquotaInternaLida>& aliquotas,
                           const QString& nomeDoArquivo, QDate hoje);

// A row of the states' general rates as the table holds it.
struct AliquotaInternaDaTabela {
  QString uf;
  double aliquota = 0;
  double fundo = 0;
  QDate vigencia;  // null: no day (a row typed before the table kept days)
  QString fonte;
};

// Every general row, by state then day.
std::vector<AliquotaInternaDaTabela> tabelaDasAliquotasInternas(const Database& database);

}  // namespace app
