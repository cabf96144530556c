#pragma once
// The rules of the product register that are not the data module's: the unit list ("Unid.txt"),
// the tax preset ("tributos.ini"), the sale-price calculation, the value of a composition row,
// the GTIN check and fill of a product's EAN-13, and the taxation kind of a CST.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/modules/dm_produtos.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/numbers/money.h"

namespace app {

// The lines of "Unid.txt" in `pastaPrograma`, as they are; a missing file is first written with
// the fifteen default units (UN, CX, DZ, PR, FD, PC, LT, VD, M2, M3, CM, MM, PA, MT, GG). Throws
// std::runtime_error when the file can be neither read nor written.
QStringList CarregaUnidades(const std::filesystem::path& pastaPrograma);

// Section TRIBUTOS of "tributos.ini": each key as written, nullopt when absent (an absent key
// changes nothing; a key written empty empties its field).
struct PresetTributos {
  // The product's fields.
  std::optional<QString> ALIQUOTA_ICMS, ALIQUOTA_IPI, TRIBUTACAO, ALIQUOTA_PIS, ALIQUOTA_COFINS,
      CST_INTERNO, CFOP_INTERNO, CST_PIS, CST_COFINS, CSOSN_INTERNO;
  // The per-state row: its state and values.
  std::optional<QString> AliquotaUF, AliquotaCST, AliquotaCFOP, AliquotaALIQUOTA, REDUCAO_BASE,
      AliquotaCSOSN, ALIQUOTA_ST, REDUCAO_BASE_ST, PERC_DIFERIMENTO, MVA, MVA_AJUSTADA,
      MOT_DES_ICMS, CBENEF;
  // The file itself, whose section ALIQUOTAS_INTERNAS (the states' general internal rates, "18",
  // or "20,5;07/02/2024" with the day the rate takes effect) is read line by line when recorded.
  std::filesystem::path arquivo;
};

// The preset of "tributos.ini" in `pastaPrograma`; nullopt when the file is missing.
std::optional<PresetTributos> LePresetTributos(const std::filesystem::path& pastaPrograma);

// The message shown when "tributos.ini" is missing.
QString MensagemSemTributos();

// Applies the preset to the current product of `produtos` (CdsProdutos): its ten fields, then
// every per-state row of the preset's state (each saved at once), or a new row for that state
// when it has none (no row without a state), then the product is saved. Answers false when a
// save failed (already shown).
bool AplicaPresetTributos(TDmProdutos& produtos, const PresetTributos& preset,
                          DialogService& dialogs);

// Records the preset's general internal rates of the states (section ALIQUOTAS_INTERNAS) in the
// rate table of the destinations, the one the rule reads when a product's row for the state gives
// no "Alíquota interna do destino", as app::leAliquotasInternas reads and
// app::gravaAliquotasInternas records them (the day of the load is the clock's of `produtos`).
// A wrong line is shown naming it and nothing is written (false).
bool GravaAliquotasInternas(TDmProdutos& produtos, const PresetTributos& preset,
                            DialogService& dialogs);

// The legal name of the company for which the price calculation fixes operating cost 15 % and
// Simples rate 5 %: key EMPRESA of section PRECO of "tributos.ini"; empty (no rule) by default.
QString EmpresaPrecoFixo(const std::filesystem::path& pastaPrograma);

// Sale price from purchase price P and the percentages margin M, freight F, other expenses D,
// operating cost O and Simples rate S: base = P (1 + M/100); loaded = base (1 + (D + F + O)/100);
// price = loaded + loaded S/100, computed on exact decimal values and shown with three decimals
// (halves away from zero) in the fixed Brazilian format ("15,000").
QString CalculaPrecoVenda(fiscal::Money P, double M, double F, double D, double O, double S);

// Quantity times purchase price on exact decimal values, rounded to four decimals with ties to
// even (1.5 x 2.3333 = 3.49995 gives 3.5).
fiscal::Money ValorComposicao(double quantidade, fiscal::Money precoCompra);

// The check of a typed EAN-13: the GTIN validator's message, or empty when the code is valid or
// not checked. Checked only with gVerificaGTIN "S" for a product whose PESAVEL is "N", when the
// code has digits and, read as a number, differs from the product's id and has more than five
// digits; no character of the code is ignored.
QString VerificaGTINProduto(const QString& ean13, int idProduto, const QString& pesavel,
                            const QString& verificaGTIN);

// The EAN-13 filled from the id: thirteen characters with leading zeros (42 -> 0000000000042).
QString GTINDoId(int idProduto);

// The taxation kind (TRIBUTACAO) of a CST by its characters 2 and 3: 00, 20, 50, 51, 90 give 2;
// 10, 60, 70 give 1; 30, 40 give 0; 41 gives 3; nullopt for any other.
std::optional<int> TributacaoDoCST(const QString& cst);

}  // namespace app
