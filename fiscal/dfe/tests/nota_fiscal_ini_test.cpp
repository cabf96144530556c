// The INI form of a note: reading with its aliases, defaults and list ends, writing with its
// sections and value forms, round trips, and a hand-written note read, written as XML and
// validated against the published schema.
// EMISSOR_UPDATE_GOLDEN=1 rewrites the golden INI from the current output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using nfetest::valor;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// A component whose configuration the INI form falls back on: layout 4.00, the environment and
// emission form given, and the time zone of the note's state.
std::unique_ptr<TFiscalNFe> componente(TpcnTipoAmbiente ambiente = taHomologacao,
                                       TpcnTipoEmissao emissao = teNormal) {
  auto nfe = std::make_unique<TFiscalNFe>();
  TConfiguracoesNFe& config = nfe->Configuracoes();
  // This is a reference into the component itself, so the settings below take effect without being
  // stored back.
  config.Geral().VersaoDF = ve400;
  config.Geral().FormaEmissao = emissao;
  config.WebServices().Ambiente = ambiente;
  config.WebServices().TimeZoneConf.setModoDeteccao(TTimeZoneModoDeteccao::tzPCN);
  return nfe;
}

// The component of the default configuration; the notes made on it stay out of its collection,
// so it never changes.
TFiscalNFe& padrao() {
  // Built on first use and kept for the whole run. The pointer is const but the component is not,
  // so a test that changed its configuration would change it for the tests after it. Tests needing
  // other settings, or a collection to load into, call componente() instead.
  static const std::unique_ptr<TFiscalNFe> nfe = componente();
  return *nfe;
}

// A new note that has read `ini`.
std::unique_ptr<NotaFiscal> lida(const std::string& ini) {
  // The note is made directly and not added to the component's collection. A conversion error
  // raised by LerArqIni passes through to the test.
  auto nota = std::make_unique<NotaFiscal>(padrao());
  nota->LerArqIni(ini);
  return nota;
}

