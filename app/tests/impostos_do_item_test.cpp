// An item's taxes by situation, each amount worked out by hand from the NF-e rules (the MOC's
// groups, LC 87/1996, LC 123/2006 art. 23, EC 87/2015), rounded to the cent, halves up, on a
// note; cut at two decimals on a coupon.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/data/schema.h"
#include "app/routines/impostos_do_item.h"
#include "app/tests/database_fixture.h"
#include "testsupport/test_paths.h"

namespace apptest {
namespace {

using app::CadastroFiscalDoItem;
using app::ImpostosDoItem;
using app::OperacaoDoItem;
using app::ValoresDoItem;
using fiscal::Money;

Money m(const char* text) {
  return *Money::parse(text);
}

// A sale inside São Paulo to a taxpayer, normal regime.
OperacaoDoItem interna() {
  OperacaoDoItem o;
  o.crt = 3;
  o.ano = 2026;
  return o;
}
OperacaoDoItem consumidor(OperacaoDoItem o) {
  o.consumidorFinal = o.naoContribuinte = true;
  return o;
}
OperacaoDoItem interestadual(OperacaoDoItem o) {
  o.interestadual = true;
  return o;
}
OperacaoDoItem simples(OperacaoDoItem o) {
  o.crt = 1;
  return o;
}
// A taxpayer (it has its state registration) buying for its own use or its fixed assets.
OperacaoDoItem usoProprio(OperacaoDoItem o) {
  o.consumidorFinal = true;
  o.naoContribuinte = false;
  return o;
}

CadastroFiscalDoItem cadastro(const char* cst, double aliquota) {
  CadastroFiscalDoItem c;
  c.cst = QString::fromUtf8(cst);
  c.aliquota = aliquota;
  c.cstPis = c.cstCofins = QStringLiteral("01");
  c.aliquotaPis = 1.65;
  c.aliquotaCofins = 7.6;
  c.cfop = QStringLiteral("5102");
  return c;
}

ValoresDoItem produtos(const char* valor) {
  ValoresDoItem v;
  v.produtos = m(valor);
  return v;
}

// The amounts a case checks; those it leaves out are zero.
struct Esperado {
  const char *vBC = "0", *vICMS = "0", *vBCST = "0", *vST = "0", *vBCFCP = "0", *vFCP = "0",
             *vFCPST = "0", *vIPI = "0", *vDest = "0", *vRemet = "0", *vFcpDest = "0",
             *vCredSN = "0", *basePis = nullptr, *vPIS = nullptr, *vCOFINS = nullptr;
  int origem = 0;
  double pRedBC = 0;
  const char* cstIpi = "";
  const char* cstPis = nullptr;  // the same for COFINS in every case
  const char *vFCPDif = "0", *vFCPEfet = "0";
};

struct Caso {
  const char* nome;
  OperacaoDoItem operacao;
  CadastroFiscalDoItem cadastro;
  ValoresDoItem valores;
  Esperado esperado;
};

CadastroFiscalDoItem com(CadastroFiscalDoItem c, void (*muda)(CadastroFiscalDoItem&)) {
  muda(c);
  return c;
}

TEST(ImpostosDoItem, EachSituationCarriesItsAmountsAsTheRulesComputeThem) {
  ValoresDoItem comEncargos = produtos("100.00");
  comEncargos.desconto = m("10.00");
  comEncargos.outros = m("4.00");
  comEncargos.frete = m("7.00");
  comEncargos.seguro = m("1.50");
  OperacaoDoItem sobreNivel = interna();
  sobreNivel.crt = 2;
  OperacaoDoItem clienteNoExterior = interna();
  clienteNoExterior.exterior = true;

  const Caso casos[] = {
      // 18 % of 100.00.
      {"CST 00", interna(), cadastro("000", 18), produtos("100.00"), {.vBC = "100", .vICMS = "18"}},
      // ST base 100.00 x 1.40 = 140.00; 140.00 x 18 % = 25.20, less the own 18.00: 7.20.
      {"CST 10: the own ICMS is deducted from the ST",
       interna(),
       com(cadastro("010", 18), [](CadastroFiscalDoItem& c) { c.mva = 40; }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18", .vBCST = "140", .vST = "7.20"}},
      // Exempt own operation: nothing to deduct, 140.00 x 18 % = 25.20.
      {"CST 30: exempt, with ST",
       interna(),
       com(cadastro("030", 18), [](CadastroFiscalDoItem& c) { c.mva = 40; }),
       produtos("100.00"),
       {.vBCST = "140", .vST = "25.20"}},
      // Own base 100.00 x 60 % = 60.00, ICMS 10.80; ST base 140.00 x 60 % = 84.00, 84.00 x 18 % =
      // 15.12 - 10.80 = 4.32.
      {"CST 70: both bases reduced",
       interna(),
       com(cadastro("070", 18),
           [](CadastroFiscalDoItem& c) {
             c.mva = 40;
             c.reducaoBase = 40;
             c.reducaoBaseSt = 40;
           }),
       produtos("100.00"),
       {.vBC = "60", .vICMS = "10.80", .vBCST = "84", .vST = "4.32", .pRedBC = 40}},
      // Base 146.25 x 66.6667 % = 97.50, ICMS 17.55; PIS 1.65 % and COFINS 7.6 % of the whole
      // 146.25 less the ICMS stated (Tema 69): 128.70 x 1.65 % = 2.12355 -> 2.12, x 7.6 % =
      // 9.7812 -> 9.78.
      {"CST 20: PIS and COFINS over the goods, not the reduced base",
       interna(),
       com(cadastro("020", 18), [](CadastroFiscalDoItem& c) { c.reducaoBase = 33.3333; }),
       produtos("146.25"),
       {.vBC = "97.50",
        .vICMS = "17.55",
        .basePis = "128.70",
        .vPIS = "2.12",
        .vCOFINS = "9.78",
        .pRedBC = 33.3333}},
      // A reduction registered for situations that reduce no own base leaves the base whole.
      {"CST 00 whose row keeps a reduction",
       interna(),
       com(cadastro("000", 18), [](CadastroFiscalDoItem& c) { c.reducaoBase = 40; }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18"}},
      // Own 100.00 x 18 % = 18.00; ST 140.00 x 18 % = 25.20 - 18.00 = 7.20: no base reduced.
      {"CST 10 whose row keeps a reduction",
       interna(),
       com(cadastro("010", 18),
           [](CadastroFiscalDoItem& c) {
             c.mva = 40;
             c.reducaoBase = 40;
           }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18", .vBCST = "140", .vST = "7.20"}},
      // Rounded to the cent, halves up: 0.25 x 18 % = 0.045 -> 0.05 (the cut gave 0.04).
      {"0.25 at 18 %",
       interna(),
       cadastro("000", 18),
       produtos("0.25"),
       {.vBC = "0.25", .vICMS = "0.05"}},
      // Rounded once, on the cent: 1.39 x 20.5 % = 0.28495 -> 0.28 (rounded at four places first,
      // 0.2850, it gave 0.29); PIS on 1.39 - 0.28 = 1.11: x 1.65 % = 0.018315 -> 0.02, COFINS x
      // 7.6 % = 0.08436 -> 0.08.
      {"1.39 at 20.5 %",
       interna(),
       cadastro("000", 20.5),
       produtos("1.39"),
       {.vBC = "1.39", .vICMS = "0.28", .basePis = "1.11", .vPIS = "0.02", .vCOFINS = "0.08"}},
      // PIS 20.30 x 1.65 % = 0.33495 -> 0.33 (twice rounded: 0.34); COFINS x 7.6 % = 1.5428 ->
      // 1.54; exempt of ICMS (40), the whole value is the base.
      {"PIS of 20.30",
       interna(),
       cadastro("040", 18),
       produtos("20.30"),
       {.basePis = "20.30", .vPIS = "0.33", .vCOFINS = "1.54"}},
      // 33.33 x 18 % = 5.9994 -> 6.00; PIS 27.33 x 1.65 % = 0.450945 -> 0.45; COFINS x 7.6 % =
      // 2.07708 -> 2.08.
      {"33.33 at 18 %",
       interna(),
       cadastro("000", 18),
       produtos("33.33"),
       {.vBC = "33.33", .vICMS = "6", .basePis = "27.33", .vPIS = "0.45", .vCOFINS = "2.08"}},
      // The ST base rounded, not cut, before its rate: 33.33 x 1.4017 = 46.718661 -> 46.72 (cut:
      // 46.71); 46.72 x 18 % = 8.4096 -> 8.41, less the own 33.33 x 18 % = 5.9994 -> 6.00: 2.41.
      {"an ST base whose margin product has a third decimal",
       interna(),
       com(cadastro("010", 18), [](CadastroFiscalDoItem& c) { c.mva = 40.17; }),
       produtos("33.33"),
       {.vBC = "33.33", .vICMS = "6", .vBCST = "46.72", .vST = "2.41"}},
      // The base rounded before the rate: 10.00 x 66.6667 % = 6.66667 -> 6.67, x 18 % = 1.2006
      // -> 1.20 (cut: 6.66 and 1.19).
      {"a base reduced by 33.3333 %",
       interna(),
       com(cadastro("020", 18), [](CadastroFiscalDoItem& c) { c.reducaoBase = 33.3333; }),
       produtos("10.00"),
       {.vBC = "6.67", .vICMS = "1.20", .pRedBC = 33.3333}},
      // 18.00 of the operation, 40 % of it deferred (7.20): 10.80 owed.
      {"CST 51: deferral",
       interna(),
       com(cadastro("051", 18), [](CadastroFiscalDoItem& c) { c.diferimento = 40; }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "10.80"}},
      // The fund 2 % of 100.00 = 2.00 deferred as the tax is: all of it at 100 %, 0.80 at 40 %.
      {"CST 51: the whole deferral takes the fund",
       interna(),
       com(cadastro("051", 18),
           [](CadastroFiscalDoItem& c) {
             c.diferimento = 100;
             c.fcp = 2;
           }),
       produtos("100.00"),
       {.vBC = "100", .vBCFCP = "100", .vFCP = "2", .vFCPDif = "2", .vFCPEfet = "0"}},
      {"CST 51: a part deferred takes the fund's part",
       interna(),
       com(cadastro("051", 18),
           [](CadastroFiscalDoItem& c) {
             c.diferimento = 40;
             c.fcp = 2;
           }),
       produtos("100.00"),
       {.vBC = "100",
        .vICMS = "10.80",
        .vBCFCP = "100",
        .vFCP = "2",
        .vFCPDif = "0.80",
        .vFCPEfet = "1.20"}},
      // The fund inside the rate is deferred as the tax is: 20 % of 100.00 = 20.00, half
      // deferred, 10.00 stated, of which the fund's 2.00 less its deferred half, 1.00. The
      // contributions leave out the ICMS stated but its fund (STF RE 574.706; Solução de Consulta
      // Cosit 61/2024): 100.00 - 9.00 = 91.00; PIS 1,65 % = 1.5015 -> 1.50, COFINS 7,6 % = 6.916
      // -> 6.92.
      {"CST 51: a part deferred takes the embedded fund's part",
       interna(),
       com(cadastro("051", 18),
           [](CadastroFiscalDoItem& c) {
             c.diferimento = 50;
             c.fcp = 2;
             c.fcpEmbutido = true;
           }),
       produtos("100.00"),
       {.vBC = "100",
        .vICMS = "10",
        .vFCP = "2",
        .basePis = "91",
        .vPIS = "1.50",
        .vCOFINS = "6.92"}},
      // All of it deferred: no ICMS stated, the base is the whole revenue, never more.
      {"CST 51: the whole deferral takes the embedded fund",
       interna(),
       com(cadastro("051", 18),
           [](CadastroFiscalDoItem& c) {
             c.diferimento = 100;
             c.fcp = 2;
             c.fcpEmbutido = true;
           }),
       produtos("100.00"),
       {.vBC = "100", .vFCP = "2", .basePis = "100", .vPIS = "1.65", .vCOFINS = "7.60"}},
      {"CST 90 keeps its rate",
       interna(),
       cadastro("090", 12),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "12"}},
      {"CST 40: nothing", interna(), cadastro("040", 18), produtos("100.00"), {}},
      // 100.00 - 10.00 + 4.00 + 7.00 + 1.50 = 102.50; x 18 % = 18.45; PIS/COFINS on 84.05.
      {"discount, other charges, freight and insurance in the base",
       interna(),
       cadastro("000", 18),
       comEncargos,
       {.vBC = "102.50", .vICMS = "18.45", .basePis = "84.05"}},
      // A taxpayer buying for its own use is a final consumer: the IPI 10.00 in the base,
      // 110.00 x 18 % = 19.80.
      {"IPI on a sale to a taxpayer for its own use",
       usoProprio(interna()),
       com(cadastro("000", 18), [](CadastroFiscalDoItem& c) { c.aliquotaIpi = 10; }),
       produtos("100.00"),
       {.vBC = "110", .vICMS = "19.80", .vIPI = "10", .basePis = "80.20", .cstIpi = "50"}},
      // A rural producer of another state (a registration): the IPI in its base, 110.00 x 12 % =
      // 13.20, and no share to the destination, which it pays itself.
      {"to another state's taxpayer for its own use",
       usoProprio(interestadual(interna())),
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.aliquotaInternaDestino = 18;
             c.aliquotaIpi = 10;
           }),
       produtos("100.00"),
       {.vBC = "110", .vICMS = "13.20", .vIPI = "10", .cstIpi = "50"}},
      // Exports are immune to IPI: the immune exit (54), nothing charged, nothing in a base.
      {"an export of a product with IPI",
       interna(),
       com(cadastro("041", 0),
           [](CadastroFiscalDoItem& c) {
             c.aliquotaIpi = 5;
             c.cfop = QStringLiteral("7101");
           }),
       produtos("6400.00"),
       {.basePis = "0", .cstIpi = "54", .cstPis = "08"}},
      {"a customer abroad, whatever the CFOP",
       clienteNoExterior,
       com(cadastro("041", 0), [](CadastroFiscalDoItem& c) { c.aliquotaIpi = 5; }),
       produtos("100.00"),
       {.cstIpi = "54"}},
      // IPI 10.00 inside a consumer's ICMS base: 110.00 x 18 % = 19.80.
      {"IPI on a sale to a consumer",
       consumidor(interna()),
       com(cadastro("000", 18), [](CadastroFiscalDoItem& c) { c.aliquotaIpi = 10; }),
       produtos("100.00"),
       {.vBC = "110", .vICMS = "19.80", .vIPI = "10", .basePis = "80.20", .cstIpi = "50"}},
      // A taxpayer's own base leaves the IPI out; the ST base takes it: 110.00 x 1.40 = 154.00,
      // 154.00 x 18 % = 27.72 - 18.00 = 9.72.
      {"IPI with ST to a taxpayer",
       interna(),
       com(cadastro("010", 18),
           [](CadastroFiscalDoItem& c) {
             c.aliquotaIpi = 10;
             c.mva = 40;
           }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18", .vBCST = "154", .vST = "9.72", .vIPI = "10", .cstIpi = "50"}},
      {"the fund apart from the rate",
       interna(),
       com(cadastro("000", 18), [](CadastroFiscalDoItem& c) { c.fcp = 2; }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18", .vBCFCP = "100", .vFCP = "2"}},
      // FCP-ST 140.00 x 2 % = 2.80, less the 2.00 charged on the sale: 0.80.
      {"the fund apart with ST",
       interna(),
       com(cadastro("010", 18),
           [](CadastroFiscalDoItem& c) {
             c.fcp = 2;
             c.mva = 40;
           }),
       produtos("100.00"),
       {.vBC = "100",
        .vICMS = "18",
        .vBCST = "140",
        .vST = "7.20",
        .vBCFCP = "100",
        .vFCP = "2",
        .vFCPST = "0.80"}},
      // Embedded: 20 % of 100.00, the fund kept as its part, no base of its own.
      {"the fund inside the rate",
       interna(),
       com(cadastro("000", 18),
           [](CadastroFiscalDoItem& c) {
             c.fcp = 2;
             c.fcpEmbutido = true;
           }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "20", .vFCP = "2"}},
      // 12 % out of the state; the margin adjusted to the destination's 20 %:
      // (1.40 x 0.88 / 0.80) - 1 = 54 %; 154.00 x 20 % = 30.80 - 12.00 = 18.80; its fund 2 % of
      // 154.00 = 3.08, none charged on the sale.
      {"to another state's taxpayer with ST",
       interestadual(interna()),
       com(cadastro("010", 12),
           [](CadastroFiscalDoItem& c) {
             c.aliquotaSt = 20;
             c.mva = 40;
             c.fcp = 2;
           }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "12", .vBCST = "154", .vST = "18.80", .vFCPST = "3.08"}},
      // (20 % - 12 %) x 100.00 = 8.00, all the destination's; its fund 2.00.
      {"to another state's consumer",
       consumidor(interestadual(interna())),
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.aliquotaInternaDestino = 20;
             c.fcp = 2;
           }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "12", .vDest = "8", .vFcpDest = "2"}},
      // The IPI inside the base: 110.00 x 12 % = 13.20; 8 % of 110.00 = 8.80; fund 2.20. PIS/COFINS
      // on 100.00 less the 13.20 and the 8.80 stated (the fund stays): 78.00.
      {"to another state's consumer, with IPI",
       consumidor(interestadual(interna())),
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.aliquotaInternaDestino = 20;
             c.fcp = 2;
             c.fcpEmbutido = true;
             c.aliquotaIpi = 10;
           }),
       produtos("100.00"),
       {.vBC = "110",
        .vICMS = "13.20",
        .vIPI = "10",
        .vDest = "8.80",
        .vFcpDest = "2.20",
        .basePis = "78",
        .cstIpi = "50"}},
      // 2.5 % of 100.00.
      {"CSOSN 101: the buyer's credit",
       simples(interna()),
       com(cadastro("000", 18),
           [](CadastroFiscalDoItem& c) {
             c.csosn = QStringLiteral("101");
             c.aliquotaCreditoSn = 2.5;
           }),
       produtos("100.00"),
       {.vCredSN = "2.50"}},
      // ST 140.00 x 18 % = 25.20 less the 18.00 the operation would bear: 7.20.
      {"CSOSN 201: ST less the own ICMS, and the credit",
       simples(interna()),
       com(cadastro("000", 18),
           [](CadastroFiscalDoItem& c) {
             c.csosn = QStringLiteral("201");
             c.aliquotaCreditoSn = 2.5;
             c.mva = 40;
           }),
       produtos("100.00"),
       {.vBCST = "140", .vST = "7.20", .vCredSN = "2.50"}},
      // The Simples Nacional transfers no IPI: ST 100.00 x 1.40 = 140.00 x 18 % = 25.20 - 18.00
      // = 7.20; PIS and COFINS in the single payment: 49, no amount.
      {"CSOSN 201 of a product with IPI",
       simples(interna()),
       com(cadastro("000", 18),
           [](CadastroFiscalDoItem& c) {
             c.csosn = QStringLiteral("201");
             c.aliquotaCreditoSn = 2.5;
             c.mva = 40;
             c.aliquotaIpi = 10;
           }),
       produtos("100.00"),
       {.vBCST = "140",
        .vST = "7.20",
        .vCredSN = "2.50",
        .basePis = "0",
        .vPIS = "0",
        .vCOFINS = "0",
        .cstPis = "49"}},
      // Over the sub-limit (CRT 2) the ICMS is the normal regime's, the IPI still the DAS's.
      {"CRT 2: the ICMS, no IPI",
       sobreNivel,
       com(cadastro("000", 18), [](CadastroFiscalDoItem& c) { c.aliquotaIpi = 10; }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18", .basePis = "0", .vPIS = "0", .cstPis = "49"}},
      {"CSOSN 102: nothing",
       simples(interna()),
       com(cadastro("000", 18), [](CadastroFiscalDoItem& c) { c.csosn = QStringLiteral("102"); }),
       produtos("100.00"),
       {}},
      {"an imported product's origin",
       interna(),
       cadastro("100", 18),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18", .origem = 1}},
      {"the origin of the product's situation",
       interna(),
       com(cadastro("00", 18),
           [](CadastroFiscalDoItem& c) { c.cstDoProduto = QStringLiteral("200"); }),
       produtos("100.00"),
       {.vBC = "100", .vICMS = "18", .origem = 2}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nome);
    const app::ResultadoImpostosDoItem resultado =
        app::calculaImpostosDoItem(caso.operacao, caso.cadastro, caso.valores);
    ASSERT_FALSE(resultado.recusa) << resultado.recusa->toStdString();
    const ImpostosDoItem& i = resultado.impostos;
    const Esperado& e = caso.esperado;
    EXPECT_EQ(i.baseIcms, m(e.vBC));
    EXPECT_EQ(i.valorIcms, m(e.vICMS));
    EXPECT_EQ(i.baseSt, m(e.vBCST));
    EXPECT_EQ(i.valorSt, m(e.vST));
    EXPECT_EQ(i.baseFcp, m(e.vBCFCP));
    EXPECT_EQ(i.valorFcp, m(e.vFCP));
    EXPECT_EQ(i.valorFcpSt, m(e.vFCPST));
    EXPECT_EQ(i.valorIpi, m(e.vIPI));
    EXPECT_EQ(i.valorDestino, m(e.vDest));
    EXPECT_EQ(i.valorRemetente, m(e.vRemet));
    EXPECT_EQ(i.valorFcpDestino, m(e.vFcpDest));
    EXPECT_EQ(i.creditoSn, m(e.vCredSN));
    EXPECT_EQ(i.origem, e.origem);
    EXPECT_DOUBLE_EQ(i.reducaoBase, e.pRedBC);
    EXPECT_EQ(i.cstIpi.toStdString(), e.cstIpi);
    EXPECT_EQ(i.valorFcpDiferido, m(e.vFCPDif));
    EXPECT_EQ(i.valorFcpEfetivo, m(e.vFCPEfet));
    if (e.cstPis != nullptr) {
      EXPECT_EQ(i.pisCofins.cstPis.toStdString(), e.cstPis);
      EXPECT_EQ(i.pisCofins.cstCofins.toStdString(), e.cstPis);
    }
    if (e.basePis != nullptr) {
      EXPECT_EQ(Money::fromDouble(i.pisCofins.base), m(e.basePis));
    }
    if (e.vPIS != nullptr) {
      EXPECT_EQ(Money::fromDouble(i.pisCofins.valorPis), m(e.vPIS));
    }
    if (e.vCOFINS != nullptr) {
      EXPECT_EQ(Money::fromDouble(i.pisCofins.valorCofins), m(e.vCOFINS));
    }
  }
}

TEST(ImpostosDoItem, TheDeferralAndTheShareKeepTheirParts) {
  CadastroFiscalDoItem diferido = cadastro("051", 18);
  diferido.diferimento = 40;
  const ImpostosDoItem d =
      app::calculaImpostosDoItem(interna(), diferido, produtos("100.00")).impostos;
  EXPECT_EQ(d.icmsOperacao, m("18"));
  EXPECT_EQ(d.icmsDiferido, m("7.20"));

  // Before 2019 the destination had the year's share: 80 % of 8.00 in 2018.
  const struct {
    int ano;
    const char *destino, *remetente;
  } anos[] = {{2018, "6.40", "1.60"}, {2019, "8", "0"}, {2026, "8", "0"}};
  CadastroFiscalDoItem c = cadastro("000", 12);
  c.aliquotaInternaDestino = 20;
  for (const auto& ano : anos) {
    SCOPED_TRACE(ano.ano);
    OperacaoDoItem o = consumidor(interestadual(interna()));
    o.ano = ano.ano;
    const ImpostosDoItem i = app::calculaImpostosDoItem(o, c, produtos("100.00")).impostos;
    EXPECT_TRUE(i.partilha);
    EXPECT_EQ(i.valorDestino, m(ano.destino));
    EXPECT_EQ(i.valorRemetente, m(ano.remetente));
  }
}

// What an item's reduction left untaxed: its base before the reduction, as the rule built it, less
// the reduced base it stores; nothing where its situation reduces no own base.
TEST(ImpostosDoItem, TheBaseAReductionLeftUntaxedIsTheFullBaseLessTheStoredOne) {
  ValoresDoItem comEncargos = produtos("100.00");
  comEncargos.desconto = m("10.00");
  comEncargos.outros = m("3.00");
  comEncargos.frete = m("5.00");
  comEncargos.seguro = m("2.00");
  ValoresDoItem cupom;
  cupom.totalDoCupom = m("50.00");
  OperacaoDoItem doCupom = consumidor(interna());
  doCupom.notaFiscal = false;
  const auto guardado = [](const char* cst, double reducao, const char* base,
                           const char* ipi = "0") {
    return app::IcmsGuardadoDoItem{QString::fromUtf8(cst), QStringLiteral("900"), reducao, m(base),
                                   m(ipi)};
  };
  const struct {
    const char* nome;
    OperacaoDoItem operacao;
    ValoresDoItem valores;
    app::IcmsGuardadoDoItem guardado;
    const char* naoTributado;
  } casos[] = {
      // 100.00 - 10.00 + 3.00 + 5.00 + 2.00 = 100.00, less 40 %: 60.00; the IPI stays out.
      {"CST 20 to a taxpayer, with discount and charges", interna(), comEncargos,
       guardado("020", 40, "60.00", "10.00"), "40.00"},
      // 100.00 + IPI 10.00 = 110.00, less 40 %: 66.00.
      {"CST 20 to a final consumer, the IPI in the base", consumidor(interna()), produtos("100.00"),
       guardado("020", 40, "66.00", "10.00"), "44.00"},
      // 33.33 x 66.67 % = 22.221111, cut to 22.22: the cent the cut dropped is untaxed too.
      {"CST 70, a reduced base cut at the cent", interna(), produtos("33.33"),
       guardado("70", 33.33, "22.22"), "11.11"},
      // 100.00 less 10 %: 90.00.
      {"CST 51 with a reduction", interna(), produtos("100.00"), guardado("051", 10, "90.00"),
       "10.00"},
      {"CST 90 without a reduction", interna(), produtos("100.00"), guardado("090", 0, "100.00"),
       "0"},
      {"CST 00 whose row keeps a reduction", interna(), produtos("100.00"),
       guardado("000", 40, "60.00"), "0"},
      // The coupon's value 50.00 less 20 %: 40.00; a coupon's base never takes the IPI.
      {"a coupon's CST 20, from the coupon's value", doCupom, cupom,
       guardado("020", 20, "40.00", "5.00"), "10.00"},
      {"a coupon's CST 70, with no own base", doCupom, cupom, guardado("070", 20, "0"), "0"},
      // By the CSOSN: 100.00 less 50 %: 50.00.
      {"CSOSN 900 with a reduction", simples(interna()), produtos("100.00"),
       guardado("000", 50, "50.00"), "50.00"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(app::baseReduzidaDoItem(c.operacao, c.valores, c.guardado), m(c.naoTributado));
  }
}

TEST(ImpostosDoItem, AnInterstateStWithoutTheDestinationsRateIsRefused) {
  CadastroFiscalDoItem c = cadastro("010", 12);
  c.mva = 40;
  const app::ResultadoImpostosDoItem r =
      app::calculaImpostosDoItem(interestadual(interna()), c, produtos("100.00"));
  ASSERT_TRUE(r.recusa);
  EXPECT_THAT(r.recusa->toStdString(), testing::HasSubstr("\"Alíquota interna do destino\""));
}

// indIEDest by the registration, whatever the document; indFinal by the order's choice, else by
// the registration.
TEST(ImpostosDoItem, TheBuyersRegistrationAndUseAreDecidedApart) {
  using app::InscricaoDoDestinatario;
  const struct {
    const char *caso, *documento, *inscricao, *uf;
    InscricaoDoDestinatario inscrito;
    const char* escolha;
    bool consumidor;
  } casos[] = {
      {"a company with its registration", "11.444.777/0001-61", "110.042.490.114", "SP",
       InscricaoDoDestinatario::contribuinte, "", false},
      {"a company buying for its own use", "11.444.777/0001-61", "110.042.490.114", "SP",
       InscricaoDoDestinatario::contribuinte, "S", true},
      {"a rural producer: a CPF with a registration", "111.444.777-35", "110.042.490.114", "SP",
       InscricaoDoDestinatario::contribuinte, "", false},
      {"a person's identity card in the field is no registration", "111.444.777-35", "12.345.678-9",
       "SP", InscricaoDoDestinatario::naoContribuinte, "", true},
      {"a company exempt from registration", "11.444.777/0001-61", " isento ", "SP",
       InscricaoDoDestinatario::isento, "", true},
      {"an exempt company buying to resell", "11.444.777/0001-61", "ISENTO", "SP",
       InscricaoDoDestinatario::isento, "N", false},
      // A person typed "ISENTO" has no registration: it pays no ICMS, so a sale from another
      // state owes its state the share, and São Paulo refuses indIEDest 2 for it.
      {"a person typed exempt pays no ICMS", "111.444.777-35", "Isento", "SP",
       InscricaoDoDestinatario::naoContribuinte, "N", true},
      {"a company without a registration", "11.444.777/0001-61", "", "SP",
       InscricaoDoDestinatario::naoContribuinte, "", true},
      {"one who pays no ICMS is a consumer whatever the order says", "111.444.777-35", "", "SP",
       InscricaoDoDestinatario::naoContribuinte, "N", true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const InscricaoDoDestinatario inscrito = app::inscricaoDoDestinatario(
        QString::fromUtf8(c.documento), QString::fromUtf8(c.inscricao), QString::fromUtf8(c.uf));
    EXPECT_EQ(inscrito, c.inscrito);
    EXPECT_EQ(app::consumidorFinal(QString::fromUtf8(c.escolha), inscrito), c.consumidor);
  }
}

// A coupon keeps its printer's cut: 0.25 x 18 % = 0.045 -> 0.04; 33.33 x 18 % = 5.9994 -> 5.99.
TEST(ImpostosDoItem, ACouponKeepsItsPrintersCut) {
  OperacaoDoItem cupom = consumidor(interna());
  cupom.notaFiscal = false;
  const struct {
    const char *valor, *icms, *pis;
  } casos[] = {{"0.25", "0.04", "0"}, {"33.33", "5.99", "0.54"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.valor);
    ValoresDoItem valores;
    valores.totalDoCupom = m(c.valor);
    const ImpostosDoItem i =
        app::calculaImpostosDoItem(cupom, cadastro("000", 18), valores).impostos;
    EXPECT_EQ(i.valorIcms, m(c.icms));
    EXPECT_EQ(Money::fromDouble(i.pisCofins.valorPis), m(c.pis));
  }
}

// A customer's return of an item sold for 200,00 with 36,00 of ICMS stated (18 %) undoes the
// sale's contribution on its base of 164,00 (Tema 69) by the company's regime: a credit at the
// sale's rate in the non-cumulative incidence (1,65 % of 164,00 = 2,706 -> 2,71; 7,6 % = 12,464 ->
// 12,46), the base and rate with no amount in the cumulative one (the file takes it off the
// month's base), nothing of a sale that bore none, 99 in the Simples Nacional. An exit keeps the
// product's codes.
TEST(ImpostosDoItem, ACustomersReturnReversesTheSalesContributionsByTheRegime) {
  using app::IncidenciaPisCofins;
  const struct {
    const char* caso;
    const char* cfop;
    int crt;
    IncidenciaPisCofins incidencia;
    const char* cstPis;
    double aliquotaPis;
    const char* cstCofins;
    double aliquotaCofins;
    const char* esperadoPis;
    const char* esperadoCofins;
    double aliquotaPisEsperada, aliquotaCofinsEsperada;
    const char *base, *vPIS, *vCOFINS;
  } casos[] = {
      {"return in the state, non-cumulative", "1202", 3, IncidenciaPisCofins::naoCumulativa, "01",
       1.65, "01", 7.6, "50", "50", 1.65, 7.6, "164.00", "2.71", "12.46"},
      {"return from another state, non-cumulative", "2202", 3, IncidenciaPisCofins::naoCumulativa,
       "01", 1.65, "01", 7.6, "50", "50", 1.65, 7.6, "164.00", "2.71", "12.46"},
      {"return of goods under ST, non-cumulative", "1411", 3, IncidenciaPisCofins::naoCumulativa,
       "01", 1.65, "01", 7.6, "50", "50", 1.65, 7.6, "164.00", "2.71", "12.46"},
      {"return at a differentiated rate (02)", "1201", 3, IncidenciaPisCofins::naoCumulativa, "02",
       2.1, "02", 9.65, "50", "50", 2.1, 9.65, "164.00", "3.44", "15.83"},
      {"return, cumulative", "1202", 3, IncidenciaPisCofins::cumulativa, "01", 0.65, "01", 3.0,
       "98", "98", 0.65, 3.0, "164.00", "0", "0"},
      {"return at the cumulative rates, both incidences", "1202", 3, IncidenciaPisCofins::ambas,
       "01", 0.65, "01", 3.0, "98", "98", 0.65, 3.0, "164.00", "0", "0"},
      {"return at the non-cumulative rates, both incidences", "2410", 3, IncidenciaPisCofins::ambas,
       "01", 1.65, "01", 7.6, "50", "50", 1.65, 7.6, "164.00", "2.71", "12.46"},
      {"return of a sale at rate zero", "1202", 3, IncidenciaPisCofins::naoCumulativa, "06", 0,
       "06", 0, "98", "98", 0, 0, "0", "0", "0"},
      {"return of a single-phase resale", "1202", 3, IncidenciaPisCofins::cumulativa, "04", 0, "04",
       0, "98", "98", 0, 0, "0", "0", "0"},
      {"return to a Simples Nacional company", "1202", 1, IncidenciaPisCofins::naoCumulativa, "01",
       1.65, "01", 7.6, "99", "99", 0, 0, "0", "0", "0"},
      {"return from abroad: the export bore none", "3202", 3, IncidenciaPisCofins::naoCumulativa,
       "01", 1.65, "01", 7.6, "98", "98", 0, 0, "0", "0", "0"},
      {"return from the Zona Franca de Manaus: the sale bore none", "2204", 3,
       IncidenciaPisCofins::naoCumulativa, "01", 1.65, "01", 7.6, "98", "98", 0, 0, "0", "0", "0"},
      {"a sale keeps the product's codes", "5102", 3, IncidenciaPisCofins::cumulativa, "01", 0.65,
       "01", 3.0, "01", "01", 0.65, 3.0, "164.00", "1.07", "4.92"},
      {"a purchase is no return", "1102", 3, IncidenciaPisCofins::naoCumulativa, "01", 1.65, "01",
       7.6, "01", "01", 1.65, 7.6, "164.00", "2.71", "12.46"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    OperacaoDoItem operacao = interna();
    operacao.crt = c.crt;
    operacao.incidenciaPisCofins = c.incidencia;
    CadastroFiscalDoItem cadastroDoItem = cadastro("000", 18);
    cadastroDoItem.csosn = QStringLiteral("102");
    cadastroDoItem.cfop = QString::fromUtf8(c.cfop);
    cadastroDoItem.cstPis = QString::fromUtf8(c.cstPis);
    cadastroDoItem.cstCofins = QString::fromUtf8(c.cstCofins);
    cadastroDoItem.aliquotaPis = c.aliquotaPis;
    cadastroDoItem.aliquotaCofins = c.aliquotaCofins;
    const app::PisCofinsDoItem p =
        app::calculaImpostosDoItem(operacao, cadastroDoItem, produtos("200.00")).impostos.pisCofins;
    EXPECT_EQ(p.cstPis.toStdString(), c.esperadoPis);
    EXPECT_EQ(p.cstCofins.toStdString(), c.esperadoCofins);
    EXPECT_DOUBLE_EQ(p.aliquotaPis, c.aliquotaPisEsperada);
    EXPECT_DOUBLE_EQ(p.aliquotaCofins, c.aliquotaCofinsEsperada);
    EXPECT_EQ(Money::fromDouble(p.base), m(c.base));
    EXPECT_EQ(Money::fromDouble(p.valorPis), m(c.vPIS));
    EXPECT_EQ(Money::fromDouble(p.valorCofins), m(c.vCOFINS));
  }
}

TEST(ImpostosDoItem, OnlyAnEntryOfGoodsSoldIsACustomersReturn) {
  const struct {
    const char* cfop;
    bool devolucao;
  } casos[] = {{"1201", true},   {"2202", true},  {"3202", true},  {"1410", true},  {"2411", true},
               {" 1202 ", true}, {"5202", false}, {"6411", false}, {"1102", false}, {"1203", true},
               {"1661", true},   {"1205", false}, {"", false},     {"120", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cfop);
    EXPECT_EQ(app::devolucaoDeVenda(QString::fromUtf8(c.cfop)), c.devolucao);
  }
}

// The incidence is the EFD-Contribuições' setting in the program's config.ini; without the file
// or the key, the non-cumulative one its defaults write.
TEST(ImpostosDoItem, TheIncidenceIsTheProgramsSetting) {
  using app::IncidenciaPisCofins;
  const struct {
    const char* caso;
    const char* ini;  // null: no config.ini
    IncidenciaPisCofins incidencia;
  } casos[] = {
      {"no file", nullptr, IncidenciaPisCofins::naoCumulativa},
      {"no key", "[SPED]\nPERFIL=0\n", IncidenciaPisCofins::naoCumulativa},
      {"non-cumulative", "[REGIME_APURACAO]\nINCIDENCIA=0\n", IncidenciaPisCofins::naoCumulativa},
      {"cumulative", "[regime_apuracao]\nincidencia=1\n", IncidenciaPisCofins::cumulativa},
      {"both", "[REGIME_APURACAO]\nINCIDENCIA=2\n", IncidenciaPisCofins::ambas},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    QTemporaryDir pasta;
    ASSERT_TRUE(pasta.isValid());
    const std::filesystem::path caminho = pasta.path().toStdString();
    if (c.ini != nullptr) std::ofstream(caminho / "config.ini") << c.ini;
    EXPECT_EQ(app::incidenciaDoPrograma(caminho), c.incidencia);
  }
}

// Which tax an operation bears, decided by the operation rather than by the product's register
// alone. Each amount worked out by hand:
// - the Zona Franca de Manaus and the free trade areas: IPI exempt (Decreto-Lei 288/1967 art. 4;
//   RIPI, Decreto 7.212/2010, art. 81 III, cEnq 336; art. 117, cEnq 344), PIS and COFINS at rate
//   zero (Lei 10.996/2004 art. 2, CST 06), the ICMS desonerated as before (Conv. ICMS 65/88);
// - a final consumer's sale bears no ST (LC 87/1996 arts. 6 and 8): the own ICMS's situation and
//   sale CFOP;
// - the sale CFOP follows the buyer (the CFOP table of Convênio s/n 1970: 6107/6108 to a
//   non-taxpayer of another state, x101/x102 to a taxpayer, x401/x403 with ST);
// - the Simples Nacional gives the destination no share (STF ADI 5464); CRT 2 does.
TEST(ImpostosDoItem, TheOperationDecidesWhichTaxApplies) {
  const auto zonaFranca = [](OperacaoDoItem o) {
    o.interestadual = true;
    o.suframa = true;
    return o;
  };
  OperacaoDoItem semSuframa = zonaFranca(interna());
  semSuframa.suframa = false;
  OperacaoDoItem doOperador = consumidor(interna());
  doOperador.codigosDoOperador = true;
  OperacaoDoItem sobreNivelAoConsumidor = consumidor(interestadual(interna()));
  sobreNivelAoConsumidor.crt = 2;
  // The AM row of a product with IPI 10 %: CST 40 at the interstate 7 %, reason 7, CFOP 6109.
  const auto amazonas = [](CadastroFiscalDoItem& c) {
    c.cfop = QStringLiteral("6109");
    c.ufDestino = QStringLiteral("AM");
    c.motivoDesoneracao = QStringLiteral("7");
    c.aliquotaIpi = 10;
  };
  // Lamps registered CST 10 / 5403 with a 40 % margin, 19 % inside the state.
  const auto lampadas = [](CadastroFiscalDoItem& c) {
    c.cfop = QStringLiteral("5403");
    c.mva = 40;
  };
  const struct {
    const char* nome;
    OperacaoDoItem operacao;
    CadastroFiscalDoItem cadastro;
    const char* valor;
    const char *cst, *csosn, *cfop;
    const char *cstIpi, *enquadramento, *vIPI;
    const char *vICMS, *vBCST, *vST, *vDest;
    const char* cstPis;  // and COFINS
    const char *vPIS, *vCOFINS, *vDeson;
    bool aviso;
  } casos[] = {
      // 1.000,00 with IPI 10 % registered: no IPI, no PIS or COFINS; 7 % of 1.000,00 = 70,00
      // desonerated.
      {"a sale to the Zona Franca", zonaFranca(interna()), com(cadastro("040", 7), amazonas),
       "1000.00", "040", "", "6109", "52", "336", "0", "0", "0", "0", "0", "06", "0", "0", "70",
       false},
      // Without the SUFRAMA registration the IPI is charged: 10 % of 1.000,00.
      {"the same buyer without SUFRAMA", semSuframa, com(cadastro("040", 7), amazonas), "1000.00",
       "040", "", "6109", "50", "", "100", "0", "0", "0", "0", "01", nullptr, nullptr, "70", false},
      // Macapá and Santana (AP): the free trade area's exemption.
      {"a free trade area", zonaFranca(interna()),
       com(cadastro("040", 7),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("6110");
             c.ufDestino = QStringLiteral("AP");
             c.aliquotaIpi = 10;
           }),
       "1000.00", "040", "", "6110", "52", "344", "0", "0", "0", "0", "0", "06", "0", "0", "0",
       false},
      // A SUFRAMA buyer outside the areas (PA): taxed as any sale.
      {"a SUFRAMA buyer outside the areas", zonaFranca(interna()),
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("6109");
             c.ufDestino = QStringLiteral("PA");
             c.aliquotaIpi = 10;
           }),
       "1000.00", "000", "", "6109", "50", "", "100", "120", "0", "0", "0", "01", nullptr, nullptr,
       "0", false},
      // The ST base leaves the exempt IPI out: 1.000,00 x 1,40 = 1.400,00 x 20 % = 280,00, less
      // the own 70,00: 210,00 (with the IPI it was 1.540,00, 238,00).
      {"a sale to the Zona Franca with ST", zonaFranca(interna()),
       com(cadastro("010", 7),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("6109");
             c.ufDestino = QStringLiteral("AM");
             c.aliquotaIpi = 10;
             c.aliquotaSt = 20;
             c.mvaAjustada = 40;
           }),
       "1000.00", "010", "", "6109", "52", "336", "0", "70", "1400", "210", "0", "06", "0", "0",
       "0", false},
      // The clinic's lamps: 150,00 x 19 % = 28,50 of its own, no ST (it was 150,00 x 1,40 x 19 %
      // - 28,50 = 11,40).
      {"a final consumer's lamps", consumidor(interna()), com(cadastro("010", 19), lampadas),
       "150.00", "000", "", "5102", "", "", "0", "28.50", "0", "0", "0", "01", nullptr, nullptr,
       "0", true},
      // CST 70 with a 20 % reduction: 150,00 x 80 % = 120,00 x 19 % = 22,80, situation 20.
      {"a reduced ST product to a final consumer", consumidor(interna()),
       com(cadastro("070", 19),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("5403");
             c.mva = 40;
             c.reducaoBase = 20;
           }),
       "150.00", "020", "", "5102", "", "", "0", "22.80", "0", "0", "0", "01", nullptr, nullptr,
       "0", true},
      {"a taxpayer buying for its own use", usoProprio(interna()),
       com(cadastro("010", 19), lampadas), "150.00", "000", "", "5102", "", "", "0", "28.50", "0",
       "0", "0", "01", nullptr, nullptr, "0", true},
      {"an exempt ST product to a final consumer", consumidor(interna()),
       com(cadastro("030", 19), lampadas), "150.00", "040", "", "5102", "", "", "0", "0", "0", "0",
       "0", "01", nullptr, nullptr, "0", true},
      // Another state's taxpayer buying for its own use keeps the row's ST: 100,00 x 1,40 =
      // 140,00 x 18 % = 25,20 less the own 12,00: 13,20.
      {"another state's taxpayer buying for its own use", usoProprio(interestadual(interna())),
       com(cadastro("010", 12),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("6403");
             c.aliquotaSt = 18;
             c.mvaAjustada = 40;
           }),
       "100.00", "010", "", "6403", "", "", "0", "12", "140", "13.20", "0", "01", nullptr, nullptr,
       "0", false},
      // An item the Zona Franca exempted (52), sold again where the IPI is charged: 10 % of
      // 100,00 under the taxed exit's 50, never the exempt code with an amount.
      {"an item once exempt, now taxed", interna(),
       com(cadastro("000", 18),
           [](CadastroFiscalDoItem& c) {
             c.aliquotaIpi = 10;
             c.cstIpi = QStringLiteral("52");
           }),
       "100.00", "000", "", "5102", "50", "", "10", "18", "0", "0", "0", "01", nullptr, nullptr,
       "0", false},
      // Bought with the ST retained: its code stays.
      {"a product bought with ST", consumidor(interna()),
       com(cadastro("060", 19), [](CadastroFiscalDoItem& c) { c.cfop = QStringLiteral("5405"); }),
       "150.00", "060", "", "5405", "", "", "0", "0", "0", "0", "0", "01", nullptr, nullptr, "0",
       false},
      // The operator's own codes stay, ST included.
      {"the operator's codes", doOperador, com(cadastro("010", 19), lampadas), "150.00", "010", "",
       "5403", "", "", "0", "28.50", "210", "11.40", "0", "01", nullptr, nullptr, "0", false},
      // 12 % of 100,00 either way; only the CFOP follows the buyer.
      {"a 6108 row sold to a taxpayer", interestadual(interna()),
       com(cadastro("000", 12), [](CadastroFiscalDoItem& c) { c.cfop = QStringLiteral("6108"); }),
       "100.00", "000", "", "6102", "", "", "0", "12", "0", "0", "0", "01", nullptr, nullptr, "0",
       true},
      // (20 % - 12 %) x 100,00 = 8,00 to the destination.
      {"a 6102 row sold to a consumer", consumidor(interestadual(interna())),
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("6102");
             c.aliquotaInternaDestino = 20;
           }),
       "100.00", "000", "", "6108", "", "", "0", "12", "0", "0", "8", "01", nullptr, nullptr, "0",
       true},
      {"a 6101 row sold to a consumer", consumidor(interestadual(interna())),
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("6101");
             c.aliquotaInternaDestino = 20;
           }),
       "100.00", "000", "", "6107", "", "", "0", "12", "0", "0", "8", "01", nullptr, nullptr, "0",
       true},
      // A row of ST holding the CFOP of a sale without it: 100,00 x 1,40 x 18 % = 25,20 - 18,00.
      {"an ST row holding 5102", interna(),
       com(cadastro("010", 18), [](CadastroFiscalDoItem& c) { c.mva = 40; }), "100.00", "010", "",
       "5403", "", "", "0", "18", "140", "7.20", "0", "01", nullptr, nullptr, "0", true},
      // CSOSN 201 to a consumer: 101, with the credit, no ST.
      {"CSOSN 201 to a final consumer", simples(consumidor(interna())),
       com(cadastro("010", 18),
           [](CadastroFiscalDoItem& c) {
             c.csosn = QStringLiteral("201");
             c.cfop = QStringLiteral("5401");
             c.mva = 40;
           }),
       "100.00", "010", "101", "5101", "", "", "0", "0", "0", "0", "0", "49", "0", "0", "0", true},
      // A Simples Nacional company's CSOSN 900 to an RJ consumer: its 12 % of 100,00, no share
      // (it was (20 % - 12 %) x 100,00 = 8,00).
      {"CSOSN 900 to another state's consumer", simples(consumidor(interestadual(interna()))),
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.csosn = QStringLiteral("900");
             c.cfop = QStringLiteral("6108");
             c.aliquotaInternaDestino = 20;
           }),
       "100.00", "000", "900", "6108", "", "", "0", "12", "0", "0", "0", "49", "0", "0", "0",
       false},
      // Over the sub-limit (CRT 2) the share stays: 8,00.
      {"CRT 2 to another state's consumer", sobreNivelAoConsumidor,
       com(cadastro("000", 12),
           [](CadastroFiscalDoItem& c) {
             c.cfop = QStringLiteral("6108");
             c.aliquotaInternaDestino = 20;
           }),
       "100.00", "000", "", "6108", "", "", "0", "12", "0", "0", "8", "49", "0", "0", "0", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    const app::ResultadoImpostosDoItem r =
        app::calculaImpostosDoItem(c.operacao, c.cadastro, produtos(c.valor));
    ASSERT_FALSE(r.recusa) << r.recusa->toStdString();
    const ImpostosDoItem& i = r.impostos;
    EXPECT_EQ(i.cst.toStdString(), c.cst);
    if (*c.csosn != '\0') {
      EXPECT_EQ(i.csosn.toStdString(), c.csosn);
    }
    EXPECT_EQ(i.cfop.toStdString(), c.cfop);
    EXPECT_EQ(i.cstIpi.toStdString(), c.cstIpi);
    EXPECT_EQ(i.enquadramentoIpi.toStdString(), c.enquadramento);
    EXPECT_EQ(i.valorIpi, m(c.vIPI));
    EXPECT_EQ(i.valorIcms, m(c.vICMS));
    EXPECT_EQ(i.baseSt, m(c.vBCST));
    EXPECT_EQ(i.valorSt, m(c.vST));
    EXPECT_EQ(i.valorDestino, m(c.vDest));
    EXPECT_EQ(i.icmsDesonerado, m(c.vDeson));
    EXPECT_EQ(i.pisCofins.cstPis.toStdString(), c.cstPis);
    EXPECT_EQ(i.pisCofins.cstCofins.toStdString(), c.cstPis);
    if (c.vPIS != nullptr) {
      EXPECT_EQ(Money::fromDouble(i.pisCofins.valorPis), m(c.vPIS));
      EXPECT_EQ(Money::fromDouble(i.pisCofins.valorCofins), m(c.vCOFINS));
      EXPECT_EQ(Money::fromDouble(i.pisCofins.base), Money());
    }
    EXPECT_EQ(r.aviso.has_value(), c.aviso);
  }
}

