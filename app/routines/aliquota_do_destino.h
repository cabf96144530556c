#pragma once
// The internal rate of the state goods are sold to: the rate the difference of rates owed to a
// consumer's state and the ST of a sale to another state are charged at when the product's row
// for that state does not give it.

#include <QDate>
#include <QString>

#include <optional>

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

// The sentence that names what an item lacks when a sale to another state needs the
// destination's rate and none is registered: the state and the field of the product's row where
// the program takes it.
QString faltaAliquotaDoDestino(const QString& ufDestino);

}  // namespace app
