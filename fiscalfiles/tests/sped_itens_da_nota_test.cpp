#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <vector>

#include "app/modules/dm_torvane_cache.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_icms_ipi.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"

namespace {

using spedtest::ArquivoLido;
using spedtest::dia;
using spedtest::LinhaSped;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Fields after REG, as both files number them in C100, C170 and C190.
enum Campo : std::size_t {
  kIndEmit = 1,
  kNumDoc = 6,
  kVlDoc = 10,
  kVlDesc = 12,
  kVlMerc = 14,
  kCodItem = 1,
  kVlItem = 5,
  kVlBcPis = 24,
  kVlPis = 28,
};

// The sale notes of itens_da_nota.sql over the month of efd_mes.sql, in both files.
class ItensDaNotaTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("efd_mes.sql");
    carrega("itens_da_nota.sql");
    app::gIDEmpresa = 1;
  }

  // The EFD ICMS/IPI's blocks 0 and C, with the purchases.
  ArquivoLido efd() {
    fiscal::sped::TFiscalSPEDFiscal sped;
    sped.DT_INI = dia(2026, 3, 1);
    sped.DT_FIN = dia(2026, 3, 31);
    fiscalfiles::TSPED_EFD efd(database(), sped, dialogs_);
    efd.sNotasEntrada = true;
    efd.DadosBloco_0(inventario_, ufst_, dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                     dia(2026, 3, 31), QStringLiteral("1"), false, false, 19, 0, 1, 0, false,
                     dia(2026, 3, 31), QString());
    efd.DadosBloco_C(ufst_, QStringLiteral("10"), QStringLiteral("1000"), QStringLiteral("1"),
                     dia(2026, 3, 1), dia(2026, 3, 31), false, false, 0);
    efd.DadosBloco_9();
    ArquivoLido lido = spedtest::LeArquivoSped(sped.Conteudo(), spedtest::CamposEFDICMSIPI(),
                                               spedtest::kBlocosEFDICMSIPI);
    EXPECT_THAT(lido.problemas, IsEmpty());
    return lido;
  }

  // The EFD-Contribuições' block C of this fixture's notes, note by note or consolidated
  // (without block 0).
  ArquivoLido contribuicoes(bool individual = true) {
    // The month's other sales carry no situations of PIS and COFINS: these alone count.
    exec("update pedido set numero_doc = null, cancelado = 'S' where id < 80");
    fiscal::sped::TFiscalSPEDPisCofins sped;
    sped.DT_INI = dia(2026, 3, 1);
    sped.DT_FIN = dia(2026, 3, 31);
    fiscalfiles::TSPED_PC pc(database(), sped);
    pc.sEscrituracaoIndividual = individual;
    pc.DadosBlocoPC_C(dmSped_->CdsEmpresa, dia(2026, 3, 1), dia(2026, 3, 31), 1, 2, false);
    pc.DadosBlocoPC_9();
    return spedtest::LeArquivoSped(sped.Conteudo(), spedtest::CamposEFDContribuicoes());
  }

  // The C100 of the sale note numbered `numero` and the lines under it up to the next C100.
  static std::vector<LinhaSped> nota(const ArquivoLido& lido, const std::string& numero) {
    std::vector<LinhaSped> linhas;
    bool dentro = false;
    for (const LinhaSped& linha : lido.linhas) {
      if (linha.registro == "C100")
        dentro = linha.campos[0] == "1" && linha.campos[kNumDoc] == numero;
      else if (linha.registro.rfind("C1", 0) != 0)
        dentro = false;
      if (dentro) linhas.push_back(linha);
    }
    return linhas;
  }
  // Fields `campos` of each line `registro` of `linhas`, joined by spaces.
  static std::vector<std::string> campos(const std::vector<LinhaSped>& linhas,
                                         const std::string& registro,
                                         const std::vector<std::size_t>& indices) {
    std::vector<std::string> textos;
    for (const LinhaSped& linha : linhas) {
      if (linha.registro != registro) continue;
      std::string texto;
      for (const std::size_t i : indices)
        texto += (texto.empty() ? "" : " ") + linha.campos.at(i);
      textos.push_back(texto);
    }
    return textos;
  }
};

