#pragma once
// The CEST (código especificador da substituição tributária) of a product: seven digits, kept in
// PRODUTOS.COD_CEST without the points of its printed form NN.NNN.NN and written so in the note.
// One rule for what the product register takes as a CEST.

#include <QString>

#include <optional>

namespace app {

// The seven digits of a CEST as it is typed: the digits alone ("0100100") or the printed form
// ("01.001.00"), blanks around either ignored. The empty text for an empty one (no CEST); nothing
// for any other text.
std::optional<QString> cestDigitado(const QString& texto);

// The refusal of `texto` as a product's CEST, naming the field and the forms it takes.
QString recusaDoCestDigitado(const QString& texto);

}  // namespace app
