// The PAF-ECF registers file of February 2024 (tests/data/paf/registros_fev2024.sql): the whole
// file against its golden bytes and field-by-field annotation, every line's length by a reader
// of its own, the "?" of each kind of tampered row, the edge cases of each register, values that
// do not fit, and what is left out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pos/tests/registros_paf_fixture.h"
#include "testsupport/golden.h"

namespace {

using registrostest::linhasCRLF;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The register of a line by its name (R01 to R07 have three characters), and the length each
// register declares, kept apart from the writer's own tables.
std::string nomeRegistro(const std::string& linha) {
  return linha.size() >= 3 && linha[0] == 'R' && linha[1] == '0' ? linha.substr(0, 3)
                                                                 : linha.substr(0, 2);
}

const std::map<std::string, std::size_t> kTamanhos = {
    {"U1", 94},   {"A2", 48},   {"P2", 105}, {"E2", 96},   {"E3", 84},   {"D2", 218},  {"D3", 196},
    {"B2", 171},  {"C2", 173},  {"S2", 85},  {"S3", 177},  {"R01", 310}, {"R02", 104}, {"R03", 72},
    {"R04", 197}, {"R05", 274}, {"R06", 87}, {"R07", 112}, {"J1", 208},  {"J2", 257}};

// Positions are 1-based and inclusive, as the register tables give them.
std::string campo(const std::string& linha, int inicio, int fim) {
  return linha.substr(static_cast<std::size_t>(inicio - 1),
                      static_cast<std::size_t>(fim - inicio + 1));
}

std::vector<std::string> doRegistro(const std::vector<std::string>& linhas,
                                    const std::string& registro) {
  std::vector<std::string> escolhidas;
  for (const std::string& linha : linhas) {
    if (nomeRegistro(linha) == registro) escolhidas.push_back(linha);
  }
  return escolhidas;
}

class RegistrosECF : public registrostest::RegistrosPafTest {};

TEST_F(RegistrosECF, TheFileOfTheMonthMatchesItsGoldenBytesAnnotationAndLengths) {
  std::string anotacao;
  int numero = 0;
  dm().sRegistroEscrito = [&](const fiscal::layout::LinhaFixa& linha) {
    anotacao += "# linha " + std::to_string(++numero) + " (" + linha.registro().nome + ")\n" +
                linha.Anotacao();
  };
  const std::string arquivo = registros();
  const std::filesystem::path pasta = testsupport::testDataDir() / "paf";
  testsupport::expectGolden(pasta / "registros_fev2024.txt", arquivo);
  testsupport::expectGolden(pasta / "registros_fev2024_anotado.txt", anotacao);
  EXPECT_TRUE(dialogs_.texts().empty());

  // Every line has its register's length and ends with CR LF.
  const std::vector<std::string> linhas = linhasCRLF(arquivo);
  std::set<std::string> vistos;
  for (const std::string& linha : linhas) {
    const std::string registro = nomeRegistro(linha);
    SCOPED_TRACE(linha);
    ASSERT_TRUE(kTamanhos.contains(registro));
    EXPECT_EQ(linha.size(), kTamanhos.at(registro));
    vistos.insert(registro);
  }
  // Every register is in the month's file, in the order the driver writes them.
  EXPECT_EQ(vistos.size(), kTamanhos.size());
  std::vector<std::string> ordem;
  for (const std::string& linha : linhas) {
    if (ordem.empty() || ordem.back() != nomeRegistro(linha)) ordem.push_back(nomeRegistro(linha));
  }
  EXPECT_THAT(ordem,
              ElementsAre("U1", "A2", "P2", "E2", "E3", "D2", "D3", "D2", "D3", "B2", "C2", "S2",
                          "S3", "R01", "R02", "R03", "R04", "R05", "R06", "R07", "J1", "J2"));
}

// The first line of `registro` that holds `chave` at `posicao`; fails the test when there is none.
std::string linhaCom(const std::vector<std::string>& linhas, const std::string& registro,
                     int posicao, const std::string& chave) {
  for (const std::string& linha : linhas) {
    if (nomeRegistro(linha) == registro &&
        linha.compare(static_cast<std::size_t>(posicao - 1), chave.size(), chave) == 0) {
      return linha;
    }
  }
  ADD_FAILURE() << "nenhuma linha " << registro << " com \"" << chave << "\" na posição "
                << posicao;
  return std::string(400, '#');
}

std::size_t indiceDe(const std::vector<std::string>& linhas, const std::string& registro,
                     int posicao, const std::string& chave) {
  const std::string linha = linhaCom(linhas, registro, posicao, chave);
  return static_cast<std::size_t>(std::find(linhas.begin(), linhas.end(), linha) - linhas.begin());
}

// The characters of the fields of every line of `registro`.
std::vector<std::string> campos(const std::vector<std::string>& linhas, const std::string& registro,
                                int inicio, int fim) {
  std::vector<std::string> valores;
  for (const std::string& linha : doRegistro(linhas, registro))
    valores.push_back(campo(linha, inicio, fim));
  return valores;
}

// Rows changed behind their digests (by isql-fb, as a hand outside the program would) mark the
// named field of their lines with "?", one kind per row, and nothing else of the file changes.
TEST_F(RegistrosECF, ARowThatFailsItsDigestMarksOnlyItsNamedField) {
  struct Troca {
    const char* registro;
    int posicaoChave;
    const char* chave;
    int inicio;
    std::string texto;
  };
  const std::string modelo001 = "MP-4200 TH FI???????";
  const std::string modelo002 = "IF-2" + std::string(16, '?');
  const struct {
    const char* caso;
    const char* sql;
    std::vector<Troca> trocas;
  } casos[] = {
      {"daily total \"VENDA\" (its amount changed)",
       "update paf_registro_a2 set valor = 150.76 where id = 1",
       {{"A2", 11, "VENDA", 11, "VENDA" + std::string(20, '?')},
        {"A2", 11, "VENDA", 37, "000000015076"}}},
      {"product: its unit in P2 and E2",
       "update produtos set margem_lucro = 31 where id = 101",
       {{"P2", 17, "7895555555555", 81, "GL????"}, {"E2", 17, "7895555555555", 81, "GL????"}}},
      {"order: the model of its pre-sale and of its coupon",
       "update pedido set obsnfe_1 = 'X' where id = 11",
       {{"D2", 94, "0000000457", 65, modelo001}, {"R04", 56, "000001234", 25, modelo001}}},
      {"pre-sale item: its description",
       "update pedido_itens set margem = 5 where id = 1001",
       {{"D3", 41, "TIJOLO 6 FUROS", 41, "TIJOLO 6 FUROS" + std::string(86, '?')}}},
      {"coupon item: its description in D3 and the model in R05",
       "update pedido_itens set margem = 5 where id = 1101",
       {{"D3", 3, "0000000000457", 41, "SACOLA" + std::string(94, '?')},
        {"R05", 47, "000001234", 25, modelo001}}},
      {"Reducao Z: the model",
       "update registro60m set grande_total = 1 where id = 1",
       {{"R02", 47, "000015", 25, modelo001}}},
      {"Reducao Z totalizer: the model",
       "update registro60a set caixa = '009' where id = 2",
       {{"R03", 53, "F02", 25, modelo001}}},
      {"printer document: the model",
       "update controledocecf set idempresa = 2 where id = 2",
       {{"R06", 47, "000001236", 25, modelo001}}},
      {"payment: the model",
       "update pedido_formapag set nsu_doc = '1' where id = 311",
       {{"R07", 47, "000000200", 25, modelo002}}},
      {"fuelling: its description, cut to 19",
       "update abastecimentos set preco_unit = 6 where id = 2",
       {{"C2", 69, "090000", 41, "GASOLINA???????????" + std::string(" ")}}},
      {"technical data: the model of every terminal",
       "update dados_tecnicos set contato = 'JOAO' where id = 1",
       {{"R01", 4, "BE0101", 52, modelo001}, {"R01", 4, "ZZ0202", 52, modelo002}}},
  };
  const std::vector<std::string> antes = linhasCRLF(registros());
  std::vector<std::string> esperado = antes;
  std::string sql;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    sql += std::string(c.sql) + ";\n";
    for (const Troca& t : c.trocas) {
      std::string& linha = esperado[indiceDe(antes, t.registro, t.posicaoChave, t.chave)];
      linha.replace(static_cast<std::size_t>(t.inicio - 1), t.texto.size(), t.texto);
    }
  }
  isqlExec(sql);
  const std::vector<std::string> depois = linhasCRLF(registros());
  ASSERT_EQ(depois.size(), antes.size());
  for (std::size_t i = 0; i < depois.size(); ++i)
    EXPECT_EQ(depois[i], esperado[i]) << "linha " << i + 1;
}

