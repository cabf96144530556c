/*
 * Keeps INI text in memory as an ordered list of sections and lines, answers lookups and writes
 * the list back as text. Loading cuts the text into raw lines, which then become preamble strings
 * or lines of the latest section. Lookups and single-key writes share findSection, so they settle
 * on the same section when a name occurs twice; the later duplicates stay stored and are written
 * out again. Saving builds the complete text before the target file is touched.
 */
#include "fiscal/base/files/ini_store.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_case.h"

namespace fiscal {
namespace {

// Control characters count as blanks too. Without the cast, UTF-8 bytes from 0x80 up would be
// negative where char is signed, and trimming would eat accented letters.
bool isBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

bool holdsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// The sign is taken before the base prefix, so "-0x10" gives -16 and "$1F" gives 31. A bare "0x"
// or "$" has no digits after the prefix and yields nullopt.
std::optional<int> parseIniInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Wider than int, so that the magnitude 2147483648 fits and "-2147483648" can still be accepted
  // after the negation.
  long long magnitude = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "12a".
  // It also accepts a minus of its own, and the sign test turns away "+-5".
  if (error != std::errc() || end != text.data() + text.size() || magnitude < 0) {
    return std::nullopt;
  }
  const long long result = negative ? -magnitude : magnitude;
  if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return static_cast<int>(result);
}

}  // namespace

IniStore IniStore::fromText(std::string_view text) {
  IniStore store;
  store.loadText(text);
  return store;
}

IniStore IniStore::fromFile(const std::filesystem::path& path) {
  IniStore store;
  store.loadFile(path);
  return store;
}

void IniStore::clear() {
  preamble_.clear();
  sections_.clear();
}

// Joining the text fields of the result gives the input back byte for byte, which callers that
// rewrite single lines depend on.
std::vector<IniStore::RawLine> IniStore::rawLines(std::string_view text) {
  std::vector<RawLine> lines;
  if (text.starts_with(kByteOrderMark)) {
    lines.push_back({std::string(kByteOrderMark), {}, {}, {}});
    text.remove_prefix(kByteOrderMark.size());
  }
  bool inSection = false;
  while (!text.empty()) {
    // A last line without a line end runs to the end of the text. For "a\r\nb" the first pass has
    // end 1 and next 3, so CR LF counts as one break.
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    std::size_t next = end;
    if (next < text.size()) next += text.substr(next, 2) == "\r\n" ? 2u : 1u;
    RawLine raw{std::string(text.substr(0, next)), {}, {}, {}};
    const std::string_view line = trimmed(text.substr(0, end));
    // Moves only the view; `line` still points into the caller's buffer and stays usable below. At
    // least one byte goes each time, so the loop ends.
    text.remove_prefix(next);
    // Tested before the key rule, so "[a=b]" is a header and not a key. "[]" opens a section with
    // an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      raw.section = std::string(trimmed(line.substr(1, line.size() - 2)));
      inSection = true;
    } else if (const std::size_t equals = line.find('='); inSection && !line.empty() &&
                                                          line.front() != ';' &&
                                                          equals != std::string_view::npos) {
      raw.key = std::string(trimmed(line.substr(0, equals)));
      raw.value = std::string(trimmed(line.substr(equals + 1)));
    }
    lines.push_back(std::move(raw));
  }
  return lines;
}

void IniStore::loadText(std::string_view text) {
  clear();
  std::vector<RawLine> lines = rawLines(text);
  // The byte-order mark of the text is no line of the store.
  const bool marked = !lines.empty() && lines.front().text == kByteOrderMark;
  for (RawLine& raw : std::span(lines).subspan(marked ? 1 : 0)) {
    if (raw.section) {
      // A repeated header gets its own entry instead of being merged, which keeps the order of the
      // text on output.
      sections_.push_back({std::move(*raw.section), {}});
      continue;
    }
    Line entry;
    if (raw.key) {
      entry.isKey = true;
      entry.key = std::move(*raw.key);
      entry.value = std::move(raw.value);
    } else {
      entry.text = trimmed(raw.text);
      // Empty lines are dropped because text() puts its own after each section; keeping them would
      // make the file grow with every load and save.
      if (entry.text.empty()) continue;
    }
    // No key can get lost here: rawLines sets one only after a header, and that header has already
    // added a section.
    if (sections_.empty()) {
      preamble_.push_back(std::move(entry.text));
    } else {
      sections_.back().lines.push_back(std::move(entry));
    }
  }
}

void IniStore::loadFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    clear();
    return;
  }
  loadText(readFileContent(path));
}

