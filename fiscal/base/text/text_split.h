#pragma once
// Splitting delimited text with quoted items ("a;""b"";c" style: a doubled quote inside a quoted
// item stands for one quote).

#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

using TSplitResult = std::vector<std::string>;

// Splits at every delimiter (blanks do not separate); an item that begins with `quote` runs to its
// closing quote, and what follows it up to the delimiter is kept with it. A delimiter that ends
// the text adds an empty item. Appends the items to `list` and returns their number (0 for an
// empty text).
int SplitIntoList(std::string_view text, char delimiter, std::vector<std::string>& list,
                  char quote = '"');

// The items of SplitIntoList with '"' as the quote.
TSplitResult SplitQuoted(char delimiter, std::string_view text);

// As SplitIntoList, but the characters 1..32 after each delimiter are skipped, and the result is
// a new list.
std::vector<std::string> SplitQuotedToList(std::string_view text, char quote = '"',
                                           char delimiter = ',');

}  // namespace fiscal
