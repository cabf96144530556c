#include <string>

#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal::nfe_ini {

namespace {

void lerProduto(const IniFields& ini, const std::string& s, TDetCollectionItem& det) {
  TProd& prod = det.Prod;
  det.infAdProd = ini.text(s, {"infAdProd"});
  prod.cProd = ini.text(s, {"Codigo", "cProd"});
  if (ini.anyFilled(s, {"EAN", "cEAN"})) prod.cEAN = ini.text(s, {"EAN", "cEAN"});
  prod.xProd = ini.text(s, {"Descricao", "xProd"});
  prod.NCM = ini.text(s, {"NCM"});
  prod.CEST = ini.text(s, {"CEST"});
  prod.indEscala = ini.code(s, {"indEscala"}, "", StrToIndEscala);
  prod.CNPJFab = ini.text(s, {"CNPJFab"});
  prod.cBenef = ini.text(s, {"cBenef"});
  prod.EXTIPI = ini.text(s, {"EXTIPI"});
  prod.CFOP = ini.text(s, {"CFOP"});
  prod.uCom = ini.text(s, {"Unidade", "uCom"});
  prod.qCom = ini.money(s, {"Quantidade", "qCom"});
  prod.vUnCom = Decimal10::fromDouble(ini.number(s, {"ValorUnitario", "vUnCom"}));
  prod.vProd = ini.money(s, {"ValorTotal", "vProd"});
  if (ini.anyFilled(s, {"cEANTrib"})) prod.cEANTrib = ini.text(s, {"cEANTrib"});
  prod.uTrib = ini.text(s, {"uTrib"}, prod.uCom);
  prod.qTrib = ini.money(s, {"qTrib"}, prod.qCom);
  prod.vUnTrib = Decimal10::fromDouble(ini.number(s, {"vUnTrib"}, prod.vUnCom.toDouble()));
  prod.vFrete = ini.money(s, {"vFrete"});
  prod.vSeg = ini.money(s, {"vSeg"});
  prod.vDesc = ini.money(s, {"ValorDesconto", "vDesc"});
  prod.vOutro = ini.money(s, {"vOutro"});
  prod.IndTot = ini.code(s, {"indTot"}, "1", StrToIndicadorTotal);
  prod.xPed = ini.text(s, {"xPed"});
  prod.nItemPed = ini.text(s, {"nItemPed"});
  prod.nFCI = ini.text(s, {"nFCI"});
  prod.nRECOPI = ini.text(s, {"nRECOPI"});
  det.pDevol = ini.money(s, {"pDevol"});
  det.vIPIDevol = ini.money(s, {"vIPIDevol"});
  det.Imposto.vTotTrib = ini.money(s, {"vTotTrib"});
}

void lerNVE(const IniFields& ini, const std::string& item, TProd& prod) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string nve = ini.text("NVE" + item + counter(n), {"NVE"});
    if (nve.empty()) break;
    prod.NVE.New().NVE = nve;
  }
}

void lerRastro(const IniFields& ini, const std::string& item, TProd& prod) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string s = "rastro" + item + counter(n);
    const std::string lote = ini.text(s, {"nLote"});
    if (lote.empty()) break;
    TRastroCollectionItem& rastro = prod.rastro.New();
    rastro.nLote = lote;
    rastro.qLote = ini.money(s, {"qLote"});
    rastro.dFab = ini.date(s, {"dFab"});
    rastro.dVal = ini.date(s, {"dVal"});
    rastro.cAgreg = ini.text(s, {"cAgreg"});
  }
}

void lerAdicoes(const IniFields& ini, const std::string& declaracao, TDICollectionItem& di) {
  for (int a = 1; a <= kMaxEntries; ++a) {
    const std::string s = ini.pick("LADI", "adi", declaracao + counter(a));
    if (!notEnd(ini.text(s, {"NumeroAdicao", "nAdicao"}, "FIM"))) break;
    TAdiCollectionItem& adi = di.adi.New();
    adi.nAdicao = ini.strictInteger(s, {"NumeroAdicao", "nAdicao"});
    adi.nSeqAdi = ini.integer(s, {"nSeqAdi"}, a);
    adi.cFabricante = ini.text(s, {"CodigoFabricante", "cFabricante"});
    adi.vDescDI = ini.money(s, {"DescontoADI", "vDescDI"});
    adi.nDraw = ini.text(s, {"nDraw"});
  }
}

