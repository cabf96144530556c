// The ICMS group of a goods item: the variant follows the emitter's regime and the item's
// tax situation code; each variant writes its own elements under conditions of its own.

#include "fiscal/nfe/nfe_writer.h"

namespace fiscal {

namespace {

bool positivo(Money valor) {
  return valor.units() > 0;
}

enum class Corpo {
  nenhum,
  icms00,
  icms10,
  icms20,
  icms30,
  icms40,
  icms51,
  icms60,
  icms70,
  icms90,
  icmsST,
  icms02,
  icms15,
  icms53,
  icms61,
  sn101,
  sn201,
  sn202,
  sn500,
  sn900,
};

struct Variante {
  std::string sufixoTag;
  Corpo corpo = Corpo::nenhum;
};

Variante varianteNormal(TpcnCSTIcms cst, double v) {
  switch (cst) {
    case cst00:
      return {"00", Corpo::icms00};
    case cst10:
      return {"10", Corpo::icms10};
    case cst20:
      return {"20", Corpo::icms20};
    case cst30:
      return {"30", Corpo::icms30};
    case cst40:
    case cst41:
    case cst50:
      return {"40", Corpo::icms40};
    case cst51:
      return {"51", Corpo::icms51};
    case cst60:
      return {"60", Corpo::icms60};
    case cst70:
      return {"70", Corpo::icms70};
    case cst80:
      return {"80", Corpo::nenhum};
    case cst81:
      return {"81", Corpo::nenhum};
    case cst90:
      return {"90", Corpo::icms90};
    case cstPart10:
      return {"Part", Corpo::icms10};
    case cstPart90:
      return {"Part", Corpo::icms90};
    case cstRep41:
      return {"ST", Corpo::icmsST};
    case cstRep60:
      return {v >= 4.00 ? "ST" : "60", Corpo::icmsST};
    case cst02:
      return {"02", Corpo::icms02};
    case cst15:
      return {"15", Corpo::icms15};
    case cst53:
      return {"53", Corpo::icms53};
    case cst61:
      return {"61", Corpo::icms61};
    default:
      return {"", Corpo::nenhum};
  }
}

Corpo corpoSimples(TpcnCSOSNIcms csosn) {
  switch (csosn) {
    case csosn101:
      return Corpo::sn101;
    case csosn201:
      return Corpo::sn201;
    case csosn202:
    case csosn203:
      return Corpo::sn202;
    case csosn500:
      return Corpo::sn500;
    case csosn900:
      return Corpo::sn900;
    default:
      return Corpo::nenhum;
  }
}

// Writes the fields of one ICMS variant through the generator; percentages follow the layout.
class IcmsWriter {
 public:
  IcmsWriter(TGerador& gerador, const TICMS& icms, const TIde& ide, double v, bool usarDe4,
             TForcarGeracaoTag forcar938)
      : g_(gerador), icms_(icms), ide_(ide), v_(v), usarDe4_(usarDe4) {
    ocorrencia938_ =
        (forcar938 == fgtSempre || (forcar938 == fgtSomenteProducao && ide.tpAmb == taProducao) ||
         (forcar938 == fgtSomenteHomologacao && ide.tpAmb == taHomologacao))
            ? 1
            : 0;
  }

  void escrever(Corpo corpo, TpcnCSTIcms cst) {
    switch (corpo) {
      case Corpo::nenhum:
        break;
      case Corpo::icms00:
        icms00();
        break;
      case Corpo::icms10:
        icms10(cst == cstPart10);
        break;
      case Corpo::icms20:
        icms20();
        break;
      case Corpo::icms30:
        st();
        fcpST(1);
        deson(3.10);
        break;
      case Corpo::icms40:
        icms40();
        break;
      case Corpo::icms51:
        icms51();
        break;
      case Corpo::icms60:
        icms60();
        break;
      case Corpo::icms70:
        icms70();
        break;
      case Corpo::icms90:
        icms90(cst);
        break;
      case Corpo::icmsST:
        icmsST();
        break;
      case Corpo::icms02:
        monofasico();
        break;
      case Corpo::icms15:
        monofasico();
        monofasicoComRetencao();
        break;
      case Corpo::icms53:
        monofasicoDiferido();
        break;
      case Corpo::icms61:
        monofasicoRetidoAntes();
        break;
      case Corpo::sn101:
        credito();
        break;
      case Corpo::sn201:
        st();
        fcpST(0);
        credito();
        break;
      case Corpo::sn202:
        st();
        fcpST(1);
        break;
      case Corpo::sn500:
        sn500();
        break;
      case Corpo::sn900:
        sn900();
        break;
    }
  }

