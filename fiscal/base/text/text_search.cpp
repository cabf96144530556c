/*
 * Finds, counts and removes substrings, strips tags and picks a delimiter. The searches run on
 * byte offsets, which is sound in valid UTF-8 because a whole character never matches inside
 * another; the position functions convert the offset to a character position at the end. The
 * removals edit a copy from left to right and do not look back at text already passed.
 */
#include "fiscal/base/text/text_search.h"

#include <algorithm>

#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

// Counts the characters before the offset and adds 1: in "ação" the "o" is at byte offset 5, after
// three characters, so its position is 4.
int characterPosition(std::string_view text, std::size_t byteOffset) {
  return static_cast<int>(utf8::length(text.substr(0, byteOffset))) + 1;
}

// Byte length of the character that starts at `pos` (1 for a malformed byte).
std::size_t characterSize(std::string_view text, std::size_t pos) {
  std::size_t next = pos;
  utf8::decode(text, next);
  return next - pos;
}

}  // namespace

int LastOccurrence(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  const std::size_t found = text.rfind(sub);
  return found == std::string_view::npos ? 0 : characterPosition(text, found);
}

int NthOccurrence(std::string_view sub, std::string_view text, int n) {
  if (sub.empty() || n <= 0) return 0;
  std::size_t from = 0;
  for (int i = 1;; ++i) {
    const std::size_t found = text.find(sub, from);
    if (found == std::string_view::npos) return 0;
    if (i == n) return characterPosition(text, found);
    // Moves on by one character, not by the length of sub, so overlapping matches count: the third
    // "aa" in "aaaa" is at position 3.
    from = found + characterSize(text, found);
  }
}

int CountOccurrences(std::string_view text, std::string_view sub) {
  if (sub.empty()) return 0;
  int count = 0;
  std::size_t from = 0;
  std::size_t found = 0;
  while ((found = text.find(sub, from)) != std::string_view::npos) {
    ++count;
    from = found + characterSize(text, found);
  }
  return count;
}

std::string RemoveAllOccurrences(std::string_view sub, std::string_view text) {
  std::string result(text);
  if (sub.empty()) return result;
  std::size_t pos = 0;
  // pos stays at the cut, so a match formed across it is left: removing "ab" from "aabb" gives
  // "ab".
  while ((pos = result.find(sub, pos)) != std::string::npos)
    result.erase(pos, sub.size());
  return result;
}

std::string RemoveSubstringList(std::string_view text, const std::vector<std::string>& items) {
  std::vector<std::string> ordered = items;
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return utf8::length(a) < utf8::length(b);
  });
  std::string result(text);
  // Walked backwards for longest first; among items of equal length the later one goes first. With
  // "a" and "ab", "abc" becomes "c", where "a" first would leave "bc".
  for (auto item = ordered.rbegin(); item != ordered.rend(); ++item) {
    // An empty item would be found at once and erase nothing, so the inner loop would never end.
    if (item->empty()) continue;
    std::size_t pos = 0;
    while ((pos = result.find(*item, pos)) != std::string::npos)
      result.erase(pos, item->size());
  }
  return result;
}

std::string StripMarkupTags(std::string_view text) {
  std::string result(text);
  std::size_t from = 0;
  for (;;) {
    std::size_t open = result.find('<', from);
    if (open == std::string::npos) break;
    const std::size_t close = result.find('>', open);
    if (close == std::string::npos) break;
    // Moves the start to the nearest '<' before the '>': "x<a<b>y" loses "<b>" and gives "x<ay".
    open = result.rfind('<', close);
    result.erase(open, close - open + 1);
    from = open;
  }
  return result;
}

bool TextInList(std::string_view text, const std::vector<std::string>& items) {
  return std::find(items.begin(), items.end(), text) != items.end();
}

char DetectDelimiter(std::string_view text, std::string_view candidates) {
  for (const char candidate : candidates) {
    if (text.find(candidate) != std::string_view::npos) return candidate;
  }
  return ' ';
}

}  // namespace fiscal