// The order screen says why a final consumer's lamps go without ST, with both codes.
TEST(ImpostosDoItem, TheScreenIsToldWhyTheCodesChanged) {
  CadastroFiscalDoItem c = cadastro("010", 19);
  c.cfop = QStringLiteral("5403");
  c.mva = 40;
  const app::ResultadoImpostosDoItem r =
      app::calculaImpostosDoItem(consumidor(interna()), c, produtos("150.00"));
  ASSERT_TRUE(r.aviso);
  EXPECT_THAT(r.aviso->toStdString(), testing::HasSubstr("sem substituição tributária"));
  EXPECT_THAT(r.aviso->toStdString(),
              testing::HasSubstr("situação 000 e CFOP 5102 em vez de 010 e 5403"));
}

// A reason of desoneration its situation's group does not take is refused, naming the field;
// the layout's groups: 20, 70 and 90 take 3, 9 and 12; 30 takes 6, 7 and 9; 40, 41 and 50 the
// others.
TEST(ImpostosDoItem, AReasonItsSituationDoesNotTakeIsRefused) {
  const struct {
    const char *cst, *motivo;
    bool recusado;
  } casos[] = {
      {"030", "8", true},  {"030", "7", false}, {"020", "7", true},
      {"040", "8", false}, {"070", "9", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(std::string(caso.cst) + " " + caso.motivo);
    CadastroFiscalDoItem c = cadastro(caso.cst, 18);
    c.mva = 40;
    c.reducaoBase = 20;
    c.motivoDesoneracao = QString::fromUtf8(caso.motivo);
    c.ufDestino = QStringLiteral("SP");
    const app::ResultadoImpostosDoItem r =
        app::calculaImpostosDoItem(interna(), c, produtos("100.00"));
    ASSERT_EQ(r.recusa.has_value(), caso.recusado);
    if (caso.recusado) {
      EXPECT_THAT(r.recusa->toStdString(),
                  testing::HasSubstr("motivo de desoneração " + std::string(caso.motivo)));
      EXPECT_THAT(r.recusa->toStdString(), testing::HasSubstr("\"Motivo da desoneração\""));
    }
  }
}

using MargemDeAntesBanco = DatabaseTest;

// A shop in SP that kept MG's adjusted margin, 50,24 %, as its product's margin charged it
// unadjusted before step 783: 3.360,00 x 1,5024 = 5.048,064 -> 5.048,06 x 18 % = 908,65 less the
// own 3.360,00 x 12 % = 403,20: 505,45. Step 783 made it the row's original margin, which the
// rule adjusted again, (1,5024 x 0,88 / 0,82) - 1 = 61,23 %: 3.360,00 x 1,6123 = 5.417,33 x 18 %
// = 975,12 - 403,20 = 571,92. The upgrade that runs 783 keeps the 50,24 % as the row's adjusted
// margin; a database that ran 783 before keeps its rows.
TEST_F(MargemDeAntesBanco, AnUpgradeKeepsTheMarginAnInterstateStWasChargedAt) {
  database().execute(QStringLiteral("update empresa set uf = 'SP'"));
  database().execute(QStringLiteral(
      "insert into produtos (id, descricao, ativo, codigo_ncm, edita_desc_ped, bens_consumo, "
      "prod_componente, mva) values (9101, 'PECA ST', 'T', '87089990', 'N', 'N', 'N', 50.24)"));
  const struct {
    int id;
    const char *uf, *cst, *csosn;
    std::optional<double> ajustada;  // MVA_AJUSTADA before the step
    std::optional<double> esperada;  // and after
  } linhas[] = {
      {1, "MG", "010", "500", std::nullopt, 50.24},
      {2, "MG", "070", "500", 0, 50.24},
      {3, "RJ", "000", "900", std::nullopt, 50.24},         // CSOSN 900 with the product's margin
      {4, "RJ", "000", "102", std::nullopt, std::nullopt},  // no ST
      {5, "SP", "010", "500", std::nullopt, std::nullopt},  // the company's own state
      {6, "PR", "010", "500", 60, 60},                      // its own adjusted margin stays
  };
  const auto insere = [&] {
    database().execute(QStringLiteral("delete from produto_aliquota where idproduto = 9101"));
    for (const auto& l : linhas) {
      database().execute(
          QStringLiteral("insert into produto_aliquota (id, idproduto, uf, cst, csosn, aliquota, "
                         "mva, mva_ajustada) values (?, 9101, ?, ?, ?, 12, null, ?)"),
          {l.id, QString::fromUtf8(l.uf), QString::fromUtf8(l.cst), QString::fromUtf8(l.csosn),
           l.ajustada ? QVariant(*l.ajustada) : QVariant()});
    }
  };
  const auto aplica = [&](std::initializer_list<std::pair<const char*, int>> passos) {
    testsupport::TempDir pasta;
    for (const auto& [arquivo, numero] : passos) {
      std::filesystem::copy_file(app::defaultSchemaDir() / arquivo, pasta / arquivo);
      database().execute(QStringLiteral("delete from SCHEMA_PASSO where NUMERO = ?"), {numero});
    }
    return app::applySchema(database(), pasta.path());
  };
  const auto ajustada = [&](int id) -> std::optional<double> {
    QSqlQuery q = database().execute(
        QStringLiteral("select mva_ajustada from produto_aliquota where id = ?"), {id});
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return q.value(0).toDouble();
  };

  // 783 and this step in one upgrade.
  insere();
  EXPECT_EQ(aplica({{"783_margem_por_estado.sql", 783},
                    {"851_margem_ajustada_de_antes.sql", 851},
                    {"852_margem_ajustada_de_antes_com_filiais.sql", 852}}),
            3);
  for (const auto& l : linhas) {
    SCOPED_TRACE(l.id);
    EXPECT_EQ(ajustada(l.id), l.esperada);
  }
  // The rule on the MG row as the step left it: the 505,45 of before.
  OperacaoDoItem o = interestadual(interna());
  CadastroFiscalDoItem c = cadastro("010", 12);
  c.aliquotaSt = 18;
  c.mva = 50.24;
  c.mvaAjustada = *ajustada(1);
  const app::ResultadoImpostosDoItem antes = app::calculaImpostosDoItem(o, c, produtos("3360.00"));
  EXPECT_EQ(antes.impostos.baseSt, m("5048.06"));
  EXPECT_EQ(antes.impostos.valorSt, m("505.45"));
  // Its adjusted margin cleared, the program works it out from the original one.
  c.mvaAjustada = 0;
  const app::ResultadoImpostosDoItem original =
      app::calculaImpostosDoItem(o, c, produtos("3360.00"));
  EXPECT_DOUBLE_EQ(original.impostos.mva, 61.23);
  EXPECT_EQ(original.impostos.baseSt, m("5417.33"));
  EXPECT_EQ(original.impostos.valorSt, m("571.92"));

  // A database that ran 783 before: its rows stay.
  insere();
  database().execute(
      QStringLiteral("update produto_aliquota set mva = 50.24 where idproduto = 9101"));
  EXPECT_EQ(aplica({{"851_margem_ajustada_de_antes.sql", 851},
                    {"852_margem_ajustada_de_antes_com_filiais.sql", 852}}),
            2);
  EXPECT_EQ(ajustada(1), std::nullopt);
  EXPECT_EQ(ajustada(6), 60);

  // Two companies, one in SP and one in MG: each sells to the other's state between states, so
  // the MG rows keep the SP company's margin of before and the SP row the MG company's.
  database().execute(
      QStringLiteral("insert into empresa (id, razao_social, uf, crt, cod_assin, perfil_pafecf) "
                     "values (9102, 'FILIAL MG', 'MG', 3, 0, 'N')"));
  insere();
  EXPECT_EQ(aplica({{"783_margem_por_estado.sql", 783},
                    {"851_margem_ajustada_de_antes.sql", 851},
                    {"852_margem_ajustada_de_antes_com_filiais.sql", 852}}),
            3);
  EXPECT_EQ(ajustada(1), 50.24);
  EXPECT_EQ(ajustada(5), 50.24);
  EXPECT_EQ(ajustada(4), std::nullopt);
}

}  // namespace
}  // namespace apptest
