#pragma once
// The TXT form of an NF-e: one "|"-separated record per line, produced by the writer's generator
// while it writes the XML, from the record template of the note's layout version.

#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

// The record template of layout `versao` ("1.10", "2.00", "3.10" or "4.00"), one line per record:
// "<ID>" (the ID of the group that brings the record), blanks, the record name and "|" + tag + "¨"
// per field, all in upper case; record A carries the version and "^ID^" instead of fields.
// Empty for any other version (3.00 included): no TXT is produced then.
std::vector<std::string> LayoutTXT(std::string_view versao);

}  // namespace fiscal
