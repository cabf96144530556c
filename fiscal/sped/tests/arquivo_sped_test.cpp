// Final records leave memory for a temporary file: the file written, the records visited and the
// counts stay those of a file kept whole in memory.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "fiscal/sped/arquivo_sped.h"
#include "fiscal/sped/efd_icms_ipi_leiaute.h"

namespace {

using fiscal::sped::ArquivoSped;
using fiscal::sped::AvisoCaractere;
using fiscal::sped::ERegistroSped;
using fiscal::sped::LeiauteEFDICMSIPI;
using fiscal::sped::Registro;
using testing::HasSubstr;
using testing::ThrowsMessage;

// Five notes, each with two items (the second of each with a tank under it and a character the
// code page lacks) and an analytic record; a participant declared after the notes, as the writers
// declare those the notes cite; the last note left in memory. `conclui`: each note concluded
// once written, as the writers do.
void preenche(ArquivoSped& arquivo, bool conclui) {
  arquivo.novo("0000").setTexto("NOME", "EMPRESA");
  for (int nota = 1; nota <= 5; ++nota) {
    Registro& c100 = arquivo.novo("C100");
    c100.setTexto("NUM_DOC", std::to_string(nota));
    c100.setTexto("IND_OPER", nota % 2 == 0 ? "0" : "1");
    for (int item = 1; item <= 2; ++item) {
      Registro& c170 = arquivo.novo("C170");
      c170.setInteiro("NUM_ITEM", item);
      c170.setTexto("COD_ITEM", "P" + std::to_string(nota * 10 + item));
      if (item == 2) {
        c170.setTexto("DESCR_COMPL", "50 \u20ac");
        arquivo.novo("C171").setTexto("NUM_TANQUE", "T" + std::to_string(nota));
      }
    }
    arquivo.novo("C190").setTexto("CFOP", nota % 2 == 0 ? "1102" : "5102");
    if (conclui && nota < 5) arquivo.conclui("C100");
  }
  arquivo.novo("0150").setTexto("COD_PART", "C00001");
}

TEST(ArquivoSpedConcluido, WritesAndVisitsWhatLeftMemoryAsIfItHadStayed) {
  ArquivoSped inteiro(LeiauteEFDICMSIPI());
  preenche(inteiro, false);
  // A budget of two records: each note goes out as soon as it is concluded.
  ArquivoSped escrito(LeiauteEFDICMSIPI(), 2);
  preenche(escrito, true);

  std::vector<AvisoCaractere> avisosInteiro;
  std::vector<AvisoCaractere> avisosEscrito;
  const std::string esperado = inteiro.gera(avisosInteiro);
  EXPECT_EQ(escrito.gera(avisosEscrito), esperado);
  std::string emPedacos;
  std::vector<AvisoCaractere> avisosEmPedacos;
  const std::size_t linhas =
      escrito.gera(avisosEmPedacos, [&](std::string_view pedaco) { emPedacos += pedaco; });
  EXPECT_EQ(emPedacos, esperado);
  EXPECT_EQ(linhas, static_cast<std::size_t>(std::count(esperado.begin(), esperado.end(), '\n')));
  ASSERT_EQ(avisosEscrito.size(), avisosInteiro.size());
  ASSERT_EQ(avisosEmPedacos.size(), avisosInteiro.size());
  for (std::size_t i = 0; i < avisosInteiro.size(); ++i) {
    EXPECT_EQ(avisosEscrito[i].linha, avisosInteiro[i].linha);
    EXPECT_EQ(avisosEmPedacos[i].linha, avisosInteiro[i].linha);
  }

  // Each item visited in the order created, with its note above it.
  std::vector<std::string> itens;
  for (const Registro* c170 : escrito.todos("C170"))
    itens.push_back(c170->pai()->valor("NUM_DOC") + ":" + c170->valor("COD_ITEM"));
  EXPECT_EQ(itens, (std::vector<std::string>{"1:P11", "1:P12", "2:P21", "2:P22", "3:P31", "3:P32",
                                             "4:P41", "4:P42", "5:P51", "5:P52"}));
  std::vector<std::string> tanques;
  for (const Registro* c171 : escrito.todos("C171"))
    tanques.push_back(c171->pai()->pai()->valor("NUM_DOC") + ":" + c171->valor("NUM_TANQUE"));
  EXPECT_EQ(tanques, (std::vector<std::string>{"1:T1", "2:T2", "3:T3", "4:T4", "5:T5"}));
  EXPECT_EQ(escrito.quantos("C100"), 5u);
  EXPECT_EQ(escrito.quantos("C190"), 5u);
  // Only the records in memory can be asked for as such.
  EXPECT_EQ(escrito.registros("0150").size(), 1u);
  EXPECT_THAT([&] { escrito.registros("C170"); },
              ThrowsMessage<ERegistroSped>(HasSubstr("todos()")));
}

TEST(ArquivoSpedConcluido, AConcludedRecordTakesNoChangeNorChild) {
  ArquivoSped arquivo(LeiauteEFDICMSIPI());
  Registro& c100 = arquivo.novo("C100");
  arquivo.novo("C170");
  arquivo.conclui(c100);
  EXPECT_THAT([&] { c100.setTexto("NUM_DOC", "1"); },
              ThrowsMessage<ERegistroSped>(HasSubstr("já concluído")));
  EXPECT_THAT([&] { arquivo.novo("C190"); },
              ThrowsMessage<ERegistroSped>(HasSubstr("já concluído")));
  // A new note is open again.
  arquivo.novo("C100").setTexto("NUM_DOC", "2");
  arquivo.novo("C190").setTexto("CFOP", "5102");
}

}  // namespace