void lerDI(const IniFields& ini, const std::string& item, TProd& prod) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string declaracao = item + counter(n);
    const std::string s = "DI" + declaracao;
    const std::string numero = ini.text(s, {"NumeroDI", "nDi"});
    if (numero.empty()) break;
    TDICollectionItem& di = prod.DI.New();
    di.nDi = numero;
    di.dDi = ini.date(s, {"DataRegistroDI", "dDi"});
    di.xLocDesemb = ini.text(s, {"LocalDesembaraco", "xLocDesemb"});
    di.UFDesemb = ini.text(s, {"UFDesembaraco", "UFDesemb"});
    di.dDesemb = ini.date(s, {"DataDesembaraco", "dDesemb"});
    di.tpViaTransp = ini.code(s, {"tpViaTransp"}, "", StrToTipoViaTransp);
    di.vAFRMM = ini.money(s, {"vAFRMM"});
    di.tpIntermedio = ini.code(s, {"tpIntermedio"}, "", StrToTipoIntermedio);
    di.CNPJ = ini.text(s, {"CNPJ"});
    di.UFTerceiro = ini.text(s, {"UFTerceiro"});
    di.cExportador = ini.text(s, {"CodigoExportador", "cExportador"});
    lerAdicoes(ini, declaracao, di);
  }
}

void lerDetExport(const IniFields& ini, const std::string& item, TProd& prod) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string s = "detExport" + item + counter(n);
    const std::string nRE = ini.text(s, {"nRE"}, "FIM");
    const std::string nDraw = ini.text(s, {"nDraw"}, "FIM");
    if (!notEnd(nRE) && !notEnd(nDraw)) break;
    TdetExportCollectionItem& exporta = prod.detExport.New();
    exporta.nDraw = ini.text(s, {"nDraw"});
    exporta.nRE = ini.text(s, {"nRE"});
    exporta.chNFe = ini.text(s, {"chNFe"});
    exporta.qExport = ini.money(s, {"qExport"});
  }
}

void lerDevolucao(const IniFields& ini, const std::string& item, TDetCollectionItem& det) {
  const std::string s = "impostoDevol" + item;
  if (!notEnd(ini.text(s, {"pDevol"}, "FIM"))) return;
  det.pDevol = ini.money(s, {"pDevol"});
  det.vIPIDevol = ini.money(s, {"vIPIDevol"});
}

void lerVeiculo(const IniFields& ini, const std::string& item, TveicProd& veiculo) {
  const std::string s = ini.pick("Veiculo", "veicProd", item);
  if (!notEnd(ini.text(s, {"Chassi"}, "FIM"))) return;
  veiculo.tpOP = ini.code(s, {"tpOP"}, "0", StrToTipoOperacao);
  veiculo.chassi = ini.text(s, {"Chassi"});
  veiculo.cCor = ini.text(s, {"cCor"});
  veiculo.xCor = ini.text(s, {"xCor"});
  veiculo.pot = ini.text(s, {"pot"});
  veiculo.Cilin = ini.text(s, {"CM3", "Cilin"});
  veiculo.pesoL = ini.text(s, {"pesoL"});
  veiculo.pesoB = ini.text(s, {"pesoB"});
  veiculo.nSerie = ini.text(s, {"nSerie"});
  veiculo.tpComb = ini.text(s, {"tpComb"});
  veiculo.nMotor = ini.text(s, {"nMotor"});
  veiculo.CMT = ini.text(s, {"CMKG", "CMT"});
  veiculo.dist = ini.text(s, {"dist"});
  veiculo.anoMod = ini.integer(s, {"anoMod"}, 0);
  veiculo.anoFab = ini.integer(s, {"anoFab"}, 0);
  veiculo.tpPint = ini.text(s, {"tpPint"});
  veiculo.tpVeic = ini.integer(s, {"tpVeic"}, 0);
  veiculo.espVeic = ini.integer(s, {"espVeic"}, 0);
  veiculo.VIN = ini.text(s, {"VIN"});
  veiculo.condVeic = ini.code(s, {"condVeic"}, "1", StrToCondicaoVeiculo);
  veiculo.cMod = ini.text(s, {"cMod"});
  veiculo.cCorDENATRAN = ini.text(s, {"cCorDENATRAN"});
  veiculo.lota = ini.integer(s, {"lota"}, 0);
  veiculo.tpRest = ini.integer(s, {"tpRest"}, 0);
}

void lerMedicamentos(const IniFields& ini, const std::string& item, TProd& prod) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string s = ini.pick("Medicamento", "med", item + counter(n));
    if (!notEnd(ini.text(s, {"cProdANVISA"}, "FIM"))) break;
    TmedCollectionItem& med = prod.med.New();
    med.nLote = ini.text(s, {"nLote"});
    med.cProdANVISA = ini.text(s, {"cProdANVISA"});
    med.xMotivoIsencao = ini.text(s, {"xMotivoIsencao"});
    med.qLote = ini.money(s, {"qLote"});
    med.dFab = ini.date(s, {"dFab"});
    med.dVal = ini.date(s, {"dVal"});
    med.vPMC = ini.money(s, {"vPMC"});
  }
}

