#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sintegra_arquivo.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/tests/sped_fixture.h"
#include "testsupport/process.h"
#include "testsupport/separa_linhas.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::ElementsAre;
using testing::IsEmpty;

class NotasSintegraTest : public spedtest::SpedBancoTest {};

// C100's fields after REG, counted from 1 as the guide numbers them less one.
enum CampoC100 : std::size_t {
  kIndEmit = 1,
  kCodPart = 2,
  kCodSit = 4,
  kNumDoc = 6,
  kChave = 7,
  kVlDoc = 10,
  kVlDesc = 12,
  kVlMerc = 14,
  kVlOutDa = 18
};

// The month of efd_mes.sql with the notes of efd_notas.sql, block C with the purchases.
class NotasTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    carrega("efd_notas.sql");
    app::gIDEmpresa = 1;
    fiscalfiles::TSPED_EFD& efd = *dmSped_->oSpedEFD;
    efd.sNotasEntrada = true;
    efd.DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                     dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 0, 1, 0, false,
                     dia(2026, 3, 31), QString());
    efd.DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                     dia(2026, 3, 1), dia(2026, 3, 31), false, false, 0);
    efd.DadosBloco_9();
    lido_ = spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                    spedtest::kBlocosEFDICMSIPI);
    ASSERT_THAT(lido_.problemas, IsEmpty());
  }

  // The C100 of the note numbered `numero` of the operation `operacao` ("0" in, "1" out), and
  // the lines under it up to the next C100.
  std::vector<LinhaSped> nota(const std::string& operacao, const std::string& numero) const {
    std::vector<LinhaSped> linhas;
    bool dentro = false;
    for (const LinhaSped& linha : lido_.linhas) {
      if (linha.registro == "C100")
        dentro = linha.campos[0] == operacao && linha.campos[kNumDoc] == numero;
      else if (linha.registro.rfind("C1", 0) != 0)
        dentro = false;
      if (dentro) linhas.push_back(linha);
    }
    return linhas;
  }
  static std::vector<std::string> registros(const std::vector<LinhaSped>& linhas,
                                            const std::string& registro) {
    std::vector<std::string> textos;
    for (const LinhaSped& linha : linhas)
      if (linha.registro == registro) textos.push_back(spedtest::TextoLinha(linha));
    return textos;
  }

  ArquivoLido lido_;
};

// C100 states the goods at their gross value (vProd) and every discount of the note (vDesc), so
// that VL_MERC - VL_DESC is the note's value; a note's C170 gives its item gross with its
// discount.
TEST_F(NotasTest, DiscountsAreDeclaredApartFromTheGoods) {
  const struct {
    const char* caso;
    const char* numero;
    const char* merc;
    const char* desc;
    const char* doc;
    std::vector<std::string> c170;  // VL_ITEM and VL_DESC
  } casos[] = {
      {"desconto no item", "1201", "45,30", "3,00", "42,30", {}},
      {"desconto do pedido rateado", "1301", "100,00", "5,00", "95,00", {"100,00 5,00"}},
      {"desconto do pedido não rateado", "1302", "80,00", "5,00", "75,00", {"80,00 0,00"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::vector<LinhaSped> linhas = nota("1", c.numero);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[0].campos[kVlMerc], c.merc);
    EXPECT_EQ(linhas[0].campos[kVlDesc], c.desc);
    EXPECT_EQ(linhas[0].campos[kVlDoc], c.doc);
    std::vector<std::string> itens;
    for (const LinhaSped& linha : linhas)
      if (linha.registro == "C170") itens.push_back(linha.campos[5] + " " + linha.campos[6]);
    EXPECT_EQ(itens, c.c170);
  }
}

// A sale with the order's surcharge and other expenses and an item's own surcharge: C100 declares
// the note's vOutro (the three together, as the NF-e builder shares them over the items), not the
// column only an imported DAV fills; C190 adds the order's part to the items' totals, so that the
// operations add up to the document.
class OutrasDespesasTest : public NotasTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    carrega("efd_notas.sql");
    // N3: 80,00 less 5,00 of discount, plus 2,00 on the item, 4,00 of surcharge and 6,00 of
    // other expenses.
    exec("update pedido_itens set acrescimo = 2, valor_total = 82 where id = 702");
    exec(
        "update pedido set acrescimo = 4, outras_despesas = 6, valor_outros = 0, "
        "valor_total = 87 where id = 72");
    app::gIDEmpresa = 1;
    fiscalfiles::TSPED_EFD& efd = *dmSped_->oSpedEFD;
    efd.DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                     dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 0, 1, 0, false,
                     dia(2026, 3, 31), QString());
    efd.DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                     dia(2026, 3, 1), dia(2026, 3, 31), false, false, 0);
    efd.DadosBloco_9();
    lido_ = spedtest::LeArquivoSped(sped_.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                    spedtest::kBlocosEFDICMSIPI);
    ASSERT_THAT(lido_.problemas, IsEmpty());
  }
};

