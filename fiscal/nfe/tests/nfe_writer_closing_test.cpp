// The writer's groups after the items: totals, transport, billing, payments, additional
// information, export, purchase, sugar cane and the technical contact.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fiscal/base/xml/xml_text.h"
#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"

namespace fiscal {
namespace {

using nfetest::elemento;
using nfetest::Escrita;
using nfetest::momento;
using nfetest::valor;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Layout 4.00 always has one pag here, with a detPag per payment and the change at its end, even
// with no payments. In 3.10 the NF-e (55) has none, and the NFC-e (65) repeats pag for each
// payment and drops the change.
TEST(NFeWriterClosing, PaymentsByLayoutAndModel) {
  const struct {
    const char* name;
    double versao;
    int modelo;
    bool semPagamentos;
    // Each text runs unbroken from one closing tag to the other, so a match also proves that
    // nothing else was written in between.
    const char* expected;  // from the end of transp to the end of infNFe
  } cases[] = {
      {"4.00 without payments", 4.00, 55, true,
       "</transp><pag><vTroco>5.00</vTroco></pag></infNFe>"},
      {"4.00 with payments", 4.00, 55, false,
       "</transp><pag><detPag><indPag>0</indPag><tPag>01</tPag><vPag>125.00</vPag></detPag>"
       "<detPag><tPag>03</tPag><vPag>10.00</vPag></detPag><vTroco>5.00</vTroco></pag></infNFe>"},
      {"3.10 NF-e", 3.10, 55, false, "</transp></infNFe>"},
      {"3.10 NFC-e", 3.10, 65, false,
       "</transp><pag><tPag>01</tPag><vPag>125.00</vPag></pag><pag><tPag>03</tPag>"
       "<vPag>10.00</vPag></pag></infNFe>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    nfe.Ide.modelo = c.modelo;
    nfe.pag.vTroco = valor("5");
    if (c.semPagamentos) {
      // notaBase comes with one cash payment, which has to go to reach the empty list.
      nfe.pag.Clear();
    } else {
      TpagCollectionItem& cartao = nfe.pag.New();
      // indPag is left unset on this second payment, so its detPag starts at tPag, unlike the cash
      // one.
      cartao.tPag = fpCartaoCredito;
      cartao.vPag = valor("10");
    }
    Escrita escrita(nfe);
    EXPECT_THAT(escrita.gerar(), HasSubstr(c.expected));
  }
}

// A card element needs a card payment and, besides that, an integration type or a CNPJ. With the
// type alone only tpIntegra is written; the brand and authorisation come with the CNPJ. A cash
// payment gets none, whatever its data.
TEST(NFeWriterClosing, CardGroupOfCardPayments) {
  const struct {
    const char* name;
    TpcnFormaPagamento forma;
    TtpIntegra integracao;
    const char* cnpj;
    const char* expected;  // the card element; empty when absent
  } cases[] = {
      {"credit card without data", fpCartaoCredito, tiNaoInformado, "", ""},
      {"integrated without CNPJ", fpCartaoDebito, tiPagIntegrado, "",
       "<card><tpIntegra>1</tpIntegra></card>"},
      {"with CNPJ", fpCartaoCredito, tiPagNaoIntegrado, "11222333000181",
       "<card><tpIntegra>2</tpIntegra><CNPJ>11222333000181</CNPJ><tBand>02</tBand>"
       "<cAut>123</cAut></card>"},
      {"cash with CNPJ", fpDinheiro, tiPagIntegrado, "11222333000181", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase();
    TpagCollectionItem& pagamento = nfe.pag.Items(0);
    pagamento.tPag = c.forma;
    pagamento.tpIntegra = c.integracao;
    pagamento.CNPJ = c.cnpj;
    // Set in every case, so where the brand and the authorisation number are absent from the
    // result, it is the writer's condition that left them out and not missing data.
    pagamento.tBand = bcMasterCard;
    pagamento.cAut = "123";
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), "card"), c.expected);
  }
}

// An invoice number alone opens fat. Layout 4.00 then also writes the three amounts as 0.00, while
// 3.10 leaves zero amounts out. With neither number nor instalments there is no cobr.
TEST(NFeWriterClosing, BillingGroups) {
  const struct {
    const char* name;
    double versao;
    bool fatura;
    bool duplicata;
    const char* expected;  // the cobr element; empty when absent
  } cases[] = {
      {"nothing", 4.00, false, false, ""},
      {"instalments only", 4.00, false, true,
       "<cobr><dup><nDup>001</nDup><dVenc>2026-04-10</dVenc><vDup>125.00</vDup></dup></cobr>"},
      {"invoice number in 4.00", 4.00, true, false,
       "<cobr><fat><nFat>1001</nFat><vOrig>0.00</vOrig><vDesc>0.00</vDesc><vLiq>0.00</vLiq>"
       "</fat></cobr>"},
      {"invoice number in 3.10", 3.10, true, false, "<cobr><fat><nFat>1001</nFat></fat></cobr>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    if (c.fatura) nfe.Cobr.Fat.nFat = "1001";
    if (c.duplicata) {
      TDupCollectionItem& dup = nfe.Cobr.Dup.New();
      dup.nDup = "001";
      dup.dVenc = momento(2026, 4, 10);
      dup.vDup = valor("125");
    }
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), "cobr"), c.expected);
  }
}

