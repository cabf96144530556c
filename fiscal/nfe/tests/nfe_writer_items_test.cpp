// The writer's item groups: product details, the ICMS variants and the other taxes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::elemento;
using nfetest::Escrita;
using nfetest::momento;
using nfetest::valor;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// Checks the XML of a note's items by changing one part of a valid base note, generating it and
// comparing a fragment. Most tests are tables: each row gets a fresh note, so no value leaks into
// the next, and SCOPED_TRACE tells which row failed. Changes go into the note, or into the
// writer's options, before `gerar`, and alerts are read after it. This accessor returns a
// reference, so the rows can both empty the first item's ICMS record and set single fields of it.
TICMS& icmsDoItem(TNFe& nfe) {
  return nfe.Det.Items(0).Imposto.ICMS;
}

// One row of the ICMS table: the layout and regime to write under, the change to the item, and the
// result. Because the whole element is compared, a tag that is extra, missing, out of order or
// formatted differently fails the row.
struct IcmsCase {
  const char* name;
  double versao;
  TpcnCRT crt;
  std::function<void(TNFe&)> change;
  const char* expected;  // the whole ICMS element
};

// Rows that first empty the record show what a code writes by itself, zeros included. Rows that do
// not empty it keep the base values, 125.00 at 18% = 22.50, which is why these appear in results
// whose change never sets them.
TEST(NFeWriterIcms, VariantFollowsRegimeCodeLayoutAndValues) {
  const IcmsCase cases[] = {
      {"CSOSN 300 writes ICMSSN102", 4.00, crtSimplesNacional,
       [](TNFe& n) {
         // Emptying the record leaves only the origin and the code. The group is named after 102,
         // yet the CSOSN tag keeps the item's own 300.
         icmsDoItem(n) = {};
         icmsDoItem(n).CSOSN = csosn300;
       },
       "<ICMS><ICMSSN102><orig>0</orig><CSOSN>300</CSOSN></ICMSSN102></ICMS>"},
      {"CST 41 writes ICMS40", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // As with CSOSN 300, the group name and the code differ: 41 is written inside ICMS40.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cst41;
       },
       "<ICMS><ICMS40><orig>0</orig><CST>41</CST></ICMS40></ICMS>"},
      {"CST 40 with desoneration from 3.10", 3.10, crtRegimeNormal,
       [](TNFe& n) {
         // The desoneration value and its reason are written together; with no value, as in the
         // CST 41 row above, neither appears.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cst40;
         icmsDoItem(n).vICMSDeson = valor("5");
         icmsDoItem(n).motDesICMS = mdiOutros;
       },
       "<ICMS><ICMS40><orig>0</orig><CST>40</CST><vICMSDeson>5.00</vICMSDeson>"
       "<motDesICMS>9</motDesICMS></ICMS40></ICMS>"},
      {"repeated CST 60 below 4.00 keeps the ICMS60 tag", 3.10, crtRegimeNormal,
       [](TNFe& n) {
         // cstRep60 is a separate enum value that still prints as CST 60. Its four retained and
         // destination amounts are written even at zero.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cstRep60;
       },
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet>"
       "<vICMSSTRet>0.00</vICMSSTRet><vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest>"
       "</ICMS60></ICMS>"},
      {"repeated CST 60 from 4.00 writes ICMSST", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // Same input as the previous row; only the layout differs, and with it the name of the
         // group.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cstRep60;
       },
       "<ICMS><ICMSST><orig>0</orig><CST>60</CST><vBCSTRet>0.00</vBCSTRet>"
       "<vICMSSTRet>0.00</vICMSSTRet><vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest>"
       "</ICMSST></ICMS>"},
      {"CST 10 without partition", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // pRedBC is set but must not show up: the plain ICMS10 group has no place for a base
         // reduction, unlike ICMSPart in the next row.
         icmsDoItem(n).CST = cst10;
         icmsDoItem(n).pRedBC = valor("10");
       },
       "<ICMS><ICMS10><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>125.00</vBC>"
       "<pICMS>18.0000</pICMS><vICMS>22.50</vICMS><modBCST>0</modBCST><vBCST>0.00</vBCST>"
       "<pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST></ICMS10></ICMS>"},
      {"CST 10 with a partition state writes ICMSPart", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // A filled UFST is enough to turn CST 10 into ICMSPart, even with pBCOp at zero, which is
         // then written as 0.0000. The reduction now appears, while the FCP amount is left out
         // because this group does not carry it.
         icmsDoItem(n).CST = cst10;
         icmsDoItem(n).pRedBC = valor("10");
         icmsDoItem(n).UFST = "RJ";
         icmsDoItem(n).vFCP = valor("1");
       },
       "<ICMS><ICMSPart><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>125.00</vBC>"
       "<pRedBC>10.00</pRedBC><pICMS>18.0000</pICMS><vICMS>22.50</vICMS><modBCST>0</modBCST>"
       "<vBCST>0.00</vBCST><pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST>"
       "<pBCOp>0.0000</pBCOp><UFST>RJ</UFST></ICMSPart></ICMS>"},
      {"CST 10 with a partition base writes ICMSPart", 3.10, crtRegimeNormal,
       [](TNFe& n) {
         // The same switch in layout 3.10. With no reduction set, pRedBC disappears from ICMSPart
         // instead of being written as zero.
         icmsDoItem(n).CST = cst10;
         icmsDoItem(n).pBCOp = valor("40");
         icmsDoItem(n).UFST = "RJ";
       },
       "<ICMS><ICMSPart><orig>0</orig><CST>10</CST><modBC>3</modBC><vBC>125.00</vBC>"
       "<pICMS>18.0000</pICMS><vICMS>22.50</vICMS><modBCST>0</modBCST>"
       "<vBCST>0.00</vBCST><pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST>"
       "<pBCOp>40.0000</pBCOp><UFST>RJ</UFST></ICMSPart></ICMS>"},
      {"CST 90 with zeros", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // With nothing filled, CST 90 drops both its own-tax block and its ST block and keeps
         // only origin and code.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cst90;
       },
       "<ICMS><ICMS90><orig>0</orig><CST>90</CST></ICMS90></ICMS>"},
      {"partition CST 90 with zeros", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // The partition variant also drops the two blocks, but pBCOp and UFST remain, the latter
         // as an empty tag.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cstPart90;
       },
       "<ICMS><ICMSPart><orig>0</orig><CST>90</CST><pBCOp>0.0000</pBCOp><UFST/></ICMSPart>"
       "</ICMS>"},
      {"CST 90 keeps pMVAST with two decimals", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // An ST base above zero brings in the ST block while the own-tax block stays out. The
         // decimals differ inside one block: pMVAST has two places, pICMSST four in this layout.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cst90;
         icmsDoItem(n).pMVAST = valor("40");
         icmsDoItem(n).vBCST = valor("10");
       },
       "<ICMS><ICMS90><orig>0</orig><CST>90</CST><modBCST>0</modBCST><pMVAST>40.00</pMVAST>"
       "<vBCST>10.00</vBCST><pICMSST>0.0000</pICMSST><vICMSST>0.00</vICMSST></ICMS90></ICMS>"},
      {"percentages with two decimals in 3.00", 3.00, crtRegimeNormal, [](TNFe&) {},
       "<ICMS><ICMS00><orig>0</orig><CST>00</CST><modBC>3</modBC><vBC>125.00</vBC>"
       "<pICMS>18.00</pICMS><vICMS>22.50</vICMS></ICMS00></ICMS>"},
      {"CST 60 to a final consumer", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // For a final consumer the retained base of 10 is not written. One effective amount above
         // zero is enough to bring in the whole effective group, with its other three fields at
         // zero.
         n.Ide.indFinal = cfConsumidorFinal;
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cst60;
         icmsDoItem(n).vBCSTRet = valor("10");
         icmsDoItem(n).vICMSEfet = valor("1");
       },
       "<ICMS><ICMS60><orig>0</orig><CST>60</CST><pRedBCEfet>0.0000</pRedBCEfet>"
       "<vBCEfet>0.00</vBCEfet><pICMSEfet>0.0000</pICMSEfet><vICMSEfet>1.00</vICMSEfet>"
       "</ICMS60></ICMS>"},
      {"CST 51 without rates omits vICMS", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // With dbiNenhum there is no modBC tag, and without any rate vICMS is left out too.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cst51;
         icmsDoItem(n).modBC = dbiNenhum;
       },
       "<ICMS><ICMS51><orig>0</orig><CST>51</CST></ICMS51></ICMS>"},
      {"CST 51 with deferral writes vICMS", 4.00, crtRegimeNormal,
       [](TNFe& n) {
         // Only the deferral percentage is added to the previous case, and that alone brings back
         // vICMS, even though its value is zero.
         icmsDoItem(n) = {};
         icmsDoItem(n).CST = cst51;
         icmsDoItem(n).modBC = dbiNenhum;
         icmsDoItem(n).pDif = valor("33.33");
       },
       "<ICMS><ICMS51><orig>0</orig><CST>51</CST><pDif>33.3300</pDif><vICMS>0.00</vICMS>"
       "</ICMS51></ICMS>"},
      {"CST 70 desoneration in 3.00", 3.00, crtRegimeNormal,
       [](TNFe& n) {
         // The reason code 1 is not set here; it comes from the value the record already holds.
         // Layout 3.00 also shows in the rates, written with two decimals and not four.
         icmsDoItem(n).CST = cst70;
         icmsDoItem(n).vICMSDeson = valor("2");
       },
       "<ICMS><ICMS70><orig>0</orig><CST>70</CST><modBC>3</modBC><pRedBC>0.00</pRedBC>"
       "<vBC>125.00</vBC><pICMS>18.00</pICMS><vICMS>22.50</vICMS><modBCST>0</modBCST>"
       "<vBCST>0.00</vBCST><pICMSST>0.00</pICMSST><vICMSST>0.00</vICMSST>"
       "<vICMSDeson>2.00</vICMSDeson><motDesICMS>1</motDesICMS></ICMS70></ICMS>"},
      {"CST 20 desoneration only from 3.10", 3.00, crtRegimeNormal,
       [](TNFe& n) {
         // Same amount and layout as the CST 70 row, but under CST 20 the desoneration is left out
         // in 3.00, so the rule depends on code and layout together.
         icmsDoItem(n).CST = cst20;
         icmsDoItem(n).vICMSDeson = valor("2");
       },
       "<ICMS><ICMS20><orig>0</orig><CST>20</CST><modBC>3</modBC><pRedBC>0.00</pRedBC>"
       "<vBC>125.00</vBC><pICMS>18.00</pICMS><vICMS>22.50</vICMS></ICMS20></ICMS>"},
      {"CSOSN 101 credit", 4.00, crtSimplesNacional,
       [](TNFe& n) {
         // Rates and amounts are padded differently: 2.56 becomes 2.5600 and 3.2 becomes 3.20.
         icmsDoItem(n) = {};
         icmsDoItem(n).CSOSN = csosn101;
         icmsDoItem(n).pCredSN = valor("2.56");
         icmsDoItem(n).vCredICMSSN = valor("3.2");
       },
       "<ICMS><ICMSSN101><orig>0</orig><CSOSN>101</CSOSN><pCredSN>2.5600</pCredSN>"
       "<vCredICMSSN>3.20</vCredICMSSN></ICMSSN101></ICMS>"},
      {"CSOSN 500 to a company", 4.00, crtSimplesNacional,
       [](TNFe& n) {
         // No retained value is set and the recipient is not a final consumer, so the three
         // retained fields are written as zeros.
         icmsDoItem(n) = {};
         icmsDoItem(n).CSOSN = csosn500;
       },
       "<ICMS><ICMSSN500><orig>0</orig><CSOSN>500</CSOSN><vBCSTRet>0.00</vBCSTRet>"
       "<pST>0.0000</pST><vICMSSTRet>0.00</vICMSSTRet></ICMSSN500></ICMS>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    // The regime is set before the row's change, and both before writing, since it decides whether
    // the CST or the CSOSN picks the group.
    nfe.Emit.CRT = c.crt;
    c.change(nfe);
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), "ICMS"), c.expected);
  }
}

