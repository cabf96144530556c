/*
 * Cuts text into lines of a fixed number of columns. Both public functions first decode the UTF-8
 * into one element per character with LF line ends, so that widths and positions are plain
 * indexes, and encode again on the way out. WrapToColumns searches backwards from the full width
 * for a break and writes CR LF; FitLinesToColumns cuts by count, writes LF and can pad.
 */
#include "fiscal/base/text/text_wrap.h"

#include <algorithm>

#include "fiscal/base/text/text_encoding.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"

namespace fiscal {

namespace {

std::u32string withLfLineEnds(std::string_view text) {
  std::u32string result;
  const std::u32string source = utf8::toCodePoints(text);
  for (std::size_t i = 0; i < source.size(); ++i) {
    // Only a CR directly before an LF is dropped; a lone CR stays and takes up a column.
    if (source[i] == U'\r' && i + 1 < source.size() && source[i + 1] == U'\n') continue;
    result.push_back(source[i]);
  }
  return result;
}

std::string withCrLfLineEnds(std::u32string_view text) {
  std::u32string result;
  for (const char32_t c : text) {
    if (c == U'\n') result.push_back(U'\r');
    result.push_back(c);
  }
  return utf8::fromCodePoints(result);
}

}  // namespace

std::string WrapToColumns(std::string_view text, int columns, char32_t breakChar) {
  const std::u32string source = withLfLineEnds(ThroughAnsiCodePage(text));
  if (columns <= 0) return withCrLfLineEnds(source);
  const auto isBreak = [&](char32_t c) { return c == U'\n' || c == breakChar; };
  const auto width = static_cast<std::size_t>(columns);
  const std::size_t length = source.size();
  std::u32string result;
  std::size_t p = 0;
  bool firstLine = true;
  while (p < length) {
    // When the character before p is an LF, the line end has already been written.
    if (!firstLine && (p == 0 || source[p - 1] != U'\n')) result.push_back(U'\n');
    firstLine = false;
    std::size_t e = p + width - 1;
    if (e + 1 < length) {
      if (isBreak(source[e + 1])) {
        ++e;
      } else {
        // With 3 columns and a blank as break, "ab cd" has the blank at e = 2 and gives "ab " and
        // "cd"; in "abcdef" e falls back to p, so the line is cut hard after "abc".
        while (!isBreak(source[e]) && e > p)
          --e;
        if (e == p) e = p + width - 1;
      }
    }
    e = std::min(e, length - 1);
    const std::size_t lineFeed = source.find(U'\n', p);
    if (lineFeed != std::u32string::npos && lineFeed < e) e = lineFeed;
    result.append(source, p, e - p + 1);
    p = e + 1;
    while (p < length && isBreak(source[p])) {
      if (source[p] == U'\n') result.push_back(U'\n');
      ++p;
    }
  }
  return withCrLfLineEnds(result);
}

std::string FitLinesToColumns(std::string_view text, int columns, int maxLines, bool pad) {
  const std::u32string source = withLfLineEnds(text);
  const std::size_t length = source.size();
  std::string result;
  int lines = 0;
  std::size_t start = 0;
  while ((maxLines == 0 || lines < maxLines) && start < length) {
    const std::size_t remaining = length - start;
    const std::size_t lineFeed = source.find(U'\n', start);
    // The cut point, as a count of characters from `start`.
    std::size_t cut = columns <= 0 ? remaining : static_cast<std::size_t>(columns);
    if (lineFeed != std::u32string::npos) cut = std::min(cut, lineFeed - start);
    cut = std::min(cut, remaining);
    // With 5 columns, "abcd<b>" would be cut right after "<"; two more characters make the line
    // "abcd<b>".
    if (cut >= 1 && source[start + cut - 1] == U'<') {
      cut += 2;
    } else if (cut >= 2 && source[start + cut - 2] == U'<' && source[start + cut - 1] == U'/') {
      cut += 2;
    }
    cut = std::min(cut, remaining);
    const std::string line = utf8::fromCodePoints(source.substr(start, cut));
    start += cut;
    // The LF at the cut belongs to the line just written. Otherwise a line of exactly full width
    // would be followed by an empty one, and an LF at `start`, where cut is 0, would keep the loop
    // from advancing.
    if (start < length && source[start] == U'\n') ++start;
    const auto lineLength = static_cast<int>(utf8::length(line));
    result += pad && lineLength < columns ? FitLeftAligned(line, columns, U' ') : line;
    result.push_back('\n');
    ++lines;
  }
  if (lines == 0) result = (pad ? SpaceString(columns) : std::string()) + "\n";
  return result;
}

}  // namespace fiscal
