#pragma once
// The program's one INI reader and writer, with the Windows INI semantics: section and key names
// compare without regard to case, the first occurrence of a section or key wins, a missing key
// gives the caller's default. Text is UTF-8; files are read and written as UTF-8 without a BOM.
//
// Syntax read: each line is trimmed; empty lines and lines starting with ";" are skipped when
// looking up values; "[name]" opens a section; inside a section "key=value" splits at the first
// "=" (both sides trimmed, so the value may hold further "="); lines before the first section
// and lines without "=" hold no key. Such lines are kept and written back unchanged.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fiscal {

class IniStore {
 public:
  IniStore() = default;

  // A store holding the INI text (CR LF, LF or CR line ends).
  static IniStore fromText(std::string_view text);
  // A store holding the file's content; an empty store when the file does not exist. Throws
  // std::filesystem::filesystem_error when an existing file cannot be read.
  static IniStore fromFile(const std::filesystem::path& path);

  // One line of INI text as the reader takes it, for a writer that keeps the bytes of the lines
  // it does not rewrite. `text` is the line's bytes with its line end (CR LF, LF or CR);
  // `section` is set on a header line, `key` and `value` on a line that holds a key.
  struct RawLine {
    std::string text;
    std::optional<std::string> section;
    std::optional<std::string> key;
    std::string value;
  };
  // The lines of `text` as loadText reads them: a leading byte-order mark is a line of its own,
  // and a line holds a key only inside a section.
  static std::vector<RawLine> rawLines(std::string_view text);

  // Replace the whole content.
  void loadText(std::string_view text);
  void loadFile(const std::filesystem::path& path);
  void clear();

  // The INI text: per section "[name]", one "key=value" line per key and an empty line; every
  // line ends with CR LF. Sections and keys keep the order of their first load or write.
  std::string text() const;
  // Writes text() to the file through a temporary file renamed over it (the old file survives a
  // failed write). Throws std::filesystem::filesystem_error on failure.
  void saveFile(const std::filesystem::path& path) const;

  bool sectionExists(std::string_view section) const;
  bool valueExists(std::string_view section, std::string_view key) const;

  // The value of the first `key` in the first `section`; nullopt when either is missing. A key
  // written with nothing after "=" is present and gives the empty text.
  std::optional<std::string> value(std::string_view section, std::string_view key) const;
  std::string readString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal digits with an optional sign, or hexadecimal after "0x" or "$"; the default when the
  // key is missing or its value is not such an integer in the int range.
  int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // Stored as an integer: 0 is false, any other integer true; the default otherwise.
  bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // Section names in order, each once, with the spelling of its first occurrence.
  std::vector<std::string> sections() const;
  // Key names of the section in order, each once; empty when the section is missing.
  std::vector<std::string> keys(std::string_view section) const;

  // Replaces the value of an existing key in place; otherwise appends the key to the section,
  // and a missing section is appended to the store first. Throws std::invalid_argument when a
  // name or the value holds a line break, or the key holds "=" or starts with ";" or "[" (the
  // text could not hold them).
  // Leading and trailing blanks of the value are not kept by a later read.
  void writeString(std::string_view section, std::string_view key, std::string_view value);
  void writeInteger(std::string_view section, std::string_view key, int value);
  // Written as "1" or "0".
  void writeBool(std::string_view section, std::string_view key, bool value);

  // Removes every section of that name with its keys.
  void eraseSection(std::string_view section);
  // Removes every occurrence of the key from the section.
  void deleteKey(std::string_view section, std::string_view key);

 private:
  struct Line {
    std::string key;    // empty for a line that holds no key
    std::string value;  // for a key line
    std::string text;   // the trimmed line as read, for a line that holds no key
    bool isKey = false;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };

  const Section* findSection(std::string_view name) const;
  Section* findSection(std::string_view name);

  std::vector<std::string> preamble_;  // lines before the first section
  std::vector<Section> sections_;
};

}  // namespace fiscal