// UFST turns this CST 10 item into ICMSPart, as in the table above. The FCP fields are filled on
// purpose: if the writer let them into that group, the schema would reject the note. String
// comparison alone would not show that the group is valid.
TEST(NFeWriterIcms, PartitionOfACst10ItemValidatesAgainstTheSchema) {
  if (!testsupport::requireProgram("xmllint")) return;
  TNFe nfe = nfetest::notaBase(4.00);
  TICMS& icms = icmsDoItem(nfe);
  icms.CST = cst10;
  icms.UFST = "RJ";
  icms.pBCOp = valor("40");
  icms.vBCFCP = valor("125");
  icms.pFCP = valor("2");
  icms.vFCP = valor("2.50");
  // The schema requires a signature, so an unsigned note would fail for a reason unrelated to
  // ICMS.
  nfetest::assinar(nfe);
  Escrita escrita(nfe);
  testsupport::TempDir dir;
  testsupport::writeFile(dir / "nota.xml", escrita.gerar());
  const auto validacao = testsupport::runCommand(
      {"xmllint", "--noout", "--nonet", "--schema",
       (testsupport::schemasDir() / "nfe_v4.00.xsd").string(), (dir / "nota.xml").string()});
  EXPECT_EQ(validacao.exitCode, 0) << validacao.errors;
}

