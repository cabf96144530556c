#pragma once
// PIS and COFINS of an order item, one rule for the item's row, its note and the order screen:
// the product's situation codes and rates over the item's base, but for an item sold abroad (CFOP
// 7xxx), whose revenue is outside both contributions (Lei 10.637/2002 art. 5 I, Lei 10.833/2003
// art. 6 I): situation 08, no base, no rate, no amount, whatever the product's codes for sales at
// home; for a sale of a Simples Nacional company, cstPisCofinsDoSimples with nothing; and for an
// item a customer returns, the sale's contributions reversed by the company's
// regime. And what a note needs of its items before it takes a number.

#include <QString>

#include <filesystem>
#include <optional>

#include "app/data/database.h"
#include "fiscal/base/numbers/money.h"

namespace app {

// Whether an item of CFOP `cfop` is a sale to a customer abroad.
bool vendaAoExterior(const QString& cfop);

// Whether an item of CFOP `cfop` brings back goods the company sold: a customer's return, an
// entry (1, 2 or 3) of x201 to x204 (the ZFM's x203, x204), x410, x411 (under ST) or x660 to x662
// (fuels).
bool devolucaoDeVenda(const QString& cfop);

// Whether an item of CFOP `cfop` sends back goods the company bought: an exit (5, 6 or 7) of the
// table's returns of purchases, x201, x202, x208 to x210 (7211 under drawback), x410 to x413
// (under ST), x503, x553, x556 or x660 to x662 (fuels). It is no revenue (Lei 10.637/2002 and
// Lei 10.833/2003 art. 1): situation 49 with nothing, whatever the product's codes for its
// sales; the purchase's credit is taken back in the month's file.
bool devolucaoDeCompra(const QString& cfop);

// The company's incidence of PIS and COFINS, as config.ini's [REGIME_APURACAO] INCIDENCIA holds
// it for the EFD-Contribuições: 0 non-cumulative, 1 cumulative, 2 both (the cumulative one for
// the revenue at its basic rates, 0,65 % and 3 %).
enum class IncidenciaPisCofins { naoCumulativa = 0, cumulativa = 1, ambas = 2 };

// The basic rates of the cumulative incidence, in percent: PIS 0,65 (Lei 9.715/1998 art. 8 I),
// COFINS 3 (Lei 9.718/1998 art. 8).
inline constexpr double kAliquotaPisCumulativa = 0.65;
inline constexpr double kAliquotaCofinsCumulativa = 3.0;

// The regime an item's contributions are read under.
struct RegimePisCofins {
  bool simplesNacional = false;  // the note's CRT 1 or 2: the contributions are in the DAS
  IncidenciaPisCofins incidencia = IncidenciaPisCofins::naoCumulativa;
  // A note (NF-e): its amounts rounded to the cent, halves up, and a Simples Nacional company's
  // sale without them; a coupon's are cut, as its printer's, and keep the product's codes.
  bool notaFiscal = false;
  // A sale to the Zona Franca de Manaus or a free trade area (vendaAZonaFranca): rate zero (Lei
  // 10.996/2004 art. 2), situation 06 with nothing, whatever the product's codes.
  bool zonaFranca = false;
};

// The situation of a sale of a Simples Nacional company, which pays both contributions inside
// the single monthly payment and states no amount of them: the product's own code when it is one
// that carries no amount (04 to 09, 49, 99: a single-phase or zero-rate product keeps it), else
// 49 ("other exit operations").
QString cstPisCofinsDoSimples(const QString& cstDoProduto);

// The incidence an item's contributions are worked out under: incidenciaInformada of folder
// `pastaDoPrograma`, the non-cumulative one while none is given (a customer's return is refused
// until it is, recusaDaDevolucaoSemIncidencia).
IncidenciaPisCofins incidenciaDoPrograma(const std::filesystem::path& pastaDoPrograma);

// `aliquota` percent of `base`: rounded to the cent, halves up, on a note; cut on a coupon.
double contribuicao(double aliquota, double base, const RegimePisCofins& regime);

// The contributions of an item, amounts at two decimals by the regime's rule.
struct PisCofinsDoItem {
  QString cstPis, cstCofins;
  double aliquotaPis = 0, aliquotaCofins = 0, base = 0, valorPis = 0, valorCofins = 0;
};

// The product's codes and rates (`cstPis`, `cstCofins`, percent rates) over `base`, or situation
// 08 with nothing for a sale abroad, 49 with nothing for a return of a purchase
// (devolucaoDeCompra). A customer's return (devolucaoDeVenda) undoes the sale's
// contribution, each one apart: a sale taxed (01, 02) under the non-cumulative incidence comes
// back as credit 50 at the sale's rate over `base` (Lei 10.637/2002 art. 3 VIII, Lei 10.833/2003
// art. 3 VIII); under the cumulative one it takes no credit but leaves the month's base (Lei
// 9.718/1998 art. 3 §2 I): situation 98 with the base and the sale's rate, which the
// EFD-Contribuições takes off that rate's base, and no amount; any other sale (one abroad, 3xxx,
// or to the Zona Franca de Manaus, x203, x204, among them) comes back as 98 with nothing. A
// Simples Nacional company's return is 99 with nothing.
PisCofinsDoItem pisCofinsDoItem(const QString& cstPis, const QString& cstCofins, double aliquotaPis,
                                double aliquotaCofins, double base, const QString& cfop,
                                const RegimePisCofins& regime = {});

// The base of a note's item's contributions: its revenue `receita` (the goods less their discount,
// with the freight, insurance and other charges the buyer pays) less the ICMS the note states and
// the seller only collects for the states: its own (vICMS) but for a poverty fund charged inside
// its rate (`fcpNoIcms`), and the destination's share of the difference of rates it pays
// (`partilha`, vICMSUFDest and vICMSUFRemet). STF RE 574.706 (Tema 69) and IN RFB 2.121/2022 art.
// 26 XII take the ICMS stated on the note out; Solução de Consulta Cosit 198/2025 the share;
// Solução de Consulta Cosit 61/2024 keeps the poverty fund in. Neither the ST nor the IPI the
// seller passes on are part of the revenue (Lei 9.718/1998 art. 3 §2 I, Decreto-Lei 1.598/1977
// art. 12 §4): `receita` never holds them. Never below zero.
fiscal::Money baseSemIcms(fiscal::Money receita, fiscal::Money icmsProprio, fiscal::Money fcpNoIcms,
                          fiscal::Money partilha);

// `contribuicoes` over `base` instead of the base they were worked out on: contributions without
// a base (a situation that carries none) stay without, and each amount there was is worked out
// again by the regime's rule.
PisCofinsDoItem sobreABase(PisCofinsDoItem contribuicoes, double base,
                           const RegimePisCofins& regime);

// What a note's line kept out of its contributions' base: its revenue `receita` (with its charges
// `encargos`, freight, insurance and others) less its base `base`, the ICMS a note's base leaves
// out; nothing for a line without a base, one whose base held its whole revenue, or one whose
// base is its revenue without the charges (a note of before the charges were shared into the
// base, whose file adds them to it). A customer's return leaves the same part out, so that it
// takes back the base the sale had.
fiscal::Money foraDaBase(fiscal::Money receita, fiscal::Money encargos, fiscal::Money base);

// Where the operator sets a product's PIS and COFINS codes, as the refusals name it.
QString ondeInformarPisCofins();

// The sentence that refuses the note (NF-e or NFC-e) of order `pedido` of company `empresa`, or
// nothing when it may be made: an item (not cancelled) without a PIS or COFINS situation code, a
// service (CFOP x933, a service taxed by the municipality's ISSQN) in an order that is not a
// service order: a note of goods carries no service; or an item without the CEST its situation
// asks for (recusaDoCestDaNota). Names the item, the product and the way forward.
std::optional<QString> recusaDosItensDaNota(const Database& database, int empresa, int pedido);

}  // namespace app
