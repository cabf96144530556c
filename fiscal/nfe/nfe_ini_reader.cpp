#include <cctype>
#include <string>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/nfe/nfe_ini.h"
#include "fiscal/nfe/nfe_ini_fields.h"

namespace fiscal {

namespace {

using nfe_ini::counter;
using nfe_ini::IniFields;
using nfe_ini::kMaxEntries;
using nfe_ini::notEnd;

void lerInfNFe(const IniFields& ini, const TNFeIniPadroes& padroes, TNFe& nfe) {
  // A version that is no number is stored as 0, which the model reads as 2.00.
  const std::string versao = ini.text("infNFe", {"versao"}, VersaoDFToStr(padroes.VersaoDF));
  nfe.infNFe.SetVersao(ParseFloatOr(versao, 0));
}

void lerIde(const IniFields& ini, const TNFeIniPadroes& padroes, TIde& ide) {
  const std::string s = ini.pick("Identificacao", "ide", "");
  ide.cNF = ini.integer(s, {"Codigo", "cNF"}, 0);
  ide.natOp = ini.text(s, {"NaturezaOperacao", "natOp"});
  ide.indPag = ini.code(s, {"FormaPag", "indPag"}, "0", StrToIndicadorPagamento);
  ide.modelo = ini.integer(s, {"Modelo", "mod"}, 65);
  ide.serie = ini.integer(s, {"Serie"}, 1);
  ide.nNF = ini.integer(s, {"Numero", "nNF"}, 0);
  ide.dEmi = ini.date(s, {"Emissao", "dEmi", "dhEmi"});
  ide.dSaiEnt = ini.date(s, {"Saida", "dSaiEnt", "dhSaiEnt"});
  ide.hSaiEnt = ini.date(s, {"hSaiEnt"});
  ide.tpNF = ini.code(s, {"Tipo", "tpNF"}, "1", StrToTipoNFe);
  ide.idDest = ini.code(s, {"idDest"}, "1", StrToDestinoOperacao);
  ide.tpImp = ini.code(s, {"tpImp"}, "1", StrToTipoImpressao);
  ide.tpEmis = ini.code(s, {"tpEmis"}, TipoEmissaoToStr(padroes.FormaEmissao), StrToTipoEmissao);
  ide.tpAmb = ini.code(s, {"tpAmb"}, TipoAmbienteToStr(padroes.Ambiente), StrToTipoAmbiente);
  ide.finNFe = ini.code(s, {"Finalidade", "finNFe"}, "0", StrToFinalidadeNFe);
  ide.indFinal = ini.code(s, {"indFinal"}, "0", StrToConsumidorFinal);
  ide.indPres = ini.code(s, {"indPres"}, "0", StrToPresencaComprador);
  ide.procEmi = ini.code(s, {"procEmi"}, "0", StrToProcessoEmissao);
  ide.verProc = ini.text(s, {"verProc"}, "FiscalNFe");
  ide.dhCont = ini.date(s, {"dhCont"});
  ide.xJust = ini.text(s, {"xJust"});
}

// The kind of a reference: "Tipo", else the first detection key holding a value; empty when
// the section names none (the end of the list).
std::string tipoReferencia(const IniFields& ini, const std::string& s) {
  std::string tipo = upperAscii(ini.text(s, {"Tipo"}, "FIM"));
  if (notEnd(tipo)) return tipo;
  static constexpr struct {
    const char* key;
    const char* kind;
  } detection[] = {
      {"refNFe", "NFE"}, {"refCTe", "CTE"}, {"nECF", "ECF"}, {"IE", "NFP"}, {"CNPJ", "NF"},
  };
  for (const auto& d : detection) {
    if (!ini.text(s, {d.key}).empty()) return d.kind;
  }
  return {};
}

void lerNFref(const IniFields& ini, TNFrefCollection& lista) {
  for (int i = 1; i <= kMaxEntries; ++i) {
    const std::string s = "NFref" + counter(i);
    const std::string tipo = tipoReferencia(ini, s);
    if (tipo.empty()) break;
    TNFrefCollectionItem& ref = lista.New();
    if (tipo == "NFE") {
      ref.refNFe = ini.text(s, {"refNFe"});
    } else if (tipo == "NF") {
      ref.RefNF.cUF = ini.integer(s, {"cUF"}, 0);
      ref.RefNF.AAMM = ini.text(s, {"AAMM"});
      ref.RefNF.CNPJ = ini.text(s, {"CNPJ"});
      ref.RefNF.modelo = ini.integer(s, {"Modelo", "mod"}, 0);
      ref.RefNF.serie = ini.integer(s, {"Serie"}, 0);
      ref.RefNF.nNF = ini.integer(s, {"nNF"}, 0);
    } else if (tipo == "NFP") {
      ref.RefNFP.cUF = ini.integer(s, {"cUF"}, 0);
      ref.RefNFP.AAMM = ini.text(s, {"AAMM"});
      ref.RefNFP.CNPJCPF = ini.text(s, {"CNPJ", "CPF", "CNPJCPF"});
      ref.RefNFP.IE = ini.text(s, {"IE"});
      ref.RefNFP.modelo = ini.text(s, {"Modelo", "mod"});
      ref.RefNFP.serie = ini.integer(s, {"Serie"}, 0);
      ref.RefNFP.nNF = ini.integer(s, {"nNF"}, 0);
    } else if (tipo == "CTE") {
      ref.refCTe = ini.text(s, {"refCTe"});
    } else if (tipo == "ECF") {
      ref.RefECF.modelo = ini.code(s, {"ModECF", "mod"}, "", StrToECFModRef);
      ref.RefECF.nECF = ini.text(s, {"nECF"});
      ref.RefECF.nCOO = ini.text(s, {"nCOO"});
    }
  }
}

void lerEmit(const IniFields& ini, TNFe& nfe) {
  const std::string s = ini.pick("Emitente", "emit", "");
  TEmit& emit = nfe.Emit;
  TenderEmit& ender = emit.EnderEmit;
  emit.CNPJCPF = ini.text(s, {"CNPJ", "CNPJCPF"});
  emit.xNome = ini.text(s, {"Razao", "xNome"});
  emit.xFant = ini.text(s, {"Fantasia", "xFant"});
  emit.IE = ini.text(s, {"IE"});
  emit.IEST = ini.text(s, {"IEST"});
  emit.IM = ini.text(s, {"IM"});
  emit.CNAE = ini.text(s, {"CNAE"});
  emit.CRT = ini.code(s, {"CRT"}, "3", StrToCRT);
  ender.xLgr = ini.text(s, {"Logradouro", "xLgr"});
  if (ini.anyFilled(s, {"Numero", "nro"})) ender.nro = ini.text(s, {"Numero", "nro"});
  if (ini.anyFilled(s, {"Complemento", "xCpl"})) ender.xCpl = ini.text(s, {"Complemento", "xCpl"});
  ender.xBairro = ini.text(s, {"Bairro", "xBairro"});
  ender.cMun = ini.integer(s, {"CidadeCod", "cMun"}, 0);
  ender.xMun = ini.text(s, {"Cidade", "xMun"});
  ender.UF = ini.text(s, {"UF"});
  ender.CEP = ini.integer(s, {"CEP"}, 0);
  ender.cPais = ini.integer(s, {"PaisCod", "cPais"}, 1058);
  ender.xPais = ini.text(s, {"Pais", "xPais"}, "BRASIL");
  ender.fone = ini.text(s, {"Fone"});
  nfe.Ide.cUF = ini.integer(s, {"cUF"}, UFToCodigoIBGE(ender.UF));
  nfe.Ide.cMunFG = ini.integer(s, {"CidadeCod", "cMunFG"}, ender.cMun);
}

void lerAvulsa(const IniFields& ini, TAvulsa& avulsa) {
  const std::string s = "Avulsa";
  if (ini.text(s, {"CNPJ"}).empty()) return;
  avulsa.CNPJ = ini.text(s, {"CNPJ"});
  avulsa.xOrgao = ini.text(s, {"xOrgao"});
  avulsa.matr = ini.text(s, {"matr"});
  avulsa.xAgente = ini.text(s, {"xAgente"});
  avulsa.fone = ini.text(s, {"fone"});
  avulsa.UF = ini.text(s, {"UF"});
  avulsa.nDAR = ini.text(s, {"nDAR"});
  avulsa.dEmi = ini.date(s, {"dEmi"});
  avulsa.vDAR = ini.money(s, {"vDAR"});
  avulsa.repEmi = ini.text(s, {"repEmi"});
  avulsa.dPag = ini.date(s, {"dPag"});
}

void lerDest(const IniFields& ini, TDest& dest) {
  const std::string s = ini.pick("Destinatario", "dest", "");
  TenderDest& ender = dest.EnderDest;
  dest.idEstrangeiro = ini.text(s, {"idEstrangeiro"});
  dest.CNPJCPF = ini.text(s, {"CNPJ", "CNPJCPF", "CPF"});
  dest.xNome = ini.text(s, {"NomeRazao", "xNome"});
  dest.indIEDest = ini.code(s, {"indIEDest"}, "1", StrToindIEDest);
  dest.IE = ini.text(s, {"IE"});
  dest.ISUF = ini.text(s, {"ISUF"});
  dest.Email = ini.text(s, {"Email"});
  ender.xLgr = ini.text(s, {"Logradouro", "xLgr"});
  if (ini.anyFilled(s, {"Numero", "nro"})) ender.nro = ini.text(s, {"Numero", "nro"});
  if (ini.anyFilled(s, {"Complemento", "xCpl"})) ender.xCpl = ini.text(s, {"Complemento", "xCpl"});
  ender.xBairro = ini.text(s, {"Bairro", "xBairro"});
  ender.cMun = ini.integer(s, {"CidadeCod", "cMun"}, 0);
  ender.xMun = ini.text(s, {"Cidade", "xMun"});
  ender.UF = ini.text(s, {"UF"});
  ender.CEP = ini.integer(s, {"CEP"}, 0);
  ender.cPais = ini.integer(s, {"PaisCod", "cPais"}, 1058);
  ender.xPais = ini.text(s, {"Pais", "xPais"}, "BRASIL");
  ender.fone = ini.text(s, {"Fone"});
}

// Pick-up and delivery places share their keys.
template <typename Local>
void lerLocal(const IniFields& ini, const std::string& s, Local& local) {
  const std::string documento = ini.text(s, {"CNPJ", "CPF", "CNPJCPF"});
  if (documento.empty()) return;
  local.CNPJCPF = documento;
  local.xNome = ini.text(s, {"xNome"});
  local.xLgr = ini.text(s, {"xLgr"});
  local.nro = ini.text(s, {"nro"});
  local.xCpl = ini.text(s, {"xCpl"});
  local.xBairro = ini.text(s, {"xBairro"});
  local.cMun = ini.integer(s, {"cMun"}, 0);
  local.xMun = ini.text(s, {"xMun"});
  local.UF = ini.text(s, {"UF"});
  local.CEP = ini.integer(s, {"CEP"}, 0);
  local.cPais = ini.integer(s, {"PaisCod", "cPais"}, 1058);
  local.xPais = ini.text(s, {"Pais", "xPais"}, "BRASIL");
  local.fone = ini.text(s, {"Fone"});
  local.Email = ini.text(s, {"Email"});
  local.IE = ini.text(s, {"IE"});
}

void lerAutXML(const IniFields& ini, TautXMLCollection& lista) {
  for (int i = 1; i <= kMaxEntries; ++i) {
    const std::string digitos =
        KeepDigits(ini.text("autXML" + counter(i), {"CNPJ", "CPF", "CNPJCPF"}, "FIM"));
    if (digitos.empty()) break;
    lista.New().CNPJCPF = digitos;
  }
}

}  // namespace

void LerNFeIni(const IniStore& store, const TNFeIniPadroes& padroes, TNFe& nfe) {
  const IniFields ini(store);
  lerInfNFe(ini, padroes, nfe);
  lerIde(ini, padroes, nfe.Ide);
  lerNFref(ini, nfe.Ide.NFref);
  lerEmit(ini, nfe);
  lerAvulsa(ini, nfe.Avulsa);
  lerDest(ini, nfe.Dest);
  lerLocal(ini, "Retirada", nfe.Retirada);
  lerLocal(ini, "Entrega", nfe.Entrega);
  lerAutXML(ini, nfe.autXML);
  nfe_ini::lerItens(ini, nfe);
  nfe_ini::lerFechamento(ini, nfe);
}

}  // namespace fiscal
