// The company's data from an INI file: every field checked before anything is written, the
// certificate opened with its password and carrying the company's CNPJ, copied into the store
// beside the program and named by its serial number in the configuration.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/startup/empresa_ini.h"

#include "app/data/schema.h"
#include "app/routines/incidencia_pis_cofins.h"
#include "app/tests/database_fixture.h"
#include "fiscal/base/files/ini_store.h"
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
    // The program holds the incidence of PIS and COFINS already: a file of the normal regime
    // may leave it out.
    app::gravaIncidencia(programa_.path(), app::IncidenciaPisCofins::naoCumulativa);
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
        {"CONTADOR",
         {{"NOME", "ANA CONTADORA"},
          {"CPF", "111.444.777-35"},
          {"CRC", "1SP000001/O-5"},
          {"CNPJ", "11.444.777/0001-61"},
          {"ENDERECO", "RUA DOS CONTADORES"},
          {"NUMERO", "10"},
          {"COMPLEMENTO", "SALA 2"},
          {"BAIRRO", "CENTRO"},
          {"CEP", "01001-000"},
          {"TELEFONE", "(11) 3333-5555"},
          {"EMAIL", "contador@exemplo.com.br"},
          {"COD_MUNICIPIO", "3550308"}}},
    };
    for (const auto& [chave, valor] : trocas) {
      const auto barra = chave.find('/');
      if (barra == std::string::npos) {
        secoes.erase(chave);  // "SECAO" alone: the section left out
        continue;
      }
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

  // The company's accountant as record 0100 reads it, and how many accountants there are.
  QString contador() {
    return scalar(QStringLiteral(
        "select c.ID || '|' || c.CONTABILIDADE || '|' || c.CONTADOR || '|' || c.CPF_CONTADOR || "
        "'|' || c.CRC_CONTADOR || '|' || c.CNPJ || '|' || c.ENDERECO || '|' || c.END_NUM || '|' "
        "|| c.END_COMPL || '|' || c.BAIRRO || '|' || c.CIDADE || '|' || c.UF || '|' || c.CEP || "
        "'|' || c.COD_MUNICIPIO || '|' || c.FONE || '|' || c.EMAIL || '|' || (select count(*) "
        "from CONTADOR) from EMPRESA e join CONTADOR c on c.ID = e.IDCONTADOR where e.ID = 1"));
  }

  testsupport::TempDir programa_;
  testsupport::TempDir arquivos_;
};

TEST_F(EmpresaIniTest, AGoodFileWritesTheCompanyAndItsCertificate) {
  // A share of the difference of rates an earlier version kept, other than the law's.
  database().execute(
      QStringLiteral("update CONFIG set PERC_PATIILHA_DIFAL = 60 where ID_EMPRESA = 1"));
  app::GravaEmpresaIni(database(), programa_.path(), arquivo());
  EXPECT_EQ(scalar(QStringLiteral("select coalesce(cast(PERC_PATIILHA_DIFAL as varchar(10)), "
                                  "'vazio') from CONFIG where ID_EMPRESA = 1")),
            QStringLiteral("vazio"));
  EXPECT_EQ(empresa(), QStringLiteral("11222333000181|110042490114|EMPRESA EMITENTE LTDA|"
                                      "CAMPINAS|3509502|13010000|2|%1|1|3")
                           .arg(QString::fromUtf8(dfetest::kValidSerial)));
  EXPECT_EQ(testsupport::readFile(programa_ / "Certificados/11222333000181.pfx"),
            testsupport::readFile(dfetest::certificates().validPfx));
  EXPECT_EQ(contador(), QStringLiteral("1|ANA CONTADORA|ANA CONTADORA|11144477735|1SP000001/O-5|"
                                       "11444777000161|RUA DOS CONTADORES|10|SALA 2|CENTRO|"
                                       "SÃO PAULO|SP|01001000|3550308|1133335555|"
                                       "contador@exemplo.com.br|1"));
}

