// The base of an item's PIS and COFINS, each amount worked out by hand: the revenue less the ICMS
// the note states (STF RE 574.706, Tema 69; IN RFB 2.121/2022 art. 26 XII), the destination's
// share of the difference of rates with it (Solução de Consulta Cosit 198/2025), the poverty fund
// kept in (Solução de Consulta Cosit 61/2024); 1,65 % and 7,6 % of the non-cumulative incidence
// (Lei 10.637/2002 art. 2, Lei 10.833/2003 art. 2), rounded to the cent, halves up.

#include <gtest/gtest.h>

#include "app/routines/impostos_do_item.h"
#include "app/routines/pis_cofins_do_item.h"

namespace apptest {
namespace {

using app::CadastroFiscalDoItem;
using app::OperacaoDoItem;
using fiscal::Money;

Money m(const char* text) {
  return *Money::parse(text);
}

OperacaoDoItem venda() {
  OperacaoDoItem o;
  o.crt = 3;
  o.ano = 2026;
  return o;
}

CadastroFiscalDoItem produto(const char* cst, double aliquota) {
  CadastroFiscalDoItem c;
  c.cst = QString::fromUtf8(cst);
  c.aliquota = aliquota;
  c.cstPis = c.cstCofins = QStringLiteral("01");
  c.aliquotaPis = 1.65;
  c.aliquotaCofins = 7.6;
  c.cfop = QStringLiteral("5102");
  return c;
}

TEST(PisCofinsDoItem, ANotesContributionsLeaveTheIcmsItStatesOutOfTheirBase) {
  OperacaoDoItem consumidorDeOutroEstado = venda();
  consumidorDeOutroEstado.interestadual = consumidorDeOutroEstado.consumidorFinal =
      consumidorDeOutroEstado.naoContribuinte = true;
  OperacaoDoItem consumidorComIpi = venda();
  consumidorComIpi.consumidorFinal = consumidorComIpi.naoContribuinte = true;
  OperacaoDoItem cupom = venda();
  cupom.notaFiscal = false;
  OperacaoDoItem simples = venda();
  simples.crt = 1;

  CadastroFiscalDoItem fcpAParte = produto("000", 18);
  fcpAParte.fcp = 2;
  CadastroFiscalDoItem fcpNaAliquota = fcpAParte;
  fcpNaAliquota.fcpEmbutido = true;
  CadastroFiscalDoItem comSt = produto("010", 18);
  comSt.mva = 40;
  comSt.aliquotaSt = 18;
  CadastroFiscalDoItem reduzida = produto("020", 18);
  reduzida.reducaoBase = 33.33;
  CadastroFiscalDoItem diferida = produto("051", 18);
  diferida.diferimento = 40;
  CadastroFiscalDoItem interestadual = produto("000", 12);
  interestadual.aliquotaInternaDestino = 18;
  interestadual.fcp = 2;
  interestadual.cfop = QStringLiteral("6108");
  CadastroFiscalDoItem comIpi = produto("000", 18);
  comIpi.aliquotaIpi = 10;
  CadastroFiscalDoItem devolucao = produto("000", 18);
  devolucao.cfop = QStringLiteral("1202");
  CadastroFiscalDoItem simplesNacional = produto("000", 18);
  simplesNacional.csosn = QStringLiteral("102");

  const struct {
    const char* caso;
    OperacaoDoItem operacao;
    CadastroFiscalDoItem cadastro;
    const char *base, *pis, *cofins, *cst = "01";
  } casos[] = {
      // 18 % of 1.000,00 = 180,00; 820,00 x 1,65 % = 13,53; x 7,6 % = 62,32.
      {"own ICMS", venda(), produto("000", 18), "820", "13.53", "62.32"},
      // The fund apart (20,00) stays in the base.
      {"poverty fund apart", venda(), fcpAParte, "820", "13.53", "62.32"},
      // The fund inside the rate: 200,00 stated, of which 20,00 the fund's, stays in.
      {"poverty fund inside the rate", venda(), fcpNaAliquota, "820", "13.53", "62.32"},
      // The ST (1.400,00 x 18 % - 180,00 = 72,00) was never revenue: only the own 180,00 leaves.
      {"own ICMS with ST", venda(), comSt, "820", "13.53", "62.32"},
      // 666,70 x 18 % = 120,01; 879,99 x 1,65 % = 14,519835 -> 14,52; x 7,6 % = 66,87924 -> 66,88.
      {"reduced base", venda(), reduzida, "879.99", "14.52", "66.88"},
      // 180,00 of the operation, 72,00 deferred, 108,00 stated: 892,00 x 1,65 % = 14,718 -> 14,72;
      // x 7,6 % = 67,792 -> 67,79.
      {"deferral", venda(), diferida, "892", "14.72", "67.79"},
      // 12 % = 120,00 and the destination's 6 % = 60,00 leave; its fund of 2 % (20,00) stays.
      {"interstate consumer", consumidorDeOutroEstado, interestadual, "820", "13.53", "62.32"},
      // IPI 100,00 in the consumer's ICMS base: 1.100,00 x 18 % = 198,00 stated; 802,00 x 1,65 %
      // = 13,233 -> 13,23; x 7,6 % = 60,952 -> 60,95.
      {"ICMS on the IPI of a consumer", consumidorComIpi, comIpi, "802", "13.23", "60.95"},
      // A customer's return takes back the base the sale had: its credit on 820,00.
      {"customer's return", venda(), devolucao, "820", "13.53", "62.32", "50"},
      // A coupon keeps the product's rates on its whole value.
      {"coupon", cupom, produto("000", 18), "1000", "16.50", "76.00"},
      {"Simples Nacional", simples, simplesNacional, "0", "0", "0", "49"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    app::ValoresDoItem valores;
    valores.produtos = m("1000.00");
    valores.totalDoCupom = valores.produtos;
    const app::ResultadoImpostosDoItem resultado =
        app::calculaImpostosDoItem(c.operacao, c.cadastro, valores);
    ASSERT_FALSE(resultado.recusa) << resultado.recusa->toStdString();
    const app::PisCofinsDoItem& p = resultado.impostos.pisCofins;
    EXPECT_EQ(p.cstPis.toStdString(), c.cst);
    EXPECT_EQ(p.cstCofins.toStdString(), c.cst);
    EXPECT_EQ(Money::fromDouble(p.base), m(c.base));
    EXPECT_EQ(Money::fromDouble(p.valorPis), m(c.pis));
    EXPECT_EQ(Money::fromDouble(p.valorCofins), m(c.cofins));
  }
}

// A return of goods bought is no revenue (Leis 10.637/2002 and 10.833/2003 art. 1): 49 with
// nothing, whatever the product's codes, abroad too (not the export's 08).
TEST(PisCofinsDoItem, AReturnOfAPurchaseIsNoRevenue) {
  const struct {
    const char* cfop;
    bool devolucao;
  } casos[] = {{"5201", true},  {"5202", true},  {"6202", true},  {"5209", true},  {"5410", true},
               {"6411", true},  {"5413", true},  {"5553", true},  {"6556", true},  {"5661", true},
               {"7201", true},  {"7202", true},  {"7211", true},  {"7553", true},  {" 5202 ", true},
               {"1202", false}, {"5102", false}, {"5203", false}, {"7101", false}, {"5405", false},
               {"7410", false}, {"", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cfop);
    const QString cfop = QString::fromUtf8(c.cfop);
    EXPECT_EQ(app::devolucaoDeCompra(cfop), c.devolucao);
    CadastroFiscalDoItem cadastro = produto("000", 20.5);
    cadastro.cfop = cfop;
    if (!c.devolucao) continue;
    app::ValoresDoItem valores;
    valores.produtos = m("3200.00");
    const app::PisCofinsDoItem p =
        app::calculaImpostosDoItem(venda(), cadastro, valores).impostos.pisCofins;
    EXPECT_EQ(p.cstPis, QStringLiteral("49"));
    EXPECT_EQ(p.cstCofins, QStringLiteral("49"));
    EXPECT_EQ(p.base, 0);
    EXPECT_EQ(p.aliquotaPis, 0);
    EXPECT_EQ(p.valorPis, 0);
    EXPECT_EQ(p.valorCofins, 0);
  }
}

// What a sold line kept out of its base, which its return keeps out in proportion.
TEST(PisCofinsDoItem, WhatALineKeptOutOfItsBaseIsItsRevenueLessItsBase) {
  const struct {
    const char* caso;
    const char *receita, *encargos, *base, *fora;
  } casos[] = {
      {"its ICMS left out", "1000", "0", "820", "180"},
      {"its ICMS left out, with charges", "1050", "50", "861", "189"},
      {"a note whose base held its ICMS", "1000", "0", "1000", "0"},
      {"a base without the charges its file adds", "1050", "50", "1000", "0"},
      {"a line without contributions", "1000", "0", "0", "0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    EXPECT_EQ(app::foraDaBase(m(c.receita), m(c.encargos), m(c.base)), m(c.fora));
  }
}

}  // namespace
}  // namespace apptest