TEST_F(RegistrosECF, EachRegistersEdgeCasesLandInTheirPositionsAndTheRestIsLeftOut) {
  const std::vector<std::string> linhas = linhasCRLF(registros());
  const std::string brancos40(40, ' ');
  const struct {
    const char* caso;
    const char* registro;
    int posicaoChave;  // the line: the first of the register with this text at this position
    const char* chave;
    int inicio;
    int fim;
    std::string esperado;
  } casos[] = {
      {"a punctuated company CNPJ as its 14 digits", "U1", 1, "U1", 3, 16, "11222333000181"},
      {"the same in P2, blank-filled", "P2", 17, "7891234567895", 3, 16, "11222333000181"},
      {"a description of 60 characters cut to 50 in P2", "P2", 17, "7891111111111", 31, 86,
       "ARGAMASSA COLANTE AC-III INTERNA E EXTERNA CINZA SSC    "},
      {"and in E2", "E2", 17, "7891111111111", 31, 86,
       "ARGAMASSA COLANTE AC-III INTERNA E EXTERNA CINZA SSC    "},
      {"taxed at 7 %", "P2", 17, "7895555555555", 87, 93, "TTT0700"},
      {"exempt", "P2", 17, "7894444444444", 87, 93, "TTI0000"},
      {"a tax code outside 0 to 4 is taxed", "P2", 17, "7892222222222", 87, 93, "TTT1200"},
      {"a price of 25", "P2", 17, "7891234567895", 94, 105, "000000002500"},
      {"stock 12.5", "E2", 17, "7891234567895", 87, 96, "+000012500"},
      {"stock 0", "E2", 17, "7895555555555", 87, 96, "-000000000"},
      {"stock -3", "E2", 17, "7894444444444", 87, 96, "-000003000"},
      {"stock of a product without a stock row", "E2", 17, "789           ", 87, 96, "+000004000"},
      {"a pre-sale without coupon: no printer", "D2", 94, "0000000456", 17, 84,
       std::string(68, ' ')},
      {"nor coupon and terminal", "D2", 94, "0000000456", 153, 164, "000000000000"},
      {"DAV 456 in D2", "D2", 94, "0000000456", 94, 106, "0000000456   "},
      {"DAV 456 in D3, a 13-digit EAN and a blank", "D3", 3, "0000000000456", 3, 40,
       "0000000000456202402050017891234567895 "},
      {"EAN 789", "D3", 41, "AREIA MEDIA", 27, 40, "000789        "},
      {"a cancelled item", "D3", 41, "AREIA MEDIA", 189, 196, "F0000S32"},
      {"an item whose product is gone", "D3", 41, "PRODUTO EXCLUIDO", 148, 150, "   "},
      {"is exempt", "D3", 41, "PRODUTO EXCLUIDO", 189, 193, "I0000"},
      {"coupon 1234 of terminal 001", "D2", 94, "0000000457", 153, 164, "000001234001"},
      {"its printer", "D2", 94, "0000000457", 17, 44, "BE0101SC56789012345  ECF-IF "},
      {"a customer name of 50 characters cut to 40", "D2", 94, "0000000457", 165, 204,
       "DISTRIBUIDORA DE MATERIAIS PARA CONSTRUC"},
      {"an NFC-e without coupon", "D2", 94, "000123", 17, 106,
       std::string(68, ' ') + "000000000000123       "},
      {"and zeros for coupon and terminal", "D2", 94, "000123", 115, 164,
       "DANFE NFC-e                   00003550000000000000"},
      {"an NFC-e on coupon 55", "D2", 94, "000125", 17, 93,
       "BE0101SC56789012345 AECF-IF MARCA UM            MP-4200 TH FI       000000055"},
      {"a maintenance reason of 50 characters loses its 50th", "B2", 1, "B2", 37, 86,
       "TROCA DA PLACA CONTROLADORA DO BICO POR DEFEITO N "},
      {"its CNPJ and CPF as digits", "B2", 1, "B2", 87, 111, "3300016700010152998224725"},
      {"40.5 litres ending at 1000.25", "C2", 69, "081530", 75, 104,
       "000000000959750000000001000250"},
      {"in thousandths", "C2", 69, "081530", 164, 173, "0000040500"},
      {"a description of 25 characters", "C2", 69, "081530", 41, 60, "GASOLINA COMUM ADIT "},
      {"an empty note number", "C2", 69, "081530", 158, 163, "000000"},
      {"status 4", "C2", 69, "090000", 105, 157,
       "EMITIDO CFBE0101SC56789012345 20240210090215000001300"},
      {"the note number \"12A\" by its digits", "C2", 69, "090000", 158, 163, "000012"},
      {"status 3", "C2", 69, "100000", 105, 157, "EMITIDO NF" + std::string(34, ' ') + "000000000"},
      {"status 0 after status 1", "C2", 69, "110000", 105, 114, std::string(10, ' ')},
      {"an unknown nozzle", "C2", 69, "120000", 32, 40, "00 00 00 "},
      {"a table without coupon", "S2", 31, "0000000000012", 57, 85, std::string(29, ' ')},
      {"a comanda on coupon 1500", "S2", 31, "0000000000007", 57, 85,
       "000001500BE0101SC56789012345 "},
      {"an item in hundredths", "S3", 58, "TIJOLO 6 FUROS", 158, 177, "0000150UN 0000250032"},
      {"a terminal without basic-software date", "R01", 4, "ZZ0202XY", 82, 98,
       std::string(14, ' ') + "002"},
      {"the software house's name cut to 40", "R01", 4, "BE0101", 169, 208,
       "SOFTWARE HOUSE DE SISTEMAS COMERCIAIS DO"},
      {"without state registration", "R01", 4, "BE0101", 141, 154, "00000000000000"},
      {"the period and the version's digits", "R01", 4, "BE0101", 291, 310, "20240201202402290206"},
      {"the unidentified consumer", "R04", 56, "000001234", 144, 197, brancos40 + "00000000000000"},
      {"a discount of 2.00", "R04", 56, "000001234", 87, 100, "0000000000200V"},
      {"and no surcharge", "R04", 56, "000001234", 114, 114, " "},
      {"a discount first", "R04", 56, "000001234", 143, 143, "D"},
      {"a surcharge", "R04", 56, "000000200", 101, 114, "0000000000150V"},
      {"a surcharge second", "R04", 56, "000000200", 143, 143, "A"},
      {"a manual note", "R04", 47, "000000010", 1, 86,
       "R04" + std::string(41, ' ') + "000000000100000000002024021500000000000045"},
      {"a cancelled item", "R05", 82, "TINTA", 230, 237, "Can-T  S"},
      {"a withdrawal's GRG", "R06", 47, "000001236", 62, 73, "0000000000CN"},
      {"the serial of the coupon's order", "R06", 47, "000000100", 4, 44,
       "BE0101SC56789099999 AMP-4200 TH FI       "},
      {"a cancelled order's payment of 50 with change 5", "R07", 47, "000000100", 86, 112,
       "0000000004500S0000000004500"},
      {"an order not cancelled", "R07", 47, "000000200", 86, 112, "0000000002650N0000000000000"},
      {"a note's value: its items' totals", "J1", 150, "0000000010", 25, 38, "00000000000045"},
      {"the customer's CPF", "J1", 150, "0000000010", 136, 149, "11144477735   "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.registro) + ": " + c.caso);
    EXPECT_EQ(campo(linhaCom(linhas, c.registro, c.posicaoChave, c.chave), c.inicio, c.fim),
              c.esperado);
  }
  // The codes of the totalizers, of the coupon items and of the manual notes, in line order.
  EXPECT_THAT(campos(linhas, "R03", 53, 59),
              ElementsAre("01T1800", "F02    ", "Can-T  ", "DT     ", "03T1200", "01T0700",
                          "I02    ", "AT     "));
  EXPECT_THAT(campos(linhas, "R05", 230, 236),
              ElementsAre("I01    ", "I02    ", "I03    ", "Can-T  ", "N05    ", "06S0500",
                          "01T1800", "00T1200", "01T1800", "I10    ", "I11    ", "I12    ",
                          "I13    ", "00T1700", "01T1800", "F16    "));
  EXPECT_THAT(campos(linhas, "J2", 25, 27),
              ElementsAre("001", "002", "001", "002", "001", "002", "003"));
  EXPECT_THAT(
      campos(linhas, "J2", 190, 196),
      ElementsAre("I01    ", "I02    ", "I03    ", "I04    ", "00T1700", "01T1800", "F07    "));
  // A document "RV" is the coupon itself.
  EXPECT_THAT(campos(linhas, "R06", 72, 73), ElementsAre("RG", "CN", "CC", "RG"));
  // Only the table with a coupon asked the printer for its serial.
  EXPECT_EQ(std::count(ecf().Registro().begin(), ecf().Registro().end(), "NumSerie"), 1);

  // What is left out.
  // Pre-sales: company 2's "458", the cancelled "459" and those without a number are absent;
  // the one of the last day at 18:30 is there. Consumer invoices: only those with a number.
  EXPECT_THAT(
      campos(linhas, "D2", 115, 125),
      ElementsAre("PEDIDO     ", "PEDIDO     ", "PEDIDO     ", "DANFE NFC-e", "DANFE NFC-e"));
  EXPECT_THAT(campos(linhas, "D2", 94, 106),
              ElementsAre("0000000456   ", "0000000457   ", "0000000460   ", "000123       ",
                          "000125       "));
  // Daily totals of the period only; Reducoes Z and manual notes of company 1 only.
  EXPECT_THAT(campos(linhas, "A2", 3, 10), ElementsAre("20240205", "20240205"));
  EXPECT_THAT(campos(linhas, "R02", 47, 52), ElementsAre("000015", "000003"));
  EXPECT_THAT(campos(linhas, "J1", 150, 159),
              ElementsAre("0000000010", "0000000011", "0000000012"));
  // Coupons of the terminals, without the order without coupon, the NFC-e on coupon 101 and the
  // orders of terminal 003, which has no row.
  EXPECT_THAT(campos(linhas, "R04", 56, 64), ElementsAre("000001234", "000000100", "000000200",
                                                         "000000000", "000000000", "000000000"));
  // Open tables only.
  EXPECT_THAT(campos(linhas, "S2", 31, 43), ElementsAre("0000000000012", "0000000000007"));
  // Fuellings of the period only.
  EXPECT_EQ(doRegistro(linhas, "C2").size(), 5U);
}