// A branch is a company of its own, of the head office's CNPJ root: written under its number with
// company 1's configuration (the head office's stays as it was), and it may sign with the head
// office's certificate, as the authority takes one of the root. Its accountant is a row of its
// own, so a file of one establishment never changes the other's.
TEST_F(EmpresaIniTest, ABranchIsACompanyOfItsOwnSignedWithTheHeadOfficesCertificate) {
  app::GravaEmpresaIni(database(), programa_.path(), arquivo());
  database().execute(QStringLiteral("update CONFIG set FORMAPAG_PADRAO = 2 where ID_EMPRESA = 1"));
  const QString matriz = empresa();
  app::GravaEmpresaIni(database(), programa_.path(),
                       arquivo({{"EMPRESA/CNPJ", "11.222.333/0002-62"},
                                {"EMPRESA/IE", "244.132.084.003"},
                                {"EMPRESA/RAZAO_SOCIAL", "EMPRESA EMITENTE LTDA FILIAL"}}),
                       2);
  EXPECT_EQ(empresa(), matriz);
  EXPECT_EQ(scalar(QStringLiteral(
                "select e.CNPJ_CPF || '|' || e.INSCRICAO_RG || '|' || e.RAZAO_SOCIAL || '|' || "
                "c.NFE_SERIE_CERTF || '|' || c.FORMAPAG_PADRAO || '|' || e.IDCONTADOR from "
                "EMPRESA e join CONFIG c on c.ID_EMPRESA = e.ID where e.ID = 2")),
            QStringLiteral("11222333000262|244132084003|EMPRESA EMITENTE LTDA FILIAL|%1|2|2")
                .arg(QString::fromUtf8(dfetest::kValidSerial)));
  EXPECT_TRUE(fs::exists(programa_ / "Certificados/11222333000262.pfx"));
}

// The company file writes one row per establishment: a CNPJ another company holds is refused,
// naming that company, the option that writes it again and how a branch is written, with nothing
// written; the company itself is written again under its CNPJ.
TEST_F(EmpresaIniTest, ACnpjAnotherCompanyHoldsIsRefused) {
  app::GravaEmpresaIni(database(), programa_.path(), arquivo());
  const QString matriz = empresa();
  EXPECT_THAT(
      [&] { app::GravaEmpresaIni(database(), programa_.path(), arquivo(), 2); },
      ThrowsMessage<app::EEmpresaIni>(
          "O CNPJ 11.222.333/0001-81 já é o da empresa 1 (EMPRESA EMITENTE LTDA): cada "
          "estabelecimento é uma empresa só no programa, e nada foi gravado. Para gravar de novo "
          "os dados da empresa 1, use --id-empresa 1. Uma filial tem o CNPJ dela (a raiz "
          "11.222.333 com o número do estabelecimento, como /0002): informe-o em CNPJ na seção "
          "[EMPRESA] do arquivo da filial e grave-o com emissor-criabanco --pasta PASTA --empresa "
          "ARQUIVO.ini --id-empresa N (N um número de empresa que ainda não existe)."));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from EMPRESA")), QStringLiteral("1"));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONFIG")), QStringLiteral("1"));

  app::GravaEmpresaIni(database(), programa_.path(),
                       arquivo({{"EMPRESA/TELEFONE", "(19) 3333-5555"}}));
  EXPECT_EQ(scalar(QStringLiteral("select TELEFONE from EMPRESA where ID = 1")),
            QStringLiteral("1933335555"));
  EXPECT_EQ(empresa(), matriz);
}

// The file's CRT is the note's code; the company row keeps the regime as the notes read it, so a
// Simples Nacional shop issues its notes with CSOSN. A regime an upgrade left to be confirmed is
// confirmed by the file.
TEST_F(EmpresaIniTest, TheTaxRegimeIsStoredAsTheNotesReadIt) {
  const struct {
    const char* arquivo;
    int empresa;
  } casos[] = {{"1", 0}, {"2", 1}, {"3", 2}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.arquivo);
    database().execute(QStringLiteral("update EMPRESA set CRT_A_CONFIRMAR = 'S' where ID = 1"));
    app::GravaEmpresaIni(database(), programa_.path(), arquivo({{"EMPRESA/CRT", caso.arquivo}}));
    EXPECT_EQ(
        scalar(QStringLiteral("select trim(CRT || coalesce(CRT_A_CONFIRMAR, '')) from EMPRESA "
                              "where ID = 1")),
        QString::number(caso.empresa));
  }
}

// A company row written from the file before kept the normal regime as 3: the upgrade gives it the
// row's own code and leaves the codes the row can hold.
TEST_F(EmpresaIniTest, TheUpgradeGivesAnOldNormalRegimeTheRowsCode) {
  const struct {
    int antes;
    int depois;
  } casos[] = {{3, 2}, {2, 2}, {1, 1}, {0, 0}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.antes);
    database().execute(QStringLiteral("update EMPRESA set CRT = ? where ID = 1"), {caso.antes});
    database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = 499"));
    app::applySchema(database(), app::defaultSchemaDir());
    EXPECT_EQ(scalar(QStringLiteral("select CRT from EMPRESA where ID = 1")),
              QString::number(caso.depois));
  }
}