// The option can force vICMSSubstituto never, in both environments, or in only one of them. The
// rows that name an environment are paired with the note's own tpAmb: production-only writes the
// tag for taProducao and not for taHomologacao.
TEST(NFeWriterIcms, Rejection938MakesTheSubstituteValueMandatory) {
  const struct {
    TForcarGeracaoTag opcao;
    TpcnTipoAmbiente ambiente;
    bool written;
  } cases[] = {
      {fgtNunca, taProducao, false},
      {fgtSempre, taProducao, true},
      {fgtSomenteProducao, taProducao, true},
      {fgtSomenteProducao, taHomologacao, false},
      {fgtSomenteHomologacao, taHomologacao, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.opcao));
    TNFe nfe = nfetest::notaBase();
    nfe.Ide.tpAmb = c.ambiente;
    // The value stays at zero, so the tag can appear only because the option forces it; an amount
    // above zero would blur what is being tested.
    icmsDoItem(nfe) = {};
    icmsDoItem(nfe).CST = cst60;
    Escrita escrita(nfe);
    // The option belongs to the writer and has to be set between its construction and `gerar`.
    escrita.writer.Opcoes.ForcarGerarTagRejeicao938 = c.opcao;
    EXPECT_EQ(elemento(escrita.gerar(), "ICMS").find("<vICMSSubstituto>0.00</vICMSSubstituto>") !=
                  std::string::npos,
              c.written);
  }
}

