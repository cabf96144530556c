#include "fiscal/base/codes/codes_item.h"

#include <charconv>
#include <cstddef>

namespace fiscal {
namespace {

constexpr CodeRow<TpcnIndEscala> kIndEscala[] = {
    {"S", ieRelevante},
    {"N", ieNaoRelevante},
    {"", ieNenhum},
};

constexpr CodeRow<TpcnTipoViaTransp> kTipoViaTransp[] = {
    {"1", tvMaritima},      {"2", tvFluvial},
    {"3", tvLacustre},      {"4", tvAerea},
    {"5", tvPostal},        {"6", tvFerroviaria},
    {"7", tvRodoviaria},    {"8", tvConduto},
    {"9", tvMeiosProprios}, {"10", tvEntradaSaidaFicta},
    {"11", tvCourier},      {"12", tvHandcarry},
};

constexpr CodeRow<TpcnTipoIntermedio> kTipoIntermedio[] = {
    {"1", tiContaPropria},
    {"2", tiContaOrdem},
    {"3", tiEncomenda},
};

constexpr CodeRow<TpcnTipoOperacao> kTipoOperacao[] = {
    {"1", toVendaConcessionaria},
    {"2", toFaturamentoDireto},
    {"3", toVendaDireta},
    {"0", toOutros},
};

constexpr CodeRow<TpcnTipoOperacao> kTipoOperacaoDescricao[] = {
    {"1-VENDA CONCESSIONÁRIA", toVendaConcessionaria},
    {"2-FAT. DIRETO CONS. FINAL", toFaturamentoDireto},
    {"3-VENDA DIRETA", toVendaDireta},
    {"0-OUTROS", toOutros},
};

constexpr CodeRow<TpcnCondicaoVeiculo> kCondicaoVeiculo[] = {
    {"1", cvAcabado},
    {"2", cvInacabado},
    {"3", cvSemiAcabado},
};

constexpr CodeRow<TpcnCondicaoVeiculo> kCondicaoVeiculoDescricao[] = {
    {"1-ACABADO", cvAcabado},
    {"2-INACABADO", cvInacabado},
    {"3-SEMI-ACABADO", cvSemiAcabado},
};

constexpr CodeRow<TpcnTipoArma> kTipoArma[] = {
    {"0", taUsoPermitido},
    {"1", taUsoRestrito},
};

constexpr CodeRow<TpcnTipoArma> kTipoArmaDescricao[] = {
    {"0-USO PERMITIDO", taUsoPermitido},
    {"1-USO RESTRITO", taUsoRestrito},
};

constexpr CodeRow<int> kRestricaoVeiculoDescricao[] = {
    {"0-NÃO HÁ", 0},
    {"1-ALIENAÇÃO FIDUCIÁRIA", 1},
    {"2-RESERVA DE DOMICÍLIO", 2},
    {"3-RESERVA DE DOMÍNIO", 3},
    {"4-PENHOR DE VEÍCULOS", 4},
    {"9-OUTRAS", 9},
};

constexpr CodeRow<int> kCorVeiculoDescricao[] = {
    {"01-AMARELO", 1}, {"02-AZUL", 2},    {"03-BEGE", 3},      {"04-BRANCA", 4},
    {"05-CINZA", 5},   {"06-DOURADA", 6}, {"07-GRENÁ", 7},     {"08-LARANJA", 8},
    {"09-MARROM", 9},  {"10-PRATA", 10},  {"11-PRETA", 11},    {"12-ROSA", 12},
    {"13-ROXA", 13},   {"14-VERDE", 14},  {"15-VERMELHA", 15}, {"16-FANTASIA", 16},
};

constexpr CodeRow<int> kEspecieVeiculoDescricao[] = {
    {"01-PASSAGEIRO", 1}, {"02-CARGA", 2},    {"03-MISTO", 3},   {"04-CORRIDA", 4},
    {"05-TRAÇÃO", 5},     {"06-ESPECIAL", 6}, {"07-COLEÇÃO", 7},
};

constexpr CodeRow<int> kTipoVeiculoDescricao[] = {
    {"01-BICICLETA", 1},
    {"02-CICLOMOTOR", 2},
    {"03-MOTONETA", 3},
    {"04-MOTOCICLETA", 4},
    {"05-TRICICLO", 5},
    {"06-AUTOMÓVEL", 6},
    {"07-MICROONIBUS", 7},
    {"08-ONIBUS", 8},
    {"09-BONDE", 9},
    {"10-REBOQUE", 10},
    {"11-SEMI-REBOQUE", 11},
    {"12-CHARRETE", 12},
    {"13-CAMIONETA", 13},
    {"14-CAMINHÃO", 14},
    {"15-CARROÇA", 15},
    {"16-CARRO DE MÃO", 16},
    {"17-CAMINHÃO TRATOR", 17},
    {"18-TRATOR DE RODAS", 18},
    {"19-TRATOR DE ESTEIRAS", 19},
    {"20-TRATOR MISTO", 20},
    {"21-QUADRICICLO", 21},
    {"22-CHASSI/PLATAFORMA", 22},
    {"23-CAMINHONETE", 23},
    {"24-SIDE-CAR", 24},
    {"25-UTILITÁRIO", 25},
    {"26-MOTOR-CASA", 26},
};

constexpr CodeRow<int> kCombustivelVeiculoDescricao[] = {
    {"01-ÁLCOOL", 1},
    {"02-GASOLINA", 2},
    {"03-DIESEL", 3},
    {"04-GASOGÊNIO", 4},
    {"05-GÁS METANO", 5},
    {"06-ELETRICO/F INTERNA", 6},
    {"07-ELETRICO/F EXTERNA", 7},
    {"08-GASOLINA/GNC", 8},
    {"09-ÁLCOOL/GNC", 9},
    {"10-DIESEL / GNC", 10},
    {"11-VIDE CAMPO OBSERVAÇÃO", 11},
    {"12-ÁLCOOL/GNV", 12},
    {"13-GASOLINA/GNV", 13},
    {"14-DIESEL/GNV", 14},
    {"15-GÁS NATURAL VEICULAR", 15},
    {"16-ÁLCOOL/GASOLINA", 16},
    {"17-GASOLINA/ÁLCOOL/GNV", 17},
    {"18-GASOLINA/ELÉTRICO", 18},
};

constexpr CodeRow<TpcnModalidadeFrete> kModalidadeFrete[] = {
    {"0", mfContaEmitente},    {"1", mfContaDestinatario},   {"2", mfContaTerceiros},
    {"3", mfProprioRemetente}, {"4", mfProprioDestinatario}, {"9", mfSemFrete},
};

constexpr CodeRow<TpcnModalidadeFrete> kModalidadeFreteDescricaoAte310[] = {
    {"0 - EMITENTE", mfContaEmitente},        {"1 - DEST/REM", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},      {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete},
};

constexpr CodeRow<TpcnModalidadeFrete> kModalidadeFreteDescricao400[] = {
    {"0 - REMETENTE", mfContaEmitente},       {"1 - DESTINATARIO", mfContaDestinatario},
    {"2 - TERCEIROS", mfContaTerceiros},      {"3 - PROP/REMT", mfProprioRemetente},
    {"4 - PROP/DEST", mfProprioDestinatario}, {"9 - SEM FRETE", mfSemFrete},
};

constexpr CodeRow<TpcnFormaPagamento> kFormaPagamento[] = {
    {"01", fpDinheiro},           {"02", fpCheque},         {"03", fpCartaoCredito},
    {"04", fpCartaoDebito},       {"05", fpCreditoLoja},    {"10", fpValeAlimentacao},
    {"11", fpValeRefeicao},       {"12", fpValePresente},   {"13", fpValeCombustivel},
    {"14", fpDuplicataMercantil}, {"15", fpBoletoBancario}, {"17", fpPIX},
    {"20", fpPIXEstatico},        {"90", fpSemPagamento},   {"99", fpOutro},
};

constexpr CodeRow<TpcnFormaPagamento> kFormaPagamentoDescricao[] = {
    {"Dinheiro", fpDinheiro},
    {"Cheque", fpCheque},
    {"Cartão de Crédito", fpCartaoCredito},
    {"Cartão de Débito", fpCartaoDebito},
    {"Crédito Loja", fpCreditoLoja},
    {"Vale Alimentação", fpValeAlimentacao},
    {"Vale Refeição", fpValeRefeicao},
    {"Vale Presente", fpValePresente},
    {"Vale Combustível", fpValeCombustivel},
    {"Duplicata Mercantil", fpDuplicataMercantil},
    {"Boleto Bancário", fpBoletoBancario},
    {"PIX", fpPIX},
    {"PIX Estático", fpPIXEstatico},
    {"Sem Pagamento", fpSemPagamento},
    {"Outro", fpOutro},
};

constexpr CodeRow<TpcnBandeiraCartao> kBandeiraCartao[] = {
    {"01", bcVisa},       {"02", bcMasterCard}, {"03", bcAmericanExpress}, {"04", bcSorocred},
    {"05", bcDinersClub}, {"06", bcElo},        {"07", bcHipercard},       {"08", bcAura},
    {"09", bcCabal},      {"99", bcOutros},
};

constexpr CodeRow<TpcnBandeiraCartao> kBandeiraCartaoDescricao[] = {
    {"Visa", bcVisa},
    {"MasterCard", bcMasterCard},
    {"AmericanExpress", bcAmericanExpress},
    {"Sorocred", bcSorocred},
    {"Diners Club", bcDinersClub},
    {"Elo", bcElo},
    {"Hipercard", bcHipercard},
    {"Aura", bcAura},
    {"Cabal", bcCabal},
    {"Outros", bcOutros},
};

constexpr CodeRow<TtpIntegra> kTpIntegra[] = {
    {"", tiNaoInformado},
    {"1", tiPagIntegrado},
    {"2", tiPagNaoIntegrado},
};

constexpr CodeRow<TpcnECFModRef> kECFModRef[] = {
    {"", ECFModRefVazio},
    {"2B", ECFModRef2B},
    {"2C", ECFModRef2C},
    {"2D", ECFModRef2D},
};

constexpr CodeRow<TpcnIndicadorProcesso> kIndicadorProcesso[] = {
    {"0", ipSEFAZ},    {"1", ipJusticaFederal}, {"2", ipJusticaEstadual},
    {"3", ipSecexRFB}, {"9", ipOutros},
};

constexpr CodeRow<TpcnIndicadorProcesso> kIndicadorProcessoDescricao[] = {
    {"SEFAZ", ipSEFAZ},
    {"JUSTIÇA FEDERAL", ipJusticaFederal},
    {"JUSTIÇA ESTADUAL", ipJusticaEstadual},
    {"SECEX / RFB", ipSecexRFB},
    {"OUTROS", ipOutros},
};

// A code text read as an integer, as the registry codes are stored: optional leading blanks, an
// optional sign, then digits to the end; anything else (or an overflow) is 0.
int codeAsInteger(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ')
    ++start;
  if (start < text.size() && text[start] == '+') ++start;
  int number = 0;
  const char* first = text.data() + start;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last || first == last) return 0;
  return number;
}

template <std::size_t N>
std::string describedOrUndefined(int code, const CodeRow<int> (&rows)[N], std::string_view given,
                                 std::string_view undefined) {
  const std::string_view description = ValorEnumParaTexto(code, rows);
  if (!description.empty()) return std::string(description);
  std::string text(given);
  text += undefined;
  return text;
}

}  // namespace

