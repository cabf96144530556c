#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fiscal/sped/tests/campos_efd_contribuicoes.h"
#include "fiscal/sped/tests/verificador_sped.h"
#include "fiscalfiles/sped_efd.h"
#include "fiscalfiles/sped_pc.h"
#include "fiscalfiles/tests/sped_fixture.h"

// The participants (0150) of the EFD-Contribuicoes on the month of contribuicoes.sql, customer 21
// registered abroad or without a document.

namespace {

using spedtest::dia;
using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

class SpedPcParticipantesTest : public spedtest::SpedBancoTest {
 protected:
  void SetUp() override {
    spedtest::SpedBancoTest::SetUp();
    abreMarco("contribuicoes.sql");
  }

  void bloco0() {
    spedPC_.LimpaRegistros();
    dmSped_->oSpedPC->DadosBlocoPC_0(dmSped_->CdsEmpresa, dmSped_->CdsContabil, dia(2026, 3, 1),
                                     dia(2026, 3, 31), 5, fiscalfiles::kSemSituacaoEspecial, 0, 0,
                                     QString(), QStringLiteral("1"), 1, 0, 0, 2);
  }

  std::vector<std::string> participantes() {
    dmSped_->oSpedPC->DadosBlocoPC_9();
    const spedtest::ArquivoLido arquivo = spedtest::LeArquivoSped(
        spedPC_.Conteudo(), spedtest::CamposEFDContribuicoes(), spedtest::kBlocosEFDContribuicoes);
    EXPECT_THAT(arquivo.problemas, IsEmpty());
    std::vector<std::string> textos;
    for (const spedtest::LinhaSped& linha : arquivo.doRegistro("0150"))
      textos.push_back(spedtest::TextoLinha(linha));
    return textos;
  }
};

// Abroad (municipality 9999999 or state EX): the country of the register, no municipality, no
// registration, no CNPJ/CPF; without a country other than Brazil the file stops naming it. A
// Brazilian participant without CNPJ or CPF is written without them: the EFD-Contribuicoes asks
// for them only as far as the register has them.
TEST_F(SpedPcParticipantesTest, ParticipantsAbroadWithTheirCountryAndBraziliansWithoutDocument) {
  const struct {
    const char* nome;
    const char* alteracao;
    const char* linha;     // the 0150 of customer 21
    const char* mensagem;  // of the refusal instead
  } casos[] = {
      {"abroad",
       "update contato set codcidade = '9999999', uf_end = 'EX', cnpj_cpf = null, "
       "insc_rg = null, cod_pais = '2496' where id = 21",
       "|0150|C00021|ATACADO SUL|02496||||||RUA DO PORTO|55||CENTRO|", nullptr},
      {"abroad by its state, a document and a registration kept in the register",
       "update contato set uf_end = 'EX', cod_pais = '1600' where id = 21",
       "|0150|C00021|ATACADO SUL|01600||||||RUA DO PORTO|55||CENTRO|", nullptr},
      {"abroad without a country",
       "update contato set codcidade = '9999999', cnpj_cpf = null where id = 21", nullptr,
       "O participante C00021 (ATACADO SUL) está no exterior"},
      {"abroad in Brazil",
       "update contato set codcidade = '9999999', cod_pais = '1058' where id = 21", nullptr,
       "não tem o país no cadastro"},
      {"Brazilian without CNPJ or CPF", "update contato set cnpj_cpf = '' where id = 21",
       "|0150|C00021|ATACADO SUL|01058|||123456789012|4106902||RUA DO PORTO|55||CENTRO|", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    exec(
        "update contato set codcidade = '4106902', uf_end = 'PR', cnpj_cpf = "
        "'60.701.190/0001-04', insc_rg = '123.456.789.012', cod_pais = null where id = 21");
    exec(c.alteracao);
    if (c.linha == nullptr) {
      EXPECT_THAT([&] { bloco0(); }, ThrowsMessage<fiscalfiles::EDadoSPED>(HasSubstr(c.mensagem)));
      continue;
    }
    bloco0();
    EXPECT_THAT(participantes(), Contains(std::string(c.linha)));
  }
}

}  // namespace