TEST_F(OutrasDespesasTest, TheOtherExpensesAreTheNotesOwn) {
  const std::vector<LinhaSped> linhas = nota("1", "1302");
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas[0].campos[kVlDoc], "87,00");
  EXPECT_EQ(linhas[0].campos[kVlOutDa], "12,00");
  std::vector<std::string> operacoes;
  for (const LinhaSped& linha : linhas)
    if (linha.registro == "C190") operacoes.push_back(linha.campos[3]);
  EXPECT_THAT(operacoes, ElementsAre("87,00"));
}

// Who issued an entry's note is what its key says: a customer's note of return is a third
// party's, with its items; the company's own note is its own, C100 and C190 alone, however the
// entry was marked.
TEST_F(NotasTest, TheKeySaysWhoIssuedAnEntrysNote) {
  const struct {
    const char* caso;
    const char* numero;
    const char* emitente;
    bool itens;
  } casos[] = {
      {"fornecedor (P1)", "5001", "1", true},
      {"devolução própria (P2)", "7001", "0", false},
      {"devolução emitida pelo cliente", "77", "1", true},
      {"nota própria marcada como de terceiros", "90", "0", false},
      {"chave inválida com o CNPJ da empresa", "91", "1", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::vector<LinhaSped> linhas = nota("0", c.numero);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[0].campos[kIndEmit], c.emitente);
    EXPECT_EQ(registros(linhas, "C170").empty(), !c.itens);
  }
}

// A complementary note is of situation 06; every note that references another (complements,
// returns to suppliers, a customer's return entered) names it in a C113 under a C110, with the
// referenced note's operation, issuer, participant, model, series, number, date and key; a
// reference whose key is no valid key names no note.
TEST_F(NotasTest, ReferencedNotesAreNamedAndComplementsAreOfTheirSituation) {
  const std::string s4 = "35260311222333000181550010000010031000010030";
  const std::string p1 = "35260360701190000104550010000050011000050017";
  const struct {
    const char* caso;
    const char* operacao;
    const char* numero;
    const char* situacao;
    std::vector<std::string> c113;
  } casos[] = {
      {"complemento de preço",
       "1",
       "1204",
       "06",
       {"|C113|1|0|C00040|55|001||1003|18032026|" + s4 + "|"}},
      {"devolução ao fornecedor",
       "1",
       "1205",
       "00",
       {"|C113|0|1|F00021|55|001||5001|02032026|" + p1 + "|"}},
      {"devolução do cliente lançada",
       "0",
       "77",
       "00",
       {"|C113|1|0|C00040|55|001||1003|18032026|" + s4 + "|"}},
      {"nota sem referência", "1", "1201", "00", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::vector<LinhaSped> linhas = nota(c.operacao, c.numero);
    ASSERT_FALSE(linhas.empty());
    EXPECT_EQ(linhas[0].campos[kCodSit], c.situacao);
    EXPECT_EQ(registros(linhas, "C113"), c.c113);
    EXPECT_EQ(registros(linhas, "C110").size(), c.c113.empty() ? 0U : 1U);
  }
  EXPECT_THAT(spedtest::TextoLinha(lido_.doRegistro("0450").at(0)),
              testing::StartsWith("|0450|1|"));
  EXPECT_THAT(registros(lido_.linhas, "C110"), testing::Each(std::string("|C110|1||")));
}

// The month of efd_mes.sql with the notes of efd_notas.sql, the stored XML of the complement of
// price (1204) replaced by the test before block C is written.
class ReferenciasTest : public spedtest::SpedBancoTest {
 protected:
  static constexpr const char* kComplemento = "35260311222333000181550010000012041000012049";

  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    carrega("efd_notas.sql");
    app::gIDEmpresa = 1;
  }

  void xmlDoComplemento(const std::string& ide, const std::string& resto) {
    exec("update nfe_xml set arquivo_xml = ? where chave_nfe = ?",
         {QString::fromStdString("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe><ide>" +
                                 ide + "</ide>" + resto),
          QStringLiteral("NFe") + QString::fromLatin1(kComplemento)});
  }

  // The C113 lines of block C of March.
  std::vector<std::string> c113() {
    fiscalfiles::TSPED_EFD& efd = *dmSped_->oSpedEFD;
    efd.sNotasEntrada = true;
    efd.DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                     dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 0, 1, 0, false,
                     dia(2026, 3, 31), QString());
    efd.DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                     dia(2026, 3, 1), dia(2026, 3, 31), false, false, 0);
    std::vector<std::string> linhas;
    for (const fiscal::sped::Registro* registro : sped_.Arquivo().registros("C113"))
      linhas.push_back(registro->valor("DT_DOC") + " " + registro->valor("CHV_DOCe"));
    return linhas;
  }
};