// One item above each limit: 6 trailers against 5 and 121 instalments against 120. The trailer
// limit is reported before the alerts of its items, the instalment limit after them.
TEST(NFeWriterClosing, ListLimitsAreReportedBeforeOrAfterTheirLists) {
  TNFe nfe = nfetest::notaBase();
  for (int i = 0; i < 6; ++i) {
    TreboqueCollectionItem& reboque = nfe.Transp.Reboque.New();
    reboque.placa = "ABC1234";
    // A bad state on the first trailer raises an alert from inside the list, which shows on which
    // side of it the limit alert falls.
    reboque.UF = i == 0 ? "XX" : "SP";
  }
  for (int i = 0; i < 121; ++i) {
    TDupCollectionItem& dup = nfe.Cobr.Dup.New();
    dup.nDup = std::to_string(i + 1);
    dup.dVenc = momento(2026, 4, 10);
    dup.vDup = valor("1");
  }
  // Does the same for the instalments: the empty number of the first one must be reported before
  // the limit.
  nfe.Cobr.Dup.Items(0).nDup.clear();
  Escrita escrita(nfe);
  const std::string xml = escrita.gerar();
  EXPECT_THAT(
      escrita.alertas(),
      ElementsAre("X22/reboque(Reboque) - Número de ocorrências maior que o máximo permitido - "
                  "Máximo 5",
                  "X24/UF(Sigla da UF) - Conteúdo inválido",
                  "Y08/nDup(Número da duplicata) - Nenhum valor informado",
                  "Y07/dup(Numero do item) - Número de ocorrências maior que o máximo permitido "
                  "- Máximo 120"));
  std::size_t reboques = 0;
  for (std::size_t at = xml.find("<reboque>"); at != std::string::npos;
       at = xml.find("<reboque>", at + 1))
    ++reboques;
  // Going over a limit only raises an alert; the sixth trailer and instalment 121 are still
  // written.
  EXPECT_EQ(reboques, 6u);
  EXPECT_THAT(xml, HasSubstr("<dup><nDup>121</nDup>"));
}

// Punctuation is stripped from the registration and the CFOP, so 98.765.432-1 becomes 987654321
// and 5.352 becomes 5352. Amounts left at zero in retTransp are written all the same.
TEST(NFeWriterClosing, CarrierRegistrationAndWithheldTransportIcms) {
  TNFe nfe = nfetest::notaBase();
  nfe.Transp.Transporta.IE = "98.765.432-1";
  nfe.Transp.retTransp.vServ = valor("100");
  nfe.Transp.retTransp.pICMSRet = valor("12");
  nfe.Transp.retTransp.CFOP = "5.352";
  // Differs from the 3550308 used in notaBase in its last digit only. The code is rejected with an
  // alert but still goes into the XML.
  nfe.Transp.retTransp.cMunFG = 3550309;
  Escrita escrita(nfe);
  const std::string transp = elemento(escrita.gerar(), "transp");
  EXPECT_EQ(transp,
            "<transp><modFrete>0</modFrete><transporta><IE>987654321</IE></transporta>"
            "<retTransp><vServ>100.00</vServ><vBCRet>0.00</vBCRet><pICMSRet>12.00</pICMSRet>"
            "<vICMSRet>0.00</vICMSRet><CFOP>5352</CFOP><cMunFG>3550309</cMunFG></retTransp>"
            "</transp>");
  EXPECT_THAT(escrita.alertas(),
              ElementsAre("X17/cMunFG(Código do Município FG) - Conteúdo inválido"));

  // The writer works on the note itself, so a change made here shows in the next gerar(). The word
  // ISENTO is kept, with only its surrounding spaces removed.
  nfe.Transp.Transporta.IE = " ISENTO ";
  EXPECT_THAT(elemento(escrita.gerar(), "transporta"), HasSubstr("<IE>ISENTO</IE>"));
}

