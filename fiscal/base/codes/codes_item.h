#pragma once
// Codes of an item's details (scale, import, vehicle, weapon), of referenced coupons and processes,
// of freight, payments and cards, and the printed descriptions the DANFE shows for them. Reading
// is case-insensitive; a text that matches no code answers the table's first value with
// ok = false; a value without a code writes as "".

#include <string>
#include <string_view>

#include "fiscal/base/codes/code_table.h"
#include "fiscal/base/codes/codes_identification.h"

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
  fpPIX,
  fpSemPagamento,
  fpOutro,
  fpPIXEstatico,  // "20": a PIX paid by a static QR code; fpPIX ("17") is the dynamic one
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

// Converters. ToStr gives the code text; StrTo reads a code text (see the file comment);
// ToDescricao gives the printed text ("" for a value outside the enumeration).

std::string IndEscalaToStr(TpcnIndEscala value);
CodeReading<TpcnIndEscala> StrToIndEscala(std::string_view text);

std::string TipoViaTranspToStr(TpcnTipoViaTransp value);
CodeReading<TpcnTipoViaTransp> StrToTipoViaTransp(std::string_view text);

std::string TipoIntermedioToStr(TpcnTipoIntermedio value);
CodeReading<TpcnTipoIntermedio> StrToTipoIntermedio(std::string_view text);

std::string TipoOperacaoToStr(TpcnTipoOperacao value);
CodeReading<TpcnTipoOperacao> StrToTipoOperacao(std::string_view text);
std::string TipoOperacaoToDescricao(TpcnTipoOperacao value);

std::string CondicaoVeiculoToStr(TpcnCondicaoVeiculo value);
CodeReading<TpcnCondicaoVeiculo> StrToCondicaoVeiculo(std::string_view text);
std::string CondicaoVeiculoToDescricao(TpcnCondicaoVeiculo value);

std::string TipoArmaToStr(TpcnTipoArma value);
CodeReading<TpcnTipoArma> StrToTipoArma(std::string_view text);
std::string TipoArmaToDescricao(TpcnTipoArma value);

// Printed texts of vehicle fields kept as plain numbers or texts. A code outside the list gives
// the code followed directly by "NÃO DEFINIDO" or "NÃO DEFINIDA" (the VIN condition: that text
// alone). Colour and fuel codes are read as integers ("01" is 1; not a number is 0).
std::string RestricaoVeiculoToDescricao(int restriction);
std::string CorVeiculoToDescricao(std::string_view colour);
std::string VINVeiculoToDescricao(std::string_view condition);
std::string EspecieVeiculoToDescricao(int kind);
std::string TipoVeiculoToDescricao(int type);
std::string CombustivelVeiculoToDescricao(std::string_view fuel);

std::string ModalidadeFreteToStr(TpcnModalidadeFrete value);
CodeReading<TpcnModalidadeFrete> StrToModalidadeFrete(std::string_view text);
// The texts of layouts up to 3.10 and those of 4.00 differ; "" for any other version.
std::string ModalidadeFreteToDescricao(TpcnModalidadeFrete value, TpcnVersaoDF version);

std::string FormaPagamentoToStr(TpcnFormaPagamento value);
CodeReading<TpcnFormaPagamento> StrToFormaPagamento(std::string_view text);
std::string FormaPagamentoToDescricao(TpcnFormaPagamento value);

std::string BandeiraCartaoToStr(TpcnBandeiraCartao value);
CodeReading<TpcnBandeiraCartao> StrToBandeiraCartao(std::string_view text);
std::string BandeiraCartaoToDescricao(TpcnBandeiraCartao value);

std::string tpIntegraToStr(TtpIntegra value);
CodeReading<TtpIntegra> StrTotpIntegra(std::string_view text);

std::string ECFModRefToStr(TpcnECFModRef value);
CodeReading<TpcnECFModRef> StrToECFModRef(std::string_view text);

std::string IndicadorProcessoToStr(TpcnIndicadorProcesso value);
CodeReading<TpcnIndicadorProcesso> StrToIndicadorProcesso(std::string_view text);
std::string IndicadorProcessoToDescricao(TpcnIndicadorProcesso value);

}  // namespace fiscal
