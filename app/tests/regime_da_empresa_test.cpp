// The company's regime after an upgrade from a version that stored the note's regime code: told
// from the company's own notes, or refused for every note and fiscal file until the operator
// confirms it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/data/schema.h"
#include "app/routines/regime_da_empresa.h"
#include "app/tests/database_fixture.h"
#include "app/tests/regime_anterior.h"
#include "testsupport/process.h"

namespace apptest {
namespace {

using app::DocumentoDoRegime;
using testing::AllOf;
using testing::HasSubstr;

class RegimeDaEmpresaTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    database().execute(QStringLiteral(
        "insert into EMPRESA (ID, RAZAO_SOCIAL, UF, CRT, COD_ASSIN, PERFIL_PAFECF) values (2, "
        "'OUTRA EMPRESA', 'SP', 2, 0, 'V')"));
  }

  // The refusal of `documento` of company `empresa`, empty when there is none.
  std::string recusa(int empresa, DocumentoDoRegime documento) {
    return app::recusaPeloRegime(database(), empresa, documento).value_or(QString()).toStdString();
  }

  // CRT and CRT_A_CONFIRMAR of company 1: "1 S".
  QString regime() {
    return scalar(
        QStringLiteral("select CRT || ' ' || coalesce(CRT_A_CONFIRMAR, '-') from "
                       "EMPRESA where ID = 1"));
  }
};

// A stored 1 takes the regime that every note of the company that says one says (the note's 1, 2,
// 3 as the row's 0, 1, 2); without one, or when they disagree, it stays and waits to be confirmed.
// Another stored code, and another company's notes, change nothing; a second start changes
// nothing either.
TEST_F(RegimeDaEmpresaTest, AnUpgradeTellsAStoredOneFromTheCompanysOwnNotes) {
  const struct {
    const char* name;
    int crt;                         // stored before the upgrade
    std::vector<const char*> notas;  // the <CRT> of each note of the company (null: none)
    int empresaDasNotas;
    const char* depois;  // CRT and CRT_A_CONFIRMAR after it
  } cases[] = {
      {"Simples Nacional notes", 1, {"1", "1"}, 1, "0 -"},
      {"notes over the sub-limit", 1, {"2"}, 1, "1 -"},
      {"normal regime notes", 1, {"3"}, 1, "2 -"},
      {"a note without the element beside a Simples Nacional one", 1, {nullptr, "1"}, 1, "0 -"},
      {"no note", 1, {}, 1, "1 S"},
      {"notes that disagree", 1, {"1", "2"}, 1, "1 S"},
      {"a code no company row holds", 1, {"4"}, 1, "1 S"},
      {"only another company's notes", 1, {"1"}, 2, "1 S"},
      {"a stored 0", 0, {}, 1, "0 -"},
      {"a stored 2 with Simples Nacional notes", 2, {"1"}, 1, "2 -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database().execute(QStringLiteral("delete from NFE_XML"));
    database().execute(QStringLiteral("delete from PEDIDO"));
    voltaAntesDoRegimeConfirmado(database());
    database().execute(QStringLiteral("update EMPRESA set CRT = ? where ID = 1"), {c.crt});
    int pedido = 100;
    for (const char* nota : c.notas)
      gravaNotaAntiga(database(), ++pedido, c.empresaDasNotas, nota);
    EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 2);
    EXPECT_EQ(regime(), QString::fromUtf8(c.depois));
    EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 0);
    EXPECT_EQ(regime(), QString::fromUtf8(c.depois));
  }
}