// Note 1401 has a cancelled row, an item discount and the order's discount not yet shared: both
// files declare the goods at their gross value and the whole discount as the note does, neither
// counts the cancelled row, and what each item or analytic part declares is net of the order's
// discount it was given.
TEST_F(ItensDaNotaTest, BothFilesDeclareTheNoteAsItCarriesItsItems) {
  const struct {
    const char* arquivo;
    ArquivoLido lido;
    std::vector<std::string> itens;  // COD_ITEM and VL_ITEM
  } casos[] = {
      // The EFD ICMS/IPI's items gross, with their own discounts apart.
      {"EFD ICMS/IPI", efd(), {"100 20,00", "101 30,00"}},
      // The EFD-Contribuições' items net of every discount: 19,00 - 2,00 and 30,00 - 3,00.
      {"EFD-Contribuições", contribuicoes(), {"100 17,00", "101 27,00"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.arquivo);
    const std::vector<LinhaSped> linhas = nota(c.lido, "1401");
    ASSERT_FALSE(linhas.empty());
    EXPECT_THAT(campos(linhas, "C100", {kVlDoc, kVlDesc, kVlMerc}),
                ElementsAre("44,00 6,00 50,00"));
    EXPECT_THAT(campos(linhas, "C170", {kCodItem, kVlItem}), ElementsAreArray(c.itens));
  }
  // One analytic part: 17,00 + 27,00 of operation, base 44,00 and ICMS 7,92 of the two items.
  EXPECT_THAT(campos(nota(casos[0].lido, "1401"), "C190", {0, 1, 2, 3, 4, 5}),
              ElementsAre("000 5102 18,00 44,00 44,00 7,92"));
}

// Note 1402's order has a surcharge and other expenses (the note's vOutro) and no VALOR_OUTROS:
// the EFD-Contribuições shares the note's 2,00 over its items as the note does, 1,50 and 0,50,
// into their revenue and their contributions' bases. The consolidated way takes each product's
// revenue as the notes' items give it: product 100 17,00 + 31,50, product 101 27,00 + 10,50.
TEST_F(ItensDaNotaTest, TheContributionsShareTheOrdersChargesAsTheNote) {
  EXPECT_THAT(campos(nota(contribuicoes(), "1402"), "C170", {kCodItem, kVlItem, kVlBcPis, kVlPis}),
              ElementsAre("100 31,50 31,50 0,52", "101 10,50 10,50 0,17"));
  EXPECT_THAT(campos(contribuicoes(false).doRegistro("C180"), "C180", {3, 6}),
              ElementsAre("100 48,50", "101 37,50"));
}

// An order of 1 200 rows of one product and situation makes one C170 of them all, however many
// rows it has.
TEST_F(ItensDaNotaTest, AnOrderOfManyRowsIsOneItemOfItsNote) {
  exec(
      "insert into pedido (id, idcliente, id_vendedor, id_classificacao, idempresa, data_pedido, "
      "data_entrega, status_nfe, cancelado, confirmada, numero_doc, modelo, valor, desconto, "
      "valor_total, base_icms, valor_icms, valor_pis, valor_cofins) values (82, 42, 1, 1, 1, "
      "'2026-03-18 10:00', '2026-03-18 10:00', '100', 'N', 'S', '1403', '55', 1200, 0, 1200, "
      "1200, 216, 19.8, 91.2)");
  exec(
      "execute block as declare n integer = 0; begin "
      "while (n < 1200) do begin "
      "insert into pedido_itens (id, idpedido, idproduto, descricao, quantidade, valor, "
      "desconto, desconto_total, valor_total, cancelado, cst, cfop, aliq_icms, base_icms, "
      "valor_icms, cst_pis, aliq_pis, base_pis, valor_pis, cst_cofins, aliq_cofins, base_cofins, "
      "valor_cofins) values (100000 + :n, 82, 100, 'TIJOLO 6 FUROS', 1, 1, 0, 0, 1, 'N', '000', "
      "'5102', 18, 1, 0.18, '01', 1.65, 1, 0.0165, '01', 7.6, 1, 0.076); "
      "n = n + 1; end end");
  const std::vector<LinhaSped> linhas = nota(contribuicoes(), "1403");
  EXPECT_THAT(campos(linhas, "C170", {kCodItem, 3, kVlItem, kVlBcPis, kVlPis}),
              ElementsAre("100 1200,00000 1200,00 1200,00 19,80"));
}

// A company that is a person: the keys of its notes (series 920 to 969) carry its CPF
// left-padded with zeros, so an entry under such a key is its own.
TEST_F(ItensDaNotaTest, TheKeyOfACompanyThatIsAPersonCarriesItsCpf) {
  exec("update empresa set cnpj_cpf = '111.444.777-35' where id = 1");
  exec(
      "insert into compras (id, nota, idfornecedor, data_compra, data_emissao, "
      "id_classificacao, valor, desconto, valor_total, cancelado, idempresa, base_icms, "
      "valor_icms, chave_nfe, status_nfe, devolucao) values (63, '92', 21, '2026-03-30 09:00', "
      "'2026-03-30 00:00', 1, 10, 0, 10, 'N', 1, 10, 1.8, "
      "'35260300011144477735559200000000921000000928', '100', 'N')");
  exec(
      "insert into compras_itens (id, idcompra, idproduto, descricao, quantidade, valor, "
      "valor_total, cancelado, cst, cfop, aliq_icms, base_icms, valor_icms) values (603, 63, "
      "100, 'TIJOLO 6 FUROS', 20, 0.5, 10, 'N', '000', '1202', 18, 10, 1.8)");
  const ArquivoLido lido = efd();
  std::vector<std::string> emitentes;
  for (const LinhaSped& linha : lido.doRegistro("C100"))
    if (linha.campos[0] == "0" && linha.campos[kNumDoc] == "92")
      emitentes.push_back(linha.campos[kIndEmit]);
  EXPECT_THAT(emitentes, ElementsAre("0"));
}

}  // namespace
