#pragma once
// The services tables built into the program, by resource name.

#include <optional>
#include <string_view>

namespace fiscal {

// The INI text of the built-in table named `resourceName` (case ignored; "FiscalNFeServicos" is
// the NF-e and NFC-e table); nullopt when the program has none of that name.
std::optional<std::string_view> BuiltInServicesTable(std::string_view resourceName);

}  // namespace fiscal