// A note with every group of the INI form filled, its key generated.
std::unique_ptr<NotaFiscal> notaCompleta() {
  // The groups are spread over three items: imports, exports and weapons on the first, fuel on the
  // second, vehicle, medicine and services on the third. Their section numbers follow from this,
  // so fuel's closing readings are written as encerrante002.
  auto nota = std::make_unique<NotaFiscal>(padrao());
  TNFe& nfe = nota->NFe();
  nfe.Assign(nfetest::notaBase(4.00));
  // Five references follow, one of each kind. The round trip reaches the ECF one by its place,
  // Items(4), so a reference added before it would shift that index.
  nfe.Ide.NFref.New().refNFe = "35260311222333000181550010000009991123456783";
  TNFrefCollectionItem& nf = nfe.Ide.NFref.New();
  nf.RefNF = {{}, 35, "2601", "11222333000181", 1, 2, 345};
  TNFrefCollectionItem& produtor = nfe.Ide.NFref.New();
  produtor.RefNFP = {{}, 35, "2602", "12345678909", "110042490114", "04", 3, 77};
  nfe.Ide.NFref.New().refCTe = "35260311222333000181570010000000011000000019";
  TNFrefCollectionItem& ecf = nfe.Ide.NFref.New();
  ecf.RefECF = {{}, ECFModRef2D, "001", "000123"};
  nfe.Avulsa = {
      {},   "00394460000141",    "SEFAZ",       "123", "FISCAL",           "1133330000", "SP",
      "99", momento(2026, 3, 1), valor("10.5"), "REP", momento(2026, 3, 2)};
  nfe.Retirada.CNPJCPF = "11222333000181";
  nfe.Retirada.xLgr = "RUA A";
  nfe.Retirada.nro = "1";
  nfe.Retirada.xBairro = "CENTRO";
  nfe.Retirada.cMun = 3550308;
  nfe.Retirada.xMun = "SAO PAULO";
  nfe.Retirada.UF = "SP";

  TDetCollectionItem& det = nfe.Det.Items(0);
  det.Prod.NVE.New().NVE = "AA0001";
  det.Prod.NVE.New().NVE = "AB0002";
  det.Prod.rastro.New() = {{},     "LOTE1", valor("5"), momento(2026, 1, 2), momento(2027, 1, 2),
                           "AGREG"};
  TDICollectionItem& di = det.Prod.DI.New();
  di.nDi = "2612345678";
  di.dDi = momento(2026, 2, 1);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = momento(2026, 2, 3);
  di.tpViaTransp = tvMaritima;
  di.vAFRMM = valor("12.34");
  di.tpIntermedio = tiContaOrdem;
  di.CNPJ = "11222333000181";
  di.UFTerceiro = "RJ";
  di.cExportador = "EXP1";
  di.adi.New() = {{}, 1, 1, "FAB1", valor("1.5"), "20269999"};
  // A second addition under the same declaration, with its last two values left empty. It makes
  // the reader go on to a second numbered section, and the round trip expects two.
  di.adi.New() = {{}, 1, 2, "FAB2", {}, ""};
  det.Prod.detExport.New() = {{}, "20260000001", "123456789012", "", valor("3")};
  det.pDevol = valor("50");
  det.vIPIDevol = valor("1.25");
  det.Prod.arma.New() = {{}, taUsoRestrito, "SER1", "CANO1", "PISTOLA"};
  det.Imposto.ICMSUFDest = {{},          valor("125"), valor("125"), valor("2"),   valor("18"),
                            valor("12"), valor("100"), valor("2.5"), valor("7.5"), {}};
  det.Imposto.II = {{}, valor("100"), valor("10"), valor("20"), valor("1")};
  det.Imposto.PISST = {{}, valor("100"), valor("1.65"), {}, {}, valor("1.65")};
  det.Imposto.COFINSST = {{}, valor("100"), valor("7.6"), {}, {}, valor("7.6")};

  nfetest::adicionarItem(nfe, 2);
  TDetCollectionItem& combustivel = nfe.Det.Items(1);
  TComb& comb = combustivel.Prod.comb;
  comb.cProdANP = 320102001;
  comb.descANP = "GASOLINA C COMUM";
  comb.pMixGN = valor("0.5");
  comb.UFcons = "SP";
  comb.CIDE = {{}, valor("100"), valor("0.1"), valor("10")};
  comb.encerrante = {{}, 1, 2, 3, valor("1000.5"), valor("1050.25")};
  comb.ICMS = {{}, valor("100"), valor("18"), valor("50"), valor("9")};
  comb.ICMSInter = {{}, valor("40"), valor("4")};
  comb.ICMSCons = {{}, valor("30"), valor("3"), "RJ"};
  combustivel.Imposto.IPI = {{}, "", "", "", 0, "999", ipi53, {}, {}, {}, {}, {}};
  combustivel.Imposto.PIS = {{},         pis99,       valor("100"), valor("1.65"), valor("1.65"),
                             valor("2"), valor("0.5")};
  // Charged by quantity, unlike the PIS above: 4 units at 0.25 give the 1 stored here, while PIS
  // takes 1.65 percent of 100. Together they cover both ways of filling these groups.
  combustivel.Imposto.COFINS = {{}, cof03, {}, {}, valor("1"), {}, valor("0.25"), valor("4")};

  nfetest::adicionarItem(nfe, 3);
  TDetCollectionItem& veiculo = nfe.Det.Items(2);
  veiculo.Prod.veicProd.chassi = "9BWZZZ377VT004251";
  veiculo.Prod.veicProd.tpOP = toFaturamentoDireto;
  veiculo.Prod.veicProd.anoMod = 2026;
  veiculo.Prod.veicProd.condVeic = cvSemiAcabado;
  veiculo.Prod.med.New() = {{}, "1234567890123", "", "L1", valor("2"), {}, {}, valor("9.99")};
  // Clears the ICMS that came with the new item, so that only the CSOSN is left to identify the
  // group.
  veiculo.Imposto.ICMS = {};
  veiculo.Imposto.ICMS.CSOSN = csosn102;
  veiculo.Imposto.ISSQN.vBC = valor("100");
  veiculo.Imposto.ISSQN.vAliq = valor("5");
  veiculo.Imposto.ISSQN.vISSQN = valor("5");
  // The reader converts the municipality once the service base is not zero, and a missing one
  // raises EConvertError. Without this line the note could be written but not read back.
  veiculo.Imposto.ISSQN.cMunFG = 3550308;
  veiculo.Imposto.ISSQN.cListServ = "14.01";
  veiculo.Imposto.ISSQN.indISS = iiIsencao;
  veiculo.Imposto.ISSQN.cPais = 1058;

  nfe.Total.ISSQNtot.vServ = valor("100");
  nfe.Total.ISSQNtot.dCompet = momento(2026, 3, 10);
  nfe.Total.ISSQNtot.cRegTrib = RTISSMicroempresaMunicipal;
  nfe.Total.retTrib.vRetPIS = valor("0.65");
  nfe.Transp.modFrete = mfContaDestinatario;
  nfe.Transp.Transporta = {{},      "99888777000166", "TRANSPORTES", "ISENTO",
                           "RUA B", "SAO PAULO",      "SP"};
  nfe.Transp.retTransp = {{},          valor("100"), valor("100"), valor("12"),
                          valor("12"), "5353",       3550308};
  nfe.Transp.veicTransp = {{}, "ABC1D23", "SP", "RNTC1"};
  nfe.Transp.Reboque.New() = {{}, "XYZ9A87", "SP", "RNTC2"};
  TVolCollectionItem& vol = nfe.Transp.Vol.New();
  vol.qVol = 2;
  vol.esp = "CAIXA";
  vol.pesoL = valor("10.5");
  vol.pesoB = valor("11");
  vol.Lacres.New().nLacre = "L1";
  vol.Lacres.New().nLacre = "L2";
  // Only the quantity is filled, and it is the one field this volume cannot lack: an empty
  // quantity ends the list on reading.
  nfe.Transp.Vol.New().qVol = 1;
  nfe.Cobr.Fat = {{}, "FAT1", valor("125"), {}, valor("125")};
  nfe.Cobr.Dup.New() = {{}, "001", momento(2026, 4, 10), valor("125")};
  // The base note already has a payment, so this is the second and is written as pag002. The
  // change set below belongs to the payment list, not to this payment.
  TpagCollectionItem& cartao = nfe.pag.New();
  cartao.tPag = fpCartaoCredito;
  cartao.vPag = valor("10");
  cartao.tpIntegra = tiPagIntegrado;
  cartao.CNPJ = "11222333000181";
  cartao.tBand = bcMasterCard;
  cartao.cAut = "AUT1";
  nfe.pag.vTroco = valor("2.5");
  nfe.InfAdic.infAdFisco = "FISCO";
  // The value holds an equals sign of its own, so the reader must split the line at the first one
  // only and keep the rest.
  nfe.InfAdic.infCpl = "COMPLEMENTO = COM IGUAL";
  nfe.InfAdic.obsCont.New() = {{}, "CAMPO1", "TEXTO1"};
  nfe.InfAdic.obsFisco.New() = {{}, "CAMPO2", "TEXTO2"};
  nfe.InfAdic.procRef.New() = {{}, "PROC1", ipJusticaFederal};
  nfe.exporta = {{}, "SP", "SANTOS", "", "", ""};
  nfe.compra = {{}, "EMP1", "PED1", "CONT1"};
  nfe.cana.safra = "2025/2026";
  nfe.cana.ref = "03/2026";
  // These two show how numbers are written: 10.5 comes out as 10,5 and 0.000001 as 1E-6. The third
  // total, qTotAnt, stays unset and comes out as 0.
  nfe.cana.qTotMes = nfetest::decimal("10.5");
  nfe.cana.qTotGer = nfetest::decimal("0.000001");
  nfe.cana.fordia.New() = {{}, 1, valor("3.5")};
  nfe.cana.deduc.New() = {{}, "TAXA", valor("1")};
  nfe.procNFe.nProt = "135260000000001";
  nfe.procNFe.dhRecbto = momento(2026, 3, 10, 14, 5, 30);
  nfe.procNFe.cStat = 100;
  // This must come last: it gives the note the access key that GerarNFeIni insists on.
  nota->GerarXML();
  return nota;
}

