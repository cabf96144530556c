/*
 * Checks the Sintegra rules by damaging a good file one place at a time. The golden file is read
 * once and must give no finding; each case then works on its own copy, replaces one text and looks
 * for a fragment of the expected message. The calls go through ConsisteTextoFiscal, the reader's
 * entry for a whole text, rather than through the single rules.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "testsupport/test_paths.h"

namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

// The Sintegra rules on the bytes and the notes find what they look for: each case breaks one
// thing in the writer's golden month (a note of three items, one with IPI and one under tax
// substitution, a purchase and an exempt sale) and names what the reader must say.
TEST(ConsistenciaSintegraValores, FindsWhatEachRuleLooksFor) {
  // These 56 characters end just before the total in columns 57 to 69, so the 13 digits a case
  // appends are that total: 0000000010000 is 100,00.
  const std::string nota1 = "5060701190000104123456789012  20260305PR551  0010015102P";
  // Runs up to column 125, so the letter a case appends is the situation in column 126.
  const std::string nota1st =
      "5060701190000104123456789012  20260305PR551  0010015405P00000000033240"
      "0000000000000000000000000000000000000000000000030000000";
  // Replacements keep the record's width unless the case is about line ends, so that no other case
  // trips the width rule, which would leave the record out of the sums.
  const struct {
    const char* caso;
    std::string de;
    std::string para;
    const char* achado;
  } casos[] = {
      {"a record 50 a cent above its items", nota1 + "0000000010000", nota1 + "0000000010001",
       "nota 60701190000104/55/1/001001: registros 50 somam 185,75, os registros 54 (itens e "
       "despesas 991-999) e o ICMS retido dos 53 185,74"},
      {"an item's discount taken as a charge", "5460701190000104551  0010015405060003102",
       "5460701190000104551  0010015405060991102", "registros 50 somam 185,74"},
      {"the freight in record 50 without its item 991",
       "5000011144477735ISENTO        20260331SP551  0010025102P0000000001000",
       "5000011144477735ISENTO        20260331SP551  0010025102P0000000001500",
       "nota 00011144477735/55/1/001002: registros 50 somam 15,00"},
      {"a cancelled note with its items", nota1st + "N", nota1st + "S",
       "nota 60701190000104/55/1/001001 cancelada (situação S) com registros 54"},
      {"items of a note no record 50 names", "5400011144477735551  001002",
       "5400011144477735551  001009",
       "registros 54 ou 53 da nota 00011144477735/55/1/001009 sem "
       "registro 50"},
      {"a line end inside a name", "MARIA DA SILVA", "MARIA\r\nDA SILVA",
       "linha 2: 91 caracteres (cada registro é uma linha de 126 caracteres e CR LF)"},
      {"a line feed alone inside a name", "BELA VISTA", "BELA\nVISTA", "e LF sem CR"},
      {"a tab inside an address", "AVENIDA PAULISTA", "AVENIDA\tPAULISTA",
       "registro 2, coluna 10: byte 0x09, que não é um caractere de texto ISO 8859-1"},
      {"the euro sign as Windows-1252 writes it", "BELA VISTA", "BELA \x80ISTA",
       "registro 2, coluna 69: byte 0x80"},
      {"no line end after the last record", "     1\r\n", "     1", "sem fim de linha"},
  };
  const std::string bom = testsupport::readFile(testsupport::testDataDir() / "sintegra" /
                                                "sintegra_marco2026_escritor.txt");
  // Without this, a finding the golden file already had could satisfy a case below.
  ASSERT_THAT(fiscaltest::ConsisteTextoFiscal(bom), IsEmpty());
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::string texto = bom;
    // Only the first occurrence is replaced, so each text must first appear in the record its case
    // means to break.
    const std::size_t onde = texto.find(c.de);
    // Stops before replace would throw on npos, and shows the text the golden file no longer has.
    ASSERT_NE(onde, std::string::npos) << c.de;
    texto.replace(onde, c.de.size(), c.para);
    // One change may break several rules, so other messages beside the expected one are accepted.
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), Contains(HasSubstr(c.achado)));
  }
}

}  // namespace
