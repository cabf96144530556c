/*
 * Splits delimited text into items, honouring quotes. The public functions differ in their
 * argument order, their result and whether blanks after a delimiter are skipped; one shared loop
 * reads item after item, with a common position that moves through the text. Items are appended,
 * so what a caller's list already holds stays in front.
 */
#include "fiscal/base/text/text_split.h"

#include <algorithm>

namespace fiscal {

namespace {

// Reads the item that starts at `pos` and leaves `pos` at the delimiter after it (or at the end).
std::string readItem(std::string_view text, std::size_t& pos, char delimiter, char quote) {
  std::string item;
  // A quote opens a quoted part at the very start of the item; further on it is an ordinary
  // character.
  if (pos < text.size() && text[pos] == quote) {
    ++pos;
    while (pos < text.size()) {
      if (text[pos] != quote) {
        item.push_back(text[pos++]);
      } else if (pos + 1 < text.size() && text[pos + 1] == quote) {
        // A doubled quote stands for one. Without a closing quote the item runs to the end of the
        // text, delimiters included.
        item.push_back(quote);
        pos += 2;
      } else {
        ++pos;
        break;
      }
    }
  }
  // Text between the closing quote and the delimiter still belongs to the item: "x;y"z;w gives
  // x;yz and w.
  const std::size_t stop = std::min(text.find(delimiter, pos), text.size());
  item.append(text.substr(pos, stop - pos));
  pos = stop;
  return item;
}

// Splits `text`; `skipControls` skips the characters 1..32 after each delimiter.
int split(std::string_view text, char delimiter, char quote, bool skipControls,
          std::vector<std::string>& list) {
  int count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    list.push_back(readItem(text, pos, delimiter, quote));
    ++count;
    if (pos >= text.size()) break;
    ++pos;  // the delimiter
    // A delimiter at the very end leaves one more empty item, so "a;" gives two, while an empty
    // text gives none.
    if (pos == text.size()) {
      list.emplace_back();
      ++count;
      break;
    }
    while (skipControls && pos < text.size() && text[pos] >= 1 && text[pos] <= 32)
      ++pos;
  }
  return count;
}

}  // namespace

int SplitIntoList(std::string_view text, char delimiter, std::vector<std::string>& list,
                  char quote) {
  return split(text, delimiter, quote, false, list);
}

TSplitResult SplitQuoted(char delimiter, std::string_view text) {
  TSplitResult result;
  SplitIntoList(text, delimiter, result, '"');
  return result;
}

std::vector<std::string> SplitQuotedToList(std::string_view text, char quote, char delimiter) {
  std::vector<std::string> result;
  split(text, delimiter, quote, true, result);
  return result;
}

}  // namespace fiscal