TEST(NFeIni, RoundTripKeepsEveryWrittenField) {
  nfetest::TimeZoneByState timeZone;
  const auto original = notaCompleta();
  const std::string texto = original->GerarNFeIni();
  // GerarXML is not called on this note. Its key comes from the text alone, and the second
  // GerarNFeIni below would throw if the key had not been read.
  const auto relida = lida(texto);
  TNFe& nfe = relida->NFe();
  EXPECT_EQ(nfe.infNFe.ID, original->NFe().infNFe.ID);

  // Written but never read back: the ECF model under "modelo" and the protocol.
  ASSERT_EQ(nfe.Ide.NFref.Count(), 5);
  EXPECT_EQ(nfe.Ide.NFref.Items(4).RefECF.modelo, ECFModRefVazio);
  EXPECT_EQ(nfe.procNFe.nProt, "");
  // The two things the reader leaves out are copied from the original, so that the texts can be
  // compared whole. After that, any difference between them is a field lost or changed in reading.
  nfe.Ide.NFref.Items(4).RefECF.modelo = original->NFe().Ide.NFref.Items(4).RefECF.modelo;
  nfe.procNFe.Assign(original->NFe().procNFe);
  EXPECT_EQ(relida->GerarNFeIni(), texto);

  // Equal texts cannot show a value that is missing from both, so some values from nested groups
  // are also checked one by one.
  ASSERT_EQ(nfe.Det.Count(), 3);
  EXPECT_EQ(nfe.Det.Items(0).Prod.DI.Items(0).adi.Count(), 2);
  EXPECT_EQ(nfe.Det.Items(1).Prod.comb.encerrante.vEncFin, valor("1050.25"));
  EXPECT_EQ(nfe.Det.Items(2).Prod.med.Items(0).cProdANVISA, "1234567890123");
  EXPECT_EQ(nfe.Det.Items(2).Imposto.ISSQN.cMunFG, 3550308);
  EXPECT_EQ(nfe.Transp.Vol.Items(0).Lacres.Count(), 2);
  EXPECT_EQ(nfe.pag.vTroco, valor("2.5"));
  EXPECT_EQ(nfe.InfAdic.infCpl, "COMPLEMENTO = COM IGUAL");
  EXPECT_EQ(nfe.cana.qTotGer, nfetest::decimal("0.000001"));
  EXPECT_EQ(nfe.Det.Items(1).Prod.vUnTrib, nfetest::decimal("12.5"));
}

TEST(NFeIni, WrittenTextHasNoBlankLinesAndEachSectionOnce) {
  nfetest::TimeZoneByState timeZone;
  const auto nota = notaCompleta();
  const std::string texto = nota->GerarNFeIni();
  EXPECT_EQ(texto, nota->GerarNFeIni()) << "writing twice gives the same text";
  EXPECT_THAT(texto, Not(HasSubstr("\r\n\r\n")));
  EXPECT_EQ(texto.substr(texto.size() - 2), "\r\n");
  // Ten characters: eight for the section name with its brackets and two for the line end.
  EXPECT_EQ(texto.substr(0, 10), "[infNFe]\r\n");
  const IniStore ini = IniStore::fromText(texto);
  std::vector<std::string> secoes = ini.sections();
  // The count is taken before the duplicates go. std::unique drops only neighbours that are equal,
  // hence the sort first.
  const std::size_t total = secoes.size();
  std::sort(secoes.begin(), secoes.end());
  secoes.erase(std::unique(secoes.begin(), secoes.end()), secoes.end());
  EXPECT_EQ(secoes.size(), total);
  EXPECT_TRUE(ini.sectionExists("encerrante002"));
  EXPECT_EQ(ini.value("cana", "qTotMes"), "10,5");
  EXPECT_EQ(ini.value("cana", "qTotAnt"), "0");
  EXPECT_EQ(ini.value("cana", "qTotGer"), "1E-6");
  // The issue date carries its time, while the due date of an instalment below is written as a
  // date alone.
  EXPECT_EQ(ini.value("Identificacao", "dEmi"), "10/03/2026 14:03:09");
  EXPECT_EQ(ini.value("Duplicata001", "dVenc"), "10/04/2026");
  // The keys come back in written order, so the last one shows where the change was put. It is
  // written once, in the last payment's section, which is also where the reader takes it from.
  const std::vector<std::string> chavesPag = ini.keys("pag002");
  EXPECT_EQ(chavesPag.back(), "vTroco") << "the change follows the last payment's keys";
  EXPECT_FALSE(ini.valueExists("pag001", "vTroco"));
}

