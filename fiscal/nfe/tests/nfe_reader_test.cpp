/*
 * Checks that an NF-e or NFC-e given as XML lands in the right fields of a TNFe, and that text
 * which cannot be read is refused with the expected error. The XML comes from fixture files or
 * from smallNote, passes through TNFeR.LerXml (in one test through TNFe.SetXMLString), and the
 * note it was read into is then inspected. Actual and expected values are both turned into text by
 * the shown overloads, and expectFields compares them row by row. The tests share no state: each
 * builds its own TNFe, and some fill fields or lists before reading, so that a value left alone
 * can be told from one written or cleared.
 */
#include "fiscal/nfe/nfe_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "fiscal/base/core/exceptions.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Every field shown as text, so one table can hold fields of every kind.
std::string shown(const std::string& value) {
  // The quotes make an empty value visible in a failure and keep the text "35" apart from the
  // number 35, which the integer overloads show bare.
  return '"' + value + '"';
}
// A literal goes through the std::string overload, so it gains the same quotes as the string field
// it is compared with.
std::string shown(const char* value) {
  return shown(std::string(value));
}
std::string shown(int value) {
  return std::to_string(value);
}
// Without an overload of its own, a 64-bit integer would be ambiguous between the int and double
// ones. The result is bare digits, as for int, so an int literal can serve as the expected value
// of a field of either width.
std::string shown(std::int64_t value) {
  return std::to_string(value);
}
// to_string writes six decimals, so 4.0 becomes 4.000000 and 3.1 becomes 3.100000. Doubles that
// differ only beyond the sixth decimal give the same text.
std::string shown(double value) {
  return std::to_string(value);
}
// The amount is asked for with four decimals on both sides of a row, so 300.25 read from the note
// and money("300.25") give the same text. The prefix keeps a Money from matching a Decimal10 or a
// double of the same amount.
std::string shown(Money value) {
  return "money " + value.toXml(4);
}
// The prefix differs from that of Money, so a row whose two sides hold different number types
// fails even when the amounts agree.
std::string shown(Decimal10 value) {
  return "decimal " + value.toXml();
}
// Date and time are written in full even when a field holds a date alone, so such a field must be
// compared with midnight: dateTime(2019, 11, 20) shows as 2019-11-20 00:00:00. Parts finer than
// the second are not printed.
std::string shown(DateTime value) {
  const DateTimeParts p = value.parts();
  char text[32];
  // A four-digit year gives 19 characters, which fit the buffer with the terminating zero;
  // snprintf would cut a longer text rather than run past the end.
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}
// An unscoped enum takes this template as an exact match instead of being promoted to the int
// overload, so a code never compares equal to a plain number: value 1 shows as "code 1", not "1".
// The enum's type is not in the text, so the expected constant has to come from the field's own
// enum.
template <typename Enum>
requires std::is_enum_v<Enum> std::string shown(Enum value) {
  return "code " + std::to_string(static_cast<int>(value));
}

// The result of parse is dereferenced at once, so the text must be a valid amount. Intended for
// literals in the tests, not for text taken from a note.
Money money(const char* text) {
  return *Money::parse(text);
}
// The time defaults to midnight, which is what date-only fields such as dVenc or dDi are expected
// to hold. The last part, below the second, is fixed at 0. The parts must form a real date and
// time, because the result is dereferenced without a check.
DateTime dateTime(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                  unsigned second = 0) {
  return *DateTime::fromParts({year, month, day, hour, minute, second, 0});
}

// Both values are stored as text by the time a row exists, so building a table reads the note at
// once; a row does not follow later changes to the note.
struct FieldRow {
  // A label for failure messages only. It is not used to find the field, so it has to be kept in
  // step by hand with the expression beside it.
  const char* field;
  std::string actual;
  std::string expected;
};

// EXPECT_EQ does not stop at a mismatch, so one run reports each wrong field of the table instead
// of the first alone.
void expectFields(const std::vector<FieldRow>& rows) {
  for (const FieldRow& row : rows) {
    // The rows share a single EXPECT_EQ line, so without this trace a failure would show two texts
    // and not say which field they belong to.
    SCOPED_TRACE(row.field);
    EXPECT_EQ(row.actual, row.expected);
  }
}

// The name is relative to the nfe_reader folder of the test data. The file comes back as one
// string, which is the form Leitor.Arquivo takes.
std::string fixture(const char* name) {
  return testsupport::readFile(testsupport::testDataDir() / "nfe_reader" / name);
}

// Reads `xml` into `nfe` as the note's reader does.
void read(TNFe& nfe, const std::string& xml) {
  // The reader is tied to the caller's note and fills it in place; LerXml itself returns only
  // whether it succeeded. Whatever the caller put in the note beforehand is still there when
  // reading starts.
  TNFeR reader(nfe);
  reader.Leitor.Arquivo = xml;
  // A false result is recorded as a failure without ending the test, while an exception from
  // LerXml goes on to the caller. Tests that expect an exception therefore call LerXml themselves.
  EXPECT_TRUE(reader.LerXml());
}

// A small note of the given version; `ide`, `body` and `tail` go into ide, after it and after
// infNFe.
std::string smallNote(const std::string& versao, const std::string& ide, const std::string& body,
                      const std::string& tail = {}) {
  // The arguments are inserted as they are, with no escaping, so they must be well-formed pieces
  // of XML, and versao must suit an attribute in double quotes. The Id is the one expected from
  // nfe_400_normal.xml, but cNF here is 1234. Each small note is an outgoing one (tpNF 1) of model
  // 55, which matters where reading depends on the model or the direction.
  return "<NFe><infNFe Id=\"NFe35191211222333000181550010000012341000000000\" versao=\"" + versao +
         "\"><ide><cUF>35</cUF><cNF>00001234</cNF><mod>55</mod><tpNF>1</tpNF>" + ide + "</ide>" +
         body + "</infNFe>" + tail + "</NFe>";
}

