#include <algorithm>
#include <string>

#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal::nfe_ini {

namespace {

int limite(int count) {
  return std::min(count, kMaxEntries);
}

void gravarProduto(IniStore& ini, const std::string& item, const TDetCollectionItem& det) {
  const TProd& prod = det.Prod;
  IniSectionWriter s(ini, "Produto" + item);
  s.integer("nItem", prod.nItem);
  s.text("infAdProd", det.infAdProd);
  s.text("cProd", prod.cProd);
  s.text("cEAN", prod.cEAN);
  s.text("xProd", prod.xProd);
  s.text("NCM", prod.NCM);
  s.text("CEST", prod.CEST);
  s.text("indEscala", IndEscalaToStr(prod.indEscala));
  s.text("CNPJFab", prod.CNPJFab);
  s.text("cBenef", prod.cBenef);
  s.text("EXTIPI", prod.EXTIPI);
  s.text("CFOP", prod.CFOP);
  s.text("uCom", prod.uCom);
  s.money("qCom", prod.qCom);
  s.number("vUnCom", prod.vUnCom.toDouble());
  s.money("vProd", prod.vProd);
  s.text("cEANTrib", prod.cEANTrib);
  s.text("uTrib", prod.uTrib);
  s.money("qTrib", prod.qTrib);
  s.number("vUnTrib", prod.vUnTrib.toDouble());
  s.money("vFrete", prod.vFrete);
  s.money("vSeg", prod.vSeg);
  s.money("vDesc", prod.vDesc);
  s.money("vOutro", prod.vOutro);
  s.text("IndTot", IndicadorTotalToStr(prod.IndTot));
  s.text("xPed", prod.xPed);
  s.text("nItemPed", prod.nItemPed);
  s.text("nFCI", prod.nFCI);
  s.text("nRECOPI", prod.nRECOPI);
  s.money("pDevol", det.pDevol);
  s.money("vIPIDevol", det.vIPIDevol);
  s.money("vTotTrib", det.Imposto.vTotTrib);
}

void gravarListas(IniStore& ini, const std::string& item, const TProd& prod) {
  for (int n = 0; n < limite(prod.NVE.Count()); ++n) {
    const TNVECollectionItem& nve = prod.NVE.Items(n);
    if (nve.NVE.empty()) break;
    IniSectionWriter(ini, "NVE" + item + counter(n + 1)).text("NVE", nve.NVE);
  }

  for (int n = 0; n < limite(prod.rastro.Count()); ++n) {
    const TRastroCollectionItem& rastro = prod.rastro.Items(n);
    if (rastro.nLote.empty()) break;
    IniSectionWriter s(ini, "Rastro" + item + counter(n + 1));
    s.text("nLote", rastro.nLote);
    s.money("qLote", rastro.qLote);
    s.dateTime("dFab", rastro.dFab);
    s.dateTime("dVal", rastro.dVal);
    s.text("cAgreg", rastro.cAgreg);
  }

  for (int n = 0; n < limite(prod.DI.Count()); ++n) {
    const TDICollectionItem& di = prod.DI.Items(n);
    if (di.nDi.empty()) break;
    const std::string declaracao = item + counter(n + 1);
    IniSectionWriter s(ini, "DI" + declaracao);
    s.text("nDi", di.nDi);
    s.date("dDi", di.dDi);
    s.text("xLocDesemb", di.xLocDesemb);
    s.text("UFDesemb", di.UFDesemb);
    s.date("dDesemb", di.dDesemb);
    s.text("cExportador", di.cExportador);
    s.text("tpViaTransp", TipoViaTranspToStr(di.tpViaTransp));
    if (di.tpViaTransp == tvMaritima) s.money("vAFRMM", di.vAFRMM);
    s.text("tpIntermedio", TipoIntermedioToStr(di.tpIntermedio));
    if (di.tpIntermedio != tiContaPropria) {
      s.text("CNPJ", di.CNPJ);
      s.text("UFTerceiro", di.UFTerceiro);
    }
    for (int a = 0; a < limite(di.adi.Count()); ++a) {
      const TAdiCollectionItem& adi = di.adi.Items(a);
      IniSectionWriter l(ini, "LADI" + declaracao + counter(a + 1));
      l.integer("nAdicao", adi.nAdicao);
      l.integer("nSeqAdi", adi.nSeqAdi);
      l.text("cFabricante", adi.cFabricante);
      l.money("vDescDI", adi.vDescDI);
      l.text("nDraw", adi.nDraw);
    }
  }

  for (int n = 0; n < limite(prod.detExport.Count()); ++n) {
    const TdetExportCollectionItem& exporta = prod.detExport.Items(n);
    if (exporta.nDraw.empty()) continue;
    IniSectionWriter s(ini, "detExport" + item + counter(n + 1));
    s.text("nDraw", exporta.nDraw);
    s.text("nRe", exporta.nRE);
    s.text("chNFe", exporta.chNFe);
    s.money("qExport", exporta.qExport);
  }
}

void gravarDetalhes(IniStore& ini, const std::string& item, const TDetCollectionItem& det,
                    double versao) {
  const TProd& prod = det.Prod;
  if (det.pDevol > Money()) {
    IniSectionWriter s(ini, "impostoDevol" + item);
    s.money("pDevol", det.pDevol);
    s.money("vIPIDevol", det.vIPIDevol);
  }

  const TveicProd& veiculo = prod.veicProd;
  if (!veiculo.chassi.empty()) {
    IniSectionWriter s(ini, "Veiculo" + item);
    s.text("tpOP", TipoOperacaoToStr(veiculo.tpOP));
    s.text("Chassi", veiculo.chassi);
    s.text("cCor", veiculo.cCor);
    s.text("xCor", veiculo.xCor);
    s.text("pot", veiculo.pot);
    s.text("Cilin", veiculo.Cilin);
    s.text("pesoL", veiculo.pesoL);
    s.text("pesoB", veiculo.pesoB);
    s.text("nSerie", veiculo.nSerie);
    s.text("tpComb", veiculo.tpComb);
    s.text("nMotor", veiculo.nMotor);
    s.text("CMT", veiculo.CMT);
    s.text("dist", veiculo.dist);
    s.integer("anoMod", veiculo.anoMod);
    s.integer("anoFab", veiculo.anoFab);
    s.text("tpPint", veiculo.tpPint);
    s.integer("tpVeic", veiculo.tpVeic);
    s.integer("espVeic", veiculo.espVeic);
    s.text("VIN", veiculo.VIN);
    s.text("condVeic", CondicaoVeiculoToStr(veiculo.condVeic));
    s.text("cMod", veiculo.cMod);
    s.text("cCorDENATRAN", veiculo.cCorDENATRAN);
    s.integer("lota", veiculo.lota);
    s.integer("tpRest", veiculo.tpRest);
  }

  for (int n = 0; n < limite(prod.med.Count()); ++n) {
    const TmedCollectionItem& med = prod.med.Items(n);
    IniSectionWriter s(ini, "Medicamento" + item + counter(n + 1));
    if (versao >= 4) {
      s.text("cProdANVISA", med.cProdANVISA);
      s.text("xMotivoIsencao", med.xMotivoIsencao);
      s.money("vPMC", med.vPMC);
    } else {
      s.text("nLote", med.nLote);
      s.money("qLote", med.qLote);
      s.date("dFab", med.dFab);
      s.date("dVal", med.dVal);
      s.money("vPMC", med.vPMC);
    }
  }

  for (int n = 0; n < limite(prod.arma.Count()); ++n) {
    const TarmaCollectionItem& arma = prod.arma.Items(n);
    IniSectionWriter s(ini, "Arma" + item + counter(n + 1));
    s.text("tpArma", TipoArmaToStr(arma.tpArma));
    s.text("nSerie", arma.nSerie);
    s.text("nCano", arma.nCano);
    s.text("descr", arma.descr);
  }

  const TComb& comb = prod.comb;
  if (comb.cProdANP > 0) {
    IniSectionWriter s(ini, "Combustivel" + item);
    s.integer("cProdANP", comb.cProdANP);
    s.money("pMixGN", comb.pMixGN);
    s.text("descANP", comb.descANP);
    s.money("pGLP", comb.pGLP);
    s.money("pGNn", comb.pGNn);
    s.money("pGNi", comb.pGNi);
    s.money("vPart", comb.vPart);
    s.text("CODIF", comb.CODIF);
    s.money("qTemp", comb.qTemp);
    s.text("UFCons", comb.UFcons);

    IniSectionWriter cide(ini, "CIDE" + item);
    cide.money("qBCprod", comb.CIDE.qBCProd);
    cide.money("vAliqProd", comb.CIDE.vAliqProd);
    cide.money("vCIDE", comb.CIDE.vCIDE);

    IniSectionWriter encerrante(ini, "encerrante" + item);
    encerrante.integer("nBico", comb.encerrante.nBico);
    encerrante.integer("nBomba", comb.encerrante.nBomba);
    encerrante.integer("nTanque", comb.encerrante.nTanque);
    encerrante.money("vEncIni", comb.encerrante.vEncIni);
    encerrante.money("vEncFin", comb.encerrante.vEncFin);

    IniSectionWriter icms(ini, "ICMSComb" + item);
    icms.money("vBCICMS", comb.ICMS.vBCICMS);
    icms.money("vICMS", comb.ICMS.vICMS);
    icms.money("vBCICMSST", comb.ICMS.vBCICMSST);
    icms.money("vICMSST", comb.ICMS.vICMSST);

    if (comb.ICMSInter.vBCICMSSTDest > Money()) {
      IniSectionWriter inter(ini, "ICMSInter" + item);
      inter.money("vBCICMSSTDest", comb.ICMSInter.vBCICMSSTDest);
      inter.money("vICMSSTDest", comb.ICMSInter.vICMSSTDest);
    }
    if (comb.ICMSCons.vBCICMSSTCons > Money()) {
      IniSectionWriter cons(ini, "ICMSCons" + item);
      cons.money("vBCICMSSTCons", comb.ICMSCons.vBCICMSSTCons);
      cons.money("vICMSSTCons", comb.ICMSCons.vICMSSTCons);
      cons.text("UFCons", comb.ICMSCons.UFcons);
    }
  }
}

}  // namespace

void gravarItens(IniStore& ini, const TNFe& nfe) {
  for (int i = 0; i < limite(nfe.Det.Count()); ++i) {
    const TDetCollectionItem& det = nfe.Det.Items(i);
    const std::string item = counter(i + 1);
    gravarProduto(ini, item, det);
    gravarListas(ini, item, det.Prod);
    gravarDetalhes(ini, item, det, nfe.infNFe.Versao());
    gravarImpostos(ini, item, det);
  }
}

}  // namespace fiscal::nfe_ini
