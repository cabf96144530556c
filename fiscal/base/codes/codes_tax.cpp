#include "fiscal/base/codes/codes_tax.h"

namespace fiscal {
namespace {

constexpr CodeRow<TpcnOrigemMercadoria> kOrigemMercadoria[] = {
    {"0", oeNacional},
    {"1", oeEstrangeiraImportacaoDireta},
    {"2", oeEstrangeiraAdquiridaBrasil},
    {"3", oeNacionalConteudoImportacaoSuperior40},
    {"4", oeNacionalProcessosBasicos},
    {"5", oeNacionalConteudoImportacaoInferiorIgual40},
    {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
    {"7", oeEstrangeiraAdquiridaBrasilSemSimilar},
    {"8", oeNacionalConteudoImportacaoSuperior70},
};

constexpr CodeRow<TpcnCSTIcms> kCSTIcmsWriting[] = {
    {"", cstVazio},    {"00", cst00},     {"10", cst10},          {"20", cst20},
    {"30", cst30},     {"40", cst40},     {"41", cst41},          {"50", cst50},
    {"51", cst51},     {"60", cst60},     {"70", cst70},          {"80", cst80},
    {"81", cst81},     {"90", cst90},     {"90", cstICMSOutraUF}, {"SN", cstICMSSN},
    {"10", cstPart10}, {"90", cstPart90}, {"41", cstRep41},       {"60", cstRep60},
    {"02", cst02},     {"15", cst15},     {"53", cst53},          {"61", cst61},
};

constexpr CodeRow<TpcnCSTIcms> kCSTIcmsReading[] = {
    {"00", cst00},         {"10", cst10},          {"20", cst20},       {"30", cst30},
    {"40", cst40},         {"41", cst41},          {"50", cst50},       {"51", cst51},
    {"60", cst60},         {"70", cst70},          {"80", cst80},       {"81", cst81},
    {"90", cst90},         {"91", cstICMSOutraUF}, {"SN", cstICMSSN},   {"10part", cstPart10},
    {"90part", cstPart90}, {"41rep", cstRep41},    {"60rep", cstRep60}, {"02", cst02},
    {"15", cst15},         {"53", cst53},          {"61", cst61},
};

constexpr CodeRow<TpcnCSTIcms> kCSTIcmsIdGrupo[] = {
    {"02", cst00},     {"03", cst10},     {"04", cst20},  {"05", cst30},      {"06", cst40},
    {"06", cst41},     {"06", cst50},     {"07", cst51},  {"08", cst60},      {"09", cst70},
    {"10", cst80},     {"11", cst81},     {"12", cst90},  {"10a", cstPart10}, {"10a", cstPart90},
    {"10b", cstRep41}, {"10b", cstRep60}, {"02a", cst02}, {"03a", cst15},     {"07a", cst53},
    {"08a", cst61},
};

constexpr CodeRow<TpcnCSOSNIcms> kCSOSNIcmsWriting[] = {
    {"0", csosnVazio}, {"101", csosn101}, {"102", csosn102}, {"103", csosn103},
    {"201", csosn201}, {"202", csosn202}, {"203", csosn203}, {"300", csosn300},
    {"400", csosn400}, {"500", csosn500}, {"900", csosn900},
};

constexpr CodeRow<TpcnCSOSNIcms> kCSOSNIcmsReading[] = {
    {"", csosnVazio},  {"101", csosn101}, {"102", csosn102}, {"103", csosn103},
    {"201", csosn201}, {"202", csosn202}, {"203", csosn203}, {"300", csosn300},
    {"400", csosn400}, {"500", csosn500}, {"900", csosn900},
};

constexpr CodeRow<TpcnCSOSNIcms> kCSOSNIcmsTagGrupo[] = {
    {"101", csosn101}, {"102", csosn102}, {"102", csosn103}, {"201", csosn201}, {"202", csosn202},
    {"202", csosn203}, {"102", csosn300}, {"102", csosn400}, {"500", csosn500}, {"900", csosn900},
};

constexpr CodeRow<TpcnCSOSNIcms> kCSOSNIcmsIdGrupo[] = {
    {"10c", csosn101}, {"10d", csosn102}, {"10d", csosn103}, {"10e", csosn201}, {"10f", csosn202},
    {"10f", csosn203}, {"10d", csosn300}, {"10d", csosn400}, {"10g", csosn500}, {"10h", csosn900},
};

constexpr CodeRow<TpcnDeterminacaoBaseIcms> kDeterminacaoBaseIcms[] = {
    {"0", dbiMargemValorAgregado}, {"1", dbiPauta}, {"2", dbiPrecoTabelado},
    {"3", dbiValorOperacao},       {"", dbiNenhum},
};

constexpr CodeRow<TpcnDeterminacaoBaseIcmsST> kDeterminacaoBaseIcmsST[] = {
    {"0", dbisPrecoTabelado}, {"1", dbisListaNegativa},       {"2", dbisListaPositiva},
    {"3", dbisListaNeutra},   {"4", dbisMargemValorAgregado}, {"5", dbisPauta},
};

constexpr CodeRow<TpcnMotivoDesoneracaoICMS> kMotivoDesoneracaoICMS[] = {
    {"1", mdiTaxi},
    {"2", mdiDeficienteFisico},
    {"3", mdiProdutorAgropecuario},
    {"4", mdiFrotistaLocadora},
    {"5", mdiDiplomaticoConsular},
    {"6", mdiAmazoniaLivreComercio},
    {"7", mdiSuframa},
    {"8", mdiVendaOrgaosPublicos},
    {"9", mdiOutros},
    {"10", mdiDeficienteCondutor},
    {"11", mdiDeficienteNaoCondutor},
    {"12", mdiOrgaoFomento},
    {"16", mdiOlimpiadaRio2016},
    {"90", mdiSolicitadoFisco},
};

constexpr CodeRow<TpcnCstIpi> kCstIpi[] = {
    {"00", ipi00}, {"49", ipi49}, {"50", ipi50}, {"99", ipi99}, {"01", ipi01},
    {"02", ipi02}, {"03", ipi03}, {"04", ipi04}, {"05", ipi05}, {"51", ipi51},
    {"52", ipi52}, {"53", ipi53}, {"54", ipi54}, {"55", ipi55},
};

constexpr CodeRow<TpcnCstPis> kCstPis[] = {
    {"01", pis01}, {"02", pis02}, {"03", pis03}, {"04", pis04}, {"05", pis05}, {"06", pis06},
    {"07", pis07}, {"08", pis08}, {"09", pis09}, {"49", pis49}, {"50", pis50}, {"51", pis51},
    {"52", pis52}, {"53", pis53}, {"54", pis54}, {"55", pis55}, {"56", pis56}, {"60", pis60},
    {"61", pis61}, {"62", pis62}, {"63", pis63}, {"64", pis64}, {"65", pis65}, {"66", pis66},
    {"67", pis67}, {"70", pis70}, {"71", pis71}, {"72", pis72}, {"73", pis73}, {"74", pis74},
    {"75", pis75}, {"98", pis98}, {"99", pis99},
};

constexpr CodeRow<TpcnCstCofins> kCstCofins[] = {
    {"01", cof01}, {"02", cof02}, {"03", cof03}, {"04", cof04}, {"05", cof05}, {"06", cof06},
    {"07", cof07}, {"08", cof08}, {"09", cof09}, {"49", cof49}, {"50", cof50}, {"51", cof51},
    {"52", cof52}, {"53", cof53}, {"54", cof54}, {"55", cof55}, {"56", cof56}, {"60", cof60},
    {"61", cof61}, {"62", cof62}, {"63", cof63}, {"64", cof64}, {"65", cof65}, {"66", cof66},
    {"67", cof67}, {"70", cof70}, {"71", cof71}, {"72", cof72}, {"73", cof73}, {"74", cof74},
    {"75", cof75}, {"98", cof98}, {"99", cof99},
};

constexpr CodeRow<TpcnISSQNcSitTrib> kISSQNcSitTrib[] = {
    {"", ISSQNcSitTribVazio},       {"N", ISSQNcSitTribNORMAL}, {"R", ISSQNcSitTribRETIDA},
    {"S", ISSQNcSitTribSUBSTITUTA}, {"I", ISSQNcSitTribISENTA},
};

constexpr CodeRow<TpcnindISS> kIndISS[] = {
    {"1", iiExigivel},
    {"2", iiNaoIncidencia},
    {"3", iiIsencao},
    {"4", iiExportacao},
    {"5", iiImunidade},
    {"6", iiExigSuspDecisaoJudicial},
    {"7", iiExigSuspProcessoAdm},
};

constexpr CodeRow<TpcnindIncentivo> kIndIncentivo[] = {
    {"1", iiSim},
    {"2", iiNao},
};

constexpr CodeRow<TpcnRegTribISSQN> kRegTribISSQN[] = {
    {"0", RTISSNenhum},      {"1", RTISSMicroempresaMunicipal},
    {"2", RTISSEstimativa},  {"3", RTISSSociedadeProfissionais},
    {"4", RTISSCooperativa}, {"5", RTISSMEI},
    {"6", RTISSMEEPP},
};

constexpr CodeRow<TpcnIndicadorTotal> kIndicadorTotal[] = {
    {"0", itNaoSomaTotalNFe},
    {"1", itSomaTotalNFe},
};

}  // namespace

std::string OrigemMercadoriaToStr(TpcnOrigemMercadoria value) {
  return std::string(ValorEnumParaTexto(value, kOrigemMercadoria));
}
CodeReading<TpcnOrigemMercadoria> StrToOrigemMercadoria(std::string_view text) {
  return TextoParaValorEnum(text, kOrigemMercadoria);
}

std::string CSTIcmsToStr(TpcnCSTIcms value) {
  return std::string(ValorEnumParaTexto(value, kCSTIcmsWriting));
}
CodeReading<TpcnCSTIcms> StrToCSTIcms(std::string_view text) {
  return TextoParaValorEnum(text, kCSTIcmsReading);
}
std::string CSTIcmsToIdGrupo(TpcnCSTIcms value) {
  return std::string(ValorEnumParaTexto(value, kCSTIcmsIdGrupo));
}

std::string CSOSNIcmsToStr(TpcnCSOSNIcms value) {
  return std::string(ValorEnumParaTexto(value, kCSOSNIcmsWriting));
}
CodeReading<TpcnCSOSNIcms> StrToCSOSNIcms(std::string_view text) {
  return TextoParaValorEnum(text, kCSOSNIcmsReading);
}
std::string CSOSNIcmsToTagGrupo(TpcnCSOSNIcms value) {
  return std::string(ValorEnumParaTexto(value, kCSOSNIcmsTagGrupo));
}
std::string CSOSNIcmsToIdGrupo(TpcnCSOSNIcms value) {
  return std::string(ValorEnumParaTexto(value, kCSOSNIcmsIdGrupo));
}

std::string DeterminacaoBaseIcmsToStr(TpcnDeterminacaoBaseIcms value) {
  return std::string(ValorEnumParaTexto(value, kDeterminacaoBaseIcms));
}
CodeReading<TpcnDeterminacaoBaseIcms> StrToDeterminacaoBaseIcms(std::string_view text) {
  return TextoParaValorEnum(text, kDeterminacaoBaseIcms);
}

std::string DeterminacaoBaseIcmsSTToStr(TpcnDeterminacaoBaseIcmsST value) {
  return std::string(ValorEnumParaTexto(value, kDeterminacaoBaseIcmsST));
}
CodeReading<TpcnDeterminacaoBaseIcmsST> StrToDeterminacaoBaseIcmsST(std::string_view text) {
  return TextoParaValorEnum(text, kDeterminacaoBaseIcmsST);
}

std::string MotivoDesoneracaoICMSToStr(TpcnMotivoDesoneracaoICMS value) {
  return std::string(ValorEnumParaTexto(value, kMotivoDesoneracaoICMS));
}
CodeReading<TpcnMotivoDesoneracaoICMS> StrToMotivoDesoneracaoICMS(std::string_view text) {
  return TextoParaValorEnum(text, kMotivoDesoneracaoICMS);
}

std::string CstIpiToStr(TpcnCstIpi value) {
  return std::string(ValorEnumParaTexto(value, kCstIpi));
}
CodeReading<TpcnCstIpi> StrToCstIpi(std::string_view text) {
  return TextoParaValorEnum(text, kCstIpi);
}

std::string CstPisToStr(TpcnCstPis value) {
  return std::string(ValorEnumParaTexto(value, kCstPis));
}
CodeReading<TpcnCstPis> StrToCstPis(std::string_view text) {
  return TextoParaValorEnum(text, kCstPis);
}

std::string CstCofinsToStr(TpcnCstCofins value) {
  return std::string(ValorEnumParaTexto(value, kCstCofins));
}
CodeReading<TpcnCstCofins> StrToCstCofins(std::string_view text) {
  return TextoParaValorEnum(text, kCstCofins);
}

std::string ISSQNcSitTribToStr(TpcnISSQNcSitTrib value) {
  return std::string(ValorEnumParaTexto(value, kISSQNcSitTrib));
}
CodeReading<TpcnISSQNcSitTrib> StrToISSQNcSitTrib(std::string_view text) {
  return TextoParaValorEnum(text, kISSQNcSitTrib);
}

std::string indISSToStr(TpcnindISS value) {
  return std::string(ValorEnumParaTexto(value, kIndISS));
}
CodeReading<TpcnindISS> StrToindISS(std::string_view text) {
  return TextoParaValorEnum(text, kIndISS);
}

std::string indIncentivoToStr(TpcnindIncentivo value) {
  return std::string(ValorEnumParaTexto(value, kIndIncentivo));
}
CodeReading<TpcnindIncentivo> StrToindIncentivo(std::string_view text) {
  return TextoParaValorEnum(text, kIndIncentivo);
}

std::string RegTribISSQNToStr(TpcnRegTribISSQN value) {
  return std::string(ValorEnumParaTexto(value, kRegTribISSQN));
}
CodeReading<TpcnRegTribISSQN> StrToRegTribISSQN(std::string_view text) {
  return TextoParaValorEnum(text, kRegTribISSQN);
}

std::string IndicadorTotalToStr(TpcnIndicadorTotal value) {
  return std::string(ValorEnumParaTexto(value, kIndicadorTotal));
}
CodeReading<TpcnIndicadorTotal> StrToIndicadorTotal(std::string_view text) {
  return TextoParaValorEnum(text, kIndicadorTotal);
}

}  // namespace fiscal
