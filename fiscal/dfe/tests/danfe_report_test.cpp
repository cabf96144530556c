// The report and DANFE bases: settings and their rules, the PDF folder, the number formatters, the
// wording formatters of the A4 and roll DANFEs, the print operations a layout has to supply, and
// the link with the NF-e component.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using nfetest::valor;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The line break the formatters put between parts of a text, whatever the platform.
constexpr const char* kCRLF = "\r\n";

TEST(FiscalDFeReport, DefaultsAndSetterRules) {
  TFiscalNFeDANFEClass danfe;
  EXPECT_EQ(danfe.NumCopias(), 1);
  EXPECT_TRUE(danfe.MostraPreview);
  EXPECT_TRUE(danfe.MostraStatus);
  EXPECT_FALSE(danfe.MostraSetup);
  EXPECT_EQ(danfe.Sistema, "Emissor de NFe");
  // Exact comparison of doubles works here because the defaults come straight from the same
  // literals, with no arithmetic between.
  EXPECT_EQ(danfe.MargemInferior, 0.8);
  EXPECT_EQ(danfe.MargemSuperior, 0.8);
  EXPECT_EQ(danfe.MargemEsquerda, 0.6);
  EXPECT_EQ(danfe.MargemDireita, 0.51);
  EXPECT_EQ(danfe.CasasDecimais().Formato, tdetInteger);
  EXPECT_EQ(danfe.CasasDecimais().qCom(), 2);
  EXPECT_EQ(danfe.CasasDecimais().vUnCom(), 2);
  EXPECT_EQ(danfe.TipoDANFE(), tiRetrato);
  EXPECT_EQ(danfe.ImprimeTributos, trbNormal);
  EXPECT_EQ(danfe.ExibeInforAdicProduto, infDescricao);
  EXPECT_EQ(danfe.DetVeiculos, (TDetVeiculos{dv_chassi, dv_xCor, dv_nSerie, dv_tpComb, dv_nMotor,
                                             dv_anoMod, dv_anoFab}));
  EXPECT_EQ(danfe.DetCombustiveis.size(), 8u);

  // Invalid counts are ignored rather than corrected to 1, so the 3 set first survives both later
  // calls.
  danfe.SetNumCopias(3);
  danfe.SetNumCopias(0);
  danfe.SetNumCopias(-2);
  EXPECT_EQ(danfe.NumCopias(), 3) << "0 and below keep the copies";

  // Decimal places are clamped, not rejected: quantities to 0 through 4 and unit values to 0
  // through 10. So 7 becomes 4, 12 becomes 10, and negatives become 0.
  const struct {
    int qCom, qComLido, vUnCom, vUnComLido;
  } casas[] = {{7, 4, 12, 10}, {-1, 0, -5, 0}, {3, 3, 10, 10}};
  for (const auto& c : casas) {
    SCOPED_TRACE(c.qCom);
    danfe.CasasDecimais().SetqCom(c.qCom);
    danfe.CasasDecimais().SetvUnCom(c.vUnCom);
    EXPECT_EQ(danfe.CasasDecimais().qCom(), c.qComLido);
    EXPECT_EQ(danfe.CasasDecimais().vUnCom(), c.vUnComLido);
  }

  // The base has to be chosen before the percentage. A percentage set under another base reads
  // back as 0, and leaving the custom base discards 12.5 for good.
  danfe.SetTributosPercentual(ptPersonalizado);
  danfe.SetTributosPercentualPersonalizado(12.5);
  EXPECT_EQ(danfe.TributosPercentualPersonalizado(), 12.5);
  danfe.SetTributosPercentual(ptValorNF);
  EXPECT_EQ(danfe.TributosPercentualPersonalizado(), 0) << "leaving the custom base zeroes it";
  danfe.SetTributosPercentualPersonalizado(7);
  EXPECT_EQ(danfe.TributosPercentualPersonalizado(), 0) << "kept only for the custom base";
}

TEST(FiscalDFeReport, PathPDF) {
  TFiscalNFeDANFEClass danfe;
  EXPECT_EQ(danfe.PathPDF(), ExeFolder() + "pdf/");
  // The path is trimmed and closed with a slash so that file names can be appended directly. An
  // empty path restores the default beside the executable.
  danfe.SetPathPDF("  /tmp/pdfs  ");
  EXPECT_EQ(danfe.PathPDF(), "/tmp/pdfs/");
  danfe.SetPathPDF("");
  EXPECT_EQ(danfe.PathPDF(), ExeFolder() + "pdf/");
}