// The widest of the tests: an outgoing 4.00 note with three items chosen to differ in product kind
// and tax situation, and with most optional groups present.
TEST(NFeReader, ReadsEveryGroupOfANormalNote) {
  TNFe nfe;
  read(nfe, fixture("nfe_400_normal.xml"));
  // These counts are fatal assertions because the references and rows below index into the lists;
  // with an entry missing, the test must end here rather than reach for an item that does not
  // exist.
  ASSERT_EQ(nfe.Ide.NFref.Count(), 4);
  ASSERT_EQ(nfe.Det.Count(), 3);
  ASSERT_EQ(nfe.autXML.Count(), 2);
  ASSERT_EQ(nfe.Transp.Reboque.Count(), 2);
  ASSERT_EQ(nfe.Transp.Vol.Count(), 2);
  ASSERT_EQ(nfe.Cobr.Dup.Count(), 2);
  ASSERT_EQ(nfe.pag.Count(), 2);
  ASSERT_EQ(nfe.InfAdic.obsCont.Count(), 2);
  ASSERT_EQ(nfe.cana.fordia.Count(), 2);
  const TIde& ide = nfe.Ide;
  // Items counts from 0 while nItem counts from 1, so Items(0) is the item the table expects to
  // have nItem 1. The references stay tied to nfe, so they are taken after the note has been read.
  const TProd& prod1 = nfe.Det.Items(0).Prod;
  const TImposto& tax1 = nfe.Det.Items(0).Imposto;
  const TProd& prod2 = nfe.Det.Items(1).Prod;
  const TImposto& tax2 = nfe.Det.Items(1).Imposto;
  const TProd& prod3 = nfe.Det.Items(2).Prod;
  const TImposto& tax3 = nfe.Det.Items(2).Imposto;
  const TTransp& transp = nfe.Transp;

  // Unit prices are compared as Decimal10 because they carry ten decimals: 150.1234567891 shown
  // with Money's four places could not be told from 150.1235. Some rows check what must stay
  // empty: the third reference is a RefNFP, so its RefECF.modelo is expected to be ECFModRefVazio.
  // The default country is not general either: Dest without a country gives 1058 and BRASIL, while
  // Entrega is expected to give 0 and an empty name.
  expectFields({
      {"infNFe.ID", shown(nfe.infNFe.ID), shown("NFe35191211222333000181550010000012341000000000")},
      {"infNFe.Versao", shown(nfe.infNFe.Versao()), shown(4.0)},
      // ide: a cNF of zeros is kept as -2, date-times lose their offset
      {"Ide.cUF", shown(ide.cUF), shown(35)},
      {"Ide.cNF", shown(ide.cNF), shown(-2)},
      {"Ide.natOp", shown(ide.natOp), shown("VENDA DE MERCADORIA")},
      {"Ide.indPag", shown(ide.indPag), shown(ipNenhum)},
      {"Ide.modelo", shown(ide.modelo), shown(55)},
      {"Ide.nNF", shown(ide.nNF), shown(1234)},
      {"Ide.dEmi", shown(ide.dEmi), shown(dateTime(2019, 12, 10, 14, 30, 15))},
      {"Ide.dSaiEnt", shown(ide.dSaiEnt), shown(dateTime(2019, 12, 11, 8, 5, 0))},
      {"Ide.tpNF", shown(ide.tpNF), shown(tnSaida)},
      {"Ide.idDest", shown(ide.idDest), shown(doInterestadual)},
      {"Ide.cMunFG", shown(ide.cMunFG), shown(3550308)},
      {"Ide.tpImp", shown(ide.tpImp), shown(tiRetrato)},
      {"Ide.tpAmb", shown(ide.tpAmb), shown(taHomologacao)},
      {"Ide.indFinal", shown(ide.indFinal), shown(cfConsumidorFinal)},
      {"Ide.indPres", shown(ide.indPres), shown(pcPresencial)},
      {"Ide.verProc", shown(ide.verProc), shown("Emissor 1.0")},
      {"Ide.dhCont", shown(ide.dhCont), shown(DateTime())},
      // referenced documents
      {"NFref[0].refNFe", shown(ide.NFref.Items(0).refNFe),
       shown("35191111222333000181550010000011111000000011")},
      {"NFref[1].RefNF.AAMM", shown(ide.NFref.Items(1).RefNF.AAMM), shown("1911")},
      {"NFref[1].RefNF.CNPJ", shown(ide.NFref.Items(1).RefNF.CNPJ), shown("11222333000181")},
      {"NFref[1].RefNF.modelo", shown(ide.NFref.Items(1).RefNF.modelo), shown(1)},
      {"NFref[1].RefNF.nNF", shown(ide.NFref.Items(1).RefNF.nNF), shown(77)},
      {"NFref[2].RefNFP.cUF", shown(ide.NFref.Items(2).RefNFP.cUF), shown(31)},
      {"NFref[2].RefNFP.CNPJCPF", shown(ide.NFref.Items(2).RefNFP.CNPJCPF), shown("12345678909")},
      {"NFref[2].RefNFP.IE", shown(ide.NFref.Items(2).RefNFP.IE), shown("ISENTO")},
      {"NFref[2].RefNFP.modelo", shown(ide.NFref.Items(2).RefNFP.modelo), shown("4")},
      {"NFref[2].RefNFP.nNF", shown(ide.NFref.Items(2).RefNFP.nNF), shown(15)},
      {"NFref[2].RefECF.modelo", shown(ide.NFref.Items(2).RefECF.modelo), shown(ECFModRefVazio)},
      {"NFref[3].RefECF.modelo", shown(ide.NFref.Items(3).RefECF.modelo), shown(ECFModRef2D)},
      {"NFref[3].RefECF.nCOO", shown(ide.NFref.Items(3).RefECF.nCOO), shown("000321")},
      // parties; the address of dest carries no country and reads as Brazil
      {"Emit.CNPJCPF", shown(nfe.Emit.CNPJCPF), shown("11222333000181")},
      {"Emit.xNome", shown(nfe.Emit.xNome), shown("LOJA & CIA LTDA")},
      {"Emit.IEST", shown(nfe.Emit.IEST), shown("123456789")},
      {"Emit.CNAE", shown(nfe.Emit.CNAE), shown("4751201")},
      {"Emit.CRT", shown(nfe.Emit.CRT), shown(crtRegimeNormal)},
      {"EnderEmit.xCpl", shown(nfe.Emit.EnderEmit.xCpl), shown("SALA 2")},
      {"EnderEmit.CEP", shown(nfe.Emit.EnderEmit.CEP), shown(1001000)},
      {"EnderEmit.fone", shown(nfe.Emit.EnderEmit.fone), shown("1133334444")},
      {"Dest.CNPJCPF", shown(nfe.Dest.CNPJCPF), shown("12345678909")},
      {"Dest.indIEDest", shown(nfe.Dest.indIEDest), shown(inNaoContribuinte)},
      {"Dest.Email", shown(nfe.Dest.Email), shown("jose@example.com")},
      {"EnderDest.nro", shown(nfe.Dest.EnderDest.nro), shown("SN")},
      {"EnderDest.cPais", shown(nfe.Dest.EnderDest.cPais), shown(1058)},
      {"EnderDest.xPais", shown(nfe.Dest.EnderDest.xPais), shown("BRASIL")},
      {"Retirada.CNPJCPF", shown(nfe.Retirada.CNPJCPF), shown("11222333000181")},
      {"Retirada.cPais", shown(nfe.Retirada.cPais), shown(1058)},
      {"Retirada.Email", shown(nfe.Retirada.Email), shown("dep@example.com")},
      {"Retirada.IE", shown(nfe.Retirada.IE), shown("111222333444")},
      {"Entrega.CNPJCPF", shown(nfe.Entrega.CNPJCPF), shown("12345678909")},
      {"Entrega.cPais", shown(nfe.Entrega.cPais), shown(0)},
      {"Entrega.xPais", shown(nfe.Entrega.xPais), shown("")},
      {"autXML[1]", shown(nfe.autXML.Items(1).CNPJCPF), shown("98765432100")},
      // item 1: numbered by position, with import, export, batch and ICMS00
      {"Det[0].nItem", shown(prod1.nItem), shown(1)},
      {"Det[0].infAdProd", shown(nfe.Det.Items(0).infAdProd), shown("ITEM COM DI")},
      {"Det[0].cEAN", shown(prod1.cEAN), shown("7891234567895")},
      {"Det[0].NVE[1]", shown(prod1.NVE.Items(1).NVE), shown("AB0002")},
      {"Det[0].CEST", shown(prod1.CEST), shown("2106400")},
      {"Det[0].indEscala", shown(prod1.indEscala), shown(ieRelevante)},
      {"Det[0].cBenef", shown(prod1.cBenef), shown("SP000001")},
      {"Det[0].CFOP", shown(prod1.CFOP), shown("6102")},
      {"Det[0].qCom", shown(prod1.qCom), shown(money("2"))},
      {"Det[0].vUnCom", shown(prod1.vUnCom), shown(*Decimal10::parse("150.1234567891"))},
      {"Det[0].vProd", shown(prod1.vProd), shown(money("300.25"))},
      {"Det[0].vOutro", shown(prod1.vOutro), shown(money("0.75"))},
      {"Det[0].IndTot", shown(prod1.IndTot), shown(itSomaTotalNFe)},
      {"Det[0].xPed", shown(prod1.xPed), shown("PED-77")},
      {"Det[0].nFCI", shown(prod1.nFCI), shown("12345678-1234-1234-1234-123456789012")},
      {"Det[0].DI.Count", shown(prod1.DI.Count()), shown(1)},
      {"Det[0].DI[0].dDi", shown(prod1.DI.Items(0).dDi), shown(dateTime(2019, 11, 20))},
      {"Det[0].DI[0].tpViaTransp", shown(prod1.DI.Items(0).tpViaTransp), shown(tvMaritima)},
      {"Det[0].DI[0].tpIntermedio", shown(prod1.DI.Items(0).tpIntermedio), shown(tiContaOrdem)},
      {"Det[0].DI[0].CNPJ", shown(prod1.DI.Items(0).CNPJ), shown("99888777000166")},
      {"Det[0].DI[0].adi.Count", shown(prod1.DI.Items(0).adi.Count()), shown(2)},
      {"Det[0].DI[0].adi[1].nSeqAdi", shown(prod1.DI.Items(0).adi.Items(1).nSeqAdi), shown(3)},
      {"Det[0].DI[0].adi[1].nDraw", shown(prod1.DI.Items(0).adi.Items(1).nDraw),
       shown("20190000001")},
      {"Det[0].detExport[0].nRE", shown(prod1.detExport.Items(0).nRE), shown("123456789012")},
      {"Det[0].detExport[0].qExport", shown(prod1.detExport.Items(0).qExport), shown(money("1.5"))},
      {"Det[0].rastro[0].dVal", shown(prod1.rastro.Items(0).dVal), shown(dateTime(2021, 1, 2))},
      {"Det[0].rastro[0].cAgreg", shown(prod1.rastro.Items(0).cAgreg), shown("AGR")},
      {"Det[0].vTotTrib", shown(tax1.vTotTrib), shown(money("45.67"))},
      {"Det[0].ICMS.orig", shown(tax1.ICMS.orig), shown(oeEstrangeiraImportacaoDireta)},
      {"Det[0].ICMS.CST", shown(tax1.ICMS.CST), shown(cst00)},
      {"Det[0].ICMS.modBC", shown(tax1.ICMS.modBC), shown(dbiValorOperacao)},
      {"Det[0].ICMS.vICMS", shown(tax1.ICMS.vICMS), shown(money("36.78"))},
      {"Det[0].ICMS.vFCP", shown(tax1.ICMS.vFCP), shown(money("6.13"))},
      {"Det[0].IPI.CST", shown(tax1.IPI.CST), shown(ipi50)},
      {"Det[0].IPI.vIPI", shown(tax1.IPI.vIPI), shown(money("30.03"))},
      {"Det[0].II.vBc", shown(tax1.II.vBc), shown(money("280"))},
      {"Det[0].II.vIOF", shown(tax1.II.vIOF), shown(money("1.12"))},
      {"Det[0].PIS.CST", shown(tax1.PIS.CST), shown(pis01)},
      {"Det[0].PIS.pPIS", shown(tax1.PIS.pPIS), shown(money("1.65"))},
      {"Det[0].COFINS.vCOFINS", shown(tax1.COFINS.vCOFINS), shown(money("22.82"))},
      {"Det[0].ICMSUFDest.pICMSInterPart", shown(tax1.ICMSUFDest.pICMSInterPart),
       shown(money("100"))},
      {"Det[0].ICMSUFDest.vICMSUFDest", shown(tax1.ICMSUFDest.vICMSUFDest), shown(money("42.91"))},
      {"Det[0].pDevol", shown(nfe.Det.Items(0).pDevol), shown(money("50"))},
      {"Det[0].vIPIDevol", shown(nfe.Det.Items(0).vIPIDevol), shown(money("15.02"))},
      // item 2: fuel, ICMS shared by states (CST 10 refined), IPI holding only cEnq
      {"Det[1].nItem", shown(prod2.nItem), shown(2)},
      {"Det[1].cProdANP", shown(prod2.comb.cProdANP), shown(320102001)},
      {"Det[1].CODIF", shown(prod2.comb.CODIF), shown("123")},
      {"Det[1].UFcons", shown(prod2.comb.UFcons), shown("SP")},
      {"Det[1].CIDE.vCIDE", shown(prod2.comb.CIDE.vCIDE), shown(money("4"))},
      {"Det[1].encerrante.nBico", shown(prod2.comb.encerrante.nBico), shown(3)},
      {"Det[1].encerrante.vEncFin", shown(prod2.comb.encerrante.vEncFin), shown(money("1040.123"))},
      {"Det[1].ICMS.CST", shown(tax2.ICMS.CST), shown(cstPart10)},
      {"Det[1].ICMS.modBCST", shown(tax2.ICMS.modBCST), shown(dbisMargemValorAgregado)},
      {"Det[1].ICMS.pBCOp", shown(tax2.ICMS.pBCOp), shown(money("100"))},
      {"Det[1].ICMS.UFST", shown(tax2.ICMS.UFST), shown("MG")},
      {"Det[1].IPI.cEnq", shown(tax2.IPI.cEnq), shown("999")},
      {"Det[1].IPI.CST", shown(tax2.IPI.CST), shown(ipi03)},
      {"Det[1].PIS.CST", shown(tax2.PIS.CST), shown(pis04)},
      // item 3: vehicle, ICMS passed on (CST 60 refined), PIS by quantity
      {"Det[2].nItem", shown(prod3.nItem), shown(3)},
      {"Det[2].IndTot", shown(prod3.IndTot), shown(itNaoSomaTotalNFe)},
      {"Det[2].veicProd.tpOP", shown(prod3.veicProd.tpOP), shown(toVendaConcessionaria)},
      {"Det[2].veicProd.chassi", shown(prod3.veicProd.chassi), shown("9BWZZZ377VT004251")},
      {"Det[2].veicProd.Cilin", shown(prod3.veicProd.Cilin), shown("1000")},
      {"Det[2].veicProd.anoMod", shown(prod3.veicProd.anoMod), shown(2020)},
      {"Det[2].veicProd.tpVeic", shown(prod3.veicProd.tpVeic), shown(6)},
      {"Det[2].veicProd.condVeic", shown(prod3.veicProd.condVeic), shown(cvAcabado)},
      {"Det[2].veicProd.lota", shown(prod3.veicProd.lota), shown(5)},
      {"Det[2].ICMS.CST", shown(tax3.ICMS.CST), shown(cstRep60)},
      {"Det[2].ICMS.vICMSSTRet", shown(tax3.ICMS.vICMSSTRet), shown(money("18"))},
      {"Det[2].IPI.CST", shown(tax3.IPI.CST), shown(ipi00)},
      {"Det[2].PIS.qBCProd", shown(tax3.PIS.qBCProd), shown(money("1"))},
      {"Det[2].PIS.vAliqProd", shown(tax3.PIS.vAliqProd), shown(money("2.5"))},
      {"Det[2].COFINS.CST", shown(tax3.COFINS.CST), shown(cof99)},
      {"Det[2].COFINS.pCOFINS", shown(tax3.COFINS.pCOFINS), shown(money("3"))},
      // totals
      {"ICMSTot.vBC", shown(nfe.Total.ICMSTot.vBC), shown(money("406.50"))},
      {"ICMSTot.vFCPUFDest", shown(nfe.Total.ICMSTot.vFCPUFDest), shown(money("6.13"))},
      {"ICMSTot.vIPIDevol", shown(nfe.Total.ICMSTot.vIPIDevol), shown(money("15.02"))},
      {"ICMSTot.vNF", shown(nfe.Total.ICMSTot.vNF), shown(money("50561.71"))},
      {"ICMSTot.vTotTrib", shown(nfe.Total.ICMSTot.vTotTrib), shown(money("45.67"))},
      {"ISSQNtot.vServ", shown(nfe.Total.ISSQNtot.vServ), shown(money("0"))},
      {"retTrib.vRetPrev", shown(nfe.Total.retTrib.vRetPrev), shown(money("7.77"))},
      // transport
      {"modFrete", shown(transp.modFrete), shown(mfContaEmitente)},
      {"Transporta.CNPJCPF", shown(transp.Transporta.CNPJCPF), shown("55666777000188")},
      {"Transporta.xEnder", shown(transp.Transporta.xEnder), shown("ROD BR 101")},
      {"retTransp.pICMSRet", shown(transp.retTransp.pICMSRet), shown(money("12"))},
      {"retTransp.CFOP", shown(transp.retTransp.CFOP), shown("5353")},
      {"retTransp.cMunFG", shown(transp.retTransp.cMunFG), shown(3509502)},
      {"veicTransp.placa", shown(transp.veicTransp.placa), shown("ABC1D23")},
      {"Reboque[0].RNTC", shown(transp.Reboque.Items(0).RNTC), shown("")},
      {"Reboque[1].RNTC", shown(transp.Reboque.Items(1).RNTC), shown("999")},
      {"Vol[0].qVol", shown(transp.Vol.Items(0).qVol), shown(2)},
      {"Vol[0].nVol", shown(transp.Vol.Items(0).nVol), shown("1/2")},
      {"Vol[0].pesoB", shown(transp.Vol.Items(0).pesoB), shown(money("11.25"))},
      {"Vol[0].Lacres.Count", shown(transp.Vol.Items(0).Lacres.Count()), shown(2)},
      {"Vol[0].Lacres[1]", shown(transp.Vol.Items(0).Lacres.Items(1).nLacre), shown("L2")},
      {"Vol[1].esp", shown(transp.Vol.Items(1).esp), shown("PALETE")},
      {"Vol[1].Lacres.Count", shown(transp.Vol.Items(1).Lacres.Count()), shown(0)},
      // billing and payment
      {"Fat.nFat", shown(nfe.Cobr.Fat.nFat), shown("1234")},
      {"Fat.vLiq", shown(nfe.Cobr.Fat.vLiq), shown(money("50561.71"))},
      {"Dup[1].dVenc", shown(nfe.Cobr.Dup.Items(1).dVenc), shown(dateTime(2020, 2, 10))},
      {"Dup[1].vDup", shown(nfe.Cobr.Dup.Items(1).vDup), shown(money("25280.86"))},
      {"pag.vTroco", shown(nfe.pag.vTroco), shown(money("100"))},
      {"pag[0].indPag", shown(nfe.pag.Items(0).indPag), shown(ipPrazo)},
      {"pag[0].tPag", shown(nfe.pag.Items(0).tPag), shown(fpBoletoBancario)},
      {"pag[0].tpIntegra", shown(nfe.pag.Items(0).tpIntegra), shown(tiNaoInformado)},
      {"pag[1].indPag", shown(nfe.pag.Items(1).indPag), shown(ipNenhum)},
      {"pag[1].tPag", shown(nfe.pag.Items(1).tPag), shown(fpCartaoCredito)},
      {"pag[1].tpIntegra", shown(nfe.pag.Items(1).tpIntegra), shown(tiPagNaoIntegrado)},
      {"pag[1].CNPJ", shown(nfe.pag.Items(1).CNPJ), shown("01425787000104")},
      {"pag[1].tBand", shown(nfe.pag.Items(1).tBand), shown(bcMasterCard)},
      {"pag[1].cAut", shown(nfe.pag.Items(1).cAut), shown("AUT123")},
      // closing groups
      {"InfAdic.infCpl", shown(nfe.InfAdic.infCpl), shown("PEDIDO 77; ENTREGAR APOS 18H")},
      {"obsCont[1].xCampo", shown(nfe.InfAdic.obsCont.Items(1).xCampo), shown("Caixa")},
      {"obsCont[1].xTexto", shown(nfe.InfAdic.obsCont.Items(1).xTexto), shown("02")},
      {"obsFisco[0].xCampo", shown(nfe.InfAdic.obsFisco.Items(0).xCampo), shown("Regime")},
      {"procRef[0].indProc", shown(nfe.InfAdic.procRef.Items(0).indProc), shown(ipJusticaFederal)},
      {"exporta.UFembarq", shown(nfe.exporta.UFembarq), shown("")},
      {"exporta.UFSaidaPais", shown(nfe.exporta.UFSaidaPais), shown("SP")},
      {"exporta.xLocDespacho", shown(nfe.exporta.xLocDespacho), shown("SANTOS")},
      {"compra.xPed", shown(nfe.compra.xPed), shown("PC-9")},
      {"cana.ref", shown(nfe.cana.ref), shown("12/2019")},
      {"cana.qTotAnt", shown(nfe.cana.qTotAnt), shown(*Decimal10::parse("100.25"))},
      {"cana.fordia[1].dia", shown(nfe.cana.fordia.Items(1).dia), shown(2)},
      {"cana.fordia[1].qtde", shown(nfe.cana.fordia.Items(1).qtde), shown(money("20"))},
      {"cana.deduc[0].vDed", shown(nfe.cana.deduc.Items(0).vDed), shown(money("1.5"))},
      {"cana.vLiqFor", shown(nfe.cana.vLiqFor), shown(money("498.5"))},
      {"infRespTec.CNPJ", shown(nfe.infRespTec.CNPJ), shown("44555666000177")},
      {"infRespTec.idCSRT", shown(nfe.infRespTec.idCSRT), shown(1)},
      {"infRespTec.hashCSRT", shown(nfe.infRespTec.hashCSRT), shown("aWV0bmFoIGFzc2luYXR1cmE=")},
      // an unsigned note without a protocol
      {"signature.URI", shown(nfe.signature.URI), shown("")},
      {"procNFe.nProt", shown(nfe.procNFe.nProt), shown("")},
  });
}

