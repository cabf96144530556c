/*
 * Checks the note model as plain data: the values new objects start with, the version rule,
 * decimal precision, the fuel text and the copying of records. The shown overloads turn fields of
 * different types into text, so the defaults test can compare them row by row in one table. For
 * the copy tests, filledNote builds a note with nested lists; they then change or free one side
 * and look at the other. Each test builds its own objects, so the order in which they run does not
 * matter.
 */
#include "fiscal/nfe/nfe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "fiscal/base/numbers/decimal.h"

namespace fiscal {
namespace {

// Every field shown as text, so one table can hold fields of every kind.
std::string shown(const std::string& value) {
  // The quotes keep an empty string visible in a failure message and tell the text "0" from the
  // number 0.
  return '"' + value + '"';
}
std::string shown(int value) {
  return std::to_string(value);
}
// Needed beside the int and double overloads: a 64-bit argument converts equally well to either,
// so without an exact match the call would be ambiguous.
std::string shown(std::int64_t value) {
  return std::to_string(value);
}
// std::to_string writes six decimals, so 2.0 becomes 2.000000 and a difference below that
// precision would not show in a row.
std::string shown(double value) {
  return std::to_string(value);
}
// Four decimals are the precision a Money field keeps. The prefix stops a row from passing when
// one side is Money and the other a plain number or a Decimal10.
std::string shown(Money value) {
  return "money " + value.toXml(4);
}
std::string shown(Decimal10 value) {
  return "decimal " + value.toXml();
}
// Dates are compared through their day number; the prefix keeps a date from matching a plain
// number in the same row.
std::string shown(DateTime value) {
  return "day " + fixedDecimalText(value.dayNumber(), 10);
}
// Limited to enums, so a field type without an overload of its own fails to compile instead of
// being cast to int. Only the number behind the enumerator is shown, so a failure reads like "code
// 0" against "code 1".
template <typename Enum>
requires std::is_enum_v<Enum> std::string shown(Enum value) {
  return "code " + std::to_string(static_cast<int>(value));
}

// Both sides are held as finished text, so a row does not depend on the object it was read from.
// The field name only labels a failure.
struct DefaultRow {
  const char* field;
  std::string actual;
  std::string expected;
};

// Covers objects made by a list's New as well as directly constructed ones, since both have to
// start with the same defaults. Comparing a field with a value-initialised Money, DateTime or
// string states "zero" without spelling out its text.
TEST(NFeModel, NewObjectsStartAtZeroExceptTheirStatedDefaults) {
  const TNFe nfe;
  TDetCollection det;
  // The references taken from here on point into items owned by the lists, so det, refs and pag
  // must stay alive and keep their items until the table is built.
  const TDetCollectionItem& item = det.New();
  const TProd& prod = item.Prod;
  const TImposto& imposto = item.Imposto;
  TNFrefCollection refs;
  const TNFrefCollectionItem& ref = refs.New();
  const TDICollectionItem di;
  const TVolCollectionItem vol;
  TpagCollection pag;
  const TpagCollectionItem& payment = pag.New();

  // A field without a row here is not checked, so a new model field needs its own. Watch the
  // defaults that differ between similar groups: the addresses of Emit and Dest start with country
  // 1058 and BRASIL, while Retirada and Entrega start with 0 and an empty name. Likewise
  // Ide.indPag starts at ipVista but the indPag of a payment at ipNenhum.
  const DefaultRow rows[] = {
      // root, identification and parties
      {"infNFe.ID", shown(nfe.infNFe.ID), shown(std::string())},
      {"infNFe.Versao", shown(nfe.infNFe.Versao()), shown(2.0)},
      {"Ide.cUF", shown(nfe.Ide.cUF), shown(0)},
      {"Ide.natOp", shown(nfe.Ide.natOp), shown(std::string())},
      {"Ide.indPag", shown(nfe.Ide.indPag), shown(TpcnIndicadorPagamento::ipVista)},
      {"Ide.dEmi", shown(nfe.Ide.dEmi), shown(DateTime())},
      {"Ide.tpNF", shown(nfe.Ide.tpNF), shown(TpcnTipoNFe::tnEntrada)},
      {"Ide.idDest", shown(nfe.Ide.idDest), shown(TpcnDestinoOperacao::doInterna)},
      {"Ide.NFref", shown(nfe.Ide.NFref.Count()), shown(0)},
      {"Ide.tpImp", shown(nfe.Ide.tpImp), shown(TpcnTipoImpressao::tiSemGeracao)},
      {"Ide.tpEmis", shown(nfe.Ide.tpEmis), shown(TpcnTipoEmissao::teNormal)},
      {"Ide.tpAmb", shown(nfe.Ide.tpAmb), shown(TpcnTipoAmbiente::taProducao)},
      {"Ide.finNFe", shown(nfe.Ide.finNFe), shown(TpcnFinalidadeNFe::fnNormal)},
      {"Ide.indFinal", shown(nfe.Ide.indFinal), shown(TpcnConsumidorFinal::cfNao)},
      {"Ide.indPres", shown(nfe.Ide.indPres), shown(TpcnPresencaComprador::pcNao)},
      {"Ide.procEmi", shown(nfe.Ide.procEmi), shown(TpcnProcessoEmissao::peAplicativoContribuinte)},
      {"NFref.RefNF.cUF", shown(ref.RefNF.cUF), shown(0)},
      {"NFref.RefNFP.modelo", shown(ref.RefNFP.modelo), shown(std::string())},
      {"NFref.RefECF.modelo", shown(ref.RefECF.modelo), shown(TpcnECFModRef::ECFModRefVazio)},
      {"NFref.refNFe", shown(ref.refNFe), shown(std::string())},
      {"Emit.CRT", shown(nfe.Emit.CRT), shown(TpcnCRT::crtRegimeNormal)},
      {"Emit.EnderEmit.cPais", shown(nfe.Emit.EnderEmit.cPais), shown(1058)},
      {"Emit.EnderEmit.xPais", shown(nfe.Emit.EnderEmit.xPais), shown(std::string("BRASIL"))},
      {"Emit.EnderEmit.CEP", shown(nfe.Emit.EnderEmit.CEP), shown(0)},
      {"Avulsa.vDAR", shown(nfe.Avulsa.vDAR), shown(Money())},
      {"Avulsa.dPag", shown(nfe.Avulsa.dPag), shown(DateTime())},
      {"Dest.indIEDest", shown(nfe.Dest.indIEDest), shown(TpcnindIEDest::inContribuinte)},
      {"Dest.EnderDest.cPais", shown(nfe.Dest.EnderDest.cPais), shown(1058)},
      {"Dest.EnderDest.xPais", shown(nfe.Dest.EnderDest.xPais), shown(std::string("BRASIL"))},
      {"Retirada.cPais", shown(nfe.Retirada.cPais), shown(0)},
      {"Retirada.xPais", shown(nfe.Retirada.xPais), shown(std::string())},
      {"Entrega.cPais", shown(nfe.Entrega.cPais), shown(0)},
      {"Entrega.xPais", shown(nfe.Entrega.xPais), shown(std::string())},
      {"autXML", shown(nfe.autXML.Count()), shown(0)},
      {"autXML.CNPJCPF", shown(TautXMLCollectionItem().CNPJCPF), shown(std::string())},
      {"Det", shown(nfe.Det.Count()), shown(0)},
      // items, products and item taxes
      {"Det.pDevol", shown(item.pDevol), shown(Money())},
      {"Prod.qCom", shown(prod.qCom), shown(Money())},
      {"Prod.vUnCom", shown(prod.vUnCom), shown(Decimal10())},
      {"Prod.IndTot", shown(prod.IndTot), shown(TpcnIndicadorTotal::itSomaTotalNFe)},
      {"Prod.indEscala", shown(prod.indEscala), shown(TpcnIndEscala::ieNenhum)},
      {"Prod.NVE", shown(prod.NVE.Count()), shown(0)},
      {"Prod.DI", shown(prod.DI.Count()), shown(0)},
      {"Prod.detExport", shown(prod.detExport.Count()), shown(0)},
      {"Prod.rastro", shown(prod.rastro.Count()), shown(0)},
      {"Prod.med", shown(prod.med.Count()), shown(0)},
      {"Prod.arma", shown(prod.arma.Count()), shown(0)},
      {"veicProd.tpOP", shown(prod.veicProd.tpOP), shown(TpcnTipoOperacao::toVendaConcessionaria)},
      {"veicProd.condVeic", shown(prod.veicProd.condVeic), shown(TpcnCondicaoVeiculo::cvAcabado)},
      {"veicProd.anoFab", shown(prod.veicProd.anoFab), shown(0)},
      {"comb.cProdANP", shown(prod.comb.cProdANP), shown(0)},
      {"comb.CIDE.vCIDE", shown(prod.comb.CIDE.vCIDE), shown(Money())},
      {"comb.ICMS.vICMS", shown(prod.comb.ICMS.vICMS), shown(Money())},
      {"comb.ICMSInter.vICMSSTDest", shown(prod.comb.ICMSInter.vICMSSTDest), shown(Money())},
      {"comb.ICMSCons.UFcons", shown(prod.comb.ICMSCons.UFcons), shown(std::string())},
      {"comb.encerrante.nBico", shown(prod.comb.encerrante.nBico), shown(0)},
      {"DI.tpViaTransp", shown(di.tpViaTransp), shown(TpcnTipoViaTransp::tvMaritima)},
      {"DI.tpIntermedio", shown(di.tpIntermedio), shown(TpcnTipoIntermedio::tiContaPropria)},
      {"DI.adi", shown(di.adi.Count()), shown(0)},
      {"adi.vDescDI", shown(TAdiCollectionItem().vDescDI), shown(Money())},
      {"NVE.NVE", shown(TNVECollectionItem().NVE), shown(std::string())},
      {"detExport.qExport", shown(TdetExportCollectionItem().qExport), shown(Money())},
      {"rastro.dFab", shown(TRastroCollectionItem().dFab), shown(DateTime())},
      {"med.vPMC", shown(TmedCollectionItem().vPMC), shown(Money())},
      {"arma.tpArma", shown(TarmaCollectionItem().tpArma), shown(TpcnTipoArma::taUsoPermitido)},
      {"Imposto.vTotTrib", shown(imposto.vTotTrib), shown(Money())},
      {"ICMS.orig", shown(imposto.ICMS.orig), shown(TpcnOrigemMercadoria::oeNacional)},
      {"ICMS.CST", shown(imposto.ICMS.CST), shown(TpcnCSTIcms::cst00)},
      {"ICMS.CSOSN", shown(imposto.ICMS.CSOSN), shown(TpcnCSOSNIcms::csosnVazio)},
      {"ICMS.modBC", shown(imposto.ICMS.modBC),
       shown(TpcnDeterminacaoBaseIcms::dbiMargemValorAgregado)},
      {"ICMS.modBCST", shown(imposto.ICMS.modBCST),
       shown(TpcnDeterminacaoBaseIcmsST::dbisPrecoTabelado)},
      {"ICMS.motDesICMS", shown(imposto.ICMS.motDesICMS),
       shown(TpcnMotivoDesoneracaoICMS::mdiTaxi)},
      {"ICMS.vICMSSubstituto", shown(imposto.ICMS.vICMSSubstituto), shown(Money())},
      {"IPI.CST", shown(imposto.IPI.CST), shown(TpcnCstIpi::ipi00)},
      {"IPI.qSelo", shown(imposto.IPI.qSelo), shown(0)},
      {"II.vII", shown(imposto.II.vII), shown(Money())},
      {"PIS.CST", shown(imposto.PIS.CST), shown(TpcnCstPis::pis01)},
      {"PISST.vPIS", shown(imposto.PISST.vPIS), shown(Money())},
      {"COFINS.CST", shown(imposto.COFINS.CST), shown(TpcnCstCofins::cof01)},
      {"COFINSST.vCOFINS", shown(imposto.COFINSST.vCOFINS), shown(Money())},
      {"ISSQN.cSitTrib", shown(imposto.ISSQN.cSitTrib),
       shown(TpcnISSQNcSitTrib::ISSQNcSitTribVazio)},
      {"ISSQN.indISSRet", shown(imposto.ISSQN.indISSRet), shown(TpcnindISSRet::iirSim)},
      {"ISSQN.indISS", shown(imposto.ISSQN.indISS), shown(TpcnindISS::iiExigivel)},
      {"ISSQN.indIncentivo", shown(imposto.ISSQN.indIncentivo), shown(TpcnindIncentivo::iiSim)},
      {"ICMSUFDest.vICMSUFDest", shown(imposto.ICMSUFDest.vICMSUFDest), shown(Money())},
      // totals, transport, billing, payment and closing groups
      {"ICMSTot.vNF", shown(nfe.Total.ICMSTot.vNF), shown(Money())},
      {"ISSQNtot.dCompet", shown(nfe.Total.ISSQNtot.dCompet), shown(DateTime())},
      // "none": a note never declares a special regime it was not told
      {"ISSQNtot.cRegTrib", shown(nfe.Total.ISSQNtot.cRegTrib),
       shown(TpcnRegTribISSQN::RTISSNenhum)},
      {"retTrib.vRetPrev", shown(nfe.Total.retTrib.vRetPrev), shown(Money())},
      {"Transp.modFrete", shown(nfe.Transp.modFrete), shown(TpcnModalidadeFrete::mfContaEmitente)},
      {"Transporta.CNPJCPF", shown(nfe.Transp.Transporta.CNPJCPF), shown(std::string())},
      {"retTransp.cMunFG", shown(nfe.Transp.retTransp.cMunFG), shown(0)},
      {"veicTransp.placa", shown(nfe.Transp.veicTransp.placa), shown(std::string())},
      {"Transp.Vol", shown(nfe.Transp.Vol.Count()), shown(0)},
      {"Transp.Reboque", shown(nfe.Transp.Reboque.Count()), shown(0)},
      {"Vol.Lacres", shown(vol.Lacres.Count()), shown(0)},
      {"Vol.pesoL", shown(vol.pesoL), shown(Money())},
      {"Lacres.nLacre", shown(TLacresCollectionItem().nLacre), shown(std::string())},
      {"Reboque.RNTC", shown(TreboqueCollectionItem().RNTC), shown(std::string())},
      {"Cobr.Fat.vLiq", shown(nfe.Cobr.Fat.vLiq), shown(Money())},
      {"Cobr.Dup", shown(nfe.Cobr.Dup.Count()), shown(0)},
      {"Dup.dVenc", shown(TDupCollectionItem().dVenc), shown(DateTime())},
      {"pag", shown(nfe.pag.Count()), shown(0)},
      {"pag.vTroco", shown(nfe.pag.vTroco), shown(Money())},
      {"detPag.indPag", shown(payment.indPag), shown(TpcnIndicadorPagamento::ipNenhum)},
      {"detPag.tPag", shown(payment.tPag), shown(TpcnFormaPagamento::fpDinheiro)},
      {"detPag.tpIntegra", shown(payment.tpIntegra), shown(TtpIntegra::tiNaoInformado)},
      {"detPag.tBand", shown(payment.tBand), shown(TpcnBandeiraCartao::bcVisa)},
      {"InfAdic.obsCont", shown(nfe.InfAdic.obsCont.Count()), shown(0)},
      {"InfAdic.obsFisco", shown(nfe.InfAdic.obsFisco.Count()), shown(0)},
      {"InfAdic.procRef", shown(nfe.InfAdic.procRef.Count()), shown(0)},
      {"obsCont.xTexto", shown(TobsContCollectionItem().xTexto), shown(std::string())},
      {"obsFisco.xCampo", shown(TobsFiscoCollectionItem().xCampo), shown(std::string())},
      {"procRef.indProc", shown(TprocRefCollectionItem().indProc),
       shown(TpcnIndicadorProcesso::ipSEFAZ)},
      {"exporta.UFembarq", shown(nfe.exporta.UFembarq), shown(std::string())},
      {"compra.xPed", shown(nfe.compra.xPed), shown(std::string())},
      {"cana.qTotMes", shown(nfe.cana.qTotMes), shown(Decimal10())},
      {"cana.fordia", shown(nfe.cana.fordia.Count()), shown(0)},
      {"cana.deduc", shown(nfe.cana.deduc.Count()), shown(0)},
      {"fordia.qtde", shown(TForDiaCollectionItem().qtde), shown(Money())},
      {"deduc.vDed", shown(TDeducCollectionItem().vDed), shown(Money())},
      {"infNFeSupl.qrCode", shown(nfe.infNFeSupl.qrCode), shown(std::string())},
      {"infRespTec.idCSRT", shown(nfe.infRespTec.idCSRT), shown(0)},
      // the protocol record
      {"procNFe.tpAmb", shown(nfe.procNFe.tpAmb), shown(TpcnTipoAmbiente::taProducao)},
      {"procNFe.nProt", shown(nfe.procNFe.nProt), shown(std::string())},
      {"procNFe.dhRecbto", shown(nfe.procNFe.dhRecbto), shown(DateTime())},
      {"procNFe.cStat", shown(nfe.procNFe.cStat), shown(0)},
  };
  for (const auto& row : rows) {
    // The compared texts do not say which field they belong to; the trace adds the name. EXPECT
    // lets the loop go on, so one run reports every wrong default.
    SCOPED_TRACE(row.field);
    EXPECT_EQ(row.actual, row.expected);
  }
}

// A stored version of zero or less reads as 2. The rounding to two decimals belongs to the
// attribute alone: 4.005 still reads as 4.005 while its attribute says 4.01.
TEST(NFeModel, VersionReadsTwoWhenUnsetAndWritesItsAttributeWithTwoDecimals) {
  // The row with 4.005 is the delicate one. The nearest double lies slightly below 4.005, so
  // formatting its exact binary value with two decimals would give 4.00; the expected 4.01 needs
  // rounding that treats the value as the decimal half it was written as.
  const struct {
    double stored;
    double read;
    const char* attribute;
  } cases[] = {
      {0, 2.0, "versao=\"2.00\""},       {-1, 2.0, "versao=\"2.00\""},  {2, 2.0, "versao=\"2.00\""},
      {3, 3.0, "versao=\"3.00\""},       {3.1, 3.1, "versao=\"3.10\""}, {4, 4.0, "versao=\"4.00\""},
      {4.005, 4.005, "versao=\"4.01\""},  // halves away from zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    TInfNFe infNFe;
    infNFe.SetVersao(c.stored);
    // Exact comparison of doubles is fine here because both sides stem from the same literal; it
    // would fail if the setter or getter rounded the value.
    EXPECT_EQ(infNFe.Versao(), c.read);
    EXPECT_EQ(infNFe.VersaoStr(), c.attribute);
  }
}

// Quantities and unit values have different precision on purpose of the model: Money stops at four
// decimals, Decimal10 goes to ten. Changing the type of one of these fields would break the
// expectations below.
TEST(NFeModel, MoneyFieldsKeepFourDecimalsAndUnitValuesKeepTheirPrecision) {
  TProd prod;
  // The fifth decimal is rounded, not cut: 1.23456 becomes 1.2346, where cutting would give
  // 1.2345.
  prod.qCom = Money::fromDouble(1.23456);
  prod.vUnCom = *Decimal10::parse("1.2345678901");
  // One step in the tenth decimal, the smallest value the type is tested with; at four decimals it
  // would become zero.
  prod.vUnTrib = *Decimal10::parse("0.0000000001");
  EXPECT_EQ(prod.qCom.toXml(4), "1.2346");
  EXPECT_EQ(prod.vUnCom, *Decimal10::parse("1.2345678901"));
  EXPECT_EQ(prod.vUnTrib, *Decimal10::parse("0.0000000001"));

  TDetCollection det;
  det.New().Prod = prod;
  // The product has now passed through an item assignment and a list copy, and the digits must
  // survive both. A Money unit is one ten-thousandth, so the 12346 units expected below are
  // 1.2346.
  const TDetCollection copy = det;
  EXPECT_EQ(copy.Items(0).Prod.qCom, Money::fromUnits(12346));
  EXPECT_EQ(copy.Items(0).Prod.vUnCom, *Decimal10::parse("1.2345678901"));
}

// Codes with a known name come out as two digits, a dash and the name, with or without a leading
// zero in the input. Other text comes back unchanged, the empty string included.
TEST(NFeModel, CombinedFuelDescription) {
  // The rows 0 and 19 sit just outside the tested ends 1 and 18. The row 2A shows that the whole
  // text has to be a number: a conversion that stops at the first letter would read it as 2 and
  // answer GASOLINA.
  const struct {
    const char* tpComb;
    const char* description;
  } cases[] = {
      {"1", "01 - ALCOOL"},
      {"2", "02 - GASOLINA"},
      {"02", "02 - GASOLINA"},
      {"8", "08 - GASOL/GAS NATURAL COMBUSTIVEL"},
      {"11", "11 - VIDE/CAMPO/OBSERVACAO"},
      {"18", "18 - GASOLINA/ELETRICO"},
      {"0", "0"},
      {"19", "19"},
      {"99", "99"},
      {"-2", "-2"},
      {"G", "G"},
      {"2A", "2A"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tpComb);
    TveicProd veicProd;
    veicProd.tpComb = c.tpComb;
    EXPECT_EQ(veicProd.CombDescricao(), c.description);
  }
}

// A note with something in every list, nested lists included.
std::unique_ptr<TNFe> filledNote(int items) {
  // Held by pointer so that a test can free the whole note at a chosen moment and then look at
  // what its copy still holds.
  auto nfe = std::make_unique<TNFe>();
  nfe->infNFe.ID = "NFe35180100000000000000550010000000011000000010";
  nfe->Ide.natOp = "VENDA";
  nfe->Ide.NFref.New().RefNF.nNF = 10;
  nfe->Emit.xNome = "EMITENTE";
  nfe->autXML.New().CNPJCPF = "11222333000181";
  // The argument sets only the number of products; the lists outside Det get one entry each
  // whatever its value. Names count from 1, so the item at index 2 is PRODUTO 3.
  for (int i = 0; i < items; ++i) {
    TDetCollectionItem& item = nfe->Det.New();
    item.Prod.nItem = i + 1;
    item.Prod.xProd = "PRODUTO " + std::to_string(i + 1);
    item.Prod.vUnCom = *Decimal10::parse("1.2345678901");
    item.Prod.NVE.New().NVE = "AA0001";
    item.Prod.rastro.New().nLote = "L1";
    item.Prod.med.New().cProdANVISA = "1234567890123";
    item.Prod.arma.New().nSerie = "S1";
    item.Prod.detExport.New().nDraw = "D1";
    // Two import declarations per product, each with one addition numbered d + 1. The addition
    // under index 1 therefore holds 2, the value the copy test looks for two list levels down.
    for (int d = 0; d < 2; ++d) {
      TDICollectionItem& di = item.Prod.DI.New();
      di.nDi = "DI" + std::to_string(d);
      di.adi.New().nAdicao = d + 1;
    }
    item.Imposto.ICMS.vICMS = Money::fromInteger(18);
  }
  TVolCollectionItem& vol = nfe->Transp.Vol.New();
  vol.qVol = 3;
  vol.Lacres.New().nLacre = "LACRE1";
  nfe->Transp.Reboque.New().placa = "ABC1234";
  nfe->Cobr.Dup.New().nDup = "001";
  // The pag group is a list and also has a field of its own, vTroco. Copying the entries alone
  // would lose the change amount, so both are filled.
  nfe->pag.New().vPag = Money::fromInteger(100);
  nfe->pag.vTroco = Money::fromInteger(5);
  nfe->InfAdic.obsCont.New().xCampo = "CAMPO";
  nfe->InfAdic.obsFisco.New().xTexto = "TEXTO";
  nfe->InfAdic.procRef.New().nProc = "PROC";
  nfe->cana.fordia.New().dia = 1;
  nfe->cana.deduc.New().xDed = "DEDUCAO";
  nfe->signature.URI = "#NFe123";
  nfe->signature.DigestValue = "DIGEST";
  nfe->procNFe.nProt = "135180000000001";
  nfe->procNFe.Versao = "4.00";
  return nfe;
}

// Runs the same checks for Assign and for the copy constructor, because the two could go wrong
// separately. It edits the copy, then the source, and finally frees the source and reads the copy
// in full.
TEST(NFeModel, ACopySharesNothingWithItsSource) {
  for (const bool byAssign : {true, false}) {
    SCOPED_TRACE(byAssign ? "Assign" : "copy constructor");
    auto source = filledNote(3);
    std::unique_ptr<TNFe> copy;
    if (byAssign) {
      // The target starts with five products and the source has three, so the count checked later
      // shows that Assign replaces the old items instead of adding to them or leaving two behind.
      copy = filledNote(5);
      copy->Assign(*source);
    } else {
      copy = std::make_unique<TNFe>(*source);
    }

    // Three edits at different depths: a field of a product, a field two lists further down, and
    // the length of a nested list. A copy that shared items at one of these levels would change
    // the source too.
    copy->Det.Items(0).Prod.xProd = "ALTERADO";
    copy->Det.Items(0).Prod.DI.Items(1).adi.Items(0).nAdicao = 99;
    copy->Transp.Vol.Items(0).Lacres.New();
    EXPECT_EQ(source->Det.Items(0).Prod.xProd, "PRODUTO 1");
    EXPECT_EQ(source->Det.Items(0).Prod.DI.Items(1).adi.Items(0).nAdicao, 2);
    EXPECT_EQ(source->Transp.Vol.Items(0).Lacres.Count(), 1);
    // The opposite direction: an edit of the source must not reach the copy, whose second product
    // keeps the name filledNote gave it.
    source->Det.Items(1).Prod.xProd = "FONTE";
    EXPECT_EQ(copy->Det.Items(1).Prod.xProd, "PRODUTO 2");

    source.reset();  // the sanitizer build catches any item still shared
    // ASSERT because the next lines index the third product. A failure leaves the test at once, so
    // the other way of copying is then not tried.
    ASSERT_EQ(copy->Det.Count(), 3);
    // The edits above touched only the first product of the copy, so this one must still hold
    // exactly what filledNote wrote, including an addition number of 2 where the first product now
    // has 99.
    const TProd& prod = copy->Det.Items(2).Prod;
    EXPECT_EQ(prod.xProd, "PRODUTO 3");
    EXPECT_EQ(prod.vUnCom, *Decimal10::parse("1.2345678901"));
    ASSERT_EQ(prod.DI.Count(), 2);
    EXPECT_EQ(prod.DI.Items(0).adi.Count(), 1);
    EXPECT_EQ(prod.DI.Items(1).adi.Items(0).nAdicao, 2);
    EXPECT_EQ(prod.NVE.Items(0).NVE, "AA0001");
    EXPECT_EQ(prod.rastro.Items(0).nLote, "L1");
    EXPECT_EQ(prod.med.Items(0).cProdANVISA, "1234567890123");
    EXPECT_EQ(prod.arma.Items(0).nSerie, "S1");
    EXPECT_EQ(prod.detExport.Items(0).nDraw, "D1");
    EXPECT_EQ(copy->Det.Items(2).Imposto.ICMS.vICMS, Money::fromInteger(18));
    EXPECT_EQ(copy->Ide.NFref.Items(0).RefNF.nNF, 10);
    EXPECT_EQ(copy->autXML.Items(0).CNPJCPF, "11222333000181");
    // The seal added to the copy stands at index 1, so the copied one is still found at index 0.
    EXPECT_EQ(copy->Transp.Vol.Items(0).Lacres.Items(0).nLacre, "LACRE1");
    EXPECT_EQ(copy->Transp.Reboque.Items(0).placa, "ABC1234");
    EXPECT_EQ(copy->Cobr.Dup.Items(0).nDup, "001");
    EXPECT_EQ(copy->pag.Count(), 1);
    EXPECT_EQ(copy->pag.vTroco, Money::fromInteger(5));
    EXPECT_EQ(copy->InfAdic.obsCont.Items(0).xCampo, "CAMPO");
    EXPECT_EQ(copy->InfAdic.obsFisco.Items(0).xTexto, "TEXTO");
    EXPECT_EQ(copy->InfAdic.procRef.Items(0).nProc, "PROC");
    EXPECT_EQ(copy->cana.fordia.Items(0).dia, 1);
    EXPECT_EQ(copy->cana.deduc.Items(0).xDed, "DEDUCAO");
    EXPECT_EQ(copy->procNFe.nProt, "135180000000001");
    EXPECT_EQ(copy->procNFe.Versao, "4.00");
    EXPECT_EQ(copy->signature.URI, "#NFe123");
    EXPECT_EQ(copy->signature.DigestValue, "DIGEST");
    // A value filledNote does not set: the default country name has to survive the copy as well.
    EXPECT_EQ(copy->Emit.EnderEmit.xPais, "BRASIL");
  }
}

// The target is given version 4 first, so an Assign that skipped an unset source version would
// leave 4 behind and fail the check for 2.
TEST(NFeModel, AssignTakesAnUnsetVersionAsRead) {
  TNFe source;
  TNFe copy;
  copy.infNFe.SetVersao(4);
  copy.Assign(source);
  EXPECT_EQ(copy.infNFe.Versao(), 2.0);
  EXPECT_EQ(copy.infNFe.VersaoStr(), "versao=\"2.00\"");

  // The same target is assigned again, now from a source with a version set, to show that a real
  // value is carried over too.
  source.infNFe.SetVersao(3.1);
  copy.Assign(source);
  EXPECT_EQ(copy.infNFe.VersaoStr(), "versao=\"3.10\"");
}

// Here source and target are one object, so an Assign that emptied its target before reading the
// source would lose everything. The checks look at the outer list, a nested list and the change
// amount.
TEST(NFeModel, AssigningANoteToItselfKeepsIt) {
  auto nfe = filledNote(2);
  nfe->Assign(*nfe);
  EXPECT_EQ(nfe->Det.Count(), 2);
  EXPECT_EQ(nfe->Det.Items(1).Prod.DI.Count(), 2);
  EXPECT_EQ(nfe->pag.vTroco, Money::fromInteger(5));
}

TEST(NFeModel, PaymentListAssignCopiesEntriesAndChange) {
  TpagCollection source;
  // Each New appends, so these two lines make two entries: the first has only an amount, the
  // second only a payment form. That is why the count below is 2 and the values are read from
  // different indexes.
  source.New().vPag = Money::fromInteger(10);
  source.New().tPag = TpcnFormaPagamento::fpCartaoCredito;
  source.vTroco = *Money::parse("5.00");

  TpagCollection target;
  target.Assign(source);
  ASSERT_EQ(target.Count(), 2);
  EXPECT_EQ(target.vTroco, *Money::parse("5.00"));
  EXPECT_EQ(target.Items(0).vPag, Money::fromInteger(10));
  EXPECT_EQ(target.Items(1).tPag, TpcnFormaPagamento::fpCartaoCredito);
  // Equal values could also come from shared items; different addresses show that the target owns
  // entries of its own.
  EXPECT_NE(&target.Items(0), &source.Items(0));
}

// Each value set below differs from the field's default, so a line missing from Assign for one of
// these fields shows up as a failed comparison instead of passing by chance.
TEST(NFeModel, ProtocolAssignCopiesEveryFieldButTheGenerator) {
  TProcNFe source;
  // Gives the source's generator some output, so that the empty text expected in the target shows
  // the generator was left alone.
  source.Gerador.ArquivoFormatoXML = "<protNFe/>";
  source.PathNFe = "nfe.xml";
  source.PathRetConsReciNFe = "reci.xml";
  source.PathRetConsSitNFe = "sit.xml";
  source.tpAmb = TpcnTipoAmbiente::taHomologacao;
  source.verAplic = "SP_NFE_PL009_V4";
  source.chNFe = "35180100000000000000550010000000011000000010";
  // The result is dereferenced unchecked, which relies on the parts forming a valid date: 5
  // January 2018, 10:30.
  source.dhRecbto = *DateTime::fromParts({2018, 1, 5, 10, 30, 0, 0});
  source.nProt = "135180000000001";
  source.digVal = "DIGEST";
  source.cStat = 100;
  source.xMotivo = "Autorizado o uso da NF-e";
  source.Versao = "4.00";
  source.cMsg = 200;
  source.xMsg = "MENSAGEM";
  source.XML_NFe = "<NFe/>";
  source.XML_prot = "<protNFe/>";

  TProcNFe target;
  target.Assign(source);
  EXPECT_EQ(target.Gerador.ArquivoFormatoXML, "");
  EXPECT_EQ(target.PathNFe, source.PathNFe);
  EXPECT_EQ(target.PathRetConsReciNFe, source.PathRetConsReciNFe);
  EXPECT_EQ(target.PathRetConsSitNFe, source.PathRetConsSitNFe);
  EXPECT_EQ(target.tpAmb, source.tpAmb);
  EXPECT_EQ(target.verAplic, source.verAplic);
  EXPECT_EQ(target.chNFe, source.chNFe);
  EXPECT_EQ(target.dhRecbto, source.dhRecbto);
  EXPECT_EQ(target.nProt, source.nProt);
  EXPECT_EQ(target.digVal, source.digVal);
  EXPECT_EQ(target.cStat, source.cStat);
  EXPECT_EQ(target.xMotivo, source.xMotivo);
  EXPECT_EQ(target.Versao, source.Versao);
  EXPECT_EQ(target.cMsg, source.cMsg);
  EXPECT_EQ(target.xMsg, source.xMsg);
  EXPECT_EQ(target.XML_NFe, source.XML_NFe);
  EXPECT_EQ(target.XML_prot, source.XML_prot);
}

// The item has two nested groups and values of its own, and Assign has to carry all of these. One
// field stands for each group; the amounts 165 and 12345 units are 0.0165 and 1.2345, so a loss of
// the last decimals would show.
TEST(NFeModel, DetItemAssignCopiesProductTaxesAndItsOwnValues) {
  TDetCollectionItem source;
  source.Prod.cProd = "001";
  source.Imposto.PIS.vPIS = Money::fromUnits(165);
  source.pDevol = Money::fromInteger(100);
  source.vIPIDevol = Money::fromUnits(12345);
  source.infAdProd = "INFO";

  TDetCollectionItem target;
  target.Assign(source);
  EXPECT_EQ(target.Prod.cProd, "001");
  EXPECT_EQ(target.Imposto.PIS.vPIS, Money::fromUnits(165));
  EXPECT_EQ(target.pDevol, Money::fromInteger(100));
  EXPECT_EQ(target.vIPIDevol, Money::fromUnits(12345));
  EXPECT_EQ(target.infAdProd, "INFO");
}

}  // namespace
}  // namespace fiscal
