#pragma once
// Codes of the document identification and party groups, with their converters, and the option
// enumerations of the writers and prints. Reading is case-insensitive; a text that matches no code
// answers the table's first value with ok = false; a value without a code writes as "".

#include <string>
#include <string_view>

#include "fiscal/base/codes/code_table.h"

namespace fiscal {

enum TpcnTipoAmbiente { taProducao, taHomologacao };

enum TpcnTipoEmissao {
  teNormal,
  teContingencia,
  teSCAN,
  teDPEC,
  teFSDA,
  teSVCAN,
  teSVCRS,
  teSVCSP,
  teOffLine,
};

enum TpcnModeloDF { moNFe, moNFCe };

enum TpcnVersaoDF { ve200, ve300, ve310, ve400 };

enum TpcnVersaoQrCode { veqr000, veqr100, veqr200 };

enum TpcnTipoNFe { tnEntrada, tnSaida };

enum TpcnFinalidadeNFe { fnNormal, fnComplementar, fnAjuste, fnDevolucao };

enum TpcnProcessoEmissao {
  peAplicativoContribuinte,
  peAvulsaFisco,
  peAvulsaContribuinte,
  peContribuinteAplicativoFisco,
};

enum TpcnTipoImpressao {
  tiSemGeracao,
  tiRetrato,
  tiPaisagem,
  tiSimplificado,
  tiNFCe,
  tiMsgEletronica,
};

enum TpcnIndicadorPagamento { ipVista, ipPrazo, ipOutras, ipNenhum };

enum TpcnDestinoOperacao { doInterna, doInterestadual, doExterior };

enum TpcnConsumidorFinal { cfNao, cfConsumidorFinal };

enum TpcnPresencaComprador {
  pcNao,
  pcPresencial,
  pcInternet,
  pcTeleatendimento,
  pcEntregaDomicilio,
  pcPresencialForaEstabelecimento,
  pcOutros,
};

enum TpcnindIEDest { inContribuinte, inIsento, inNaoContribuinte };

enum TpcnCRT { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal };

// Converters. ToStr gives the code text; StrTo reads a code text (see the file comment).

std::string TipoAmbienteToStr(TpcnTipoAmbiente value);
CodeReading<TpcnTipoAmbiente> StrToTipoAmbiente(std::string_view text);

std::string TipoEmissaoToStr(TpcnTipoEmissao value);
CodeReading<TpcnTipoEmissao> StrToTipoEmissao(std::string_view text);

std::string ModeloDFToStr(TpcnModeloDF value);
CodeReading<TpcnModeloDF> StrToModeloDF(std::string_view text);
// "NFCe" for moNFCe, "NFe" for every other value.
std::string ModeloDFToNome(TpcnModeloDF value);

// "2.00", "3.00", "3.10", "4.00". There is no text reader: versions are read as numbers.
std::string VersaoDFToStr(TpcnVersaoDF value);
// 2.0, 3.0, 3.1, 4.0; 0 for a value outside the enumeration.
double VersaoDFToDbl(TpcnVersaoDF value);
// Below 3 ve200, below 3.1 ve300, below 4 ve310, else ve400; ok is always true.
CodeReading<TpcnVersaoDF> DblToVersaoDF(double version);

std::string VersaoQrCodeToStr(TpcnVersaoQrCode value);
// 1 for veqr100, 2 for veqr200, 0 otherwise.
double VersaoQrCodeToDbl(TpcnVersaoQrCode value);

std::string TipoNFeToStr(TpcnTipoNFe value);
CodeReading<TpcnTipoNFe> StrToTipoNFe(std::string_view text);

std::string FinalidadeNFeToStr(TpcnFinalidadeNFe value);
CodeReading<TpcnFinalidadeNFe> StrToFinalidadeNFe(std::string_view text);

std::string ProcessoEmissaoToStr(TpcnProcessoEmissao value);
CodeReading<TpcnProcessoEmissao> StrToProcessoEmissao(std::string_view text);

std::string TipoImpressaoToStr(TpcnTipoImpressao value);
CodeReading<TpcnTipoImpressao> StrToTipoImpressao(std::string_view text);

// ipNenhum is the empty code: an absent field reads as ipNenhum with ok = true.
std::string IndicadorPagamentoToStr(TpcnIndicadorPagamento value);
CodeReading<TpcnIndicadorPagamento> StrToIndicadorPagamento(std::string_view text);

std::string DestinoOperacaoToStr(TpcnDestinoOperacao value);
CodeReading<TpcnDestinoOperacao> StrToDestinoOperacao(std::string_view text);

std::string ConsumidorFinalToStr(TpcnConsumidorFinal value);
CodeReading<TpcnConsumidorFinal> StrToConsumidorFinal(std::string_view text);

std::string PresencaCompradorToStr(TpcnPresencaComprador value);
CodeReading<TpcnPresencaComprador> StrToPresencaComprador(std::string_view text);

std::string indIEDestToStr(TpcnindIEDest value);
CodeReading<TpcnindIEDest> StrToindIEDest(std::string_view text);

// crtRegimeNormal writes "3" and is read from "3" and from the empty text; a miss also gives
// crtRegimeNormal (with ok = false).
std::string CRTToStr(TpcnCRT value);
CodeReading<TpcnCRT> StrToCRT(std::string_view text);

// Option enumerations without code texts.

// Whether the decimal-places settings of the prints give a number of decimals or a mask.
enum TDetFormato { tdetInteger, tdetMascara };

// Format of the generator's file saving.
enum TpcnFormatoGravacao { fgXML, fgTXT };

// When the writer puts the signature element into the document.
enum TpcnTagAssinatura { taSempre, taNunca, taSomenteSeAssinada, taSomenteParaNaoAssinada };

// Base of the tax percentage shown on the DANFE.
enum TpcnPercentualTributos { ptValorProdutos, ptValorNF, ptPersonalizado };

// Where the DANFE receipt stub is printed.
enum TPosRecibo { prCabecalho, prRodape, prEsquerda };

// Paper size of the transport-document print.
enum TpcnTamanhoPapel { tpA4, tpA4_2vias, tpA5 };

// ISS withheld indicator of an item's ISSQN group.
enum TpcnindISSRet { iirSim, iirNao };

// Which unit, quantity and value the DANFE prints.
enum TImprimirUnidQtdeValor { iuComercial, iuTributavel, iuComercialETributavel };

// In which environments the writer forces the tag of rejection 938 into the XML.
enum TForcarGeracaoTag { fgtNunca, fgtSomenteProducao, fgtSomenteHomologacao, fgtSempre };

}  // namespace fiscal