// Covers what an NFC-e does differently: model 65, offline issue with its time and reason, no
// recipient, Simples Nacional codes, and the supplement with the QR code.
TEST(NFeReader, ReadsASimplesNacionalNFCeWithoutRecipient) {
  TNFe nfe;
  // Set to the opposite of the expected result. The table wants inNaoContribuinte although the
  // note has no recipient, so the value must come from the reader and cannot be one that was
  // merely there before.
  nfe.Dest.indIEDest = inContribuinte;
  read(nfe, fixture("nfce_400_simples.xml"));
  ASSERT_EQ(nfe.Det.Count(), 3);
  ASSERT_EQ(nfe.pag.Count(), 1);
  const TICMS& icms1 = nfe.Det.Items(0).Imposto.ICMS;
  const TICMS& icms2 = nfe.Det.Items(1).Imposto.ICMS;
  const TICMS& icms3 = nfe.Det.Items(2).Imposto.ICMS;

  // Absence is checked as well as presence: dSaiEnt must equal a default DateTime, and
  // Dest.CNPJCPF must be empty. Tax situations are looked up in CSOSN here, not in CST, as 102,
  // 500 and 900 for the three items. The QR code is compared whole, so a leftover CDATA marker or
  // a cut at one of its bars would fail the row.
  expectFields({
      {"Ide.modelo", shown(nfe.Ide.modelo), shown(65)},
      {"Ide.cNF", shown(nfe.Ide.cNF), shown(12345678)},
      {"Ide.tpImp", shown(nfe.Ide.tpImp), shown(tiNFCe)},
      {"Ide.tpEmis", shown(nfe.Ide.tpEmis), shown(teOffLine)},
      {"Ide.tpAmb", shown(nfe.Ide.tpAmb), shown(taProducao)},
      {"Ide.dSaiEnt", shown(nfe.Ide.dSaiEnt), shown(DateTime())},
      {"Ide.dhCont", shown(nfe.Ide.dhCont), shown(dateTime(2020, 3, 1, 9, 0, 0))},
      {"Ide.xJust", shown(nfe.Ide.xJust), shown("SEM COMUNICACAO COM A SEFAZ DO ESTADO")},
      // an emitter with a CPF and an address without country
      {"Emit.CNPJCPF", shown(nfe.Emit.CNPJCPF), shown("12345678909")},
      {"Emit.CRT", shown(nfe.Emit.CRT), shown(crtSimplesNacional)},
      {"EnderEmit.cPais", shown(nfe.Emit.EnderEmit.cPais), shown(1058)},
      {"EnderEmit.xPais", shown(nfe.Emit.EnderEmit.xPais), shown("BRASIL")},
      {"Dest.indIEDest", shown(nfe.Dest.indIEDest), shown(inNaoContribuinte)},
      {"Dest.CNPJCPF", shown(nfe.Dest.CNPJCPF), shown("")},
      // Simples Nacional situations: the CSOSN, no CST
      {"Det[0].qCom", shown(nfe.Det.Items(0).Prod.qCom), shown(money("0.3505"))},
      {"Det[0].CSOSN", shown(icms1.CSOSN), shown(csosn102)},
      {"Det[1].CSOSN", shown(icms2.CSOSN), shown(csosn500)},
      {"Det[1].pST", shown(icms2.pST), shown(money("18"))},
      {"Det[1].vICMSSubstituto", shown(icms2.vICMSSubstituto), shown(money("0.5"))},
      {"Det[1].vICMSSTRet", shown(icms2.vICMSSTRet), shown(money("0.4"))},
      {"Det[2].CSOSN", shown(icms3.CSOSN), shown(csosn900)},
      {"Det[2].pCredSN", shown(icms3.pCredSN), shown(money("1.25"))},
      {"Det[2].vCredICMSSN", shown(icms3.vCredICMSSN), shown(money("0.25"))},
      {"Det[2].PIS.CST", shown(nfe.Det.Items(2).Imposto.PIS.CST), shown(pis07)},
      {"pag.vTroco", shown(nfe.pag.vTroco), shown(money("18.28"))},
      {"pag[0].tPag", shown(nfe.pag.Items(0).tPag), shown(fpDinheiro)},
      {"pag[0].vPag", shown(nfe.pag.Items(0).vPag), shown(money("50"))},
      {"modFrete", shown(nfe.Transp.modFrete), shown(mfSemFrete)},
      // supplement without its CDATA markers; signature as written
      {"infNFeSupl.qrCode", shown(nfe.infNFeSupl.qrCode),
       shown(
           "http://www.fazenda.pr.gov.br/nfce/qrcode?p=41200311222333000181650020000000451123456786"
           "|2|1|1|ABCDEF")},
      {"infNFeSupl.urlChave", shown(nfe.infNFeSupl.urlChave),
       shown("http://www.fazenda.pr.gov.br/nfce/consulta")},
      {"signature.URI", shown(nfe.signature.URI),
       shown("#NFe41200311222333000181650020000000451123456786")},
      {"signature.DigestValue", shown(nfe.signature.DigestValue), shown("c2ltcGxlcyBkaWdlc3Q=")},
      {"signature.SignatureValue", shown(nfe.signature.SignatureValue),
       shown("c2ltcGxlcyBzaWduYXR1cmU=")},
      {"signature.X509Certificate", shown(nfe.signature.X509Certificate),
       shown("Y2VydGlmaWNhdGU=")},
  });
}