 private:
  void valor(std::string_view id, std::string_view tag, Money m, int ocorrencia,
             std::string_view descricao) {
    g_.wCampo(tcDe2, id, tag, 1, 15, ocorrencia, m, descricao);
  }
  void percentual(std::string_view id, std::string_view tag, Money m, int ocorrencia,
                  std::string_view descricao) {
    g_.wCampo(usarDe4_ ? tcDe4 : tcDe2, id, tag, 1, usarDe4_ ? 7 : 5, ocorrencia, m, descricao);
  }
  void percentualFixo(std::string_view id, std::string_view tag, Money m, int ocorrencia,
                      std::string_view descricao) {
    g_.wCampo(tcDe2, id, tag, 1, 5, ocorrencia, m, descricao);
  }

  // The fuels' ICMS charged once at the source: quantities of up to four decimals, ad rem rates
  // of two to four, values of two.
  void quantidade(std::string_view id, std::string_view tag, Money m, int ocorrencia,
                  std::string_view descricao) {
    g_.wCampo(tcDe4, id, tag, 1, 16, ocorrencia, m, descricao);
  }
  void adRem(std::string_view id, std::string_view tag, Money m, int ocorrencia,
             std::string_view descricao) {
    g_.wCampo(tcDe4, id, tag, 1, 8, ocorrencia, m, descricao);
  }
  void monofasico() {
    quantidade("N37a", "qBCMono", icms_.qBCMono, 0, "Quantidade tributada");
    adRem("N37b", "adRemICMS", icms_.adRemICMS, 1, "Alíquota ad rem do imposto");
    valor("N37c", "vICMSMono", icms_.vICMSMono, 1, "Valor do ICMS próprio");
  }
  void monofasicoComRetencao() {
    quantidade("N37d", "qBCMonoReten", icms_.qBCMonoReten, 0,
               "Quantidade tributada sujeita a retenção");
    adRem("N37e", "adRemICMSReten", icms_.adRemICMSReten, 1,
          "Alíquota ad rem do imposto com retenção");
    valor("N37f", "vICMSMonoReten", icms_.vICMSMonoReten, 1, "Valor do ICMS com retenção");
    if (!positivo(icms_.pRedAdRem)) return;
    percentualFixo("N37g", "pRedAdRem", icms_.pRedAdRem, 1,
                   "Percentual de redução do valor da alíquota ad rem do ICMS");
    g_.wCampo(tcInt, "N37h", "motRedAdRem", 1, 1, 1, icms_.motRedAdRem,
              "Motivo da redução do ad rem");
  }
  void monofasicoDiferido() {
    quantidade("N37a", "qBCMono", icms_.qBCMono, 0, "Quantidade tributada");
    adRem("N37b", "adRemICMS", icms_.adRemICMS, 0, "Alíquota ad rem do imposto");
    valor("N37i", "vICMSMonoOp", icms_.vICMSMonoOp, 0, "Valor do ICMS da operação");
    percentual("N37j", "pDif", icms_.pDif, 0, "Percentual do diferimento");
    valor("N37k", "vICMSMonoDif", icms_.vICMSMonoDif, 0, "Valor do ICMS diferido");
    valor("N37c", "vICMSMono", icms_.vICMSMono, 0, "Valor do ICMS próprio devido");
    quantidade("N37l", "qBCMonoDif", icms_.qBCMonoDif, 0, "Quantidade tributada diferida");
    adRem("N37m", "adRemICMSDif", icms_.adRemICMSDif, 0, "Alíquota ad rem do imposto diferido");
  }
  void monofasicoRetidoAntes() {
    quantidade("N37n", "qBCMonoRet", icms_.qBCMonoRet, 0,
               "Quantidade tributada retida anteriormente");
    adRem("N37o", "adRemICMSRet", icms_.adRemICMSRet, 1,
          "Alíquota ad rem do imposto retido anteriormente");
    valor("N37p", "vICMSMonoRet", icms_.vICMSMonoRet, 1, "Valor do ICMS retido anteriormente");
  }

