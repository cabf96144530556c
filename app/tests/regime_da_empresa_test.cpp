// The company's regime after an upgrade from a version that stored the note's regime code: told
// from the company's own notes, or refused for every note and fiscal file until the operator
// confirms it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/data/schema.h"
#include "app/routines/regime_da_empresa.h"
#include "app/tests/database_fixture.h"
#include "app/tests/regime_anterior.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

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

  // The refusal of `documento` of company `empresa` of the program in `pasta`, empty when there is
  // none.
  std::string recusa(int empresa, DocumentoDoRegime documento,
                     const std::filesystem::path& pasta = "/opt/emissor") {
    return app::recusaPeloRegime(database(), empresa, documento, pasta)
        .value_or(QString())
        .toStdString();
  }

  // The upgrade of a database taken back before the regime steps, as an earlier version ran it:
  // up to the first reading of the company's notes, or the second too, and no further. The
  // number of steps it ran.
  int atualizaAtePrimeiraLeitura(bool eSegunda = false) {
    testsupport::TempDir passos;
    std::vector<const char*> nomes = {"530_empresa_regime_a_confirmar.sql",
                                      "531_empresa_regime_pelas_notas.sql"};
    if (eSegunda) nomes.push_back("610_empresa_regime_pelas_proprias_notas.sql");
    for (const char* passo : nomes)
      std::filesystem::copy_file(app::defaultSchemaDir() / passo, passos.path() / passo);
    return app::applySchema(database(), passos.path());
  }

  // CRT and CRT_A_CONFIRMAR of company 1: "1 S".
  QString regime() {
    return scalar(
        QStringLiteral("select CRT || ' ' || coalesce(CRT_A_CONFIRMAR, '-') from "
                       "EMPRESA where ID = 1"));
  }
};