// Values not set here, such as vICMS 22.50 and vProd 125.00, come from notaBase. The first check
// fixes the place of vICMSUFDest, between vICMSDeson and vBCST.
TEST(NFeWriterClosing, Totals) {
  TNFe nfe = nfetest::notaBase(3.10);
  nfe.Total.ICMSTot.vICMSUFDest = valor("6");
  // The service value is enough to open ISSQNtot. The service date stays unset, so it comes out as
  // an empty dCompet with an alert, and RTISSNenhum writes no element.
  nfe.Total.ISSQNtot.vServ = valor("50");
  nfe.Total.ISSQNtot.cRegTrib = RTISSNenhum;
  // In retTrib only the amount that is set appears; the zero ones are left out.
  nfe.Total.retTrib.vRetPIS = valor("1");
  Escrita escrita(nfe);
  const std::string total = elemento(escrita.gerar(), "total");
  EXPECT_THAT(total, HasSubstr("<vICMS>22.50</vICMS><vICMSDeson>0.00</vICMSDeson>"
                               "<vICMSUFDest>6.00</vICMSUFDest><vBCST>0.00</vBCST>"
                               "<vST>0.00</vST><vProd>125.00</vProd>"));
  EXPECT_THAT(total, HasSubstr("<ISSQNtot><vServ>50.00</vServ><dCompet/></ISSQNtot>"
                               "<retTrib><vRetPIS>1.00</vRetPIS></retTrib></total>"));
  EXPECT_THAT(escrita.alertas(),
              ElementsAre("W22a/dCompet(Data da Prestação do Serviço) - Nenhum valor informado"));
}

TEST(NFeWriterClosing, Observations) {
  TNFe nfe = nfetest::notaBase();
  TobsContCollectionItem& vazio = nfe.InfAdic.obsCont.New();
  // A blank name counts as no value and raises an alert, yet the attribute keeps its space and the
  // observation is written.
  vazio.xCampo = " ";
  vazio.xTexto = "texto";
  TobsContCollectionItem& aspas = nfe.InfAdic.obsCont.New();
  aspas.xCampo = "Cond \"A\" & B";
  aspas.xTexto = "sim";
  TobsFiscoCollectionItem& longo = nfe.InfAdic.obsFisco.New();
  // Trimmed to 23 characters, which is still over the limit: the alert is raised, but the name is
  // written whole and not cut.
  longo.xCampo = " CAMPO COM MAIS DE VINTE ";
  longo.xTexto = "outro";
  TprocRefCollectionItem& processo = nfe.InfAdic.procRef.New();
  processo.nProc = "123";
  processo.indProc = ipJusticaFederal;
  Escrita escrita(nfe);
  EXPECT_EQ(elemento(escrita.gerar(), "infAdic"),
            "<infAdic><obsCont xCampo=\" \"><xTexto>texto</xTexto></obsCont>"
            "<obsCont xCampo=\"Cond &quot;A&quot; &amp; B\"><xTexto>sim</xTexto></obsCont>"
            "<obsFisco xCampo=\"CAMPO COM MAIS DE VINTE\"><xTexto>outro</xTexto></obsFisco>"
            "<procRef><nProc>123</nProc><indProc>1</indProc></procRef></infAdic>");
  EXPECT_THAT(escrita.alertas(),
              ElementsAre("ZO5/xCampo(Identificação do Campo) - Nenhum valor informado",
                          "ZO8/xCampo(Identificação do Campo) - Tamanho maior que o máximo "
                          "permitido"));
}

