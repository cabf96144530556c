#pragma once
// Codes of the document identification and party groups, with their converters, and the option
// enumerations of the writers and prints. Reading is case-insensitive; a text that matches no code
// answers the table's first value with ok = false; a value without a code writes as "".

#include <string>
#include <string_view>

#include "fiscal/base/code_table.h"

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