  void modBC(int ocorrencia = 1) {
    g_.wCampo(tcStr, "N13", "modBC", 1, 1, ocorrencia, DeterminacaoBaseIcmsToStr(icms_.modBC),
              "Modalidade de determinação da BC do ICMS");
  }
  void pRedBC(int ocorrencia) {
    percentual("N14", "pRedBC", icms_.pRedBC, ocorrencia, "Percentual da Redução de BC");
  }
  void vBC(int ocorrencia = 1) {
    valor("N15", "vBC", icms_.vBC, ocorrencia, "Valor da BC do ICMS");
  }
  void pICMS(int ocorrencia = 1) {
    percentual("N16", "pICMS", icms_.pICMS, ocorrencia, "Alíquota do imposto");
  }
  void vICMS(int ocorrencia = 1) {
    valor("N17", "vICMS", icms_.vICMS, ocorrencia, "Valor do ICMS");
  }

  void fcp(int ocorrencia, std::string_view idBase, std::string_view idPercentual,
           std::string_view idValor) {
    if (v_ < 4.00) return;
    if (!positivo(icms_.vBCFCP) && !positivo(icms_.pFCP) && !positivo(icms_.vFCP)) return;
    valor(idBase, "vBCFCP", icms_.vBCFCP, ocorrencia, "Valor da Base de Cálculo do FCP");
    percentual(idPercentual, "pFCP", icms_.pFCP, ocorrencia,
               "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
    valor(idValor, "vFCP", icms_.vFCP, ocorrencia,
          "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
  }
  void fcp(int ocorrencia) { fcp(ocorrencia, "N17a", "N17b", "N17c"); }

  void fcpST(int ocorrencia) {
    if (v_ < 4.00) return;
    if (!positivo(icms_.vBCFCPST) && !positivo(icms_.pFCPST) && !positivo(icms_.vFCPST)) return;
    valor("N23a", "vBCFCPST", icms_.vBCFCPST, ocorrencia,
          "Valor da Base de Cálculo do FCP por Substituição Tributária");
    percentual("N23b", "pFCPST", icms_.pFCPST, ocorrencia,
               "Percentual do FCP retido por Substituição Tributária");
    valor("N23d", "vFCPST", icms_.vFCPST, ocorrencia,
          "Valor do FCP retido por Substituição Tributária");
  }

  void st(bool pMVASTFixo = false) {
    g_.wCampo(tcStr, "N18", "modBCST", 1, 1, 1, DeterminacaoBaseIcmsSTToStr(icms_.modBCST),
              "Modalidade de determinação da BC do ICMS ST");
    if (pMVASTFixo)
      percentualFixo("N19", "pMVAST", icms_.pMVAST, 0,
                     "Percentual da margem de valor Adicionado do ICMS ST");
    else
      percentual("N19", "pMVAST", icms_.pMVAST, 0,
                 "Percentual da margem de valor Adicionado do ICMS ST");
    percentual("N20", "pRedBCST", icms_.pRedBCST, 0, "Percentual da Redução de BC do ICMS ST");
    valor("N21", "vBCST", icms_.vBCST, 1, "Valor da BC do ICMS ST");
    percentual("N22", "pICMSST", icms_.pICMSST, 1, "Alíquota do imposto do ICMS ST");
    valor("N23", "vICMSST", icms_.vICMSST, 1, "Valor do ICMS Substituição Tributaria");
  }

  void deson(double desde) {
    if (v_ < desde || !positivo(icms_.vICMSDeson)) return;
    valor("N27a", "vICMSDeson", icms_.vICMSDeson, 1, "Valor do ICMS Desoneração");
    g_.wCampo(tcStr, "N28", "motDesICMS", 1, 2, 1, MotivoDesoneracaoICMSToStr(icms_.motDesICMS),
              "Motivo da desoneração do ICMS");
    indDeduzDeson();
  }

  void indDeduzDeson() {
    if (v_ < 4.00) return;
    g_.wCampo(tcStr, "N28b", "indDeduzDeson", 1, 1, 1, icms_.indDeduzDeson ? "1" : "0",
              "Indica se o ICMS desonerado deduz do valor do item");
  }

  void efet() {
    if (!positivo(icms_.pRedBCEfet) && !positivo(icms_.vBCEfet) && !positivo(icms_.pICMSEfet) &&
        !positivo(icms_.vICMSEfet))
      return;
    percentual("N34", "pRedBCEfet", icms_.pRedBCEfet, 1,
               "Percentual de redução da base de cálculo efetiva");
    valor("N35", "vBCEfet", icms_.vBCEfet, 1, "Valor da base de cálculo efetiva");
    percentual("N36", "pICMSEfet", icms_.pICMSEfet, 1, "Alíquota do ICMS efetiva");
    valor("N37", "vICMSEfet", icms_.vICMSEfet, 1, "Valor do ICMS efetivo");
  }

  void particao(bool codigoDeParticao) {
    if (icms_.UFST.empty() && icms_.pBCOp.isZero() && !codigoDeParticao) return;
    percentual("N25", "pBCOp", icms_.pBCOp, 1, "Percentual da BC operação própria");
    g_.wCampo(tcStr, "N24", "UFST", 2, 2, 1, icms_.UFST, "UF para qual é devido o ICMS ST");
  }

  bool retidoAnteriormente() const {
    return ide_.indFinal != cfConsumidorFinal && ide_.modelo == 55;
  }
  bool fcpSTRetPositivo() const {
    return positivo(icms_.vBCFCPSTRet) || positivo(icms_.pFCPSTRet) || positivo(icms_.vFCPSTRet);
  }
  void fcpSTRet(std::string_view idBase, std::string_view idValor, int ocorrencia) {
    valor(idBase, "vBCFCPSTRet", icms_.vBCFCPSTRet, ocorrencia,
          "Valor da Base de Cálculo do FCP por Substituição Tributária");
    percentual("N27b", "pFCPSTRet", icms_.pFCPSTRet, ocorrencia,
               "Percentual do FCP retido anteriormente por Substituição Tributária");
    valor(idValor, "vFCPSTRet", icms_.vFCPSTRet, ocorrencia,
          "Valor do FCP retido por Substituição Tributária");
  }

  void icms00() {
    modBC();
    vBC();
    pICMS();
    vICMS();
    if (v_ >= 4.00 && (positivo(icms_.pFCP) || positivo(icms_.vFCP))) {
      percentual("N17b", "pFCP", icms_.pFCP, 1,
                 "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
      valor("N17c", "vFCP", icms_.vFCP, 1,
            "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
    }
  }

  void icms10(bool codigoDeParticao) {
    const bool particaoPresente = !icms_.UFST.empty() || !icms_.pBCOp.isZero() || codigoDeParticao;
    modBC();
    vBC();
    if (particaoPresente)
      percentualFixo("N14", "pRedBC", icms_.pRedBC, 0, "Percentual da Redução de BC");
    pICMS();
    vICMS();
    if (!codigoDeParticao) fcp(1);  // the partition group has no FCP of its own
    st();
    fcpST(1);
    particao(codigoDeParticao);
  }

  void icms20() {
    modBC();
    pRedBC(1);
    vBC();
    pICMS();
    vICMS();
    fcp(1);
    deson(3.10);
  }

  void icms40() {
    if (v_ < 3.10) {
      vICMS(0);
      if (positivo(icms_.vICMS))
        g_.wCampo(tcStr, "N28", "motDesICMS", 1, 1, 0, MotivoDesoneracaoICMSToStr(icms_.motDesICMS),
                  "Motivo da desoneração do ICMS");
    } else if (positivo(icms_.vICMSDeson)) {
      valor("N13a", "vICMSDeson", icms_.vICMSDeson, 1, "Valor do ICMS Desoneração");
      g_.wCampo(tcStr, "N13b", "motDesICMS", 1, 2, 1, MotivoDesoneracaoICMSToStr(icms_.motDesICMS),
                "Motivo da desoneração do ICMS");
      indDeduzDeson();
    }
  }

  void icms51() {
    if (icms_.modBC != dbiNenhum) modBC(0);
    pRedBC(0);
    vBC(0);
    pICMS(0);
    valor("N16a", "vICMSOp", icms_.vICMSOp, 0, "Valor do ICMS");
    percentual("N16b", "pDif", icms_.pDif, 0, "Alíquota do imposto");
    valor("N16c", "vICMSDif", icms_.vICMSDif, 0, "Valor do ICMS");
    vICMS(icms_.pICMS.isZero() && icms_.pDif.isZero() ? 0 : 1);
    fcp(1);
    if (v_ >= 4.00 && positivo(icms_.pFCPDif)) {
      percentual("N17d", "pFCPDif", icms_.pFCPDif, 1,
                 "Percentual do diferimento do ICMS relativo ao Fundo de Combate à Pobreza");
      valor("N17e", "vFCPDif", icms_.vFCPDif, 1,
            "Valor do ICMS relativo ao Fundo de Combate à Pobreza diferido");
      valor("N17f", "vFCPEfet", icms_.vFCPEfet, 0,
            "Valor efetivo do ICMS relativo ao Fundo de Combate à Pobreza");
    }
  }

  void icms60() {
    if (v_ < 2.00) {
      valor("N21", "vBCST", icms_.vBCST, 1, "Valor da BC do ICMS ST");
      valor("N23", "vICMSST", icms_.vICMSST, 1, "Valor do ICMS Substituição Tributaria");
      return;
    }
    if (retidoAnteriormente()) {
      valor("N26", "vBCSTRet", icms_.vBCSTRet, 1, "Valor da BC do ICMS ST Retido");
      if (v_ >= 4.00) {
        percentual("N26a", "pST", icms_.pST, 1, "Alíquota suportada pelo Consumidor Final");
        valor("N26b", "vICMSSubstituto", icms_.vICMSSubstituto, ocorrencia938_,
              "Valor do ICMS Substituto");
      }
      valor("N27", "vICMSSTRet", icms_.vICMSSTRet, 1,
            "Valor do ICMS Substituição Tributaria Retido");
    }
    if (v_ >= 4.00) {
      if (fcpSTRetPositivo()) fcpSTRet("N23a", "N27d", 1);
      efet();
    }
  }

  void icms70() {
    modBC();
    pRedBC(1);
    vBC();
    pICMS();
    vICMS();
    fcp(1, "N23a", "N23b", "N23d");
    st();
    fcpST(1);
    deson(3.00);
  }

  void icms90(TpcnCSTIcms cst) {
    if (positivo(icms_.vBC) || positivo(icms_.vICMS)) {
      modBC();
      vBC();
      pRedBC(0);
      pICMS();
      vICMS();
    }
    fcp(0);
    if (positivo(icms_.vBCST) || positivo(icms_.vICMSST)) st(true);
    fcpST(0);
    if (cst == cst90) deson(3.10);
    particao(cst == cstPart90);
  }

  void icmsST() {
    valor("N26", "vBCSTRet", icms_.vBCSTRet, 1, "BC do ICMS ST retido");
    if (v_ >= 4.00) {
      percentual("N26a", "pST", icms_.pST, ocorrencia938_,
                 "Alíquota suportada pelo Consumidor Final");
      valor("N26b", "vICMSSubstituto", icms_.vICMSSubstituto, ocorrencia938_,
            "Valor do ICMS Substituto");
    }
    valor("N27", "vICMSSTRet", icms_.vICMSSTRet, 1, "Valor do ICMS Substituição Tributaria Retido");
    if (fcpSTRetPositivo()) {
      valor("N27a", "vBCFCPSTRet", icms_.vBCFCPSTRet, 0, "Valor da Base de Cálculo do FCP");
      percentual("N27b", "pFCPSTRet", icms_.pFCPSTRet, 0,
                 "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
      valor("N27c", "vFCPSTRet", icms_.vFCPSTRet, 0,
            "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
    }
    valor("N31", "vBCSTDest", icms_.vBCSTDest, 1, "BC do ICMS ST da UF de destino");
    valor("N32", "vICMSSTDest", icms_.vICMSSTDest, 1, "BC do ICMS ST da UF de destino");
    efet();
  }

  void credito() {
    percentual("N29", "pCredSN", icms_.pCredSN, 1,
               "Alíquota aplicável de cálculo do crédito (Simples Nacional).");
    valor("N30", "vCredICMSSN", icms_.vCredICMSSN, 1,
          "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 "
          "(Simples Nacional)");
  }

  void sn500() {
    if (retidoAnteriormente()) {
      valor("N26", "vBCSTRet", icms_.vBCSTRet, 1, "Valor da BC do ICMS ST Retido");
      if (v_ >= 4.00) {
        percentual("N26.1", "pST", icms_.pST, 1, "Alíquota suportada pelo Consumidor Final");
        valor("N26b", "vICMSSubstituto", icms_.vICMSSubstituto, ocorrencia938_,
              "Valor do ICMS Substituto");
      }
      valor("N27", "vICMSSTRet", icms_.vICMSSTRet, 1,
            "Valor do ICMS Substituição Tributaria Retido");
    }
    if (v_ >= 4.00) {
      if (fcpSTRetPositivo()) fcpSTRet("N27a", "N27d", 1);
      efet();
    }
  }

  void sn900() {
    if (positivo(icms_.vBC) || positivo(icms_.vICMS)) {
      modBC();
      vBC();
      pRedBC(0);
      pICMS();
      vICMS();
    }
    if (positivo(icms_.vBCST) || positivo(icms_.vICMSST)) st();
    fcpST(1);
    if (positivo(icms_.pCredSN)) credito();
  }

  TGerador& g_;
  const TICMS& icms_;
  const TIde& ide_;
  double v_;
  bool usarDe4_;
  int ocorrencia938_ = 0;
};

}  // namespace

void TNFeW::GerarDetImpostoICMS(int i) {
  const TICMS& icms = NFe.Det.Items(i).Imposto.ICMS;
  const double v = versao();
  Gerador.wGrupo("ICMS", "N01");
  const TpcnCRT crt = NFe.Emit.CRT;
  if (crt != crtSimplesNacional && crt != crtSimplesExcessoReceita && crt != crtRegimeNormal) {
    Gerador.wGrupo("/ICMS");
    return;
  }
  IcmsWriter escritor(Gerador, icms, NFe.Ide, v, FUsar_tcDe4, Opcoes.ForcarGerarTagRejeicao938);
  std::string grupo;
  // A fuel whose ICMS was retained before (situation 61) is written by its situation in the
  // Simples Nacional too.
  if (crt == crtSimplesNacional && icms.CST != cst61) {
    grupo = "ICMSSN" + CSOSNIcmsToTagGrupo(icms.CSOSN);
    Gerador.wGrupo(grupo, "N" + CSOSNIcmsToIdGrupo(icms.CSOSN));
    Gerador.wCampo(tcStr, "N11", "orig", 1, 1, 1, OrigemMercadoriaToStr(icms.orig),
                   "Origem da mercadoria");
    Gerador.wCampo(tcStr, "N12a", "CSOSN", 3, 3, 1, CSOSNIcmsToStr(icms.CSOSN),
                   "Código de Situação da Operação – Simples Nacional");
    escritor.escrever(corpoSimples(icms.CSOSN), icms.CST);
  } else {
    // CST 10 with a partition state or base is the partition between states (group ICMSPart).
    const bool particao = icms.CST == cst10 && (!icms.UFST.empty() || !icms.pBCOp.isZero());
    const TpcnCSTIcms cst = particao ? cstPart10 : icms.CST;
    const Variante variante = varianteNormal(cst, v);
    grupo = "ICMS" + variante.sufixoTag;
    Gerador.wGrupo(grupo, "N" + CSTIcmsToIdGrupo(cst));
    Gerador.wCampo(tcStr, "N11", "orig", 1, 1, 1, OrigemMercadoriaToStr(icms.orig),
                   "Origem da mercadoria");
    Gerador.wCampo(tcStr, "N12", "CST", 2, 2, 1, CSTIcmsToStr(cst),
                   "Código da situação tributária ");
    escritor.escrever(variante.corpo, cst);
  }
  Gerador.wGrupo("/" + grupo);
  Gerador.wGrupo("/ICMS");
}

}  // namespace fiscal
