/*
 * Checks the Sintegra writer from filled lists to the bytes on disk. A shared fixture holds one
 * month of records; the tests read the lines back through a separate reader or compare exact
 * positions, then alter single values to provoke refusals. The saving tests also look at the
 * folder afterwards: a refused write must keep the previous file byte for byte and leave no other
 * file beside it. Further tests hand records on during the write and look products up by code.
 * Many expectations depend on the order in which SetUp adds records, so adding or moving one there
 * shifts indexes and totals elsewhere.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fiscal/base/text/cp1252.h"
#include "fiscal/sintegra/fiscal_sintegra.h"
#include "fiscal/sintegra/sintegra_formatos.h"
#include "fiscal/sintegra/tests/verificador_sintegra.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "testsupport/test_paths.h"

namespace {

using fiscal::sintegra::ESintegra;
using fiscal::sintegra::TFiscalSintegra;
using sintegratest::Posicoes;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
namespace s = fiscal::sintegra;

// A day of the one month the tests share. The result is dereferenced at once, so d must be a day
// that exists in it.
fiscal::DateTime dia(unsigned d) {
  return *fiscal::DateTime::fromDate(2026, 3, d);
}

// The lines as file bytes: converted to one byte per character and ended by CR LF, so that a sound
// record takes 126 + 2 = 128 bytes. The conversion must come before any byte offset is used, since
// an accent is two bytes in UTF-8.
std::string arquivo(const std::vector<std::string>& linhas) {
  std::string bytes;
  for (const std::string& linha : linhas)
    bytes += fiscal::utf8ToCp1252(linha) + "\r\n";
  return bytes;
}

// A month with one record of every list: two printers on the 10th, the 60R of both printers
// for one product, a product in 54, 60D and 74 given three times to the 75 list. The note 101
// is 100,00 of goods, 10,00 of IPI and 9,00 of retained ICMS.
class SintegraWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    sintegra_.Registro10 = {"11.222.333/0001-81",
                            "110042490114",
                            "COMÉRCIO DE AÇÚCAR LTDA",
                            "SÃO PAULO",
                            "SP",
                            "(11) 3333-4444",
                            dia(1),
                            dia(31),
                            "3",
                            "3",
                            "1"};
    sintegra_.Registro11 = {"AV PAULISTA", "1000",  "SALA 1",      "BELA VISTA",
                            "01310-100",   "MARIA", "11 3333-4444"};
    sintegra_.Registros50.Add({"60701190000104", "123456789012", dia(5), "PR", "55", "1", "101",
                               "5102", "P", 119.0, 100.0, 18.0, 0, 0, 18, "N"});
    sintegra_.Registros51.Add({"60701190000104", "123456789012", dia(5), "PR", "1", "101", "5102",
                               119.0, 10.0, 0, 0, "N"});
    sintegra_.Registros53.Add({"60701190000104", "123456789012", dia(5), "PR", "55", "1", "101",
                               "5405", "P", 50.0, 9.0, 0, "N", ""});
    sintegra_.Registros54.Add({"60701190000104", "55", "1", "101", "5102", "000", 1,
                               "7891234567895", "TIJOLO", 100, 100.0, 0, 100.0, 0, 10.0, 18});
    // Given before AAA111 on purpose: the writer has to sort the printers of a day by serial, and
    // a list already in order would not show it.
    sintegra_.Registros60M.Add({dia(10), "BBB222", "2", "2D", 10, 20, 5, 1, 30.0, 5000.0});
    sintegra_.Registros60M.Add({dia(10), "AAA111", "1", "2D", 100, 110, 7, 1, 20.0, 9000.0});
    sintegra_.Registros60A.Add({dia(10), "AAA111", "1800", 20.0});
    sintegra_.Registros60A.Add({dia(10), "BBB222", "F", 30.0});
    sintegra_.Registros60D.Add({dia(10), "AAA111", "7891234567895", 2, 20.0, 20.0, "1800", 3.6});
    sintegra_.Registros60I.Add(
        {dia(10), "AAA111", "2D", 100, 1, "7891234567895", 2, 10.0, 10.0, "1800", 1.8});
    // The first and third 60R share code and situation and must come out as one record: quantity 2
    // + 1 = 3, amounts 20.00 + 10.50 = 30.50. The second has another code and stays apart.
    sintegra_.Registros60R.Add({"032026", "7891234567895", 2, 20.0, 20.0, "1800"});
    sintegra_.Registros60R.Add({"032026", "102", 1, 30.0, 0, "F"});
    sintegra_.Registros60R.Add({"032026", "7891234567895", 1, 10.5, 10.5, "1800"});
    sintegra_.Registros61.Add({dia(12), "02", "D", "", 9, 10, 20.0, 20.0, 3.6, 0, 0, 18});
    sintegra_.Registros61R.Add({"032026", "7890000000017", 2, 20.0, 20.0, 18});
    sintegra_.Registros70.Add({"33000167000101", "ISENTO", dia(20), "RJ", "08", "U", "", "55",
                               "1353", 300.0, 0, 0, 0, 300.0, "1", "N"});
    sintegra_.Registros71.Add({"33000167000101", "ISENTO", dia(20), "08", "U", "", "55", "RJ",
                               "60701190000104", "123456789012", dia(19), "55", "1", "101", "PR",
                               118.0});
    sintegra_.Registros74.Add(
        {dia(31), "7891234567895", 40, 20.0, "1", "11222333000181", "110042490114", "SP"});
    // The same code with three descriptions; only the first may reach the file. These take indexes
    // 0 to 2 of the list, so the cement below is index 3, which later tests alter by number.
    for (const char* descricao : {"TIJOLO 6 FUROS", "TIJOLO OUTRO", "TIJOLO TERCEIRO"}) {
      sintegra_.Registros75.Add(
          {dia(1), dia(31), "7891234567895", "69041000", descricao, "UN", 0, 18, 0, 0});
    }
    // Needed by the 61R above, as the sand below is by the second 60R: the reader reports a
    // product that is used without its 75.
    sintegra_.Registros75.Add({dia(1), dia(31), "7890000000017", "", "CIMENTO", "SC", 0, 18, 0, 0});
    sintegra_.Registros75.Add({dia(1), dia(31), "102", "", "AREIA", "M3", 0, 0, 0, 0});
  }

  // Built anew for each test, so a test may change or clear it without touching the others.
  TFiscalSintegra sintegra_;
};

TEST_F(SintegraWriterTest, WritesTheMonthInTheManualsOrderWithItsTotals) {
  const std::vector<std::string> linhas = sintegra_.Linhas();
  const sintegratest::ArquivoSintegra lido = sintegratest::LeArquivoSintegra(arquivo(linhas));
  EXPECT_THAT(lido.problemas, IsEmpty());
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(arquivo(linhas)), IsEmpty());

  std::vector<std::string> tipos;
  // The 60 group is told apart by its third character (60M, 60A and so on), so three are kept
  // there. For the rest two are kept, which is why the 61 and the 61R both appear as "61" below.
  for (const std::string& linha : lido.registros)
    tipos.push_back(linha.substr(0, linha.compare(0, 2, "60") == 0 ? 3 : 2));
  // Each 60M with its own group, by date and serial (the printer BBB222, given first, after
  // AAA111), one 60R per product and situation, one 75 per code by code, two records 90 for ten
  // types and the grand total.
  EXPECT_THAT(tipos, ElementsAre("10", "11", "50", "51", "53", "54", "60M", "60A", "60D", "60I",
                                 "60M", "60A", "60R", "60R", "61", "61", "70", "71", "74", "75",
                                 "75", "75", "90", "90"));
  // Positions count from 1 and include both ends: type (3) and date (8) fill 1 to 11, so the
  // serial has 12 to 31, 20 characters padded with blanks.
  EXPECT_EQ(Posicoes(lido.registros[6], 12, 31), "AAA111" + std::string(14, ' '));
  EXPECT_EQ(Posicoes(lido.registros[10], 12, 31), "BBB222" + std::string(14, ' '));
  EXPECT_EQ(Posicoes(lido.registros[11], 32, 35), "F   ");

  const auto resumos = lido.doTipo("60R");
  ASSERT_EQ(resumos.size(), 2U);
  // The merged record: 3 units as thousandths in 13 digits (3000), then 30.50 twice as hundredths
  // in 16 digits (3050), the rate 1800 and blanks. The widths 3 + 6 + 14 + 13 + 16 + 16 + 4 + 54
  // add up to 126.
  EXPECT_EQ(resumos[0], "60R032026" + std::string("7891234567895 ") + "0000000003000" +
                            "0000000000003050" + "0000000000003050" + "1800" +
                            std::string(54, ' '));
  EXPECT_EQ(Posicoes(resumos[1], 10, 23), "102           ");

  const auto produtos = lido.doTipo("75");
  ASSERT_EQ(produtos.size(), 3U);
  // Codes sort as text, not as numbers of equal length: "102" comes before "7890000000017", and
  // "7891234567895" is last.
  EXPECT_EQ(Posicoes(produtos[0], 19, 32), "102           ");
  EXPECT_EQ(Posicoes(produtos[2], 19, 32), "7891234567895 ");
  EXPECT_EQ(Posicoes(produtos[2], 41, 93), "TIJOLO 6 FUROS" + std::string(39, ' '));  // the first

  // Type 60 counts its subtypes together: two 60M, two 60A, one 60D, one 60I and two 60R make 8.
  // The 99 is the whole file: 20 records of the ten types, the 10, the 11 and the two 90
  // themselves make 24.
  EXPECT_EQ(lido.totais90.at("60"), 8);
  EXPECT_EQ(lido.totais90.at("61"), 2);
  EXPECT_EQ(lido.totais90.at("99"), 24);
  const std::string informante = "9011222333000181110042490114  ";
  // The first 30 characters identify the informant and the last one gives the number of records
  // 90. The 95 between hold nine totals of 10 characters (two of type, eight of count) and 5
  // blanks, so the tenth type and the grand total move to a second record.
  EXPECT_EQ(lido.registros[22], informante + "5000000001" + "5100000001" + "5300000001" +
                                    "5400000001" + "6000000008" + "6100000002" + "7000000001" +
                                    "7100000001" + "7400000001" + std::string(5, ' ') + "2");
  EXPECT_EQ(lido.registros[23],
            informante + "7500000003" + "9900000024" + std::string(75, ' ') + "2");
  // The reader keeps the file's single bytes, so the accented texts are converted before
  // comparing. Padding is counted in characters: the name has 23 and takes 12 blanks to fill 35,
  // the city has 9 and takes 21 to fill 30.
  EXPECT_EQ(lido.registros[0],
            "1011222333000181110042490114  " + fiscal::utf8ToCp1252("COMÉRCIO DE AÇÚCAR LTDA") +
                std::string(12, ' ') + fiscal::utf8ToCp1252("SÃO PAULO") + std::string(21, ' ') +
                "SP" + "1133334444" + "20260301" + "20260331" + "331");
}

// The tests' reader is an oracle only if it fails files the validator refuses.
TEST_F(SintegraWriterTest, TheTestReaderFindsBrokenFiles) {
  const std::vector<std::string> linhas = sintegra_.Linhas();
  // Each case spoils a sound file in one way and names a text the reader must report. The lambdas
  // that edit records take the lines by value, so one case does not spoil the next.
  const struct {
    const char* caso;
    std::function<std::string(const std::vector<std::string>&)> estraga;
    const char* problema;
  } casos[] = {
      {"a record one character longer",
       [](std::vector<std::string> l) {
         l[2] += " ";
         return arquivo(l);
       },
       "registro 3: 127 caracteres"},
      {"a 75 missing",
       [](std::vector<std::string> l) {
         // Index 19 is the first 75, the one of product 102, which the second 60R uses.
         l.erase(l.begin() + 19);
         return arquivo(l);
       },
       "sem registro 75 para o produto \"102\" do 60R"},
      {"a count of record 90 that is wrong",
       [](std::vector<std::string> l) {
         // In the first record 90 the total of type 51 fills offsets 40 to 49: "51" and eight
         // digits. Replacing the last two, at 48, turns the count from 1 to 9 without changing the
         // record's length.
         l[22].replace(48, 2, "09");
         return arquivo(l);
       },
       "tipo 51: 1 registros, o registro 90 diz 9"},
      {"a line end without CR",
       [](const std::vector<std::string>& l) {
         std::string bytes = arquivo(l);
         // Offset 126 is the CR right after the first record; the LF stays.
         bytes.erase(126, 1);
         return bytes;
       },
       "quebra de linha"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const auto problemas = sintegratest::LeArquivoSintegra(c.estraga(linhas)).problemas;
    // Contains, because one defect may bring further complaints: without the 75, for instance, the
    // counts of the records 90 no longer match either.
    EXPECT_THAT(problemas, testing::Contains(HasSubstr(c.problema)));
  }
}

// With no type to count, the record 90 carries the grand total alone: 3, itself included. After
// the 30 characters of the informant and the 10 of the total, 85 blanks lead to the final "1".
TEST_F(SintegraWriterTest, AFileWithTheFixedRecordsOnlyHasOneRecord90) {
  TFiscalSintegra vazio;
  vazio.Registro10 = sintegra_.Registro10;
  vazio.Registro11 = sintegra_.Registro11;
  const std::vector<std::string> linhas = vazio.Linhas();
  ASSERT_EQ(linhas.size(), 3U);
  EXPECT_EQ(linhas[2], "9011222333000181110042490114  9900000003" + std::string(85, ' ') + "1");
}

TEST_F(SintegraWriterTest, ARecordOfTheGroupWithoutIts60MIsRefused) {
  // The printer AAA111 does have a 60M, but on the 10th; the record must be refused all the same,
  // as date and serial have to match together.
  sintegra_.Registros60D.Add({dia(11), "AAA111", "102", 1, 5.0, 0, "F", 0});
  EXPECT_THAT([this] { sintegra_.Linhas(); },
              testing::ThrowsMessage<ESintegra>(
                  HasSubstr("Registro 60D sem registro 60M de 20260311 e série \"AAA111\"")));
}

TEST_F(SintegraWriterTest, SavesSingleByteTextWithCrLfAndLeavesNoFileWhenAValueIsRefused) {
  testsupport::TempDir pasta;
  const std::filesystem::path destino = pasta / "SINTEGRA.TXT";
  EXPECT_EQ(sintegra_.SaveToFile(destino), 24);
  const std::string bytes = testsupport::readFile(destino);
  // 128 bytes a record, CR LF included; a character written as two UTF-8 bytes would break the
  // product.
  EXPECT_EQ(bytes.size(), 24U * 128U);
  // The company name starts at offset 30, after the type, the 14 digits of the document and the 14
  // positions of the registration.
  EXPECT_EQ(bytes.substr(30, 8), "COM\xC9RCIO");
  EXPECT_EQ(bytes.substr(126, 2), "\r\n");
  EXPECT_THAT(sintegratest::LeArquivoSintegra(bytes).problemas, IsEmpty());
  // One entry in the folder: the finished file, with no working file left over.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 1);

  // A negative amount stops the file: the one already there stays as it was.
  sintegra_.Registros50.Add({"60701190000104", "123456789012", dia(6), "PR", "55", "1", "102",
                             "5102", "P", -5.0, 0, 0, 0, 0, 0, "N"});
  EXPECT_THAT([&] { sintegra_.SaveToFile(destino); },
              testing::ThrowsMessage<ESintegra>(
                  testing::StrEq("Registro 50, campo ValorContabil: valor negativo (-5,00).")));
  EXPECT_EQ(testsupport::readFile(destino), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 1);

  // A folder that does not exist: the write fails and leaves nothing.
  sintegra_.Limpa();
  sintegra_.Registro10.DataInicial = dia(1);
  // The failure has to surface as the file system's own error, not as ESintegra, which stands for
  // a value that cannot be written.
  EXPECT_THROW(sintegra_.SaveToFile(pasta / "nao-existe" / "S.TXT"),
               std::filesystem::filesystem_error);
}

// A file goes to its place a part at a time: a refusal after the first parts were written still
// leaves the file already there as it was, and no part of the new one.
TEST_F(SintegraWriterTest, ARefusalLateInABigFileLeavesTheOldFile) {
  // Identical notes are not merged, unlike the 60R and the 75: 24 + 1000 copies give the 1024
  // records expected below.
  for (int i = 0; i < 1000; ++i)
    sintegra_.Registros50.Add(sintegra_.Registros50[0]);
  testsupport::TempDir pasta;
  const std::filesystem::path destino = pasta / "SINTEGRA.TXT";
  EXPECT_EQ(sintegra_.SaveToFile(destino), 1024);
  const std::string bytes = testsupport::readFile(destino);
  EXPECT_EQ(bytes.size(), 1024U * 128U);
  EXPECT_THAT(sintegratest::LeArquivoSintegra(bytes).problemas, IsEmpty());

  // 15 digits for a field of 14, so Identificador refuses it. The 75 comes near the end of the
  // file, when the thousand notes before it have already been formatted.
  sintegra_.Registros75[3].Codigo = "789123456789512";  // among the last records
  EXPECT_THAT([&] { sintegra_.SaveToFile(destino); },
              testing::ThrowsMessage<ESintegra>(HasSubstr("Registro 75, campo Codigo")));
  EXPECT_EQ(testsupport::readFile(destino), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 1);
}

// Records handed on while the file is written, each type's as they come and the 60 group whole,
// make the same file as the records held, counted alike in the records 90; the lists are emptied
// as they go. A record given after its type's place in the file stops it: the file already there
// stays as it was.
TEST_F(SintegraWriterTest, RecordsHandedOnAsTheyAreMadeMakeTheSameFile) {
  testsupport::TempDir pasta;
  const std::filesystem::path destino = pasta / "SINTEGRA.TXT";
  // Saved from a copy, so the fixture's lists remain full for the second way of writing the same
  // month.
  ASSERT_EQ(TFiscalSintegra(sintegra_).SaveToFile(destino), 24);
  const std::string inteiro = testsupport::readFile(destino);

  TFiscalSintegra aosPoucos;
  aosPoucos.Registro10 = sintegra_.Registro10;
  aosPoucos.Registro11 = sintegra_.Registro11;
  // Filled before the write and left out of the callback: the place of the 75 comes after all the
  // types handed on there. The repeated codes are passed too, so the first description must win
  // here as well.
  for (const s::TRegistro75& produto : sintegra_.Registros75)
    aosPoucos.Registros75.Add(produto);
  // Hands on one record at a time; the list must be empty after each Descarrega, otherwise a
  // record would be held, or written, twice.
  const auto passa = [&aosPoucos](const auto& origem, auto& lista) {
    for (const auto& registro : origem) {
      lista.Add(registro);
      aosPoucos.Descarrega();
      EXPECT_EQ(lista.Count(), 0);
    }
  };
  // Fills the five lists before a single Descarrega: a 60A, 60D or 60I is written under the 60M of
  // its date and serial, and equal 60R are added up, so the group cannot be passed in pieces. The
  // writer is a parameter because an out-of-place case below uses the function on another one.
  const auto passaGrupo60 = [&](TFiscalSintegra& para) {
    for (const auto& r : sintegra_.Registros60M)
      para.Registros60M.Add(r);
    for (const auto& r : sintegra_.Registros60A)
      para.Registros60A.Add(r);
    for (const auto& r : sintegra_.Registros60D)
      para.Registros60D.Add(r);
    for (const auto& r : sintegra_.Registros60I)
      para.Registros60I.Add(r);
    for (const auto& r : sintegra_.Registros60R)
      para.Registros60R.Add(r);
    para.Descarrega();
  };
  // The callback has to follow the order of types in the file; the comparison after it is byte by
  // byte, so order, merging and totals must all agree with the file written from full lists.
  EXPECT_EQ(aosPoucos.SaveToFile(destino,
                                 [&] {
                                   passa(sintegra_.Registros50, aosPoucos.Registros50);
                                   passa(sintegra_.Registros51, aosPoucos.Registros51);
                                   passa(sintegra_.Registros53, aosPoucos.Registros53);
                                   passa(sintegra_.Registros54, aosPoucos.Registros54);
                                   passaGrupo60(aosPoucos);
                                   passa(sintegra_.Registros61, aosPoucos.Registros61);
                                   passa(sintegra_.Registros61R, aosPoucos.Registros61R);
                                   passa(sintegra_.Registros70, aosPoucos.Registros70);
                                   passa(sintegra_.Registros71, aosPoucos.Registros71);
                                   passa(sintegra_.Registros74, aosPoucos.Registros74);
                                 }),
            24);
  EXPECT_EQ(testsupport::readFile(destino), inteiro);

  // Each case hands on one type and then a record whose place has already gone by. The second
  // shows that the 60 group closes as a whole after its Descarrega, even for a 60D whose 60M was
  // in it.
  const struct {
    const char* caso;
    std::function<void(TFiscalSintegra&)> preenche;
  } foraDoLugar[] = {
      {"a 50 after the 54",
       [this](TFiscalSintegra& f) {
         f.Registros54.Add(sintegra_.Registros54[0]);
         f.Descarrega();
         f.Registros50.Add(sintegra_.Registros50[0]);
         f.Descarrega();
       }},
      {"a 60D after the 60 group",
       [&](TFiscalSintegra& f) {
         passaGrupo60(f);
         f.Registros60D.Add(sintegra_.Registros60D[0]);
         f.Descarrega();
       }},
  };
  for (const auto& c : foraDoLugar) {
    SCOPED_TRACE(c.caso);
    TFiscalSintegra outro;
    outro.Registro10 = sintegra_.Registro10;
    // logic_error and not ESintegra: the record itself is fine, the calls came in the wrong order.
    EXPECT_THROW(outro.SaveToFile(destino, [&] { c.preenche(outro); }), std::logic_error);
    EXPECT_EQ(testsupport::readFile(destino), inteiro);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 1);
  }
}

// Names, addresses and descriptions never break a record: each record stays one line of 126
// single-byte characters, what the file cannot hold written as a blank and said, field by field.
TEST_F(SintegraWriterTest, TextsNeverBreakARecord) {
  // CR and LF are replaced one by one, so the line break becomes two blanks and the name keeps its
  // 19 characters.
  sintegra_.Registro10.RazaoSocial = "COMÉRCIO\r\nDE AÇÚCAR";
  sintegra_.Registro11.Endereco = "AV\tPAULISTA";
  // The length is given because the text holds a zero character, at which a plain literal would
  // end: 4 + 1 + 5 = 10.
  sintegra_.Registro11.Bairro = std::string("BELA\0VISTA", 10);
  // The euro sign exists in Windows-1252 but not in ISO 8859-1, so it is replaced like a control
  // character. The final line feed is well inside the field and is replaced too.
  sintegra_.Registros75[3].Descricao = "CIMENTO € 50KG\n";
  testsupport::TempDir pasta;
  const std::filesystem::path destino = pasta / "SINTEGRA.TXT";
  EXPECT_EQ(sintegra_.SaveToFile(destino), 24);
  const std::string bytes = testsupport::readFile(destino);
  // Just the 24 line feeds that end records; one surviving from a text would make 25.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 24);
  EXPECT_EQ(bytes.size(), 24U * 128U);
  EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(bytes), IsEmpty());
  // The literal is split because C, A and the digits are hexadecimal: written together, the escape
  // would go on and take in the letters of "CAR".
  EXPECT_EQ(bytes.substr(30, 19),
            "COM\xC9RCIO  DE A\xC7\xDA"
            "CAR");
  // The second record starts at 128, and its address follows the two characters of the type.
  EXPECT_EQ(bytes.substr(128 + 2, 11), "AV PAULISTA");
  // One message per field, in the order of the file, each character named once. Control characters
  // appear by code alone, the euro sign also drawn; for a description the message adds the
  // product's code.
  EXPECT_THAT(
      sintegra_.Avisos(),
      ElementsAre("Registro 10, campo RazaoSocial: caracteres que o arquivo não comporta gravados "
                  "como espaço: U+000D, U+000A.",
                  "Registro 11, campo Endereco: caractere que o arquivo não comporta gravado como "
                  "espaço: U+0009.",
                  "Registro 11, campo Bairro: caractere que o arquivo não comporta gravado como "
                  "espaço: U+0000.",
                  "Registro 75, campo Descricao do produto 7890000000017: caracteres que o arquivo "
                  "não comporta gravados como espaço: € (U+20AC), U+000A."));
}

// An identifier is never cut nor changed: one that does not fit stops the file, naming it, and
// the file already there stays byte for byte.
TEST_F(SintegraWriterTest, AnIdentifierThatDoesNotFitStopsTheFile) {
  const struct {
    const char* caso;
    std::function<void(TFiscalSintegra&)> muda;
    const char* mensagem;
  } casos[] = {
      {"a printer serial of 21 characters",
       [](TFiscalSintegra& s) {
         // The serial changes in the 60M and in the three records that hang on it. Changing one
         // alone would part it from its group and bring the refusal for a missing 60M instead of
         // the one on width.
         const std::string serie = "AAA111BBB222CCC333DDD";
         s.Registros60M[1].NumSerie = serie;
         s.Registros60A[0].NumSerie = serie;
         s.Registros60D[0].NumSerie = serie;
         s.Registros60I[0].NumSerie = serie;
       },
       "Registro 60A, campo NumSerie: \"AAA111BBB222CCC333DDD\" não cabe em 20 posições."},
      {"a printer serial with a line end",
       [](TFiscalSintegra& s) {
         // Seven characters fit the 20 positions, so it is the character that is refused. The
         // message shows the line feed as <U+000A> and stays on one line.
         s.Registros60M.Add({dia(11), "CCC\n333", "3", "2D", 1, 2, 1, 1, 5.0, 5.0});
       },
       "Registro 60M, campo NumSerie: \"CCC<U+000A>333\" tem o caractere U+000A, que o arquivo "
       "não comporta."},
      {"a product code of 15 characters",
       [](TFiscalSintegra& s) { s.Registros54[0].Codigo = "789123456789512"; },
       "Registro 54, campo Codigo: \"789123456789512\" não cabe em 14 posições."},
      {"a state registration of 15 digits",
       [](TFiscalSintegra& s) { s.Registros50[0].Inscricao = "123456789012345"; },
       "Registro 50, campo Inscricao: \"123456789012345\" não cabe em 14 posições."},
  };
  testsupport::TempDir pasta;
  const std::filesystem::path destino = pasta / "SINTEGRA.TXT";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The old content is put back and the fixture copied for each case, so no case depends on the
    // one before it.
    testsupport::writeFile(destino, "anterior");
    TFiscalSintegra sintegra = sintegra_;
    c.muda(sintegra);
    EXPECT_THAT([&] { sintegra.SaveToFile(destino); },
                testing::ThrowsMessage<ESintegra>(testing::StrEq(c.mensagem)));
    EXPECT_EQ(testsupport::readFile(destino), "anterior");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta.path()), {}), 1);
  }
}

TEST(SintegraRegistros75, FindsTheFirstRecordOfATrimmedCode) {
  s::TRegistros75 produtos;
  // Stored with blanks around the code and still found as "102", so the code is trimmed on both
  // the stored and the searched side. The second "102" must not replace the first.
  produtos.Add({dia(1), dia(31), " 102 ", "", "AREIA", "M3", 0, 0, 0, 0});
  produtos.Add({dia(1), dia(31), "102", "", "OUTRA AREIA", "M3", 0, 0, 0, 0});
  produtos.Add({dia(1), dia(31), "7890000000017", "", "CIMENTO", "SC", 0, 18, 0, 0});
  const struct {
    const char* codigo;
    const char* descricao;  // null: not found
  } casos[] = {{"102", "AREIA"}, {" 102", "AREIA"}, {"7890000000017", "CIMENTO"}, {"103", nullptr}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    const s::TRegistro75* produto = produtos.Localiza(c.codigo);
    if (c.descricao == nullptr) {
      EXPECT_EQ(produto, nullptr);
    } else {
      ASSERT_NE(produto, nullptr);
      EXPECT_EQ(produto->Descricao, c.descricao);
    }
  }
  // Clearing must also forget the codes: a search for one found a moment ago has to give null, not
  // a record that is gone.
  produtos.Clear();
  EXPECT_EQ(produtos.Count(), 0);
  EXPECT_EQ(produtos.Localiza("102"), nullptr);
}

}  // namespace