std::string IndEscalaToStr(TpcnIndEscala value) {
  return std::string(ValorEnumParaTexto(value, kIndEscala));
}
CodeReading<TpcnIndEscala> StrToIndEscala(std::string_view text) {
  return TextoParaValorEnum(text, kIndEscala);
}

std::string TipoViaTranspToStr(TpcnTipoViaTransp value) {
  return std::string(ValorEnumParaTexto(value, kTipoViaTransp));
}
CodeReading<TpcnTipoViaTransp> StrToTipoViaTransp(std::string_view text) {
  return TextoParaValorEnum(text, kTipoViaTransp);
}

std::string TipoIntermedioToStr(TpcnTipoIntermedio value) {
  return std::string(ValorEnumParaTexto(value, kTipoIntermedio));
}
CodeReading<TpcnTipoIntermedio> StrToTipoIntermedio(std::string_view text) {
  return TextoParaValorEnum(text, kTipoIntermedio);
}

std::string TipoOperacaoToStr(TpcnTipoOperacao value) {
  return std::string(ValorEnumParaTexto(value, kTipoOperacao));
}
CodeReading<TpcnTipoOperacao> StrToTipoOperacao(std::string_view text) {
  return TextoParaValorEnum(text, kTipoOperacao);
}
std::string TipoOperacaoToDescricao(TpcnTipoOperacao value) {
  return std::string(ValorEnumParaTexto(value, kTipoOperacaoDescricao));
}

