#include "fiscal/sped/efd_icms_ipi_leiaute.h"

namespace fiscal::sped {

namespace {

using enum TipoCampo;

// The fields of each register after REG, in the guide's order (layout 020). C170 carries two
// fields the guide names ALIQ_PIS and two named ALIQ_COFINS: the rates in percent and per unit
// are told apart here as ALIQ_PIS_PERC / ALIQ_PIS_R and ALIQ_COFINS_PERC / ALIQ_COFINS_R.

constexpr Campo k0000[] = {{"COD_VER", numerico}, {"COD_FIN", numerico}, {"DT_INI", data},
                           {"DT_FIN", data},      {"NOME", texto},       {"CNPJ", numerico},
                           {"CPF", numerico},     {"UF", texto},         {"IE", texto},
                           {"COD_MUN", numerico}, {"IM", texto},         {"SUFRAMA", texto},
                           {"IND_PERFIL", texto}, {"IND_ATIV", numerico}};
constexpr Campo k0002[] = {{"CLAS_ESTAB_IND", numerico}};
constexpr Campo k0005[] = {{"FANTASIA", texto}, {"CEP", numerico}, {"END", texto},
                           {"NUM", texto},      {"COMPL", texto},  {"BAIRRO", texto},
                           {"FONE", texto},     {"FAX", texto},    {"EMAIL", texto}};
constexpr Campo k0100[] = {
    {"NOME", texto}, {"CPF", numerico}, {"CRC", texto},       {"CNPJ", numerico}, {"CEP", numerico},
    {"END", texto},  {"NUM", texto},    {"COMPL", texto},     {"BAIRRO", texto},  {"FONE", texto},
    {"FAX", texto},  {"EMAIL", texto},  {"COD_MUN", numerico}};
constexpr Campo k0150[] = {{"COD_PART", texto},   {"NOME", texto},    {"COD_PAIS", numerico},
                           {"CNPJ", numerico},    {"CPF", numerico},  {"IE", texto},
                           {"COD_MUN", numerico}, {"SUFRAMA", texto}, {"END", texto},
                           {"NUM", texto},        {"COMPL", texto},   {"BAIRRO", texto}};
constexpr Campo k0190[] = {{"UNID", texto}, {"DESCR", texto}};
constexpr Campo k0200[] = {
    {"COD_ITEM", texto},     {"DESCR_ITEM", texto},   {"COD_BARRA", texto},
    {"COD_ANT_ITEM", texto}, {"UNID_INV", texto},     {"TIPO_ITEM", numerico},
    {"COD_NCM", texto},      {"EX_IPI", texto},       {"COD_GEN", numerico},
    {"COD_LST", texto},      {"ALIQ_ICMS", valor, 2}, {"CEST", numerico}};
constexpr Campo k0300[] = {{"COD_IND_BEM", texto}, {"IDENT_MERC", texto}, {"DESCR_ITEM", texto},
                           {"COD_PRNC", texto},    {"COD_CTA", texto},    {"NR_PARC", numerico}};
constexpr Campo k0305[] = {{"COD_CCUS", texto}, {"FUNC", texto}, {"VIDA_UTIL", numerico}};
constexpr Campo k0450[] = {{"COD_INF", texto}, {"TXT", texto}};
constexpr Campo k0500[] = {{"DT_ALT", data},    {"COD_NAT_CC", texto}, {"IND_CTA", texto},
                           {"NIVEL", numerico}, {"COD_CTA", texto},    {"NOME_CTA", texto}};
constexpr Campo k0600[] = {{"DT_ALT", data}, {"COD_CCUS", texto}, {"CCUS", texto}};
constexpr Campo kC100[] = {{"IND_OPER", texto},      {"IND_EMIT", texto},
                           {"COD_PART", texto},      {"COD_MOD", texto},
                           {"COD_SIT", numerico},    {"SER", texto},
                           {"NUM_DOC", numerico},    {"CHV_NFE", numerico},
                           {"DT_DOC", data},         {"DT_E_S", data},
                           {"VL_DOC", valor, 2},     {"IND_PGTO", texto},
                           {"VL_DESC", valor, 2},    {"VL_ABAT_NT", valor, 2},
                           {"VL_MERC", valor, 2},    {"IND_FRT", texto},
                           {"VL_FRT", valor, 2},     {"VL_SEG", valor, 2},
                           {"VL_OUT_DA", valor, 2},  {"VL_BC_ICMS", valor, 2},
                           {"VL_ICMS", valor, 2},    {"VL_BC_ICMS_ST", valor, 2},
                           {"VL_ICMS_ST", valor, 2}, {"VL_IPI", valor, 2},
                           {"VL_PIS", valor, 2},     {"VL_COFINS", valor, 2},
                           {"VL_PIS_ST", valor, 2},  {"VL_COFINS_ST", valor, 2}};
constexpr Campo kC101[] = {
    {"VL_FCP_UF_DEST", valor, 2}, {"VL_ICMS_UF_DEST", valor, 2}, {"VL_ICMS_UF_REM", valor, 2}};
constexpr Campo kC110[] = {{"COD_INF", texto}, {"TXT_COMPL", texto}};
constexpr Campo kC113[] = {{"IND_OPER", texto},   {"IND_EMIT", texto}, {"COD_PART", texto},
                           {"COD_MOD", texto},    {"SER", texto},      {"SUB", numerico},
                           {"NUM_DOC", numerico}, {"DT_DOC", data},    {"CHV_DOCe", numerico}};
constexpr Campo kC120[] = {{"COD_DOC_IMP", texto},
                           {"NUM_DOC_IMP", texto},
                           {"PIS_IMP", valor, 2},
                           {"COFINS_IMP", valor, 2},
                           {"NUM_ACDRAW", texto}};
constexpr Campo kC170[] = {{"NUM_ITEM", numerico},
                           {"COD_ITEM", texto},
                           {"DESCR_COMPL", texto},
                           {"QTD", valor, 5},
                           {"UNID", texto},
                           {"VL_ITEM", valor, 2},
                           {"VL_DESC", valor, 2},
                           {"IND_MOV", texto},
                           {"CST_ICMS", numerico},
                           {"CFOP", numerico},
                           {"COD_NAT", texto},
                           {"VL_BC_ICMS", valor, 2},
                           {"ALIQ_ICMS", valor, 2},
                           {"VL_ICMS", valor, 2},
                           {"VL_BC_ICMS_ST", valor, 2},
                           {"ALIQ_ST", valor, 2},
                           {"VL_ICMS_ST", valor, 2},
                           {"IND_APUR", texto},
                           {"CST_IPI", texto},
                           {"COD_ENQ", texto},
                           {"VL_BC_IPI", valor, 2},
                           {"ALIQ_IPI", valor, 2},
                           {"VL_IPI", valor, 2},
                           {"CST_PIS", numerico},
                           {"VL_BC_PIS", valor, 2},
                           {"ALIQ_PIS_PERC", valor, 4},
                           {"QUANT_BC_PIS", valor, 3},
                           {"ALIQ_PIS_R", valor, 4},
                           {"VL_PIS", valor, 2},
                           {"CST_COFINS", numerico},
                           {"VL_BC_COFINS", valor, 2},
                           {"ALIQ_COFINS_PERC", valor, 4},
                           {"QUANT_BC_COFINS", valor, 3},
                           {"ALIQ_COFINS_R", valor, 4},
                           {"VL_COFINS", valor, 2},
                           {"COD_CTA", texto},
                           {"VL_ABAT_NT", valor, 2}};
constexpr Campo kC171[] = {{"NUM_TANQUE", texto}, {"QTDE", valor, 3}};
constexpr Campo kC190[] = {
    {"CST_ICMS", numerico},      {"CFOP", numerico},       {"ALIQ_ICMS", valor, 2},
    {"VL_OPR", valor, 2},        {"VL_BC_ICMS", valor, 2}, {"VL_ICMS", valor, 2},
    {"VL_BC_ICMS_ST", valor, 2}, {"VL_ICMS_ST", valor, 2}, {"VL_RED_BC", valor, 2},
    {"VL_IPI", valor, 2},        {"COD_OBS", texto}};
constexpr Campo kC300[] = {
    {"COD_MOD", texto},        {"SER", texto},    {"SUB", texto},       {"NUM_DOC_INI", numerico},
    {"NUM_DOC_FIN", numerico}, {"DT_DOC", data},  {"VL_DOC", valor, 2}, {"VL_PIS", valor, 2},
    {"VL_COFINS", valor, 2},   {"COD_CTA", texto}};
constexpr Campo kC320[] = {
    {"CST_ICMS", numerico},   {"CFOP", numerico},    {"ALIQ_ICMS", valor, 2}, {"VL_OPR", valor, 2},
    {"VL_BC_ICMS", valor, 2}, {"VL_ICMS", valor, 2}, {"VL_RED_BC", valor, 2}, {"COD_OBS", texto}};
constexpr Campo kC321[] = {{"COD_ITEM", texto},   {"QTD", valor, 3},     {"UNID", texto},
                           {"VL_ITEM", valor, 2}, {"VL_DESC", valor, 2}, {"VL_BC_ICMS", valor, 2},
                           {"VL_ICMS", valor, 2}, {"VL_PIS", valor, 2},  {"VL_COFINS", valor, 2}};
constexpr Campo kC350[] = {{"SER", texto},          {"SUB_SER", texto},     {"NUM_DOC", numerico},
                           {"DT_DOC", data},        {"CNPJ_CPF", numerico}, {"VL_MERC", valor, 2},
                           {"VL_DOC", valor, 2},    {"VL_DESC", valor, 2},  {"VL_PIS", valor, 2},
                           {"VL_COFINS", valor, 2}, {"COD_CTA", texto}};
constexpr Campo kC370[] = {{"NUM_ITEM", numerico}, {"COD_ITEM", texto},   {"QTD", valor, 3},
                           {"UNID", texto},        {"VL_ITEM", valor, 2}, {"VL_DESC", valor, 2}};
constexpr Campo kC390[] = {
    {"CST_ICMS", numerico},   {"CFOP", numerico},    {"ALIQ_ICMS", valor, 2}, {"VL_OPR", valor, 2},
    {"VL_BC_ICMS", valor, 2}, {"VL_ICMS", valor, 2}, {"VL_RED_BC", valor, 2}, {"COD_OBS", texto}};
constexpr Campo kC400[] = {
    {"COD_MOD", texto}, {"ECF_MOD", texto}, {"ECF_FAB", texto}, {"ECF_CX", numerico}};
constexpr Campo kC405[] = {{"DT_DOC", data},          {"CRO", numerico},    {"CRZ", numerico},
                           {"NUM_COO_FIN", numerico}, {"GT_FIN", valor, 2}, {"VL_BRT", valor, 2}};
constexpr Campo kC420[] = {{"COD_TOT_PAR", texto},
                           {"VLR_ACUM_TOT", valor, 2},
                           {"NR_TOT", numerico},
                           {"DESCR_NR_TOT", texto}};
constexpr Campo kC425[] = {{"COD_ITEM", texto},   {"QTD", valor, 3},    {"UNID", texto},
                           {"VL_ITEM", valor, 2}, {"VL_PIS", valor, 2}, {"VL_COFINS", valor, 2}};
constexpr Campo kC460[] = {{"COD_MOD", texto},      {"COD_SIT", numerico},  {"NUM_DOC", numerico},
                           {"DT_DOC", data},        {"VL_DOC", valor, 2},   {"VL_PIS", valor, 2},
                           {"VL_COFINS", valor, 2}, {"CPF_CNPJ", numerico}, {"NOM_ADQ", texto}};
constexpr Campo kC470[] = {{"COD_ITEM", texto},    {"QTD", valor, 3},       {"QTD_CANC", valor, 3},
                           {"UNID", texto},        {"VL_ITEM", valor, 2},   {"CST_ICMS", numerico},
                           {"CFOP", numerico},     {"ALIQ_ICMS", valor, 2}, {"VL_PIS", valor, 2},
                           {"VL_COFINS", valor, 2}};
constexpr Campo kC490[] = {
    {"CST_ICMS", numerico},   {"CFOP", numerico},    {"ALIQ_ICMS", valor, 2}, {"VL_OPR", valor, 2},
    {"VL_BC_ICMS", valor, 2}, {"VL_ICMS", valor, 2}, {"COD_OBS", texto}};
constexpr Campo kE100[] = {{"DT_INI", data}, {"DT_FIN", data}};
constexpr Campo kE110[] = {{"VL_TOT_DEBITOS", valor, 2},
                           {"VL_AJ_DEBITOS", valor, 2},
                           {"VL_TOT_AJ_DEBITOS", valor, 2},
                           {"VL_ESTORNOS_CRED", valor, 2},
                           {"VL_TOT_CREDITOS", valor, 2},
                           {"VL_AJ_CREDITOS", valor, 2},
                           {"VL_TOT_AJ_CREDITOS", valor, 2},
                           {"VL_ESTORNOS_DEB", valor, 2},
                           {"VL_SLD_CREDOR_ANT", valor, 2},
                           {"VL_SLD_APURADO", valor, 2},
                           {"VL_TOT_DED", valor, 2},
                           {"VL_ICMS_RECOLHER", valor, 2},
                           {"VL_SLD_CREDOR_TRANSPORTAR", valor, 2},
                           {"DEB_ESP", valor, 2}};
constexpr Campo kE111[] = {
    {"COD_AJ_APUR", texto}, {"DESCR_COMPL_AJ", texto}, {"VL_AJ_APUR", valor, 2}};
constexpr Campo kE116[] = {{"COD_OR", texto},  {"VL_OR", valor, 2},  {"DT_VCTO", data},
                           {"COD_REC", texto}, {"NUM_PROC", texto},  {"IND_PROC", texto},
                           {"PROC", texto},    {"TXT_COMPL", texto}, {"MES_REF", numerico}};
constexpr Campo kE200[] = {{"UF", texto}, {"DT_INI", data}, {"DT_FIN", data}};
// The ST obligations of one state's assessment: the fields of E116.
constexpr const auto& kE250 = kE116;
constexpr Campo kE210[] = {{"IND_MOV_ST", texto},
                           {"VL_SLD_CRED_ANT_ST", valor, 2},
                           {"VL_DEVOL_ST", valor, 2},
                           {"VL_RESSARC_ST", valor, 2},
                           {"VL_OUT_CRED_ST", valor, 2},
                           {"VL_AJ_CREDITOS_ST", valor, 2},
                           {"VL_RETENCAO_ST", valor, 2},
                           {"VL_OUT_DEB_ST", valor, 2},
                           {"VL_AJ_DEBITOS_ST", valor, 2},
                           {"VL_SLD_DEV_ANT_ST", valor, 2},
                           {"VL_DEDUCOES_ST", valor, 2},
                           {"VL_ICMS_RECOL_ST", valor, 2},
                           {"VL_SLD_CRED_ST_TRANSPORTAR", valor, 2},
                           {"DEB_ESP_ST", valor, 2}};
constexpr Campo kE300[] = {{"UF", texto}, {"DT_INI", data}, {"DT_FIN", data}};
constexpr Campo kE310[] = {{"IND_MOV_FCP_DIFAL", texto},
                           {"VL_SLD_CRED_ANT_DIFAL", valor, 2},
                           {"VL_TOT_DEBITOS_DIFAL", valor, 2},
                           {"VL_OUT_DEB_DIFAL", valor, 2},
                           {"VL_TOT_CREDITOS_DIFAL", valor, 2},
                           {"VL_OUT_CRED_DIFAL", valor, 2},
                           {"VL_SLD_DEV_ANT_DIFAL", valor, 2},
                           {"VL_DEDUCOES_DIFAL", valor, 2},
                           {"VL_RECOL_DIFAL", valor, 2},
                           {"VL_SLD_CRED_TRANSPORTAR_DIFAL", valor, 2},
                           {"DEB_ESP_DIFAL", valor, 2},
                           {"VL_SLD_CRED_ANT_FCP", valor, 2},
                           {"VL_TOT_DEB_FCP", valor, 2},
                           {"VL_OUT_DEB_FCP", valor, 2},
                           {"VL_TOT_CRED_FCP", valor, 2},
                           {"VL_OUT_CRED_FCP", valor, 2},
                           {"VL_SLD_DEV_ANT_FCP", valor, 2},
                           {"VL_DEDUCOES_FCP", valor, 2},
                           {"VL_RECOL_FCP", valor, 2},
                           {"VL_SLD_CRED_TRANSPORTAR_FCP", valor, 2},
                           {"DEB_ESP_FCP", valor, 2}};
constexpr Campo kE316[] = {{"COD_OR", texto},  {"VL_OR", valor, 2},  {"DT_VCTO", data},
                           {"COD_REC", texto}, {"NUM_PROC", texto},  {"IND_PROC", texto},
                           {"PROC", texto},    {"TXT_COMPL", texto}, {"MES_REF", numerico}};
constexpr Campo kE500[] = {{"IND_APUR", texto}, {"DT_INI", data}, {"DT_FIN", data}};
constexpr Campo kE510[] = {{"CFOP", numerico},
                           {"CST_IPI", texto},
                           {"VL_CONT_IPI", valor, 2},
                           {"VL_BC_IPI", valor, 2},
                           {"VL_IPI", valor, 2}};
constexpr Campo kE520[] = {{"VL_SD_ANT_IPI", valor, 2}, {"VL_DEB_IPI", valor, 2},
                           {"VL_CRED_IPI", valor, 2},   {"VL_OD_IPI", valor, 2},
                           {"VL_OC_IPI", valor, 2},     {"VL_SC_IPI", valor, 2},
                           {"VL_SD_IPI", valor, 2}};
constexpr Campo kG110[] = {
    {"DT_INI", data},          {"DT_FIN", data},          {"SALDO_IN_ICMS", valor, 2},
    {"SOM_PARC", valor, 2},    {"VL_TRIB_EXP", valor, 2}, {"VL_TOTAL", valor, 2},
    {"IND_PER_SAI", valor, 8}, {"ICMS_APROP", valor, 2},  {"SOM_ICMS_OC", valor, 2}};
constexpr Campo kG125[] = {{"COD_IND_BEM", texto},
                           {"DT_MOV", data},
                           {"TIPO_MOV", texto},
                           {"VL_IMOB_ICMS_OP", valor, 2},
                           {"VL_IMOB_ICMS_ST", valor, 2},
                           {"VL_IMOB_ICMS_FRT", valor, 2},
                           {"VL_IMOB_ICMS_DIF", valor, 2},
                           {"NUM_PARC", numerico},
                           {"VL_PARC_PASS", valor, 2}};
constexpr Campo kG130[] = {{"IND_EMIT", texto}, {"COD_PART", texto},   {"COD_MOD", texto},
                           {"SERIE", texto},    {"NUM_DOC", numerico}, {"CHV_NFE_CTE", numerico},
                           {"DT_DOC", data},    {"NUM_DA", texto}};
constexpr Campo kG140[] = {{"NUM_ITEM", numerico},
                           {"COD_ITEM", texto},
                           {"QTDE", valor, 5},
                           {"UNID", texto},
                           {"VL_ICMS_OP_APLICADO", valor, 2},
                           {"VL_ICMS_ST_APLICADO", valor, 2},
                           {"VL_ICMS_FRT_APLICADO", valor, 2},
                           {"VL_ICMS_DIF_APLICADO", valor, 2}};
constexpr Campo kH005[] = {{"DT_INV", data}, {"VL_INV", valor, 2}, {"MOT_INV", texto}};
constexpr Campo kH010[] = {{"COD_ITEM", texto},     {"UNID", texto},       {"QTD", valor, 3},
                           {"VL_UNIT", valor, 6},   {"VL_ITEM", valor, 2}, {"IND_PROP", texto},
                           {"COD_PART", texto},     {"TXT_COMPL", texto},  {"COD_CTA", texto},
                           {"VL_ITEM_IR", valor, 2}};
constexpr Campo k1010[] = {{"IND_EXP", texto},
                           {"IND_CCRF", texto},
                           {"IND_COMB", texto},
                           {"IND_USINA", texto},
                           {"IND_VA", texto},
                           {"IND_EE", texto},
                           {"IND_CART", texto},
                           {"IND_FORM", texto},
                           {"IND_AER", texto},
                           {"IND_GIAF1", texto},
                           {"IND_GIAF3", texto},
                           {"IND_GIAF4", texto},
                           {"IND_REST_RESSARC_COMPL_ICMS", texto}};
constexpr Campo k1300[] = {{"COD_ITEM", texto},        {"DT_FECH", data},
                           {"ESTQ_ABERT", valor, 3},   {"VOL_ENTR", valor, 3},
                           {"VOL_DISP", valor, 3},     {"VOL_SAIDAS", valor, 3},
                           {"ESTQ_ESCR", valor, 3},    {"VAL_AJ_PERDA", valor, 3},
                           {"VAL_AJ_GANHO", valor, 3}, {"FECH_FISICO", valor, 3}};
constexpr Campo k1310[] = {{"NUM_TANQUE", texto},      {"ESTQ_ABERT", valor, 3},
                           {"VOL_ENTR", valor, 3},     {"VOL_DISP", valor, 3},
                           {"VOL_SAIDAS", valor, 3},   {"ESTQ_ESCR", valor, 3},
                           {"VAL_AJ_PERDA", valor, 3}, {"VAL_AJ_GANHO", valor, 3},
                           {"FECH_FISICO", valor, 3},  {"CAP_TANQUE", valor, 3}};
constexpr Campo k1320[] = {{"NUM_BICO", numerico},    {"NR_INTERV", numerico},
                           {"MOT_INTERV", texto},     {"NOM_INTERV", texto},
                           {"CNPJ_INTERV", numerico}, {"CPF_INTERV", numerico},
                           {"VAL_FECHA", valor, 3},   {"VAL_ABERT", valor, 3},
                           {"VOL_AFERI", valor, 3},   {"VOL_VENDAS", valor, 3}};
constexpr Campo k1350[] = {
    {"SERIE", texto}, {"FABRICANTE", texto}, {"MODELO", texto}, {"TIPO_MEDICAO", texto}};
constexpr Campo k1360[] = {{"NUM_LACRE", texto}, {"DT_APLICACAO", data}};
constexpr Campo k1370[] = {{"NUM_BICO", numerico}, {"COD_ITEM", texto}, {"NUM_TANQUE", texto}};

constexpr LeiauteRegistro kBloco0[] = {
    {"0000", "", k0000, {}, true},
    {"0002", "", k0002},
    {"0005", "", k0005},
    {"0100", "", k0100},
    {"0150", "", k0150, "COD_PART"},
    {"0190", "", k0190, "UNID"},
    {"0200", "", k0200, "COD_ITEM"},
    {"0300", "", k0300, "COD_IND_BEM"},
    {"0305", "0300", k0305},
    {"0450", "", k0450, "COD_INF"},
    {"0500", "", k0500},
    {"0600", "", k0600},
};
constexpr LeiauteRegistro kBlocoC[] = {
    {"C100", "", kC100},     {"C101", "C100", kC101}, {"C110", "C100", kC110},
    {"C113", "C110", kC113}, {"C120", "C100", kC120}, {"C170", "C100", kC170},
    {"C171", "C170", kC171}, {"C190", "C100", kC190}, {"C300", "", kC300},
    {"C320", "C300", kC320}, {"C321", "C320", kC321}, {"C350", "", kC350},
    {"C370", "C350", kC370}, {"C390", "C350", kC390}, {"C400", "", kC400},
    {"C405", "C400", kC405}, {"C420", "C405", kC420}, {"C425", "C420", kC425},
    {"C460", "C405", kC460}, {"C470", "C460", kC470}, {"C490", "C405", kC490},
};
constexpr LeiauteRegistro kBlocoE[] = {
    {"E100", "", kE100},     {"E110", "E100", kE110}, {"E111", "E110", kE111},
    {"E116", "E110", kE116}, {"E200", "", kE200},     {"E210", "E200", kE210},
    {"E250", "E210", kE250}, {"E300", "", kE300},     {"E310", "E300", kE310},
    {"E316", "E310", kE316}, {"E500", "", kE500},     {"E510", "E500", kE510},
    {"E520", "E500", kE520},
};
constexpr LeiauteRegistro kBlocoG[] = {
    {"G110", "", kG110},
    {"G125", "G110", kG125},
    {"G130", "G125", kG130},
    {"G140", "G130", kG140},
};
constexpr LeiauteRegistro kBlocoH[] = {
    {"H005", "", kH005},
    {"H010", "H005", kH010},
};
constexpr LeiauteRegistro kBloco1[] = {
    {"1010", "", k1010}, {"1300", "", k1300},     {"1310", "1300", k1310}, {"1320", "1310", k1320},
    {"1350", "", k1350}, {"1360", "1350", k1360}, {"1370", "1350", k1370},
};

constexpr LeiauteBloco kBlocos[] = {
    {'0', kBloco0}, {'B', {}},      {'C', kBlocoC}, {'D', {}},      {'E', kBlocoE},
    {'G', kBlocoG}, {'H', kBlocoH}, {'K', {}},      {'1', kBloco1},
};

constexpr LeiauteArquivo kLeiaute{kBlocos};

}  // namespace

const LeiauteArquivo& LeiauteEFDICMSIPI() {
  return kLeiaute;
}

}  // namespace fiscal::sped
