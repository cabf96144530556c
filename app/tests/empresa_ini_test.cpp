// The company's data from an INI file: every field checked before anything is written, the
// certificate opened with its password and carrying the company's CNPJ, copied into the store
// beside the program and named by its serial number in the configuration.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "app/startup/empresa_ini.h"
#include "app/tests/database_fixture.h"
#include "fiscal/dfe/tests/test_certificates.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using ::testing::ThrowsMessage;

class EmpresaIniTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ASSERT_EQ(dfetest::certificates().error, "");
    fs::copy_file(dfetest::certificates().validPfx, arquivos_ / "empresa.pfx");
    fs::copy_file(dfetest::certificates().expiredPfx, arquivos_ / "outra.pfx");
  }

  // A good file, then each value of `trocas` ("SECAO/CHAVE") put in.
  fs::path arquivo(const std::map<std::string, std::string>& trocas = {}) {
    std::map<std::string, std::map<std::string, std::string>> secoes = {
        {"EMPRESA",
         {{"CNPJ", "11.222.333/0001-81"},
          {"IE", "110.042.490.114"},
          {"RAZAO_SOCIAL", "EMPRESA EMITENTE LTDA"},
          {"FANTASIA", "EMITENTE"},
          {"ENDERECO", "RUA DAS FLORES"},
          {"NUMERO", "7"},
          {"BAIRRO", "CENTRO"},
          {"COD_MUNICIPIO", "3509502"},
          {"UF", "SP"},
          {"CEP", "13010-000"},
          {"TELEFONE", "(19) 3333-4444"},
          {"CRT", "3"}}},
        {"CERTIFICADO", {{"ARQUIVO", "empresa.pfx"}, {"SENHA", dfetest::kPassword}}},
        {"NFE", {{"AMBIENTE", "2"}, {"SERIE", "1"}, {"UF", "SP"}}},
    };
    for (const auto& [chave, valor] : trocas) {
      const auto barra = chave.find('/');
      secoes[chave.substr(0, barra)][chave.substr(barra + 1)] = valor;
    }
    std::string texto;
    for (const auto& [secao, campos] : secoes) {
      texto += "[" + secao + "]\n";
      for (const auto& [chave, valor] : campos)
        texto.append(chave).append("=").append(valor).append("\n");
    }
    fs::path caminho = arquivos_ / "empresa.ini";
    testsupport::writeFile(caminho, texto);
    return caminho;
  }

  QString empresa() {
    return scalar(QStringLiteral(
        "select e.CNPJ_CPF || '|' || e.INSCRICAO_RG || '|' || e.RAZAO_SOCIAL || '|' || "
        "e.CIDADE || '|' || e.COD_MUNICIPIO || '|' || e.CEP || '|' || e.CRT || '|' || "
        "coalesce(c.NFE_SERIE_CERTF, '') || '|' || c.NFE_WS_AMBIENTE || '|' || c.CRYPTLIB from "
        "EMPRESA e join CONFIG c on c.ID_EMPRESA = e.ID where e.ID = 1"));
  }

  testsupport::TempDir programa_;
  testsupport::TempDir arquivos_;
};

TEST_F(EmpresaIniTest, AGoodFileWritesTheCompanyAndItsCertificate) {
  app::GravaEmpresaIni(database(), programa_.path(), arquivo());
  EXPECT_EQ(empresa(), QStringLiteral("11222333000181|110042490114|EMPRESA EMITENTE LTDA|"
                                      "CAMPINAS|3509502|13010000|3|%1|1|3")
                           .arg(QString::fromUtf8(dfetest::kValidSerial)));
  EXPECT_EQ(testsupport::readFile(programa_ / "Certificados/11222333000181.pfx"),
            testsupport::readFile(dfetest::certificates().validPfx));
}

TEST_F(EmpresaIniTest, EachRefusalSaysWhyAndWritesNothing) {
  const struct {
    const char* nome;
    std::map<std::string, std::string> trocas;
    const char* mensagem;
  } casos[] = {
      {"wrong certificate password",
       {{"CERTIFICADO/SENHA", "errada"}},
       "A senha do certificado empresa.pfx está errada."},
      {"certificate of another company",
       {{"CERTIFICADO/ARQUIVO", "outra.pfx"}},
       "O certificado é do CNPJ 44778899000143, não do CNPJ da empresa 11222333000181."},
      {"CNPJ of another company",
       {{"EMPRESA/CNPJ", "11.444.777/0001-61"}},
       "O certificado é do CNPJ 11222333000181, não do CNPJ da empresa 11444777000161."},
      {"CNPJ check digits", {{"EMPRESA/CNPJ", "11.222.333/0001-82"}}, "CNPJ 11.222.333/0001-82: "},
      {"state registration of another state",
       {{"EMPRESA/IE", "062.307.904/0081"}},
       "Inscrição estadual 062.307.904/0081 (SP): "},
      {"municipality of another state",
       {{"EMPRESA/COD_MUNICIPIO", "3304557"}},
       "O município 3304557 (RIO DE JANEIRO) é de RJ, não de SP."},
      {"municipality not in the table",
       {{"EMPRESA/COD_MUNICIPIO", "3599999"}},
       "O código do município 3599999 não está na tabela do IBGE."},
      {"certificate file missing",
       {{"CERTIFICADO/ARQUIVO", "nenhum.pfx"}},
       "Certificado não encontrado: "},
      {"a required field",
       {{"EMPRESA/RAZAO_SOCIAL", ""}},
       "Informe RAZAO_SOCIAL na seção [EMPRESA] do arquivo da empresa."},
      {"environment", {{"NFE/AMBIENTE", "producao"}}, "Ambiente inválido: producao"},
      {"series", {{"NFE/SERIE", "2"}}, "Série 2: o programa emite a NF-e na série 1."},
      {"tax regime", {{"EMPRESA/CRT", "4"}}, "CRT inválido: 4"},
  };
  const QString antes = empresa();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path ini = arquivo(c.trocas);
    EXPECT_THAT([&] { app::GravaEmpresaIni(database(), programa_.path(), ini); },
                ThrowsMessage<app::EEmpresaIni>(::testing::StartsWith(c.mensagem)));
    EXPECT_EQ(empresa(), antes);
    EXPECT_FALSE(fs::exists(programa_ / "Certificados"));
  }
}

}  // namespace
}  // namespace apptest
