// Whole notes written and compared, canonicalised, with the golden files under
// tests/data/nfe_writer, and validated against the published schemas with xmllint.
// EMISSOR_UPDATE_GOLDEN=1 rewrites the golden files from the current output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "fiscal/nfe/nfe_writer.h"
#include "fiscal/nfe/tests/nfe_writer_fixtures.h"
#include "testsupport/golden.h"
#include "testsupport/process.h"
#include "testsupport/test_paths.h"

namespace fiscal {
namespace {

using nfetest::momento;
using nfetest::valor;

// The normal regime: ICMS00 with IPI, ICMS10 with ST, FCP and partition, ICMS60 and ICMS40,
// a carrier with volumes and seals, billing, two payments and the technical contact.
TNFe normalRegime() {
  // The base note already holds item 1, worth 125.00 with 22.50 of ICMS, and the items added below
  // start from the same figures. Item numbers count from 1 while `Items()` counts from 0, so item
  // 2 is `Items(1)`. Each reference to an item is used up before the next item is added, so
  // nothing here depends on the collection keeping its elements in place.
  TNFe nfe = nfetest::notaBase(4.00);
  nfe.Ide.NFref.New().refNFe = "35260311222333000181550010000009991123456783";
  nfe.Det.Items(0).Imposto.IPI = {};
  TIPI& ipi = nfe.Det.Items(0).Imposto.IPI;
  ipi.CST = ipi50;
  ipi.vBC = valor("125");
  ipi.pIPI = valor("5");
  ipi.vIPI = valor("6.25");

  nfetest::adicionarItem(nfe, 2);
  // Own ICMS stays as the item was created and only the ST part is added. The figures agree:
  // 125.00 plus the 40% margin is 175.00, 18% of that is 31.50, and less the 22.50 of own ICMS
  // leaves 9.00. FCP is 2% of 125.00, or 2.50.
  TICMS& st = nfe.Det.Items(1).Imposto.ICMS;
  st.CST = cst10;
  st.modBCST = dbisMargemValorAgregado;
  st.pMVAST = valor("40");
  st.vBCST = valor("175");
  st.pICMSST = valor("18");
  st.vICMSST = valor("9");
  st.vBCFCP = valor("125");
  st.pFCP = valor("2");
  st.vFCP = valor("2.50");

  nfetest::adicionarItem(nfe, 3);
  TICMS& partilha = nfe.Det.Items(2).Imposto.ICMS;
  // Same ST figures as item 2, but under the partition code, which also needs the state in UFST
  // and the percentage in pBCOp.
  partilha.CST = cstPart10;
  partilha.modBCST = dbisMargemValorAgregado;
  partilha.vBCST = valor("175");
  partilha.pICMSST = valor("18");
  partilha.vICMSST = valor("9");
  partilha.UFST = "RJ";
  partilha.pBCOp = valor("100");

  nfetest::adicionarItem(nfe, 4);
  TICMS& retido = nfe.Det.Items(3).Imposto.ICMS;
  // Assigning through the reference empties the ICMS record inside the note. Without it the 125.00
  // base and 22.50 tax of a new item would stay behind the CST 60 values and the totals below
  // would no longer match.
  retido = {};
  retido.CST = cst60;
  retido.vBCSTRet = valor("100");
  retido.pST = valor("18");
  retido.vICMSSTRet = valor("18");

  nfetest::adicionarItem(nfe, 5);
  TICMS& isento = nfe.Det.Items(4).Imposto.ICMS;
  // Emptied for the same reason: an untaxed item adds nothing to the ICMS totals, only to vProd.
  isento = {};
  isento.CST = cst41;
  nfe.Det.Items(4).infAdProd = "Item não tributado";

  // The totals are typed in, not summed, so a change to an item must be carried over here by hand.
  // Three items keep own ICMS (3 x 125.00 = 375.00 and 3 x 22.50 = 67.50), two have ST (2 x 175.00
  // and 2 x 9.00), and all five count for vProd, PIS and COFINS. vNF is 625.00 + 18.00 ST + 6.25
  // IPI = 649.25, the amount the billing and the payments repeat.
  TICMSTot& total = nfe.Total.ICMSTot;
  total.vBC = valor("375");
  total.vICMS = valor("67.50");
  total.vFCP = valor("2.50");
  total.vBCST = valor("350");
  total.vST = valor("18");
  total.vProd = valor("625");
  total.vIPI = valor("6.25");
  total.vPIS = valor("10.30");
  total.vCOFINS = valor("47.50");
  total.vNF = valor("649.25");

  TTransp& transp = nfe.Transp;
  transp.modFrete = mfContaDestinatario;
  transp.Transporta.CNPJCPF = "55776655000148";
  transp.Transporta.xNome = "TRANSPORTADORA RAPIDA";
  transp.Transporta.IE = "ISENTO";
  transp.Transporta.UF = "SP";
  transp.veicTransp.placa = "ABC1D23";
  transp.veicTransp.UF = "SP";
  TVolCollectionItem& vol = transp.Vol.New();
  vol.qVol = 2;
  vol.esp = "CAIXA";
  vol.pesoL = valor("10.5");
  vol.pesoB = valor("11");
  vol.Lacres.New().nLacre = "L-001";

  nfe.Cobr.Fat.nFat = "1001";
  nfe.Cobr.Fat.vOrig = valor("649.25");
  nfe.Cobr.Fat.vLiq = valor("649.25");
  TDupCollectionItem& dup = nfe.Cobr.Dup.New();
  dup.nDup = "001";
  dup.dVenc = momento(2026, 4, 10);
  dup.vDup = valor("649.25");

  // Drops the payment of the base note, so that the two below add up to vNF: 549.25 + 100.00 =
  // 649.25.
  nfe.pag.Clear();
  TpagCollectionItem& boleto = nfe.pag.New();
  boleto.indPag = ipPrazo;
  boleto.tPag = fpBoletoBancario;
  boleto.vPag = valor("549.25");
  TpagCollectionItem& cartao = nfe.pag.New();
  cartao.tPag = fpCartaoCredito;
  cartao.vPag = valor("100");
  cartao.tpIntegra = tiPagIntegrado;
  cartao.CNPJ = "11222333000181";
  cartao.tBand = bcMasterCard;
  cartao.cAut = "A1B2C3";

  // The ampersand has to come out escaped, or the file would not be well-formed and xmllint would
  // reject it.
  nfe.InfAdic.infCpl = "Pedido 42 & entrega agendada";
  TobsContCollectionItem& obs = nfe.InfAdic.obsCont.New();
  obs.xCampo = "PEDIDO";
  obs.xTexto = "42";

  nfe.infRespTec.CNPJ = "11222333000181";
  nfe.infRespTec.xContato = "SUPORTE TECNICO";
  nfe.infRespTec.email = "suporte@emitente.com.br";
  nfe.infRespTec.fone = "1133334444";
  return nfe;
}

// The Simples Nacional regime with a person as recipient: CSOSN 101, 102, 500 and 900.
TNFe simplesNacional() {
  TNFe nfe = nfetest::notaBase(4.00);
  nfe.Emit.CRT = crtSimplesNacional;
  // Empties the base recipient, so that no field of it remains beside those of the person set
  // here.
  nfe.Dest = {};
  // Punctuated on input, while the schema accepts only digits, so the case passes only if the
  // writer strips the dots and the dash.
  nfe.Dest.CNPJCPF = "123.456.789-09";
  nfe.Dest.xNome = "JOSE DA SILVA";
  nfe.Dest.EnderDest.xLgr = "RUA A";
  nfe.Dest.EnderDest.nro = "42";
  nfe.Dest.EnderDest.xBairro = "VILA NOVA";
  nfe.Dest.EnderDest.cMun = 3550308;
  nfe.Dest.EnderDest.xMun = "SAO PAULO";
  nfe.Dest.EnderDest.UF = "SP";
  nfe.Dest.EnderDest.cPais = 1058;
  nfe.Dest.EnderDest.xPais = "BRASIL";
  nfe.Dest.indIEDest = inNaoContribuinte;
  nfe.Ide.idDest = doInterna;
  nfe.Ide.indFinal = cfConsumidorFinal;

  // The order matters: after the loop, index 0 receives the credit of CSOSN 101 and index 3 the
  // base and tax of CSOSN 900.
  const TpcnCSOSNIcms codigos[] = {csosn101, csosn102, csosn500, csosn900};
  nfe.Det.Clear();
  for (int n = 0; n < 4; ++n) {
    nfetest::adicionarItem(nfe, n + 1);
    TImposto& imposto = nfe.Det.Items(n).Imposto;
    // A new item comes with normal-regime taxes. They are emptied so that the CSOSN alone selects
    // the ICMS group and PIS and COFINS carry no amounts, in line with the emptied totals.
    imposto.ICMS = {};
    imposto.ICMS.CSOSN = codigos[n];
    imposto.PIS = {};
    imposto.PIS.CST = pis99;
    imposto.COFINS = {};
    imposto.COFINS.CST = cof99;
  }
  // The credit is 2.56% of the item's 125.00, which is 3.20.
  TICMS& credito = nfe.Det.Items(0).Imposto.ICMS;
  credito.pCredSN = valor("2.56");
  credito.vCredICMSSN = valor("3.20");
  TICMS& outros = nfe.Det.Items(3).Imposto.ICMS;
  outros.modBC = dbiValorOperacao;
  outros.vBC = valor("125");
  outros.pICMS = valor("12");
  outros.vICMS = valor("15");

  // Only the CSOSN 900 item has an ICMS base, 125.00 at 12% = 15.00, while vProd counts the four
  // items: 4 x 125.00 = 500.00.
  nfe.Total.ICMSTot = {};
  nfe.Total.ICMSTot.vBC = valor("125");
  nfe.Total.ICMSTot.vICMS = valor("15");
  nfe.Total.ICMSTot.vProd = valor("500");
  nfe.Total.ICMSTot.vNF = valor("500");
  nfe.pag.Items(0).vPag = valor("500");
  return nfe;
}

// An item each of fuel, medicine, vehicle and import, with batches and an export detail.
TNFe productDetails() {
  TNFe nfe = nfetest::notaBase(4.00);
  nfe.Det.Clear();

  nfetest::adicionarItem(nfe, 1);
  TProd& combustivel = nfe.Det.Items(0).Prod;
  combustivel.xProd = "GASOLINA COMUM";
  combustivel.NCM = "27101259";
  combustivel.uCom = "L";
  combustivel.uTrib = "L";
  combustivel.cEAN = "SEM GTIN";
  combustivel.cEANTrib = "SEM GTIN";
  // Ten decimals, so that the golden file shows whether the writer keeps the full precision of a
  // unit price.
  combustivel.vUnCom = nfetest::decimal("1.2345678901");
  combustivel.vUnTrib = nfetest::decimal("1.2345678901");
  combustivel.comb.cProdANP = 320102001;
  combustivel.comb.descANP = "GASOLINA C COMUM";
  combustivel.comb.UFcons = "SP";
  combustivel.comb.qTemp = valor("10");
  // The meter readings differ by 10, the same quantity as qTemp. The nozzle number is needed: a
  // record without it is left out of the XML, as the FuelDetails test shows.
  combustivel.comb.encerrante.nBico = 3;
  combustivel.comb.encerrante.nBomba = 1;
  combustivel.comb.encerrante.nTanque = 2;
  combustivel.comb.encerrante.vEncIni = valor("1000.5");
  combustivel.comb.encerrante.vEncFin = valor("1010.5");

  nfetest::adicionarItem(nfe, 2);
  TProd& remedio = nfe.Det.Items(1).Prod;
  remedio.xProd = "MEDICAMENTO";
  remedio.NCM = "30049099";
  remedio.CEST = "13.001.00";
  remedio.indEscala = ieRelevante;
  TRastroCollectionItem& lote = remedio.rastro.New();
  lote.nLote = "LOTE42";
  lote.qLote = valor("10");
  lote.dFab = momento(2026, 1, 5);
  lote.dVal = momento(2028, 1, 5);
  // One medicine record only, because a second one raises an alert in layout 4.00 and this item is
  // written in that layout.
  TmedCollectionItem& med = remedio.med.New();
  med.cProdANVISA = "1234567890123";
  med.vPMC = valor("15.90");

  nfetest::adicionarItem(nfe, 3);
  TProd& carro = nfe.Det.Items(2).Prod;
  carro.xProd = "AUTOMOVEL";
  carro.NCM = "87032310";
  carro.cEAN = "SEM GTIN";
  carro.cEANTrib = "SEM GTIN";
  // Codes such as "0001" and "02" are strings, which keeps their leading zeros; the years and the
  // capacity are plain integers.
  TveicProd& veiculo = carro.veicProd;
  veiculo.tpOP = toVendaConcessionaria;
  veiculo.chassi = "9BWZZZ377VT004251";
  veiculo.cCor = "0001";
  veiculo.xCor = "BRANCO";
  veiculo.pot = "100";
  veiculo.Cilin = "1600";
  veiculo.pesoL = "1000";
  veiculo.pesoB = "1200";
  veiculo.nSerie = "123456789";
  veiculo.tpComb = "02";
  veiculo.nMotor = "MOTOR123";
  veiculo.CMT = "1500.0000";
  veiculo.dist = "2500";
  veiculo.anoMod = 2026;
  veiculo.anoFab = 2026;
  veiculo.tpPint = "S";
  veiculo.tpVeic = 6;
  veiculo.espVeic = 1;
  veiculo.VIN = "N";
  veiculo.condVeic = cvAcabado;
  veiculo.cMod = "123456";
  veiculo.cCorDENATRAN = "16";
  veiculo.lota = 5;
  veiculo.tpRest = 0;

  nfetest::adicionarItem(nfe, 4);
  TDetCollectionItem& importado = nfe.Det.Items(3);
  // A CFOP beginning with 3 marks an import. The same item also carries the export detail, so both
  // groups are covered by one item.
  importado.Prod.CFOP = "3102";
  TDICollectionItem& di = importado.Prod.DI.New();
  di.nDi = "2612345678";
  di.dDi = momento(2026, 2, 1);
  di.xLocDesemb = "SANTOS";
  di.UFDesemb = "SP";
  di.dDesemb = momento(2026, 2, 3);
  di.tpViaTransp = tvMaritima;
  di.vAFRMM = valor("12.30");
  di.tpIntermedio = tiContaPropria;
  di.cExportador = "EXP01";
  TAdiCollectionItem& adicao = di.adi.New();
  adicao.nAdicao = 1;
  adicao.nSeqAdi = 1;
  adicao.cFabricante = "FAB01";
  importado.Imposto.II.vBc = valor("100");
  importado.Imposto.II.vII = valor("10");
  TdetExportCollectionItem& exportacao = importado.Prod.detExport.New();
  exportacao.nDraw = "20261234567";

  // Four items of equal value: 4 x 125.00 = 500.00 for the base and vProd, and 4 x 22.50 = 90.00
  // of ICMS.
  nfe.Total.ICMSTot.vBC = valor("500");
  nfe.Total.ICMSTot.vICMS = valor("90");
  nfe.Total.ICMSTot.vProd = valor("500");
  nfe.Total.ICMSTot.vII = valor("10");
  nfe.Total.ICMSTot.vPIS = valor("8.24");
  nfe.Total.ICMSTot.vCOFINS = valor("38");
  nfe.Total.ICMSTot.vNF = valor("500");
  nfe.pag.Items(0).vPag = valor("500");
  return nfe;
}

// Layout 3.10: four-decimal percentages, ICMS20 with desoneration, ICMS90, no payments.
TNFe layout310() {
  TNFe nfe = nfetest::notaBase(3.10);
  nfe.pag.Clear();
  nfetest::adicionarItem(nfe, 2);
  TICMS& reduzido = nfe.Det.Items(1).Imposto.ICMS;
  // The record is not emptied, so the 18% rate stays. Reducing 125.00 by 33.33% gives 83.34, 18%
  // of that is 15.00, and the 7.50 of desoneration is what is missing from the full 22.50.
  reduzido.CST = cst20;
  reduzido.pRedBC = valor("33.33");
  reduzido.vBC = valor("83.34");
  reduzido.vICMS = valor("15");
  reduzido.vICMSDeson = valor("7.50");
  reduzido.motDesICMS = mdiOutros;
  nfetest::adicionarItem(nfe, 3);
  TICMS& outros = nfe.Det.Items(2).Imposto.ICMS;
  outros = {};
  outros.CST = cst90;

  // The CST 90 item is empty and adds no ICMS, so the base is 125.00 + 83.34 = 208.34 and the tax
  // 22.50 + 15.00 = 37.50. vProd still counts three items.
  nfe.Total.ICMSTot.vBC = valor("208.34");
  nfe.Total.ICMSTot.vICMS = valor("37.50");
  nfe.Total.ICMSTot.vICMSDeson = valor("7.50");
  nfe.Total.ICMSTot.vProd = valor("375");
  nfe.Total.ICMSTot.vPIS = valor("6.18");
  nfe.Total.ICMSTot.vCOFINS = valor("28.50");
  nfe.Total.ICMSTot.vNF = valor("375");
  return nfe;
}

// A consumer note (NFC-e) without recipient, paid by card, with its QR code and query URL.
TNFe consumerNote() {
  TNFe nfe = nfetest::notaBase(4.00);
  nfe.Ide.modelo = 65;
  nfe.Ide.idDest = doInterna;
  nfe.Ide.indFinal = cfConsumidorFinal;
  nfe.Ide.tpImp = tiNFCe;
  nfe.Ide.dSaiEnt = {};
  nfe.Dest = {};
  nfe.pag.Items(0).tPag = fpCartaoDebito;
  nfe.pag.Items(0).tpIntegra = tiPagNaoIntegrado;
  // The QR code carries the key, which the writer computes: a first generation fills it.
  TNFeW(nfe).GerarXml();
  // The ID is "NFe" followed by the 44-digit key, so `substr(3)` leaves the key. It would throw on
  // an ID shorter than three characters, which is why the generation has to come first. The forty
  // repeated letters are a constant filler that keeps the output equal from run to run.
  nfe.infNFeSupl.qrCode =
      "https://www.homologacao.nfce.fazenda.sp.gov.br/qrcode?p=" + nfe.infNFe.ID.substr(3) +
      "|2|1|1|" + std::string(40, 'a');
  nfe.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/consulta";
  return nfe;
}

// An authorised note: the protocol wraps it in nfeProc.
TNFe authorised() {
  TNFe nfe = nfetest::notaBase(4.00);
  // With a protocol the root element changes, so this case is validated against the procNFe schema
  // and not the nfe one.
  nfetest::autorizar(nfe, "35260311222333000181550010000010011123456783");
  return nfe;
}

// One row of the suite. The name serves as both golden file name and test name, so it must be
// unique and made of letters, digits and underscores. The builder is stored as a function and
// called inside the test, once the time zone is in place.
struct GoldenCase {
  const char* name;
  std::function<TNFe()> build;
  const char* schema;
  // When false, alerts are not looked at, but the schema and golden checks still run.
  bool semAlertas = true;
};

class NFeWriterGolden : public testing::TestWithParam<GoldenCase> {};

// Order matters: the time zone object is created before the note is built and lives until the end,
// and the note is signed before writing because the schema requires a signature. The checks are
// EXPECTs, so a schema error does not hide the golden difference.
TEST_P(NFeWriterGolden, MatchesGoldenAndValidates) {
  if (!testsupport::requireProgram("xmllint")) return;
  const GoldenCase& c = GetParam();
  nfetest::TimeZoneByState timeZone;
  TNFe nfe = c.build();
  nfetest::assinar(nfe);
  TNFeW writer(nfe);
  writer.GerarXml();
  // A reference into the writer, valid only while `writer` lives.
  const std::string& xml = writer.Gerador.ArquivoFormatoXML;
  if (c.semAlertas) {
    EXPECT_EQ(writer.Gerador.ListaDeAlertas, std::vector<std::string>{});
  }

  testsupport::TempDir dir;
  // xmllint reads a file, so the XML goes through a temporary directory that must outlive the
  // command. With --nonet the validation cannot fetch anything from the network.
  const auto file = dir / "nota.xml";
  testsupport::writeFile(file, xml);
  const auto validation =
      testsupport::runCommand({"xmllint", "--noout", "--nonet", "--schema",
                               (testsupport::schemasDir() / c.schema).string(), file.string()});
  EXPECT_EQ(validation.exitCode, 0) << validation.errors;

  testsupport::expectGolden(
      testsupport::testDataDir() / "nfe_writer" / (std::string(c.name) + ".xml"), xml,
      testsupport::GoldenMode::CanonicalXml);
}

// The lambda names each test after its row, so a failure points straight to its golden file.
INSTANTIATE_TEST_SUITE_P(
    Notes, NFeWriterGolden,
    testing::Values(GoldenCase{"normal_regime_400", normalRegime, "nfe_v4.00.xsd"},
                    GoldenCase{"simples_nacional_400", simplesNacional, "nfe_v4.00.xsd"},
                    // The import declaration's number is checked against the current year.
                    GoldenCase{"product_details_400", productDetails, "nfe_v4.00.xsd", false},
                    GoldenCase{"consumer_note_400", consumerNote, "nfe_v4.00.xsd"},
                    GoldenCase{"normal_regime_310", layout310, "nfe_v3.10.xsd"},
                    GoldenCase{"authorised_400", authorised, "procNFe_v4.00.xsd"}),
    [](const testing::TestParamInfo<GoldenCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fiscal
