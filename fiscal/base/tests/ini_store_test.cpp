/*
 * Checks how IniStore parses INI text, looks values up, changes them and writes them back. Most
 * tests build a store from a literal with fromText and query it by section and key; the writing
 * tests compare the exact bytes of text(). The sample kConfig gathers awkward input and serves the
 * lookup, listing and round-trip tests, so a change to it can alter the expectations of all three.
 * Output is normalised: lines end in CR LF and a blank line closes each section, whatever the
 * input used.
 */
#include "fiscal/base/files/ini_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::ElementsAre;

// A hand-edited file: comments, blanks, a duplicate section and key, CR LF and LF mixed, a BOM.
constexpr char kConfig[] =
    "\xEF\xBB\xBF; written by hand\r\n"
    "orphan=before any section\r\n"
    "[DADOS]\r\n"
    "  PATH = host:/var/db/dados.fdb  \r\n"
    "Usuario=SYSDBA\n"
    "path=second occurrence\n"
    "; a comment=with an equals sign\n"
    "SENHA=\n"
    "URL=https://x.example/ws?a=1&b=2\n"
    "Descricao=Ação de preço € ok\n"
    "a line without a key\n"
    "\n"
    "[ Impressora ]\n"
    "Porta=COM1\n"
    "[dados]\n"
    "USUARIO=ignored, the first DADOS wins\n"
    "EXTRA=also ignored\n";

// The fallback "default" occurs nowhere in kConfig, so getting it back proves that nothing was
// found. An empty result, as for SENHA, proves the opposite: the key was found and holds nothing.
TEST(IniStore, ReadsValuesWithWindowsSemantics) {
  const IniStore ini = IniStore::fromText(kConfig);
  const struct {
    const char* name;
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"names ignore case, value trimmed", "dados", "Path", "host:/var/db/dados.fdb"},
      {"first key wins", "DADOS", "PATH", "host:/var/db/dados.fdb"},
      {"first section wins", "Dados", "USUARIO", "SYSDBA"},
      {"key only in a later duplicate section", "DADOS", "EXTRA", "default"},
      {"present but empty is not the default", "DADOS", "SENHA", ""},
      {"value keeps further equals signs", "DADOS", "URL", "https://x.example/ws?a=1&b=2"},
      {"accents and euro", "DADOS", "DESCRICAO", "Ação de preço € ok"},
      {"section name trimmed", "impressora", "porta", "COM1"},
      {"comment is no key", "DADOS", "; a comment", "default"},
      {"line before any section is no key", "", "orphan", "default"},
      {"missing section", "NADA", "PATH", "default"},
      {"missing key", "DADOS", "NADA", "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ini.readString(c.section, c.key, "default"), c.expected);
  }
  // Existence depends on the key being there, not on its content: SENHA is empty and still counts.
  EXPECT_TRUE(ini.valueExists("dados", "senha"));
  EXPECT_FALSE(ini.valueExists("dados", "nada"));
  EXPECT_TRUE(ini.sectionExists("IMPRESSORA"));
  // A name that merely begins with a stored name must not match it.
  EXPECT_FALSE(ini.sectionExists("IMPRESSORA2"));
}

// Folding covers case only. "Ç" equals "ç", but a plain "C" is a different letter, so the
// unaccented spelling gets the fallback.
TEST(IniStore, NameComparisonFoldsAccentedLetters) {
  const IniStore ini = IniStore::fromText("[Configuração]\nOpção=1\n");
  EXPECT_EQ(ini.readString("CONFIGURAÇÃO", "OPÇÃO", "x"), "1");
  EXPECT_EQ(ini.readString("CONFIGURACAO", "OPCAO", "x"), "x");
}