TEST(NFeReader, AnAuthorisedDocumentFillsTheProtocol) {
  TNFe nfe;
  // Filled before reading because the last two rows of the table expect them unchanged. Reading a
  // protocol sets the fields that come from it and must not reset the whole record: the path, for
  // one, is known to the caller and would be lost.
  nfe.procNFe.Versao = "4.00";
  nfe.procNFe.PathNFe = "notas/8.xml";
  read(nfe, fixture("procNFe_400.xml"));
  ASSERT_EQ(nfe.Det.Count(), 2);
  const TProcNFe& proc = nfe.procNFe;

  // The cNF of this note is expected as 8, whereas the cNF of zeros in nfe_400_normal.xml is kept
  // as -2. The direction decides the IPI preset: this incoming note (tnEntrada) gives ipi53 for
  // its second item, while the outgoing one gives ipi03 for an IPI that holds only cEnq. dhRecbto
  // loses its offset and keeps the local time, 10:05:30.
  expectFields({
      {"infNFe.ID", shown(nfe.infNFe.ID), shown("NFe35191211222333000181550010000000081000000087")},
      {"Ide.cNF", shown(nfe.Ide.cNF), shown(8)},
      {"Ide.dEmi", shown(nfe.Ide.dEmi), shown(dateTime(2019, 12, 10, 10, 0, 0))},
      {"Ide.tpNF", shown(nfe.Ide.tpNF), shown(tnEntrada)},
      {"Ide.finNFe", shown(nfe.Ide.finNFe), shown(fnDevolucao)},
      {"Ide.indPres", shown(nfe.Ide.indPres), shown(pcOutros)},
      {"Dest.indIEDest", shown(nfe.Dest.indIEDest), shown(inContribuinte)},
      // plain ICMS60 and ICMS40 keep their plain codes; an incoming note presets IPI 53
      {"Det[0].ICMS.CST", shown(nfe.Det.Items(0).Imposto.ICMS.CST), shown(cst60)},
      {"Det[0].IPI.CST", shown(nfe.Det.Items(0).Imposto.IPI.CST), shown(ipi52)},
      {"Det[1].ICMS.orig", shown(nfe.Det.Items(1).Imposto.ICMS.orig),
       shown(oeEstrangeiraAdquiridaBrasil)},
      {"Det[1].ICMS.CST", shown(nfe.Det.Items(1).Imposto.ICMS.CST), shown(cst41)},
      {"Det[1].IPI.CST", shown(nfe.Det.Items(1).Imposto.IPI.CST), shown(ipi53)},
      {"Det[1].PIS.CST", shown(nfe.Det.Items(1).Imposto.PIS.CST), shown(pis01)},
      {"pag[0].tPag", shown(nfe.pag.Items(0).tPag), shown(fpSemPagamento)},
      {"signature.URI", shown(nfe.signature.URI),
       shown("#NFe35191211222333000181550010000000081000000087")},
      {"signature.X509Certificate", shown(nfe.signature.X509Certificate), shown("cHJvYyBjZXJ0")},
      // the protocol, its time without offset; versions and paths stay
      {"procNFe.tpAmb", shown(proc.tpAmb), shown(taProducao)},
      {"procNFe.verAplic", shown(proc.verAplic), shown("SP_NFE_PL009_V4")},
      {"procNFe.chNFe", shown(proc.chNFe), shown("35191211222333000181550010000000081000000087")},
      {"procNFe.dhRecbto", shown(proc.dhRecbto), shown(dateTime(2019, 12, 10, 10, 5, 30))},
      {"procNFe.nProt", shown(proc.nProt), shown("135190000012345")},
      {"procNFe.digVal", shown(proc.digVal), shown("cHJvYyBkaWdlc3Q=")},
      {"procNFe.cStat", shown(proc.cStat), shown(100)},
      {"procNFe.xMotivo", shown(proc.xMotivo), shown("Autorizado o uso da NF-e")},
      {"procNFe.cMsg", shown(proc.cMsg), shown(0)},
      {"procNFe.Versao", shown(proc.Versao), shown("4.00")},
      {"procNFe.PathNFe", shown(proc.PathNFe), shown("notas/8.xml")},
  });

  // The same note without its protocol leaves the record as it was.
  TNFe bare;
  // A non-empty mark. With the field left at its empty default, a record that was left alone could
  // not be told from one that was cleared.
  bare.procNFe.nProt = "999";
  read(bare, fixture("nfe_400_normal.xml"));
  EXPECT_EQ(bare.procNFe.nProt, "999");
}