std::string CondicaoVeiculoToStr(TpcnCondicaoVeiculo value) {
  return std::string(ValorEnumParaTexto(value, kCondicaoVeiculo));
}
CodeReading<TpcnCondicaoVeiculo> StrToCondicaoVeiculo(std::string_view text) {
  return TextoParaValorEnum(text, kCondicaoVeiculo);
}
std::string CondicaoVeiculoToDescricao(TpcnCondicaoVeiculo value) {
  return std::string(ValorEnumParaTexto(value, kCondicaoVeiculoDescricao));
}

std::string TipoArmaToStr(TpcnTipoArma value) {
  return std::string(ValorEnumParaTexto(value, kTipoArma));
}
CodeReading<TpcnTipoArma> StrToTipoArma(std::string_view text) {
  return TextoParaValorEnum(text, kTipoArma);
}
std::string TipoArmaToDescricao(TpcnTipoArma value) {
  return std::string(ValorEnumParaTexto(value, kTipoArmaDescricao));
}

std::string RestricaoVeiculoToDescricao(int restriction) {
  return describedOrUndefined(restriction, kRestricaoVeiculoDescricao, std::to_string(restriction),
                              "NÃO DEFINIDO");
}

std::string CorVeiculoToDescricao(std::string_view colour) {
  return describedOrUndefined(codeAsInteger(colour), kCorVeiculoDescricao, colour, "NÃO DEFINIDA");
}