// The replacement text needs both conditions, model 65 and the homologation environment; the other
// two rows each break one of them and keep the product's own description.
TEST(NFeWriterItems, HomologationDescribesTheFirstItemOfAnNFCe) {
  const struct {
    int modelo;
    TpcnTipoAmbiente ambiente;
    const char* first;
  } cases[] = {
      {65, taHomologacao, "NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL"},
      {65, taProducao, "PRODUTO DE TESTE 1"},
      {55, taHomologacao, "PRODUTO DE TESTE 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modelo);
    TNFe nfe = nfetest::notaBase();
    nfe.Ide.modelo = c.modelo;
    nfe.Ide.tpAmb = c.ambiente;
    // The second item shows that only the first description is replaced.
    nfetest::adicionarItem(nfe, 2);
    Escrita escrita(nfe);
    const std::string xml = escrita.gerar();
    // The tags are part of the search, so a description that merely contains the text does not
    // pass.
    EXPECT_THAT(xml, HasSubstr(std::string("<xProd>") + c.first + "</xProd>"));
    EXPECT_THAT(xml, HasSubstr("<xProd>PRODUTO DE TESTE 2</xProd>"));
  }
}

// The expected text runs without a gap from NCM to the opening CFOP tag, so anything unexpected in
// between fails the row. The dots of the CEST are removed: 13.001.00 becomes 1300100.
TEST(NFeWriterItems, CestGroupAndBenefitCode) {
  const struct {
    const char* name;
    double versao;
    const char* cest;
    const char* expected;  // from NCM to CFOP
  } cases[] = {
      {"4.00 with CEST", 4.00, "13.001.00",
       "<NCM>84713012</NCM><CEST>1300100</CEST><indEscala>S</indEscala>"
       "<CNPJFab>11222333000181</CNPJFab><cBenef>SP123456</cBenef><CFOP>"},
      {"4.00 without CEST", 4.00, "", "<NCM>84713012</NCM><cBenef>SP123456</cBenef><CFOP>"},
      {"3.10 with CEST", 3.10, "13.001.00", "<NCM>84713012</NCM><CEST>1300100</CEST><CFOP>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    TProd& prod = nfe.Det.Items(0).Prod;
    // Every row fills the same four fields, with only the CEST varying. indEscala and CNPJFab
    // depend on a CEST and on layout 4.00, while cBenef depends on the layout alone; in 3.10 just
    // the CEST remains.
    prod.CEST = c.cest;
    prod.indEscala = ieRelevante;
    prod.CNPJFab = "11222333000181";
    prod.cBenef = "SP123456";
    Escrita escrita(nfe);
    EXPECT_THAT(escrita.gerar(), HasSubstr(c.expected));
  }
}

// Each row breaks one rule and looks for its alert among those raised. For the GTIN, 789100000001
// gives 7 + 24 + 9 + 3 + 3 = 46, so the check digit would be 4 and the 5 is refused. The expected
// text there stops before the reason, so the wording of that reason is not pinned.
TEST(NFeWriterItems, AlertsOfTheProductGroups) {
  const struct {
    const char* name;
    std::function<void(TProd&)> change;
    const char* alert;
  } cases[] = {
      {"GTIN check digit", [](TProd& p) { p.cEAN = "7891000000015"; },
       "I03/cEAN(Código de Barra do Item) - "},
      {"NVE code", [](TProd& p) { p.NVE.New().NVE = "1A2345"; },
       "I05a/NVE(Nomenclatura de Valor Aduaneiro e Estatística) - Conteúdo inválido"},
      {"two medicines in 4.00",
       [](TProd& p) {
         // Both medicines are filled with an accepted code and a price, so the number of records
         // is what breaks the rule.
         for (int i = 0; i < 2; ++i) {
           TmedCollectionItem& med = p.med.New();
           med.cProdANVISA = "1234567890123";
           med.vPMC = valor("10");
         }
       },
       "K01/med(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 1"},
      {"ANVISA code of six characters", [](TProd& p) { p.med.New().cProdANVISA = "123456"; },
       "K01a/cProdANVISA(Código de Produto da ANVISA) - Valor inválido."},
      {"fuel consumption state", [](TProd& p) { p.comb.cProdANP = 320102001; },
       "L120/UFcons(Sigla da UF de consumo) - Conteúdo inválido"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    c.change(nfe.Det.Items(0).Prod);
    Escrita escrita(nfe);
    // The alerts are collected during generation, so it has to run first; the XML itself is not
    // needed here.
    escrita.gerar();
    EXPECT_THAT(escrita.alertas(), Contains(HasSubstr(c.alert)));
  }
  // The opposite case: "SEM GTIN" and "ISENTO" are accepted in place of a barcode and a
  // registration code, the second with its reason for exemption, and no alert may be raised.
  TNFe nfe = nfetest::notaBase();
  nfe.Det.Items(0).Prod.cEAN = "SEM GTIN";
  nfe.Det.Items(0).Prod.med.New().cProdANVISA = "ISENTO";
  nfe.Det.Items(0).Prod.med.Items(0).xMotivoIsencao = "Isento de registro";
  Escrita escrita(nfe);
  EXPECT_THAT(escrita.gerar(), HasSubstr("<cEAN>SEM GTIN</cEAN>"));
  // GoogleTest evaluates the streamed text only when the check fails. That matters here, because
  // calling `front()` on an empty list would be undefined.
  EXPECT_TRUE(escrita.alertas().empty()) << escrita.alertas().front();
}

// Comparing the whole comb element shows what is left out as well as what is written, such as
// qTemp when it is zero.
TEST(NFeWriterItems, FuelDetails) {
  const struct {
    const char* name;
    std::function<void(TComb&)> change;
    const char* expected;  // the whole comb element
  } cases[] = {
      {"GLP percentages",
       [](TComb& c) {
         // The two natural gas shares add up to 100 (99.5 + 0.5). pGLP is written with two
         // decimals, the other two with four.
         c.cProdANP = 210203001;
         c.descANP = "GLP";
         c.pGLP = valor("100");
         c.pGNn = valor("99.5");
         c.pGNi = valor("0.5");
       },
       "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>100.00</pGLP>"
       "<pGNn>99.5000</pGNn><pGNi>0.5000</pGNi><UFCons>SP</UFCons></comb>"},
      {"no temperature quantity and no nozzle",
       [](TComb& c) {
         c.cProdANP = 320102001;
         c.descANP = "GASOLINA";
         // A tank without a nozzle number does not count as a meter record, so no encerrante
         // element is expected.
         c.encerrante.nTanque = 1;
       },
       "<comb><cProdANP>320102001</cProdANP><descANP>GASOLINA</descANP><UFCons>SP</UFCons>"
       "</comb>"},
      {"CIDE and meter readings",
       [](TComb& c) {
         c.cProdANP = 320102001;
         c.descANP = "GASOLINA";
         c.qTemp = valor("10");
         // A CIDE amount alone brings in the whole group, with the quantity and rate as zeros. The
         // meter readings have three decimals, and the pump number, left unset, is omitted.
         c.CIDE.vCIDE = valor("1");
         c.encerrante.nBico = 1;
         c.encerrante.nTanque = 2;
         c.encerrante.vEncIni = valor("10");
         c.encerrante.vEncFin = valor("20");
       },
       "<comb><cProdANP>320102001</cProdANP><descANP>GASOLINA</descANP><qTemp>10.0000</qTemp>"
       "<UFCons>SP</UFCons><CIDE><qBCProd>0.0000</qBCProd><vAliqProd>0.0000</vAliqProd>"
       "<vCIDE>1.00</vCIDE></CIDE><encerrante><nBico>1</nBico><nTanque>2</nTanque>"
       "<vEncIni>10.000</vEncIni><vEncFin>20.000</vEncFin></encerrante></comb>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    TComb& comb = nfe.Det.Items(0).Prod.comb;
    // Set for every row before its own change, since a fuel code without a consumption state
    // raises an alert. The field is spelled UFcons but the tag is UFCons.
    comb.UFcons = "SP";
    c.change(comb);
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), "comb"), c.expected);
  }
}

// vAFRMM is never filled, so it can only appear as 0.00, and that must happen for sea transport
// and not for road. Both rows use the same declaration otherwise.
TEST(NFeWriterItems, ImportDeclarationFreightTaxIsMandatoryBySea) {
  const struct {
    TpcnTipoViaTransp via;
    bool written;
  } cases[] = {{tvMaritima, true}, {tvRodoviaria, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.via));
    TNFe nfe = nfetest::notaBase();
    TDICollectionItem& di = nfe.Det.Items(0).Prod.DI.New();
    di.nDi = "2612345678";
    di.dDi = momento(2026, 2, 1);
    di.dDesemb = momento(2026, 2, 1);
    di.tpViaTransp = c.via;
    Escrita escrita(nfe);
    EXPECT_EQ(escrita.gerar().find("<vAFRMM>0.00</vAFRMM>") != std::string::npos, c.written);
  }
}