// The company's accountant is the one row it names: a later file changes that row, a file
// without the section leaves it, and a company naming none gets a row after those written by
// hand.
TEST_F(EmpresaIniTest, TheAccountantIsTheRowTheCompanyNames) {
  database().execute(
      QStringLiteral("insert into CONTADOR (ID, CONTABILIDADE) values (7, 'DE OUTRA EMPRESA')"));
  app::GravaEmpresaIni(database(), programa_.path(), arquivo());
  EXPECT_THAT(contador().toStdString(), ::testing::StartsWith("8|ANA CONTADORA|"));
  EXPECT_THAT(contador().toStdString(), ::testing::EndsWith("|2"));

  app::GravaEmpresaIni(database(), programa_.path(),
                       arquivo({{"CONTADOR/NOME", "BRUNO CONTADOR"}, {"CONTADOR/CNPJ", ""}}));
  EXPECT_THAT(contador().toStdString(), ::testing::StartsWith("8|BRUNO CONTADOR|BRUNO CONTADOR|"
                                                              "11144477735|1SP000001/O-5||"));
  EXPECT_THAT(contador().toStdString(), ::testing::EndsWith("|2"));

  const QString antes = contador();
  app::GravaEmpresaIni(database(), programa_.path(), arquivo({{"CONTADOR", ""}}));
  EXPECT_EQ(contador(), antes);
  EXPECT_EQ(scalar(QStringLiteral("select CONTABILIDADE from CONTADOR where ID = 7")),
            QStringLiteral("DE OUTRA EMPRESA"));
}

// A Simples Nacional company's ICMS credit rate is of a month: the file records both (the first
// day of the month), and a file without them leaves those recorded.
TEST_F(EmpresaIniTest, TheSimplesNacionalCreditRateIsRecordedWithItsMonth) {
  const auto credito = [this] {
    return scalar(QStringLiteral(
        "select coalesce(cast(ALIQ_CREDITO_SN as numeric(9, 4)) || ' ' || MES_CREDITO_SN, '-') "
        "from EMPRESA where ID = 1"));
  };
  const struct {
    const char* nome;
    std::map<std::string, std::string> trocas;
    const char* gravado;
  } casos[] = {
      {"a rate with a comma",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", "2,56"},
        {"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "2.5600 2026-03-01"},
      {"the next month's, with a point",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", " 3.1 "},
        {"EMPRESA/MES_CREDITO_SN", "04/2026"}},
       "3.1000 2026-04-01"},
      {"neither key", {{"EMPRESA/CRT", "1"}}, "3.1000 2026-04-01"},
      {"both empty",
       {{"EMPRESA/ALIQ_CREDITO_SN", ""}, {"EMPRESA/MES_CREDITO_SN", ""}},
       "3.1000 2026-04-01"},
      {"none granted",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", "0"},
        {"EMPRESA/MES_CREDITO_SN", "12/2026"}},
       "0.0000 2026-12-01"},
      {"four decimals, the note's",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", "2,5678"},
        {"EMPRESA/MES_CREDITO_SN", "12/2099"}},
       "2.5678 2099-12-01"},
  };
  EXPECT_EQ(credito(), QStringLiteral("-"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    app::GravaEmpresaIni(database(), programa_.path(), arquivo(c.trocas));
    EXPECT_EQ(credito(), QString::fromUtf8(c.gravado));
  }
}

