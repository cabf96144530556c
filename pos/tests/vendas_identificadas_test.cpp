// The identified-sales file of a month (tests/data/paf/registros_fev2024.sql): its golden bytes
// and annotation, the customers it totals and leaves out, an empty month, the customer filter,
// and a failure while totalling that leaves no file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pos/tests/registros_paf_fixture.h"
#include "testsupport/golden.h"

namespace {

using registrostest::linhasCRLF;
using ::testing::ElementsAre;

class VendasIdentificadas : public registrostest::RegistrosPafTest {
 protected:
  std::filesystem::path arquivo() const { return pasta_ / "vendas.txt"; }
  bool gera(const QString& cliente, int mes, int ano) {
    return dm().VendasIdentificadas(QString::fromStdString(arquivo().string()), cliente, mes, ano);
  }
  // The Z4 lines' customer numbers and totals (positions 3-30).
  std::vector<std::string> totais() {
    std::vector<std::string> z4;
    for (const std::string& linha : linhasCRLF(testsupport::readFile(arquivo()))) {
      if (linha.starts_with("Z4")) z4.push_back(linha.substr(2, 28));
    }
    return z4;
  }
};

TEST_F(VendasIdentificadas, FebruaryOf2024MatchesItsGoldenBytesAndAnnotation) {
  std::string anotacao;
  int numero = 0;
  dm().sRegistroEscrito = [&](const fiscal::layout::LinhaFixa& linha) {
    anotacao += "# linha " + std::to_string(++numero) + " (" + linha.registro().nome + ")\n" +
                linha.Anotacao();
  };
  ASSERT_TRUE(gera(QString(), 2, 2024));
  const std::string bytes = testsupport::readFile(arquivo());
  const std::filesystem::path pasta = testsupport::testDataDir() / "paf";
  testsupport::expectGolden(pasta / "vendas_identificadas_fev2024.txt", bytes);
  testsupport::expectGolden(pasta / "vendas_identificadas_fev2024_anotado.txt", anotacao);
  EXPECT_TRUE(dialogs_.texts().empty());

  const std::vector<std::string> linhas = linhasCRLF(bytes);
  std::vector<std::size_t> tamanhos;
  tamanhos.reserve(linhas.size());
  for (const std::string& linha : linhas)
    tamanhos.push_back(linha.size());
  EXPECT_THAT(tamanhos, ElementsAre(94, 94, 72, 60, 60, 36));
  // The customer stored with and without punctuation is one total (10.00 + 15.25, the second on
  // the last day at 21:00); the unidentified consumer, an empty or missing number, a cancelled
  // order, a coupon counter 0 and company 2 are left out.
  EXPECT_EQ(linhas[3].substr(2, 28), "0001114447773500000000002525");
  EXPECT_EQ(linhas[4].substr(2, 28), "6070119000010400000000011640");
  // The first and last day of February 2024, and the day and time of the file.
  EXPECT_EQ(linhas[3].substr(30, 30), "202402012024022920240304091530");
  // No state registration in the technical data: zeros in Z2 and Z9; two Z4 lines counted.
  EXPECT_EQ(linhas[1].substr(16, 14), "00000000000000");
  EXPECT_EQ(linhas[5].substr(16, 20), "00000000000000000002");
}

TEST_F(VendasIdentificadas, TheCustomerAskedForIsComparedByItsDigits) {
  const struct {
    const char* caso;
    const char* cliente;
    std::vector<std::string> totais;
  } casos[] = {
      {"no customer: all", "", {"0001114447773500000000002525", "6070119000010400000000011640"}},
      {"no digit in it: all",
       "abc",
       {"0001114447773500000000002525", "6070119000010400000000011640"}},
      {"punctuated", "111.444.777-35", {"0001114447773500000000002525"}},
      {"digits only", "60701190000104", {"6070119000010400000000011640"}},
      {"a customer without sales", "52998224725", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ASSERT_TRUE(gera(QString::fromUtf8(c.cliente), 2, 2024));
    EXPECT_EQ(totais(), c.totais);
  }
}

TEST_F(VendasIdentificadas, AMonthWithoutSalesCountsNone) {
  ASSERT_TRUE(gera(QString(), 5, 2024));
  const std::vector<std::string> linhas = linhasCRLF(testsupport::readFile(arquivo()));
  ASSERT_EQ(linhas.size(), 4U);
  EXPECT_EQ(linhas[3].substr(0, 2), "Z9");
  EXPECT_EQ(linhas[3].substr(30, 6), "000000");
}

// A failure while the totals are written (the fourth line refused by the disk) is shown in an
// error box and leaves no file: the file is never reported as written short.
TEST_F(VendasIdentificadas, AFailureWhileTotallingLeavesNoFile) {
  testsupport::writeFile(arquivo(), "ARQUIVO ANTERIOR\r\n");
  int linhas = 0;
  dm().sRegistroEscrito = [&linhas](const fiscal::layout::LinhaFixa& /*linha*/) {
    if (++linhas == 4) throw app::EArquivoTexto("Não foi possível gravar no arquivo Z.TXT.");
  };
  EXPECT_FALSE(gera(QString(), 2, 2024));
  ASSERT_EQ(dialogs_.texts().size(), 1U);
  EXPECT_EQ(dialogs_.texts()[0], QStringLiteral("Não foi possível gravar no arquivo Z.TXT."));
  EXPECT_EQ(dialogs_.shown()[0].icon, app::MessageIcon::error);
  EXPECT_EQ(testsupport::readFile(arquivo()), "ARQUIVO ANTERIOR\r\n");
  EXPECT_FALSE(std::filesystem::exists(arquivo().string() + ".tmp"));
  // A total too large for its field is shown the same way.
  dm().sRegistroEscrito = nullptr;
  exec("update pedido set valor_total = 1000000000000 where id = 31");
  EXPECT_FALSE(gera(QString(), 2, 2024));
  ASSERT_EQ(dialogs_.texts().size(), 2U);
  EXPECT_EQ(dialogs_.texts()[1],
            QStringLiteral("Registro Z4, campo total do cliente: o valor 1000000000089,90 não "
                           "cabe em 14 posições."));
  EXPECT_EQ(testsupport::readFile(arquivo()), "ARQUIVO ANTERIOR\r\n");
}

}  // namespace
