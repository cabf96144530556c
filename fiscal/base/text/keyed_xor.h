#pragma once
// The reversible keyed scrambler the DFe configuration applies to passwords it holds in memory.

#include <string>
#include <string_view>

namespace fiscal {

// Each data byte XOR-ed with the key byte of its position (the key repeats); a data byte equal to
// its key byte is kept as it is. Applying it twice with the same key gives the data back for
// every byte but 0. An empty key or empty data returns the data.
std::string KeyedXorText(std::string_view data, std::string_view key);

}  // namespace fiscal
