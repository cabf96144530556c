// The EFD-Contribuições of a presumed-profit company under the cash and the consolidated accrual
// regimes: all of its revenue, goods and services, in block F; and the number of a service's
// document in block A under the detailed regime.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscal/tests/consistencia/consistencia_fiscal.h"
#include "fiscalfiles/pessoa_juridica.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"

namespace {

using spedtest::dia;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// The month of contribuicoes.sql under the cumulative incidence.
class SpedPcRegimeTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("contribuicoes.sql");
  }

  fiscalfiles::TSPED_PC& pc() { return *dmSped_->oSpedPC; }
  app::ClientDataSet& empresa() { return dmSped_->CdsEmpresa; }

  // Every block in the writer's order for regime `escrituracao`.
  spedtest::ArquivoLido arquivo(int escrituracao) {
    spedPC_.LimpaRegistros();
    pc().DadosBlocoPC_0(empresa(), dmSped_->CdsContabil, dia(2026, 3, 1), dia(2026, 3, 31), 5,
                        fiscalfiles::kSemSituacaoEspecial, 0, 0, QString(), QStringLiteral("1"), 1,
                        0, 0, escrituracao);
    pc().DadosBlocoPC_A(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1);
    pc().DadosBlocoPC_C(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1, escrituracao, false);
    pc().DadosBlocoPC_D();
    pc().DadosBlocoPC_F(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), 1, escrituracao);
    pc().DadosBlocoPC_M();
    pc().DadosBlocoPC_1(empresa(), dia(2026, 3, 1), dia(2026, 3, 31), escrituracao);
    pc().DadosBlocoPC_9();
    spedtest::ArquivoLido lido = spedtest::LeArquivoSped(
        spedPC_.Conteudo(), spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
    EXPECT_THAT(lido.problemas, IsEmpty());
    EXPECT_THAT(fiscaltest::ConsisteTextoFiscal(spedPC_.Conteudo()), IsEmpty());
    return lido;
  }

  static std::vector<std::string> linhas(const spedtest::ArquivoLido& lido, const char* registro) {
    std::vector<std::string> textos;
    for (const spedtest::LinhaSped& linha : lido.doRegistro(registro))
      textos.push_back(spedtest::TextoLinha(linha));
    return textos;
  }
};

// A field of the file in cents ("282,00" gives 28200).
long long centavos(const std::string& campo) {
  const std::size_t virgula = campo.find(',');
  return std::stoll(campo.substr(0, virgula)) * 100 + std::stoll(campo.substr(virgula + 1, 2));
}

// The month's revenue worked out by hand: the notes' 182,00 (contribuicoes.sql) and service order
// 30's 100,00 (28,00 + 72,00 after a discount of 2,00; order 31 was cancelled with status 101,
// order 32 is company 2's): 282,00, all in block F; blocks A and C say they have no data. Block M
// taxes it: 60,00 at the 0,65 % PIS rate and 97,00 + 20,00 + 100,00 = 217,00 at 1,65 %.
TEST_F(SpedPcRegimeTest, CashAndConsolidatedAccrualTakeEveryRevenueIntoBlockF) {
  const struct {
    int escrituracao;
    const char* registro;
    const char* servicos;
  } casos[] = {
      {0, "F500", "|F500|100,00|01|2,00|100,00|1,6500|1,65|01|2,00|100,00|7,6000|7,60|||||"},
      {1, "F550", "|F550|100,00|01|2,00|100,00|1,6500|1,65|01|2,00|100,00|7,6000|7,60|||||"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.registro);
    const spedtest::ArquivoLido lido = arquivo(c.escrituracao);
    EXPECT_THAT(linhas(lido, "A001"), ElementsAre("|A001|1|"));
    EXPECT_THAT(linhas(lido, "A100"), IsEmpty());
    EXPECT_THAT(linhas(lido, "C001"), ElementsAre("|C001|1|"));
    long long receita = 0;
    for (const spedtest::LinhaSped& linha : lido.doRegistro(c.registro))
      receita += centavos(linha.campos.at(0));
    EXPECT_EQ(receita, 28200);
    EXPECT_THAT(linhas(lido, c.registro), testing::Contains(c.servicos));
    std::vector<std::string> bases;
    for (const spedtest::LinhaSped& linha : lido.doRegistro("M210"))
      bases.push_back(linha.campos.at(1) + " " + linha.campos.at(6));
    EXPECT_THAT(bases, ElementsAre("60,00 0,6500", "217,00 1,6500"));
  }
  // The cash regime's composition names each service with its customer and document (COO 5001).
  EXPECT_THAT(linhas(arquivo(0), "F525"),
              testing::IsSupersetOf({"|F525|28,00|05|04252011000110|5001|110|28,00|01|01|||",
                                     "|F525|72,00|05|04252011000110|5001|111|72,00|01|01|||"}));
}

