/*
 * Takes fiscal files the reader accepts, makes one small text edit in each, and expects the reader
 * to report the matching fault. A table pairs the search text and its replacement with a piece of
 * the expected message, and a single loop runs every row through the same steps: load, confirm no
 * findings, edit a copy, read again. Since each row starts from a freshly loaded file, rows do not
 * influence one another and their order does not matter. A second test covers input with nothing
 * to check, a missing file and an empty text.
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

// The reader is a check only if it fails files the validator refuses: each case breaks one thing
// in a sound file the feeders wrote (a golden file of tests/data) and names what it must find.
TEST(ConsistenciaArquivoFiscal, FindsWhatEachCheckLooksFor) {
  // The EFD-Contribuições files of the non-cumulative incidence and of both, and a cancelled note
  // of theirs with its key fields alone.
  constexpr const char* kNaoCumulativa = "sped/contribuicoes_nao_cumulativa.txt";
  // The three apportionment rows use this file, where costs common to both regimes are split by
  // the revenues in record 0111. The cumulative share is 60,75 / 1091,00, so a base of 44,00
  // yields 2,45. The row that changes 60,75 to 120,00 also raises the total to 1150,25: the sum
  // still holds (1030,25 + 120,00) and what no longer fits is the 2,45 left in M105. The row
  // writing 1092,00 does the reverse and breaks the sum.
  constexpr const char* kAmbas = "sped/contribuicoes_ambas_incidencias.txt";
  // Stops right after field 9, the key, without its closing bar, so each row can decide what
  // follows: empty fields, a date in field 10, or a further record. The row without a key does not
  // use this text as its replacement but spells out the same start up to the number 204 and leaves
  // field 9 empty.
  const std::string cancelada =
      "|C100|1|0||55|02|001|204|35260311222333000181550010000002041000002047";
  // The first bar closes the key and the other 20 close empty fields. With the 9 bars of the
  // prefix that makes 30, the count of a C100 with 29 fields. A replacement has to keep that
  // total, which is why the dated variant adds one bar, the date and then 20 more. Parentheses
  // matter here: with braces the string would hold two characters, the one with code 21 and a bar.
  const std::string soChave(21, '|');
  // For a new row, choose a search text whose first occurrence in the file is the intended one,
  // since later ones stay untouched. Keep the rest of the record coherent, so that the fault comes
  // from the rule under test: the M210 row adds 0,10 of increase and also moves the total from
  // 0,39 to 0,49, leaving the absent M220 as the mismatch. Sintegra replacements keep their length
  // because those records have fixed columns. The two texts are std::string rather than pointers
  // because some rows build them by concatenation.
  const struct {
    const char* caso;
    const char* arquivo;
    std::string de;
    std::string para;
    const char* achado;
  } casos[] = {
      {"an item no 0200 declares", "sped/efd_perfil_a.txt", "|C470|107|2,000|", "|C470|999|2,000|",
       "C470 cita o item 999"},
      {"an account no 0500 declares", "sped/efd_perfil_a.txt", "||1.2.01|48|", "||9.9|48|",
       "0300 cita a conta 9.9"},
      {"a situation of two digits", "sped/efd_perfil_a.txt", "|C190|000|2102|", "|C190|00|2102|",
       "\"00\" não é um CST do ICMS"},
      {"a CFOP of three digits", "sped/efd_perfil_a.txt", "|C190|000|2102|", "|C190|000|210|",
       "\"210\" não é um CFOP"},
      {"a coupon worth more than its items", "sped/efd_perfil_a.txt", "|000101|05032026|370,00|",
       "|000101|05032026|371,00|", "C460 VL_DOC 371,00, esperado 370,00"},
      {"an analytic record off its items", "sped/efd_perfil_a.txt",
       "|C190|000|2102|12,00|580,00|500,00|60,00|", "|C190|000|2102|12,00|580,00|500,00|61,00|",
       "C190 000/2102/12,00 VL_ICMS 61,00, esperado 60,00"},
      {"debits off the analytic records", "sped/efd_perfil_a.txt", "|E110|275,90|", "|E110|275,80|",
       "E110 VL_TOT_DEBITOS 275,80, esperado 275,90"},
      {"an inventory off its items", "sped/efd_perfil_a.txt", "|H005|31032026|32883,79|",
       "|H005|31032026|32883,80|", "H005 VL_INV"},
      {"a range of documents backwards", "sped/efd_perfil_b.txt", "|C300|02|D||1|2|",
       "|C300|02|D||2|1|", "C300 com a faixa de documentos 2 a 1"},
      {"an obligatory record left out", "sped/efd_perfil_b.txt",
       "|0005|POSTO E MATERIAIS|01310100|AV PAULISTA|1000||BELA VISTA|1133334444||"
       "fiscal@posto.com.br|\r\n",
       "", "registro obrigatório 0005 ausente"},
      {"ST retained written as other debits", "sped/efd_perfil_a.txt",
       "|E210|1|0,00|0,00|0,00|0,00|0,00|45,60|0,00|",
       "|E210|1|0,00|0,00|0,00|0,00|0,00|0,00|45,60|",
       "E210 VL_OUT_DEB_ST sem E220 45,60, esperado 0,00"},
      {"a retention off the analytic records", "sped/efd_perfil_a.txt",
       "|E210|1|0,00|0,00|0,00|0,00|0,00|45,60|", "|E210|1|0,00|0,00|0,00|0,00|0,00|45,00|",
       "E210 VL_RETENCAO_ST somados 67,80, esperado 68,40"},
      {"a purchase with its supplier's CSOSN", "sped/efd_perfil_a.txt", "|C190|000|2102|",
       "|C190|101|2102|", "C190 de entrada com CST_ICMS \"101\""},
      {"an industrial company without its 0002", "sped/efd_perfil_a.txt", "|0002|05|\r\n", "",
       "0000 com IND_ATIV 0 e 0 registros 0002"},
      {"a classification off table 4.5.5", "sped/efd_perfil_a.txt", "|0002|05|", "|0002|10|",
       "0002 com CLAS_ESTAB_IND \"10\" fora da tabela 4.5.5"},
      {"a 0002 of another activity", "sped/efd_perfil_b.txt", "|0001|0|\r\n",
       "|0001|0|\r\n|0002|05|\r\n", "0002 com IND_ATIV \"1\""},
      {"an inventory account no 0500 declares", "sped/efd_perfil_a.txt",
       "|0500|01032026|01|A|1|00000|ESTOQUE DE MERCADORIAS|\r\n", "",
       "H010 cita a conta 00000, que o bloco 0 não declara"},
      {"an inventory item without its account", "sped/efd_perfil_a.txt", "|0|||00000||", "|0|||||",
       "H010 sem a conta no perfil A"},
      {"a tank's negative opening", "sped/efd_perfil_a.txt", "|1310|1|950,000|",
       "|1310|1|-950,000|", "1310 com volume negativo no campo 3: -950,000"},
      {"a nozzle's negative calibration", "sped/efd_perfil_b.txt", "|1000,000|0,000|40,000|",
       "|1000,000|-0,010|40,000|", "1320 com volume negativo no campo 10: -0,010"},
      {"a cancelled note dated", "sped/efd_perfil_a.txt", "10081000010087||",
       "10081000010087|21032026|", "C100 cancelado com o campo 10 preenchido"},
      {"a cancelled note without its key", "sped/efd_perfil_b.txt", "|02|001|1008|3526",
       "|02|001|1008|", "C100 cancelado de modelo 55 sem a chave"},
      {"a note without its IPI", "sped/efd_perfil_a.txt", "|31032026|31032026|840,00|",
       "|31032026|31032026|800,00|", "C100 VL_DOC 800,00, esperado 840,00"},
      {"a note's FCP-ST its analytic records leave out", "sped/efd_perfil_a.txt",
       "|18032026|18032026|445,60|", "|18032026|18032026|456,00|",
       "C100 VL_DOC (VL_OPR dos C190) 456,00, esperado 445,60"},
      {"a note's value beyond any FCP-ST of its ST base", "sped/efd_perfil_a.txt",
       "|18032026|18032026|445,60|", "|18032026|18032026|470,00|",
       "C100 VL_DOC 470,00, esperado 445,60"},
      {"the IPI consolidated off its analytic records", "sped/efd_perfil_a.txt",
       "|E510|5102|50|840,00|", "|E510|5102|50|800,00|",
       "E510 do CFOP 5102 VL_CONT_IPI 1205,00, esperado 1245,00 (VL_OPR dos C190)"},
      {"a consumer note's item at its unit price", "sped/efd_perfil_a.txt",
       "|C370|1|106|2,000|PC|10,00|", "|C370|1|106|2,000|PC|5,00|",
       "C350 VL_MERC 14,00, esperado 9,00"},
      {"a daily summary's item at its unit price", "sped/efd_perfil_b.txt",
       "|C321|106|2,000|PC|10,00|", "|C321|106|2,000|PC|5,00|", "C320 VL_OPR"},
      {"freight charged under no freight", "sped/efd_perfil_a.txt", "|380,00|0|25,00|",
       "|380,00|9|25,00|", "C100 com IND_FRT 9 (sem frete) e VL_FRT 25,00"},
      {"block M without its PIS", "sped/contribuicoes_regime2.txt",
       "|M200|0,00|0,00|0,00|0,00|0,00|0,00|0,00|4,93|0,00|0,00|4,93|4,93|\r\n", "",
       "M200 aparece 0 vezes"},
      {"a contribution off its base", "sped/contribuicoes_regime2.txt",
       "|1,6500|||4,54|0,00|0,00|0,00|0,00|4,54|", "|1,6500|||4,55|0,00|0,00|0,00|0,00|4,55|",
       "M210 VL_CONT_APUR 4,55, esperado 4,54"},
      {"a note of another model in C180", "sped/contribuicoes_regime2.txt",
       "|C180|55|01032026|31032026|100|", "|C180|65|01032026|31032026|100|", "C180 de modelo 65"},
      {"an item no 0200 of the establishment declares", "sped/contribuicoes_regime2.txt",
       "|C491|100|01|", "|C491|999|01|", "C491 cita o item 999"},
      {"a registration with its dots", "sintegra/sintegra_marco2026_texto.txt",
       "1011222333000181110042490114  ", "1011222333000181110.042.490.11", "inscrição estadual"},
      {"a product no record names", "sintegra/sintegra_marco2026_texto.txt",
       "7520260301202603317893333333333", "7520260301202603317893333333334",
       "75 do produto \"7893333333334\", que nenhum registro cita"},
      {"a product named without its description", "sintegra/sintegra_marco2026_texto.txt",
       "60D20260310BBB222              7895555555555",
       "60D20260310BBB222              7895555555556",
       "produto \"7895555555556\" citado sem o seu registro 75"},
      {"a range of notes backwards", "sintegra/sintegra_marco2026_texto.txt",
       "2026031202D    000009000010", "2026031202D    000010000009", "61 com a faixa de números"},
      {"a consolidated line off its base", "sped/contribuicoes_regime2.txt",
       "|C491|100|01|5102|58,00|58,00|1,6500|0,000|0,0000|0,96|",
       "|C491|100|01|5102|58,00|58,00|1,6500|0,000|0,0000|1,06|",
       "C491 VL_PIS 1,06, esperado 0,96 (base × alíquota)"},
      {"a purchase's COFINS off its base", "sped/contribuicoes_regime2.txt",
       "|7,6000|0,000|0,0000|3,34||", "|7,6000|0,000|0,0000|3,36||",
       "C195 VL_COFINS 3,36, esperado 3,34"},
      {"a revenue of the cash regime off its base", "sped/contribuicoes_regime0.txt",
       "|F500|97,00|01|3,00|97,00|1,6500|1,60|", "|F500|97,00|01|3,00|97,00|1,6500|1,62|",
       "F500 VL_PIS 1,62, esperado 1,60"},
      {"a cancelled note with a date", kNaoCumulativa, cancelada + soChave,
       cancelada + "|25032026" + std::string(20, '|'), "C100 cancelado com o campo 10 preenchido"},
      {"a cancelled note with its items", kNaoCumulativa, cancelada + soChave + "\r\n",
       cancelada + soChave +
           "\r\n|C170|001|100||10,00000|UN|100,00|0,00|1|000|5102||100,00|18,00|18,00|0,00|0,00|"
           "0,00|0|99||0,00|0,00|0,00|01|100,00|1,6500|0,000|0,0000|1,65|01|100,00|7,6000|0,000|"
           "0,0000|7,60||\r\n",
       "C100 cancelado com registros filhos"},
      {"a cancelled note without its key", kNaoCumulativa, cancelada + soChave,
       "|C100|1|0||55|02|001|204|" + soChave, "C100 cancelado de modelo 55 sem a chave"},
      {"a note's value without its IPI", kNaoCumulativa, "|24032026|24032026|594,00|",
       "|24032026|24032026|540,00|", "C100 VL_DOC 540,00, esperado 594,00"},
      {"freight said to be none", kNaoCumulativa, "|100,00|0|15,00|", "|100,00|9|15,00|",
       "C100 com IND_FRT 9 (sem frete) e VL_FRT 15,00"},
      {"a freight indicator of no code", kNaoCumulativa, "|100,00|1|0,00|0,00|0,00|100,00|18,00|",
       "|100,00|7|0,00|0,00|0,00|100,00|18,00|", "C100 com IND_FRT \"7\""},
      {"a credit off its base", kNaoCumulativa, "|M100|101|0|44,00|1,6500|||0,73|",
       "|M100|101|0|44,00|1,6500|||0,83|", "M100 VL_CRED 0,83, esperado 0,73"},
      {"a reduction no adjustment lists", kNaoCumulativa,
       "|M100|101|0|44,00|1,6500|||0,73|0,00|0,00|0,00|0,73|0|0,73|0,00|",
       "|M100|101|0|44,00|1,6500|||0,73|0,00|0,10|0,00|0,63|0|0,63|0,00|",
       "M100 VL_AJUS_ACRES 0,00 e VL_AJUS_REDUC 0,10, esperado 0,00 e 0,00 dos seus M110"},
      {"an increase no adjustment lists", kNaoCumulativa,
       "|M210|01|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,00|0,00|0,00|0,00|0,39|",
       "|M210|01|60,75|60,75|0,00|0,00|60,75|0,6500|||0,39|0,10|0,00|0,00|0,00|0,49|",
       "M210 VL_AJUS_ACRES 0,10 e VL_AJUS_REDUC 0,00, esperado 0,00 e 0,00 dos seus M220"},
      {"a credit left out", kNaoCumulativa,
       "|M100|101|0|44,00|1,6500|||0,73|0,00|0,00|0,00|0,73|0|0,73|0,00|\r\n"
       "|M105|01|50|44,00||44,00|44,00||||\r\n",
       "", "créditos de PIS da situação 50 a 1,65 % (base 44,00) sem M105"},
      {"a base of credit the entries do not have", kNaoCumulativa,
       "|M505|01|50|44,00||44,00|44,00||||", "|M505|01|50|60,00||60,00|60,00||||",
       "M505 de COFINS da situação 50 a 7,60 % com a base 60,00, esperado 44,00"},
      {"a base of credit given to no credit", kNaoCumulativa, "|M105|01|50|44,00||44,00|44,00||||",
       "|M105|01|50|44,00||44,00|34,00||||", "M105 01/50 a 1,65 % reparte 34,00 de 44,00"},
      {"a credit of a type its situation is not linked to", kNaoCumulativa, "|M100|101|",
       "|M100|201|", "M105 da situação 50 sob o crédito 201"},
      {"more credit taken than the credits give", kNaoCumulativa, "|M200|17,39|0,73|0,00|16,66|",
       "|M200|17,39|0,83|0,00|16,56|", "M200 VL_TOT_CRED_DESC 0,83, esperado 0,73 dos M100"},
      {"a credit taken in full but said in part", kNaoCumulativa, "|3,34|0|3,34|0,00|",
       "|3,34|0|3,00|0,34|", "M500 VL_CRED_DESC 3,00 com IND_DESC_CRED 0"},
      {"credits under the cumulative incidence", kNaoCumulativa, "|0110|1|1|1||", "|0110|2|1|1|9|",
       "M100 na incidência só cumulativa"},
      {"the cumulative criterion under the non-cumulative incidence", kNaoCumulativa,
       "|0110|1|1|1||", "|0110|1|1|1|9|", "0110 com IND_REG_CUM fora da incidência só cumulativa"},
      {"an apportionment without its revenue", kAmbas, "|0111|1030,25|0,00|0,00|60,75|1091,00|\r\n",
       "", "créditos comuns rateados sem o registro 0111"},
      {"an apportionment by other revenue", kAmbas, "|0111|1030,25|0,00|0,00|60,75|1091,00|",
       "|0111|1030,25|0,00|0,00|120,00|1150,25|",
       "M105 com a parte cumulativa 2,45 de 44,00, fora do 0111"},
      {"a revenue total that is not the sum", kAmbas, "|60,75|1091,00|", "|60,75|1092,00|",
       "0111 REC_BRU_TOTAL 1092,00 não é a soma das receitas"},
  };
  // The ASSERT checks in the body leave the whole test, so a reference file that no longer passes,
  // or a search text no longer found, hides the results of the rows after it. A failed EXPECT at
  // the end lets the remaining rows run.
  for (const auto& c : casos) {
    // Adds the row's label to any failure until the end of this iteration; without it all rows
    // would report the same source lines.
    SCOPED_TRACE(c.caso);
    // The bytes must arrive with their CR LF intact, because several rows search for text that
    // includes "\r\n" and would not match after a newline translation.
    const std::string bom = testsupport::readFile(testsupport::testDataDir() / c.arquivo);
    // Without this precondition the expected message could already be present before the edit, and
    // the row would prove nothing.
    ASSERT_THAT(fiscaltest::ConsisteTextoFiscal(bom), IsEmpty());
    std::string texto = bom;
    // Finds the first occurrence only. The search is by bytes and knows nothing of records or
    // fields, so the bars around a value are what tie it to its place.
    const std::size_t onde = texto.find(c.de);
    // Catches a row left behind when its reference file changes. Going on with npos would make
    // replace throw std::out_of_range, with no hint of which text was missing; here the text is
    // printed.
    ASSERT_NE(onde, std::string::npos) << c.de;
    // The lengths may differ. An empty replacement removes a record together with its line end,
    // and a replacement with one more line inserts a record.
    texto.replace(onde, c.de.size(), c.para);
    // One message containing the fragment is enough, and others are allowed: an edit can upset
    // several rules at once, as when removing a record also changes the line counts. The fragments
    // include accents, so they must match the reader's messages byte for byte.
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(texto), Contains(HasSubstr(c.achado)));
  }
}

// An empty list means a consistent file, so input that yields nothing to check has to produce a
// message; otherwise a wrong path would pass as a sound file.
TEST(ConsistenciaArquivoFiscal, AFileThatCannotBeReadIsAFinding) {
  // Relies on no file of this name being in the test data directory. The failure must come back as
  // a finding in the list, since an exception would fail the test.
  EXPECT_THAT(fiscaltest::ConsisteArquivoFiscal(testsupport::testDataDir() / "nao-existe.txt"),
              Contains(HasSubstr("não foi possível ler")));
  // Goes straight to the text reader, without the disk, and expects a different message from the
  // one for an unreadable file.
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(""), Contains(HasSubstr("arquivo vazio")));
}

}  // namespace
