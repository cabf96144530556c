#include <string>

#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal::nfe_ini {

namespace {

void lerTotal(const IniFields& ini, TTotal& total) {
  const std::string s = "Total";
  TICMSTot& icms = total.ICMSTot;
  icms.vBC = ini.money(s, {"BaseICMS", "vBC"});
  icms.vICMS = ini.money(s, {"ValorICMS", "vICMS"});
  icms.vICMSDeson = ini.money(s, {"vICMSDeson"});
  icms.vFCP = ini.money(s, {"ValorFCP", "vFCP"});
  icms.vBCST = ini.money(s, {"BaseICMSSubstituicao", "vBCST"});
  icms.vST = ini.money(s, {"ValorICMSSubstituicao", "vST"});
  icms.vFCPST = ini.money(s, {"ValorFCPST", "vFCPST"});
  icms.vFCPSTRet = ini.money(s, {"ValorFCPSTRet", "vFCPSTRet"});
  icms.vProd = ini.money(s, {"ValorProduto", "vProd"});
  icms.vFrete = ini.money(s, {"ValorFrete", "vFrete"});
  icms.vSeg = ini.money(s, {"ValorSeguro", "vSeg"});
  icms.vDesc = ini.money(s, {"ValorDesconto", "vDesc"});
  icms.vII = ini.money(s, {"ValorII", "vII"});
  icms.vIPI = ini.money(s, {"ValorIPI", "vIPI"});
  icms.vIPIDevol = ini.money(s, {"ValorIPIDevol", "vIPIDevol"});
  icms.vPIS = ini.money(s, {"ValorPIS", "vPIS"});
  icms.vCOFINS = ini.money(s, {"ValorCOFINS", "vCOFINS"});
  icms.vOutro = ini.money(s, {"ValorOutrasDespesas", "vOutro"});
  icms.vNF = ini.money(s, {"ValorNota", "vNF"});
  icms.vTotTrib = ini.money(s, {"vTotTrib"});
  icms.vFCPUFDest = ini.money(s, {"vFCPUFDest"});
  icms.vICMSUFDest = ini.money(s, {"vICMSUFDest"});
  icms.vICMSUFRemet = ini.money(s, {"vICMSUFRemet"});

  // The service totals take the key of "Total" when it is there.
  TISSQNtot& issqn = total.ISSQNtot;
  const std::string t = "ISSQNtot";
  const auto servico = [&](std::string_view chaveTotal, std::string_view chave) {
    if (ini.firstPresent(s, {chaveTotal})) return ini.money(s, {chaveTotal});
    return ini.money(t, {chave});
  };
  issqn.vServ = servico("ValorServicos", "vServ");
  issqn.vBC = servico("ValorBaseISS", "vBC");
  issqn.vISS = servico("ValorISSQN", "vISS");
  issqn.vPIS = servico("ValorPISISS", "vPIS");
  issqn.vCOFINS = servico("ValorCONFINSISS", "vCOFINS");
  issqn.dCompet = ini.date(t, {"dCompet"});
  issqn.vDeducao = ini.money(t, {"vDeducao"});
  issqn.vOutro = ini.money(t, {"vOutro"});
  issqn.vDescIncond = ini.money(t, {"vDescIncond"});
  issqn.vDescCond = ini.money(t, {"vDescCond"});
  issqn.vISSRet = ini.money(t, {"vISSRet"});
  issqn.cRegTrib = ini.code(t, {"cRegTrib"}, "1", StrToRegTribISSQN);

  const std::string r = "retTrib";
  TretTrib& ret = total.retTrib;
  ret.vRetPIS = ini.money(r, {"vRetPIS"});
  ret.vRetCOFINS = ini.money(r, {"vRetCOFINS"});
  ret.vRetCSLL = ini.money(r, {"vRetCSLL"});
  ret.vBCIRRF = ini.money(r, {"vBCIRRF"});
  ret.vIRRF = ini.money(r, {"vIRRF"});
  ret.vBCRetPrev = ini.money(r, {"vBCRetPrev"});
  ret.vRetPrev = ini.money(r, {"vRetPrev"});
}

void lerTransp(const IniFields& ini, TTransp& transp) {
  const std::string s = ini.pick("Transportador", "transp", "");
  transp.modFrete = ini.code(s, {"FretePorConta", "modFrete"}, "0", StrToModalidadeFrete);
  transp.Transporta.CNPJCPF = ini.text(s, {"CNPJCPF"});
  transp.Transporta.xNome = ini.text(s, {"NomeRazao", "xNome"});
  transp.Transporta.IE = ini.text(s, {"IE"});
  transp.Transporta.xEnder = ini.text(s, {"Endereco", "xEnder"});
  transp.Transporta.xMun = ini.text(s, {"Cidade", "xMun"});
  transp.Transporta.UF = ini.text(s, {"UF"});
  transp.retTransp.vServ = ini.money(s, {"ValorServico", "vServ"});
  transp.retTransp.vBCRet = ini.money(s, {"ValorBase", "vBCRet"});
  transp.retTransp.pICMSRet = ini.money(s, {"Aliquota", "pICMSRet"});
  transp.retTransp.vICMSRet = ini.money(s, {"Valor", "vICMSRet"});
  transp.retTransp.CFOP = ini.text(s, {"CFOP"});
  transp.retTransp.cMunFG = ini.integer(s, {"CidadeCod", "cMunFG"}, 0);
  transp.veicTransp.placa = ini.text(s, {"Placa"});
  transp.veicTransp.UF = ini.text(s, {"UFPlaca"});
  transp.veicTransp.RNTC = ini.text(s, {"RNTC"});
  transp.vagao = ini.text(s, {"vagao"});
  transp.balsa = ini.text(s, {"balsa"});

  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string r = "Reboque" + counter(n);
    if (!notEnd(ini.text(r, {"placa"}, "FIM"))) break;
    TreboqueCollectionItem& reboque = transp.Reboque.New();
    reboque.placa = ini.text(r, {"placa"});
    reboque.UF = ini.text(r, {"UF"});
    reboque.RNTC = ini.text(r, {"RNTC"});
  }

  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string volume = counter(n);
    const std::string v = ini.pick("Volume", "vol", volume);
    if (!notEnd(ini.text(v, {"Quantidade", "qVol"}, "FIM"))) break;
    TVolCollectionItem& vol = transp.Vol.New();
    vol.qVol = ini.strictInteger64(v, {"Quantidade", "qVol"});
    vol.esp = ini.text(v, {"Especie", "esp"});
    vol.marca = ini.text(v, {"Marca"});
    vol.nVol = ini.text(v, {"Numeracao", "nVol"});
    vol.pesoL = ini.money(v, {"PesoLiquido", "pesoL"});
    vol.pesoB = ini.money(v, {"PesoBruto", "pesoB"});
    for (int l = 1; l <= kMaxEntries; ++l) {
      const std::string lacre = ini.pick("lacres", "Lacre", volume + counter(l));
      if (!notEnd(ini.text(lacre, {"nLacre"}, "FIM"))) break;
      vol.Lacres.New().nLacre = ini.text(lacre, {"nLacre"});
    }
  }
}

