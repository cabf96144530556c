#pragma once
// The one range a percentage the operator types may take: a tax rate, a reduction of a base or a
// deferred part is from 0 to 100.

#include <QString>

#include <optional>

namespace app {

// The operator's refusal of `valor` typed in the field captioned `campo` when it is below 0 or
// above 100; nothing when it lies in that range.
std::optional<QString> recusaPercentual(const QString& campo, double valor);

}  // namespace app
