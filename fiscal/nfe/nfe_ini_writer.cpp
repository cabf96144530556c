#include <algorithm>
#include <string>

#include "fiscal/nfe/nfe_ini.h"
#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal {

namespace {

using nfe_ini::counter;
using nfe_ini::IniSectionWriter;
using nfe_ini::kMaxEntries;

bool preenchido(std::string_view text) {
  return text.find_first_not_of(' ') != std::string_view::npos;
}

void gravarIde(IniStore& ini, const TNFe& nfe) {
  IniSectionWriter w(ini, "infNFe");
  w.text("ID", nfe.infNFe.ID);
  w.number("Versao", nfe.infNFe.Versao());

  const TIde& ide = nfe.Ide;
  IniSectionWriter s(ini, "Identificacao");
  s.integer("cUF", ide.cUF);
  s.integer("Codigo", ide.cNF);
  s.text("natOp", ide.natOp);
  s.text("indPag", IndicadorPagamentoToStr(ide.indPag));
  s.integer("Modelo", ide.modelo);
  s.integer("Serie", ide.serie);
  s.integer("nNF", ide.nNF);
  s.dateTime("dEmi", ide.dEmi);
  s.dateTime("dSaiEnt", ide.dSaiEnt);
  s.text("tpNF", TipoNFeToStr(ide.tpNF));
  s.text("idDest", DestinoOperacaoToStr(ide.idDest));
  s.integer("cMunFG", ide.cMunFG);
  s.text("tpAmb", TipoAmbienteToStr(ide.tpAmb));
  s.text("tpImp", TipoImpressaoToStr(ide.tpImp));
  s.text("tpemis", TipoEmissaoToStr(ide.tpEmis));
  s.text("finNFe", FinalidadeNFeToStr(ide.finNFe));
  s.text("indFinal", ConsumidorFinalToStr(ide.indFinal));
  s.text("indPres", PresencaCompradorToStr(ide.indPres));
  s.text("procEmi", ProcessoEmissaoToStr(ide.procEmi));
  s.text("verProc", ide.verProc);
  s.date("dhCont", ide.dhCont);
  s.text("xJust", ide.xJust);

  for (int i = 0; i < std::min(ide.NFref.Count(), kMaxEntries); ++i) {
    const TNFrefCollectionItem& ref = ide.NFref.Items(i);
    IniSectionWriter r(ini, "NFRef" + counter(i + 1));
    if (preenchido(ref.refNFe)) {
      r.text("Tipo", "NFe");
      r.text("refNFe", ref.refNFe);
    } else if (preenchido(ref.RefNF.CNPJ)) {
      r.text("Tipo", "NF");
      r.integer("cUF", ref.RefNF.cUF);
      r.text("AAMM", ref.RefNF.AAMM);
      r.text("CNPJ", ref.RefNF.CNPJ);
      r.integer("Modelo", ref.RefNF.modelo);
      r.integer("Serie", ref.RefNF.serie);
      r.integer("nNF", ref.RefNF.nNF);
    } else if (preenchido(ref.RefNFP.CNPJCPF)) {
      r.text("Tipo", "NFP");
      r.integer("cUF", ref.RefNFP.cUF);
      r.text("AAMM", ref.RefNFP.AAMM);
      r.text("CNPJ", ref.RefNFP.CNPJCPF);
      r.text("IE", ref.RefNFP.IE);
      r.text("Modelo", ref.RefNFP.modelo);
      r.integer("Serie", ref.RefNFP.serie);
      r.integer("nNF", ref.RefNFP.nNF);
    } else if (preenchido(ref.refCTe)) {
      r.text("Tipo", "CTe");
      r.text("refCTe", ref.refCTe);
    } else if (preenchido(ref.RefECF.nCOO)) {
      r.text("Tipo", "ECF");
      r.text("modelo", ECFModRefToStr(ref.RefECF.modelo));
      r.text("nECF", ref.RefECF.nECF);
      r.text("nCOO", ref.RefECF.nCOO);
    }
  }
}

void gravarEmit(IniStore& ini, const TEmit& emit) {
  IniSectionWriter s(ini, "Emitente");
  s.text("CNPJCPF", emit.CNPJCPF);
  s.text("xNome", emit.xNome);
  s.text("xFant", emit.xFant);
  s.text("IE", emit.IE);
  s.text("IEST", emit.IEST);
  s.text("IM", emit.IM);
  s.text("CNAE", emit.CNAE);
  s.text("CRT", CRTToStr(emit.CRT));
  s.text("xLgr", emit.EnderEmit.xLgr);
  s.text("nro", emit.EnderEmit.nro);
  s.text("xCpl", emit.EnderEmit.xCpl);
  s.text("xBairro", emit.EnderEmit.xBairro);
  s.integer("cMun", emit.EnderEmit.cMun);
  s.text("xMun", emit.EnderEmit.xMun);
  s.text("UF", emit.EnderEmit.UF);
  s.integer("CEP", emit.EnderEmit.CEP);
  s.integer("cPais", emit.EnderEmit.cPais);
  s.text("xPais", emit.EnderEmit.xPais);
  s.text("Fone", emit.EnderEmit.fone);
}

void gravarAvulsa(IniStore& ini, const TAvulsa& avulsa) {
  if (avulsa.CNPJ.empty()) return;
  IniSectionWriter s(ini, "Avulsa");
  s.text("CNPJ", avulsa.CNPJ);
  s.text("xOrgao", avulsa.xOrgao);
  s.text("matr", avulsa.matr);
  s.text("xAgente", avulsa.xAgente);
  s.text("fone", avulsa.fone);
  s.text("UF", avulsa.UF);
  s.text("nDAR", avulsa.nDAR);
  s.date("dEmi", avulsa.dEmi);
  s.money("vDAR", avulsa.vDAR);
  s.text("repEmi", avulsa.repEmi);
  s.date("dPag", avulsa.dPag);
}

void gravarDest(IniStore& ini, const TDest& dest) {
  IniSectionWriter s(ini, "Destinatario");
  if (!dest.idEstrangeiro.empty()) s.text("idEstrangeiro", dest.idEstrangeiro);
  s.text("CNPJCPF", dest.CNPJCPF);
  s.text("xNome", dest.xNome);
  s.text("indIEDest", indIEDestToStr(dest.indIEDest));
  s.text("IE", dest.IE);
  s.text("ISUF", dest.ISUF);
  s.text("IM", dest.IM);
  s.text("Email", dest.Email);
  s.text("xLgr", dest.EnderDest.xLgr);
  s.text("nro", dest.EnderDest.nro);
  s.text("xCpl", dest.EnderDest.xCpl);
  s.text("xBairro", dest.EnderDest.xBairro);
  s.integer("cMun", dest.EnderDest.cMun);
  s.text("xMun", dest.EnderDest.xMun);
  s.text("UF", dest.EnderDest.UF);
  s.integer("CEP", dest.EnderDest.CEP);
  s.integer("cPais", dest.EnderDest.cPais);
  s.text("xPais", dest.EnderDest.xPais);
  s.text("Fone", dest.EnderDest.fone);
}

template <typename Local>
void gravarLocal(IniStore& ini, const std::string& secao, const Local& local) {
  if (local.CNPJCPF.empty()) return;
  IniSectionWriter s(ini, secao);
  s.text("CNPJCPF", local.CNPJCPF);
  s.text("xLgr", local.xLgr);
  s.text("nro", local.nro);
  s.text("xCpl", local.xCpl);
  s.text("xBairro", local.xBairro);
  s.integer("cMun", local.cMun);
  s.text("xMun", local.xMun);
  s.text("UF", local.UF);
}

// The store's text without its empty lines.
std::string semLinhasVazias(std::string text) {
  const std::string duas = "\r\n\r\n";
  std::string result;
  result.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(duas); at != std::string::npos; at = text.find(duas, start)) {
    result.append(text, start, at - start);
    result += "\r\n";
    start = at + duas.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

}  // namespace

std::string GerarNFeIniTexto(const TNFe& nfe) {
  IniStore ini;
  gravarIde(ini, nfe);
  gravarEmit(ini, nfe.Emit);
  gravarAvulsa(ini, nfe.Avulsa);
  gravarDest(ini, nfe.Dest);
  gravarLocal(ini, "Retirada", nfe.Retirada);
  gravarLocal(ini, "Entrega", nfe.Entrega);
  nfe_ini::gravarItens(ini, nfe);
  nfe_ini::gravarFechamento(ini, nfe);
  return semLinhasVazias(ini.text());
}

}  // namespace fiscal