void lerArmas(const IniFields& ini, const std::string& item, TProd& prod) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string s = "Arma" + item + counter(n);
    if (!notEnd(ini.text(s, {"nSerie"}, "FIM"))) break;
    TarmaCollectionItem& arma = prod.arma.New();
    arma.tpArma = ini.code(s, {"tpArma"}, "0", StrToTipoArma);
    arma.nSerie = ini.text(s, {"nSerie"});
    arma.nCano = ini.text(s, {"nCano"});
    arma.descr = ini.text(s, {"descr"});
  }
}

void lerCombustivel(const IniFields& ini, const std::string& item, TComb& comb) {
  const std::string s = ini.pick("Combustivel", "comb", item);
  if (!notEnd(ini.text(s, {"cProdANP"}, "FIM"))) return;
  comb.cProdANP = ini.integer(s, {"cProdANP"}, 0);
  comb.pMixGN = ini.money(s, {"pMixGN"});
  comb.descANP = ini.text(s, {"descANP"});
  comb.pGLP = ini.money(s, {"pGLP"});
  comb.pGNn = ini.money(s, {"pGNn"});
  comb.pGNi = ini.money(s, {"pGNi"});
  comb.vPart = ini.money(s, {"vPart"});
  comb.CODIF = ini.text(s, {"CODIF"});
  comb.qTemp = ini.money(s, {"qTemp"});
  comb.UFcons = ini.text(s, {"UFCons"});

  const std::string cide = "CIDE" + item;
  comb.CIDE.qBCProd = ini.money(cide, {"qBCprod"});
  comb.CIDE.vAliqProd = ini.money(cide, {"vAliqProd"});
  comb.CIDE.vCIDE = ini.money(cide, {"vCIDE"});

  const std::string encerrante = "encerrante" + item;
  comb.encerrante.nBico = ini.integer(encerrante, {"nBico"}, 0);
  comb.encerrante.nBomba = ini.integer(encerrante, {"nBomba"}, 0);
  comb.encerrante.nTanque = ini.integer(encerrante, {"nTanque"}, 0);
  comb.encerrante.vEncIni = ini.money(encerrante, {"vEncIni"});
  comb.encerrante.vEncFin = ini.money(encerrante, {"vEncFin"});

  const std::string icms = "ICMSComb" + item;
  comb.ICMS.vBCICMS = ini.money(icms, {"vBCICMS"});
  comb.ICMS.vICMS = ini.money(icms, {"vICMS"});
  comb.ICMS.vBCICMSST = ini.money(icms, {"vBCICMSST"});
  comb.ICMS.vICMSST = ini.money(icms, {"vICMSST"});

  const std::string inter = "ICMSInter" + item;
  if (notEnd(ini.text(inter, {"vBCICMSSTDest"}, "FIM"))) {
    comb.ICMSInter.vBCICMSSTDest = ini.money(inter, {"vBCICMSSTDest"});
    comb.ICMSInter.vICMSSTDest = ini.money(inter, {"vICMSSTDest"});
  }

  const std::string cons = "ICMSCons" + item;
  if (notEnd(ini.text(cons, {"vBCICMSSTCons"}, "FIM"))) {
    comb.ICMSCons.vBCICMSSTCons = ini.money(cons, {"vBCICMSSTCons"});
    comb.ICMSCons.vICMSSTCons = ini.money(cons, {"vICMSSTCons"});
    comb.ICMSCons.UFcons = ini.text(cons, {"UFCons"});
  }
}

}  // namespace

void lerItens(const IniFields& ini, TNFe& nfe) {
  for (int i = 1; i <= kMaxEntries; ++i) {
    const std::string item = counter(i);
    const std::string s = ini.pick("Produto", "det", item);
    // Only "FIM" ends the items: an item may have an empty code.
    if (ini.text(s, {"Codigo", "cProd"}, "FIM") == "FIM") break;
    TDetCollectionItem& det = nfe.Det.New();
    det.Prod.nItem = i;
    lerProduto(ini, s, det);
    lerNVE(ini, item, det.Prod);
    lerRastro(ini, item, det.Prod);
    lerDI(ini, item, det.Prod);
    lerDetExport(ini, item, det.Prod);
    lerDevolucao(ini, item, det);
    lerVeiculo(ini, item, det.Prod.veicProd);
    lerMedicamentos(ini, item, det.Prod);
    lerArmas(ini, item, det.Prod);
    lerCombustivel(ini, item, det.Prod.comb);
    lerImpostos(ini, item, det);
  }
}

}  // namespace fiscal::nfe_ini