// Layout 3.10 places some data differently from 4.00 and has fields of its own, so it needs its
// own table: payment terms in ide, payments without an inner group, and the shipping place as
// UFembarq and xLocEmbarq.
TEST(NFeReader, ReadsALayout310NoteWithItsOwnFields) {
  TNFe nfe;
  read(nfe, fixture("nfe_310.xml"));
  ASSERT_EQ(nfe.Det.Count(), 1);
  ASSERT_EQ(nfe.pag.Count(), 2);
  const TProd& prod = nfe.Det.Items(0).Prod;
  const TImposto& tax = nfe.Det.Items(0).Imposto;
  const TISSQN& issqn = tax.ISSQN;
  const TISSQNtot& issqnTot = nfe.Total.ISSQNtot;

  // The substitution groups show both ways of charging: PISST by percentage, where a base of 10 at
  // 1 percent gives 0.1, and COFINSST by quantity, where qBCProd is 2 and the amount is 1. A
  // foreign recipient has idEstrangeiro filled and CNPJCPF empty, and its country (2496) must not
  // be replaced by the Brazilian default.
  expectFields({
      {"infNFe.Versao", shown(nfe.infNFe.Versao()), shown(3.1)},
      {"Ide.indPag", shown(nfe.Ide.indPag), shown(ipPrazo)},
      {"Ide.dEmi", shown(nfe.Ide.dEmi), shown(dateTime(2017, 1, 15, 11, 12, 13))},
      {"Ide.tpImp", shown(nfe.Ide.tpImp), shown(tiPaisagem)},
      {"Emit.IM", shown(nfe.Emit.IM), shown("112233")},
      {"Dest.CNPJCPF", shown(nfe.Dest.CNPJCPF), shown("")},
      {"Dest.idEstrangeiro", shown(nfe.Dest.idEstrangeiro), shown("AB123456")},
      {"Dest.IM", shown(nfe.Dest.IM), shown("778899")},
      {"EnderDest.cPais", shown(nfe.Dest.EnderDest.cPais), shown(2496)},
      {"EnderDest.xPais", shown(nfe.Dest.EnderDest.xPais), shown("ESTADOS UNIDOS")},
      // indEscala is read from 4.00 on only
      {"Det[0].indEscala", shown(prod.indEscala), shown(ieNenhum)},
      {"Det[0].CEST", shown(prod.CEST), shown("0100100")},
      {"Det[0].cEAN", shown(prod.cEAN), shown("")},
      {"Det[0].vUnCom", shown(prod.vUnCom), shown(*Decimal10::parse("80"))},
      {"Det[0].vTotTrib", shown(tax.vTotTrib), shown(money("120"))},
      {"Det[0].IPI.clEnq", shown(tax.IPI.clEnq), shown("00001")},
      {"Det[0].IPI.CST", shown(tax.IPI.CST), shown(ipi53)},
      {"Det[0].PISST.vBc", shown(tax.PISST.vBc), shown(money("10"))},
      {"Det[0].PISST.pPis", shown(tax.PISST.pPis), shown(money("1"))},
      {"Det[0].PISST.vPIS", shown(tax.PISST.vPIS), shown(money("0.1"))},
      {"Det[0].COFINSST.qBCProd", shown(tax.COFINSST.qBCProd), shown(money("2"))},
      {"Det[0].COFINSST.vCOFINS", shown(tax.COFINSST.vCOFINS), shown(money("1"))},
      {"ISSQN.vAliq", shown(issqn.vAliq), shown(money("5"))},
      {"ISSQN.cMunFG", shown(issqn.cMunFG), shown(3106200)},
      {"ISSQN.cListServ", shown(issqn.cListServ), shown("01.01")},
      {"ISSQN.cSitTrib", shown(issqn.cSitTrib), shown(ISSQNcSitTribVazio)},
      {"ISSQN.vDescCond", shown(issqn.vDescCond), shown(money("4"))},
      {"ISSQN.indISS", shown(issqn.indISS), shown(iiExigivel)},
      {"ISSQN.cPais", shown(issqn.cPais), shown(1058)},
      {"ISSQN.nProcesso", shown(issqn.nProcesso), shown("PROC9")},
      {"ISSQN.indIncentivo", shown(issqn.indIncentivo), shown(iiNao)},
      {"ISSQNtot.vISS", shown(issqnTot.vISS), shown(money("40"))},
      {"ISSQNtot.dCompet", shown(issqnTot.dCompet), shown(dateTime(2017, 1, 15))},
      {"ISSQNtot.vISSRet", shown(issqnTot.vISSRet), shown(money("5"))},
      {"ISSQNtot.cRegTrib", shown(issqnTot.cRegTrib), shown(RTISSMEEPP)},
      // payments are the pag elements themselves in 3.10
      {"pag[0].tPag", shown(nfe.pag.Items(0).tPag), shown(fpCartaoDebito)},
      {"pag[0].tBand", shown(nfe.pag.Items(0).tBand), shown(bcOutros)},
      {"pag[0].cAut", shown(nfe.pag.Items(0).cAut), shown("X1")},
      {"pag[1].vPag", shown(nfe.pag.Items(1).vPag), shown(money("1"))},
      {"exporta.UFembarq", shown(nfe.exporta.UFembarq), shown("MG")},
      {"exporta.xLocEmbarq", shown(nfe.exporta.xLocEmbarq), shown("CONFINS")},
  });
}

