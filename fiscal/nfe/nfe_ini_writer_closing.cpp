#include <algorithm>
#include <string>

#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal::nfe_ini {

namespace {

int limite(int count) {
  return std::min(count, kMaxEntries);
}

void gravarTotal(IniStore& ini, const TTotal& total) {
  const TICMSTot& icms = total.ICMSTot;
  IniSectionWriter s(ini, "Total");
  s.money("vBC", icms.vBC);
  s.money("vICMS", icms.vICMS);
  s.money("vICMSDeson", icms.vICMSDeson);
  s.money("vFCP", icms.vFCP);
  s.money("vICMSUFDest", icms.vICMSUFDest);
  s.money("vICMSUFRemet", icms.vICMSUFRemet);
  s.money("vFCPUFDest", icms.vFCPUFDest);
  s.money("vBCST", icms.vBCST);
  s.money("vST", icms.vST);
  s.money("vFCPST", icms.vFCPST);
  s.money("vFCPSTRet", icms.vFCPSTRet);
  s.money("vProd", icms.vProd);
  s.money("vFrete", icms.vFrete);
  s.money("vSeg", icms.vSeg);
  s.money("vDesc", icms.vDesc);
  s.money("vII", icms.vII);
  s.money("vIPI", icms.vIPI);
  s.money("vIPIDevol", icms.vIPIDevol);
  s.money("vPIS", icms.vPIS);
  s.money("vCOFINS", icms.vCOFINS);
  s.money("vOutro", icms.vOutro);
  s.money("vNF", icms.vNF);
  s.money("vTotTrib", icms.vTotTrib);

  const TISSQNtot& issqn = total.ISSQNtot;
  IniSectionWriter t(ini, "ISSQNtot");
  t.money("vServ", issqn.vServ);
  t.money("vBC", issqn.vBC);
  t.money("vISS", issqn.vISS);
  t.money("vPIS", issqn.vPIS);
  t.money("vCOFINS", issqn.vCOFINS);
  t.dateTime("dCompet", issqn.dCompet);
  t.money("vDeducao", issqn.vDeducao);
  t.money("vOutro", issqn.vOutro);
  t.money("vDescIncond", issqn.vDescIncond);
  t.money("vDescCond", issqn.vDescCond);
  t.money("vISSRet", issqn.vISSRet);
  t.text("cRegTrib", RegTribISSQNToStr(issqn.cRegTrib));

  const TretTrib& ret = total.retTrib;
  IniSectionWriter r(ini, "retTrib");
  r.money("vRetPIS", ret.vRetPIS);
  r.money("vRetCOFINS", ret.vRetCOFINS);
  r.money("vRetCSLL", ret.vRetCSLL);
  r.money("vBCIRRF", ret.vBCIRRF);
  r.money("vIRRF", ret.vIRRF);
  r.money("vBCRetPrev", ret.vBCRetPrev);
  r.money("vRetPrev", ret.vRetPrev);
}

void gravarTransp(IniStore& ini, const TTransp& transp) {
  IniSectionWriter s(ini, "Transportador");
  s.text("modFrete", ModalidadeFreteToStr(transp.modFrete));
  s.text("CNPJCPF", transp.Transporta.CNPJCPF);
  s.text("xNome", transp.Transporta.xNome);
  s.text("IE", transp.Transporta.IE);
  s.text("xEnder", transp.Transporta.xEnder);
  s.text("xMun", transp.Transporta.xMun);
  s.text("UF", transp.Transporta.UF);
  s.money("vServ", transp.retTransp.vServ);
  s.money("vBCRet", transp.retTransp.vBCRet);
  s.money("pICMSRet", transp.retTransp.pICMSRet);
  s.money("vICMSRet", transp.retTransp.vICMSRet);
  s.text("CFOP", transp.retTransp.CFOP);
  s.integer("cMunFG", transp.retTransp.cMunFG);
  s.text("Placa", transp.veicTransp.placa);
  s.text("UFPlaca", transp.veicTransp.UF);
  s.text("RNTC", transp.veicTransp.RNTC);
  s.text("vagao", transp.vagao);
  s.text("balsa", transp.balsa);

  for (int n = 0; n < limite(transp.Reboque.Count()); ++n) {
    const TreboqueCollectionItem& reboque = transp.Reboque.Items(n);
    IniSectionWriter r(ini, "Reboque" + counter(n + 1));
    r.text("placa", reboque.placa);
    r.text("UF", reboque.UF);
    r.text("RNTC", reboque.RNTC);
  }

  for (int n = 0; n < limite(transp.Vol.Count()); ++n) {
    const TVolCollectionItem& vol = transp.Vol.Items(n);
    const std::string volume = counter(n + 1);
    IniSectionWriter v(ini, "Volume" + volume);
    v.integer("qVol", vol.qVol);
    v.text("esp", vol.esp);
    v.text("marca", vol.marca);
    v.text("nVol", vol.nVol);
    v.money("pesoL", vol.pesoL);
    v.money("pesoB", vol.pesoB);
    for (int l = 0; l < limite(vol.Lacres.Count()); ++l) {
      IniSectionWriter(ini, "Lacre" + volume + counter(l + 1))
          .text("nLacre", vol.Lacres.Items(l).nLacre);
    }
  }
}

void gravarCobrPag(IniStore& ini, const TNFe& nfe) {
  IniSectionWriter f(ini, "Fatura");
  f.text("nFat", nfe.Cobr.Fat.nFat);
  f.money("vOrig", nfe.Cobr.Fat.vOrig);
  f.money("vDesc", nfe.Cobr.Fat.vDesc);
  f.money("vLiq", nfe.Cobr.Fat.vLiq);

  for (int n = 0; n < limite(nfe.Cobr.Dup.Count()); ++n) {
    const TDupCollectionItem& dup = nfe.Cobr.Dup.Items(n);
    IniSectionWriter d(ini, "Duplicata" + counter(n + 1));
    d.text("nDup", dup.nDup);
    d.date("dVenc", dup.dVenc);
    d.money("vDup", dup.vDup);
  }

  const int pagamentos = limite(nfe.pag.Count());
  for (int n = 0; n < pagamentos; ++n) {
    const TpagCollectionItem& pag = nfe.pag.Items(n);
    IniSectionWriter p(ini, "pag" + counter(n + 1));
    p.text("tPag", FormaPagamentoToStr(pag.tPag));
    if (!pag.xPag.empty()) p.text("xPag", pag.xPag);
    p.money("vPag", pag.vPag);
    p.text("indPag", IndicadorPagamentoToStr(pag.indPag));
    p.text("tpIntegra", tpIntegraToStr(pag.tpIntegra));
    p.text("CNPJ", pag.CNPJ);
    p.text("tBand", BandeiraCartaoToStr(pag.tBand));
    p.text("cAut", pag.cAut);
    // The reader keeps the change of the last payment section it reads.
    if (n == pagamentos - 1) p.money("vTroco", nfe.pag.vTroco);
  }
}

void gravarInfAdic(IniStore& ini, const TInfAdic& infAdic) {
  IniSectionWriter s(ini, "DadosAdicionais");
  s.text("infAdFisco", infAdic.infAdFisco);
  s.text("infCpl", infAdic.infCpl);
  for (int n = 0; n < limite(infAdic.obsCont.Count()); ++n) {
    IniSectionWriter o(ini, "InfAdic" + counter(n + 1));
    o.text("xCampo", infAdic.obsCont.Items(n).xCampo);
    o.text("xTexto", infAdic.obsCont.Items(n).xTexto);
  }
  for (int n = 0; n < limite(infAdic.obsFisco.Count()); ++n) {
    IniSectionWriter o(ini, "ObsFisco" + counter(n + 1));
    o.text("xCampo", infAdic.obsFisco.Items(n).xCampo);
    o.text("xTexto", infAdic.obsFisco.Items(n).xTexto);
  }
  for (int n = 0; n < limite(infAdic.procRef.Count()); ++n) {
    IniSectionWriter p(ini, "procRef" + counter(n + 1));
    p.text("nProc", infAdic.procRef.Items(n).nProc);
    p.text("indProc", IndicadorProcessoToStr(infAdic.procRef.Items(n).indProc));
  }
}

void gravarExportaCompraCana(IniStore& ini, const TNFe& nfe) {
  if (!nfe.exporta.UFembarq.empty() || !nfe.exporta.UFSaidaPais.empty()) {
    IniSectionWriter e(ini, "Exporta");
    e.text("UFembarq", nfe.exporta.UFembarq);
    e.text("xLocEmbarq", nfe.exporta.xLocEmbarq);
    e.text("UFSaidaPais", nfe.exporta.UFSaidaPais);
    e.text("xLocExporta", nfe.exporta.xLocExporta);
    e.text("xLocDespacho", nfe.exporta.xLocDespacho);
  }
  if (!nfe.compra.xNEmp.empty()) {
    IniSectionWriter c(ini, "Compra");
    c.text("xNEmp", nfe.compra.xNEmp);
    c.text("xPed", nfe.compra.xPed);
    c.text("xCont", nfe.compra.xCont);
  }

  const TCana& cana = nfe.cana;
  IniSectionWriter c(ini, "cana");
  c.text("safra", cana.safra);
  c.text("ref", cana.ref);
  c.number("qTotMes", cana.qTotMes.toDouble());
  c.number("qTotAnt", cana.qTotAnt.toDouble());
  c.number("qTotGer", cana.qTotGer.toDouble());
  c.money("vFor", cana.vFor);
  c.money("vTotDed", cana.vTotDed);
  c.money("vLiqFor", cana.vLiqFor);
  for (int n = 0; n < limite(cana.fordia.Count()); ++n) {
    IniSectionWriter d(ini, "forDia" + counter(n + 1));
    d.integer("dia", cana.fordia.Items(n).dia);
    d.money("qtde", cana.fordia.Items(n).qtde);
  }
  for (int n = 0; n < limite(cana.deduc.Count()); ++n) {
    IniSectionWriter d(ini, "deduc" + counter(n + 1));
    d.text("xDed", cana.deduc.Items(n).xDed);
    d.money("vDed", cana.deduc.Items(n).vDed);
  }
}

void gravarProtocolo(IniStore& ini, const TProcNFe& proc) {
  IniSectionWriter s(ini, "procNFe");
  s.text("tpAmb", TipoAmbienteToStr(proc.tpAmb));
  s.text("verAplic", proc.verAplic);
  s.text("chNFe", proc.chNFe);
  s.dateTime("dhRecbto", proc.dhRecbto);
  s.text("nProt", proc.nProt);
  s.text("digVal", proc.digVal);
  s.integer("cStat", proc.cStat);
  s.text("xMotivo", proc.xMotivo);
}

}  // namespace

void gravarFechamento(IniStore& ini, const TNFe& nfe) {
  gravarTotal(ini, nfe.Total);
  gravarTransp(ini, nfe.Transp);
  gravarCobrPag(ini, nfe);
  gravarInfAdic(ini, nfe.InfAdic);
  gravarExportaCompraCana(ini, nfe);
  gravarProtocolo(ini, nfe.procNFe);
}

}  // namespace fiscal::nfe_ini
