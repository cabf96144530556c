// The configuration's save folders (the level builder and the NF-e folders) and its INI form.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;

// A component whose folders live in a temporary folder, on a fixed day (2020-03-15).
class Pastas : public testing::Test {
 protected:
  // The clock is set first so that an empty date resolves to 2020-03-15 rather than the day of the
  // run. The component takes it by pointer, and relogio_ is declared before nfe_, so it is
  // destroyed after it.
  void SetUp() override {
    nfe_.SetRelogio(&relogio_);
    arquivos().SetPathSalvar(base("Docs"));
  }

  TArquivosConfNFe& arquivos() { return nfe_.Configuracoes().Arquivos(); }
  // The path operator keeps a trailing slash in nome, so base("Docs/") and base("Docs") differ as
  // strings, and the tests compare strings.
  std::string base(const std::string& nome) const { return (dir_ / nome).string(); }

  testsupport::TempDir dir_;
  FixedClock relogio_{momento(2020, 3, 15, 10, 0, 0)};
  TFiscalNFe nfe_;
};

TEST_F(Pastas, GetPathAddsTheLevelsOfTheFlagsInTheirOrder) {
  const struct {
    const char* name;
    // An empty function means no flag is touched; the loop tests for it because calling one would
    // throw std::bad_function_call.
    std::function<void(TArquivosConfNFe&)> flags;
    const char* literal;
    const char* cnpj;
    // An empty date falls back to the clock's day, which is why rows without one expect 2020.
    DateTime data;
    const char* modelo;
    // With no level added, the result keeps the slash that SetPathSalvar put after Docs; once a
    // level follows, as in Docs/2020, it ends without one.
    std::string esperado;  // below the temporary folder
  } cases[] = {
      {"no flags", {}, "NFe", "11222333000181", {}, "NFe", "Docs/"},
      {"CNPJ with punctuation and month",
       [](auto& a) {
         // Month without year gives a single level that carries the year, 202003. The CNPJ level
         // keeps just the digits of the punctuated argument.
         a.SepararPorCNPJ = true;
         a.SetSepararPorMes(true);
       },
       "",
       "11.222.333/0001-81",
       {},
       "",
       "Docs/11222333000181/202003"},
      {"year, month and day of the given date",
       [](auto& a) {
         // With the year flag on, the date splits into 2019/12/05. SetSepararPorDia switches the
         // month on as well, hence the middle level.
         a.SepararPorAno = true;
         a.SetSepararPorDia(true);
       },
       "", "", momento(2019, 12, 5), "", "Docs/2019/12/05"},
      {"year alone", [](auto& a) { a.SepararPorAno = true; }, "", "", {}, "", "Docs/2020"},
      {"model from the description, then literal",
       [](auto& a) {
         // The model level precedes the literal. An empty model argument would give the
         // component's own, NFe.
         a.SepararPorModelo = true;
         a.AdicionarLiteral = true;
       },
       "Evento",
       "",
       {},
       "NFCe",
       "Docs/NFCe/Evento"},
      {"model of the component",
       [](auto& a) { a.SepararPorModelo = true; },
       "",
       "",
       {},
       "",
       "Docs/NFe"},
      {"literal equal to the model is not repeated",
       [](auto& a) {
         a.SepararPorModelo = true;
         a.AdicionarLiteral = true;
       },
       "NFCe",
       "",
       {},
       "NFCe",
       "Docs/NFCe"},
      {"CNPJ level without a CNPJ or a loaded certificate",
       [](auto& a) { a.SepararPorCNPJ = true; },
       "",
       "",
       {},
       "",
       "Docs/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new component per row, because GetPath records its levels in OrdenacaoPath and would carry
    // them into the next row.
    TFiscalNFe nfe;
    nfe.SetRelogio(&relogio_);
    TArquivosConfNFe& a = nfe.Configuracoes().Arquivos();
    a.SetPathSalvar(base("Docs"));
    if (c.flags) c.flags(a);
    // The empty first argument makes PathSalvar the base folder.
    const std::string pasta = a.GetPath("", c.literal, c.cnpj, c.data, c.modelo);
    EXPECT_EQ(pasta, base(c.esperado));
    // GetPath creates the folder as well as naming it.
    EXPECT_TRUE(std::filesystem::is_directory(pasta));
  }
}

// The first GetPath call turns the flags into a list of levels in OrdenacaoPath. Later calls
// follow that list, so switching a flag off has no effect until the list is cleared.
TEST_F(Pastas, TheOrderIsKeptUntilItIsCleared) {
  arquivos().SepararPorCNPJ = true;
  arquivos().AdicionarLiteral = true;
  EXPECT_EQ(arquivos().GetPath("", "Lit", "11222333000181", {}, ""),
            base("Docs/11222333000181/Lit"));
  ASSERT_EQ(arquivos().OrdenacaoPath.size(), 2u);
  EXPECT_EQ(arquivos().OrdenacaoPath[0].GetDisplayName(), "CNPJ");

  arquivos().SepararPorCNPJ = false;
  EXPECT_EQ(arquivos().GetPath("", "Lit", "11222333000181", {}, ""),
            base("Docs/11222333000181/Lit"));
  arquivos().OrdenacaoPath.clear();
  EXPECT_EQ(arquivos().GetPath("", "Lit", "11222333000181", {}, ""), base("Docs/Lit"));

  // A list filled by hand sets the order itself, here literal before date, the reverse of what a
  // caller might expect from the flags.
  arquivos().OrdenacaoPath = {{opLiteral}, {opData}};
  arquivos().SetSepararPorMes(true);
  EXPECT_EQ(arquivos().GetPath(base("Outra/Lit"), "Lit", "", {}, ""), base("Outra/Lit/202003"))
      << "a base ending in the literal does not get it twice";
}

TEST_F(Pastas, NFeFolders) {
  arquivos().PathNFe = base("NFe");
  arquivos().PathInu = base("Inu");
  arquivos().PathEvento = base("Ev");
  arquivos().SepararPorModelo = true;
  EXPECT_EQ(arquivos().GetPathNFe({}, "", 65), base("NFe/NFCe"));
  arquivos().AdicionarLiteral = true;
  // Clearing makes the next call rebuild the levels from the flags, now with the literal among
  // them.
  arquivos().OrdenacaoPath.clear();
  EXPECT_EQ(arquivos().GetPathNFe({}, "", 65), base("NFe/NFCe")) << "literal equals the model";
  EXPECT_EQ(arquivos().GetPathNFe({}, "", 55), base("NFe/NFe"));
  EXPECT_EQ(arquivos().GetPathNFe({}, "", 0), base("NFe/NFe")) << "the component's model";
  EXPECT_EQ(arquivos().GetPathNFe({}, "", 57), base("NFe/NFe"))
      << "no literal for another model; the model level is the component's";
  // Levels follow the base, so Inu appears twice: the literal comes after NFe and does not
  // directly repeat the base's ending.
  EXPECT_EQ(arquivos().GetPathInu(""), base("Inu/NFe/Inu"));

  arquivos().SepararPorModelo = false;
  arquivos().OrdenacaoPath.clear();
  // The event type gets its own folder below the literal Evento. With the literal off, as further
  // down, the type folder goes too and the bare base remains.
  EXPECT_EQ(arquivos().GetPathEvento(teCancelamento, "", {}), base("Ev/Evento/Cancelamento"));
  EXPECT_TRUE(std::filesystem::is_directory(base("Ev/Evento/Cancelamento")));
  arquivos().AdicionarLiteral = false;
  arquivos().OrdenacaoPath.clear();
  EXPECT_EQ(arquivos().GetPathEvento(teCCe, "", {}), base("Ev"));

  EXPECT_EQ(arquivos().DownloadNFe.PathDownload, "");
  // Asking for the folder has a side effect: an empty PathDownload is filled from PathSalvar and
  // stays filled.
  EXPECT_EQ(arquivos().GetPathDownload("", "", {}), base("Docs/"));
  EXPECT_EQ(arquivos().DownloadNFe.PathDownload, base("Docs/")) << "PathSalvar is kept";
  arquivos().DownloadNFe.SepararPorNome = true;
  // Characters outside plain letters are dropped, not replaced: é, the ampersand, the spaces and
  // the dot vanish, leaving JosFilhosLtda.
  EXPECT_EQ(arquivos().GetPathDownload("José & Filhos Ltda.", "", {}), base("Docs/JosFilhosLtda"));
}

TEST(ConfiguracoesIni, WrittenAndReadBackEqual) {
  TFiscalNFe origem;
  TConfiguracoesNFe& c = origem.Configuracoes();
  // The key used to scramble the secrets; the reading side must set the same one before LerIni.
  c.ChaveCryptINI = "chave";
  c.Geral().SetSSLLib(libOpenSSL);
  c.Geral().FormaEmissao = teSVCRS;
  c.Geral().Salvar = false;
  c.Geral().ExibirErroSchema = false;
  c.Geral().SetFormatoAlerta("Campo:%DESCRICAO% - %MSG%");
  c.Geral().IdentarXML = true;
  c.Geral().SetIdCSC("7");
  c.Geral().SetCSC("SEGREDO-CSC");
  c.Geral().SetModeloDF(moNFCe);
  c.Geral().VersaoDF = ve310;
  c.Geral().VersaoQRCode = veqr200;
  c.Geral().ForcarGerarTagRejeicao938 = fgtSomenteHomologacao;
  c.WebServices().SetUF("PR");
  c.WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzManual);
  c.WebServices().TimeZoneConf.setTimeZoneStr("-04:00");
  c.WebServices().SetProxyHost("proxy.local");
  c.WebServices().SetProxyPass("p@ss");
  c.WebServices().SetCABundle("/certs/cadeia.pem");
  c.WebServices().Ambiente = taProducao;
  c.WebServices().SetTimeOut(9000);
  c.WebServices().SetTentativas(8);
  c.WebServices().SetIntervaloTentativas(2500);
  c.WebServices().AguardarConsultaRet = 3000;
  c.WebServices().SetSSLType(LT_TLSv1_2);
  c.WebServices().QuebradeLinha = ";";
  c.Certificados().SetArquivoPFX("/certs/a1.pfx");
  c.Certificados().SetSenha("senha secreta");
  // The explicit length is needed because of the embedded zeros; without it the string would stop
  // after two bytes.
  c.Certificados().SetDadosPFX(std::string("\x30\x82\x00\x01\x63\x00", 6));  // zeros and key bytes
  c.Certificados().SetNumeroSerie("ab cd");
  c.Certificados().VerificarValidade = false;
  c.Arquivos().SetPathSalvar("/dados/docs");
  c.Arquivos().SetPathSchemas("/dados/schemas");
  c.Arquivos().SetIniServicos("/dados/servicos.ini");
  c.Arquivos().SepararPorCNPJ = true;
  c.Arquivos().SetSepararPorDia(true);
  c.Arquivos().PathNFe = "/dados/nfe";
  c.Arquivos().EmissaoPathNFe = true;
  c.Arquivos().DownloadNFe = {"/dados/down", true};
  c.RespTec().IdCSRT = 2;
  c.RespTec().CSRT = "CSRT123";

  IniStore ini;
  c.GravarIni(ini);
  // Enumerations are stored by position, not by fiscal code: moNFCe is written as 1, although its
  // model code is 65.
  EXPECT_EQ(ini.value("DFe", "SSLCryptLib"), "1");
  EXPECT_EQ(ini.value("NFe", "ModeloDF"), "1");
  EXPECT_EQ(ini.value("NFe", "TagNT2018005"), "2");
  EXPECT_EQ(ini.value("NFe", "SalvarGer"), "0");
  EXPECT_NE(ini.value("DFe", "Senha"), "senha secreta") << "scrambled";

  TFiscalNFe destino;
  destino.Configuracoes().ChaveCryptINI = "chave";
  destino.Configuracoes().LerIni(ini);
  IniStore relido;
  destino.Configuracoes().GravarIni(relido);
  // Comparing the rewritten text covers every key at once. It also requires that the same key and
  // secret scramble to the same text.
  EXPECT_EQ(relido.text(), ini.text());

  TConfiguracoesNFe& d = destino.Configuracoes();
  // The text comparison cannot notice a setting that GravarIni leaves out, so these getters check
  // the values themselves.
  EXPECT_EQ(d.Geral().SSLLib(), libOpenSSL);
  EXPECT_EQ(d.Geral().ModeloDFCodigo(), 65);
  EXPECT_EQ(d.Geral().IdCSC(), "000007");
  EXPECT_EQ(d.WebServices().UFCodigo(), 41);
  EXPECT_EQ(d.WebServices().ProxyPass(), "p@ss");
  EXPECT_EQ(destino.SSL().CABundle, "/certs/cadeia.pem");
  EXPECT_EQ(d.WebServices().TimeZoneConf.TimeZoneStr(), "-04:00");
  EXPECT_EQ(d.Certificados().Senha(), "senha secreta");
  EXPECT_EQ(d.Certificados().DadosPFX(), std::string("\x30\x82\x00\x01\x63\x00", 6));
  EXPECT_EQ(d.Certificados().NumeroSerie(), "ABCD");
  EXPECT_EQ(destino.SSL().Senha(), "senha secreta") << "read through the setters";
  EXPECT_TRUE(d.Arquivos().SepararPorMes());
  EXPECT_EQ(d.Arquivos().DownloadNFe.PathDownload, "/dados/down");
  EXPECT_EQ(d.RespTec().CSRT, "CSRT123");
}

TEST(ConfiguracoesIni, MissingKeysKeepTheCurrentValuesButScrambledOnesEmpty) {
  TFiscalNFe nfe;
  TConfiguracoesNFe& c = nfe.Configuracoes();
  c.WebServices().SetUF("RS");
  c.Certificados().SetSenha("antiga");
  c.WebServices().SetProxyPass("antiga");
  // Ambiente=0 is a position, so it selects taProducao.
  c.LerIni(IniStore::fromText("[NFe]\nVersaoDF=9\nAmbiente=0\n"));
  EXPECT_EQ(c.WebServices().UF(), "RS");
  EXPECT_EQ(c.Geral().VersaoDF, ve400) << "a position outside the enumeration is ignored";
  EXPECT_EQ(c.WebServices().Ambiente, taProducao);
  // Secrets absent from the INI are overwritten with empty text, so a password set before loading
  // a partial file has to be set again afterwards.
  EXPECT_EQ(c.Certificados().Senha(), "");
  EXPECT_EQ(c.WebServices().ProxyPass(), "");
}

}  // namespace
}  // namespace fiscal