TEST(NFeReader, ReadsTheVersionOfInfNFeWithEitherDecimalSeparator) {
  // In the last case the wrapper's versao of 3.10 comes first in the text, so a search for the
  // first versao would give 3.1. The expected 4.0 ties the version to infNFe, and with it the
  // choice of groups to read.
  const struct {
    const char* name;
    std::string xml;
    double versao;
  } cases[] = {
      {"comma", smallNote("4,00", "", ""), 4.0},
      {"point", smallNote("3.10", "", ""), 3.1},
      {"nfeProc of another version",
       "<nfeProc versao=\"3.10\">" + smallNote("4.00", "", "") + "</nfeProc>", 4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe;
    read(nfe, c.xml);
    // The doubles are compared exactly, without tolerance. The text 3.10 must therefore become the
    // same double as the literal 3.1, which a conversion leaving a small rounding error would not
    // give.
    EXPECT_EQ(nfe.infNFe.Versao(), c.versao);
  }
}

// Fixes the order of the first steps: Id is stored and checked, then versao, and ide is read only
// after both have passed.
TEST(NFeReader, RefusesADocumentWithoutIdOrVersion) {
  // The id column shows how far reading got. An Id of "NFe" is refused for having no digits but
  // has already been stored, and where versao is missing or not a number the full Id is in the
  // note although the call failed.
  const struct {
    const char* name;
    std::string xml;
    const char* message;
    const char* id;  // infNFe.ID after the failure
  } cases[] = {
      {"no Id", "<NFe><infNFe versao=\"4.00\"><ide><cUF>35</cUF></ide></infNFe></NFe>",
       "Não encontrei o atributo: Id", ""},
      {"Id without digits", "<NFe><infNFe Id=\"NFe\" versao=\"4.00\"></infNFe></NFe>",
       "Não encontrei o atributo: Id", "NFe"},
      {"no versao", "<NFe><infNFe Id=\"NFe3519\"><ide><cUF>35</cUF></ide></infNFe></NFe>",
       "Não encontrei o atributo: versao", "NFe3519"},
      {"versao not a number", smallNote("abc", "", ""), "Não encontrei o atributo: versao",
       "NFe35191211222333000181550010000012341000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe;
    // The reader is built here instead of through read, so that the lambda below covers nothing
    // but the LerXml call.
    TNFeR reader(nfe);
    reader.Leitor.Arquivo = c.xml;
    // Given a plain string, ThrowsMessage compares the whole message, so even a changed accent or
    // blank fails the test.
    EXPECT_THAT([&] { reader.LerXml(); }, ThrowsMessage<std::runtime_error>(c.message));
    EXPECT_EQ(nfe.infNFe.ID, c.id);
    // Three of the four texts' inputs matter here only up to the header: where a text carries a
    // cUF of 35, the 0 shows that the exception left LerXml before ide was filled.
    EXPECT_EQ(nfe.Ide.cUF, 0);
  }
}

TEST(NFeReader, ValuesThatDoNotConvertRaiseTheConversionError) {
  // The item number is converted even though items are numbered by position, so nItem="x1" is an
  // error and not something to ignore. An empty cMunFG in retTransp is refused too, not taken as
  // 0. For the emission date-time the expected message speaks of an integer, while month 13 of an
  // import declaration is reported as a date that is not valid.
  const struct {
    const char* name;
    std::string xml;
    const char* message;
  } cases[] = {
      {"item number", smallNote("4.00", "", "<det nItem=\"x1\"><prod></prod></det><total></total>"),
       "'x1' is not a valid integer value"},
      {"date of an import declaration",
       smallNote("4.00", "",
                 "<det nItem=\"1\"><prod><DI><dDI>2019-13-45</dDI></DI></prod></det><total/>"),
       "is not a valid date"},
      {"emission date-time", smallNote("4.00", "<dhEmi>ontem</dhEmi>", ""), "valid integer"},
      {"empty cMunFG of retTransp",
       smallNote("4.00", "", "<transp><retTransp><cMunFG></cMunFG></retTransp></transp>"),
       "'' is not a valid integer value"},
      {"cMunFG of retTransp with a letter",
       smallNote("4.00", "", "<transp><retTransp><cMunFG>35A</cMunFG></retTransp></transp>"),
       "'35A' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe;
    TNFeR reader(nfe);
    reader.Leitor.Arquivo = c.xml;
    // Only part of the message is compared, since some rows give just its telling piece. The
    // exception type is checked as well: these are EConvertError, not the missing-attribute error
    // of the test above.
    EXPECT_THAT([&] { reader.LerXml(); }, ThrowsMessage<EConvertError>(HasSubstr(c.message)));
  }
}

TEST(NFeReader, NumbersItemsByPositionWhateverTheirAttributeAndQuote) {
  // The at signs stand for the quote under test and are replaced below. The nItem values 5, 7 and
  // 9 are neither consecutive nor starting at 1, so numbers copied from the attribute cannot pass
  // for positions. The second item has no infAdProd, while the items around it do.
  const char* const body =
      "<det nItem=@5@><prod><cProd>A</cProd></prod><infAdProd>primeiro</infAdProd></det>\r\n"
      "<det nItem=@7@><prod><cProd>B</cProd></prod></det>\r\n"
      "<det nItem=@9@><prod><cProd>C</cProd></prod><infAdProd>terceiro</infAdProd></det>\r\n"
      "<total></total>";
  for (const char quote : {'"', '\''}) {
    SCOPED_TRACE(std::string("quote ") + quote);
    std::string xml = smallNote("4.00", "", body);
    // smallNote writes double quotes of its own, so these are replaced along with the at signs; in
    // the single-quote round the whole document then uses one style. This works because no value
    // in the text contains either character.
    for (char& c : xml) {
      if (c == '"' || c == '@') c = quote;
    }
    TNFe nfe;
    read(nfe, xml);
    ASSERT_EQ(nfe.Det.Count(), 3);
    // The attributes 5, 7 and 9 must come out as 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(nfe.Det.Items(i).Prod.nItem, i + 1);
    EXPECT_EQ(nfe.Det.Items(0).Prod.cProd, "A");
    EXPECT_EQ(nfe.Det.Items(1).Prod.cProd, "B");
    EXPECT_EQ(nfe.Det.Items(2).Prod.cProd, "C");
    // a field missing from one line is not taken from the next
    EXPECT_EQ(nfe.Det.Items(1).infAdProd, "");
    EXPECT_EQ(nfe.Det.Items(2).infAdProd, "terceiro");
  }
}

TEST(NFeReader, ReadsOnlyTheGroupsOfTheNotesVersion) {
  // Payment in the older form, with tPag and vPag directly inside pag.
  const std::string pag = "<pag><tPag>01</tPag><vPag>10.00</vPag></pag>";
  // Date and time of departure are separate elements here, unlike the single date-time of later
  // layouts. idDest and indFinal do not belong to 2.00 and are put in to check that they are
  // skipped.
  const std::string ide2 =
      "<dEmi>2009-05-04</dEmi><dSaiEnt>2009-05-05</dSaiEnt><hSaiEnt>13:14:15</hSaiEnt>"
      "<idDest>2</idDest><indFinal>1</indFinal>";
  const struct {
    const char* name;
    std::string xml;
    // 0 marks a version for which pag is not read at all; it is not the number of entries expected
    // afterwards.
    int pagCount;
  } cases[] = {
      {"2.00 ignores pag", smallNote("2.00", ide2, pag), 0},
      {"3.00 reads pag", smallNote("3.00", "", pag), 1},
      {"3.10 model 55 reads pag", smallNote("3.10", "", pag), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TNFe nfe;
    // Two entries are added because the text holds one payment, which makes the outcomes distinct:
    // 2 left means the list was not touched, 1 that it was replaced, and 3 that the new payment
    // was added to the old ones.
    nfe.pag.New();
    nfe.pag.New();
    read(nfe, c.xml);
    // For the 2.00 case the 0 turns into an expected count of 2, the entries added above; the
    // other cases expect the single payment of the text.
    EXPECT_EQ(nfe.pag.Count(), c.pagCount == 0 ? 2 : c.pagCount);
  }

  // A fresh note, so that the defaults expected below cannot come from the loop above.
  TNFe nfe;
  read(nfe, cases[0].xml);
  // A time without a date is held on day zero of the date count, 1899-12-30, so 13:14:15 appears
  // with that date and is not joined to dSaiEnt. idDest and indFinal stay at doInterna and cfNao
  // although the text gives 2 and 1.
  expectFields({
      {"dEmi", shown(nfe.Ide.dEmi), shown(dateTime(2009, 5, 4))},
      {"dSaiEnt", shown(nfe.Ide.dSaiEnt), shown(dateTime(2009, 5, 5))},
      {"hSaiEnt", shown(nfe.Ide.hSaiEnt), shown(dateTime(1899, 12, 30, 13, 14, 15))},
      {"idDest (3.00 on)", shown(nfe.Ide.idDest), shown(doInterna)},
      {"indFinal (3.00 on)", shown(nfe.Ide.indFinal), shown(cfNao)},
  });
}

// The desoneration that comes off the price and a deferred fund read back as the writer writes
// them, so a note read again carries them (and the total they give) unchanged.
TEST(NFeReader, ReadsTheDesonerationOffThePriceAndTheDeferredFund) {
  // The fund of item 2 is consistent in itself: 2 percent of 100.00 is 2.00, a deferral of 100
  // percent takes off the whole 2.00, and 0.00 remains in vFCPEfet. Items 1 and 3 both carry a
  // desoneration but differ in indDeduzDeson, 1 and 0, so setting the flag wherever vICMSDeson is
  // present would fail.
  const std::string itens =
      "<det nItem=\"1\"><prod><cProd>A</cProd></prod><imposto><ICMS><ICMS40><orig>0</orig>"
      "<CST>40</CST><vICMSDeson>70.00</vICMSDeson><motDesICMS>7</motDesICMS>"
      "<indDeduzDeson>1</indDeduzDeson></ICMS40></ICMS></imposto></det>"
      "<det nItem=\"2\"><prod><cProd>B</cProd></prod><imposto><ICMS><ICMS51><orig>0</orig>"
      "<CST>51</CST><vBCFCP>100.00</vBCFCP><pFCP>2.0000</pFCP><vFCP>2.00</vFCP>"
      "<pFCPDif>100.0000</pFCPDif><vFCPDif>2.00</vFCPDif><vFCPEfet>0.00</vFCPEfet></ICMS51>"
      "</ICMS></imposto></det>"
      "<det nItem=\"3\"><prod><cProd>C</cProd></prod><imposto><ICMS><ICMS20><orig>0</orig>"
      "<CST>20</CST><vICMSDeson>3.60</vICMSDeson><motDesICMS>9</motDesICMS>"
      "<indDeduzDeson>0</indDeduzDeson></ICMS20></ICMS></imposto></det><total/>";
  TNFe nfe;
  read(nfe, smallNote("4.00", "", itens));
  ASSERT_EQ(nfe.Det.Count(), 3);
  const TICMS& zonaFranca = nfe.Det.Items(0).Imposto.ICMS;
  const TICMS& diferido = nfe.Det.Items(1).Imposto.ICMS;
  const TICMS& reduzido = nfe.Det.Items(2).Imposto.ICMS;
  // indDeduzDeson is compared as a plain integer, not as an enum code. pFCPDif and vFCPDif are
  // both checked, as one is the percentage (100) and the other the amount (2).
  expectFields({
      {"vICMSDeson", shown(zonaFranca.vICMSDeson), shown(money("70"))},
      {"indDeduzDeson 1", shown(zonaFranca.indDeduzDeson), shown(1)},
      {"indDeduzDeson 0", shown(reduzido.indDeduzDeson), shown(0)},
      {"pFCPDif", shown(diferido.pFCPDif), shown(money("100"))},
      {"vFCPDif", shown(diferido.vFCPDif), shown(money("2"))},
      {"vFCPEfet", shown(diferido.vFCPEfet), shown(money("0"))},
  });
}

// Shows what reading into a used note means: lists such as Det, autXML, NFref and pag are emptied
// first, whereas groups missing from the new text keep their old content. A caller who needs a
// clean result has to start from a new TNFe.
TEST(NFeReader, ReadingAgainReplacesTheListsAndKeepsWhatTheTextLacks) {
  TNFe nfe;
  // Leaves 3 items, 2 autXML entries, 4 references and 2 payments in the note, so the counts
  // checked below cannot be those of a note that was empty from the start.
  read(nfe, fixture("nfe_400_normal.xml"));
  read(nfe, smallNote("4.00", "", "<det nItem=\"1\"><prod><cProd>Z</cProd></prod></det><total/>"));
  EXPECT_EQ(nfe.Det.Count(), 1);
  EXPECT_EQ(nfe.autXML.Count(), 0);
  EXPECT_EQ(nfe.Ide.NFref.Count(), 0);
  // A 4.00 text without pag still empties the list, unlike a 2.00 text, which leaves earlier
  // payments in place.
  EXPECT_EQ(nfe.pag.Count(), 0);
  // groups absent from the second text keep what the first one gave
  EXPECT_EQ(nfe.Transp.Vol.Count(), 2);
  EXPECT_EQ(nfe.Cobr.Dup.Count(), 2);
  EXPECT_EQ(nfe.Emit.xNome, "LOJA & CIA LTDA");
  // The first text left -2 here for its cNF of zeros; the second gives 00001234, so a field
  // present in the new text does replace the old value.
  EXPECT_EQ(nfe.Ide.cNF, 1234);
  // no dest in the second text
  EXPECT_EQ(nfe.Dest.indIEDest, inNaoContribuinte);
}

// The setter is the way in for callers that hold only the note. It must fill items and protocol as
// the reader does, and let the reader's exception through rather than swallow it.
TEST(NFeReader, TheNotesXmlSetterReadsThroughTheReader) {
  TNFe nfe;
  nfe.SetXMLString(fixture("procNFe_400.xml"));
  EXPECT_EQ(nfe.Det.Count(), 2);
  EXPECT_EQ(nfe.procNFe.nProt, "135190000012345");
  // The note is already filled at this point; the missing Id must be reported all the same, not
  // made up for by the Id kept from the first text.
  EXPECT_THAT([&] { nfe.SetXMLString("<NFe><infNFe versao=\"4.00\"></infNFe></NFe>"); },
              ThrowsMessage<std::runtime_error>("Não encontrei o atributo: Id"));
}

}  // namespace
}  // namespace fiscal
