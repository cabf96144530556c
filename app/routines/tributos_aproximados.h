#pragma once
// The approximate taxes a note to a consumer states (Lei 12.741/2012): the IBPT table that gives
// each NCM its rates, how it is loaded into the NCM table, and the warning for a note whose items
// have no rate.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/data/database.h"
#include "app/modules/dm_produtos.h"

namespace app {

// The IBPT table file as the IBPT publishes it for a state ("TabelaIBPTaxMG....csv"): a header
// line, then "codigo;ex;tipo;descricao;nacionalfederal;importadosfederal;estadual;municipal;..."
// with "." or "," as the decimal mark, in UTF-8 or Latin-1. Throws std::runtime_error naming
// the file, or the line and what is wrong with it.
std::vector<IBPTaxItem> LeTabelaIBPT(const std::filesystem::path& arquivo);

// Writes the rates of the items of kind 0 (NCM) into the NCM table by code and exception, in the
// caller's transaction or one of its own; the other kinds (services) are skipped. Answers how
// many NCMs were written. Database errors propagate.
int GravaTabelaIBPT(Database& database, const std::vector<IBPTaxItem>& itens);

// The consumer's note: an NFC-e, or an NF-e to a final consumer (app::consumidorFinal: the
// order's choice `escolha`, else the registration, in state `uf`).
bool NotaAConsumidor(bool nfce, const QString& cnpjCpf, const QString& inscricaoEstadual,
                     const QString& uf, const QString& escolha);

// The NCMs of order `pedido`'s live items that have no rate in the NCM table ("(sem NCM)" for an
// item without one), each once, in the items' order: the order's approximate taxes are not known
// while there is one.
QStringList ncmsSemTributosAproximados(Database& database, int pedido);

// For a note to a consumer, the warning naming the NCMs of the order's live items that have no
// rate in the NCM table and how to load the table with the program of folder `pastaDoPrograma`;
// nothing when every item has its rate or the note is not to a consumer.
std::optional<QString> avisoDosTributosAproximados(Database& database, int pedido, bool nfce,
                                                   const std::filesystem::path& pastaDoPrograma);

}  // namespace app