// A referenced note the database holds neither as a sale nor as a purchase is dated by its stored
// XML, or by the date the operator gives for its key; with neither, the file is refused naming
// the order, both keys and the option that gives the date, and no date is made up.
TEST_F(ReferenciasTest, ANoteNotRegisteredIsDatedByItsXmlOrByTheOperator) {
  const std::string fora = "35260212345678000195550010000099991000099999";
  xmlDoComplemento("<finNFe>2</finNFe><NFref><refNFe>" + fora + "</refNFe></NFref>",
                   "</infNFe></NFe>");
  EXPECT_THAT([&] { c113(); },
              testing::ThrowsMessage<fiscalfiles::EDadoSPED>(testing::AllOf(
                  testing::HasSubstr(fora), testing::HasSubstr(kComplemento),
                  testing::HasSubstr("pedido "), testing::HasSubstr("--datas-referenciadas"))));

  sped_.LimpaRegistros();
  dmSped_->oSpedEFD->sDatasReferenciadas[QString::fromLatin1(fora)] = dia(2026, 2, 5);
  EXPECT_THAT(c113(), testing::Contains("05022026 " + fora));

  // The note's own stored XML gives its emission before anything the operator says.
  sped_.LimpaRegistros();
  exec("insert into nfe_xml (chave_nfe, arquivo_xml) values (?, ?)",
       {QStringLiteral("NFe") + QString::fromLatin1(fora),
        QStringLiteral("<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe><ide>"
                       "<dhEmi>2026-02-07T10:00:00-03:00</dhEmi></ide></infNFe></NFe>")});
  EXPECT_THAT(c113(), testing::Contains("07022026 " + fora));
  EXPECT_THAT(dialogs_.texts(), IsEmpty());
}

// emissor-sped takes the dates of referenced notes from --datas-referenciadas: the file is written
// with it, and a value that is not a key and a date is refused (exit 1) naming it.
TEST_F(ReferenciasTest, TheToolTakesTheDatesOfReferencedNotes) {
  const std::string fora = "35260212345678000195550010000099991000099999";
  xmlDoComplemento("<finNFe>2</finNFe><NFref><refNFe>" + fora + "</refNFe></NFref>",
                   "</infNFe></NFe>");
  const std::string config = "[SPED]\r\nCOD_VER=19\r\nPERFIL=0\r\nINDICADOR=1\r\nCODREC=046-2\r\n";
  const std::filesystem::path saida = pasta_ / "efd.txt";
  const testsupport::CommandResult recusa =
      emissorSped("efd", config, {"--datas-referenciadas", fora + "=31/02/2026"}, saida);
  EXPECT_EQ(recusa.exitCode, 1);
  EXPECT_THAT(recusa.errors + recusa.output, testing::HasSubstr(fora + "=31/02/2026"));
  EXPECT_FALSE(std::filesystem::exists(saida));

  const testsupport::CommandResult feito =
      emissorSped("efd", config, {"--datas-referenciadas", fora + "=05/02/2026"}, saida);
  ASSERT_EQ(feito.exitCode, 0) << feito.errors;
  EXPECT_THAT(testsupport::readFile(saida), testing::HasSubstr("|05022026|" + fora + "|"));
}

