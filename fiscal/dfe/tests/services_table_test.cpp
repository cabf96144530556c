/*
 * Checks how the component turns a model, state, environment, service and version into a
 * web-service address, and how it finds schema files and saves XML. Lookups run against the
 * built-in table, reached by naming an ini file that does not exist, or against the small table in
 * kTable, written to a temporary folder. Each test has a component of its own, which matters
 * because a component keeps the table it has read. The last tests put schemas and saved documents
 * in temporary folders and look at file names, contents and error messages, so a change of wording
 * in the component fails here too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/dfe/fiscal_dfe.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The NF-e component as far as the services table is concerned.
class NFeComponent : public TFiscalDFe {
 public:
  // Criar() is called from this body, not from the base constructor, because virtual calls reach
  // the overrides of this class only once the base part is built.
  NFeComponent() : TFiscalDFe(false) { Criar(); }
  // The cast rests on CriarConfiguracoes below making this very type; change both together.
  TConfiguracoesNFe& Config() { return static_cast<TConfiguracoesNFe&>(Configuracoes()); }
  // Only the status service gets a schema name, and only after a test has filled schemaStatus, so
  // the other lookups here name no schema.
  std::string NomeSchemaDoServico(std::string_view nomeServico) const override {
    return nomeServico == "NfeStatusServico" ? schemaStatus : std::string();
  }
  std::string schemaStatus;

 protected:
  std::unique_ptr<TConfiguracoes> CriarConfiguracoes() override {
    return std::make_unique<TConfiguracoesNFe>(this);
  }
};

TEST(ServicesTable, BuiltInTableResolvesStatesAsTheAuthoritiesPublishThem) {
  NFeComponent component;
  component.Config().Arquivos().SetIniServicos("/nonexistent/FiscalNFeServicos.ini");
  const struct {
    const char* model;
    const char* uf;
    TpcnTipoAmbiente environment;
    const char* service;
    double version;
    const char* url;
    double versionFound;
  } cases[] = {
      {"NFe", "SP", taProducao, "NfeStatusServico", 4.00,
       "https://nfe.fazenda.sp.gov.br/ws/nfestatusservico4.asmx", 4.00},
      {"NFe", "SP", taHomologacao, "NfeAutorizacao", 4.00,
       "https://homologacao.nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx", 4.00},
      {"NFe", "AM", taHomologacao, "NfeStatusServico", 4.00,
       "https://homnfe.sefaz.am.gov.br/services2/services/NfeStatusServico4", 4.00},
      // States served by the shared authorizers.
      {"NFe", "AL", taProducao, "NfeStatusServico", 4.00,
       "https://nfe.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx", 4.00},
      {"NFe", "SC", taHomologacao, "NfeConsultaCadastro", 4.00,
       "https://cad-homologacao.svrs.rs.gov.br/ws/cadconsultacadastro/cadconsultacadastro4.asmx",
       2.00},
      {"NFe", "MA", taProducao, "NfeStatusServico", 4.00,
       "https://www.sefazvirtual.fazenda.gov.br/NFeStatusServico4/NFeStatusServico4.asmx", 4.00},
      {"NFe", "AN", taProducao, "RecepcaoEvento", 4.00,
       "https://www.nfe.fazenda.gov.br/NFeRecepcaoEvento4/NFeRecepcaoEvento4.asmx", 1.00},
      {"NFe", "SVC-AN", taHomologacao, "NfeStatusServico", 4.00,
       "https://hom.sefazvirtual.fazenda.gov.br/NFeStatusServico4/NFeStatusServico4.asmx", 4.00},
      {"NFCe", "BA", taProducao, "NfeStatusServico", 4.00,
       "https://nfce.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx", 4.00},
      {"NFCe", "AC", taProducao, "URL-ConsultaNFCe", 0, "www.sefaznet.ac.gov.br/nfce/consulta", 0},
      {"NFCe", "AC", taProducao, "URL-QRCode", 2.00, "http://www.sefaznet.ac.gov.br/nfce/qrcode",
       2.00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.uf + " " + c.service);
    // The version goes in as the one asked for and comes back as the one found. SC asks
    // NfeConsultaCadastro for 4.00 and gets 2.00, the version of the table's key, even though the
    // address itself ends in 4.
    double version = c.version;
    std::string url;
    component.LerServicoDeParams(c.model, c.uf, c.environment, c.service, version, url);
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(version, c.versionFound);
  }
}

// Samples nine states and compares the host alone, so each row says only which authority serves
// the state.
TEST(ServicesTable, EveryStateReachesItsAuthorizersStatusService) {
  NFeComponent component;
  component.Config().Arquivos().SetIniServicos("/nonexistent/FiscalNFeServicos.ini");
  const struct {
    const char* uf;
    const char* host;
  } cases[] = {
      {"AC", "nfe.svrs.rs.gov.br"},  {"BA", "nfe.sefaz.ba.gov.br"},   {"CE", "nfe.svrs.rs.gov.br"},
      {"ES", "nfe.svrs.rs.gov.br"},  {"MG", "nfe.fazenda.mg.gov.br"}, {"PA", "nfe.svrs.rs.gov.br"},
      {"PE", "nfe.sefaz.pe.gov.br"}, {"RS", "nfe.sefazrs.rs.gov.br"}, {"TO", "nfe.svrs.rs.gov.br"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uf);
    EXPECT_THAT(component.LerURLDeParams("NFe", c.uf, taProducao, "NfeStatusServico", 4.00),
                HasSubstr(c.host));
  }
}

// The fallback between versions goes downwards only. A request older than the entries kept finds
// nothing, and the lookup must throw rather than return an empty address. The message gives the
// version with two decimals and names the state asked for, not the authorizer that serves it.
TEST(ServicesTable, RetiredLayoutVersionsAreReportedNotAnsweredEmpty) {
  NFeComponent component;
  component.Config().Arquivos().SetIniServicos("/nonexistent/FiscalNFeServicos.ini");
  const struct {
    const char* uf;
    TpcnTipoAmbiente environment;
    const char* service;
    double version;
    const char* message;
  } cases[] = {
      {"SP", taProducao, "NfeStatusServico", 3.10,
       "Serviço NfeStatusServico versão 3.10 não disponível para SP/produção"},
      // Through the shared authorizer, still named by the state asked for.
      {"AL", taHomologacao, "NfeConsultaProtocolo", 3.10,
       "Serviço NfeConsultaProtocolo versão 3.10 não disponível para AL/homologação"},
      {"MG", taProducao, "NfeRecepcao", 2.00,
       "Serviço NfeRecepcao versão 2.00 não disponível para MG/produção"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_THAT([&] { component.LerURLDeParams("NFe", c.uf, c.environment, c.service, c.version); },
                ThrowsMessage<EFiscalDFeException>(std::string(c.message)));
  }
  // The services the table keeps in an older version still answer.
  EXPECT_EQ(component.LerURLDeParams("NFe", "SP", taProducao, "NfeConsultaCadastro", 3.10),
            "https://nfe.fazenda.sp.gov.br/ws/cadconsultacadastro4.asmx");
}

// XX holds the real entries, with versions written as "2.0" and "4.00" and one key without a
// version. YY redirects to XX, LA and LB redirect to each other, ZZ points at a section that does
// not exist, and WW exists but lacks the status service. The tests below depend on each of these,
// so a change here has to be checked against all of them.
constexpr const char* kTable = R"(; tabela de teste
[NFe_XX_P]
NfeConsultaCadastro_2.0=https://x/cad2
NfeConsultaCadastro_4.00=https://x/cad4
NfeStatusServico=https://x/status-sem-versao
NfeStatusServico_3.10=https://x/status310
WSDL=WSDL_XX
SoapAction=SOAP_XX
[WSDL_XX]
NfeStatusServico_3.10=http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2
[SOAP_XX]
NfeStatusServico_3.10=http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2/nfeStatusServicoNF2
[NFe_YY_P]
Usar=NFe_XX_P
[NFe_LA_P]
Usar=NFe_LB_P
[NFe_LB_P]
Usar=NFe_LA_P
[NFe_ZZ_P]
Usar=NFe_NADA_P
[NFe_WW_P]
NfeAutorizacao_4.00=https://x/aut
)";

TEST(ServicesTable, FileBesideTheProgramReplacesTheBuiltInTable) {
  NFeComponent component;
  // The default path is checked before it is replaced: the ini file is looked for in the program's
  // own folder.
  EXPECT_EQ(component.Config().Arquivos().IniServicos(), ExeFolder() + "FiscalNFeServicos.ini");
  testsupport::TempDir folder;
  testsupport::writeFile(folder / "FiscalNFeServicos.ini", kTable);
  component.Config().Arquivos().SetIniServicos((folder / "FiscalNFeServicos.ini").string());
  EXPECT_EQ(component.LerURLDeParams("NFe", "XX", taProducao, "NfeStatusServico", 3.10),
            "https://x/status310");
  // SP is in the built-in table but not in this file, so the error shows that the file replaces
  // the table whole and is not merged with it.
  EXPECT_THAT([&] { component.LerURLDeParams("NFe", "SP", taProducao, "NfeStatusServico", 4); },
              ThrowsMessage<EFiscalDFeException>(
                  R"(Sessão "NFe_SP_P", não encontrada no arquivo "FiscalNFeServicos")"));
}

// googletest builds a new fixture for each test, so each one starts with the file freshly written
// and a component that has not read it yet.
class ServicesLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::writeFile(folder / "servicos.ini", kTable);
    component.Config().Arquivos().SetIniServicos((folder / "servicos.ini").string());
  }
  testsupport::TempDir folder;
  NFeComponent component;
};

// Versions compare as numbers, so the key "2.0" answers a request for 2.00. A status request for
// 4.00 takes 3.10, the highest not above it. A request for 2.00 finds 3.10 too high and falls to
// the key without a version, in which case the version asked for is returned unchanged.
TEST_F(ServicesLookup, VersionFallsBackToTheHighestNotAboveTheOneAsked) {
  const struct {
    const char* uf;
    const char* service;
    double asked;
    const char* url;
    double found;
  } cases[] = {
      {"XX", "NfeConsultaCadastro", 2.00, "https://x/cad2", 2.00},  // key written "2.0"
      {"XX", "NfeConsultaCadastro", 3.10, "https://x/cad2", 2.00},
      {"XX", "NfeConsultaCadastro", 4.00, "https://x/cad4", 4.00},
      {"XX", "NfeStatusServico", 4.00, "https://x/status310", 3.10},
      {"XX", "nfestatusservico", 3.10, "https://x/status310", 3.10},  // case ignored
      {"XX", "NfeStatusServico", 2.00, "https://x/status-sem-versao", 2.00},
      {"YY", "NfeStatusServico", 3.10, "https://x/status310", 3.10},  // through "Usar"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + " " + c.service + " " + std::to_string(c.asked));
    double version = c.asked;
    std::string url;
    component.LerServicoDeParams("NFe", c.uf, taProducao, c.service, version, url);
    EXPECT_EQ(url, c.url);
    EXPECT_EQ(version, c.found);
  }
}

// WSDL and SoapAction in the state's section name two other sections, where the service is looked
// up again. The request is for 4.00, yet the 3.10 entries answer, as they are the only ones there.
TEST_F(ServicesLookup, GivesWsdlNameAndSoapActionFromTheNamedSections) {
  double version = 4.00;
  std::string url, servico, action;
  component.LerServicoDeParams("NFe", "XX", taProducao, "NfeStatusServico", version, url, servico,
                               action);
  EXPECT_EQ(servico, "http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2");
  EXPECT_EQ(action,
            "http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2/nfeStatusServicoNF2");
}

// An empty model or state is reported by a message of its own. LA leads to LB and back to LA, and
// the error names LA, the section reached twice. For ZZ the error names the absent target,
// NFe_NADA_P, not the section that points to it. WW has a section but no address for the service,
// which is a different message again.
TEST_F(ServicesLookup, ReportsMissingAndCircularEntries) {
  const struct {
    const char* model;
    const char* uf;
    const char* message;
  } cases[] = {
      {"", "XX", "ModeloDFe não pode ser vazio"},
      {"NFe", "", "UF não pode ser vazia"},
      {"NFe", "LA",
       R"(Redirecionamento circular detectado: Sessão "NFe_LA_P" no arquivo "FiscalNFeServicos")"},
      {"NFe", "ZZ", R"(Sessão "NFe_NADA_P", não encontrada no arquivo "FiscalNFeServicos")"},
      {"NFe", "WW",
       R"(URL para o serviço "NfeStatusServico" não encontrada na sessão "NFe_WW_P" no arquivo )"
       R"("FiscalNFeServicos")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uf);
    EXPECT_THAT(
        [&] { component.LerURLDeParams(c.model, c.uf, taProducao, "NfeStatusServico", 4.00); },
        ThrowsMessage<EFiscalDFeException>(std::string(c.message)));
  }
}

TEST_F(ServicesLookup, ServicesOfASectionFollowItsRedirections) {
  // XX has two keys for each of these services, with and without versions, yet each name is listed
  // once. WSDL and SoapAction are settings of the section and do not count as services.
  const std::vector<std::string> own = {"NfeConsultaCadastro", "NfeStatusServico"};
  EXPECT_EQ(component.ServicosDaSessao("NFe", "XX", taProducao), own);
  EXPECT_EQ(component.ServicosDaSessao("NFe", "YY", taProducao), own);  // through "Usar"
  EXPECT_THAT(
      [&] { component.ServicosDaSessao("NFe", "LA", taProducao); },
      ThrowsMessage<EFiscalDFeException>(
          R"(Redirecionamento circular detectado: Sessão "NFe_LA_P" no arquivo "FiscalNFeServicos")"));
  EXPECT_THAT([&] { component.ServicosDaSessao("NFe", "ZZ", taProducao); },
              ThrowsMessage<EFiscalDFeException>(
                  R"(Sessão "NFe_NADA_P", não encontrada no arquivo "FiscalNFeServicos")"));
}

// The file is rewritten between two equal lookups and the answer stays the same, so changes made
// to the table after a component's first lookup are not seen by it.
TEST_F(ServicesLookup, TableIsReadOncePerComponent) {
  EXPECT_EQ(component.LerURLDeParams("NFe", "XX", taProducao, "NfeStatusServico", 3.10),
            "https://x/status310");
  testsupport::writeFile(folder / "servicos.ini", "[NFe_XX_P]\nNfeStatusServico_3.10=outro\n");
  EXPECT_EQ(component.LerURLDeParams("NFe", "XX", taProducao, "NfeStatusServico", 3.10),
            "https://x/status310");
}

TEST(SchemaFiles, FindTheHighestVersionNotAboveTheOneAsked) {
  NFeComponent component;
  testsupport::TempDir folder;
  // The nfe schema is there as a stranger: its version must not be taken for a consStatServ
  // request.
  for (const char* name : {"consStatServ_v3.10.xsd", "consStatServ_v4.00.xsd", "nfe_v4.00.xsd"})
    testsupport::writeFile(folder / name, "<xs:schema/>");
  component.Config().Arquivos().SetPathSchemas(folder.path().string());
  // Read back from the configuration because the expected names are made by appending to it, which
  // needs the trailing separator it comes with.
  const std::string pasta = component.Config().Arquivos().PathSchemas();
  const struct {
    double asked;
    std::string file;
    double version;
  } cases[] = {
      {4.00, pasta + "consStatServ_v4.00.xsd", 4.00},
      {3.50, pasta + "consStatServ_v3.10.xsd", 3.10},
      {3.00, "", 0},
  };
  // A request for 3.50 lies between the two files and takes 3.10. One for 3.00 is below both: the
  // name comes back empty and the version becomes 0, with no exception.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    double version = c.asked;
    EXPECT_EQ(component.LocalizarArquivoSchema("consStatServ", version), c.file);
    EXPECT_EQ(version, c.version);
  }

  // The schema found for a service sets the version the lookup answers.
  testsupport::writeFile(folder / "servicos.ini", kTable);
  component.Config().Arquivos().SetIniServicos((folder / "servicos.ini").string());
  component.schemaStatus = "consStatServ";
  EXPECT_EQ(component.LerVersaoDeParams("NFe", "XX", taProducao, "NfeStatusServico", 3.50), 3.10);
}

// A folder with no schemas at all is an error, unlike a folder whose schemas are merely too new
// for the request, which gives an empty name in the test above.
TEST(SchemaFiles, FolderWithoutSchemasIsReported) {
  NFeComponent component;
  testsupport::TempDir folder;
  component.Config().Arquivos().SetPathSchemas(folder.path().string());
  double version = 4.00;
  EXPECT_THAT(
      [&] { component.LocalizarArquivoSchema("consStatServ", version); },
      ThrowsMessage<EFiscalDFeException>("Nenhum arquivo de Schema encontrado na pasta: \r\n" +
                                         component.Config().Arquivos().PathSchemas()));
}

// The declaration is added where the content lacks one and not doubled where it is present, and
// the "<->" marks are removed. An empty path means the folder set by SetPathSalvar. The test
// creates neither target folder itself.
TEST(Gravar, WritesUtf8XmlIntoTheChosenFolder) {
  NFeComponent component;
  testsupport::TempDir folder;
  component.Config().Arquivos().SetPathSalvar((folder / "Docs").string());
  const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
  const struct {
    const char* name;
    std::string aPath;
    std::string content;
    std::filesystem::path file;
    std::string written;
  } cases[] = {
      {"a.xml", "", "<a>ç</a>", folder / "Docs" / "a.xml", declaration + "<a>ç</a>"},
      {"b.xml", (folder / "outra").string(), "<b/>", folder / "outra" / "b.xml",
       declaration + "<b/>"},
      {"c.xml", "", declaration + "<c><-><-></c>", folder / "Docs" / "c.xml",
       declaration + "<c></c>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(component.Gravar(c.name, c.content, c.aPath));
    EXPECT_EQ(testsupport::readFile(c.file), c.written);
  }
}

// Every file under `folder`, as paths relative to it.
std::vector<std::string> filesUnder(const std::filesystem::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    // Folders are left out, so an empty folder created along the way does not count as something
    // written.
    if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).string());
  }
  // Directory iteration has no defined order; sorting lets callers compare with a fixed list.
  std::sort(files.begin(), files.end());
  return files;
}

// Runs in a folder of its own, so a name that resolves against the working folder stays inside
// the test's temporary folder.
class GravarNames : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "trabalho");
    // The working folder belongs to the whole process, so it is saved here and put back in
    // TearDown. That runs before dir_ is destroyed, so the process is not left inside a folder
    // about to go away.
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_ / "trabalho");
    component_.Config().Arquivos().SetPathSalvar((dir_ / "Docs").string());
    // A second configured folder beside Docs, so that full paths into either one can be told from
    // paths outside both.
    component_.Config().Arquivos().PathNFe = (dir_ / "NFe").string();
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  testsupport::TempDir dir_;
  std::filesystem::path saved_;
  NFeComponent component_;
};

TEST_F(GravarNames, NamesThatWouldLeaveTheFolderAreRefusedAndWriteNothing) {
  const std::string docs = (dir_ / "Docs").string();
  // The names cover relative climbs, climbs hidden behind a date or a configured folder,
  // unconfigured folders, and a sibling whose name merely begins like a configured one: "Docsx"
  // starts with "Docs", so comparing the paths as plain text would accept it. The last name is
  // given with its length of 9, since building the string from the literal alone would stop at the
  // NUL after "nota".
  const std::string names[] = {
      "../escape/x-ped-epec.xml",           // a key of "../escape/x"
      "20260311-../escape/x-ped-epec.xml",  // the same behind a date prefix
      "sub/x.xml",                          // a folder nobody configured
      docs + "/../escape/x.xml",
      docs + "/..",
      (dir_ / "fora" / "x-rec.xml").string(),  // an absolute folder nobody configured
      "/tmp/x-rec.xml",
      (dir_ / "Docsx" / "x.xml").string(),  // beside a configured folder, not inside it
      std::string("nota\0.xml", 9),
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    std::string shown = name;  // a NUL is shown as "\0"
    if (const auto nul = shown.find('\0'); nul != std::string::npos) shown.replace(nul, 1, "\\0");
    EXPECT_THAT([&] { component_.Gravar(name, "<a/>"); },
                ThrowsMessage<EFiscalDFeException>("Erro ao salvar.\r\nNome de arquivo inválido: " +
                                                   shown));
    // Lists the whole temporary folder, not just Docs. From both Docs and the working folder,
    // "../escape" leads to a folder directly under dir_, so a file written there would show up.
    EXPECT_EQ(filesUnder(dir_.path()), std::vector<std::string>{});
  }
}

// The last case shows that a relative folder given by the caller resolves against the working
// folder, "trabalho", and not against Docs. A full path is accepted with no folder given as long
// as it lies inside a configured one, at any depth, as "2024" under NFe shows.
TEST_F(GravarNames, PlainNamesAndFullPathsAreWritten) {
  const struct {
    std::string name;
    std::string aPath;
    const char* written;
  } cases[] = {
      {"a.xml", "", "Docs/a.xml"},
      {(dir_ / "Docs" / "b.xml").string(), "", "Docs/b.xml"},
      {(dir_ / "NFe" / "c-nfe.xml").string(), "", "NFe/c-nfe.xml"},  // inside a configured folder
      {(dir_ / "NFe" / "2024" / "e-nfe.xml").string(), "", "NFe/2024/e-nfe.xml"},
      {"Eventos/d.xml", "Eventos", "trabalho/Eventos/d.xml"},  // relative, the folder configured
  };
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(component_.Gravar(c.name, "<a/>", c.aPath));
    // The list grows by one file per case, so each round also proves that the earlier files are
    // still there and that nothing else was written.
    expected.emplace_back(c.written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesUnder(dir_.path()), expected);
  }
}

TEST_F(GravarNames, AFailedWriteLeavesThePreviousFileWhole) {
  const std::string old =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>" + std::string(4096, 'o') + "</a>";
  // The text already starts with the declaration, so it is stored unchanged and can be compared
  // byte for byte at the end.
  ASSERT_TRUE(component_.Gravar("nota.xml", old));
  // A file-size limit makes the write fail part-way, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, a write beyond the limit returns an error; its default action would end
  // the test process.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limited = saved;
  // Only the soft limit is lowered, so the process may raise it again without privileges. At 1024
  // bytes it stops the new text of more than 8192 characters part-way.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  // An EXPECT, so that a failure here still reaches the line restoring the limit, which would
  // otherwise stay in force for the tests that follow.
  EXPECT_THAT([&] { component_.Gravar("nota.xml", "<b>" + std::string(8192, 'n') + "</b>"); },
              ThrowsMessage<EFiscalDFeException>(HasSubstr("Erro ao salvar.")));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(testsupport::readFile(dir_ / "Docs" / "nota.xml"), old);
  // Also shows that the failed attempt leaves no partial or temporary file behind.
  EXPECT_EQ(filesUnder(dir_.path()), std::vector<std::string>{"Docs/nota.xml"});
}

TEST(Gravar, EmptyFileNameIsAnErrorUnlessTheLogTakesIt) {
  NFeComponent component;
  EXPECT_THAT(
      [&] { component.Gravar("", "<a/>"); },
      ThrowsMessage<EFiscalDFeException>("Erro ao salvar.\r\nNome de arquivo não informado"));
  std::vector<std::string> log;
  // Setting tratado to true tells the component that the error has been dealt with: Gravar then
  // returns false instead of throwing, and the log line is the exception's message with "ERRO: "
  // in front.
  component.OnGerarLog = [&](const std::string& line, bool& tratado) {
    log.push_back(line);
    tratado = true;
  };
  EXPECT_FALSE(component.Gravar("", "<a/>"));
  EXPECT_EQ(log,
            std::vector<std::string>{"ERRO: Erro ao salvar.\r\nNome de arquivo não informado"});
}

}  // namespace
}  // namespace fiscal