// From 3.10 the service code swaps one tax for the other: ISSQN appears and ICMS goes, although
// the item's ICMS record is still filled. In 3.00 the code and the municipality alone change
// nothing, because no ISSQN amount is given. One flag serves both checks, so a note with both
// taxes or with neither fails.
TEST(NFeWriterItems, ServiceItemsCarryIssqnInsteadOfIcms) {
  const struct {
    const char* name;
    double versao;
    bool servico;
  } cases[] = {{"3.00", 3.00, false}, {"3.10", 3.10, true}, {"4.00", 4.00, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    TISSQN& issqn = nfe.Det.Items(0).Imposto.ISSQN;
    issqn.cListServ = "14.01";
    issqn.cMunFG = 3550308;
    Escrita escrita(nfe);
    const std::string imposto = elemento(escrita.gerar(), "imposto");
    EXPECT_EQ(imposto.find("<ICMS>") == std::string::npos, c.servico);
    EXPECT_EQ(imposto.find("<ISSQN>") != std::string::npos, c.servico);
  }
}

// The same record is written in three layouts. cSitTrib appears only in 2.00, indISS and
// indIncentivo only in 3.10, and the rate goes from two decimals to four in 3.10. The tax is 5% of
// 100.00 = 5.00.
TEST(NFeWriterTaxes, IssqnByLayout) {
  const struct {
    double versao;
    const char* expected;
  } cases[] = {
      {2.00,
       "<ISSQN><vBC>100.00</vBC><vAliq>5.00</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
       "<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>"},
      {3.00,
       "<ISSQN><vBC>100.00</vBC><vAliq>5.00</vAliq><vISSQN>5.00</vISSQN><cMunFG>3550308</cMunFG>"
       "<cListServ>1401</cListServ></ISSQN>"},
      {3.10,
       "<ISSQN><vBC>100.00</vBC><vAliq>5.0000</vAliq><vISSQN>5.00</vISSQN>"
       "<cMunFG>3550308</cMunFG><cListServ>14.01</cListServ><indISS>1</indISS>"
       "<indIncentivo>2</indIncentivo></ISSQN>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versao);
    TNFe nfe = nfetest::notaBase(c.versao);
    TISSQN& issqn = nfe.Det.Items(0).Imposto.ISSQN;
    issqn.vBC = valor("100");
    issqn.vAliq = valor("5");
    issqn.vISSQN = valor("5");
    issqn.cMunFG = 3550308;
    // The service code is given in the form each layout uses, without the dot before 3.10.
    // Comparing doubles is exact here, because the row and the condition use the same literal
    // 3.10.
    issqn.cListServ = c.versao < 3.10 ? "1401" : "14.01";
    // The fields of all layouts are filled in every row, so a tag that is absent shows the
    // layout's rule and not a missing value.
    issqn.cSitTrib = ISSQNcSitTribNORMAL;
    issqn.indISS = iiExigivel;
    issqn.indIncentivo = iiNao;
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), "ISSQN"), c.expected);
  }
}