// Only the note's ide is read for its references: what follows it (here a text no XML reader
// accepts) neither stops the file nor is parsed; an ide that cannot be read is refused in
// Portuguese, naming the key.
TEST_F(ReferenciasTest, OnlyTheIdeOfTheStoredXmlIsRead) {
  const std::string s4 = "35260311222333000181550010000010031000010030";
  xmlDoComplemento("<finNFe>2</finNFe><NFref><refNFe>" + s4 + "</refNFe></NFref>",
                   "<det nItem=\"1\"><prod><xProd>A & B</prod></det>");
  EXPECT_THAT(c113(), testing::Contains("18032026 " + s4));
  EXPECT_THAT(dialogs_.texts(), IsEmpty());

  sped_.LimpaRegistros();
  xmlDoComplemento("<finNFe>2</finNFe><NFref><refNFe>" + s4 + "</NFref>", "</infNFe></NFe>");
  EXPECT_THAT([&] { c113(); },
              testing::ThrowsMessage<fiscalfiles::EDadoSPED>(
                  testing::AllOf(testing::HasSubstr(kComplemento), testing::HasSubstr("danificado"),
                                 testing::Not(testing::HasSubstr("tag")))));
}

// In Sintegra too an entry under the company's own key is the company's (emitter "P"): its return
// and the note it marked as no return alike; a note under another's key, a customer's return
// among them, stays a third party's, also when it has the model, series and number of one of the
// company's own.
TEST_F(NotasSintegraTest, TheKeySaysWhoIssuedAnEntrysNote) {
  abreMarco("efd_mes.sql");
  carrega("efd_notas.sql");
  // The consumer notes of efd_mes.sql carry no taxation Sintegra could write; they are no entry.
  exec("delete from registro61");
  // A supplier's note 90 of series 3, as the company's own note 90 of series 3 entered.
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, id_classificacao, "
      "valor, desconto, valor_total, cancelado, idempresa, base_icms, valor_icms, chave_nfe, "
      "status_nfe, devolucao) values (63, '90', 21, '2026-03-30 09:00', '2026-03-30 00:00', 1, "
      "10, 0, 10, 'N', 1, 10, 1.8, '35260360701190000104550030000000901000000907', '100', 'N')");
  exec(
      "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms) values (603, 63, 100, "
      "'TIJOLO 6 FUROS', 20, 0.5, 10, 'N', '000', '1102', 18, 10, 1.8)");
  fiscalfiles::OpcoesSintegra opcoes;
  opcoes.empresa = 1;
  opcoes.de = dia(2026, 3, 1);
  opcoes.ate = dia(2026, 3, 31);
  opcoes.saida = pasta_ / "sintegra.txt";
  fiscalfiles::GravaArquivoSintegra(database(), pasta_.path(), dialogs_, opcoes);
  // Record 50: participant's CNPJ in 3-16, series in 43-45, number in 46-51, CFOP in 52-55,
  // emitter in 56. The supplier's note 90 apart from the company's own.
  std::map<std::string, std::set<char>> emitentes;
  std::set<char> doFornecedor;
  for (const std::string& linha : testsupport::separaLinhas(testsupport::readFile(opcoes.saida))) {
    if (linha.rfind("50", 0) != 0 || linha.size() <= 56 || linha[51] > '3') continue;
    const std::string nota = linha.substr(42, 3) + " " + linha.substr(45, 6);
    if (linha.substr(2, 14) == "60701190000104" && nota == "3   000090")
      doFornecedor.insert(linha[55]);
    else
      emitentes[nota].insert(linha[55]);
  }
  EXPECT_THAT(doFornecedor, ElementsAre('T'));
  const struct {
    const char* caso;
    const char* numero;  // series (left-aligned in three) and number
    char emitente;
  } casos[] = {
      {"fornecedor (P1)", "1   005001", 'T'},
      {"devolução própria (P2)", "2   007001", 'P'},
      {"devolução emitida pelo cliente", "1   000077", 'T'},
      {"nota própria marcada como de terceiros", "3   000090", 'P'},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_THAT(emitentes[c.numero], ElementsAre(c.emitente));
  }
}

}  // namespace
