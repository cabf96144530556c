#pragma once
// The CEST (código especificador da substituição tributária) of a product: seven digits, kept in
// PRODUTOS.COD_CEST without the points of its printed form NN.NNN.NN and written so in the note.
// One rule for what the product register takes as a CEST, and for which items of a note must
// carry one: the authority rejects a note with an item under substitution without it (806).

#include <QString>

#include <optional>

#include "app/data/database.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/nfe/nfe_items.h"

namespace app {

// The seven digits of a CEST as it is typed: the digits alone ("0100100") or the printed form
// ("01.001.00"), blanks around either ignored. The empty text for an empty one (no CEST); nothing
// for any other text.
std::optional<QString> cestDigitado(const QString& texto);

// The refusal of `texto` as a product's CEST, naming the field and the forms it takes.
QString recusaDoCestDigitado(const QString& texto);

// Whether an item whose ICMS goes out as `icms` in a note of regime `crt` must carry a CEST: the
// situations of substitution, CST 10, 30, 60 and 70, CSOSN 201, 202, 203 and 500, and CST 90 or
// CSOSN 900 when the group carries the substitution's base or value. Not the interstate share
// group (ICMSPart), nor a Simples Nacional fuel written by its situation 61. The group is read as
// the note's writer reads it.
bool icmsPedeCest(fiscal::TpcnCRT crt, const fiscal::TICMS& icms);

// The sentence that refuses the note (NF-e or NFC-e) of order `pedido` of company `empresa` before
// it takes a number, or nothing: an item (not cancelled) that must carry a CEST (icmsPedeCest)
// whose product has none, or any item whose product keeps a CEST that is not one (cestDigitado).
// The note reads the CEST from the product, so the refusal names the product and its register's
// field "CEST".
std::optional<QString> recusaDoCestDaNota(const Database& database, int empresa, int pedido);

}  // namespace app