// A stored 1 takes the regime that every note of the company that says one says, when that is a
// 1 or a 3 (the row's 0 or 2): notes of an earlier system, or issued while the row held another
// code. A 2 is what this program wrote for a stored 1 whatever the regime, so it decides nothing.
// Without a deciding note, with a 2, or when they disagree, the regime stays and waits to be
// confirmed. A note counts only when its order is the company's and its key names the company's
// CNPJ as the issuer. Another stored code changes nothing, whatever the notes say; a second start
// changes nothing either. The same whether the upgrade runs every step at once or found the first
// reading of the notes (which took a 2 and another issuer's notes for the regime) already done,
// except where that reading left a code no note of the company's tells: what it read is kept, to
// be confirmed, since it cannot be told from a code the company had.
TEST_F(RegimeDaEmpresaTest, AnUpgradeTellsAStoredOneFromTheCompanysOwnNotes) {
  constexpr const char* kCnpjDaOutra = "44555666000177";
  const struct {
    const char* name;
    int crt;                            // stored before the upgrade
    std::vector<const char*> notas;     // the <CRT> of each note of the company (null: none)
    int empresaDasNotas;                // the company of the notes' orders
    const char* emitente;               // the CNPJ of the notes' keys
    const char* depois;                 // CRT and CRT_A_CONFIRMAR after it
    const char* emDuasVezes = nullptr;  // where an earlier upgrade read the notes, if other
  } cases[] = {
      {"an earlier system's Simples Nacional notes", 1, {"1", "1"}, 1, kCnpjDasNotasAntigas, "0 -"},
      {"normal regime notes", 1, {"3"}, 1, kCnpjDasNotasAntigas, "2 -"},
      {"a note without the element beside a Simples Nacional one",
       1,
       {nullptr, "1"},
       1,
       kCnpjDasNotasAntigas,
       "0 -"},
      {"a note that says 2, as this program wrote for a stored 1",
       1,
       {"2"},
       1,
       kCnpjDasNotasAntigas,
       "1 S"},
      {"Simples Nacional notes beside one that says 2",
       1,
       {"1", "2"},
       1,
       kCnpjDasNotasAntigas,
       "1 S"},
      {"no note", 1, {}, 1, kCnpjDasNotasAntigas, "1 S"},
      {"only notes without the element", 1, {nullptr}, 1, kCnpjDasNotasAntigas, "1 S"},
      {"notes that disagree", 1, {"1", "3"}, 1, kCnpjDasNotasAntigas, "1 S"},
      {"a code no company row holds", 1, {"4"}, 1, kCnpjDasNotasAntigas, "1 S"},
      {"only another company's orders", 1, {"1"}, 2, kCnpjDasNotasAntigas, "1 S"},
      {"the company's orders issued by the other company", 1, {"1"}, 1, kCnpjDaOutra, "1 S", "0 S"},
      {"normal regime notes of the other company", 1, {"3", "3"}, 1, kCnpjDaOutra, "1 S", "2 S"},
      {"a stored 0", 0, {}, 1, kCnpjDasNotasAntigas, "0 -"},
      {"a stored 2 with Simples Nacional notes", 2, {"1"}, 1, kCnpjDasNotasAntigas, "2 -"},
      {"a stored 0 with the other company's Simples Nacional notes",
       0,
       {"1"},
       1,
       kCnpjDaOutra,
       "0 -",
       "0 S"},
      {"a stored 2 with the other company's normal regime notes",
       2,
       {"3", "3"},
       1,
       kCnpjDaOutra,
       "2 -",
       "2 S"},
  };
  database().execute(
      QStringLiteral("update EMPRESA set CNPJ_CPF = '11.222.333/0001-81' where ID = 1"));
  database().execute(
      QStringLiteral("update EMPRESA set CNPJ_CPF = '44.555.666/0001-77' where ID = 2"));
  for (const int leiturasAntes : {0, 1, 2}) {
    const bool emDuasVezes = leiturasAntes > 0;
    SCOPED_TRACE(leiturasAntes == 0   ? "one upgrade"
                 : leiturasAntes == 1 ? "the notes first read by an earlier upgrade"
                                      : "the notes read twice by an earlier upgrade");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      database().execute(QStringLiteral("delete from NFE_XML"));
      database().execute(QStringLiteral("delete from PEDIDO"));
      voltaAntesDoRegimeConfirmado(database());
      database().execute(QStringLiteral("update EMPRESA set CRT = ? where ID = 1"), {c.crt});
      int pedido = 100;
      for (const char* nota : c.notas)
        gravaNotaAntiga(database(), ++pedido, c.empresaDasNotas, nota, c.emitente);
      if (emDuasVezes) {
        EXPECT_EQ(atualizaAtePrimeiraLeitura(leiturasAntes == 2), 1 + leiturasAntes);
        EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 3 - leiturasAntes);
      } else {
        EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 4);
      }
      const QString depois =
          QString::fromUtf8(emDuasVezes && c.emDuasVezes != nullptr ? c.emDuasVezes : c.depois);
      EXPECT_EQ(regime(), depois);
      EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 0);
      EXPECT_EQ(regime(), depois);
    }
  }
}

