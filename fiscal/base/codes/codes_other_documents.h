#pragma once
// Codes of the transport document (CT-e) and of the SAT tax coupon (CF-e) that share the fiscal
// foundation. Reading is case-insensitive; a text that matches no code answers the table's first
// value with ok = false; a value without a code writes as "".

#include <string>
#include <string_view>

#include "fiscal/base/codes/code_table.h"

namespace fiscal {

// Road vehicle kind.
enum TpcteTipoRodado {
  trNaoAplicavel,
  trTruck,
  trToco,
  trCavaloMecanico,
  trVAN,
  trUtilitario,
  trOutros,
};

// Body kind of a road vehicle.
enum TpcteTipoCarroceria {
  tcNaoAplicavel,
  tcAberta,
  tcFechada,
  tcGraneleira,
  tcPortaContainer,
  tcSider,
};

// Model of a referenced paper invoice.
enum TpcteModeloNF { moNF011AAvulsa, moNFProdutor };

// Kind of vehicle owner.
enum TpcteProp { tpTACAgregado, tpTACIndependente, tpOutros };

// Unit of a cargo quantity.
enum TUnidMed { uM3, uKG, uTON, uUNIDADE, uLITROS, uMMBTU };

// Transport mode.
enum TpcteModal {
  mdRodoviario,
  mdAereo,
  mdAquaviario,
  mdFerroviario,
  mdDutoviario,
  mdMultimodal,
};

enum TTipoNavegacao { tnInterior, tnCabotagem };

// Yes/no indicators of the transport document.
enum TIndicador { tiSim, tiNao };

// Transport unit kind.
enum TpcnUnidTransp {
  utRodoTracao,
  utRodoReboque,
  utNavio,
  utBalsa,
  utAeronave,
  utVagao,
  utOutros,
};

// Cargo unit kind.
enum TpcnUnidCarga { ucContainer, ucULD, ucPallet, ucOutros };

// Tax regime of a coupon's issuer.
enum TpcnRegTrib { RTSimplesNacional, RTRegimeNormal };

// ISSQN apportionment.
enum TpcnindRatISSQN { irSim, irNao };

// Rounding rule of a coupon item.
enum TpcnindRegra { irArredondamento, irTruncamento };

// Payment means of a coupon.
enum TpcnCodigoMP {
  mpDinheiro,
  mpCheque,
  mpCartaodeCredito,
  mpCartaodeDebito,
  mpCreditoLoja,
  mpValeAlimentacao,
  mpValeRefeicao,
  mpValePresente,
  mpValeCombustivel,
  mpOutros,
};

// Converters. ToStr gives the code text; StrTo reads a code text (see the file comment).

std::string TipoRodadoToStr(TpcteTipoRodado value);
CodeReading<TpcteTipoRodado> StrToTipoRodado(std::string_view text);

std::string TipoCarroceriaToStr(TpcteTipoCarroceria value);
CodeReading<TpcteTipoCarroceria> StrToTipoCarroceria(std::string_view text);

std::string ModeloNFToStr(TpcteModeloNF value);
CodeReading<TpcteModeloNF> StrToModeloNF(std::string_view text);

std::string PropToStr(TpcteProp value);
CodeReading<TpcteProp> StrToProp(std::string_view text);

std::string UnidMedToStr(TUnidMed value);
CodeReading<TUnidMed> StrToUnidMed(std::string_view text);

std::string ModalToStr(TpcteModal value);
CodeReading<TpcteModal> StrToModal(std::string_view text);

std::string TipoNavegacaoToStr(TTipoNavegacao value);
CodeReading<TTipoNavegacao> StrToTipoNavegacao(std::string_view text);

std::string IndicadorToStr(TIndicador value);
CodeReading<TIndicador> StrToIndicador(std::string_view text);

std::string UnidTranspToStr(TpcnUnidTransp value);
CodeReading<TpcnUnidTransp> StrToUnidTransp(std::string_view text);

std::string UnidCargaToStr(TpcnUnidCarga value);
CodeReading<TpcnUnidCarga> StrToUnidCarga(std::string_view text);

// RTRegimeNormal writes "3" and is read from "0" and "3"; a miss also gives RTRegimeNormal.
std::string RegTribToStr(TpcnRegTrib value);
CodeReading<TpcnRegTrib> StrToRegTrib(std::string_view text);

std::string indRatISSQNToStr(TpcnindRatISSQN value);
CodeReading<TpcnindRatISSQN> StrToindRatISSQN(std::string_view text);

std::string indRegraToStr(TpcnindRegra value);
CodeReading<TpcnindRegra> StrToindRegra(std::string_view text);

std::string CodigoMPToStr(TpcnCodigoMP value);
CodeReading<TpcnCodigoMP> StrToCodigoMP(std::string_view text);
// The printed name of a payment means ("Dinheiro", "Cartão de Crédito"...).
std::string CodigoMPToDescricao(TpcnCodigoMP value);

}  // namespace fiscal
