#pragma once
// Searching and removing substrings in UTF-8 text. Positions are 1-based and count characters;
// 0 means "not found".

#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

// Position of the last occurrence of `sub` in `text`.
int LastOccurrence(std::string_view sub, std::string_view text);
// Position of the n-th occurrence, overlapping occurrences counted.
int NthOccurrence(std::string_view sub, std::string_view text, int n);
// Number of occurrences, overlapping ones included; 0 for an empty `sub`.
int CountOccurrences(std::string_view text, std::string_view sub);

std::string RemoveAllOccurrences(std::string_view sub, std::string_view text);
// Every occurrence of each item deleted, the longest items first; each search goes on at the
// place of the deletion.
std::string RemoveSubstringList(std::string_view text, const std::vector<std::string>& items);

// The text without any "<...>" tag; of nested "<" the last one before ">" starts the tag, and a
// "<" without a ">" after it is kept with the rest of the text.
std::string StripMarkupTags(std::string_view text);

// True when `text` equals one of `items` exactly.
bool TextInList(std::string_view text, const std::vector<std::string>& items);

// The first of `candidates`, in their order, that occurs in the text; a blank when none does.
char DetectDelimiter(std::string_view text, std::string_view candidates = ";,|");

}  // namespace fiscal
