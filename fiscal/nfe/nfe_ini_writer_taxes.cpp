#include <string>

#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal::nfe_ini {

namespace {

void gravarICMS(IniStore& ini, const std::string& item, const TICMS& icms) {
  IniSectionWriter s(ini, "ICMS" + item);
  s.text("orig", OrigemMercadoriaToStr(icms.orig));
  s.text("CST", CSTIcmsToStr(icms.CST));
  s.text("CSOSN", CSOSNIcmsToStr(icms.CSOSN));
  s.text("modBC", DeterminacaoBaseIcmsToStr(icms.modBC));
  s.money("pRedBC", icms.pRedBC);
  s.money("vBC", icms.vBC);
  s.money("pICMS", icms.pICMS);
  s.money("vICMS", icms.vICMS);
  s.money("vBCFCP", icms.vBCFCP);
  s.money("pFCP", icms.pFCP);
  s.money("vFCP", icms.vFCP);
  s.text("modBCST", DeterminacaoBaseIcmsSTToStr(icms.modBCST));
  s.money("pMVAST", icms.pMVAST);
  s.money("pRedBCST", icms.pRedBCST);
  s.money("vBCST", icms.vBCST);
  s.money("pICMSST", icms.pICMSST);
  s.money("vICMSST", icms.vICMSST);
  s.money("vBCFCPST", icms.vBCFCPST);
  s.money("pFCPST", icms.pFCPST);
  s.money("vFCPST", icms.vFCPST);
  s.text("UFST", icms.UFST);
  s.money("pBCOp", icms.pBCOp);
  s.money("vBCSTRet", icms.vBCSTRet);
  s.money("pST", icms.pST);
  s.money("vICMSSTRet", icms.vICMSSTRet);
  s.money("vBCFCPSTRet", icms.vBCFCPSTRet);
  s.money("pFCPSTRet", icms.pFCPSTRet);
  s.money("vFCPSTRet", icms.vFCPSTRet);
  s.text("motDesICMS", MotivoDesoneracaoICMSToStr(icms.motDesICMS));
  s.money("pCredSN", icms.pCredSN);
  s.money("vCredICMSSN", icms.vCredICMSSN);
  s.money("vBCSTDest", icms.vBCSTDest);
  s.money("vICMSSTDest", icms.vICMSSTDest);
  s.money("vICMSDeson", icms.vICMSDeson);
  s.money("vICMSOp", icms.vICMSOp);
  s.money("pDif", icms.pDif);
  s.money("vICMSDif", icms.vICMSDif);
  s.money("pRedBCEfet", icms.pRedBCEfet);
  s.money("vBCEfet", icms.vBCEfet);
  s.money("pICMSEfet", icms.pICMSEfet);
  s.money("vICMSEfet", icms.vICMSEfet);
  s.money("vICMSSubstituto", icms.vICMSSubstituto);
}

void gravarICMSUFDest(IniStore& ini, const std::string& item, const TICMSUFDest& uf) {
  IniSectionWriter s(ini, "ICMSUFDEST" + item);
  s.money("vBCUFDest", uf.vBCUFDest);
  s.money("vBCFCPUFDest", uf.vBCFCPUFDest);
  s.money("pICMSUFDest", uf.pICMSUFDest);
  s.money("pICMSInter", uf.pICMSInter);
  s.money("pICMSInterPart", uf.pICMSInterPart);
  s.money("vICMSUFDest", uf.vICMSUFDest);
  s.money("vICMSUFRemet", uf.vICMSUFRemet);
  s.money("pFCPUFDest", uf.pFCPUFDest);
  s.money("vFCPUFDest", uf.vFCPUFDest);
}

void gravarIPI(IniStore& ini, const std::string& item, const TIPI& ipi) {
  const Money zero;
  if (!(ipi.vBC > zero || ipi.qUnid > zero || ipi.vIPI > zero || ipi.cEnq == "999")) return;
  IniSectionWriter s(ini, "IPI" + item);
  s.text("CST", CstIpiToStr(ipi.CST));
  s.text("cEnq", ipi.cEnq);
  s.text("clEnq", ipi.clEnq);
  s.text("CNPJProd", ipi.CNPJProd);
  s.text("cSelo", ipi.cSelo);
  s.integer("qSelo", ipi.qSelo);
  s.money("vBC", ipi.vBC);
  s.money("qUnid", ipi.qUnid);
  s.money("vUnid", ipi.vUnid);
  s.money("pIPI", ipi.pIPI);
  s.money("vIPI", ipi.vIPI);
}

void gravarII(IniStore& ini, const std::string& item, const TII& ii) {
  if (!(ii.vBc > Money())) return;
  IniSectionWriter s(ini, "II" + item);
  s.money("vBc", ii.vBc);
  s.money("vDespAdu", ii.vDespAdu);
  s.money("vII", ii.vII);
  s.money("vIOF", ii.vIOF);
}

void gravarPIS(IniStore& ini, const std::string& item, const TPIS& pis) {
  IniSectionWriter s(ini, "PIS" + item);
  s.text("CST", CstPisToStr(pis.CST));
  const bool aliquota = pis.CST == pis01 || pis.CST == pis02 || pis.CST == pis99;
  const bool quantidade = pis.CST == pis03 || pis.CST == pis99;
  if (!aliquota && !quantidade) return;
  if (aliquota) {
    s.money("vBC", pis.vBC);
    s.money("pPIS", pis.pPIS);
  }
  if (quantidade) {
    s.money("qBCProd", pis.qBCProd);
    s.money("vAliqProd", pis.vAliqProd);
  }
  s.money("vPIS", pis.vPIS);
}

void gravarPISST(IniStore& ini, const std::string& item, const TPISST& pis) {
  if (!(pis.vBc > Money())) return;
  IniSectionWriter s(ini, "PISST" + item);
  s.money("vBc", pis.vBc);
  s.money("pPis", pis.pPis);
  s.money("qBCProd", pis.qBCProd);
  s.money("vAliqProd", pis.vAliqProd);
  s.money("vPIS", pis.vPIS);
}

void gravarCOFINS(IniStore& ini, const std::string& item, const TCOFINS& cofins) {
  IniSectionWriter s(ini, "COFINS" + item);
  s.text("CST", CstCofinsToStr(cofins.CST));
  const bool aliquota = cofins.CST == cof01 || cofins.CST == cof02 || cofins.CST == cof99;
  const bool quantidade = cofins.CST == cof03 || cofins.CST == cof99;
  if (!aliquota && !quantidade) return;
  if (aliquota) {
    s.money("vBC", cofins.vBC);
    s.money("pCOFINS", cofins.pCOFINS);
  }
  if (quantidade) {
    s.money("qBCProd", cofins.qBCProd);
    s.money("vAliqProd", cofins.vAliqProd);
  }
  s.money("vCOFINS", cofins.vCOFINS);
}

void gravarCOFINSST(IniStore& ini, const std::string& item, const TCOFINSST& cofins) {
  if (!(cofins.vBC > Money())) return;
  IniSectionWriter s(ini, "COFINSST" + item);
  s.money("vBC", cofins.vBC);
  s.money("pCOFINS", cofins.pCOFINS);
  s.money("qBCProd", cofins.qBCProd);
  s.money("vAliqProd", cofins.vAliqProd);
  s.money("vCOFINS", cofins.vCOFINS);
}

void gravarISSQN(IniStore& ini, const std::string& item, const TISSQN& issqn) {
  if (!(issqn.vBC > Money())) return;
  IniSectionWriter s(ini, "ISSQN" + item);
  s.money("vBC", issqn.vBC);
  s.money("vAliq", issqn.vAliq);
  s.money("vISSQN", issqn.vISSQN);
  s.integer("cMunFG", issqn.cMunFG);
  s.text("cListServ", issqn.cListServ);
  s.text("cSitTrib", ISSQNcSitTribToStr(issqn.cSitTrib));
  s.money("vDeducao", issqn.vDeducao);
  s.money("vOutro", issqn.vOutro);
  s.money("vDescIncond", issqn.vDescIncond);
  s.money("vDescCond", issqn.vDescCond);
  s.money("vISSRet", issqn.vISSRet);
  s.text("indISS", indISSToStr(issqn.indISS));
  s.text("cServico", issqn.cServico);
  s.integer("cMun", issqn.cMun);
  s.integer("cPais", issqn.cPais);
  s.text("nProcesso", issqn.nProcesso);
  s.text("indIncentivo", indIncentivoToStr(issqn.indIncentivo));
}

}  // namespace

void gravarImpostos(IniStore& ini, const std::string& item, const TDetCollectionItem& det) {
  const TImposto& imposto = det.Imposto;
  gravarICMS(ini, item, imposto.ICMS);
  gravarICMSUFDest(ini, item, imposto.ICMSUFDest);
  gravarIPI(ini, item, imposto.IPI);
  gravarII(ini, item, imposto.II);
  gravarPIS(ini, item, imposto.PIS);
  gravarPISST(ini, item, imposto.PISST);
  gravarCOFINS(ini, item, imposto.COFINS);
  gravarCOFINSST(ini, item, imposto.COFINSST);
  gravarISSQN(ini, item, imposto.ISSQN);
}

}  // namespace fiscal::nfe_ini