std::string VINVeiculoToDescricao(std::string_view condition) {
  if (condition == "R") return "R-REMARCADO";
  if (condition == "N") return "N-NORMAL";
  return "NÃO DEFINIDA";
}

std::string EspecieVeiculoToDescricao(int kind) {
  return describedOrUndefined(kind, kEspecieVeiculoDescricao, std::to_string(kind), "NÃO DEFINIDA");
}

std::string TipoVeiculoToDescricao(int type) {
  return describedOrUndefined(type, kTipoVeiculoDescricao, std::to_string(type), "NÃO DEFINIDO");
}

std::string CombustivelVeiculoToDescricao(std::string_view fuel) {
  return describedOrUndefined(codeAsInteger(fuel), kCombustivelVeiculoDescricao, fuel,
                              "NÃO DEFINIDO");
}

std::string ModalidadeFreteToStr(TpcnModalidadeFrete value) {
  return std::string(ValorEnumParaTexto(value, kModalidadeFrete));
}
CodeReading<TpcnModalidadeFrete> StrToModalidadeFrete(std::string_view text) {
  return TextoParaValorEnum(text, kModalidadeFrete);
}
std::string ModalidadeFreteToDescricao(TpcnModalidadeFrete value, TpcnVersaoDF version) {
  switch (version) {
    case ve200:
    case ve300:
    case ve310:
      return std::string(ValorEnumParaTexto(value, kModalidadeFreteDescricaoAte310));
    case ve400:
      return std::string(ValorEnumParaTexto(value, kModalidadeFreteDescricao400));
  }
  return {};
}

std::string FormaPagamentoToStr(TpcnFormaPagamento value) {
  return std::string(ValorEnumParaTexto(value, kFormaPagamento));
}
CodeReading<TpcnFormaPagamento> StrToFormaPagamento(std::string_view text) {
  return TextoParaValorEnum(text, kFormaPagamento);
}
std::string FormaPagamentoToDescricao(TpcnFormaPagamento value) {
  return std::string(ValorEnumParaTexto(value, kFormaPagamentoDescricao));
}

std::string BandeiraCartaoToStr(TpcnBandeiraCartao value) {
  return std::string(ValorEnumParaTexto(value, kBandeiraCartao));
}
CodeReading<TpcnBandeiraCartao> StrToBandeiraCartao(std::string_view text) {
  return TextoParaValorEnum(text, kBandeiraCartao);
}
std::string BandeiraCartaoToDescricao(TpcnBandeiraCartao value) {
  return std::string(ValorEnumParaTexto(value, kBandeiraCartaoDescricao));
}

std::string tpIntegraToStr(TtpIntegra value) {
  return std::string(ValorEnumParaTexto(value, kTpIntegra));
}
CodeReading<TtpIntegra> StrTotpIntegra(std::string_view text) {
  return TextoParaValorEnum(text, kTpIntegra);
}

std::string ECFModRefToStr(TpcnECFModRef value) {
  return std::string(ValorEnumParaTexto(value, kECFModRef));
}
CodeReading<TpcnECFModRef> StrToECFModRef(std::string_view text) {
  return TextoParaValorEnum(text, kECFModRef);
}

std::string IndicadorProcessoToStr(TpcnIndicadorProcesso value) {
  return std::string(ValorEnumParaTexto(value, kIndicadorProcesso));
}
CodeReading<TpcnIndicadorProcesso> StrToIndicadorProcesso(std::string_view text) {
  return TextoParaValorEnum(text, kIndicadorProcesso);
}
std::string IndicadorProcessoToDescricao(TpcnIndicadorProcesso value) {
  return std::string(ValorEnumParaTexto(value, kIndicadorProcessoDescricao));
}

}  // namespace fiscal
