#include "fiscal/base/codes/codes_other_documents.h"

namespace fiscal {
namespace {

constexpr CodeRow<TpcteTipoRodado> kTipoRodado[] = {
    {"00", trNaoAplicavel}, {"01", trTruck},      {"02", trToco},   {"03", trCavaloMecanico},
    {"04", trVAN},          {"05", trUtilitario}, {"06", trOutros},
};

constexpr CodeRow<TpcteTipoCarroceria> kTipoCarroceria[] = {
    {"00", tcNaoAplicavel}, {"01", tcAberta},         {"02", tcFechada},
    {"03", tcGraneleira},   {"04", tcPortaContainer}, {"05", tcSider},
};

constexpr CodeRow<TpcteModeloNF> kModeloNF[] = {
    {"01", moNF011AAvulsa},
    {"04", moNFProdutor},
};

constexpr CodeRow<TpcteProp> kProp[] = {
    {"0", tpTACAgregado},
    {"1", tpTACIndependente},
    {"2", tpOutros},
};

constexpr CodeRow<TUnidMed> kUnidMed[] = {
    {"00", uM3}, {"01", uKG}, {"02", uTON}, {"03", uUNIDADE}, {"04", uLITROS}, {"05", uMMBTU},
};

constexpr CodeRow<TpcteModal> kModal[] = {
    {"01", mdRodoviario},  {"02", mdAereo},      {"03", mdAquaviario},
    {"04", mdFerroviario}, {"05", mdDutoviario}, {"06", mdMultimodal},
};

constexpr CodeRow<TTipoNavegacao> kTipoNavegacao[] = {
    {"0", tnInterior},
    {"1", tnCabotagem},
};

constexpr CodeRow<TIndicador> kIndicador[] = {
    {"1", tiSim},
    {"0", tiNao},
};

constexpr CodeRow<TpcnUnidTransp> kUnidTransp[] = {
    {"1", utRodoTracao}, {"2", utRodoReboque}, {"3", utNavio},  {"4", utBalsa},
    {"5", utAeronave},   {"6", utVagao},       {"7", utOutros},
};

constexpr CodeRow<TpcnUnidCarga> kUnidCarga[] = {
    {"1", ucContainer},
    {"2", ucULD},
    {"3", ucPallet},
    {"4", ucOutros},
};

constexpr CodeRow<TpcnRegTrib> kRegTrib[] = {
    {"0", RTRegimeNormal},
    {"1", RTSimplesNacional},
    {"3", RTRegimeNormal},
};

constexpr CodeRow<TpcnindRatISSQN> kIndRatISSQN[] = {
    {"S", irSim},
    {"N", irNao},
};

constexpr CodeRow<TpcnindRegra> kIndRegra[] = {
    {"A", irArredondamento},
    {"T", irTruncamento},
};

constexpr CodeRow<TpcnCodigoMP> kCodigoMP[] = {
    {"01", mpDinheiro},       {"02", mpCheque},       {"03", mpCartaodeCredito},
    {"04", mpCartaodeDebito}, {"05", mpCreditoLoja},  {"10", mpValeAlimentacao},
    {"11", mpValeRefeicao},   {"12", mpValePresente}, {"13", mpValeCombustivel},
    {"99", mpOutros},
};

constexpr CodeRow<TpcnCodigoMP> kCodigoMPDescricao[] = {
    {"Dinheiro", mpDinheiro},
    {"Cheque", mpCheque},
    {"Cartão de Crédito", mpCartaodeCredito},
    {"Cartão de Débito", mpCartaodeDebito},
    {"Crédito Loja", mpCreditoLoja},
    {"Vale Alimentação", mpValeAlimentacao},
    {"Vale Refeição", mpValeRefeicao},
    {"Vale Presente", mpValePresente},
    {"Vale Combustível", mpValeCombustivel},
    {"Outros", mpOutros},
};

}  // namespace

std::string TipoRodadoToStr(TpcteTipoRodado value) {
  return std::string(ValorEnumParaTexto(value, kTipoRodado));
}
CodeReading<TpcteTipoRodado> StrToTipoRodado(std::string_view text) {
  return TextoParaValorEnum(text, kTipoRodado);
}

std::string TipoCarroceriaToStr(TpcteTipoCarroceria value) {
  return std::string(ValorEnumParaTexto(value, kTipoCarroceria));
}
CodeReading<TpcteTipoCarroceria> StrToTipoCarroceria(std::string_view text) {
  return TextoParaValorEnum(text, kTipoCarroceria);
}

std::string ModeloNFToStr(TpcteModeloNF value) {
  return std::string(ValorEnumParaTexto(value, kModeloNF));
}
CodeReading<TpcteModeloNF> StrToModeloNF(std::string_view text) {
  return TextoParaValorEnum(text, kModeloNF);
}

std::string PropToStr(TpcteProp value) {
  return std::string(ValorEnumParaTexto(value, kProp));
}
CodeReading<TpcteProp> StrToProp(std::string_view text) {
  return TextoParaValorEnum(text, kProp);
}

std::string UnidMedToStr(TUnidMed value) {
  return std::string(ValorEnumParaTexto(value, kUnidMed));
}
CodeReading<TUnidMed> StrToUnidMed(std::string_view text) {
  return TextoParaValorEnum(text, kUnidMed);
}

std::string ModalToStr(TpcteModal value) {
  return std::string(ValorEnumParaTexto(value, kModal));
}
CodeReading<TpcteModal> StrToModal(std::string_view text) {
  return TextoParaValorEnum(text, kModal);
}

std::string TipoNavegacaoToStr(TTipoNavegacao value) {
  return std::string(ValorEnumParaTexto(value, kTipoNavegacao));
}
CodeReading<TTipoNavegacao> StrToTipoNavegacao(std::string_view text) {
  return TextoParaValorEnum(text, kTipoNavegacao);
}

std::string IndicadorToStr(TIndicador value) {
  return std::string(ValorEnumParaTexto(value, kIndicador));
}
CodeReading<TIndicador> StrToIndicador(std::string_view text) {
  return TextoParaValorEnum(text, kIndicador);
}

std::string UnidTranspToStr(TpcnUnidTransp value) {
  return std::string(ValorEnumParaTexto(value, kUnidTransp));
}
CodeReading<TpcnUnidTransp> StrToUnidTransp(std::string_view text) {
  return TextoParaValorEnum(text, kUnidTransp);
}

std::string UnidCargaToStr(TpcnUnidCarga value) {
  return std::string(ValorEnumParaTexto(value, kUnidCarga));
}
CodeReading<TpcnUnidCarga> StrToUnidCarga(std::string_view text) {
  return TextoParaValorEnum(text, kUnidCarga);
}

std::string RegTribToStr(TpcnRegTrib value) {
  return std::string(ValorEnumParaTexto(value, kRegTrib));
}
CodeReading<TpcnRegTrib> StrToRegTrib(std::string_view text) {
  return TextoParaValorEnum(text, kRegTrib);
}

std::string indRatISSQNToStr(TpcnindRatISSQN value) {
  return std::string(ValorEnumParaTexto(value, kIndRatISSQN));
}
CodeReading<TpcnindRatISSQN> StrToindRatISSQN(std::string_view text) {
  return TextoParaValorEnum(text, kIndRatISSQN);
}

std::string indRegraToStr(TpcnindRegra value) {
  return std::string(ValorEnumParaTexto(value, kIndRegra));
}
CodeReading<TpcnindRegra> StrToindRegra(std::string_view text) {
  return TextoParaValorEnum(text, kIndRegra);
}

std::string CodigoMPToStr(TpcnCodigoMP value) {
  return std::string(ValorEnumParaTexto(value, kCodigoMP));
}
CodeReading<TpcnCodigoMP> StrToCodigoMP(std::string_view text) {
  return TextoParaValorEnum(text, kCodigoMP);
}

std::string CodigoMPToDescricao(TpcnCodigoMP value) {
  return std::string(ValorEnumParaTexto(value, kCodigoMPDescricao));
}

}  // namespace fiscal