// The later [dados] adds neither a second section nor its keys, and the second "path" is dropped.
// Names keep the spelling of their first occurrence, and the comment, the orphan line and the line
// without a key are not listed.
TEST(IniStore, ListsSectionsAndKeysOnceInOrder) {
  const IniStore ini = IniStore::fromText(kConfig);
  EXPECT_THAT(ini.sections(), ElementsAre("DADOS", "Impressora"));
  EXPECT_THAT(ini.keys("dados"), ElementsAre("PATH", "Usuario", "SENHA", "URL", "Descricao"));
  EXPECT_TRUE(ini.keys("missing").empty());
}

TEST(IniStore, ReadsIntegersAndBooleans) {
  // Hexadecimal is accepted with either prefix: 0x1F is 1*16 + 15 = 31 and $ff is 15*16 + 15 =
  // 255. The value 99999999999 does not fit a 32-bit int and must give the fallback, not a
  // truncated number.
  const IniStore ini = IniStore::fromText(
      "[N]\nplain=42\nnegative=-7\nhex=0x1F\ndollar=$ff\nword=abc\nempty=\ntrailing=12a\n"
      "huge=99999999999\nzero=0\none=1\ntrue=True\n");
  const struct {
    const char* key;
    int expected;
  } integers[] = {
      {"plain", 42}, {"negative", -7}, {"hex", 31},  {"dollar", 255}, {"word", -1},
      {"empty", -1}, {"trailing", -1}, {"huge", -1}, {"missing", -1},
  };
  for (const auto& c : integers) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.readInteger("N", c.key, -1), c.expected);
  }
  // Here the fallback is the opposite of the expected result, so a value that was not read would
  // show. Any non-zero integer counts as true, as 42 does below.
  EXPECT_FALSE(ini.readBool("N", "zero", true));
  EXPECT_TRUE(ini.readBool("N", "one", false));
  EXPECT_TRUE(ini.readBool("N", "plain", false));
  EXPECT_FALSE(ini.readBool("N", "true", false));  // not an integer: the default
  EXPECT_TRUE(ini.readBool("N", "missing", true));
}

// Porta is written after [Outra] exists and still lands at the end of [DADOS]. The replaced PATH
// keeps both its place and its first spelling, although the last write named it "path".
TEST(IniStore, WritesInOrderOfFirstWriteAndReplacesInPlace) {
  IniStore ini;
  ini.writeString("DADOS", "PATH", "/x/Dados/DADOS.GDB");
  ini.writeString("DADOS", "PATHV15", "/x/Dados/BASE.GDB");
  ini.writeString("Outra", "chave", "a=b=c");
  ini.writeString("dados", "path", "changed");  // same key, other case: replaced in place
  ini.writeInteger("DADOS", "Porta", 3050);
  ini.writeBool("Outra", "Ativo", true);
  EXPECT_EQ(ini.text(),
            "[DADOS]\r\nPATH=changed\r\nPATHV15=/x/Dados/BASE.GDB\r\nPorta=3050\r\n\r\n"
            "[Outra]\r\nchave=a=b=c\r\nAtivo=1\r\n\r\n");
}

TEST(IniStore, RoundTripsThroughTextAndFile) {
  IniStore ini = IniStore::fromText(kConfig);
  ini.writeString("Novo", "Preço", "R$ 1.234,56 = mil € e ç");
  // SENHA already exists with an empty value, so this fills the existing line rather than adding
  // one.
  ini.writeString("DADOS", "SENHA", "nova=senha");

  // Writing must be stable: parsing the output and writing it again gives the same text.
  const IniStore again = IniStore::fromText(ini.text());
  EXPECT_EQ(again.text(), ini.text());
  EXPECT_EQ(again.readString("novo", "PREÇO", ""), "R$ 1.234,56 = mil € e ç");
  EXPECT_EQ(again.readString("DADOS", "SENHA", ""), "nova=senha");
  EXPECT_EQ(again.readString("DADOS", "PATH", ""), "host:/var/db/dados.fdb");

  testsupport::TempDir dir;
  ini.saveFile(dir / "config.ini");
  const std::string bytes = testsupport::readFile(dir / "config.ini");
  EXPECT_EQ(bytes, ini.text());
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");  // no BOM written
  // Comment lines survive loading and saving, even those ahead of the first section.
  EXPECT_THAT(bytes, ::testing::HasSubstr("; written by hand\r\n"));
  EXPECT_EQ(IniStore::fromFile(dir / "config.ini").text(), ini.text());
}