void lerCobr(const IniFields& ini, TCobr& cobr) {
  const std::string s = ini.pick("Fatura", "fat", "");
  cobr.Fat.nFat = ini.text(s, {"Numero", "nFat"});
  cobr.Fat.vOrig = ini.money(s, {"ValorOriginal", "vOrig"});
  cobr.Fat.vDesc = ini.money(s, {"ValorDesconto", "vDesc"});
  cobr.Fat.vLiq = ini.money(s, {"ValorLiquido", "vLiq"});

  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string d = ini.pick("Duplicata", "dup", counter(n));
    if (!notEnd(ini.text(d, {"Numero", "nDup"}, "FIM"))) break;
    TDupCollectionItem& dup = cobr.Dup.New();
    dup.nDup = ini.text(d, {"Numero", "nDup"});
    dup.dVenc = ini.date(d, {"DataVencimento", "dVenc"});
    dup.vDup = ini.money(d, {"Valor", "vDup"});
  }
}

void lerPag(const IniFields& ini, TpagCollection& lista) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string s = "pag" + counter(n);
    if (!notEnd(ini.text(s, {"tpag"}, "FIM"))) break;
    TpagCollectionItem& pag = lista.New();
    pag.tPag = ini.code(s, {"tpag"}, "", StrToFormaPagamento);
    pag.xPag = ini.text(s, {"xPag"});
    pag.vPag = ini.money(s, {"vPag"});
    pag.indPag = ini.code(s, {"indPag"}, "0", StrToIndicadorPagamento);
    pag.tpIntegra = ini.code(s, {"tpIntegra"}, "", StrTotpIntegra);
    pag.CNPJ = ini.text(s, {"CNPJ"});
    pag.tBand = ini.code(s, {"tBand"}, "99", StrToBandeiraCartao);
    pag.cAut = ini.text(s, {"cAut"});
    // Every payment section sets the change: the last one read decides it.
    lista.vTroco = ini.money(s, {"vTroco"});
  }
}