TEST(NFeIni, WritingNeedsAValidAccessKey) {
  NotaFiscal nota(padrao());
  // GerarXML is left out on purpose, so the note has no access key yet.
  nota.NFe().Assign(nfetest::notaBase());
  EXPECT_THAT(
      [&] { (void)nota.GerarNFeIni(); },
      ThrowsMessage<EFiscalNFeException>("NFe Inconsistente para gerar INI. Chave Inválida."));
  // The key has the right length of 44 digits and fails only on the last. The weighted sum of the
  // first 43 is 481, which leaves 8 when divided by 11, so the check digit would be 11 - 8 = 3,
  // not 0.
  nota.NFe().infNFe.ID = "NFe35260311222333000181550010000010011123456780";
  EXPECT_THAT([&] { (void)nota.GerarNFeIni(); },
              ThrowsMessage<EFiscalNFeException>(HasSubstr("Chave")))
      << "wrong check digit";

  // With no notes in the collection there is no key to check, so the result is empty text and not
  // an exception.
  const auto vazio = componente();
  EXPECT_EQ(vazio->NotasFiscais().GerarIni(), "");
}

TEST(NFeIni, EmptyTextGivesTheNoteOfDefaults) {
  // The two cases differ in environment and emission form, which shows that these defaults come
  // from the configuration and are not fixed values.
  const struct {
    const char* name;
    TpcnTipoAmbiente ambiente;
    TpcnTipoEmissao emissao;
  } cases[] = {
      {"homologation, normal", taHomologacao, teNormal},
      {"production, contingency", taProducao, teContingencia},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto nfeComponente = componente(c.ambiente, c.emissao);
    TNotasFiscais& notas = nfeComponente->NotasFiscais();
    // Empty text still counts as a successful load and adds one note, filled with defaults.
    EXPECT_TRUE(notas.LoadFromIni(""));
    const NotaFiscal& nota = notas.Items(0);
    const TNFe& nfe = nota.NFe();
    EXPECT_EQ(nfe.infNFe.Versao(), 4.0);
    EXPECT_EQ(nfe.Ide.modelo, 65);
    EXPECT_EQ(nfe.Ide.serie, 1);
    EXPECT_EQ(nfe.Ide.nNF, 0);
    EXPECT_EQ(nfe.Ide.tpAmb, c.ambiente);
    EXPECT_EQ(nfe.Ide.tpEmis, c.emissao);
    EXPECT_EQ(nfe.Ide.verProc, "FiscalNFe");
    EXPECT_EQ(nfe.Emit.EnderEmit.nro, "SEM NUMERO");
    EXPECT_EQ(nfe.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(nfe.Dest.EnderDest.xPais, "BRASIL");
    EXPECT_EQ(nfe.Transp.modFrete, mfContaEmitente);
    // Items have no default entry: the list ends at the first number without a product code, here
    // number 1.
    EXPECT_EQ(nfe.Det.Count(), 0);
    EXPECT_THAT(nota.XMLOriginal(), HasSubstr("<infNFe")) << "the XML is generated all the same";
  }
}

// One INI text read into a new note, and what must hold afterwards.
struct LeituraCase {
  // Also used as the name of the generated test, so it must be unique in the table and hold only
  // characters valid in an identifier.
  const char* name;
  const char* ini;
  std::function<void(const TNFe&)> check;
};

class NFeIniLeitura : public testing::TestWithParam<LeituraCase> {};

TEST_P(NFeIniLeitura, ReadsAsTheFormSays) {
  const LeituraCase& c = GetParam();
  // The note has to stay in this variable while the check runs, since the check gets a reference
  // into it.
  const auto nota = lida(c.ini);
  c.check(nota->NFe());
}

// Each entry is a short text aimed at one reading rule. In the first, the unreadable version does
// not fall back on the configured 4.00: Versao() answers 2.0.
const LeituraCase kLeituras[] = {
    {"VersionNotANumberIsStoredAsZero", "[infNFe]\nversao=abc\n",
     [](const TNFe& nfe) { EXPECT_EQ(nfe.infNFe.Versao(), 2.0); }},
    {"AliasWinsEvenWhenEmpty", "[Emitente]\nRazao=\nxNome=EMPRESA\nUF=XX\n",
     [](const TNFe& nfe) {
       // Razao is looked up before xNome, and being present is enough: its empty value is kept and
       // EMPRESA is ignored.
       EXPECT_EQ(nfe.Emit.xNome, "");
       EXPECT_EQ(nfe.Ide.cUF, 0) << "no state abbreviation";
     }},
    {"IdeOnlyWithoutIdentificacao", "[IDENTIFICACAO]\nnNF=5\n[ide]\nnNF=7\n",
     [](const TNFe& nfe) { EXPECT_EQ(nfe.Ide.nNF, 5); }},
    {"IdeUsedAlone", "[ide]\nnNF=7\ntpAmb=1\nFinalidade=0\n",
     [](const TNFe& nfe) {
       // With no [Identificacao] the whole group comes from [ide]. In the entry above both are
       // present, so [ide] is ignored and the number is 5; the upper-case name there also shows
       // that letter case does not matter.
       EXPECT_EQ(nfe.Ide.nNF, 7);
       EXPECT_EQ(nfe.Ide.tpAmb, taProducao);
       EXPECT_EQ(nfe.Ide.finNFe, fnNormal);
     }},
    {"IssuerNumberEmptyAliasWins", "[Emitente]\nNumero=\nnro=12\n",
     [](const TNFe& nfe) { EXPECT_EQ(nfe.Emit.EnderEmit.nro, ""); }},
    {"IssuerStateAndCityGiveTheIdentification", "[Emitente]\nUF=RJ\nCidadeCod=3304557\n",
     [](const TNFe& nfe) {
       // The text has no identification section, so the state code and the municipality of the
       // taxable event are both taken from the issuer.
       EXPECT_EQ(nfe.Ide.cUF, 33);
       EXPECT_EQ(nfe.Emit.EnderEmit.cMun, 3304557);
       EXPECT_EQ(nfe.Ide.cMunFG, 3304557);
     }},
    {"ReferencesByKindAndDetection",
     "[NFref001]\nrefNFe=35260311222333000181550010000009991123456783\n"
     "[NFRef002]\nTipo=nfp\nCNPJ=12345678909\nrefNFe=X\n"
     "[NFref003]\nTipo=OUTRO\nrefNFe=Y\n"
     "[NFref004]\nmod=2D\nnECF=001\nnCOO=123\n"
     "[NFref005]\nAAMM=2601\n[NFref006]\nrefCTe=Z\n",
     [](const TNFe& nfe) {
       // Six sections give four entries. The fifth has no Tipo and nothing that tells its kind, so
       // the list ends there and the valid sixth is never reached.
       ASSERT_EQ(nfe.Ide.NFref.Count(), 4);
       EXPECT_EQ(nfe.Ide.NFref.Items(0).refNFe, "35260311222333000181550010000009991123456783");
       // Tipo=nfp decides the kind whatever its letter case, and the refNFe=X beside it is
       // dropped.
       EXPECT_EQ(nfe.Ide.NFref.Items(1).RefNFP.CNPJCPF, "12345678909");
       EXPECT_EQ(nfe.Ide.NFref.Items(1).refNFe, "");
       EXPECT_EQ(nfe.Ide.NFref.Items(2).refNFe, "") << "an unknown kind gives an empty entry";
       EXPECT_EQ(nfe.Ide.NFref.Items(3).RefECF.nCOO, "123");
       // The model is read from the key "mod". The writer puts it under "modelo", which is why the
       // round trip has to copy it by hand.
       EXPECT_EQ(nfe.Ide.NFref.Items(3).RefECF.modelo, ECFModRef2D);
     }},
    {"DownloadersKeepDigits",
     "[autXML001]\nCNPJ=11.222.333/0001-81\n[autXML002]\nCNPJ=--\n"
     "[autXML003]\nCPF=12345678909\n",
     [](const TNFe& nfe) {
       // The second entry has no digits once its punctuation is removed, which counts as missing
       // and ends the list. The third is not read, although its CPF is good.
       ASSERT_EQ(nfe.autXML.Count(), 1);
       EXPECT_EQ(nfe.autXML.Items(0).CNPJCPF, "11222333000181");
     }},
    {"PlacesReadOnlyWithADocument", "[Retirada]\nxLgr=RUA\n[Entrega]\nCPF=12345678909\nxLgr=AV\n",
     [](const TNFe& nfe) {
       // The pickup place names neither a CNPJ nor a CPF, so its street is not read. The delivery
       // place has a CPF and is read, with the country defaulting to 1058.
       EXPECT_EQ(nfe.Retirada.xLgr, "");
       EXPECT_EQ(nfe.Entrega.CNPJCPF, "12345678909");
       EXPECT_EQ(nfe.Entrega.cPais, 1058);
     }},
    {"ItemsEndOnlyAtAMissingCode",
     "[Produto001]\nCodigo=\nUnidade=CX\nQuantidade=2\nValorUnitario=3,5\nuTrib=\n"
     "qTrib=\n[det002]\ncProd=B\nEAN=\ncEAN=\nUnidade=UN\nQuantidade=1\n",
     [](const TNFe& nfe) {
       // Codigo is present though empty, so the first item counts. The second is found under the
       // other section name, det002.
       ASSERT_EQ(nfe.Det.Count(), 2);
       const TProd& primeiro = nfe.Det.Items(0).Prod;
       EXPECT_EQ(primeiro.cProd, "");
       EXPECT_EQ(primeiro.uTrib, "") << "present and empty";
       EXPECT_EQ(primeiro.qTrib, valor("2")) << "an empty number takes the default";
       // vUnTrib is absent and takes the commercial unit price, written here with a decimal comma.
       EXPECT_EQ(primeiro.vUnTrib, nfetest::decimal("3.5"));
       const TProd& segundo = nfe.Det.Items(1).Prod;
       EXPECT_EQ(segundo.nItem, 2);
       EXPECT_EQ(segundo.cProd, "B");
       // The key is absent here, so the commercial unit is used. In the first item it was present
       // and empty, and stayed empty: for texts, only a missing key brings the default.
       EXPECT_EQ(segundo.uTrib, "UN");
       EXPECT_EQ(segundo.cEAN, "");
     }},
    {"AdditionsAndReturnedGoods",
     "[Produto001]\ncProd=A\npDevol=10\n[DI001001]\nnDi=123\n[LADI001001001]\nnAdicao=1\n"
     "[adi001001002]\nnAdicao=1\nnSeqAdi=9\n[impostoDevol001]\npDevol=20\nvIPIDevol=2\n",
     [](const TNFe& nfe) {
       const TDetCollectionItem& det = nfe.Det.Items(0);
       // One declaration may mix both section names, since each number is looked up under either.
       ASSERT_EQ(det.Prod.DI.Items(0).adi.Count(), 2);
       EXPECT_EQ(det.Prod.DI.Items(0).adi.Items(0).nSeqAdi, 1) << "its own counter";
       EXPECT_EQ(det.Prod.DI.Items(0).adi.Items(1).nSeqAdi, 9);
       // The item's own section says 10, but the value in [impostoDevol001] replaces it.
       EXPECT_EQ(det.pDevol, valor("20"));
       EXPECT_EQ(det.vIPIDevol, valor("2"));
     }},
    {"FuelWithAnUnreadableCode",
     "[Produto001]\ncProd=A\n[Combustivel001]\ncProdANP=abc\n[encerrante001]\nnBico=4\n"
     "[ICMSCons001]\nvBCICMSSTCons=5\nUFCons=PR\n",
     [](const TNFe& nfe) {
       const TComb& comb = nfe.Det.Items(0).Prod.comb;
       // The unreadable code becomes 0 without an error, and the groups below the fuel are still
       // read.
       EXPECT_EQ(comb.cProdANP, 0);
       EXPECT_EQ(comb.encerrante.nBico, 4);
       EXPECT_EQ(comb.ICMSCons.UFcons, "PR");
     }},
    {"IcmsByCsosnWhenTheCstIsEmpty",
     "[Produto001]\ncProd=A\n[ICMS001]\nCST=\nCSOSN=102\n[Produto002]\ncProd=B\n[ICMS002]\n"
     "vBC=10\n",
     [](const TNFe& nfe) {
       // An empty CST counts as none, so the reader goes on to the CSOSN.
       EXPECT_EQ(nfe.Det.Items(0).Imposto.ICMS.CSOSN, csosn102);
       EXPECT_EQ(nfe.Det.Items(0).Imposto.ICMS.CST, StrToCSTIcms("").value);
       EXPECT_EQ(nfe.Det.Items(1).Imposto.ICMS.vBC, Money()) << "no CST, no CSOSN: not read";
     }},
    {"IpiReadOnlyForAKnownCst",
     "[Produto001]\ncProd=A\n[IPI001]\nCST=77\nvIPI=5\n[Produto002]\ncProd=B\n[IPI002]\nCST=50\n"
     "vIPI=5\n",
     [](const TNFe& nfe) {
       // 77 is not a known CST, so the whole group is skipped: the CST keeps its initial value and
       // the amount of 5 is lost.
       EXPECT_EQ(nfe.Det.Items(0).Imposto.IPI.CST, ipi00);
       EXPECT_EQ(nfe.Det.Items(0).Imposto.IPI.vIPI, Money());
       EXPECT_EQ(nfe.Det.Items(1).Imposto.IPI.CST, ipi50);
       EXPECT_EQ(nfe.Det.Items(1).Imposto.IPI.vIPI, valor("5"));
     }},
    {"SubstitutionPresenceJoinsBaseAndQuantity",
     "[Produto001]\ncProd=A\n[PISST001]\nQuantidade=3\n[Produto002]\ncProd=B\n[PISST002]\n"
     "ValorBase=\nQuantidade=\nvPIS=1\n",
     [](const TNFe& nfe) {
       // Either the base or the quantity is enough for the group to be read. In the second item
       // both are empty, so its vPIS=1 is ignored.
       EXPECT_EQ(nfe.Det.Items(0).Imposto.PISST.qBCProd, valor("3"));
       EXPECT_EQ(nfe.Det.Items(1).Imposto.PISST.vPIS, Money());
     }},
    {"IssqnWithAZeroBaseIsNotRead", "[Produto001]\ncProd=A\n[ISSQN001]\nvBC=0\ncMunFG=x\n",
     [](const TNFe& nfe) { EXPECT_EQ(nfe.Det.Items(0).Imposto.ISSQN.vBC, Money()); }},
    {"TotalsAndServiceTotals", "[Total]\nValorServicos=7\n[ISSQNtot]\nvServ=9\nvBC=3\n",
     [](const TNFe& nfe) {
       // The service value under [Total] wins over the 9 in [ISSQNtot], while the base, given only
       // there, is still picked up. The missing tax regime reads as "1".
       EXPECT_EQ(nfe.Total.ISSQNtot.vServ, valor("7"));
       EXPECT_EQ(nfe.Total.ISSQNtot.vBC, valor("3"));
       EXPECT_EQ(nfe.Total.ISSQNtot.cRegTrib, StrToRegTribISSQN("1").value);
     }},
    {"ChangeFromTheLastPaymentSection",
     "[pag001]\ntpag=01\nvPag=10\nvTroco=5\n[pag002]\ntpag=03\nvPag=1\n",
     [](const TNFe& nfe) {
       EXPECT_EQ(nfe.pag.Count(), 2);
       // The 5 in the first payment is dropped because the last payment section gives no change.
       EXPECT_EQ(nfe.pag.vTroco, Money());
       EXPECT_EQ(nfe.pag.Items(1).tBand, StrToBandeiraCartao("99").value);
     }},
    {"VolumesEndAtAnEmptyQuantity",
     "[Volume001]\nQuantidade=2\n[lacres001001]\nnLacre=A\n[Lacre001002]\nnLacre=B\n"
     "[Volume002]\nQuantidade=\n[Volume003]\nQuantidade=1\n",
     [](const TNFe& nfe) {
       // The empty quantity in the second volume ends the list, so the third is not read.
       ASSERT_EQ(nfe.Transp.Vol.Count(), 1);
       EXPECT_EQ(nfe.Transp.Vol.Items(0).Lacres.Count(), 2)
           << "second name when the first is missing";
     }},
    {"TransportWithoutItsSection", "[transporte]\nmodFrete=1\n",
     [](const TNFe& nfe) { EXPECT_EQ(nfe.Transp.modFrete, mfContaEmitente); }},
    {"PurchaseWithOrderOnlyAndExportWithoutState",
     "[compra]\nxPed=P1\n[exporta]\nxLocEmbarq=SANTOS\n",
     [](const TNFe& nfe) {
       // An order number alone is enough to read the purchase group. Writing is stricter: a note
       // with only xPed gets no such section.
       EXPECT_EQ(nfe.compra.xPed, "P1");
       EXPECT_EQ(nfe.exporta.xLocEmbarq, "");
     }},
    {"ObservationsUnderEitherName",
     "[InfAdic001]\nCampo=A\nTexto=1\n[obsFisco001]\nxCampo=B\n[procRef001]\nnProc=9\n",
     [](const TNFe& nfe) {
       EXPECT_EQ(nfe.InfAdic.obsCont.Items(0).xTexto, "1");
       EXPECT_EQ(nfe.InfAdic.obsFisco.Items(0).xCampo, "B");
       EXPECT_EQ(nfe.InfAdic.procRef.Items(0).nProc, "9");
     }},
    {"HexadecimalEscapes", "[Emitente]\nxNome=A\\x3DB\n",
     [](const TNFe& nfe) { EXPECT_EQ(nfe.Emit.xNome, "A=B"); }},
};

INSTANTIATE_TEST_SUITE_P(Textos, NFeIniLeitura, testing::ValuesIn(kLeituras),
                         [](const testing::TestParamInfo<LeituraCase>& param) {
                           return std::string(param.param.name);
                         });

// These conversions stop the reading, unlike the version or the fuel code, where unreadable text
// gives a fallback value. The date fails because February has no day 31, the volume because 2.5 is
// not a whole number.
TEST(NFeIni, ConversionErrorsFailTheReading) {
  const struct {
    const char* name;
    const char* ini;
  } cases[] = {
      {"date", "[Identificacao]\nEmissao=31/02/2026\n"},
      {"addition number", "[Produto001]\ncProd=A\n[DI001001]\nnDi=1\n[LADI001001001]\nnAdicao=x\n"},
      {"service base without municipality", "[Produto001]\ncProd=A\n[ISSQN001]\nvBC=100\n"},
      {"volume quantity", "[Volume001]\nQuantidade=2.5\n"},
      {"sugar-cane day", "[forDia001]\ndia=um\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new note for each case, because a failed reading keeps whatever it had read before the
    // error.
    NotaFiscal nota(padrao());
    EXPECT_THROW(nota.LerArqIni(c.ini), EConvertError);
  }
}

TEST(NFeIni, ReadingAppendsAndTheTotalsAreReplaced) {
  NotaFiscal nota(padrao());
  nota.NFe().Det.New().Prod.cProd = "OLD";
  nota.NFe().Total.ICMSTot.vNF = valor("99");
  nota.LerArqIni("[Produto001]\ncProd=NEW\n");
  ASSERT_EQ(nota.NFe().Det.Count(), 2);
  // The item number comes from the section's number, not from the place in the list, so the second
  // item in the list is numbered 1.
  EXPECT_EQ(nota.NFe().Det.Items(1).Prod.nItem, 1);
  // The text has no [Total] section, yet the old 99 is gone: totals are reset by every reading,
  // while lists grow.
  EXPECT_EQ(nota.NFe().Total.ICMSTot.vNF, Money());
}

TEST(NFeIni, WrittenSectionsFollowTheirConditions) {
  nfetest::TimeZoneByState timeZone;
  NotaFiscal nota(padrao());
  nota.NFe().Assign(nfetest::notaBase());
  TImposto& imposto = nota.NFe().Det.Items(0).Imposto;
  // With an empty IPI and a PIS of CST 04, the first writing must leave out the IPI section and
  // reduce PIS to its CST.
  imposto.IPI = {};
  imposto.PIS.CST = pis04;
  nota.NFe().compra.xPed = "P1";
  nota.NFe().Ide.NFref.New();
  nota.GerarXML();
  const IniStore sem = IniStore::fromText(nota.GerarNFeIni());
  EXPECT_FALSE(sem.sectionExists("IPI001"));
  EXPECT_EQ(sem.keys("PIS001"), std::vector<std::string>{"CST"});
  EXPECT_FALSE(sem.sectionExists("Compra"));
  EXPECT_FALSE(sem.sectionExists("NFRef001")) << "a reference of no kind";
  EXPECT_FALSE(sem.sectionExists("Avulsa"));
  EXPECT_EQ(sem.value("procNFe", "nProt"), "");
  // A date that was never set is written as day zero of the TDateTime calendar, 30 December 1899.
  EXPECT_EQ(sem.value("procNFe", "dhRecbto"), "30/12/1899");
  EXPECT_EQ(sem.value("procNFe", "cStat"), "0");

  // One filled field is enough to bring the IPI section back. The key made above still holds, so
  // GerarXML is not needed again.
  imposto.IPI.cEnq = "999";
  const IniStore com = IniStore::fromText(nota.GerarNFeIni());
  EXPECT_TRUE(com.sectionExists("IPI001"));
}

TEST(NFeIni, ListsStopAtTheLastThreeDigitCounter) {
  nfetest::TimeZoneByState timeZone;
  NotaFiscal nota(padrao());
  nota.NFe().Assign(nfetest::notaBase());
  // One entry more than a three-digit counter can number. The thousandth is dropped by the writer
  // without an error.
  for (int i = 1; i <= 1000; ++i)
    nota.NFe().InfAdic.obsCont.New() = {{}, "C" + std::to_string(i), "T"};
  nota.GerarXML();
  const std::string texto = nota.GerarNFeIni();
  const IniStore ini = IniStore::fromText(texto);
  EXPECT_EQ(ini.value("InfAdic999", "xCampo"), "C999");
  EXPECT_FALSE(ini.sectionExists("InfAdic1000"));

  // A text that holds a thousandth entry all the same: the reading ends at 999.
  NotaFiscal relida(padrao());
  relida.LerArqIni(texto + "[obsCont1000]\r\nCampo=C1000\r\n");
  EXPECT_EQ(relida.NFe().InfAdic.obsCont.Count(), 999);
}

TEST(NFeIni, FailedReadingLeavesTheAddedNote) {
  // This test needs its own component, because the load adds a note to the collection even when it
  // fails.
  const auto nfeComponente = componente();
  TNotasFiscais& notas = nfeComponente->NotasFiscais();
  EXPECT_THROW(notas.LoadFromIni("[infNFe]\nversao=3.10\n[Identificacao]\ndEmi=ontem\n"),
               EConvertError);
  // The note is added before its text is read and is not removed on an error. A caller that
  // catches the exception must deal with the half-filled note itself.
  ASSERT_EQ(notas.Count(), 1);
  EXPECT_EQ(notas.Items(0).NFe().infNFe.Versao(), 3.1) << "read as far as the failure";
}

TEST(NFeIni, HandWrittenNoteValidatesAndWritesItsGolden) {
  // Without xmllint the test ends here, so the golden comparison is not made either.
  if (!testsupport::requireProgram("xmllint")) return;
  nfetest::TimeZoneByState timeZone;
  const auto entrada = testsupport::testDataDir() / "nfe_ini" / "venda_400.ini";
  NotaFiscal nota(padrao());
  // LerArqIni takes either INI text or the path of a file, and here it gets a path.
  ASSERT_TRUE(nota.LerArqIni(entrada.string())) << "read from the file it names";
  EXPECT_EQ(nota.NFe().Det.Count(), 2);
  EXPECT_EQ(nota.NFe().Det.Items(1).Prod.qTrib, valor("24"));
  EXPECT_EQ(nota.NFe().Emit.EnderEmit.nro, "7");

  // The published schema requires a signature, so it has to be in the note before the XML is
  // generated.
  nfetest::assinar(nota.NFe());
  // Besides the XML to validate, this gives the note the key that the INI writing below needs.
  const std::string xml = nota.GerarXML();
  testsupport::TempDir dir;
  const auto file = dir / "nota.xml";
  testsupport::writeFile(file, xml);
  const auto validation = testsupport::runCommand(
      {"xmllint", "--noout", "--nonet", "--schema",
       (testsupport::schemasDir() / "nfe_v4.00.xsd").string(), file.string()});
  // On failure the validator's own messages are shown with the exit code.
  EXPECT_EQ(validation.exitCode, 0) << validation.errors;

  const std::string ini = nota.GerarNFeIni();
  testsupport::expectGolden(testsupport::testDataDir() / "nfe_ini" / "venda_400_gerada.ini", ini);
}

}  // namespace
}  // namespace fiscal
