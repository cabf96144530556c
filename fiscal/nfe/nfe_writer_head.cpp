// The head of infNFe: identification with its referenced documents, emitter, tax-office issue,
// recipient, pick-up and delivery places and the parties allowed to download the XML.

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/text/document_text.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/nfe/nfe_writer.h"

namespace fiscal {

namespace {

constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
constexpr std::string_view kDescricaoUF = "Código do UF (Unidade da Federação)";
constexpr std::string_view kDescricaoAAMM = "Ano e Mês";
constexpr std::string_view kDescricaoIE = "Inscrição Estadual";
constexpr std::string_view kDescricaoCMun = "Código do Município";
constexpr std::string_view kDescricaoSiglaUF = "Sigla da UF";
constexpr std::string_view kDescricaoPais = "Código do País";
constexpr std::string_view kHomologacaoDestinatario =
    "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
constexpr int kCodigoPaisBrasil = 1058;
constexpr int kMunicipioExterior = 9999999;

struct Municipio {
  int codigo = 0;
  std::string nome;
  std::string uf;
};

// The municipality written for an address: abroad for any country but Brazil, and completed
// from the municipality lists when NormatizarMunicipios is on.
Municipio ajustarMunicipio(const TNFeW::TGeradorOpcoes& opcoes, int cMun, std::string_view xMun,
                           std::string_view uf, int cPais) {
  Municipio municipio;
  if (cPais == kCodigoPaisBrasil) {
    municipio = {cMun, std::string(xMun), std::string(uf)};
  } else {
    municipio = {kMunicipioExterior, "EXTERIOR", "EX"};
  }
  if (opcoes.NormatizarMunicipios) {
    if (municipio.codigo == 0 && municipio.nome != "EXTERIOR") {
      municipio.codigo =
          ObterCodigoMunicipioIBGE(municipio.nome, municipio.uf, opcoes.PathArquivoMunicipios);
    } else if (municipio.nome.empty() && municipio.codigo != kMunicipioExterior) {
      municipio.nome =
          ObterNomeMunicipioIBGE(municipio.uf, municipio.codigo, opcoes.PathArquivoMunicipios);
    }
  }
  return municipio;
}

}  // namespace

void TNFeW::GerarIde() {
  const TIde& ide = NFe.Ide;
  const double v = versao();
  Gerador.wGrupo("ide", "B01");
  Gerador.wCampo(tcInt, "B02", "cUF", 2, 2, 1, ide.cUF, kDescricaoUF);
  if (!CodigoUFValido(ide.cUF)) Gerador.wAlerta("B02", "cUF", kDescricaoUF, kConteudoInvalido);
  Gerador.wCampo(tcStr, "B03", "cNF", 8, 8, 1, ZeroFilledInt(8, ide.cNF),
                 "Número da Nota Fiscal Eletrônica");
  Gerador.wCampo(tcStr, "B04", "natOp", 1, 60, 1, ide.natOp, "Descrição da Natureza da Operação");
  if (v < 4.00)
    Gerador.wCampo(tcStr, "B05", "indPag", 1, 1, 1, IndicadorPagamentoToStr(ide.indPag),
                   "Indicador da forma de pagamento");
  Gerador.wCampo(tcInt, "B06", "mod", 2, 2, 1, ide.modelo, "Modelo");
  Gerador.wCampo(tcInt, "B07", "serie", 1, 3, 1, ide.serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "B08", "nNF", 1, 9, 1, ide.nNF, "Número do Documento Fiscal");
  if (v >= 3.00) {
    Gerador.wCampo(tcStr, "B09", "dhEmi", 25, 25, 1, dataHoraComFuso(ide.dEmi), "Data de emissão");
    if (ide.modelo == 55 && !ide.dSaiEnt.isEmpty())
      Gerador.wCampo(tcStr, "B10", "dhSaiEnt", 25, 25, 0, dataHoraComFuso(ide.dSaiEnt),
                     "Data de saída ou entrada da mercadoria/produto");
  } else {
    Gerador.wCampo(tcDat, "B09", "dEmi", 10, 10, 1, ide.dEmi, "Data de emissão");
    Gerador.wCampo(tcDat, "B10", "dSaiEnt", 10, 10, 0, ide.dSaiEnt,
                   "Data de saída ou entrada da mercadoria/produto");
    if (ide.dSaiEnt.dayNumber() > 0)
      Gerador.wCampo(tcHor, "B10a", "hSaiEnt", 8, 8, 0, ide.hSaiEnt,
                     "Hora de saída ou entrada da mercadoria/produto");
  }
  Gerador.wCampo(tcStr, "B11", "tpNF", 1, 1, 1, TipoNFeToStr(ide.tpNF), "Tipo do Documento Fiscal");
  if (v >= 3.00)
    Gerador.wCampo(tcStr, "B11a", "idDest", 1, 1, 1, DestinoOperacaoToStr(ide.idDest),
                   "Destino da Operação");
  Gerador.wCampo(tcInt, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, "Código do Município FG");
  if (!CodigoMunicipioValido(ide.cMunFG))
    Gerador.wAlerta("B12", "cMunFG", "Código do Município FG", kConteudoInvalido);
  if (v < 3.00) GerarIdeNFref();
  Gerador.IDNivel = "B01";
  Gerador.wCampo(tcStr, "B21", "tpImp", 1, 1, 1, TipoImpressaoToStr(ide.tpImp),
                 "Formato de Impressão do Documento Auxiliar");
  Gerador.wCampo(tcStr, "B22", "tpEmis", 1, 1, 1, TipoEmissaoToStr(ide.tpEmis),
                 "Forma de Emissão do DF-e");
  Gerador.wCampo(tcInt, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador");
  Gerador.wCampo(tcStr, "B24", "tpAmb", 1, 1, 1, TipoAmbienteToStr(ide.tpAmb),
                 "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "B25", "finNFe", 1, 1, 1, FinalidadeNFeToStr(ide.finNFe),
                 "Finalidade de emissão da NFe");
  if (v >= 3.00) {
    Gerador.wCampo(tcStr, "B25a", "indFinal", 1, 1, 1, ConsumidorFinalToStr(ide.indFinal),
                   "Indicador de Operação com Consumidor Final");
    Gerador.wCampo(tcStr, "B25b", "indPres", 1, 1, 1, PresencaCompradorToStr(ide.indPres),
                   "Indicador de Presença do Consumidor Final");
  }
  Gerador.wCampo(tcStr, "B26", "procEmi", 1, 1, 1, ProcessoEmissaoToStr(ide.procEmi),
                 "Processo de emissão do DF-e");
  Gerador.wCampo(tcStr, "B27", "verProc", 1, 20, 1, ide.verProc,
                 "Versão do Processo de emissão do DF-e");
  if (ide.dhCont.dayNumber() > 0 || !ide.xJust.empty()) {
    if (v >= 3.00)
      Gerador.wCampo(tcStr, "B28", "dhCont", 25, 25, 1, dataHoraComFuso(ide.dhCont),
                     "Data e Hora de entrada em contingencia");
    else
      Gerador.wCampo(tcStr, "B28", "dhCont", 19, 19, 1, DataHoraToISO(ide.dhCont),
                     "Data e Hora de entrada em contingencia");
    Gerador.wCampo(tcStr, "B29", "xJust", 1, 256, 1, ide.xJust,
                   "Justificativa de entrada em contingencia");
  }
  if (v >= 3.00) GerarIdeNFref();
  Gerador.wGrupo("/ide");
}

void TNFeW::GerarIdeNFref() {
  const TNFrefCollection& lista = NFe.Ide.NFref;
  for (int i = 0; i < lista.Count(); ++i) {
    const TNFrefCollectionItem& ref = lista.Items(i);
    Gerador.wGrupo("NFref", "B12a");
    if (!ref.refNFe.empty()) {
      Gerador.wCampo(tcEsp, "B13", "refNFe", 44, 44, 1, KeepDigits(ref.refNFe),
                     "Chave de acesso das NF-e referenciadas");
      if (!ChaveAcessoValida(ref.refNFe))
        Gerador.wAlerta("B13", "refNFe", "Chave de acesso das NF-e referenciadas",
                        kConteudoInvalido);
    }
    if (ref.RefNF.nNF > 0) GerarRefNF(ref.RefNF);
    if (ref.RefNFP.nNF > 0) GerarRefNFP(ref.RefNFP);
    if (!ref.refCTe.empty()) {
      Gerador.wCampo(tcEsp, "B20i", "refCTe", 44, 44, 1, KeepDigits(ref.refCTe),
                     "Chave de acesso do CT-e referenciado");
      if (!ChaveAcessoValida(ref.refCTe))
        Gerador.wAlerta("B20i", "refCTe", "Chave de acesso do CT-e referenciado",
                        kConteudoInvalido);
    }
    if (!ref.RefECF.nCOO.empty()) GerarRefECF(ref.RefECF);
    Gerador.wGrupo("/NFref");
  }
  if (lista.Count() > 500)
    Gerador.wAlerta("B12a", "NFref", "Quantidade de Documento Fiscal",
                    "Número de ocorrências maior que o máximo permitido - Máximo 500");
}

void TNFeW::GerarRefNF(const TRefNF& ref) {
  Gerador.wGrupo("refNF", "B14");
  Gerador.wCampo(tcInt, "B15", "cUF", 2, 2, 1, ref.cUF, kDescricaoUF);
  if (!CodigoUFValido(ref.cUF)) Gerador.wAlerta("B15", "cUF", kDescricaoUF, kConteudoInvalido);
  Gerador.wCampo(tcEsp, "B16", "AAMM", 4, 4, 1, ref.AAMM, kDescricaoAAMM);
  if (!AAMMValido(ref.AAMM)) Gerador.wAlerta("B16", "AAMM", kDescricaoAAMM, "Periodo inválido");
  Gerador.wCampoCNPJCPF("B17", "B17", ref.CNPJ, true);
  Gerador.wCampo(tcInt, "B18", "mod", 2, 2, 1, ref.modelo, "Modelo");
  const bool modeloValido =
      versao() >= 4.00 ? (ref.modelo == 1 || ref.modelo == 2) : ref.modelo == 1;
  if (!modeloValido) Gerador.wAlerta("B18", "mod", "Modelo", "Modelo de documento inválido");
  Gerador.wCampo(tcInt, "B19", "serie", 1, 3, 1, ref.serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "B20", "nNF", 1, 9, 1, ref.nNF, "Número do Documento Fiscal");
  Gerador.wGrupo("/refNF");
}

void TNFeW::GerarRefNFP(const TRefNFP& ref) {
  Gerador.wGrupo("refNFP", "B20a");
  Gerador.wCampo(tcInt, "B20b", "cUF", 2, 2, 1, ref.cUF, kDescricaoUF);
  if (!CodigoUFValido(ref.cUF)) Gerador.wAlerta("B20b", "cUF", kDescricaoUF, kConteudoInvalido);
  Gerador.wCampo(tcEsp, "B20c", "AAMM", 4, 4, 1, ref.AAMM, kDescricaoAAMM);
  if (!AAMMValido(ref.AAMM)) Gerador.wAlerta("B20c", "AAMM", kDescricaoAAMM, "Periodo inválido");
  Gerador.wCampoCNPJCPF("B20d", "B20e", ref.CNPJCPF, true);
  Gerador.wCampo(tcStr, "B20f", "IE", 1, 14, 1, ref.IE, kDescricaoIE, true);
  Gerador.wCampo(tcInt, "B20f", "mod", 2, 2, 1, ref.modelo, "Modelo");
  Gerador.wCampo(tcInt, "B20g", "serie", 1, 3, 1, ref.serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "B20h", "nNF", 1, 9, 1, ref.nNF, "Número do Documento Fiscal");
  Gerador.wGrupo("/refNFP");
}

void TNFeW::GerarRefECF(const TRefECF& ref) {
  Gerador.wGrupo("refECF", "B20j");
  Gerador.wCampo(tcStr, "B20k", "mod", 2, 2, 1, ECFModRefToStr(ref.modelo), "Modelo");
  Gerador.wCampo(tcInt, "B20l", "nECF", 3, 3, 1, ref.nECF, "Número de ordem seqüencial do ECF");
  Gerador.wCampo(tcInt, "B20m", "nCOO", 6, 6, 1, ref.nCOO,
                 "Número do Contador de Ordem de Operação - COO");
  Gerador.wGrupo("/refECF");
}

void TNFeW::GerarEmit() {
  const TEmit& emit = NFe.Emit;
  Gerador.wGrupo("emit", "C01");
  Gerador.wCampoCNPJCPF("C02", "C02a", emit.CNPJCPF, true);
  Gerador.wCampo(tcStr, "C03", "xNome", 2, 60, 1, emit.xNome, "Razão Social ou Nome");
  Gerador.wCampo(tcStr, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome de Fantasia");
  GerarEnderEmit();
  Gerador.IDNivel = "C01";
  const std::string ie = emit.IE == "ISENTO" ? emit.IE : KeepDigits(emit.IE);
  Gerador.wCampo(tcStr, "C17", "IE", 0, 14, 1, ie, kDescricaoIE);
  if (Opcoes.ValidarInscricoes() && NFe.Ide.procEmi != peAvulsaFisco) {
    if (emit.IE.empty())
      Gerador.wAlerta("C17", "IE", kDescricaoIE, "Nenhum valor informado");
    else if (!InscricaoEstadualValida(emit.IE, CodigoIBGEToUF(NFe.Ide.cUF)))
      Gerador.wAlerta("C17", "IE", kDescricaoIE, kConteudoInvalido);
  }
  Gerador.wCampo(tcStr, "C18", "IEST", 2, 14, 0, emit.IEST,
                 "Inscrição Estadual do Substituto tributário");
  Gerador.wCampo(tcStr, "C19", "IM", 1, 15, 0, emit.IM, "Inscrição Municipal");
  if (!emit.IM.empty())
    Gerador.wCampo(tcStr, "C20", "CNAE", 7, 7, 0, emit.CNAE,
                   "Classificação Nacional de Atividades Econômicas");
  if (versao() >= 2.00)
    Gerador.wCampo(tcStr, "C21", "CRT", 1, 1, 1, CRTToStr(emit.CRT), "Código de Regime Tributário");
  Gerador.wGrupo("/emit");
}

void TNFeW::GerarEnderEmit() {
  const TenderEmit& ender = NFe.Emit.EnderEmit;
  const Municipio municipio =
      ajustarMunicipio(Opcoes, ender.cMun, ender.xMun, ender.UF, kCodigoPaisBrasil);
  Gerador.wGrupo("enderEmit", "C05");
  Gerador.wCampo(tcStr, "C06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, "C07", "nro", 1, 60, 1, AplicarAjusteNro(Opcoes.AjustarTagNro(), ender.nro),
                 "Número");
  Gerador.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  Gerador.wCampo(tcStr, "C09", "xBairro", 2, 60, 1, ender.xBairro, "Bairro");
  Gerador.wCampo(tcInt, "C10", "cMun", 1, 7, 1, municipio.codigo, kDescricaoCMun);
  if (!CodigoMunicipioValido(municipio.codigo))
    Gerador.wAlerta("C10", "cMun", kDescricaoCMun, kConteudoInvalido);
  Gerador.wCampo(tcStr, "C11", "xMun", 2, 60, 1, municipio.nome, "Nome do Município");
  Gerador.wCampo(tcStr, "C12", "UF", 2, 2, 1, municipio.uf, kDescricaoSiglaUF);
  if (!UFValida(municipio.uf)) Gerador.wAlerta("C12", "UF", kDescricaoSiglaUF, kConteudoInvalido);
  Gerador.wCampo(tcInt, "C13", "CEP", 8, 8, 1, ender.CEP, "CEP");
  Gerador.wCampo(tcInt, "C14", "cPais", 4, 4, 0, kCodigoPaisBrasil, kDescricaoPais);
  Gerador.wCampo(tcStr, "C15", "xPais", 1, 60, 0, ender.xPais, "Nome do País");
  Gerador.wCampo(tcStr, "C16", "fone", 6, 14, 0, KeepDigits(ender.fone), "Telefone");
  Gerador.wGrupo("/enderEmit");
}

void TNFeW::GerarAvulsa() {
  const TAvulsa& avulsa = NFe.Avulsa;
  Gerador.wGrupo("avulsa", "D01");
  Gerador.wCampo(tcStr, "D02", "CNPJ", 14, 14, 1, avulsa.CNPJ, "CNPJ(MF)");
  Gerador.wCampo(tcStr, "D03", "xOrgao", 1, 60, 1, avulsa.xOrgao, "Orgão emitente");
  Gerador.wCampo(tcStr, "D04", "matr", 1, 60, 1, avulsa.matr, "Matrícula do agente");
  Gerador.wCampo(tcStr, "D05", "xAgente", 1, 60, 1, avulsa.xAgente, "Nome do agente");
  Gerador.wCampo(tcStr, "D06", "fone", 6, 14, 0, KeepDigits(avulsa.fone), "Telefone");
  Gerador.wCampo(tcStr, "D07", "UF", 2, 2, 1, avulsa.UF, kDescricaoSiglaUF);
  if (!UFValida(avulsa.UF)) Gerador.wAlerta("D07", "UF", kDescricaoSiglaUF, kConteudoInvalido);
  Gerador.wCampo(tcStr, "D08", "nDAR", 1, 60, 0, avulsa.nDAR,
                 "Número do Documento Arrecadação de Receita");
  Gerador.wCampo(tcDat, "D09", "dEmi", 10, 10, 0, avulsa.dEmi, "Data de emissão");
  Gerador.wCampo(tcDe2, "D10", "vDAR", 1, 15, 0, avulsa.vDAR,
                 "Valor total constante no Documento de arrecadação de Receita");
  Gerador.wCampo(tcStr, "D11", "repEmi", 1, 60, 1, avulsa.repEmi, "Repartição Fiscal emitente");
  Gerador.wCampo(tcDat, "D12", "dPag", 10, 10, 0, avulsa.dPag,
                 "Data de pagamento do Documento de Arrecadação");
  Gerador.wGrupo("/avulsa");
}

void TNFeW::GerarDest() {
  TDest& dest = NFe.Dest;
  const double v = versao();
  const bool modelo55 = NFe.Ide.modelo == 55;
  const int ocorrencia = modelo55 ? 1 : 0;
  Gerador.wGrupo("dest", "E01");
  if (v >= 3.00 && (!dest.idEstrangeiro.empty() ||
                    (dest.EnderDest.cPais != 0 && dest.EnderDest.cPais != kCodigoPaisBrasil)))
    Gerador.wCampo(tcStr, "E03a", "idEstrangeiro", 0, 20, 1, dest.idEstrangeiro,
                   "Documento de Identificação do Estrangeiro");
  else
    Gerador.wCampoCNPJCPF("E02", "E03", dest.CNPJCPF, modelo55);
  const std::string nome =
      NFe.Ide.tpAmb == taHomologacao ? std::string(kHomologacaoDestinatario) : dest.xNome;
  Gerador.wCampoOpcional(tcStr, "E04", "xNome", 2, 60, ocorrencia, nome, "Razão Social ou Nome");
  std::string ufEscrita;
  if (modelo55 || !dest.EnderDest.xLgr.empty()) GerarEnderDest(ufEscrita);
  Gerador.IDNivel = "E01";

  if (v >= 3.10)
    Gerador.wCampo(tcStr, "E16a", "indIEDest", 1, 1, 1, indIEDestToStr(dest.indIEDest),
                   "Indicador da IE do Destinatário");
  else
    dest.indIEDest = inContribuinte;

  const bool escreveIE = dest.indIEDest != inIsento && !(dest.IE.empty() && v >= 3.00);
  if (escreveIE) {
    bool regraAplicada = true;
    if (dest.IE.empty() || dest.IE == "ISENTO") {
      Gerador.wCampo(tcStr, "E17", "IE", 0, 14, 1, dest.IE, kDescricaoIE);
    } else if (!trimText(dest.IE).empty() || NFe.Ide.modelo != 65) {
      Gerador.wCampo(tcStr, "E17", "IE", 0, 14, 1, KeepDigits(dest.IE), kDescricaoIE);
    } else {
      regraAplicada = false;
    }
    if (regraAplicada && Opcoes.ValidarInscricoes() && !dest.IE.empty() && dest.IE != "ISENTO" &&
        !InscricaoEstadualValida(dest.IE, ufEscrita))
      Gerador.wAlerta("E17", "IE", kDescricaoIE, kConteudoInvalido);
  }
  Gerador.wCampo(tcStr, "E18", "ISUF", 8, 9, 0, dest.ISUF, "Inscrição na SUFRAMA");
  if (Opcoes.ValidarInscricoes() && !dest.ISUF.empty() && !InscricaoSuframaValida(dest.ISUF))
    Gerador.wAlerta("E18", "ISUF", "Inscrição na SUFRAMA", kConteudoInvalido);
  Gerador.wCampo(tcStr, "E18a", "IM", 1, 15, 0, dest.IM, "Inscrição Municipal");
  Gerador.wCampo(tcStr, "E19", "email", 1, 60, 0, dest.Email, "Endereço de Email");
  Gerador.wGrupo("/dest");
}

void TNFeW::GerarEnderDest(std::string& ufEscrita) {
  const TenderDest& ender = NFe.Dest.EnderDest;
  const Municipio municipio =
      ajustarMunicipio(Opcoes, ender.cMun, ender.xMun, ender.UF, ender.cPais);
  ufEscrita = municipio.uf;
  Gerador.wGrupo("enderDest", "E05");
  Gerador.wCampo(tcStr, "E06", "xLgr", 2, 60, 1, ender.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, "E07", "nro", 1, 60, 1, AplicarAjusteNro(Opcoes.AjustarTagNro(), ender.nro),
                 "Número");
  Gerador.wCampo(tcStr, "E08", "xCpl", 1, 60, 0, ender.xCpl, "Complemento (Endereço)");
  Gerador.wCampo(tcStr, "E09", "xBairro", 1, 60, 1, ender.xBairro, "Bairro");
  Gerador.wCampo(tcInt, "E10", "cMun", 1, 7, 1, municipio.codigo, kDescricaoCMun);
  if (!CodigoMunicipioValido(municipio.codigo))
    Gerador.wAlerta("E10", "cMun", kDescricaoCMun, kConteudoInvalido);
  Gerador.wCampo(tcStr, "E11", "xMun", 2, 60, 1, municipio.nome, "Nome do Município");
  Gerador.wCampo(tcStr, "E12", "UF", 2, 2, 1, municipio.uf, kDescricaoSiglaUF);
  if (!UFValida(municipio.uf)) Gerador.wAlerta("E12", "UF", kDescricaoSiglaUF, kConteudoInvalido);
  Gerador.wCampo(tcInt, "E13", "CEP", 8, 8, 0, ender.CEP, "CEP");
  Gerador.wCampo(tcInt, "E14", "cPais", 2, 4, 0, ender.cPais, kDescricaoPais);
  if (ender.cPais > 0 && VerificarCodigoPais(ender.cPais) != 1)
    Gerador.wAlerta("E14", "cPais", kDescricaoPais, kConteudoInvalido);
  Gerador.wCampo(tcStr, "E15", "xPais", 2, 60, 0, ender.xPais, "Nome do País");
  Gerador.wCampo(tcStr, "E16", "fone", 6, 14, 0, KeepDigits(ender.fone), "Telefone");
  Gerador.wGrupo("/enderDest");
}

namespace {

// retirada and entrega share their layout; only the IDs' letter and the municipality differ.
template <typename TLocal>
void gerarLocal(TGerador& gerador, const TLocal& local, char letra, const Municipio& municipio,
                bool ajustarNro) {
  const auto id = [letra](std::string_view sufixo) { return letra + std::string(sufixo); };
  gerador.wCampoCNPJCPF(id("02"), id("02a"), local.CNPJCPF, true, false);
  gerador.wCampo(tcStr, id("02b"), "xNome", 2, 60, 0, local.xNome, "Razão Social ou Nome");
  gerador.wCampo(tcStr, id("03"), "xLgr", 2, 60, 1, local.xLgr, "Logradouro");
  gerador.wCampo(tcStr, id("04"), "nro", 1, 60, 1, AplicarAjusteNro(ajustarNro, local.nro),
                 "Número");
  gerador.wCampo(tcStr, id("05"), "xCpl", 1, 60, 0, local.xCpl, "Complemento (Endereço)");
  gerador.wCampo(tcStr, id("06"), "xBairro", 1, 60, 1, local.xBairro, "Bairro");
  gerador.wCampo(tcInt, id("07"), "cMun", 1, 7, 1, municipio.codigo, kDescricaoCMun);
  if (!CodigoMunicipioValido(municipio.codigo))
    gerador.wAlerta(id("07"), "cMun", kDescricaoCMun, kConteudoInvalido);
  gerador.wCampo(tcStr, id("08"), "xMun", 2, 60, 1, municipio.nome, "Nome do Município");
  gerador.wCampo(tcStr, id("09"), "UF", 2, 2, 1, municipio.uf, kDescricaoSiglaUF);
  if (!UFValida(municipio.uf))
    gerador.wAlerta(id("09"), "UF", kDescricaoSiglaUF, kConteudoInvalido);
  gerador.wCampo(tcInt, id("10"), "CEP", 8, 8, 0, local.CEP, "CEP");
  gerador.wCampo(tcInt, id("11"), "cPais", 2, 4, 0, local.cPais, kDescricaoPais);
  if (local.cPais > 0 && VerificarCodigoPais(local.cPais) != 1)
    gerador.wAlerta(id("11"), "cPais", kDescricaoPais, kConteudoInvalido);
  gerador.wCampo(tcStr, id("12"), "xPais", 2, 60, 0, local.xPais, "Nome do País");
  gerador.wCampo(tcStr, id("13"), "fone", 6, 14, 0, KeepDigits(local.fone), "Telefone");
  gerador.wCampo(tcStr, id("14"), "email", 1, 60, 0, local.Email, "Endereço de Email");
  if (local.IE == "ISENTO")
    gerador.wCampo(tcStr, id("15"), "IE", 0, 14, 1, local.IE, kDescricaoIE);
  else
    gerador.wCampo(tcStr, id("15"), "IE", 2, 14, 0, KeepDigits(local.IE), kDescricaoIE);
}

}  // namespace

void TNFeW::GerarRetirada() {
  const TRetirada& retirada = NFe.Retirada;
  const Municipio municipio =
      ajustarMunicipio(Opcoes, retirada.cMun, retirada.xMun, retirada.UF, NFe.Emit.EnderEmit.cPais);
  Gerador.wGrupo("retirada", "F01");
  gerarLocal(Gerador, retirada, 'F', municipio, Opcoes.AjustarTagNro());
  Gerador.wGrupo("/retirada");
}

void TNFeW::GerarEntrega() {
  const TEntrega& entrega = NFe.Entrega;
  Gerador.wGrupo("entrega", "G01");
  gerarLocal(Gerador, entrega, 'G', Municipio{entrega.cMun, entrega.xMun, entrega.UF},
             Opcoes.AjustarTagNro());
  Gerador.wGrupo("/entrega");
}

void TNFeW::GerarAutXML() {
  for (int i = 0; i < NFe.autXML.Count(); ++i) {
    Gerador.wGrupo("autXML", "G50");
    Gerador.wCampoCNPJCPF("G51", "G52", NFe.autXML.Items(i).CNPJCPF, true);
    Gerador.wGrupo("/autXML");
  }
  if (NFe.autXML.Count() > 10)
    Gerador.wAlerta("G50", "autXML", "",
                    "Número de ocorrências maior que o máximo permitido - Máximo 10");
}

}  // namespace fiscal
