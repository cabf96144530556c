#pragma once
// The import declaration (DI, DSI or DIRE) of each item of an import entry (CFOP 3xxx), read from
// the note's stored XML (det/prod/DI/nDI) and kept in the item's NUMERO_DI: when the item is
// stored, and at every start for the items stored before their note's XML was.

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/data/database.h"

namespace app {

// Whether an item of CFOP `cfop` is an import.
bool itemDeImportacao(const QString& cfop);

// The declarations the import items (CFOP 3xxx) of one NF-e name, by their product code (cProd):
// each item's first.
class DeclaracoesDaNota {
 public:
  // Reads the NF-e text `xml`; throws what the NF-e reader throws on a text it cannot read.
  explicit DeclaracoesDaNota(const std::string& xml);

  // The declaration of the import item of product `produto`: its own; else, when every import
  // item of the note names one and the same, that one; else "" (the note names none for it).
  std::string doItem(const std::string& produto) const;

 private:
  std::map<std::string, std::string> porProduto_;
  std::set<std::string> todas_;
};

// The stored XML of the note of access key `chave` (table NFE_XML), or nothing.
std::optional<std::string> xmlDaNota(const Database& database, const QString& chave);

// The declaration of the import item of product `produto` of the note of key `chave`, as its
// stored XML names it; nothing when that XML is not stored or cannot be read.
std::optional<std::string> declaracaoGuardada(const Database& database, const QString& chave,
                                              const std::string& produto);

// Keeps, for every import item whose declaration was not read yet and whose note's XML is
// stored, the declaration that XML names for it (declaracaoDoItem). A note whose XML cannot be
// read leaves its items to read. Joins the caller's transaction; returns the items kept.
int guardaDeclaracoesDeImportacao(const Database& database);

// guardaDeclaracoesDeImportacao at a start, in a transaction of its own. Two workstations
// starting at the same moment may read the same items: the one that loses the race rolls back and
// reads again, and so finds them kept by the other. Lost twice, the start goes on without them and
// `aviso` tells so: the next start reads them. Returns the items this start kept.
int guardaDeclaracoesNaPartida(Database& database,
                               const std::function<void(const QString&)>& aviso);

}  // namespace app
