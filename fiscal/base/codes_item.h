#pragma once
// Codes of an item's details (scale, import, vehicle, weapon), of referenced coupons and processes,
// of freight, payments and cards, and the printed descriptions the DANFE shows for them. Reading
// is case-insensitive; a text that matches no code answers the table's first value with
// ok = false; a value without a code writes as "".

#include <string>
#include <string_view>

#include "fiscal/base/code_table.h"
#include "fiscal/base/codes_identification.h"

namespace fiscal {

enum TpcnIndEscala { ieRelevante, ieNaoRelevante, ieNenhum };

enum TpcnTipoViaTransp {
  tvMaritima,
  tvFluvial,
  tvLacustre,
  tvAerea,
  tvPostal,
  tvFerroviaria,
  tvRodoviaria,
  tvConduto,
  tvMeiosProprios,
  tvEntradaSaidaFicta,
  tvCourier,
  tvHandcarry,
};

enum TpcnTipoIntermedio { tiContaPropria, tiContaOrdem, tiEncomenda };

// Kind of a vehicle sale.
enum TpcnTipoOperacao { toVendaConcessionaria, toFaturamentoDireto, toVendaDireta, toOutros };

enum TpcnCondicaoVeiculo { cvAcabado, cvInacabado, cvSemiAcabado };

enum TpcnTipoArma { taUsoPermitido, taUsoRestrito };

enum TpcnModalidadeFrete {
  mfContaEmitente,
  mfContaDestinatario,
  mfContaTerceiros,
  mfProprioRemetente,
  mfProprioDestinatario,
  mfSemFrete,
};

enum TpcnFormaPagamento {
  fpDinheiro,
  fpCheque,
  fpCartaoCredito,
  fpCartaoDebito,
  fpCreditoLoja,
  fpValeAlimentacao,
  fpValeRefeicao,
  fpValePresente,
  fpValeCombustivel,
  fpDuplicataMercantil,
  fpBoletoBancario,
  fpSemPagamento,
  fpOutro,
};

enum TpcnBandeiraCartao {
  bcVisa,
  bcMasterCard,
  bcAmericanExpress,
  bcSorocred,
  bcDinersClub,
  bcElo,
  bcHipercard,
  bcAura,
  bcCabal,
  bcOutros,
};

// Whether a card payment is integrated with the sale's system.
enum TtpIntegra { tiNaoInformado, tiPagIntegrado, tiPagNaoIntegrado };

// Model of a referenced fiscal coupon.
enum TpcnECFModRef { ECFModRefVazio, ECFModRef2B, ECFModRef2C, ECFModRef2D };

// Origin of a referenced process.
enum TpcnIndicadorProcesso { ipSEFAZ, ipJusticaFederal, ipJusticaEstadual, ipSecexRFB, ipOutros };

}  // namespace fiscal
