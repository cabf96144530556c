#include <string>

#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal::nfe_ini {

namespace {

void lerICMS(const IniFields& ini, const std::string& s, TICMS& icms) {
  std::string presenca = ini.text(s, {"CST"}, "FIM");
  if (!notEnd(presenca)) presenca = ini.text(s, {"CSOSN"}, "FIM");
  if (!notEnd(presenca)) return;
  icms.orig = ini.code(s, {"Origem", "orig"}, "0", StrToOrigemMercadoria);
  icms.CST = ini.code(s, {"CST"}, "00", StrToCSTIcms);
  icms.CSOSN = ini.code(s, {"CSOSN"}, "", StrToCSOSNIcms);
  icms.modBC = ini.code(s, {"Modalidade", "modBC"}, "0", StrToDeterminacaoBaseIcms);
  icms.pRedBC = ini.money(s, {"PercentualReducao", "pRedBC"});
  icms.vBC = ini.money(s, {"ValorBase", "vBC"});
  icms.pICMS = ini.money(s, {"Aliquota", "pICMS"});
  icms.vICMS = ini.money(s, {"Valor", "vICMS"});
  icms.vBCFCP = ini.money(s, {"ValorBaseFCP", "vBCFCP"});
  icms.pFCP = ini.money(s, {"PercentualFCP", "pFCP"});
  icms.vFCP = ini.money(s, {"ValorFCP", "vFCP"});
  icms.modBCST = ini.code(s, {"ModalidadeST", "modBCST"}, "0", StrToDeterminacaoBaseIcmsST);
  icms.pMVAST = ini.money(s, {"PercentualMargemST", "pMVAST"});
  icms.pRedBCST = ini.money(s, {"PercentualReducaoST", "pRedBCST"});
  icms.vBCST = ini.money(s, {"ValorBaseST", "vBCST"});
  icms.pICMSST = ini.money(s, {"AliquotaST", "pICMSST"});
  icms.vICMSST = ini.money(s, {"ValorST", "vICMSST"});
  icms.vBCFCPST = ini.money(s, {"ValorBaseFCPST", "vBCFCPST"});
  icms.pFCPST = ini.money(s, {"PercentualFCPST", "pFCPST"});
  icms.vFCPST = ini.money(s, {"ValorFCPST", "vFCPST"});
  icms.UFST = ini.text(s, {"UFST"});
  icms.pBCOp = ini.money(s, {"pBCOp"});
  icms.vBCSTRet = ini.money(s, {"vBCSTRet"});
  icms.pST = ini.money(s, {"pST"});
  icms.vICMSSTRet = ini.money(s, {"vICMSSTRet"});
  icms.vBCFCPSTRet = ini.money(s, {"ValorBaseFCPSTRes", "vBCFCPSTRet"});
  icms.pFCPSTRet = ini.money(s, {"PercentualFCPSTRet", "pFCPSTRet"});
  icms.vFCPSTRet = ini.money(s, {"ValorFCPSTRet", "vFCPSTRet"});
  icms.motDesICMS = ini.code(s, {"motDesICMS"}, "0", StrToMotivoDesoneracaoICMS);
  icms.pCredSN = ini.money(s, {"pCredSN"});
  icms.vCredICMSSN = ini.money(s, {"vCredICMSSN"});
  icms.vBCSTDest = ini.money(s, {"vBCSTDest"});
  icms.vICMSSTDest = ini.money(s, {"vICMSSTDest"});
  icms.vICMSDeson = ini.money(s, {"vICMSDeson"});
  icms.vICMSOp = ini.money(s, {"vICMSOp"});
  icms.pDif = ini.money(s, {"pDif"});
  icms.vICMSDif = ini.money(s, {"vICMSDif"});
  icms.pRedBCEfet = ini.money(s, {"pRedBCEfet"});
  icms.vBCEfet = ini.money(s, {"vBCEfet"});
  icms.pICMSEfet = ini.money(s, {"pICMSEfet"});
  icms.vICMSEfet = ini.money(s, {"vICMSEfet"});
  icms.vICMSSubstituto = ini.money(s, {"vICMSSubstituto"});
}

void lerICMSUFDest(const IniFields& ini, const std::string& s, TICMSUFDest& uf) {
  if (!notEnd(ini.text(s, {"vBCUFDest"}, "FIM"))) return;
  uf.vBCUFDest = ini.money(s, {"vBCUFDest"});
  uf.vBCFCPUFDest = ini.money(s, {"vBCFCPUFDest"});
  uf.pFCPUFDest = ini.money(s, {"pFCPUFDest"});
  uf.pICMSUFDest = ini.money(s, {"pICMSUFDest"});
  uf.pICMSInter = ini.money(s, {"pICMSInter"});
  uf.pICMSInterPart = ini.money(s, {"pICMSInterPart"});
  uf.vFCPUFDest = ini.money(s, {"vFCPUFDest"});
  uf.vICMSUFDest = ini.money(s, {"vICMSUFDest"});
  uf.vICMSUFRemet = ini.money(s, {"vICMSUFRemet"});
}

// IPI, PIS and COFINS: a CST that matches no code stores the table's first value and ends the
// group there. Answers whether the other fields are to be read.
template <typename E>
bool lerCST(const IniFields& ini, const std::string& s, E& cst,
            CodeReading<E> (*converter)(std::string_view)) {
  const std::string texto = ini.text(s, {"CST"}, "FIM");
  if (!notEnd(texto)) return false;
  const CodeReading<E> lido = converter(texto);
  cst = lido.value;
  return lido.ok;
}

void lerIPI(const IniFields& ini, const std::string& s, TIPI& ipi) {
  if (!lerCST(ini, s, ipi.CST, StrToCstIpi)) return;
  ipi.clEnq = ini.text(s, {"ClasseEnquadramento", "clEnq"});
  ipi.CNPJProd = ini.text(s, {"CNPJProdutor", "CNPJProd"});
  ipi.cSelo = ini.text(s, {"CodigoSeloIPI", "cSelo"});
  ipi.qSelo = ini.integer64(s, {"QuantidadeSelos", "qSelo"}, 0);
  ipi.cEnq = ini.text(s, {"CodigoEnquadramento", "cEnq"});
  ipi.vBC = ini.money(s, {"ValorBase", "vBC"});
  ipi.qUnid = ini.money(s, {"Quantidade", "qUnid"});
  ipi.vUnid = ini.money(s, {"ValorUnidade", "vUnid"});
  ipi.pIPI = ini.money(s, {"Aliquota", "pIPI"});
  ipi.vIPI = ini.money(s, {"Valor", "vIPI"});
}

void lerII(const IniFields& ini, const std::string& s, TII& ii) {
  if (!notEnd(ini.text(s, {"ValorBase", "vBC"}, "FIM"))) return;
  ii.vBc = ini.money(s, {"ValorBase", "vBC"});
  ii.vDespAdu = ini.money(s, {"ValorDespAduaneiras", "vDespAdu"});
  ii.vII = ini.money(s, {"ValorII", "vII"});
  ii.vIOF = ini.money(s, {"ValorIOF", "vIOF"});
}

void lerPIS(const IniFields& ini, const std::string& s, TPIS& pis) {
  if (!lerCST(ini, s, pis.CST, StrToCstPis)) return;
  pis.vBC = ini.money(s, {"ValorBase", "vBC"});
  pis.pPIS = ini.money(s, {"Aliquota", "pPIS"});
  pis.qBCProd = ini.money(s, {"Quantidade", "qBCProd"});
  pis.vAliqProd = ini.money(s, {"ValorAliquota", "vAliqProd"});
  pis.vPIS = ini.money(s, {"Valor", "vPIS"});
}

// PIS and COFINS by substitution: the base and the quantity joined must not be "FIM" or empty.
bool substituicaoPresente(const IniFields& ini, const std::string& s) {
  std::string juntos = ini.text(s, {"ValorBase"}, "F") + ini.text(s, {"Quantidade"}, "IM");
  if (juntos == "FIM") juntos = ini.text(s, {"vBC"}, "F") + ini.text(s, {"qBCProd"}, "IM");
  return notEnd(juntos);
}

void lerPISST(const IniFields& ini, const std::string& s, TPISST& pis) {
  if (!substituicaoPresente(ini, s)) return;
  pis.vBc = ini.money(s, {"ValorBase", "vBC"});
  pis.pPis = ini.money(s, {"AliquotaPerc", "pPis"});
  pis.qBCProd = ini.money(s, {"Quantidade", "qBCProd"});
  pis.vAliqProd = ini.money(s, {"AliquotaValor", "vAliqProd"});
  pis.vPIS = ini.money(s, {"ValorPISST", "vPIS"});
}

void lerCOFINS(const IniFields& ini, const std::string& s, TCOFINS& cofins) {
  if (!lerCST(ini, s, cofins.CST, StrToCstCofins)) return;
  cofins.vBC = ini.money(s, {"ValorBase", "vBC"});
  cofins.pCOFINS = ini.money(s, {"Aliquota", "pCOFINS"});
  cofins.qBCProd = ini.money(s, {"Quantidade", "qBCProd"});
  cofins.vAliqProd = ini.money(s, {"ValorAliquota", "vAliqProd"});
  cofins.vCOFINS = ini.money(s, {"Valor", "vCOFINS"});
}

void lerCOFINSST(const IniFields& ini, const std::string& s, TCOFINSST& cofins) {
  if (!substituicaoPresente(ini, s)) return;
  cofins.vBC = ini.money(s, {"ValorBase", "vBC"});
  cofins.pCOFINS = ini.money(s, {"AliquotaPerc", "pCOFINS"});
  cofins.qBCProd = ini.money(s, {"Quantidade", "qBCProd"});
  cofins.vAliqProd = ini.money(s, {"AliquotaValor", "vAliqProd"});
  cofins.vCOFINS = ini.money(s, {"ValorCOFINSST", "vCOFINS"});
}

void lerISSQN(const IniFields& ini, const std::string& s, TISSQN& issqn) {
  std::string presenca = ini.text(s, {"ValorBase", "vBC"}, "FIM");
  if (presenca == "FIM") presenca = ini.text(s, {"vBC"}, "FIM");
  if (!notEnd(presenca) || ini.number(s, {"ValorBase", "vBC"}) <= 0) return;
  issqn.vBC = ini.money(s, {"ValorBase", "vBC"});
  issqn.vAliq = ini.money(s, {"Aliquota", "vAliq"});
  issqn.vISSQN = ini.money(s, {"ValorISSQN", "vISSQN"});
  issqn.cMunFG = ini.strictInteger(s, {"MunicipioFatoGerador", "cMunFG"});
  issqn.cListServ = ini.text(s, {"CodigoServico", "cListServ"});
  issqn.cSitTrib = ini.code(s, {"cSitTrib"}, "", StrToISSQNcSitTrib);
  issqn.vDeducao = ini.money(s, {"ValorDeducao", "vDeducao"});
  issqn.vOutro = ini.money(s, {"ValorOutro", "vOutro"});
  issqn.vDescIncond = ini.money(s, {"ValorDescontoIncondicional", "vDescIncond"});
  issqn.vDescCond = ini.money(s, {"vDescontoCondicional", "vDescCond"});
  issqn.vISSRet = ini.money(s, {"ValorISSRetido", "vISSRet"});
  issqn.indISS = ini.code(s, {"indISS"}, "", StrToindISS);
  issqn.cServico = ini.text(s, {"cServico"});
  issqn.cMun = ini.integer(s, {"cMun"}, 0);
  issqn.cPais = ini.integer(s, {"cPais"}, 1058);
  issqn.nProcesso = ini.text(s, {"nProcesso"});
  issqn.indIncentivo = ini.code(s, {"indIncentivo"}, "", StrToindIncentivo);
}

}  // namespace

void lerImpostos(const IniFields& ini, const std::string& item, TDetCollectionItem& det) {
  TImposto& imposto = det.Imposto;
  lerICMS(ini, "ICMS" + item, imposto.ICMS);
  lerICMSUFDest(ini, "ICMSUFDest" + item, imposto.ICMSUFDest);
  lerIPI(ini, "IPI" + item, imposto.IPI);
  lerII(ini, "II" + item, imposto.II);
  lerPIS(ini, "PIS" + item, imposto.PIS);
  lerPISST(ini, "PISST" + item, imposto.PISST);
  lerCOFINS(ini, "COFINS" + item, imposto.COFINS);
  lerCOFINSST(ini, "COFINSST" + item, imposto.COFINSST);
  lerISSQN(ini, "ISSQN" + item, imposto.ISSQN);
}

}  // namespace fiscal::nfe_ini
