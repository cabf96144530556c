#include "app/routines/record_digest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "app/data/client_dataset.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/text/utf8.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using app::CalculaMD5Registro;
using app::ClientDataSet;
using app::EmbaralhaTexto;
using app::MD5Arquivo;
using app::MD5Texto;
using app::TextoMD5Registro;

TEST(Scrambler, IsItsOwnInverseAndKeepsTheLength) {
  EXPECT_EQ(EmbaralhaTexto(EmbaralhaTexto("abc")), "abc");
  EXPECT_NE(EmbaralhaTexto("abc"), "abc");
  EXPECT_EQ(EmbaralhaTexto(""), "");
  std::mt19937 random(20261212);  // fixed seed: the same texts every run
  std::uniform_int_distribution<unsigned> codePoint(0x01, 0xFF);
  for (int round = 0; round < 200; ++round) {
    std::u32string text(static_cast<std::size_t>(round % 40), U' ');
    for (char32_t& c : text)
      c = codePoint(random);
    const std::string original = fiscal::utf8::fromCodePoints(text);
    const std::string scrambled = EmbaralhaTexto(original);
    ASSERT_EQ(fiscal::utf8::length(scrambled), text.size());
    ASSERT_EQ(EmbaralhaTexto(scrambled), original);
  }
  // Characters beyond Latin-1 are kept as they are, never cut to their low byte.
  EXPECT_EQ(EmbaralhaTexto("€"), "€");
}

TEST(Scrambler, KeepsPrintableAsciiPrintable) {
  for (char c = ' '; c <= '~'; ++c) {
    if (c == '`') continue;  // the one character the key maps onto DEL
    const std::string scrambled = EmbaralhaTexto(std::string(1, c));
    ASSERT_EQ(scrambled.size(), 1U);
    EXPECT_TRUE(scrambled[0] >= ' ' && scrambled[0] <= '~') << c;
  }
}

TEST(Md5, RfcTestVectors) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MD5Texto(c.text), c.digest);
  }
  // Every character outside ASCII counts as one "?".
  EXPECT_EQ(MD5Texto("ação"), MD5Texto("a??o"));
}

TEST(Md5, FileDigestAgreesWithMd5sum) {
  const testsupport::TempDir folder;
  std::string blocks(200003, '\0');  // read in several blocks, the last one short
  for (std::size_t i = 0; i < blocks.size(); ++i)
    blocks[i] = static_cast<char>((i * 7919U) % 251U);
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"text with a NUL", std::string("linha 1\r\nação\0fim", 18)},
      {"empty", ""},
      {"several blocks", blocks},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = folder / "ArqMD5.txt";
    testsupport::writeFile(file, c.content);
    const auto md5sum = testsupport::runCommand({"md5sum", file.string()});
    ASSERT_EQ(md5sum.exitCode, 0) << md5sum.errors;
    std::string expected = md5sum.output.substr(0, 32);
    for (char& digit : expected)
      digit = static_cast<char>(std::toupper(static_cast<unsigned char>(digit)));
    EXPECT_EQ(MD5Arquivo(file.string()), expected);
  }
  EXPECT_THROW(MD5Arquivo((folder / "falta.txt").string()), std::filesystem::filesystem_error);
}

// Only a regular file itself is read: a link is not taken for its target, and a pipe is refused
// at once instead of waiting for a writer.
TEST(Md5, FileDigestRefusesWhatIsNoRegularFile) {
  const testsupport::TempDir folder;
  testsupport::writeFile(folder / "programa", "o programa\n");
  std::filesystem::create_symlink("programa", folder / "link");
  std::filesystem::create_directory(folder / "pasta");
  ASSERT_EQ(::mkfifo((folder / "fila").c_str(), 0644), 0);
  for (const char* name : {"link", "pasta", "fila"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(MD5Arquivo((folder / name).string()), std::filesystem::filesystem_error);
  }
}

// A table with a column of every type the digest distinguishes.
class RecordDigestTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    database().execute(QStringLiteral(
        "create table DIGEST_PROVA (ID integer not null primary key, NOME varchar(40), "
        "SIGLA char(4), QTD smallint, GRANDE bigint, PRECO numeric(18,4), TAXA double precision, "
        "DATA date, HORA time, MOMENTO timestamp, OBS blob sub_type text, MD5REGISTRO "
        "varchar(32), COO_1 integer, CCF_1 integer)"));
    database().execute(
        QStringLiteral("insert into DIGEST_PROVA (ID, NOME, SIGLA, QTD, GRANDE, PRECO, TAXA, DATA, "
                       "HORA, MOMENTO, OBS, MD5REGISTRO, COO_1, CCF_1) values (-7, ' José ', "
                       "'AB', 3, 99, 1234.5, 0.1, null, '13:45:10', '2024-05-17 00:00:00', "
                       "'memo', 'X', 1, 2)"));
  }

  std::string digestText(const QString& memo = QStringLiteral("memo")) {
    app::SqlQuery query(database(), QStringLiteral("select * from DIGEST_PROVA"));
    app::DataSetProvider provider(query);
    ClientDataSet cds(provider);
    cds.open();
    cds.edit();
    cds.fieldByName(QStringLiteral("OBS")).setAsString(memo);
    cds.fieldByName(QStringLiteral("MD5REGISTRO")).setAsString(QStringLiteral("OUTRO"));
    cds.fieldByName(QStringLiteral("COO_1")).setAsInteger(55);
    std::string text = TextoMD5Registro(cds);
    EXPECT_EQ(CalculaMD5Registro(cds), MD5Texto(text));
    return text;
  }
};

TEST_F(RecordDigestTest, InputTextFollowsTheFieldTypes) {
  // ID "-7", NOME trimmed, SIGLA as stored without its padding, SMALLINT and BIGINT nothing,
  // NUMERIC and DOUBLE in the general format with ",", a null DATE as day zero, TIME on day zero
  // with its time, a TIMESTAMP at midnight without time, memo and the three skipped columns
  // nothing.
  EXPECT_EQ(digestText(), "-7JoséAB1234,50,130/12/189930/12/1899 13:45:1017/05/2024");
}

TEST_F(RecordDigestTest, MemoChangesKeepTheDigest) {
  EXPECT_EQ(digestText(QStringLiteral("outro texto")), digestText());
  EXPECT_EQ(MD5Texto(digestText()),
            MD5Texto("-7Jos?AB1234,50,130/12/189930/12/1899 13:45:1017/05/2024"));
}

}  // namespace
}  // namespace apptest