// A database whose notes were first read by an earlier upgrade: a note issued since, on the row
// that reading left, reads that row back and tells nothing; what the operator set since stays.
TEST_F(RegimeDaEmpresaTest, TheSecondReadingOfTheNotesKeepsWhatCameAfterTheFirst) {
  constexpr const char* kCnpjDaOutra = "44555666000177";
  database().execute(
      QStringLiteral("update EMPRESA set CNPJ_CPF = '11.222.333/0001-81' where ID = 1"));
  const struct {
    const char* name;
    // The <CRT> and issuer of the notes before the first reading.
    std::vector<std::pair<const char*, const char*>> antes;
    const char* entre;  // what the first reading left, CRT and CRT_A_CONFIRMAR
    // What the operator did between the upgrades: the note's code confirmed (0: nothing), and
    // the <CRT> of the company's own note issued then (null: none).
    int confirmado;
    const char* notaDepois;
    const char* depois;
  } cases[] = {
      // Whether the 0 was the company's or read from the other issuer's note cannot be told.
      {"another issuer's Simples Nacional note, then the company's own on the row it left",
       {{"1", kCnpjDaOutra}},
       "0 -",
       0,
       "1",
       "0 S"},
      {"notes that disagree, then the operator's normal regime",
       {{"1", kCnpjDaOutra}, {"1", kCnpjDasNotasAntigas}, {"3", kCnpjDaOutra}},
       "1 S",
       3,
       "3",
       "2 -"},
      {"notes that disagree, still to be confirmed",
       {{"1", kCnpjDaOutra}, {"1", kCnpjDasNotasAntigas}, {"3", kCnpjDaOutra}},
       "1 S",
       0,
       nullptr,
       "0 -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database().execute(QStringLiteral("delete from NFE_XML"));
    database().execute(QStringLiteral("delete from PEDIDO"));
    voltaAntesDoRegimeConfirmado(database());
    database().execute(QStringLiteral("update EMPRESA set CRT = 1 where ID = 1"));
    int pedido = 100;
    for (const auto& [crt, emitente] : c.antes)
      gravaNotaAntiga(database(), ++pedido, 1, crt, emitente);
    database().execute(
        QStringLiteral("update PEDIDO set DATA_EMISSAO_NFE = '2025-03-10 09:00:00'"));
    ASSERT_EQ(atualizaAtePrimeiraLeitura(), 2);
    database().execute(QStringLiteral(
        "update SCHEMA_PASSO set APLICADO_EM = '2025-04-01 08:00:00' where NUMERO = 531"));
    EXPECT_EQ(regime(), QString::fromUtf8(c.entre));
    if (c.confirmado != 0) app::confirmaRegime(database(), 1, c.confirmado);
    if (c.notaDepois != nullptr) {
      gravaNotaAntiga(database(), ++pedido, 1, c.notaDepois);
      database().execute(
          QStringLiteral("update PEDIDO set DATA_EMISSAO_NFE = '2025-04-02 10:30:00' where ID = ?"),
          {pedido});
    }
    EXPECT_EQ(app::applySchema(database(), app::defaultSchemaDir()), 2);
    EXPECT_EQ(regime(), QString::fromUtf8(c.depois));
  }
}

// While company 1's regime waits, its notes and its three fiscal files are refused with a sentence
// that names the setting and both ways to confirm it, each a command of the program's folder;
// company 2 is not held back. Once confirmed, only a Simples Nacional company's EFD-Contribuições
// is refused, over the sub-limit too.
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
                      HasSubstr("o regime tributário da empresa 1 precisa ser confirmado. O "
                                "CRT gravado para ela é 1, que as versões anteriores do programa "
                                "usavam para o Simples Nacional (1 na nota) e esta usa para o "
                                "Simples Nacional com excesso de sublimite (2 na nota), e as "
                                "notas da empresa não dizem com certeza qual é o regime;"),
                      HasSubstr("/opt/emissor/emissor-criabanco --pasta /opt/emissor --empresa "
                                "ARQUIVO.ini;"),
                      testing::EndsWith("confirme-o com /opt/emissor/emissor-criabanco --pasta "
                                        "/opt/emissor --confirma-regime CRT --id-empresa 1")));
    EXPECT_EQ(recusa(3, d.documento), "");  // no company 3
  }
  // A 0 or a 2 to confirm is said to be what it is, and what may be wrong with it.
  const struct {
    int crt;
    const char* gravado;
  } outros[] = {{0, "o de 1 Simples Nacional na nota"}, {2, "o de 3 regime normal na nota"}};
  for (const auto& o : outros) {
    SCOPED_TRACE(o.crt);
    database().execute(QStringLiteral("update EMPRESA set CRT = ? where ID = 1"), {o.crt});
    const std::string texto = recusa(1, DocumentoDoRegime::nota);
    EXPECT_THAT(texto, HasSubstr(std::string("precisa ser confirmado. O CRT gravado para ela é ") +
                                 o.gravado +
                                 ", mas uma atualização do banco de dados pode tê-lo tirado de "
                                 "notas guardadas com os pedidos da empresa que não foram "
                                 "emitidas por ela, e não se sabe se é o que a empresa tinha;"));
    EXPECT_THAT(texto, testing::Not(HasSubstr("excesso de sublimite (2")));
  }
  database().execute(QStringLiteral("update EMPRESA set CRT = 1 where ID = 1"));
  // Another company is not written from the company file; a folder the shell would split is
  // quoted.
  database().execute(QStringLiteral("update EMPRESA set CRT_A_CONFIRMAR = 'S' where ID = 2"));
  const std::string outra = recusa(2, DocumentoDoRegime::nota, "/lojas/Loja d'Oeste/");
  EXPECT_THAT(outra, testing::EndsWith("'/lojas/Loja d'\\''Oeste/emissor-criabanco' --pasta "
                                       "'/lojas/Loja d'\\''Oeste' --confirma-regime CRT "
                                       "--id-empresa 2"));
  EXPECT_THAT(outra, testing::Not(HasSubstr("ARQUIVO.ini")));
  database().execute(QStringLiteral("update EMPRESA set CRT_A_CONFIRMAR = null where ID = 2"));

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
// refused (exit 1) with nothing changed, and so is --id-empresa without --confirma-regime. The
// command a refusal prints runs as printed, from a folder the shell would split.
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

  const QString contatos = scalar(QStringLiteral("select count(*) from CONTATO"));
  const std::string novoBanco = (folder / "novo.fdb").string();
  const std::vector<std::vector<std::string>> semConfirmacao = {
      {EMISSOR_CREATE_DATABASE_TOOL, "--pasta", folder.path().string(), "--demonstracao",
       "--id-empresa", "2"},
      {EMISSOR_CREATE_DATABASE_TOOL, "--pasta", folder.path().string(), "--id-empresa", "2"},
      {EMISSOR_CREATE_DATABASE_TOOL, "--criar", novoBanco, "--id-empresa", "2"},
  };
  for (const auto& argumentos : semConfirmacao) {
    SCOPED_TRACE(argumentos[3]);
    const auto run = runTool(argumentos, testsupport::kToolTimeOutSeconds);
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_EQ(run.output,
              "A opção --id-empresa 2 só vale com --confirma-regime CRT (1 Simples Nacional, 2 "
              "Simples Nacional com excesso de sublimite, 3 regime normal) ou com --empresa "
              "ARQUIVO.ini; nada foi feito.\n");
  }
  EXPECT_FALSE(std::filesystem::exists(novoBanco));
  EXPECT_EQ(scalar(QStringLiteral("select count(*) from CONTATO")), contatos);

  const std::filesystem::path loja = folder / "Loja d'Oeste";
  std::filesystem::create_directories(loja);
  std::filesystem::copy_file(folder / "config.ini", loja / "config.ini");
  std::filesystem::create_symlink(EMISSOR_CREATE_DATABASE_TOOL, loja / "emissor-criabanco");
  database().execute(QStringLiteral("update EMPRESA set CRT = 1, CRT_A_CONFIRMAR = 'S'"));
  const std::string texto = recusa(1, DocumentoDoRegime::nota, loja);
  const std::string comeco = "confirme-o com ";
  ASSERT_NE(texto.find(comeco), std::string::npos) << texto;
  std::string comando = texto.substr(texto.find(comeco) + comeco.size());
  const std::string crt = "--confirma-regime CRT ";
  ASSERT_NE(comando.find(crt), std::string::npos) << comando;
  comando.replace(comando.find(crt), crt.size(), "--confirma-regime 3 ");
  const auto run = runTool({"sh", "-c", comando}, testsupport::kToolTimeOutSeconds);
  EXPECT_EQ(run.exitCode, 0) << comando << "\n" << run.output << run.errors;
  EXPECT_EQ(regime(), QStringLiteral("2 -"));
}

}  // namespace
}  // namespace apptest

// The note's regime of the company row's code, as the note, its checks before the number, the
// item's taxes and the EFD read it: a row without a code, or with one no version wrote, is the
// normal regime everywhere (one of those places took an empty code for the Simples Nacional).
TEST(RegimeDaNota, EachRowCodeGivesTheNotesRegime) {
  const struct {
    const char* codigo;
    fiscal::TpcnCRT regime;
  } casos[] = {{"0", fiscal::crtSimplesNacional}, {"1", fiscal::crtSimplesExcessoReceita},
               {"2", fiscal::crtRegimeNormal},    {" 0 ", fiscal::crtSimplesNacional},
               {"", fiscal::crtRegimeNormal},     {"3", fiscal::crtRegimeNormal},
               {"-1", fiscal::crtRegimeNormal},   {"x", fiscal::crtRegimeNormal}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(app::regimeDaNota(QString::fromLatin1(c.codigo)), c.regime);
  }
}
