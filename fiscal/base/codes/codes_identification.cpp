#include "fiscal/base/codes/codes_identification.h"

#include <cstddef>
#include <iterator>

namespace fiscal {
namespace {

constexpr CodeRow<TpcnTipoAmbiente> kTipoAmbiente[] = {
    {"1", taProducao},
    {"2", taHomologacao},
};

constexpr CodeRow<TpcnTipoEmissao> kTipoEmissao[] = {
    {"1", teNormal}, {"2", teContingencia}, {"3", teSCAN},  {"4", teDPEC},    {"5", teFSDA},
    {"6", teSVCAN},  {"7", teSVCRS},        {"8", teSVCSP}, {"9", teOffLine},
};

constexpr CodeRow<TpcnModeloDF> kModeloDF[] = {
    {"55", moNFe},
    {"65", moNFCe},
};

constexpr CodeRow<TpcnVersaoDF> kVersaoDF[] = {
    {"2.00", ve200},
    {"3.00", ve300},
    {"3.10", ve310},
    {"4.00", ve400},
};

constexpr CodeRow<TpcnVersaoQrCode> kVersaoQrCode[] = {
    {"0", veqr000},
    {"1", veqr100},
    {"2", veqr200},
};

constexpr CodeRow<TpcnTipoNFe> kTipoNFe[] = {
    {"0", tnEntrada},
    {"1", tnSaida},
};

constexpr CodeRow<TpcnFinalidadeNFe> kFinalidadeNFe[] = {
    {"1", fnNormal},
    {"2", fnComplementar},
    {"3", fnAjuste},
    {"4", fnDevolucao},
};

constexpr CodeRow<TpcnProcessoEmissao> kProcessoEmissao[] = {
    {"0", peAplicativoContribuinte},
    {"1", peAvulsaFisco},
    {"2", peAvulsaContribuinte},
    {"3", peContribuinteAplicativoFisco},
};

constexpr CodeRow<TpcnTipoImpressao> kTipoImpressao[] = {
    {"0", tiSemGeracao},   {"1", tiRetrato}, {"2", tiPaisagem},
    {"3", tiSimplificado}, {"4", tiNFCe},    {"5", tiMsgEletronica},
};

constexpr CodeRow<TpcnIndicadorPagamento> kIndicadorPagamento[] = {
    {"0", ipVista},
    {"1", ipPrazo},
    {"2", ipOutras},
    {"", ipNenhum},
};

constexpr CodeRow<TpcnDestinoOperacao> kDestinoOperacao[] = {
    {"1", doInterna},
    {"2", doInterestadual},
    {"3", doExterior},
};

constexpr CodeRow<TpcnConsumidorFinal> kConsumidorFinal[] = {
    {"0", cfNao},
    {"1", cfConsumidorFinal},
};

constexpr CodeRow<TpcnPresencaComprador> kPresencaComprador[] = {
    {"0", pcNao},
    {"1", pcPresencial},
    {"2", pcInternet},
    {"3", pcTeleatendimento},
    {"4", pcEntregaDomicilio},
    {"5", pcPresencialForaEstabelecimento},
    {"9", pcOutros},
};

constexpr CodeRow<TpcnindIEDest> kIndIEDest[] = {
    {"1", inContribuinte},
    {"2", inIsento},
    {"9", inNaoContribuinte},
};

constexpr CodeRow<TpcnCRT> kCRT[] = {
    {"", crtRegimeNormal},
    {"1", crtSimplesNacional},
    {"2", crtSimplesExcessoReceita},
    {"3", crtRegimeNormal},
};

}  // namespace

std::string TipoAmbienteToStr(TpcnTipoAmbiente value) {
  return std::string(ValorEnumParaTexto(value, kTipoAmbiente));
}
CodeReading<TpcnTipoAmbiente> StrToTipoAmbiente(std::string_view text) {
  return TextoParaValorEnum(text, kTipoAmbiente);
}

std::string TipoEmissaoToStr(TpcnTipoEmissao value) {
  return std::string(ValorEnumParaTexto(value, kTipoEmissao));
}
CodeReading<TpcnTipoEmissao> StrToTipoEmissao(std::string_view text) {
  return TextoParaValorEnum(text, kTipoEmissao);
}

std::string ModeloDFToStr(TpcnModeloDF value) {
  return std::string(ValorEnumParaTexto(value, kModeloDF));
}
CodeReading<TpcnModeloDF> StrToModeloDF(std::string_view text) {
  return TextoParaValorEnum(text, kModeloDF);
}
std::string ModeloDFToNome(TpcnModeloDF value) {
  return value == moNFCe ? "NFCe" : "NFe";
}

std::string VersaoDFToStr(TpcnVersaoDF value) {
  return std::string(ValorEnumParaTexto(value, kVersaoDF));
}

double VersaoDFToDbl(TpcnVersaoDF value) {
  constexpr double kNumbers[] = {2.0, 3.0, 3.1, 4.0};
  const auto index = static_cast<std::size_t>(value);
  return index < std::size(kNumbers) ? kNumbers[index] : 0;
}

CodeReading<TpcnVersaoDF> DblToVersaoDF(double version) {
  if (version < 3) return {ve200, true};
  if (version < 3.1) return {ve300, true};
  if (version < 4) return {ve310, true};
  return {ve400, true};
}

std::string VersaoQrCodeToStr(TpcnVersaoQrCode value) {
  return std::string(ValorEnumParaTexto(value, kVersaoQrCode));
}
double VersaoQrCodeToDbl(TpcnVersaoQrCode value) {
  if (value == veqr100) return 1;
  if (value == veqr200) return 2;
  return 0;
}

std::string TipoNFeToStr(TpcnTipoNFe value) {
  return std::string(ValorEnumParaTexto(value, kTipoNFe));
}
CodeReading<TpcnTipoNFe> StrToTipoNFe(std::string_view text) {
  return TextoParaValorEnum(text, kTipoNFe);
}

std::string FinalidadeNFeToStr(TpcnFinalidadeNFe value) {
  return std::string(ValorEnumParaTexto(value, kFinalidadeNFe));
}
CodeReading<TpcnFinalidadeNFe> StrToFinalidadeNFe(std::string_view text) {
  return TextoParaValorEnum(text, kFinalidadeNFe);
}

std::string ProcessoEmissaoToStr(TpcnProcessoEmissao value) {
  return std::string(ValorEnumParaTexto(value, kProcessoEmissao));
}
CodeReading<TpcnProcessoEmissao> StrToProcessoEmissao(std::string_view text) {
  return TextoParaValorEnum(text, kProcessoEmissao);
}

std::string TipoImpressaoToStr(TpcnTipoImpressao value) {
  return std::string(ValorEnumParaTexto(value, kTipoImpressao));
}
CodeReading<TpcnTipoImpressao> StrToTipoImpressao(std::string_view text) {
  return TextoParaValorEnum(text, kTipoImpressao);
}

std::string IndicadorPagamentoToStr(TpcnIndicadorPagamento value) {
  return std::string(ValorEnumParaTexto(value, kIndicadorPagamento));
}
CodeReading<TpcnIndicadorPagamento> StrToIndicadorPagamento(std::string_view text) {
  return TextoParaValorEnum(text, kIndicadorPagamento);
}

std::string DestinoOperacaoToStr(TpcnDestinoOperacao value) {
  return std::string(ValorEnumParaTexto(value, kDestinoOperacao));
}
CodeReading<TpcnDestinoOperacao> StrToDestinoOperacao(std::string_view text) {
  return TextoParaValorEnum(text, kDestinoOperacao);
}

std::string ConsumidorFinalToStr(TpcnConsumidorFinal value) {
  return std::string(ValorEnumParaTexto(value, kConsumidorFinal));
}
CodeReading<TpcnConsumidorFinal> StrToConsumidorFinal(std::string_view text) {
  return TextoParaValorEnum(text, kConsumidorFinal);
}

std::string PresencaCompradorToStr(TpcnPresencaComprador value) {
  return std::string(ValorEnumParaTexto(value, kPresencaComprador));
}
CodeReading<TpcnPresencaComprador> StrToPresencaComprador(std::string_view text) {
  return TextoParaValorEnum(text, kPresencaComprador);
}

std::string indIEDestToStr(TpcnindIEDest value) {
  return std::string(ValorEnumParaTexto(value, kIndIEDest));
}
CodeReading<TpcnindIEDest> StrToindIEDest(std::string_view text) {
  return TextoParaValorEnum(text, kIndIEDest);
}

std::string CRTToStr(TpcnCRT value) {
  return std::string(ValorEnumParaTexto(value, kCRT));
}
CodeReading<TpcnCRT> StrToCRT(std::string_view text) {
  return TextoParaValorEnum(text, kCRT);
}

}  // namespace fiscal