// An untouched record writes no group, but a framing code alone is enough to write a taxed one
// with CST 00 and zeros. A CST without a framing code gets 999. On an NFC-e the group is left out
// even when filled.
TEST(NFeWriterTaxes, IpiGroup) {
  const struct {
    const char* name;
    int modelo;
    std::function<void(TIPI&)> change;
    const char* expected;  // the whole IPI element; empty when absent
  } cases[] = {
      {"untouched record", 55, [](TIPI&) {}, ""},
      {"only the framing code", 55, [](TIPI& i) { i.cEnq = "999"; },
       "<IPI><cEnq>999</cEnq><IPITrib><CST>00</CST><vBC>0.00</vBC><pIPI>0.0000</pIPI>"
       "<vIPI>0.00</vIPI></IPITrib></IPI>"},
      {"not taxed", 55, [](TIPI& i) { i.CST = ipi52; },
       "<IPI><cEnq>999</cEnq><IPINT><CST>52</CST></IPINT></IPI>"},
      {"per unit", 55,
       [](TIPI& i) {
         // Quantity and unit value take the place of base and rate: 2 x 1.50 = 3.00. Neither vBC
         // nor pIPI is written in this form.
         i.CST = ipi50;
         i.qUnid = valor("2");
         i.vUnid = valor("1.5");
         i.vIPI = valor("3");
       },
       "<IPI><cEnq>999</cEnq><IPITrib><CST>50</CST><qUnid>2.0000</qUnid><vUnid>1.5000</vUnid>"
       "<vIPI>3.00</vIPI></IPITrib></IPI>"},
      {"NFC-e", 65, [](TIPI& i) { i.CST = ipi52; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    nfe.Ide.modelo = c.modelo;
    c.change(nfe.Det.Items(0).Imposto.IPI);
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), "IPI"), c.expected);
  }
  // The default framing code is also stored in the note, not just printed. Generating therefore
  // changes the caller's object, which must be kept in mind when a note is used again after
  // writing.
  TNFe nfe = nfetest::notaBase();
  nfe.Det.Items(0).Imposto.IPI.CST = ipi52;
  Escrita escrita(nfe);
  escrita.gerar();
  EXPECT_EQ(nfe.Det.Items(0).Imposto.IPI.cEnq, "999");
}