// While company 1's regime waits, its notes and its three fiscal files are refused with a sentence
// that names the setting and both ways to confirm it; company 2 is not held back. Once confirmed,
// only a Simples Nacional company's EFD-Contribuições is refused, over the sub-limit too.
TEST_F(RegimeDaEmpresaTest, ARegimeToConfirmRefusesEveryDocumentUntilConfirmed) {
  database().execute(QStringLiteral("update EMPRESA set CRT = 1, CRT_A_CONFIRMAR = 'S'"));
  const struct {
    DocumentoDoRegime documento;
    const char* inicio;
  } documentos[] = {
      {DocumentoDoRegime::nota, "A nota não foi gerada: "},
      {DocumentoDoRegime::efdIcmsIpi, "A EFD ICMS/IPI não foi gerada: "},
      {DocumentoDoRegime::efdContribuicoes, "A EFD-Contribuições não foi gerada: "},
      {DocumentoDoRegime::sintegra, "O arquivo do Sintegra não foi gerado: "},
  };
  for (const auto& d : documentos) {
    SCOPED_TRACE(d.inicio);
    EXPECT_THAT(recusa(1, d.documento),
                AllOf(testing::StartsWith(d.inicio),
                      HasSubstr("regime tributário da empresa 1 (o CRT do arquivo da empresa, "
                                "gravado hoje como 2 Simples Nacional com excesso de sublimite)"),
                      HasSubstr("emissor-criabanco --pasta PASTA_DO_PROGRAMA --empresa "
                                "ARQUIVO.ini"),
                      HasSubstr("--confirma-regime CRT --id-empresa 1.")));
    EXPECT_EQ(recusa(3, d.documento), "");  // no company 3
  }

  const struct {
    int crtDaNota;  // as confirmed
    const char* guardado;
    bool contribuicoesRecusada;
  } confirmacoes[] = {{1, "0 -", true}, {2, "1 -", true}, {3, "2 -", false}};
  for (const auto& c : confirmacoes) {
    SCOPED_TRACE(c.crtDaNota);
    database().execute(QStringLiteral("update EMPRESA set CRT = 1, CRT_A_CONFIRMAR = 'S'"));
    app::confirmaRegime(database(), 1, c.crtDaNota);
    EXPECT_EQ(regime(), QString::fromUtf8(c.guardado));
    for (const auto& d : documentos) {
      if (c.contribuicoesRecusada && d.documento == DocumentoDoRegime::efdContribuicoes) {
        EXPECT_THAT(recusa(1, d.documento),
                    HasSubstr("as empresas do Simples Nacional não entregam a EFD-Contribuições"));
      } else {
        EXPECT_EQ(recusa(1, d.documento), "") << d.inicio;
      }
    }
  }
  for (const int invalido : {0, 4}) {
    EXPECT_THROW(app::confirmaRegime(database(), 1, invalido), app::ERegimeRecusado);
  }
  EXPECT_THROW(app::confirmaRegime(database(), 3, 1), app::ERegimeRecusado);
}

// emissor-criabanco upgrades a folder's database and confirms the regime it left to confirm:
// "empresa=" and "crt=" lines, exit 0; a code that is no regime or a company that is not there is
// refused (exit 1) with nothing changed.
TEST_F(RegimeDaEmpresaTest, TheDatabaseToolConfirmsTheRegime) {
  voltaAntesDoRegimeConfirmado(database());
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "config.ini",
                         "[DADOS]\nPATH=" + settings().path.toStdString() + "\n");
  const auto confirma = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = {EMISSOR_CREATE_DATABASE_TOOL, "--pasta",
                                          folder.path().string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runTool(arguments, testsupport::kToolTimeOutSeconds);
  };
  const struct {
    const char* name;
    std::vector<std::string> argumentos;
    int exitCode;
    const char* saida;
  } cases[] = {
      {"a company that is not there",
       {"--confirma-regime", "1", "--id-empresa", "9"},
       1,
       "Empresa 9 não encontrada."},
      {"a code that is no regime", {"--confirma-regime", "4"}, 1, "CRT inválido: \"4\""},
      {"the Simples Nacional", {"--confirma-regime", "1"}, 0, "empresa=1\ncrt=1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = confirma(c.argumentos);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
    EXPECT_THAT(run.output, HasSubstr(c.saida));
    if (c.exitCode != 0) {
      EXPECT_EQ(regime(), QStringLiteral("1 S"));  // upgraded, not confirmed
    }
  }
  EXPECT_EQ(regime(), QStringLiteral("0 -"));
}

}  // namespace
}  // namespace apptest