std::string IniStore::text() const {
  std::string out;
  for (const std::string& line : preamble_) {
    out += line;
    out += "\r\n";
  }
  for (const Section& section : sections_) {
    out += '[';
    out += section.name;
    out += "]\r\n";
    for (const Line& line : section.lines) {
      if (line.isKey) {
        out += line.key;
        out += '=';
        out += line.value;
      } else {
        out += line.text;
      }
      out += "\r\n";
    }
    out += "\r\n";
  }
  // A first line that begins with a byte-order mark keeps it as text: an empty line in front, so
  // that reading it back does not take it for the file's own mark.
  if (out.starts_with(kByteOrderMark)) out.insert(0, "\r\n");
  return out;
}

void IniStore::saveFile(const std::filesystem::path& path) const {
  replaceFileContent(path, text());
}

// The pointer is good only until sections_ gains or loses an element.
const IniStore::Section* IniStore::findSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (equalsIgnoringCase(section.name, name)) return &section;
  }
  return nullptr;
}

IniStore::Section* IniStore::findSection(std::string_view name) {
  // Reuses the const search; casting the const away is valid because this overload runs on a
  // non-const object.
  return const_cast<Section*>(std::as_const(*this).findSection(name));
}

bool IniStore::sectionExists(std::string_view section) const {
  return findSection(section) != nullptr;
}

bool IniStore::valueExists(std::string_view section, std::string_view key) const {
  return value(section, key).has_value();
}

std::optional<std::string> IniStore::value(std::string_view section, std::string_view key) const {
  const Section* found = findSection(section);
  if (found == nullptr) return std::nullopt;
  for (const Line& line : found->lines) {
    // The isKey test matters for an empty key name, which would otherwise match comment lines,
    // whose key is empty.
    if (line.isKey && equalsIgnoringCase(line.key, key)) return line.value;
  }
  return std::nullopt;
}

std::string IniStore::readString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  std::optional<std::string> found = value(section, key);
  return found ? std::move(*found) : std::string(defaultValue);
}

int IniStore::readInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string> found = value(section, key);
  if (!found) return defaultValue;
  // A present but unreadable value such as "abc" falls back to the default just as a missing key
  // does.
  return parseIniInteger(*found).value_or(defaultValue);
}

bool IniStore::readBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default travels as 1 or 0 through the integer reader. A stored "true" is no integer, so it
  // gives the default, not true.
  return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::vector<std::string> IniStore::sections() const {
  std::vector<std::string> names;
  for (const Section& section : sections_) {
    // Compares addresses: a section is listed only when the lookup by its name leads back to
    // itself, which leaves out later duplicates.
    if (findSection(section.name) == &section) names.push_back(section.name);
  }
  return names;
}

std::vector<std::string> IniStore::keys(std::string_view section) const {
  std::vector<std::string> names;
  const Section* found = findSection(section);
  if (found == nullptr) return names;
  for (const Line& line : found->lines) {
    if (!line.isKey) continue;
    bool seen = false;
    for (const std::string& name : names)
      seen = seen || equalsIgnoringCase(name, line.key);
    if (!seen) names.push_back(line.key);
  }
  return names;
}

void IniStore::writeString(std::string_view section, std::string_view key, std::string_view value) {
  // Checked before anything changes, so a throw leaves the store as it was. A key starting with
  // "[" is refused because "[k=v]" would be read back as a header.
  if (holdsLineBreak(section) || holdsLineBreak(key) || holdsLineBreak(value) ||
      key.find('=') != std::string_view::npos || key.starts_with(';') || key.starts_with('[')) {
    throw std::invalid_argument("INI name or value that a line cannot hold: [" +
                                std::string(section) + "] " + std::string(key));
  }
  Section* target = findSection(section);
  if (target == nullptr) {
    sections_.push_back({std::string(section), {}});
    // Taken after the push_back, which may move all sections to new memory.
    target = &sections_.back();
  }
  for (Line& line : target->lines) {
    if (line.isKey && equalsIgnoringCase(line.key, key)) {
      // Changes the first match, the one value() reads, and keeps the key's position and spelling.
      line.value = value;
      return;
    }
  }
  Line entry;
  entry.isKey = true;
  entry.key = key;
  entry.value = value;
  target->lines.push_back(std::move(entry));
}

void IniStore::writeInteger(std::string_view section, std::string_view key, int value) {
  writeString(section, key, std::to_string(value));
}

void IniStore::writeBool(std::string_view section, std::string_view key, bool value) {
  writeString(section, key, value ? "1" : "0");
}

void IniStore::eraseSection(std::string_view section) {
  // Removing just the first match would bring a later duplicate into view, with its old values.
  std::erase_if(sections_, [&](const Section& s) { return equalsIgnoringCase(s.name, section); });
}

void IniStore::deleteKey(std::string_view section, std::string_view key) {
  Section* target = findSection(section);
  if (target == nullptr) return;
  // Works on the first section of that name only; all repeats of the key go, so that no older
  // value resurfaces.
  std::erase_if(target->lines,
                [&](const Line& line) { return line.isKey && equalsIgnoringCase(line.key, key); });
}

}  // namespace fiscal