// A mark anywhere but at the very start belongs to its line, which then does not begin with "["
// and opens no section. The second pass matters for "  " + mark + "[C]": if writing dropped the
// blanks, the mark would come first, the next load would strip it, and a section C would appear
// from nowhere.
TEST(IniStore, AByteOrderMarkIsTheFilesOnlyAtItsStart) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string text;
    std::size_t sections;
  } cases[] = {
      {"file's own mark", bom + "[A]\r\nk=1\r\n", 1},
      {"mark after a control character", "\x10" + bom + "[]", 0},
      {"mark on a later line", "; c\r\n" + bom + "[B]\r\n", 0},
      {"mark after blanks", "  " + bom + "[C]\r\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IniStore once = IniStore::fromText(c.text);
    const IniStore twice = IniStore::fromText(once.text());
    EXPECT_EQ(once.sections().size(), c.sections);
    EXPECT_EQ(twice.sections().size(), c.sections);
    EXPECT_EQ(twice.text(), once.text());
    EXPECT_FALSE(once.text().starts_with(bom));
  }
}

// A file that does not exist is no error; callers simply get their fallbacks.
TEST(IniStore, MissingFileIsAnEmptyStore) {
  testsupport::TempDir dir;
  const IniStore ini = IniStore::fromFile(dir / "none.ini");
  EXPECT_TRUE(ini.sections().empty());
  EXPECT_EQ(ini.readString("DADOS", "USUARIO", "SYSDBA"), "SYSDBA");
}

// A lone CR, a CR LF pair and a lone LF each end a line, even when mixed in one text.
TEST(IniStore, AcceptsEveryLineEnd) {
  const IniStore ini = IniStore::fromText("[A]\rx=1\r[B]\r\ny=2\n");
  EXPECT_EQ(ini.readString("A", "x", ""), "1");
  EXPECT_EQ(ini.readString("B", "y", ""), "2");
}

TEST(IniStore, LoadReplacesTheWholeContent) {
  IniStore ini = IniStore::fromText("[A]\nx=1\n");
  ini.loadText("[B]\ny=2\n");
  EXPECT_FALSE(ini.sectionExists("A"));
  EXPECT_EQ(ini.readString("B", "y", ""), "2");
}

// Removing just the first match would uncover the next one: X=2 would answer for "x", and the
// later [a] would take the place of [A].
TEST(IniStore, EraseAndDeleteRemoveEveryOccurrence) {
  IniStore ini = IniStore::fromText("[A]\nx=1\nX=2\ny=3\n[B]\nz=4\n[a]\nw=5\n");
  ini.deleteKey("a", "x");
  EXPECT_FALSE(ini.valueExists("A", "x"));
  EXPECT_EQ(ini.readString("A", "y", ""), "3");
  ini.eraseSection("A");
  EXPECT_THAT(ini.sections(), ElementsAre("B"));
  EXPECT_EQ(ini.text(), "[B]\r\nz=4\r\n\r\n");
}

// Each refused write would read back as something else. The first value would open a section of
// its own, "a=b" with value "v" would become key "a" with value "b=v", and ";k" would turn into a
// comment.
TEST(IniStore, RefusesWhatALineCannotHold) {
  const struct {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"line break in value", "S", "k", "one\r\n[Injected]\r\nk=2"},
      {"line feed in key", "S", "k\nx", "v"},
      {"line break in section", "S\n", "k", "v"},
      {"equals sign in key", "S", "a=b", "v"},
      {"key read as a comment", "S", ";k", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IniStore ini;
    EXPECT_THROW(ini.writeString(c.section, c.key, c.value), std::invalid_argument);
    // The refusal comes before any change: not even the section header is left behind.
    EXPECT_EQ(ini.text(), "");
  }
}

}  // namespace
}  // namespace fiscal