// Before 3.10 the export group uses the UFembarq and xLocEmbarq fields and ignores xLocDespacho.
// From 3.10 on it uses UFSaidaPais and xLocExporta, with xLocDespacho as an extra that does not
// open the group by itself.
TEST(NFeWriterClosing, ExportPurchaseAndSugarCane) {
  const struct {
    const char* name;
    double versao;
    std::function<void(TNFe&)> change;
    const char* tag;
    const char* expected;
  } cases[] = {
      {"export before 3.10", 3.00,
       [](TNFe& n) {
         n.exporta.UFembarq = "SP";
         n.exporta.xLocEmbarq = "SANTOS";
         n.exporta.xLocDespacho = "CAMPINAS";
       },
       "exporta", "<exporta><UFEmbarq>SP</UFEmbarq><xLocEmbarq>SANTOS</xLocEmbarq></exporta>"},
      {"export from 3.10", 4.00,
       [](TNFe& n) {
         n.exporta.UFSaidaPais = "SP";
         n.exporta.xLocExporta = "SANTOS";
         n.exporta.xLocDespacho = "CAMPINAS";
       },
       "exporta",
       "<exporta><UFSaidaPais>SP</UFSaidaPais><xLocExporta>SANTOS</xLocExporta>"
       "<xLocDespacho>CAMPINAS</xLocDespacho></exporta>"},
      {"dispatch place alone", 4.00, [](TNFe& n) { n.exporta.xLocDespacho = "CAMPINAS"; },
       "exporta", ""},
      {"purchase", 4.00, [](TNFe& n) { n.compra.xPed = "PED-1"; }, "compra",
       "<compra><xPed>PED-1</xPed></compra>"},
      {"sugar cane", 4.00,
       [](TNFe& n) {
         n.cana.safra = "2025/2026";
         n.cana.ref = "03/2026";
         TForDiaCollectionItem& dia = n.cana.fordia.New();
         dia.dia = 5;
         // The day's quantity is a Money and the month's total a Decimal10, but both are written
         // with ten decimals: 10.5 gives 10.5000000000.
         dia.qtde = valor("10.5");
         n.cana.qTotMes = nfetest::decimal("10.5");
       },
       "cana",
       "<cana><safra>2025/2026</safra><ref>03/2026</ref><forDia dia=\"5\">"
       "<qtde>10.5000000000</qtde></forDia><qTotMes>10.5000000000</qTotMes>"
       "<qTotAnt>0.0000000000</qTotAnt><qTotGer>0.0000000000</qTotGer><vFor>0.00</vFor>"
       "<vTotDed>0.00</vTotDed><vLiqFor>0.00</vLiqFor></cana>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe = nfetest::notaBase(c.versao);
    c.change(nfe);
    Escrita escrita(nfe);
    EXPECT_EQ(elemento(escrita.gerar(), c.tag), c.expected);
  }
}

TEST(NFeWriterClosing, TechnicalContactHashIsTheSha1OfCsrtAndKey) {
  if (!testsupport::requireProgram("openssl")) return;
  TNFe nfe = nfetest::notaBase();
  nfe.infRespTec.CNPJ = "11222333000181";
  nfe.infRespTec.xContato = "SUPORTE";
  nfe.infRespTec.email = "suporte@emitente.com.br";
  nfe.infRespTec.fone = "1133334444";
  Escrita escrita(nfe);
  // With neither the identifier nor the CSRT set on the writer, the contact is written without the
  // two CSRT elements.
  EXPECT_THAT(elemento(escrita.gerar(), "infRespTec"), Not(HasSubstr("CSRT")));

  escrita.writer.IdCSRT = 1;
  escrita.writer.CSRT = "G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO";
  const std::string grupo = elemento(escrita.gerar(), "infRespTec");
  // The expected hash is computed outside the writer, over the CSRT followed directly by the
  // 44-digit key. The key follows from notaBase: 35, 2603, the CNPJ, 55, 001, 000001001, 1,
  // 12345678 and the check digit 3. Changing any of those fields there means changing this
  // literal.
  const auto digest =
      testsupport::runCommand({"openssl", "dgst", "-sha1", "-binary"},
                              escrita.writer.CSRT + "35260311222333000181550010000010011123456783");
  // Encodes the raw 20 bytes of the digest, not its hexadecimal text; -A keeps the result on one
  // line without a line break, so it can be compared inside the element.
  const auto base64 = testsupport::runCommand({"openssl", "base64", "-A"}, digest.output);
  EXPECT_THAT(grupo, HasSubstr("<fone>1133334444</fone><idCSRT>01</idCSRT><hashCSRT>" +
                               base64.output + "</hashCSRT></infRespTec>"));
}

}  // namespace
}  // namespace fiscal
