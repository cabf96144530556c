#pragma once
// Codes of an item's tax groups (ICMS, ICMS of the Simples Nacional, IPI, PIS, COFINS, ISSQN) and
// of its total indicator. Reading is case-insensitive; a text that matches no code answers the
// table's first value with ok = false; a value without a code writes as "".

#include <string>
#include <string_view>

#include "fiscal/base/codes/code_table.h"

namespace fiscal {

enum TpcnOrigemMercadoria {
  oeNacional,
  oeEstrangeiraImportacaoDireta,
  oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40,
  oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40,
  oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar,
  oeNacionalConteudoImportacaoSuperior70,
};

enum TpcnCSTIcms {
  cst00,
  cst10,
  cst20,
  cst30,
  cst40,
  cst41,
  cst45,
  cst50,
  cst51,
  cst60,
  cst70,
  cst80,
  cst81,
  cst90,
  cstPart10,
  cstPart90,
  cstRep41,
  cstVazio,
  cstICMSOutraUF,
  cstICMSSN,
  cstRep60,
  // ICMS charged once at the source on fuels (layout 4.00 since 2023).
  cst02,
  cst15,
  cst53,
  cst61,
};

enum TpcnCSOSNIcms {
  csosnVazio,
  csosn101,
  csosn102,
  csosn103,
  csosn201,
  csosn202,
  csosn203,
  csosn300,
  csosn400,
  csosn500,
  csosn900,
};

enum TpcnDeterminacaoBaseIcms {
  dbiMargemValorAgregado,
  dbiPauta,
  dbiPrecoTabelado,
  dbiValorOperacao,
  dbiNenhum,
};

enum TpcnDeterminacaoBaseIcmsST {
  dbisPrecoTabelado,
  dbisListaNegativa,
  dbisListaPositiva,
  dbisListaNeutra,
  dbisMargemValorAgregado,
  dbisPauta,
};

enum TpcnMotivoDesoneracaoICMS {
  mdiTaxi,
  mdiDeficienteFisico,
  mdiProdutorAgropecuario,
  mdiFrotistaLocadora,
  mdiDiplomaticoConsular,
  mdiAmazoniaLivreComercio,
  mdiSuframa,
  mdiVendaOrgaosPublicos,
  mdiOutros,
  mdiDeficienteCondutor,
  mdiDeficienteNaoCondutor,
  mdiOrgaoFomento,
  mdiOlimpiadaRio2016,
  mdiSolicitadoFisco,
};

enum TpcnCstIpi {
  ipi00,
  ipi49,
  ipi50,
  ipi99,
  ipi01,
  ipi02,
  ipi03,
  ipi04,
  ipi05,
  ipi51,
  ipi52,
  ipi53,
  ipi54,
  ipi55,
};

enum TpcnCstPis {
  pis01,
  pis02,
  pis03,
  pis04,
  pis05,
  pis06,
  pis07,
  pis08,
  pis09,
  pis49,
  pis50,
  pis51,
  pis52,
  pis53,
  pis54,
  pis55,
  pis56,
  pis60,
  pis61,
  pis62,
  pis63,
  pis64,
  pis65,
  pis66,
  pis67,
  pis70,
  pis71,
  pis72,
  pis73,
  pis74,
  pis75,
  pis98,
  pis99,
};

enum TpcnCstCofins {
  cof01,
  cof02,
  cof03,
  cof04,
  cof05,
  cof06,
  cof07,
  cof08,
  cof09,
  cof49,
  cof50,
  cof51,
  cof52,
  cof53,
  cof54,
  cof55,
  cof56,
  cof60,
  cof61,
  cof62,
  cof63,
  cof64,
  cof65,
  cof66,
  cof67,
  cof70,
  cof71,
  cof72,
  cof73,
  cof74,
  cof75,
  cof98,
  cof99,
};

enum TpcnISSQNcSitTrib {
  ISSQNcSitTribVazio,
  ISSQNcSitTribNORMAL,
  ISSQNcSitTribRETIDA,
  ISSQNcSitTribSUBSTITUTA,
  ISSQNcSitTribISENTA,
};

enum TpcnindISS {
  iiExigivel,
  iiNaoIncidencia,
  iiIsencao,
  iiExportacao,
  iiImunidade,
  iiExigSuspDecisaoJudicial,
  iiExigSuspProcessoAdm,
};

enum TpcnindIncentivo { iiSim, iiNao };

enum TpcnRegTribISSQN {
  RTISSMicroempresaMunicipal,
  RTISSEstimativa,
  RTISSSociedadeProfissionais,
  RTISSCooperativa,
  RTISSMEI,
  RTISSMEEPP,
  RTISSNenhum,
};

enum TpcnIndicadorTotal { itSomaTotalNFe, itNaoSomaTotalNFe };

// Converters. ToStr gives the code text; StrTo reads a code text (see the file comment).

std::string OrigemMercadoriaToStr(TpcnOrigemMercadoria value);
CodeReading<TpcnOrigemMercadoria> StrToOrigemMercadoria(std::string_view text);

// Writing and reading use different tables: cstICMSOutraUF, cstPart10, cstPart90, cstRep41 and
// cstRep60 write the plain code they share with another value ("90", "10", "90", "41", "60") and
// are read only from "91", "10part", "90part", "41rep" and "60rep". cst45 and cstVazio write "".
std::string CSTIcmsToStr(TpcnCSTIcms value);
CodeReading<TpcnCSTIcms> StrToCSTIcms(std::string_view text);
// Suffix of the layout identifier of the item's ICMS group ("02" for cst00, "10a" for cstPart10);
// "" for cst45, cstVazio, cstICMSOutraUF and cstICMSSN.
std::string CSTIcmsToIdGrupo(TpcnCSTIcms value);

// csosnVazio writes "0" but is read only from the empty text.
std::string CSOSNIcmsToStr(TpcnCSOSNIcms value);
CodeReading<TpcnCSOSNIcms> StrToCSOSNIcms(std::string_view text);
// Suffix of the group element after "ICMSSN" ("102" for csosn102, 103, 300 and 400); "" for
// csosnVazio.
std::string CSOSNIcmsToTagGrupo(TpcnCSOSNIcms value);
// Suffix of the layout identifier after "N" ("10c" to "10h"); "" for csosnVazio.
std::string CSOSNIcmsToIdGrupo(TpcnCSOSNIcms value);

std::string DeterminacaoBaseIcmsToStr(TpcnDeterminacaoBaseIcms value);
CodeReading<TpcnDeterminacaoBaseIcms> StrToDeterminacaoBaseIcms(std::string_view text);

std::string DeterminacaoBaseIcmsSTToStr(TpcnDeterminacaoBaseIcmsST value);
CodeReading<TpcnDeterminacaoBaseIcmsST> StrToDeterminacaoBaseIcmsST(std::string_view text);

std::string MotivoDesoneracaoICMSToStr(TpcnMotivoDesoneracaoICMS value);
CodeReading<TpcnMotivoDesoneracaoICMS> StrToMotivoDesoneracaoICMS(std::string_view text);

std::string CstIpiToStr(TpcnCstIpi value);
CodeReading<TpcnCstIpi> StrToCstIpi(std::string_view text);

std::string CstPisToStr(TpcnCstPis value);
CodeReading<TpcnCstPis> StrToCstPis(std::string_view text);

std::string CstCofinsToStr(TpcnCstCofins value);
CodeReading<TpcnCstCofins> StrToCstCofins(std::string_view text);

std::string ISSQNcSitTribToStr(TpcnISSQNcSitTrib value);
CodeReading<TpcnISSQNcSitTrib> StrToISSQNcSitTrib(std::string_view text);

std::string indISSToStr(TpcnindISS value);
CodeReading<TpcnindISS> StrToindISS(std::string_view text);

std::string indIncentivoToStr(TpcnindIncentivo value);
CodeReading<TpcnindIncentivo> StrToindIncentivo(std::string_view text);

// The first row is RTISSNenhum ("0"): a miss reads as RTISSNenhum.
std::string RegTribISSQNToStr(TpcnRegTribISSQN value);
CodeReading<TpcnRegTribISSQN> StrToRegTribISSQN(std::string_view text);

// The first row is itNaoSomaTotalNFe ("0"): a miss reads as itNaoSomaTotalNFe.
std::string IndicadorTotalToStr(TpcnIndicadorTotal value);
CodeReading<TpcnIndicadorTotal> StrToIndicadorTotal(std::string_view text);

}  // namespace fiscal