template <typename Lista>
void lerObservacoes(const IniFields& ini, std::string_view primeiro, std::string_view segundo,
                    Lista& lista) {
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string s = ini.pick(primeiro, segundo, counter(n));
    if (!notEnd(ini.text(s, {"Campo", "xCampo"}, "FIM"))) break;
    auto& obs = lista.New();
    obs.xCampo = ini.text(s, {"Campo", "xCampo"});
    obs.xTexto = ini.text(s, {"Texto", "xTexto"});
  }
}

void lerInfAdic(const IniFields& ini, TInfAdic& infAdic) {
  const std::string s = ini.pick("DadosAdicionais", "infAdic", "");
  infAdic.infAdFisco = ini.text(s, {"Fisco", "infAdFisco"});
  infAdic.infCpl = ini.text(s, {"Complemento", "infCpl"});
  lerObservacoes(ini, "obsCont", "InfAdic", infAdic.obsCont);
  lerObservacoes(ini, "obsFisco", "obsFisco", infAdic.obsFisco);
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string p = "procRef" + counter(n);
    if (!notEnd(ini.text(p, {"nProc"}, "FIM"))) break;
    TprocRefCollectionItem& ref = infAdic.procRef.New();
    ref.nProc = ini.text(p, {"nProc"});
    ref.indProc = ini.code(p, {"indProc"}, "0", StrToIndicadorProcesso);
  }
}

void lerExportaCompra(const IniFields& ini, TNFe& nfe) {
  const std::string e = "exporta";
  if (notEnd(ini.text(e, {"UFembarq", "UFSaidaPais"}, "FIM"))) {
    nfe.exporta.UFembarq = ini.text(e, {"UFembarq"});
    nfe.exporta.xLocEmbarq = ini.text(e, {"xLocEmbarq"});
    nfe.exporta.UFSaidaPais = ini.text(e, {"UFSaidaPais"});
    nfe.exporta.xLocExporta = ini.text(e, {"xLocExporta"});
    nfe.exporta.xLocDespacho = ini.text(e, {"xLocDespacho"});
  }
  const std::string c = "compra";
  if (ini.anyFilled(c, {"xNEmp", "xPed", "xCont"})) {
    nfe.compra.xNEmp = ini.text(c, {"xNEmp"});
    nfe.compra.xPed = ini.text(c, {"xPed"});
    nfe.compra.xCont = ini.text(c, {"xCont"});
  }
}

void lerCana(const IniFields& ini, TCana& cana) {
  const std::string s = "cana";
  cana.safra = ini.text(s, {"safra"});
  cana.ref = ini.text(s, {"ref"});
  cana.qTotMes = Decimal10::fromDouble(ini.number(s, {"qTotMes"}));
  cana.qTotAnt = Decimal10::fromDouble(ini.number(s, {"qTotAnt"}));
  cana.qTotGer = Decimal10::fromDouble(ini.number(s, {"qTotGer"}));
  cana.vFor = ini.money(s, {"vFor"});
  cana.vTotDed = ini.money(s, {"vTotDed"});
  cana.vLiqFor = ini.money(s, {"vLiqFor"});
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string d = "forDia" + counter(n);
    if (!notEnd(ini.text(d, {"dia"}, "FIM"))) break;
    TForDiaCollectionItem& dia = cana.fordia.New();
    dia.dia = ini.strictInteger(d, {"dia"});
    dia.qtde = ini.money(d, {"qtde"});
  }
  for (int n = 1; n <= kMaxEntries; ++n) {
    const std::string d = "deduc" + counter(n);
    if (!notEnd(ini.text(d, {"xDed"}, "FIM"))) break;
    TDeducCollectionItem& deducao = cana.deduc.New();
    deducao.xDed = ini.text(d, {"xDed"});
    deducao.vDed = ini.money(d, {"vDed"});
  }
}

void lerInfRespTec(const IniFields& ini, TinfRespTec& resp) {
  const std::string s = "infRespTec";
  if (!ini.sectionExists(s)) return;
  resp.CNPJ = ini.text(s, {"CNPJ"});
  resp.xContato = ini.text(s, {"xContato"});
  resp.email = ini.text(s, {"email"});
  resp.fone = ini.text(s, {"fone"});
}

}  // namespace

void lerFechamento(const IniFields& ini, TNFe& nfe) {
  lerTotal(ini, nfe.Total);
  lerTransp(ini, nfe.Transp);
  lerCobr(ini, nfe.Cobr);
  lerPag(ini, nfe.pag);
  lerInfAdic(ini, nfe.InfAdic);
  lerExportaCompra(ini, nfe);
  lerCana(ini, nfe.cana);
  lerInfRespTec(ini, nfe.infRespTec);
}

}  // namespace fiscal::nfe_ini