// COFINS shares the PIS routine under its own tags, IDs and descriptions.
TEST(NFeWriterTaxes, BothFormsRaiseTheAlertAndChooseTheQuantity) {
  // Each contribution can be stated as base and percentage or as quantity and unit rate, and the
  // record here mixes both forms. For PIS the base is not set in this test: it is what the base
  // note already holds, and it is enough to clash with the quantity.
  TNFe nfe = nfetest::notaBase();
  TImposto& imposto = nfe.Det.Items(0).Imposto;
  imposto.COFINS.CST = cof99;
  imposto.COFINS.vBC = valor("100");
  imposto.COFINS.qBCProd = valor("10");
  imposto.COFINS.vAliqProd = valor("0.5");
  imposto.COFINS.vCOFINS = valor("5");
  imposto.COFINSST.vBC = valor("100");
  imposto.COFINSST.pCOFINS = valor("3");
  imposto.COFINSST.qBCProd = valor("10");
  imposto.COFINSST.vAliqProd = valor("0.2");
  imposto.COFINSST.vCOFINS = valor("3");
  imposto.PIS.CST = pis99;
  imposto.PIS.qBCProd = valor("10");
  imposto.PIS.vAliqProd = valor("0.5");
  imposto.PIS.vPIS = valor("5");
  imposto.PISST.vBc = valor("100");
  imposto.PISST.pPis = valor("1");
  imposto.PISST.qBCProd = valor("10");
  imposto.PISST.vAliqProd = valor("0.1");
  imposto.PISST.vPIS = valor("1");
  // IPI follows the same rule as the contributions: a base together with a quantity raises its own
  // alert.
  imposto.IPI.CST = ipi50;
  imposto.IPI.vBC = valor("100");
  imposto.IPI.qUnid = valor("1");
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  // Under CST 99 the quantity form wins: 10 x 0.50 = 5.00 is written, and vBC and pPIS are dropped
  // despite being filled.
  EXPECT_THAT(xml, HasSubstr("<PISOutr><CST>99</CST><qBCProd>10.0000</qBCProd>"
                             "<vAliqProd>0.5000</vAliqProd><vPIS>5.00</vPIS></PISOutr>"));
  EXPECT_THAT(xml, HasSubstr("</PIS><PISST><vBC>100.00</vBC><pPIS>1.0000</pPIS><vPIS>1.00</vPIS>"
                             "</PISST><PISST><qBCProd>10.0000</qBCProd>"));
  // ElementsAre demands exactly these five alerts in this order, IPI, then PIS and its ST, then
  // COFINS and its ST. Adding an alert, or writing the taxes in another order, breaks the test.
  EXPECT_THAT(escrita.alertas(),
              testing::ElementsAre(
                  "O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem ser informadas "
                  "em conjunto com as TAG <qUnid> e <vUnid>",
                  "Q05/PISOutr(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem "
                  "ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
                  "R01/PISST(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem ser "
                  "informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
                  "S05/COFINSOutr(Grupo PIS outras operações) - As TAG <vBC> e <pCOFINS> não "
                  "podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>",
                  "T01/COFINSST(Grupo de COFINS Substituição Tributária) - As TAG <vBC> e "
                  "<pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
                  "<vAliqProd>"));
  EXPECT_THAT(xml, HasSubstr("<COFINS><COFINSOutr><CST>99</CST><qBCProd>10.0000</qBCProd>"
                             "<vAliqProd>0.5000</vAliqProd><vCOFINS>5.00</vCOFINS></COFINSOutr>"
                             "</COFINS><COFINSST><vBC>100.00</vBC><pCOFINS>3.0000</pCOFINS>"
                             "<vCOFINS>3.00</vCOFINS></COFINSST><COFINSST><qBCProd>10.0000"
                             "</qBCProd><vAliqProd>0.2000</vAliqProd><vCOFINS>3.00</vCOFINS>"
                             "</COFINSST></imposto>"));
}