// Runs both number formatters over the same value and settings. They differ on whole numbers: an
// unforced quantity drops the decimals, the thousands separator and even the mask, so 1500 prints
// as 1500, while the unit value prints as 1.500,00. Halves round away from zero: 2.5 without
// places gives 3.
TEST(FiscalDFeReport, QuantitiesAndUnitValues) {
  const struct {
    const char* name;
    TDetFormato formato;
    int casas;
    // Used just with tdetMascara, where it overrides the decimal places: 0.000 gives three
    // although the row sets two. The dot in the mask comes out as a comma.
    const char* mascara;
    double valor;
    // Affects whole quantities alone; a fraction prints its decimals either way, as 1234.5 does in
    // the first row.
    bool forcar;
    const char* quantidade;
    const char* unitario;
  } cases[] = {
      {"fraction, defaults", tdetInteger, 2, "", 1234.5, false, "1.234,50", "1.234,50"},
      {"whole, not forced", tdetInteger, 2, "", 12, false, "12", "12,00"},
      {"whole, forced", tdetInteger, 2, "", 12, true, "12,00", "12,00"},
      {"whole and large, not forced", tdetInteger, 2, "", 1500, false, "1500", "1.500,00"},
      {"four places", tdetInteger, 4, "", 0.125, true, "0,1250", "0,1250"},
      {"no places", tdetInteger, 0, "", 2.5, true, "3", "3"},
      {"mask", tdetMascara, 2, "0.000", 2.5, false, "2,500", "2,500"},
      {"mask, whole not forced", tdetMascara, 2, "0.000", 2, false, "2", "2,000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFiscalNFeDANFEClass danfe;
    danfe.CasasDecimais().Formato = c.formato;
    danfe.CasasDecimais().SetqCom(c.casas);
    danfe.CasasDecimais().SetvUnCom(c.casas);
    danfe.CasasDecimais().MaskqCom = c.mascara;
    danfe.CasasDecimais().MaskvUnCom = c.mascara;
    EXPECT_EQ(danfe.FormatarQuantidade(c.valor, c.forcar), c.quantidade);
    EXPECT_EQ(danfe.FormatarValorUnitario(c.valor), c.unitario);
  }
}

TEST(FiscalDFeReport, DestacarComTag) {
  // Both occurrences are wrapped, and the closing tag is derived from the opening one. Without a
  // match the text comes back unchanged.
  EXPECT_EQ(TFiscalDFeReport::DestacarComTag("TOTAL R$ 10 TOTAL", "TOTAL", "<n>"),
            "<n>TOTAL</n> R$ 10 <n>TOTAL</n>");
  EXPECT_EQ(TFiscalDFeReport::DestacarComTag("sem", "x", "<n>"), "sem");
}

// Covers the formatters that need no note. Optional values fall back: a blank EAN or SEM GTIN
// gives the product code, a blank trade name gives the legal one, and a blank or zero taxable part
// drops its line together with the separator. The tax regime picks between CST and CSOSN.
// TrataDocumento strips punctuation first, then tells CNPJ from CPF by its 14 or 11 digits.
TEST(DANFeReport, TextFormatters) {
  TFiscalNFeDANFEClass danfe;
  const std::string sep = kCRLF;
  const struct {
    const char* name;
    // Left empty when the row wants the default settings.
    std::function<void(TFiscalNFeDANFEClass&)> ajuste;
    // Takes the report as const, so a formatter that changed the report's state would not compile
    // here.
    std::function<std::string(const TFiscalNFeDANFEClass&)> chamada;
    std::string esperado;
  } cases[] = {
      {"code: EAN off", {}, [](auto& d) { return d.ManterCodigo(" 789 ", " P1 "); }, "P1"},
      {"code: EAN on", [](auto& d) { d.ImprimeCodigoEan = true; },
       [](auto& d) { return d.ManterCodigo(" 789 ", "P1"); }, "789"},
      {"code: SEM GTIN", [](auto& d) { d.ImprimeCodigoEan = true; },
       [](auto& d) { return d.ManterCodigo("SEM GTIN", "P1"); }, "P1"},
      {"code: empty EAN", [](auto& d) { d.ImprimeCodigoEan = true; },
       [](auto& d) { return d.ManterCodigo("", "P1"); }, "P1"},
      {"name: legal",
       {},
       [](auto& d) { return d.ManterNomeImpresso("LEGAL", "FANTASIA"); },
       "LEGAL"},
      {"name: trade", [](auto& d) { d.ImprimeNomeFantasia = true; },
       [](auto& d) { return d.ManterNomeImpresso("LEGAL", "FANTASIA"); }, "FANTASIA"},
      {"name: empty trade", [](auto& d) { d.ImprimeNomeFantasia = true; },
       [](auto& d) { return d.ManterNomeImpresso("LEGAL", ""); }, "LEGAL"},
      {"units", {}, [](auto& d) { return d.ManterUnidades(" UN ", " CX "); }, "UN" + sep + "CX"},
      {"units, no taxable", {}, [](auto& d) { return d.ManterUnidades("UN", "  "); }, "UN"},
      {"quantities",
       {},
       [](auto& d) { return d.ManterQuantidades(3, 0.5); },
       "3,00" + sep + "0,50"},
      {"quantities, no taxable", {}, [](auto& d) { return d.ManterQuantidades(3, 0); }, "3,00"},
      {"unit values",
       {},
       [](auto& d) { return d.ManterValoresUnitarios(1.5, 2); },
       "1,50" + sep + "2,00"},
      {"product value, net", {}, [](auto& d) { return d.ManterVprod(1000, 0.5); }, "999,50"},
      {"product value, gross", [](auto& d) { d.ImprimeTotalLiquido = false; },
       [](auto& d) { return d.ManterVprod(1000, 0.5); }, "1.000,00"},
      {"item taxes off", {}, [](auto& d) { return d.ManterdvTotTrib(12.345); }, "0,00"},
      {"item taxes on", [](auto& d) { d.ExibeTotalTributosItem = true; },
       [](auto& d) { return d.ManterdvTotTrib(12.345); }, "12,35"},
      {"CST", {}, [](auto& d) { return d.ManterCst(crtRegimeNormal, csosn102, cst60); }, "60"},
      {"CSOSN",
       {},
       [](auto& d) { return d.ManterCst(crtSimplesNacional, csosn102, cst60); },
       "102"},
      {"document: CNPJ",
       {},
       [](auto& d) { return d.TrataDocumento("11222333000181"); },
       " CNPJ: 11.222.333/0001-81"},
      {"document: CPF",
       {},
       [](auto& d) { return d.TrataDocumento("12345678909"); },
       " CPF: 123.456.789-09"},
      {"document: punctuated CNPJ",
       {},
       [](auto& d) { return d.TrataDocumento("11.222.333/0001-81"); },
       " CNPJ: 11.222.333/0001-81"},
      {"document: none", {}, [](auto& d) { return d.TrataDocumento(""); }, ""},
      {"separator: dash", [](auto& d) { d.QuebraLinhaEmDetalhamentos = false; },
       [](auto& d) { return d.SeparadorDetalhamentos(); }, " - "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Options set by one row must not leak into the next, hence a new report each time.
    TFiscalNFeDANFEClass d;
    if (c.ajuste) c.ajuste(d);
    EXPECT_EQ(c.chamada(d), c.esperado);
  }
}

// Covers the formatters that read the note's additional information, references and emission type.
// Their separators matter because the pieces are later joined: lists put a semicolon between
// entries and end in a semicolon and a space, and a note without entries gives an empty text
// instead of a lone separator.
TEST(DANFeReport, NoteTextFormatters) {
  const std::string sep = kCRLF;
  const struct {
    const char* name;
    std::function<void(TNFe&)> nota;
    std::function<std::string(const TFiscalNFeDANFEClass&, const TNFe&)> chamada;
    std::string esperado;
  } cases[] = {
      {"fiscal text alone", [](TNFe& n) { n.InfAdic.infAdFisco = "FISCO"; },
       [](auto& d, auto& n) { return d.ManterInfAdFisco(n); }, "FISCO"},
      {"fiscal text before complementary text",
       [](TNFe& n) {
         // The trailing separator appears because complementary text follows; without infCpl the
         // fiscal text stands bare.
         n.InfAdic.infAdFisco = "FISCO";
         n.InfAdic.infCpl = "CPL";
       },
       [](auto& d, auto& n) { return d.ManterInfAdFisco(n); }, "FISCO; "},
      {"fiscal text already ending in ;",
       [](TNFe& n) {
         // A semicolon already present is not doubled, and no space is added after it either.
         n.InfAdic.infAdFisco = "FISCO;";
         n.InfAdic.infCpl = "CPL";
       },
       [](auto& d, auto& n) { return d.ManterInfAdFisco(n); }, "FISCO;"},
      {"no fiscal text", [](TNFe& n) { n.InfAdic.infCpl = "CPL"; },
       [](auto& d, auto& n) { return d.ManterInfAdFisco(n); }, ""},
      {"complementary", [](TNFe& n) { n.InfAdic.infCpl = "CPL"; },
       [](auto& d, auto& n) { return d.ManterInfCompl(n); }, "CPL"},
      {"taxpayer observations",
       [](TNFe& n) {
         // Field and text are joined by a colon. A plain semicolon separates the two entries, and
         // the final one gets the extra space.
         n.InfAdic.obsCont.New() = {{}, "PEDIDO", "123"};
         n.InfAdic.obsCont.New() = {{}, "VENDEDOR", "ANA"};
       },
       [](auto& d, auto& n) { return d.ManterInfContr(n); }, "PEDIDO: 123;VENDEDOR: ANA; "},
      {"no taxpayer observations", {}, [](auto& d, auto& n) { return d.ManterInfContr(n); }, ""},
      {"authority observations",
       [](TNFe& n) {
         n.InfAdic.obsFisco.New() = {{}, "A", "B"};
       },
       [](auto& d, auto& n) { return d.ManterObsFisco(n); }, "A: B; "},
      {"three processes",
       [](TNFe& n) {
         // Three origins, to show that the enumeration is turned into its printed wording and that
         // the prefix repeats for every process.
         n.InfAdic.procRef.New() = {{}, "1", ipSEFAZ};
         n.InfAdic.procRef.New() = {{}, "2", ipJusticaFederal};
         n.InfAdic.procRef.New() = {{}, "3", ipOutros};
       },
       [](auto& d, auto& n) { return d.ManterProcreferenciado(n); },
       "PROCESSO OU ATO CONCESSÓRIO Nº: 1 - ORIGEM: SEFAZ;"
       "PROCESSO OU ATO CONCESSÓRIO Nº: 2 - ORIGEM: JUSTIÇA FEDERAL;"
       "PROCESSO OU ATO CONCESSÓRIO Nº: 3 - ORIGEM: OUTROS; "},
      {"item text", [](TNFe& n) { n.Det.Items(0).infAdProd = " LOTE A;VAL B "; },
       [](auto& d, auto& n) { return d.ManterXProd(n, 0); },
       "PRODUTO DE TESTE 1" + sep + "LOTE A" + sep + "VAL B"},
      {"item text, index out of range",
       {},
       [](auto& d, auto& n) { return d.ManterXProd(n, 1) + d.ManterinfAdProd(n, -1); },
       ""},
      {"two NF-e keys",
       [](TNFe& n) {
         // Consecutive references of one kind share a single label. The 44 digits are printed in
         // eleven groups of four to be readable on paper.
         n.Ide.NFref.New().refNFe = "35260311222333000181550010000009991123456783";
         n.Ide.NFref.New().refNFe = "35260311222333000181550010000009981123456789";
       },
       [](auto& d, auto& n) { return d.ManterDocreferenciados(n); },
       "NFe Ref.:(3526 0311 2223 3300 0181 5500 1000 0009 9911 2345 6783), "
       "(3526 0311 2223 3300 0181 5500 1000 0009 9811 2345 6789)" +
           sep},
      {"NF-e then CT-e",
       [](TNFe& n) {
         // The label comes from the model inside the key, digits 21 and 22: here they are 65, so
         // the entry reads NFCe although the field is refNFe. A change of kind starts a new label.
         n.Ide.NFref.New().refNFe = "35260311222333000181650010000009991123456783";
         n.Ide.NFref.New().refCTe = "35260311222333000181570010000000011000000019";
       },
       [](auto& d, auto& n) { return d.ManterDocreferenciados(n); },
       "NFCe Ref.:(3526 0311 2223 3300 0181 6500 1000 0009 9911 2345 6783), "
       "CTe Ref.:(3526 0311 2223 3300 0181 5700 1000 0000 0110 0000 0019)" +
           sep},
      {"paper note, producer note and coupon",
       [](TNFe& n) {
         // In RefNF the 1 is the model, 2 the series and 345 the number; the state code and the
         // 2601 are not printed. In RefNFP the state code 41 is printed as PR.
         n.Ide.NFref.New().RefNF = {{}, 35, "2601", "11222333000181", 1, 2, 345};
         n.Ide.NFref.New().RefNFP = {{}, 41, "2602", "12345678909", "110042490114", "04", 3, 77};
         // The counters are texts, so their leading zeros reach the printed line.
         n.Ide.NFref.New().RefECF = {{}, ECFModRef2D, "001", "000123"};
       },
       [](auto& d, auto& n) { return d.ManterDocreferenciados(n); },
       "NF Ref.:(série: 2 número: 345 emit: 11.222.333/0001-81 modelo: 1), "
       "NFP Ref.:(série: 3 número: 77 modelo: 04 emit: 123.456.789-09 IE: 110042490114 UF: PR), "
       "ECF Ref.:(modelo: 2D ECF: 001 COO: 000123)" +
           sep},
      {"normal emission", {}, [](auto& d, auto& n) { return d.ManterContingencia(n); }, ""},
      {"security paper", [](TNFe& n) { n.Ide.tpEmis = teFSDA; },
       [](auto& d, auto& n) { return d.ManterContingencia(n); },
       "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;"},
      {"DPEC",
       [](TNFe& n) {
         // This emission type adds the start of contingency and the reason. The reason is not
         // filled in, which leaves the two blanks before the last semicolon.
         n.Ide.tpEmis = teDPEC;
         n.Ide.dhCont = momento(2026, 3, 10, 9, 5, 0);
       },
       [](auto& d, auto& n) { return d.ManterContingencia(n); },
       "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO "
       "BRASIL;DATA/HORA INÍCIO: 10/03/2026 09:05:00;MOTIVO CONTINGÊNCIA:  ;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows change their note, so each one starts from a new copy of the base note.
    TNFe nfe = nfetest::notaBase();
    if (c.nota) c.nota(nfe);
    TFiscalNFeDANFEClass danfe;
    EXPECT_EQ(c.chamada(danfe, nfe), c.esperado);
  }

  // The option wins over the data: a reference is present, yet nothing is printed.
  TNFe referenciada = nfetest::notaBase();
  referenciada.Ide.NFref.New().refCTe = "35260311222333000181570010000000011000000019";
  TFiscalNFeDANFEClass semReferencias;
  semReferencias.ExibeDadosDocReferenciados = false;
  EXPECT_EQ(semReferencias.ManterDocreferenciados(referenciada), "");
}

// Checks the text printed under an item. Detail blocks for vehicle, medicine, batch, weapon and
// fuel start and end with a line break, while the tax line and the additional information have a
// break just in front of them. Which members appear depends on the Det sets of the report and, for
// medicines, on the layout version.
TEST(DANFeReport, ItemDetails) {
  const std::string sep = kCRLF;
  const struct {
    const char* name;
    // Passed to the base note. It decides how medicines print: 4.00 gives the ANVISA code and the
    // maximum price, 3.10 the batch, quantity and dates.
    double versao;
    std::function<void(TDetCollectionItem&)> item;
    std::function<void(TFiscalNFeDANFEClass&)> ajuste;
    std::string esperado;  // ManterinfAdProd of item 0
  } cases[] = {
      {"nothing", 4.00, {}, {}, ""},
      {"vehicle, default members",
       4.00,
       [](TDetCollectionItem& d) {
         // The colour code is filled in but absent from the expected text, because the default set
         // does not include it. The chassis switches the whole block on: in the row after this one
         // a colour alone prints nothing.
         TveicProd& v = d.Prod.veicProd;
         v.chassi = "9BWZZZ377VT004251";
         v.xCor = "PRATA";
         v.nSerie = "S1";
         v.tpComb = "02";
         v.nMotor = "M1";
         v.anoMod = 2026;
         v.anoFab = 2025;
         v.cCor = "01";
       },
       {},
       sep + "CHASSI: 9BWZZZ377VT004251" + sep + "NOME DA COR: PRATA" + sep +
           "NÚMERO DE SÉRIE: S1" + sep + "COMBUSTÍVEL: 02-GASOLINA" + sep + "NÚMERO DO MOTOR: M1" +
           sep + "ANO DO MODELO: 2026" + sep + "ANO DE FABRICAÇÃO: 2025" + sep},
      {"vehicle without chassis",
       4.00,
       [](TDetCollectionItem& d) { d.Prod.veicProd.xCor = "A"; },
       {},
       ""},
      {"medicine, layout 4.00",
       4.00,
       [](TDetCollectionItem& d) {
         // The batch, quantity and dates given here stay out of the 4.00 text.
         d.Prod.med.New() = {{},
                             "1234567890123",
                             "",
                             "L1",
                             valor("2"),
                             momento(2026, 1, 2),
                             momento(2027, 1, 2),
                             valor("19.9")};
       },
       {},
       sep + "C.P. ANVISA 1234567890123" + sep + "PMC: R$19,90" + sep},
      {"medicine, layout 3.10",
       3.10,
       [](TDetCollectionItem& d) {
         // Quantities in this block have three places, 1.234,500, and the zero price gets no line.
         d.Prod.med.New() = {
             {},        "", "", "L1", valor("1234.5"), momento(2026, 1, 2), momento(2027, 1, 2),
             valor("0")};
       },
       {},
       sep + "LOTE: L1" + sep + "QTD: 1.234,500" + sep + "FAB: 02/01/2026" + sep +
           "VAL: 02/01/2027" + sep},
      {"batch",
       4.00,
       [](TDetCollectionItem& d) {
         // Batch quantities print with two places, unlike those of the older medicine layout.
         d.Prod.rastro.New() = {{},  "LT", valor("5"), momento(2026, 1, 2), momento(2027, 3, 4),
                                "AG"};
       },
       {},
       sep + "LOTE: LT" + sep + "QTD: 5,00" + sep + "FAB: 02/01/2026" + sep + "VAL: 04/03/2027" +
           sep + "C.AGREGAÇÃO: AG" + sep},
      {"weapon", 4.00,
       [](TDetCollectionItem& d) {
         d.Prod.arma.New() = {{}, taUsoRestrito, "S1", "C1", "PISTOLA"};
       },
       [](TFiscalNFeDANFEClass& danfe) {
         // A set replaces the default choice, so the serial numbers S1 and C1 are left out.
         danfe.DetArmamentos = {da_tpArma, da_descr};
       },
       sep + "TIPO DE ARMA: 1-USO RESTRITO" + sep + "DESCRIÇÃO ARMA: PISTOLA" + sep},
      {"fuel with meter readings",
       4.00,
       [](TDetCollectionItem& d) {
         TComb& comb = d.Prod.comb;
         comb.cProdANP = 320102001;
         comb.UFcons = "SP";
         // The CIDE base and rate print with four places and the resulting value with two.
         comb.CIDE = {{}, valor("1000"), valor("0.1"), valor("100")};
         // The zero between nozzle 3 and tank 1 gets no line. Meter readings print with three
         // places.
         comb.encerrante = {{}, 3, 0, 1, valor("1000.5"), valor("1050.25")};
       },
       {},
       sep + "CÓD. PRODUTO ANP: 320102001" + sep + "UF DE CONSUMO: SP" + sep +
           "BASE DE CÁLCULO CIDE: 1.000,0000" + sep + "ALÍQUOTA CIDE: 0,1000" + sep +
           "VALOR CIDE: 100,00" + sep + "ENCERRANTE" + sep + "BICO: 3" + sep + "TANQUE: 1" + sep +
           "NO INÍCIO: 1.000,500" + sep + "NO FINAL: 1.050,250" + sep},
      {"fuel without nozzle", 4.00,
       [](TDetCollectionItem& d) {
         // Nothing about the tank is expected here, since no nozzle is given and the set holds the
         // product code alone.
         d.Prod.comb.cProdANP = 1;
         d.Prod.comb.encerrante.nTanque = 2;
       },
       [](TFiscalNFeDANFEClass& danfe) { danfe.DetCombustiveis = {dc_cProdANP}; },
       sep + "CÓD. PRODUTO ANP: 1" + sep},
      {"specific details off", 4.00,
       [](TDetCollectionItem& d) { d.Prod.rastro.New().nLote = "LT"; },
       [](TFiscalNFeDANFEClass& danfe) { danfe.ImprimeDetalhamentoEspecifico = false; }, ""},
      {"approximate taxes of the products", 4.00,
       [](TDetCollectionItem& d) { d.Imposto.vTotTrib = valor("12.5"); },
       [](TFiscalNFeDANFEClass& danfe) { danfe.ExibeTotalTributosItem = true; },
       sep + "Val Aprox Tributos: 12,50 (10,00%)"},
      {"approximate taxes of the note's value", 4.00,
       [](TDetCollectionItem& d) {
         // With ptValorNF the freight joins the base. The earlier row's 10% means a product value
         // of 125, so 12.50 over 125 + 125 gives 5%.
         d.Imposto.vTotTrib = valor("12.5");
         d.Prod.vFrete = valor("125");
       },
       [](TFiscalNFeDANFEClass& danfe) {
         danfe.ExibeTotalTributosItem = true;
         danfe.SetTributosPercentual(ptValorNF);
       },
       sep + "Val Aprox Tributos: 12,50 (5,00%)"},
      {"approximate taxes without a base", 4.00,
       [](TDetCollectionItem& d) {
         // Without a product value there is no base to divide by, so the percentage and its
         // parentheses are left out while the amount still prints.
         d.Imposto.vTotTrib = valor("12.5");
         d.Prod.vProd = {};
       },
       [](TFiscalNFeDANFEClass& danfe) { danfe.ExibeTotalTributosItem = true; },
       sep + "Val Aprox Tributos: 12,50"},
      {"additional information, then approximate taxes", 4.00,
       [](TDetCollectionItem& d) {
         // The item's own text comes before the tax line, and a single break separates them.
         d.infAdProd = "COR AZUL";
         d.Imposto.vTotTrib = valor("12.5");
       },
       [](TFiscalNFeDANFEClass& danfe) { danfe.ExibeTotalTributosItem = true; },
       sep + "COR AZUL" + sep + "Val Aprox Tributos: 12,50 (10,00%)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    if (c.item) c.item(nfe.Det.Items(0));
    TFiscalNFeDANFEClass danfe;
    if (c.ajuste) c.ajuste(danfe);
    EXPECT_EQ(danfe.ManterinfAdProd(nfe, 0), c.esperado);
    // An index past the last item gives an empty text rather than an error.
    EXPECT_EQ(danfe.ManterinfAdProd(nfe, 5), "");
  }
}

TEST(DANFeReport, PercentagesAndDiscounts) {
  TFiscalNFeDANFEClass danfe;
  // The arguments are the tax, the product value and the note's value. The default base is the
  // product value, so 10 over 200 gives 5, and a zero base gives 0 instead of dividing.
  EXPECT_EQ(danfe.ManterVTribPerc(10, 200, 400), 5);
  EXPECT_EQ(danfe.ManterVTribPerc(10, 0, 400), 0);
  danfe.SetTributosPercentual(ptValorNF);
  // Now the third argument is the base: 10 over 400 gives 2.5.
  EXPECT_EQ(danfe.ManterVTribPerc(10, 200, 400), 2.5);
  EXPECT_EQ(danfe.ManterVTribPerc(10, 200, 0), 0);
  danfe.SetTributosPercentual(ptPersonalizado);
  danfe.SetTributosPercentualPersonalizado(7.5);
  // A custom percentage is returned as set; the amounts play no part in it.
  EXPECT_EQ(danfe.ManterVTribPerc(10, 200, 400), 7.5);

  // By default the discount passes through as an amount. As a percentage it is measured against
  // unit value times quantity: 5 over 10 x 5 gives 10. A zero unit value gives 0.
  EXPECT_EQ(danfe.ManterVDesc(valor("5"), 10, 5), 5);
  danfe.ImprimeDescPorPercentual = true;
  EXPECT_EQ(danfe.ManterVDesc(valor("5"), 10, 5), 10);
  EXPECT_EQ(danfe.ManterVDesc(valor("5"), 0, 5), 0);
}

// Type and brand are each followed by a blank even when the brand is missing, which explains the
// double blank after Dinheiro. Brand and authorisation print for a card payment integrated with
// the terminal; the other rows omit them despite having both.
TEST(DANFCeReport, PaymentDescriptions) {
  const struct {
    const char* name;
    TpcnFormaPagamento forma;
    TtpIntegra integracao;
    TDescricaoPagamentos descricao;
    const char* esperado;
  } cases[] = {
      {"cash", fpDinheiro, tiNaoInformado, {icaTipo, icaBandeira}, "Dinheiro  "},
      {"integrated credit card",
       fpCartaoCredito,
       tiPagIntegrado,
       {icaTipo, icaBandeira, icaAutorizacao},
       "Cartão de Crédito MasterCard - Aut: 0042"},
      {"card outside the terminal",
       fpCartaoDebito,
       tiPagNaoIntegrado,
       {icaTipo, icaBandeira, icaAutorizacao},
       "Cartão de Débito  "},
      {"brand only", fpCartaoCredito, tiPagIntegrado, {icaBandeira}, "MasterCard "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFiscalNFeDANFCEClass danfce;
    danfce.DescricaoPagamentos = c.descricao;
    TpagCollectionItem pagamento;
    pagamento.tPag = c.forma;
    pagamento.tpIntegra = c.integracao;
    // Filled in for every row, cash included, so a missing brand or authorisation comes from the
    // rule and not from missing data.
    pagamento.tBand = bcMasterCard;
    pagamento.cAut = "0042";
    EXPECT_EQ(danfce.ManterDescricaoPagamentos(pagamento), c.esperado);
  }
  TFiscalNFeDANFCEClass padrao;
  EXPECT_EQ(padrao.LarguraBobina, 302);
  EXPECT_EQ(padrao.EspacoFinal, 38);
}

// The base classes implement none of these operations. Each throws, naming the operation and the
// concrete class, so a layout that lacks one is easy to identify.
TEST(DANFeReport, PrintOperationsALayoutMustSupply) {
  TFiscalNFeDANFEClass danfe;
  TFiscalNFeDANFCEClass danfce;
  const TNFe nfe = nfetest::notaBase();
  const struct {
    const char* operacao;
    // Takes the common base type so that one table serves both the A4 and the roll report.
    std::function<void(TFiscalDFeDANFeReport&)> chamada;
  } cases[] = {
      {"ImprimirDANFE", [&](auto& d) { d.ImprimirDANFE(&nfe); }},
      {"ImprimirDANFEResumido", [&](auto& d) { d.ImprimirDANFEResumido(); }},
      {"ImprimirDANFEPDF", [&](auto& d) { d.ImprimirDANFEPDF(&nfe); }},
      {"ImprimirDANFEResumidoPDF", [&](auto& d) { d.ImprimirDANFEResumidoPDF(); }},
      {"ImprimirEVENTO", [&](auto& d) { d.ImprimirEVENTO(); }},
      {"ImprimirEVENTOPDF", [&](auto& d) { d.ImprimirEVENTOPDF(); }},
      {"ImprimirINUTILIZACAO", [&](auto& d) { d.ImprimirINUTILIZACAO(); }},
      {"ImprimirINUTILIZACAOPDF", [&](auto& d) { d.ImprimirINUTILIZACAOPDF(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operacao);
    // The full message is compared for the A4 report; for the roll report the class name in it is
    // enough.
    EXPECT_THAT([&] { c.chamada(danfe); },
                ThrowsMessage<EFiscalNFeException>(std::string(c.operacao) +
                                                   " não implementado em: TFiscalNFeDANFEClass"));
    EXPECT_THAT([&] { c.chamada(danfce); },
                ThrowsMessage<EFiscalNFeException>(HasSubstr("em: TFiscalNFeDANFCEClass")));
  }
  // The mark is set before the print call that throws and is not taken back. Code that catches the
  // exception and reuses the report finds Cancelada still true.
  EXPECT_THROW(danfe.ImprimirDANFECancelado(&nfe), EFiscalNFeException);
  EXPECT_TRUE(danfe.Cancelada) << "the cancelled mark stays";
}

// Component and report point at each other without owning one another. Setting the link from
// either side must update both ends, release the previous partner, and be undone when either
// object is destroyed; otherwise a pointer to a dead object would remain.
TEST(DANFeReport, LinkHoldsOnBothSidesUntilEitherGoes) {
  TFiscalNFe nfe;
  auto danfe = std::make_unique<TFiscalNFeDANFEClass>();

  nfe.SetDANFE(danfe.get());
  EXPECT_EQ(danfe->FiscalNFe(), &nfe);

  TFiscalNFeDANFCEClass roll;
  // The link is made from the report's side this time, and it displaces the report set from the
  // component's side.
  roll.SetFiscalNFe(&nfe);
  EXPECT_EQ(nfe.DANFE(), &roll);
  EXPECT_EQ(danfe->FiscalNFe(), nullptr) << "the replaced DANFE lets go";

  TFiscalNFe outra;
  // Moving to another component clears the old one first, so a report serves one component at a
  // time.
  roll.SetFiscalNFe(&outra);
  EXPECT_EQ(nfe.DANFE(), nullptr);
  EXPECT_EQ(outra.DANFE(), &roll);

  nfe.SetDANFE(danfe.get());
  // Destroyed while still linked, on purpose: the component must end up with a null pointer.
  danfe.reset();
  EXPECT_EQ(nfe.DANFE(), nullptr) << "a destroyed DANFE unlinks itself";

  {
    // The inner scope ends the component's life before the report's, the reverse of the case
    // above. Linking roll here also takes it away from outra.
    TFiscalNFe passageira;
    passageira.SetDANFE(&roll);
    EXPECT_EQ(outra.DANFE(), nullptr);
  }
  EXPECT_EQ(roll.FiscalNFe(), nullptr) << "a destroyed component unlinks its DANFE";
}

// Checks that the PDF folder borrows the save-folder flags of the linked component, taking the
// CNPJ from the first note. The clock says May 2026 while the note was issued in March, so the
// month in the path reveals which date was used.
TEST(DANFeReport, PdfFolderFollowsTheFirstNote) {
  testsupport::TempDir dir;
  TFiscalNFe nfe;
  const FixedClock relogio(momento(2026, 5, 20, 10, 0, 0));
  nfe.SetRelogio(&relogio);
  TArquivosConfNFe& arquivos = nfe.Configuracoes().Arquivos();
  arquivos.SetPathSalvar(dir.path().string());
  arquivos.SepararPorCNPJ = true;
  arquivos.SetSepararPorMes(true);
  TFiscalNFeDANFEClass danfe;
  danfe.SetPathPDF((dir / "pdf").string());
  // Without this option the component's flags would not add levels to the PDF folder.
  danfe.UsaSeparadorPathPDF = true;
  danfe.SetFiscalNFe(&nfe);
  EXPECT_EQ(danfe.PathPDF(), (dir / "pdf").string() + "/") << "no note yet";

  // Assign copies the note into the list's own entry.
  nfe.NotasFiscais().Add().NFe().Assign(nfetest::notaBase());
  // EmissaoPathNFe is still off, so the month is the clock's, 202605. PathPDF closes the path with
  // a slash even after added levels, unlike GetPath.
  EXPECT_EQ(danfe.PathPDF(), (dir / "pdf/11222333000181/202605/").string());
  arquivos.EmissaoPathNFe = true;
  arquivos.AdicionarLiteral = true;
  // The previous PathPDF call recorded the order without the literal. Clearing it lets the next
  // call build CNPJ, month and literal, with the month now taken from the note's issue date.
  arquivos.OrdenacaoPath.clear();
  EXPECT_EQ(danfe.PathPDF(), (dir / "pdf/11222333000181/202603/NFe/").string());
}

}  // namespace
}  // namespace fiscal
