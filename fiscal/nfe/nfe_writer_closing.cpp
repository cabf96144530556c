// The groups after the items: totals, transport, billing, payments, additional information,
// export, purchase, sugar-cane supply and the responsible technician.

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/nfe/nfe_writer.h"

namespace fiscal {

namespace {

constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
constexpr std::string_view kMaximoOcorrencias =
    "Número de ocorrências maior que o máximo permitido - Máximo ";
constexpr std::string_view kValorServico =
    "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço";
constexpr std::string_view kSiglaUF = "Sigla da UF";
constexpr std::string_view kPlaca = "Placa do Veículo";
constexpr std::string_view kRNTC = "Registro Nacional de Transportador de Carga (ANTT)";
constexpr std::string_view kEmbarque = "Sigla da UF onde ocorrerá o embarque dos produtos";

bool positivo(Money valor) {
  return valor.units() > 0;
}

bool preenchido(std::string_view texto) {
  return !trimText(texto).empty();
}

std::string maximo(int limite) {
  return std::string(kMaximoOcorrencias) + std::to_string(limite);
}

}  // namespace

void TNFeW::GerarTotal() {
  const double v = versao();
  const TICMSTot& icms = NFe.Total.ICMSTot;
  const auto valor = [this](std::string_view id, std::string_view tag, Money m, int ocorrencia,
                            std::string_view descricao) {
    Gerador.wCampo(tcDe2, id, tag, 1, 15, ocorrencia, m, descricao);
  };

  Gerador.wGrupo("total", "W01");
  Gerador.wGrupo("ICMSTot", "W02");
  valor("W03", "vBC", icms.vBC, 1, "Valor da BC do ICMS");
  valor("W04", "vICMS", icms.vICMS, 1, "Valor do ICMS");
  if (v >= 3.10) {
    valor("W04a", "vICMSDeson", icms.vICMSDeson, 1, "Valor do ICMS Desoneração");
    valor("W04c", "vFCPUFDest", icms.vFCPUFDest, 0, "Valor do ICMS");
    valor("W04e", "vICMSUFDest", icms.vICMSUFDest, 0, "Valor do ICMS");
    valor("W04g", "vICMSUFRemet", icms.vICMSUFRemet, 0, "Valor do ICMS");
  }
  if (v >= 4.00)
    valor("W04h", "vFCP", icms.vFCP, 1,
          "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
  valor("W05", "vBCST", icms.vBCST, 1, "Valor da BC do ICMS ST");
  valor("W06", "vST", icms.vST, 1, "Valor TOTAL Icms substituição Tributária");
  if (v >= 4.00) {
    valor("W06a", "vFCPST", icms.vFCPST, 1, "Valor do FCP retido por Substituição Tributária");
    valor("W06b", "vFCPSTRet", icms.vFCPSTRet, 1,
          "Valor do FCP retido por Substituição Tributária");
    valor("W06b1", "qBCMono", icms.qBCMono, 0, "Quantidade tributada do ICMS monofásico próprio");
    valor("W06b2", "vICMSMono", icms.vICMSMono, 0, "Valor do ICMS monofásico próprio");
    valor("W06b3", "qBCMonoReten", icms.qBCMonoReten, 0,
          "Quantidade tributada do ICMS monofásico sujeito a retenção");
    valor("W06b4", "vICMSMonoReten", icms.vICMSMonoReten, 0,
          "Valor do ICMS monofásico sujeito a retenção");
    valor("W06b5", "qBCMonoRet", icms.qBCMonoRet, 0,
          "Quantidade tributada do ICMS monofásico retido anteriormente");
    valor("W06b6", "vICMSMonoRet", icms.vICMSMonoRet, 0,
          "Valor do ICMS monofásico retido anteriormente");
  }
  valor("W07", "vProd", icms.vProd, 1, "Valor Total Bruto dos Produtos ou Serviços");
  valor("W08", "vFrete", icms.vFrete, 1, "Valor Total do Frete");
  valor("W09", "vSeg", icms.vSeg, 1, "Valor Total do Seguro");
  valor("W10", "vDesc", icms.vDesc, 1, "Valor do desconto");
  valor("W11", "vII", icms.vII, 1, "Valor do Imposto de Importação");
  valor("W12", "vIPI", icms.vIPI, 1, "Valor do Imposto sobre Produtos Industrializados");
  if (v >= 4.00) valor("W12a", "vIPIDevol", icms.vIPIDevol, 1, "Valor do IPI Devolvido");
  valor("W13", "vPIS", icms.vPIS, 1, "Valor do PIS");
  valor("W14", "vCOFINS", icms.vCOFINS, 1, "Valor do COFINS");
  valor("W15", "vOutro", icms.vOutro, 1, "Outras Despesas Acessórias");
  valor("W16", "vNF", icms.vNF, 1, "Valor Total do DF-e");
  valor("W16a", "vTotTrib", icms.vTotTrib, 0, "Valor Aproximado Total de Tributos");
  Gerador.wGrupo("/ICMSTot");

  const TISSQNtot& issqn = NFe.Total.ISSQNtot;
  if (positivo(issqn.vServ) || positivo(issqn.vBC) || positivo(issqn.vISS) ||
      positivo(issqn.vPIS) || positivo(issqn.vCOFINS)) {
    Gerador.wGrupo("ISSQNtot", "W17");
    valor("W18", "vServ", issqn.vServ, 0, kValorServico);
    valor("W19", "vBC", issqn.vBC, 0, "Valor da BC do ICMS");
    valor("W20", "vISS", issqn.vISS, 0, "Valor do Imposto sobre Serviço");
    valor("W21", "vPIS", issqn.vPIS, 0, "Valor do PIS");
    valor("W22", "vCOFINS", issqn.vCOFINS, 0, "Valor do COFINS");
    if (v >= 3.10) {
      Gerador.wCampo(tcDat, "W22a", "dCompet", 10, 10, 1, issqn.dCompet,
                     "Data da Prestação do Serviço");
      valor("W22b", "vDeducao", issqn.vDeducao, 0, "Valor da Dedução");
      valor("W22c", "vOutro", issqn.vOutro, 0, "Valor Outras Deduções");
      valor("W22d", "vDescIncond", issqn.vDescIncond, 0, "Valor Desconto Incondicionado");
      valor("W22e", "vDescCond", issqn.vDescCond, 0, "Valor Desconto Condicionado");
      valor("W22f", "vISSRet", issqn.vISSRet, 0, "Valor Retenção ISS");
      if (issqn.cRegTrib != RTISSNenhum)
        Gerador.wCampo(tcStr, "W22g", "cRegTrib", 1, 1, 0, RegTribISSQNToStr(issqn.cRegTrib),
                       "Código do Regime Especial de Tributação");
    }
    Gerador.wGrupo("/ISSQNtot");
  }

  const TretTrib& ret = NFe.Total.retTrib;
  if (positivo(ret.vRetPIS) || positivo(ret.vRetCOFINS) || positivo(ret.vRetCSLL) ||
      positivo(ret.vBCIRRF) || positivo(ret.vIRRF) || positivo(ret.vBCRetPrev) ||
      positivo(ret.vRetPrev)) {
    Gerador.wGrupo("retTrib", "W23");
    valor("W24", "vRetPIS", ret.vRetPIS, 0, "Valor Retido do PIS");
    valor("W25", "vRetCOFINS", ret.vRetCOFINS, 0, "Valor Retido do COFINS");
    valor("W26", "vRetCSLL", ret.vRetCSLL, 0,
          "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO");
    valor("W27", "vBCIRRF", ret.vBCIRRF, 0, "Base de Cálculo do IRRF");
    valor("W28", "vIRRF", ret.vIRRF, 0, "Valor do Imposto de Renda Retido na Fonte");
    valor("W29", "vBCRetPrev", ret.vBCRetPrev, 0,
          "Base de Cálculo da Retenção da Previdência Social");
    valor("W30", "vRetPrev", ret.vRetPrev, 0, "Valor da Retenção da Previdência Social");
    Gerador.wGrupo("/retTrib");
  }
  Gerador.wGrupo("/total");
}

void TNFeW::GerarTransp() {
  const TTransp& transp = NFe.Transp;
  // The state of a vehicle or trailer, which the schema lets out from layout 4.00.
  const auto campoUFVeiculo = [this](std::string_view id, const std::string& uf) {
    if (versao() >= 4.00)
      Gerador.wCampoOpcional(tcStr, id, "UF", 2, 2, 1, uf, kSiglaUF);
    else
      Gerador.wCampo(tcStr, id, "UF", 2, 2, 1, uf, kSiglaUF);
  };
  Gerador.wGrupo("transp", "X01");
  Gerador.wCampo(tcStr, "X02", "modFrete", 1, 1, 1, ModalidadeFreteToStr(transp.modFrete),
                 "Modalidade do Frete");

  const TTransporta& transporta = transp.Transporta;
  if (preenchido(transporta.CNPJCPF) || preenchido(transporta.xNome) || preenchido(transporta.IE) ||
      preenchido(transporta.xEnder) || preenchido(transporta.xMun) || preenchido(transporta.UF)) {
    Gerador.wGrupo("transporta", "X03");
    if (preenchido(transporta.CNPJCPF))
      Gerador.wCampoCNPJCPF("X04", "X05", transporta.CNPJCPF, true);
    Gerador.wCampo(tcStr, "X06", "xNome", 1, 60, 0, transporta.xNome, "Razão Social ou Nome");
    if (trimText(transporta.IE) == "ISENTO") {
      Gerador.wCampo(tcStr, "X07", "IE", 2, 14, 0, transporta.IE, "Inscrição Estadual");
    } else {
      Gerador.wCampo(tcStr, "X07", "IE", 2, 14, 0, KeepDigits(transporta.IE), "Inscrição Estadual");
      if (Opcoes.ValidarInscricoes() && !transporta.IE.empty() &&
          !InscricaoEstadualValida(transporta.IE, transporta.UF))
        Gerador.wAlerta("X07", "IE", "Inscrição Estadual", kConteudoInvalido);
    }
    Gerador.wCampo(tcStr, "X08", "xEnder", 1, 60, 0, transporta.xEnder, "Endereço Completo");
    Gerador.wCampo(tcStr, "X09", "xMun", 1, 60, 0, transporta.xMun, "Nome do Município");
    if (preenchido(transporta.UF)) {
      Gerador.wCampo(tcStr, "X10", "UF", 1, 2, 0, transporta.UF, kSiglaUF);
      if (!UFValida(transporta.UF)) Gerador.wAlerta("X10", "UF", kSiglaUF, kConteudoInvalido);
    }
    Gerador.wGrupo("/transporta");
  }

  const TretTransp& ret = transp.retTransp;
  if (positivo(ret.vServ) || positivo(ret.vBCRet) || positivo(ret.pICMSRet) ||
      positivo(ret.vICMSRet) || preenchido(ret.CFOP) || ret.cMunFG > 0) {
    Gerador.wGrupo("retTransp", "X11");
    Gerador.wCampo(tcDe2, "X12", "vServ", 1, 15, 1, ret.vServ, kValorServico);
    Gerador.wCampo(tcDe2, "X13", "vBCRet", 1, 15, 1, ret.vBCRet, "BC da Retenção do ICMS");
    Gerador.wCampo(tcDe2, "X14", "pICMSRet", 1, 5, 1, ret.pICMSRet, "Alíquota da Retenção");
    Gerador.wCampo(tcDe2, "X15", "vICMSRet", 1, 15, 1, ret.vICMSRet, "Valor do ICMS Retido");
    Gerador.wCampo(tcEsp, "X16", "CFOP", 4, 4, 1, KeepDigits(ret.CFOP), "CFOP");
    Gerador.wCampo(tcStr, "X17", "cMunFG", 7, 7, 1, std::to_string(ret.cMunFG),
                   "Código do Município FG");
    if (!CodigoMunicipioValido(ret.cMunFG))
      Gerador.wAlerta("X17", "cMunFG", "Código do Município FG", kConteudoInvalido);
    Gerador.wGrupo("/retTransp");
  }

  const TveicTransp& veiculo = transp.veicTransp;
  if (preenchido(veiculo.placa) || preenchido(veiculo.UF) || preenchido(veiculo.RNTC)) {
    Gerador.wGrupo("veicTransp", "X18");
    Gerador.wCampo(tcStr, "X19", "placa", 6, 7, 1, veiculo.placa, kPlaca);
    campoUFVeiculo("X20", veiculo.UF);
    if (!UFValida(veiculo.UF)) Gerador.wAlerta("X20", "UF", kSiglaUF, kConteudoInvalido);
    Gerador.wCampo(tcStr, "X21", "RNTC", 1, 20, 0, veiculo.RNTC, kRNTC);
    Gerador.wGrupo("/veicTransp");
  }

  if (transp.Reboque.Count() > 5) Gerador.wAlerta("X22", "reboque", "Reboque", maximo(5));
  for (int r = 0; r < transp.Reboque.Count(); ++r) {
    const TreboqueCollectionItem& reboque = transp.Reboque.Items(r);
    Gerador.wGrupo("reboque", "X22");
    Gerador.wCampo(tcStr, "X23", "placa", 6, 7, 1, reboque.placa, kPlaca);
    campoUFVeiculo("X24", reboque.UF);
    if (!UFValida(reboque.UF)) Gerador.wAlerta("X24", "UF", kSiglaUF, kConteudoInvalido);
    Gerador.wCampo(tcStr, "X25", "RNTC", 1, 20, 0, reboque.RNTC, kRNTC);
    Gerador.wGrupo("/reboque");
  }

  Gerador.wCampo(tcStr, "X25a", "vagao", 1, 20, 0, transp.vagao, "Identificação do vagão");
  Gerador.wCampo(tcStr, "X25b", "balsa", 1, 20, 0, transp.balsa, "Identificação da balsa");

  for (int n = 0; n < transp.Vol.Count(); ++n) {
    const TVolCollectionItem& vol = transp.Vol.Items(n);
    Gerador.wGrupo("vol", "X26");
    Gerador.wCampo(tcInt, "X27", "qVol", 1, 15, 1, vol.qVol, "Quantidade de volumes transportados");
    Gerador.wCampo(tcStr, "X28", "esp", 1, 60, 0, vol.esp, "Espécie dos volumes transportados");
    Gerador.wCampo(tcStr, "X29", "marca", 1, 60, 0, vol.marca, "Marca dos volumes transportados");
    Gerador.wCampo(tcStr, "X30", "nVol", 1, 60, 0, vol.nVol, "Numeração dos volumes transportados");
    Gerador.wCampo(tcDe3, "X31", "pesoL", 1, 15, 0, vol.pesoL, "Peso Líquido (em kg)");
    Gerador.wCampo(tcDe3, "X32", "pesoB", 1, 15, 0, vol.pesoB, "Peso Bruto (em kg)");
    for (int l = 0; l < vol.Lacres.Count(); ++l) {
      Gerador.wGrupo("lacres", "X33");
      Gerador.wCampo(tcStr, "X34", "nLacre", 1, 60, 1, vol.Lacres.Items(l).nLacre,
                     "Número dos Lacres");
      Gerador.wGrupo("/lacres");
    }
    Gerador.wGrupo("/vol");
  }
  Gerador.wGrupo("/transp");
}

void TNFeW::GerarCobr() {
  const TCobr& cobr = NFe.Cobr;
  const TFat& fat = cobr.Fat;
  const bool comFatura =
      preenchido(fat.nFat) || positivo(fat.vOrig) || positivo(fat.vDesc) || positivo(fat.vLiq);
  if (!comFatura && cobr.Dup.Count() == 0) return;
  const double v = versao();
  Gerador.wGrupo("cobr", "Y01");
  if (comFatura) {
    const int ocorrencia = Opcoes.CamposFatObrigatorios && v >= 4.00 ? 1 : 0;
    Gerador.wGrupo("fat", "Y02");
    Gerador.wCampoOpcional(tcStr, "Y03", "nFat", 1, 60, ocorrencia, fat.nFat, "Número da fatura");
    Gerador.wCampo(tcDe2, "Y04", "vOrig", 1, 15, ocorrencia, fat.vOrig, "Valor Original da Fatura");
    Gerador.wCampo(tcDe2, "Y05", "vDesc", 1, 15, ocorrencia, fat.vDesc, "Valor do desconto");
    Gerador.wCampo(tcDe2, "Y06", "vLiq", 1, 15, ocorrencia, fat.vLiq, "Valor Líquido da Fatura");
    Gerador.wGrupo("/fat");
  }
  const int ocorrenciaDup = v >= 4.00 ? 1 : 0;
  for (int d = 0; d < cobr.Dup.Count(); ++d) {
    const TDupCollectionItem& dup = cobr.Dup.Items(d);
    Gerador.wGrupo("dup", "Y07");
    Gerador.wCampoOpcional(tcStr, "Y08", "nDup", 1, 60, ocorrenciaDup, dup.nDup,
                           "Número da duplicata");
    Gerador.wCampoOpcional(tcDat, "Y09", "dVenc", 10, 10, ocorrenciaDup, dup.dVenc,
                           "Data de vencimento");
    Gerador.wCampo(tcDe2, "Y10", "vDup", 1, 15, 1, dup.vDup, "Valor da duplicata");
    Gerador.wGrupo("/dup");
  }
  if (cobr.Dup.Count() > 120) Gerador.wAlerta("Y07", "dup", "Numero do item", maximo(120));
  Gerador.wGrupo("/cobr");
}

void TNFeW::GerarPag() {
  const TpagCollection& pagamentos = NFe.pag;
  const bool desde400 = versao() >= 4.00;
  const auto gerarPagamento = [this, desde400](const TpagCollectionItem& pagamento) {
    if (desde400)
      Gerador.wCampo(tcStr, "YA01b", "indPag", 1, 1, 0, IndicadorPagamentoToStr(pagamento.indPag),
                     "Indicador da forma de pagamento");
    Gerador.wCampo(tcStr, "YA02", "tPag", 2, 2, 1, FormaPagamentoToStr(pagamento.tPag),
                   "Forma de Pagamento");
    if (desde400)
      Gerador.wCampo(tcStr, "YA02a", "xPag", 2, 60, 0, pagamento.xPag,
                     "Descrição do Meio de Pagamento");
    Gerador.wCampo(tcDe2, "YA03", "vPag", 1, 15, 1, pagamento.vPag, "Valor do Pagamento");
    const bool cartao = pagamento.tPag == fpCartaoCredito || pagamento.tPag == fpCartaoDebito;
    if (cartao && (!pagamento.CNPJ.empty() || pagamento.tpIntegra != tiNaoInformado)) {
      Gerador.wGrupo("card", "YA04");
      Gerador.wCampo(tcStr, "YA04a", "tpIntegra", 1, 1, 1, tpIntegraToStr(pagamento.tpIntegra),
                     "Tipo de Integração para pagamento");
      if (!pagamento.CNPJ.empty()) {
        Gerador.wCampo(tcStr, "YA05", "CNPJ", 14, 14, 0, pagamento.CNPJ, "CNPJ(MF)");
        Gerador.wCampo(tcStr, "YA06", "tBand", 2, 2, 0, BandeiraCartaoToStr(pagamento.tBand),
                       "Bandeira da Operadora de Cartão");
        Gerador.wCampo(tcStr, "YA07", "cAut", 1, 20, 0, pagamento.cAut, "Número da Autorização");
      }
      Gerador.wGrupo("/card");
    }
  };

  if (desde400) {
    Gerador.wGrupo("pag", "YA01");
    for (int p = 0; p < pagamentos.Count(); ++p) {
      Gerador.wGrupo("detPag", "YA01a");
      gerarPagamento(pagamentos.Items(p));
      Gerador.wGrupo("/detPag");
    }
    Gerador.wCampo(tcDe2, "YA09", "vTroco", 1, 15, 0, pagamentos.vTroco, "Valor do Pagamento");
    Gerador.wGrupo("/pag");
  } else {
    for (int p = 0; p < pagamentos.Count(); ++p) {
      Gerador.wGrupo("pag", "YA01");
      gerarPagamento(pagamentos.Items(p));
      Gerador.wGrupo("/pag");
    }
  }
  if (pagamentos.Count() > 100) Gerador.wAlerta("YA01", "pag", "", maximo(100));
}

void TNFeW::GerarInfAdic() {
  const TInfAdic& info = NFe.InfAdic;
  if (!preenchido(info.infAdFisco) && !preenchido(info.infCpl) && info.obsCont.Count() == 0 &&
      info.obsFisco.Count() == 0 && info.procRef.Count() == 0)
    return;
  Gerador.wGrupo("infAdic", "Z01");
  Gerador.wCampo(tcStr, "Z02", "infAdFisco", 1, 2000, 0, info.infAdFisco,
                 "Informações adicionais de interesse do Fisco");
  Gerador.wCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, info.infCpl,
                 "Informações complementares de interesse do contribuinte");

  const auto gerarObservacao = [this](std::string_view grupo, std::string_view id,
                                      std::string_view idCampo, std::string_view idTexto,
                                      std::string_view xCampoAtributo, std::string_view xCampo,
                                      std::string_view xTexto) {
    Gerador.wGrupo(std::string(grupo) + " xCampo=\"" + textoEscapado(xCampoAtributo) + "\"", id);
    const std::string campo = trimText(xCampo);
    if (utf8::length(campo) > 20)
      Gerador.wAlerta(idCampo, "xCampo", "Identificação do Campo",
                      "Tamanho maior que o máximo permitido");
    if (campo.empty())
      Gerador.wAlerta(idCampo, "xCampo", "Identificação do Campo", "Nenhum valor informado");
    Gerador.wCampo(tcStr, idTexto, "xTexto", 1, 60, 1, xTexto, "Conteúdo do Campo");
    Gerador.wGrupo("/" + std::string(grupo));
  };

  if (info.obsCont.Count() > 10)
    Gerador.wAlerta("Z04", "obsCont", "Observações de interesse do contribuite", maximo(10));
  for (int o = 0; o < info.obsCont.Count(); ++o) {
    const TobsContCollectionItem& obs = info.obsCont.Items(o);
    gerarObservacao("obsCont", "Z04", "ZO5", "Z06", obs.xCampo, obs.xCampo, obs.xTexto);
  }
  if (info.obsFisco.Count() > 10)
    Gerador.wAlerta("Z07", "obsFisco", "Observações de interesse do fisco", maximo(10));
  for (int o = 0; o < info.obsFisco.Count(); ++o) {
    const TobsFiscoCollectionItem& obs = info.obsFisco.Items(o);
    gerarObservacao("obsFisco", "Z07", "ZO8", "Z09", trimText(obs.xCampo), obs.xCampo, obs.xTexto);
  }
  for (int p = 0; p < info.procRef.Count(); ++p) {
    const TprocRefCollectionItem& proc = info.procRef.Items(p);
    Gerador.wGrupo("procRef", "Z10");
    Gerador.wCampo(tcStr, "Z11", "nProc", 1, 60, 1, proc.nProc,
                   "Identificador do processo ou ato concessório");
    Gerador.wCampo(tcStr, "Z12", "indProc", 1, 1, 1, IndicadorProcessoToStr(proc.indProc),
                   "Indicador da origem do processo");
    Gerador.wGrupo("/procRef");
  }
  Gerador.wGrupo("/infAdic");
}

void TNFeW::GerarExporta() {
  const TExporta& exporta = NFe.exporta;
  if (versao() < 3.10) {
    if ((trimText(exporta.UFembarq) + trimText(exporta.xLocEmbarq)).empty()) return;
    Gerador.wGrupo("exporta", "ZA01");
    Gerador.wCampo(tcStr, "ZA02", "UFEmbarq", 2, 2, 1, exporta.UFembarq, kEmbarque);
    if (!UFValida(exporta.UFembarq))
      Gerador.wAlerta("ZA02", "UFEmbarq", kEmbarque, kConteudoInvalido);
    Gerador.wCampo(tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, exporta.xLocEmbarq,
                   "Local onde ocorrerá o embarque dos produtos");
  } else {
    if ((trimText(exporta.UFSaidaPais) + trimText(exporta.xLocExporta)).empty()) return;
    Gerador.wGrupo("exporta", "ZA01");
    Gerador.wCampo(tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, exporta.UFSaidaPais, kEmbarque);
    if (!UFValida(exporta.UFSaidaPais))
      Gerador.wAlerta("ZA02", "UFSaidaPais", kEmbarque, kConteudoInvalido);
    Gerador.wCampo(tcStr, "ZA03", "xLocExporta", 1, 60, 1, exporta.xLocExporta,
                   "Local onde ocorrerá o embarque dos produtos");
    Gerador.wCampo(tcStr, "ZA04", "xLocDespacho", 1, 60, 0, exporta.xLocDespacho,
                   "Local de Despacho");
  }
  Gerador.wGrupo("/exporta");
}

void TNFeW::GerarCompra() {
  const TCompra& compra = NFe.compra;
  if ((trimText(compra.xNEmp) + trimText(compra.xPed) + trimText(compra.xCont)).empty()) return;
  Gerador.wGrupo("compra", "ZB01");
  Gerador.wCampo(tcStr, "ZB02", "xNEmp", 1, 22, 0, compra.xNEmp, "Nota de Empenho");
  Gerador.wCampo(tcStr, "ZB03", "xPed", 1, 60, 0, compra.xPed, "Pedido");
  Gerador.wCampo(tcStr, "ZB04", "xCont", 1, 60, 0, compra.xCont, "Contrato");
  Gerador.wGrupo("/compra");
}

void TNFeW::GerarCana() {
  const TCana& cana = NFe.cana;
  if (!preenchido(cana.safra) && !preenchido(cana.ref) && cana.fordia.Count() == 0 &&
      cana.deduc.Count() == 0)
    return;
  Gerador.wGrupo("cana", "ZC01");
  Gerador.wCampo(tcStr, "ZC02", "safra", 4, 9, 0, cana.safra, "Identificação da safra");
  Gerador.wCampo(tcStr, "ZC03", "ref", 4, 9, 0, cana.ref, "Mês e ano de referência");
  if (cana.fordia.Count() >= 32)
    Gerador.wAlerta("ZC04", "forDia", "Grupo de Fornecimento diário de cana", maximo(31));
  for (int d = 0; d < cana.fordia.Count(); ++d) {
    const TForDiaCollectionItem& dia = cana.fordia.Items(d);
    Gerador.wGrupo("forDia dia=\"" + std::to_string(dia.dia) + "\"", "ZC04");
    Gerador.wCampo(tcDe10, "ZC06", "qtde", 11, 21, 1, dia.qtde, "Quantidade");
    Gerador.wGrupo("/forDia");
  }
  Gerador.wCampo(tcDe10, "ZC07", "qTotMes", 1, 21, 1, cana.qTotMes, "Quantidade Total do Mês");
  Gerador.wCampo(tcDe10, "ZC08", "qTotAnt", 1, 21, 1, cana.qTotAnt, "Quantidade Total Anterior");
  Gerador.wCampo(tcDe10, "ZC09", "qTotGer", 1, 21, 1, cana.qTotGer, "Quantidade Total Geral");
  if (cana.deduc.Count() > 10)
    Gerador.wAlerta("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", maximo(10));
  for (int d = 0; d < cana.deduc.Count(); ++d) {
    const TDeducCollectionItem& deducao = cana.deduc.Items(d);
    Gerador.wGrupo("deduc", "ZC10");
    Gerador.wCampo(tcStr, "ZC11", "xDed", 1, 60, 1, deducao.xDed, "Descrição da Dedução");
    Gerador.wCampo(tcDe2, "ZC12", "vDed", 1, 15, 1, deducao.vDed, "Valor da Dedução");
    Gerador.wGrupo("/deduc");
  }
  Gerador.wCampo(tcDe2, "ZC13", "vFor", 1, 15, 1, cana.vFor, "Valor dos Fornecimentos");
  Gerador.wCampo(tcDe2, "ZC14", "vTotDed", 1, 15, 1, cana.vTotDed, "Valor Total da Dedução");
  Gerador.wCampo(tcDe2, "ZC15", "vLiqFor", 1, 15, 1, cana.vLiqFor,
                 "Valor Líquido dos Fornecimentos");
  Gerador.wGrupo("/cana");
}

void TNFeW::GerarInfRespTec() {
  const TinfRespTec& responsavel = NFe.infRespTec;
  if (responsavel.CNPJ.empty()) return;
  Gerador.wGrupo("infRespTec", "#081");
  Gerador.wCampoCNPJ("#82", responsavel.CNPJ, 1058, true);
  Gerador.wCampo(tcStr, "#083", "xContato", 2, 60, 1, responsavel.xContato, "Nome do Contato");
  Gerador.wCampo(tcStr, "#084", "email", 6, 60, 1, responsavel.email, "Endereço de Email");
  Gerador.wCampo(tcStr, "#085", "fone", 7, 12, 1, responsavel.fone, "Telefone");
  if (IdCSRT != 0 && !CSRT.empty()) {
    Gerador.wCampo(tcInt, "#086", "idCSRT", 2, 2, 1, IdCSRT,
                   "Identificador CSRT - Código de Segurança do Responsável Técnico");
    Gerador.wCampo(tcStr, "#087", "hashCSRT", 28, 28, 1, GerarHashCSRT(CSRT, FChaveNFe),
                   "Hash do CSRT - Código de Segurança do Responsável Técnico");
  }
  Gerador.wGrupo("/infRespTec");
}

}  // namespace fiscal