// On an NFC-e a taxed PIS (01) without amounts is omitted altogether. Code 07 has no amounts to
// give and is still written, and 99 is written with zeros in the percentage form.
TEST(NFeWriterTaxes, ContributionsOfAnNFCeWithoutValues) {
  const struct {
    TpcnCstPis cst;
    const char* expected;
  } cases[] = {
      {pis01, ""},
      {pis07, "<PIS><PISNT><CST>07</CST></PISNT></PIS>"},
      {pis99,
       "<PIS><PISOutr><CST>99</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS>"
       "</PISOutr></PIS>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(CstPisToStr(c.cst));
    TNFe nfe = nfetest::notaBase();
    nfe.Ide.modelo = 65;
    // Emptied first, because the base note brings PIS amounts that would make the 01 row write its
    // group.
    nfe.Det.Items(0).Imposto.PIS = {};
    nfe.Det.Items(0).Imposto.PIS.CST = c.cst;
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), "PIS"), c.expected);
  }
}

// vBCFCPUFDest is filled in both rows but exists only from 4.00. The figures agree: FCP is 2% of
// 100.00 = 2.00, and the difference between 18% and 12% gives 6.00. With a share of 100% it goes
// entirely to the destination, leaving 0.00 for the sender.
TEST(NFeWriterTaxes, DestinationShareAndReturnedGoods) {
  const struct {
    double versao;
    const char* expected;
  } cases[] = {
      {3.10,
       "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><pFCPUFDest>2.0000</pFCPUFDest>"
       "<pICMSUFDest>18.0000</pICMSUFDest><pICMSInter>12.00</pICMSInter>"
       "<pICMSInterPart>100.0000</pICMSInterPart><vFCPUFDest>2.00</vFCPUFDest>"
       "<vICMSUFDest>6.00</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>"},
      {4.00,
       "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest>"
       "<pFCPUFDest>2.0000</pFCPUFDest><pICMSUFDest>18.0000</pICMSUFDest>"
       "<pICMSInter>12.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart>"
       "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>6.00</vICMSUFDest>"
       "<vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versao);
    TNFe nfe = nfetest::notaBase(c.versao);
    TDetCollectionItem& det = nfe.Det.Items(0);
    TICMSUFDest& uf = det.Imposto.ICMSUFDest;
    uf.vBCUFDest = valor("100");
    uf.vBCFCPUFDest = valor("100");
    uf.pFCPUFDest = valor("2");
    uf.pICMSUFDest = valor("18");
    uf.pICMSInter = valor("12");
    uf.pICMSInterPart = valor("100");
    uf.vFCPUFDest = valor("2");
    uf.vICMSUFDest = valor("6");
    // The returned percentage and its IPI belong to the item itself, not to its taxes, hence the
    // separate record.
    det.pDevol = valor("50");
    det.vIPIDevol = valor("1.5");
    Escrita escrita(nfe);
    const std::string xml = escrita.gerar();
    // Joining the closing and opening tags to the expected text proves the position too: the
    // destination share ends the imposto element, and the returned goods follow outside it as the
    // last part of the item.
    EXPECT_THAT(xml, HasSubstr(std::string(c.expected) + "</imposto><impostoDevol>"
                                                         "<pDevol>50.00</pDevol><IPI>"
                                                         "<vIPIDevol>1.50</vIPIDevol></IPI>"
                                                         "</impostoDevol></det>"));
  }
}

// No import tax is filled; the CFOP alone makes the group mandatory, with its four fields at zero.
// The code is given with a dot, 3.102, so the import check must also work on punctuated input.
TEST(NFeWriterTaxes, ImportTaxOfAnImportItemWithZeros) {
  TNFe nfe = nfetest::notaBase();
  nfe.Det.Items(0).Prod.CFOP = "3.102";
  Escrita escrita(nfe);
  EXPECT_EQ(elemento(escrita.gerar(), "II"),
            "<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>");
}

}  // namespace
}  // namespace fiscal
