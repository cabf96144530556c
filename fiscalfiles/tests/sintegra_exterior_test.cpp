#include <gtest/gtest.h>

#include <string>

#include "fiscal/sintegra/fiscal_sintegra.h"
#include "fiscalfiles/tests/sintegra_fixture.h"

namespace {

using sintegratest::dia;

// How a contact abroad may be registered: the municipality of the exterior, the state "EX", or
// both; with a foreign tax number or a Brazilian-looking document and a registration typed in.
struct CadastroNoExterior {
  const char* nome;
  const char* codcidade;
  const char* uf;
  const char* documento;
  const char* inscricao;
};

class SintegraExteriorTest : public sintegratest::SintegraBancoTest,
                             public testing::WithParamInterface<CadastroNoExterior> {
 protected:
  // Customer 21 (note 1001 and, with a key, the cancelled note 1007) and supplier 30 (purchase
  // 5501) registered as the case gives.
  void registraNoExterior(const CadastroNoExterior& c) {
    for (const int contato : {21, 30}) {
      exec("update contato set codcidade = ?, uf_end = ?, cnpj_cpf = ?, insc_rg = ? where id = ?",
           {QString::fromUtf8(c.codcidade), QString::fromUtf8(c.uf), QString::fromUtf8(c.documento),
            QString::fromUtf8(c.inscricao), contato});
    }
    exec(
        "update pedido set chave_nfe = '35260311222333000181550010000010071000010070' "
        "where id = 7");
  }
};

TEST_P(SintegraExteriorTest, NotesOfAPartyAbroadAreWrittenAsExportsAndImports) {
  registraNoExterior(GetParam());
  app::TDmTorvane& dm = modulos();
  fiscal::sintegra::TFiscalSintegra& sintegra = fiscal_->FiscalSintegra1;
  const fiscal::DateTime inicio = dia(2026, 3, 1);
  const fiscal::DateTime fim = dia(2026, 3, 31);
  dm.GerarRegistro10(inicio, fim, QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("1"));
  dm.GerarRegistro50(inicio, fim);
  dm.GerarRegistro54(inicio, fim);

  int exterior = 0;
  for (const fiscal::sintegra::TRegistro50& r : sintegra.Registros50) {
    if (r.Numero == "1002") {
      // The Brazilian customer without a state keeps its CPF.
      EXPECT_EQ(r.CPFCNPJ, "11144477735");
      EXPECT_NE(r.UF, "EX");
      continue;
    }
    SCOPED_TRACE(r.Numero + " " + r.Situacao);
    ++exterior;
    EXPECT_EQ(r.CPFCNPJ, "");
    EXPECT_EQ(r.Inscricao, "ISENTO");
    EXPECT_EQ(r.UF, "EX");
  }
  // Note 1001 at its three rates, the cancelled 1007 and purchase 5501.
  EXPECT_EQ(exterior, 5);

  int itens = 0;
  for (const fiscal::sintegra::TRegistro54& r : sintegra.Registros54) {
    if (r.Numero != "1001" && r.Numero != "5501") continue;
    ++itens;
    EXPECT_EQ(r.CPFCNPJ, "") << r.Numero << " item " << r.NumeroItem;
  }
  EXPECT_EQ(itens, 4);

  // The lines: CNPJ all zeros, "ISENTO" and "EX" in their positions.
  dm.GerarRegistro11();
  int linhas = 0;
  for (const std::string& linha : sintegra.Linhas()) {
    if (linha.rfind("50", 0) != 0 || linha.substr(45, 6) == "001002") continue;
    ++linhas;
    EXPECT_EQ(linha.substr(2, 14), std::string(14, '0')) << linha;
    EXPECT_EQ(linha.substr(16, 14), "ISENTO        ") << linha;
    EXPECT_EQ(linha.substr(38, 2), "EX") << linha;
  }
  EXPECT_EQ(linhas, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cadastros, SintegraExteriorTest,
    testing::Values(CadastroNoExterior{"MunicipioDoExteriorComUFDoPais", "9999999", "SP",
                                       "987654321", "123.456.789.012"},
                    CadastroNoExterior{"UFEXSemMunicipio", "", "EX", "", ""},
                    CadastroNoExterior{"UFexMinusculaComDocumentoEstrangeiro", "9999999", "ex",
                                       "AR-30-71234567-9", "ISENTO"}),
    [](const testing::TestParamInfo<CadastroNoExterior>& caso) {
      return std::string(caso.param.nome);
    });

}  // namespace
