#include "fiscal/sped/efd_contribuicoes_leiaute.h"

namespace fiscal::sped {

namespace {

using enum TipoCampo;

// The fields of each register after REG, in the guide's order (layout 006).

constexpr Campo k0000[] = {{"COD_VER", numerico},
                           {"TIPO_ESCRIT", numerico},
                           {"IND_SIT_ESP", numerico},
                           {"NUM_REC_ANTERIOR", texto},
                           {"DT_INI", data},
                           {"DT_FIN", data},
                           {"NOME", texto},
                           {"CNPJ", numerico},
                           {"UF", texto},
                           {"COD_MUN", numerico},
                           {"SUFRAMA", texto},
                           {"IND_NAT_PJ", numerico},
                           {"IND_ATIV", numerico}};
constexpr Campo k0100[] = {
    {"NOME", texto}, {"CPF", numerico}, {"CRC", texto},       {"CNPJ", numerico}, {"CEP", numerico},
    {"END", texto},  {"NUM", texto},    {"COMPL", texto},     {"BAIRRO", texto},  {"FONE", texto},
    {"FAX", texto},  {"EMAIL", texto},  {"COD_MUN", numerico}};
constexpr Campo k0110[] = {{"COD_INC_TRIB", numerico},
                           {"IND_APRO_CRED", numerico},
                           {"COD_TIPO_CONT", numerico},
                           {"IND_REG_CUM", numerico}};
// The month's gross revenue by kind, for the apportionment of credits common to several kinds.
constexpr Campo k0111[] = {{"REC_BRU_NCUM_TRIB_MI", valor, 2},
                           {"REC_BRU_NCUM_NT_MI", valor, 2},
                           {"REC_BRU_NCUM_EXP", valor, 2},
                           {"REC_BRU_CUM", valor, 2},
                           {"REC_BRU_TOTAL", valor, 2}};
constexpr Campo k0140[] = {{"COD_EST", texto}, {"NOME", texto},   {"CNPJ", numerico},
                           {"UF", texto},      {"IE", texto},     {"COD_MUN", numerico},
                           {"IM", texto},      {"SUFRAMA", texto}};
constexpr Campo k0150[] = {{"COD_PART", texto},   {"NOME", texto},    {"COD_PAIS", numerico},
                           {"CNPJ", numerico},    {"CPF", numerico},  {"IE", texto},
                           {"COD_MUN", numerico}, {"SUFRAMA", texto}, {"END", texto},
                           {"NUM", texto},        {"COMPL", texto},   {"BAIRRO", texto}};
constexpr Campo k0190[] = {{"UNID", texto}, {"DESCR", texto}};
constexpr Campo k0200[] = {{"COD_ITEM", texto},     {"DESCR_ITEM", texto},  {"COD_BARRA", texto},
                           {"COD_ANT_ITEM", texto}, {"UNID_INV", texto},    {"TIPO_ITEM", numerico},
                           {"COD_NCM", texto},      {"EX_IPI", texto},      {"COD_GEN", numerico},
                           {"COD_LST", texto},      {"ALIQ_ICMS", valor, 2}};

constexpr Campo kA010[] = {{"CNPJ", numerico}};
constexpr Campo kA100[] = {
    {"IND_OPER", texto},         {"IND_EMIT", texto},     {"COD_PART", texto},
    {"COD_SIT", numerico},       {"SER", texto},          {"SUB", texto},
    {"NUM_DOC", texto},          {"CHV_NFSE", texto},     {"DT_DOC", data},
    {"DT_EXE_SERV", data},       {"VL_DOC", valor, 2},    {"IND_PGTO", texto},
    {"VL_DESC", valor, 2},       {"VL_BC_PIS", valor, 2}, {"VL_PIS", valor, 2},
    {"VL_BC_COFINS", valor, 2},  {"VL_COFINS", valor, 2}, {"VL_PIS_RET", valor, 2},
    {"VL_COFINS_RET", valor, 2}, {"VL_ISS", valor, 2}};
constexpr Campo kA170[] = {
    {"NUM_ITEM", numerico},     {"COD_ITEM", texto},       {"DESCR_COMPL", texto},
    {"VL_ITEM", valor, 2},      {"VL_DESC", valor, 2},     {"NAT_BC_CRED", texto},
    {"IND_ORIG_CRED", texto},   {"CST_PIS", numerico},     {"VL_BC_PIS", valor, 2},
    {"ALIQ_PIS", valor, 2},     {"VL_PIS", valor, 2},      {"CST_COFINS", numerico},
    {"VL_BC_COFINS", valor, 2}, {"ALIQ_COFINS", valor, 2}, {"VL_COFINS", valor, 2},
    {"COD_CTA", texto},         {"COD_CCUS", texto}};

constexpr Campo kC010[] = {{"CNPJ", numerico}, {"IND_ESCRI", texto}};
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
// C120 (under C100) and C199 (under C190): the import's declaration and the PIS/COFINS paid on it.
constexpr Campo kC120[] = {{"COD_DOC_IMP", texto},
                           {"NUM_DOC_IMP", texto},
                           {"VL_PIS_IMP", valor, 2},
                           {"VL_COFINS_IMP", valor, 2},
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
                           {"ALIQ_PIS", valor, 4},
                           {"QUANT_BC_PIS", valor, 3},
                           {"ALIQ_PIS_QUANT", valor, 4},
                           {"VL_PIS", valor, 2},
                           {"CST_COFINS", numerico},
                           {"VL_BC_COFINS", valor, 2},
                           {"ALIQ_COFINS", valor, 4},
                           {"QUANT_BC_COFINS", valor, 3},
                           {"ALIQ_COFINS_QUANT", valor, 4},
                           {"VL_COFINS", valor, 2},
                           {"COD_CTA", texto}};
// The analytic record of an NFC-e (model 65), which carries no items.
constexpr Campo kC175[] = {{"CFOP", numerico},
                           {"VL_OPR", valor, 2},
                           {"VL_DESC", valor, 2},
                           {"CST_PIS", numerico},
                           {"VL_BC_PIS", valor, 2},
                           {"ALIQ_PIS", valor, 4},
                           {"QUANT_BC_PIS", valor, 3},
                           {"ALIQ_PIS_QUANT", valor, 4},
                           {"VL_PIS", valor, 2},
                           {"CST_COFINS", numerico},
                           {"VL_BC_COFINS", valor, 2},
                           {"ALIQ_COFINS", valor, 4},
                           {"QUANT_BC_COFINS", valor, 3},
                           {"ALIQ_COFINS_QUANT", valor, 4},
                           {"VL_COFINS", valor, 2},
                           {"COD_CTA", texto},
                           {"INFO_COMPL", texto}};
constexpr Campo kC180[] = {{"COD_MOD", texto},       {"DT_DOC_INI", data}, {"DT_DOC_FIN", data},
                           {"COD_ITEM", texto},      {"COD_NCM", texto},   {"EX_IPI", texto},
                           {"VL_TOT_ITEM", valor, 2}};
constexpr Campo kC181[] = {{"CST_PIS", numerico},      {"CFOP", numerico},
                           {"VL_ITEM", valor, 2},      {"VL_DESC", valor, 2},
                           {"VL_BC_PIS", valor, 2},    {"ALIQ_PIS", valor, 4},
                           {"QUANT_BC_PIS", valor, 3}, {"ALIQ_PIS_QUANT", valor, 4},
                           {"VL_PIS", valor, 2},       {"COD_CTA", texto}};
constexpr Campo kC185[] = {{"CST_COFINS", numerico},      {"CFOP", numerico},
                           {"VL_ITEM", valor, 2},         {"VL_DESC", valor, 2},
                           {"VL_BC_COFINS", valor, 2},    {"ALIQ_COFINS", valor, 4},
                           {"QUANT_BC_COFINS", valor, 3}, {"ALIQ_COFINS_QUANT", valor, 4},
                           {"VL_COFINS", valor, 2},       {"COD_CTA", texto}};
constexpr Campo kC190[] = {{"COD_MOD", texto},       {"DT_REF_INI", data}, {"DT_REF_FIN", data},
                           {"COD_ITEM", texto},      {"COD_NCM", texto},   {"EX_IPI", texto},
                           {"VL_TOT_ITEM", valor, 2}};
constexpr Campo kC191[] = {
    {"CNPJ_CPF_PART", texto}, {"CST_PIS", numerico},      {"CFOP", numerico},
    {"VL_ITEM", valor, 2},    {"VL_DESC", valor, 2},      {"VL_BC_PIS", valor, 2},
    {"ALIQ_PIS", valor, 4},   {"QUANT_BC_PIS", valor, 3}, {"ALIQ_PIS_QUANT", valor, 4},
    {"VL_PIS", valor, 2},     {"COD_CTA", texto}};
constexpr Campo kC195[] = {{"CNPJ_CPF_PART", texto},
                           {"CST_COFINS", numerico},
                           {"CFOP", numerico},
                           {"VL_ITEM", valor, 2},
                           {"VL_DESC", valor, 2},
                           {"VL_BC_COFINS", valor, 2},
                           {"ALIQ_COFINS", valor, 4},
                           {"QUANT_BC_COFINS", valor, 3},
                           {"ALIQ_COFINS_QUANT", valor, 4},
                           {"VL_COFINS", valor, 2},
                           {"COD_CTA", texto}};
constexpr Campo kC490[] = {{"DT_DOC_INI", data}, {"DT_DOC_FIN", data}, {"COD_MOD", texto}};
constexpr Campo kC491[] = {{"COD_ITEM", texto},        {"CST_PIS", numerico},
                           {"CFOP", numerico},         {"VL_ITEM", valor, 2},
                           {"VL_BC_PIS", valor, 2},    {"ALIQ_PIS", valor, 4},
                           {"QUANT_BC_PIS", valor, 3}, {"ALIQ_PIS_QUANT", valor, 4},
                           {"VL_PIS", valor, 2},       {"COD_CTA", texto}};
constexpr Campo kC495[] = {{"COD_ITEM", texto},
                           {"CST_COFINS", numerico},
                           {"CFOP", numerico},
                           {"VL_ITEM", valor, 2},
                           {"VL_BC_COFINS", valor, 2},
                           {"ALIQ_COFINS", valor, 4},
                           {"QUANT_BC_COFINS", valor, 3},
                           {"ALIQ_COFINS_QUANT", valor, 4},
                           {"VL_COFINS", valor, 2},
                           {"COD_CTA", texto}};

constexpr Campo kF010[] = {{"CNPJ", numerico}};
// F500 and F550 differ only in their first field's name.
constexpr Campo kF500[] = {
    {"VL_REC_CAIXA", valor, 2}, {"CST_PIS", numerico},        {"VL_DESC_PIS", valor, 2},
    {"VL_BC_PIS", valor, 2},    {"ALIQ_PIS", valor, 4},       {"VL_PIS", valor, 2},
    {"CST_COFINS", numerico},   {"VL_DESC_COFINS", valor, 2}, {"VL_BC_COFINS", valor, 2},
    {"ALIQ_COFINS", valor, 4},  {"VL_COFINS", valor, 2},      {"COD_MOD", texto},
    {"CFOP", numerico},         {"COD_CTA", texto},           {"INFO_COMPL", texto}};
constexpr Campo kF525[] = {{"VL_REC", valor, 2},  {"IND_REC", texto},
                           {"CNPJ_CPF", texto},   {"NUM_DOC", texto},
                           {"COD_ITEM", texto},   {"VL_REC_DET", valor, 2},
                           {"CST_PIS", numerico}, {"CST_COFINS", numerico},
                           {"INFO_COMPL", texto}, {"COD_CTA", texto}};
constexpr Campo kF550[] = {
    {"VL_REC_COMP", valor, 2}, {"CST_PIS", numerico},        {"VL_DESC_PIS", valor, 2},
    {"VL_BC_PIS", valor, 2},   {"ALIQ_PIS", valor, 4},       {"VL_PIS", valor, 2},
    {"CST_COFINS", numerico},  {"VL_DESC_COFINS", valor, 2}, {"VL_BC_COFINS", valor, 2},
    {"ALIQ_COFINS", valor, 4}, {"VL_COFINS", valor, 2},      {"COD_MOD", texto},
    {"CFOP", numerico},        {"COD_CTA", texto},           {"INFO_COMPL", texto}};

// Block M: the credits of the period per credit type and rate (M100 PIS, M500 COFINS) with their
// bases per nature and situation (M105, M505) and adjustments (M110, M510), the contribution of
// the period (M200 PIS, M600 COFINS), its detail per contribution code and rate (M210, M610) with
// its adjustments (M220, M620), and the revenue without contribution per situation (M400, M800)
// with its nature (M410, M810).
constexpr Campo kM100[] = {
    {"COD_CRED", texto},        {"IND_CRED_ORI", numerico},  {"VL_BC_PIS", valor, 2},
    {"ALIQ_PIS", valor, 4},     {"QUANT_BC_PIS", valor, 3},  {"ALIQ_PIS_QUANT", valor, 4},
    {"VL_CRED", valor, 2},      {"VL_AJUS_ACRES", valor, 2}, {"VL_AJUS_REDUC", valor, 2},
    {"VL_CRED_DIF", valor, 2},  {"VL_CRED_DISP", valor, 2},  {"IND_DESC_CRED", texto},
    {"VL_CRED_DESC", valor, 2}, {"SLD_CRED", valor, 2}};
// A credit's adjustments (M110 PIS, M510 COFINS) and a contribution's (M220, M620): IND_AJ 0 a
// reduction, 1 an increase, COD_AJ of table 4.3.8, the document it is linked to and the day it
// refers to.
constexpr Campo kM110[] = {{"IND_AJ", numerico}, {"VL_AJ", valor, 2}, {"COD_AJ", texto},
                           {"NUM_DOC", texto},   {"DESCR_AJ", texto}, {"DT_REF", data}};
constexpr Campo kM105[] = {
    {"NAT_BC_CRED", texto},         {"CST_PIS", numerico},      {"VL_BC_PIS_TOT", valor, 2},
    {"VL_BC_PIS_CUM", valor, 2},    {"VL_BC_PIS_NC", valor, 2}, {"VL_BC_PIS", valor, 2},
    {"QUANT_BC_PIS_TOT", valor, 3}, {"QUANT_BC_PIS", valor, 3}, {"DESC_CRED", texto}};
constexpr Campo kM500[] = {
    {"COD_CRED", texto},         {"IND_CRED_ORI", numerico},    {"VL_BC_COFINS", valor, 2},
    {"ALIQ_COFINS", valor, 4},   {"QUANT_BC_COFINS", valor, 3}, {"ALIQ_COFINS_QUANT", valor, 4},
    {"VL_CRED", valor, 2},       {"VL_AJUS_ACRES", valor, 2},   {"VL_AJUS_REDUC", valor, 2},
    {"VL_CRED_DIFER", valor, 2}, {"VL_CRED_DISP", valor, 2},    {"IND_DESC_CRED", texto},
    {"VL_CRED_DESC", valor, 2},  {"SLD_CRED", valor, 2}};
constexpr Campo kM505[] = {{"NAT_BC_CRED", texto},
                           {"CST_COFINS", numerico},
                           {"VL_BC_COFINS_TOT", valor, 2},
                           {"VL_BC_COFINS_CUM", valor, 2},
                           {"VL_BC_COFINS_NC", valor, 2},
                           {"VL_BC_COFINS", valor, 2},
                           {"QUANT_BC_COFINS_TOT", valor, 3},
                           {"QUANT_BC_COFINS", valor, 3},
                           {"DESC_CRED", texto}};
constexpr Campo kM200[] = {{"VL_TOT_CONT_NC_PER", valor, 2},
                           {"VL_TOT_CRED_DESC", valor, 2},
                           {"VL_TOT_CRED_DESC_ANT", valor, 2},
                           {"VL_TOT_CONT_NC_DEV", valor, 2},
                           {"VL_RET_NC", valor, 2},
                           {"VL_OUT_DED_NC", valor, 2},
                           {"VL_CONT_NC_REC", valor, 2},
                           {"VL_TOT_CONT_CUM_PER", valor, 2},
                           {"VL_RET_CUM", valor, 2},
                           {"VL_OUT_DED_CUM", valor, 2},
                           {"VL_CONT_CUM_REC", valor, 2},
                           {"VL_TOT_CONT_REC", valor, 2}};
constexpr Campo kM210[] = {{"COD_CONT", texto},
                           {"VL_REC_BRT", valor, 2},
                           {"VL_BC_CONT", valor, 2},
                           {"VL_AJUS_ACRES_BC_PIS", valor, 2},
                           {"VL_AJUS_REDUC_BC_PIS", valor, 2},
                           {"VL_BC_CONT_AJUS", valor, 2},
                           {"ALIQ_PIS", valor, 4},
                           {"QUANT_BC_PIS", valor, 3},
                           {"ALIQ_PIS_QUANT", valor, 4},
                           {"VL_CONT_APUR", valor, 2},
                           {"VL_AJUS_ACRES", valor, 2},
                           {"VL_AJUS_REDUC", valor, 2},
                           {"VL_CONT_DIFER", valor, 2},
                           {"VL_CONT_DIFER_ANT", valor, 2},
                           {"VL_CONT_PER", valor, 2}};
constexpr Campo kM400[] = {
    {"CST_PIS", texto}, {"VL_TOT_REC", valor, 2}, {"COD_CTA", texto}, {"DESC_COMPL", texto}};
constexpr Campo kM410[] = {
    {"NAT_REC", texto}, {"VL_REC", valor, 2}, {"COD_CTA", texto}, {"DESC_COMPL", texto}};
constexpr Campo kM610[] = {{"COD_CONT", texto},
                           {"VL_REC_BRT", valor, 2},
                           {"VL_BC_CONT", valor, 2},
                           {"VL_AJUS_ACRES_BC_COFINS", valor, 2},
                           {"VL_AJUS_REDUC_BC_COFINS", valor, 2},
                           {"VL_BC_CONT_AJUS", valor, 2},
                           {"ALIQ_COFINS", valor, 4},
                           {"QUANT_BC_COFINS", valor, 3},
                           {"ALIQ_COFINS_QUANT", valor, 4},
                           {"VL_CONT_APUR", valor, 2},
                           {"VL_AJUS_ACRES", valor, 2},
                           {"VL_AJUS_REDUC", valor, 2},
                           {"VL_CONT_DIFER", valor, 2},
                           {"VL_CONT_DIFER_ANT", valor, 2},
                           {"VL_CONT_PER", valor, 2}};
constexpr Campo kM800[] = {
    {"CST_COFINS", texto}, {"VL_TOT_REC", valor, 2}, {"COD_CTA", texto}, {"DESC_COMPL", texto}};

constexpr Campo k1900[] = {{"CNPJ", numerico},      {"COD_MOD", texto},    {"SER", texto},
                           {"SUB_SER", numerico},   {"COD_SIT", numerico}, {"VL_TOT_REC", valor, 2},
                           {"QUANT_DOC", numerico}, {"CST_PIS", numerico}, {"CST_COFINS", numerico},
                           {"CFOP", numerico},      {"INF_COMPL", texto},  {"COD_CTA", texto}};

constexpr LeiauteRegistro kBloco0[] = {
    {"0000", "", k0000, {}, true},
    {"0100", "", k0100},
    {"0110", "", k0110},
    {"0111", "0110", k0111},
    {"0140", "", k0140},
    {"0150", "0140", k0150, "COD_PART"},
    {"0190", "0140", k0190, "UNID"},
    {"0200", "0140", k0200, "COD_ITEM"},
};
constexpr LeiauteRegistro kBlocoA[] = {
    {"A010", "", kA010},
    {"A100", "A010", kA100},
    {"A170", "A100", kA170},
};
constexpr LeiauteRegistro kBlocoC[] = {
    {"C010", "", kC010},     {"C100", "C010", kC100}, {"C120", "C100", kC120},
    {"C170", "C100", kC170}, {"C175", "C100", kC175}, {"C180", "C010", kC180},
    {"C181", "C180", kC181}, {"C185", "C180", kC185}, {"C190", "C010", kC190},
    {"C191", "C190", kC191}, {"C195", "C190", kC195}, {"C199", "C190", kC120},
    {"C490", "C010", kC490}, {"C491", "C490", kC491}, {"C495", "C490", kC495},
};
constexpr LeiauteRegistro kBlocoF[] = {
    {"F010", "", kF010},
    {"F500", "F010", kF500},
    {"F525", "F010", kF525},
    {"F550", "F010", kF550},
};
constexpr LeiauteRegistro kBlocoM[] = {
    {"M100", "", kM100},     {"M105", "M100", kM105}, {"M110", "M100", kM110},
    {"M200", "", kM200},     {"M210", "M200", kM210}, {"M220", "M210", kM110},
    {"M400", "", kM400},     {"M410", "M400", kM410}, {"M500", "", kM500},
    {"M505", "M500", kM505}, {"M510", "M500", kM110}, {"M600", "", kM200},
    {"M610", "M600", kM610}, {"M620", "M610", kM110}, {"M800", "", kM800},
    {"M810", "M800", kM410},
};
constexpr LeiauteRegistro kBloco1[] = {
    {"1900", "", k1900},
};

constexpr LeiauteBloco kBlocos[] = {
    {'0', kBloco0}, {'A', kBlocoA}, {'C', kBlocoC}, {'D', {}},      {'F', kBlocoF},
    {'I', {}},      {'M', kBlocoM}, {'P', {}},      {'1', kBloco1},
};

constexpr LeiauteArquivo kLeiaute{kBlocos};

}  // namespace

const LeiauteArquivo& LeiauteEFDContribuicoes() {
  return kLeiaute;
}

}  // namespace fiscal::sped