// An establishment without documents in the month has no C010, A010 or F010: a branch of company
// 1 with none is in block 0 (its 0140) and nowhere else, under every regime.
TEST_F(SpedPcRegimeTest, AnEstablishmentWithoutDocumentsOpensNoBlock) {
  exec(
      "INSERT INTO EMPRESA (ID, RAZAO_SOCIAL, CNPJ_CPF, INSCRICAO_RG, UF, COD_MUNICIPIO, CRT, "
      "COD_ASSIN, PERFIL_PAFECF) VALUES (3, 'COMERCIO DE ACUCAR LTDA', '11.222.333/0002-62', "
      "'244.132.084.003', 'SP', '3509502', 2, 0, 'V')");
  const auto pessoa = fiscalfiles::PessoaJuridicaDaEmpresa(database(), 1);
  ASSERT_TRUE(pessoa.has_value());
  ASSERT_TRUE(dmSped_->Dados_PessoaJuridica(*pessoa));
  const struct {
    int escrituracao;
    const char* registro;
  } casos[] = {{0, "F010"}, {1, "F010"}, {2, "C010"}, {2, "A010"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.escrituracao) + " " + c.registro);
    const spedtest::ArquivoLido lido = arquivo(c.escrituracao);
    std::vector<std::string> estabelecimentos;
    for (const spedtest::LinhaSped& linha : lido.doRegistro("0140"))
      estabelecimentos.push_back(linha.campos.at(2));
    EXPECT_THAT(estabelecimentos, ElementsAre("11222333000181", "11222333000262"));
    std::vector<std::string> comDocumentos;
    for (const spedtest::LinhaSped& linha : lido.doRegistro(c.registro))
      comDocumentos.push_back(linha.campos.at(0));
    EXPECT_THAT(comDocumentos, ElementsAre("11222333000181"));
  }
}

// Under the detailed regime A100 carries the service document's number: the note's, else the
// order's COO; an order with neither stops the file naming it.
TEST_F(SpedPcRegimeTest, ServiceDocumentsCarryTheirOwnNumber) {
  const struct {
    const char* caso;
    const char* sql;
    const char* numero;
  } casos[] = {
      {"the COO", "update pedido set numero_doc = null, coo = 5001 where id = 30", "5001"},
      {"the note's number", "update pedido set numero_doc = '880', coo = null where id = 30",
       "880"},
      {"the note's number over the COO",
       "update pedido set numero_doc = '881', coo = 0 where id = 30", "881"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    exec(c.sql);
    const spedtest::ArquivoLido lido = arquivo(2);
    ASSERT_EQ(lido.doRegistro("A100").size(), 1u);
    EXPECT_EQ(lido.doRegistro("A100").at(0).campos.at(6), c.numero);
  }
  exec("update pedido set numero_doc = null, coo = 0 where id = 30");
  // The refusal says where the number is given: the order screen and the order command of the
  // program's folder, as it runs from anywhere.
  const std::string pasta = pasta_.path().string();
  EXPECT_THAT(
      [&] { arquivo(2); },
      testing::ThrowsMessage<fiscalfiles::EDadoSPED>(testing::AllOf(
          HasSubstr("pedido 30"),
          HasSubstr("na tela \"Digitar NFe\" (botão direito no pedido 30, \"Número da "
                    "Nota de Serviço\")"),
          HasSubstr(pasta + "/emissor-pedido --pasta " + pasta + " nota-servico 30 NUMERO"))));
  // Block F names no service document: the cash regime's file is made without the number.
  EXPECT_FALSE(linhas(arquivo(0), "F525").empty());
}

}  // namespace