// The fuel station's registers (B2, C2) come only with its settings on, the restaurant's (S2,
// S3) only with its own; the rest of the file is the same.
TEST_F(RegistrosECF, TheFuelStationAndRestaurantRegistersFollowTheirSettings) {
  const std::vector<std::string> completo = linhasCRLF(registros());
  const struct {
    const char* nome;
    bool posto;
    bool restaurante;
    std::set<std::string> ausentes;
  } casos[] = {
      {"both off", false, false, {"B2", "C2", "S2", "S3"}},
      {"fuel station only", true, false, {"S2", "S3"}},
      {"restaurant only", false, true, {"B2", "C2"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nome);
    paf().gPosto = caso.posto;
    paf().gRestaurante = caso.restaurante;
    std::vector<std::string> esperado;
    for (const std::string& linha : completo) {
      if (!caso.ausentes.contains(nomeRegistro(linha))) esperado.push_back(linha);
    }
    ASSERT_LT(esperado.size(), completo.size());
    EXPECT_EQ(linhasCRLF(registros()), esperado);
  }
}

// A pre-sale coupon of terminal "1" gives the terminal in three digits; without a row for that
// terminal there is no E3 and no error.
TEST_F(RegistrosECF, TheTerminalOfAPreSaleCouponIsWrittenInThreeDigits) {
  paf().gCaixa = QStringLiteral("1");
  const std::vector<std::string> linhas = linhasCRLF(registros());
  EXPECT_EQ(campo(linhaCom(linhas, "D2", 94, "0000000457"), 153, 164), "000001234001");
  EXPECT_TRUE(doRegistro(linhas, "E3").empty());
  EXPECT_TRUE(dialogs_.texts().empty());
}

// With the products of the period's orders only, a product sold in several items is listed
// once, with its stock once.
TEST_F(RegistrosECF, OnlyTheProductsOfThePeriodsOrdersEachOnce) {
  const std::vector<std::string> linhas = linhasCRLF(registros(true));
  // Delivered in February, confirmed, of company 1: orders 11 (102 twice), 20 and 23 (101), 30
  // (six products, 102 again) and 31 (100); the pre-sales not delivered have none.
  EXPECT_THAT(campos(linhas, "P2", 17, 30),
              ElementsAre("7891234567895 ", "7895555555555 ", "7894444444444 ", "7893333333333 ",
                          "              ", "7892222222222 ", "7891111111111 "));
  EXPECT_EQ(campos(linhas, "E2", 17, 30), campos(linhas, "P2", 17, 30));
}

// The stock register's list, when it holds products, is the list of E2: a product no longer
// there writes nothing, one listed twice is written once; P2 keeps every product.
TEST_F(RegistrosECF, TheStockListGivesTheProductsOfE2) {
  app::ClientDataSet& lista = auxiliar_->CdsListaEstoque;
  for (const int id : {101, 999, 101}) {
    lista.append();
    lista.fieldByName(QStringLiteral("IDPRODUTO")).setAsInteger(id);
    lista.post();
  }
  const std::vector<std::string> linhas = linhasCRLF(registros());
  // The file is Windows-1252: "Í" is the byte CD.
  EXPECT_THAT(campos(linhas, "E2", 17, 96), ElementsAre("7895555555555 TINTA ACR\xCD"
                                                        "LICA" +
                                                        std::string(36, ' ') + "GL    -000000000"));
  EXPECT_EQ(doRegistro(linhas, "P2").size(), 9U);
}

// A value its field cannot hold stops the file: the error names register and field, no file is
// left (nor its temporary one), and an older file of that name stays as it was.
TEST_F(RegistrosECF, AValueThatDoesNotFitLeavesNoFileAndTheOlderOneUnchanged) {
  exec("update estoque set estoque_dia = 1000000 where idproduto = 100 and idempresa = 1");
  const std::filesystem::path arquivo = pasta_ / "registros.txt";
  testsupport::writeFile(arquivo, "ARQUIVO ANTERIOR\r\n");
  EXPECT_THAT(
      [&] {
        dm().RegistrosECF(QString::fromStdString(arquivo.string()), registrostest::dia(2024, 2, 1),
                          registrostest::dia(2024, 2, 29), false);
      },
      ThrowsMessage<fiscal::layout::ERegistroFixo>(
          std::string("Registro E2, campo estoque: o valor 1000000,000 não cabe em 9 posições.")));
  EXPECT_EQ(testsupport::readFile(arquivo), "ARQUIVO ANTERIOR\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pasta_.path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_FALSE(dm().sArquivo.Aberto());
}

// The module's one text file is not opened twice: the second writer is refused and the file
// being written is left alone.
TEST_F(RegistrosECF, TheTextFileIsNotOpenedWhileOpen) {
  const std::filesystem::path primeiro = pasta_ / "primeiro.txt";
  dm().sArquivo.Abre(primeiro);
  dm().sArquivo.Escreve(QStringLiteral("LINHA"));
  EXPECT_THAT(
      [&] {
        dm().RegistrosECF(QString::fromStdString((pasta_ / "segundo.txt").string()),
                          registrostest::dia(2024, 2, 1), registrostest::dia(2024, 2, 29), false);
      },
      ThrowsMessage<app::EArquivoTexto>(HasSubstr("já está aberto")));
  EXPECT_FALSE(dm().VendasIdentificadas(QString::fromStdString((pasta_ / "z.txt").string()),
                                        QString(), 2, 2024));
  ASSERT_EQ(dialogs_.texts().size(), 1U);
  EXPECT_TRUE(dialogs_.texts()[0].contains(QStringLiteral("já está aberto")));
  dm().sArquivo.Fecha();
  EXPECT_EQ(testsupport::readFile(primeiro), "LINHA\r\n");
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "segundo.txt"));
  EXPECT_FALSE(std::filesystem::exists(pasta_ / "z.txt"));
}

}  // namespace