// The incidence of PIS and COFINS of a company of the normal regime is asked by its file: written
// into the program's config.ini with the other settings kept; a file without it is refused while
// the program holds none the operator gave (no file, or the INCIDENCIA=0 an earlier first start
// wrote), and leaves the one given before.
TEST_F(EmpresaIniTest, TheNormalRegimesIncidenceOfPisAndCofinsIsAskedByItsFile) {
  const struct {
    const char* nome;
    const char* configAntes;  // nullptr: no config.ini
    const char* chave;        // INCIDENCIA_PIS_COFINS of the file; nullptr: left out
    std::optional<app::IncidenciaPisCofins> depois;  // nothing: the file is refused
  } casos[] = {
      {"no config.ini, no key", nullptr, nullptr, std::nullopt},
      {"an earlier first start's 0, no key", "[DADOS]\nPATH=x\n[REGIME_APURACAO]\nINCIDENCIA=0\n",
       nullptr, std::nullopt},
      {"the operator's 1 of an earlier version, no key",
       "[DADOS]\nPATH=x\n[REGIME_APURACAO]\nINCIDENCIA=1\n", nullptr,
       app::IncidenciaPisCofins::cumulativa},
      {"an earlier first start's 0, the key 1",
       "[DADOS]\nPATH=x\n[REGIME_APURACAO]\nINCIDENCIA=0\n", "1",
       app::IncidenciaPisCofins::cumulativa},
      {"no config.ini, the key 0", nullptr, "0", app::IncidenciaPisCofins::naoCumulativa},
      {"the key 2", "[DADOS]\nPATH=x\n", "2", app::IncidenciaPisCofins::ambas},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    testsupport::TempDir programa;
    if (c.configAntes != nullptr) testsupport::writeFile(programa / "config.ini", c.configAntes);
    const fs::path ini = arquivo(
        c.chave == nullptr
            ? std::map<std::string, std::string>{}
            : std::map<std::string, std::string>{{"EMPRESA/INCIDENCIA_PIS_COFINS", c.chave}});
    const QString antes = empresa();
    if (!c.depois) {
      EXPECT_THAT([&] { app::GravaEmpresaIni(database(), programa.path(), ini); },
                  ThrowsMessage<app::EEmpresaIni>(::testing::StartsWith(
                      "Informe INCIDENCIA_PIS_COFINS na seção [EMPRESA] do arquivo da empresa: a "
                      "incidência do PIS e da COFINS da empresa do regime normal (0 não "
                      "cumulativa, do lucro real; 1 cumulativa, do lucro presumido; 2 as duas)")));
      EXPECT_EQ(empresa(), antes);
      EXPECT_FALSE(fs::exists(programa / "Certificados"));
      EXPECT_EQ(app::incidenciaInformada(programa.path()), std::nullopt);
      continue;
    }
    app::GravaEmpresaIni(database(), programa.path(), ini);
    EXPECT_EQ(app::incidenciaInformada(programa.path()), c.depois);
    if (c.configAntes != nullptr) {
      EXPECT_EQ(fiscal::IniStore::fromFile(programa / "config.ini").readString("DADOS", "PATH", ""),
                "x");
    }
  }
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
      {"accountant's CPF check digits",
       {{"CONTADOR/CPF", "111.444.777-36"}},
       "CPF do contador 111.444.777-36: "},
      {"accountant's office CNPJ check digits",
       {{"CONTADOR/CNPJ", "11.444.777/0001-62"}},
       "CNPJ do escritório do contador 11.444.777/0001-62: "},
      {"accountant without a name",
       {{"CONTADOR/NOME", " "}},
       "Informe NOME na seção [CONTADOR] do arquivo da empresa."},
      {"accountant without a registration",
       {{"CONTADOR/CRC", ""}},
       "Informe CRC na seção [CONTADOR] do arquivo da empresa."},
      {"accountant's name wider than its column",
       {{"CONTADOR/NOME", std::string(51, 'A')}},
       "NOME da seção [CONTADOR] tem 51 caracteres: "},
      {"accountant's address wider than its column",
       {{"CONTADOR/ENDERECO", "AVENIDA DOS CONTADORES DO BRASIL"}},
       "ENDERECO da seção [CONTADOR] tem 32 caracteres: \"AVENIDA DOS CONTADORES DO BRASIL\". "
       "Cabem 30."},
      {"accountant's municipality not in the table",
       {{"CONTADOR/COD_MUNICIPIO", "3599999"}},
       "O código do município 3599999 não está na tabela do IBGE."},
      {"accountant's postal code",
       {{"CONTADOR/CEP", "0100-100"}},
       "CEP do contador inválido: 0100-100"},
      {"accountant's telephone",
       {{"CONTADOR/TELEFONE", "(11) 3333-5555 ramal 21"}},
       "Telefone do contador inválido: (11) 3333-5555 ramal 21"},
      {"accountant's e-mail",
       {{"CONTADOR/EMAIL", "contador.exemplo.com.br"}},
       "E-mail do contador inválido: contador.exemplo.com.br"},
      {"Simples Nacional credit rate above 100",
       {{"EMPRESA/ALIQ_CREDITO_SN", "101"}, {"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "Alíquota de crédito do ICMS (Simples Nacional): informe um percentual de 0 a 100 (foi "
       "informado 101,00). (chave ALIQ_CREDITO_SN da seção [EMPRESA])"},
      {"Simples Nacional credit rate negative",
       {{"EMPRESA/ALIQ_CREDITO_SN", "-1,5"}, {"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "Alíquota de crédito do ICMS (Simples Nacional): informe um percentual de 0 a 100 (foi "
       "informado -1,50)."},
      {"Simples Nacional credit rate not a number",
       {{"EMPRESA/ALIQ_CREDITO_SN", "2,5%"}, {"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "Alíquota de crédito do ICMS (Simples Nacional): \"2,5%\" não é um número."},
      {"Simples Nacional credit month 13",
       {{"EMPRESA/ALIQ_CREDITO_SN", "2,56"}, {"EMPRESA/MES_CREDITO_SN", "13/2026"}},
       "Mês da alíquota de crédito: \"13/2026\" não é um mês válido; informe mês e ano como "
       "MM/AAAA (por exemplo 03/2026). (chave MES_CREDITO_SN da seção [EMPRESA])"},
      {"Simples Nacional credit month without its year",
       {{"EMPRESA/ALIQ_CREDITO_SN", "2,56"}, {"EMPRESA/MES_CREDITO_SN", "03/26"}},
       "Mês da alíquota de crédito: \"03/26\" não é um mês válido"},
      {"Simples Nacional credit rate with more decimals than the note's",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", "2,567891"},
        {"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "Alíquota de crédito do ICMS (Simples Nacional): \"2,567891\" tem mais casas decimais do "
       "que a nota leva; informe a alíquota com até 4 casas decimais (por exemplo 2,5678). (chave "
       "ALIQ_CREDITO_SN da seção [EMPRESA])"},
      {"Simples Nacional credit rate of five decimals in an exponent",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", "2.5e-5"},
        {"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "Alíquota de crédito do ICMS (Simples Nacional): \"2.5e-5\" tem mais casas decimais"},
      {"Simples Nacional credit month past the note's years",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", "2,56"},
        {"EMPRESA/MES_CREDITO_SN", "03/9999"}},
       "Mês da alíquota de crédito: 03/9999 está fora das datas de uma NF-e; informe um mês de "
       "01/2000 a 12/2099. (chave MES_CREDITO_SN da seção [EMPRESA])"},
      {"Simples Nacional credit month before the note's years",
       {{"EMPRESA/CRT", "1"},
        {"EMPRESA/ALIQ_CREDITO_SN", "2,56"},
        {"EMPRESA/MES_CREDITO_SN", "12/1999"}},
       "Mês da alíquota de crédito: 12/1999 está fora das datas de uma NF-e"},
      {"Simples Nacional credit rate for a company of the normal regime",
       {{"EMPRESA/CRT", "3"},
        {"EMPRESA/ALIQ_CREDITO_SN", "2,56"},
        {"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "Alíquota de crédito do ICMS (Simples Nacional): a empresa é do regime normal (CRT 3), e "
       "só uma empresa do Simples Nacional dá ao comprador o crédito do ICMS. Deixe a alíquota e "
       "o mês em branco, ou corrija o CRT"},
      {"an incidence of PIS and COFINS for a Simples Nacional company",
       {{"EMPRESA/CRT", "1"}, {"EMPRESA/INCIDENCIA_PIS_COFINS", "1"}},
       "INCIDENCIA_PIS_COFINS da seção [EMPRESA]: a empresa é do Simples Nacional (CRT 1)"},
      {"an incidence of PIS and COFINS that is none",
       {{"EMPRESA/INCIDENCIA_PIS_COFINS", "3"}},
       "INCIDENCIA_PIS_COFINS da seção [EMPRESA] inválida: 3 (0 não cumulativa"},
      {"Simples Nacional credit rate without its month",
       {{"EMPRESA/ALIQ_CREDITO_SN", "2,56"}},
       "Informe o Mês da alíquota de crédito (MM/AAAA) a que a alíquota se refere."},
      {"Simples Nacional credit month without its rate",
       {{"EMPRESA/MES_CREDITO_SN", "03/2026"}},
       "Informe a Alíquota de crédito do ICMS (Simples Nacional) do mês 03/2026."},
  };
  const QString antes = empresa();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const fs::path ini = arquivo(c.trocas);
    EXPECT_THAT([&] { app::GravaEmpresaIni(database(), programa_.path(), ini); },
                ThrowsMessage<app::EEmpresaIni>(::testing::StartsWith(c.mensagem)));
    EXPECT_EQ(empresa(), antes);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTADOR")), QStringLiteral("0"));
    EXPECT_FALSE(fs::exists(programa_ / "Certificados"));
  }
}

}  // namespace
}  // namespace apptest
