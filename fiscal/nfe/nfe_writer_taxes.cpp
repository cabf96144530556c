// The taxes of an item other than ICMS: IPI, II, PIS, PISST, COFINS, COFINSST, ISSQN, the
// destination-state share ICMSUFDest, and the returned-goods group impostoDevol.

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/nfe/nfe_writer.h"

namespace fiscal {

namespace {

// Turns one item's non-ICMS taxes into XML groups. Each TNFeW method takes the item index, reads
// that item from NFe and sends groups and fields, in layout order, to the shared Gerador, which
// builds the XML and gathers the alerts. The ICMSUFDest and impostoDevol methods write
// unconditionally; the others first decide whether the item needs the group. PIS, COFINS and their
// substitution groups share ContribuicaoWriter, which is driven by a constant table of tags and
// IDs and a common value record. Alerts never stop the writing. Only the IPI method changes the
// document.
constexpr std::string_view kConteudoInvalido = "Conteúdo inválido";
constexpr std::string_view kCST = "Código da situação tributária ";
constexpr std::string_view kValorBC = "Valor da BC do ICMS";
constexpr std::string_view kBCCIDE = "BC da CIDE";
constexpr std::string_view kAliquotaReais = "Valor da alíquota (em reais)";
constexpr std::string_view kAliquotaPIS = "Alíquota do PIS (em percentual)";
constexpr std::string_view kAliquotaCOFINS = "Alíquota da COFINS (em percentual)";
constexpr std::string_view kConjuntoPIS =
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
    "<vAliqProd>";
constexpr std::string_view kConjuntoCOFINS =
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e "
    "<vAliqProd>";

// Strictly greater than zero: zero and negative amounts both count as not filled in. Callers often
// pass the sum of two fields, so one positive field is enough to select a form.
bool positivo(Money valor) {
  return valor.units() > 0;
}

// Compares the two-digit code text, not the enum order. True leads to the IPITrib group; any other
// code leads to IPINT, which is written only when the option for untaxed IPI is on.
bool ipiTributado(TpcnCstIpi cst) {
  const std::string codigo = CstIpiToStr(cst);
  return codigo == "00" || codigo == "49" || codigo == "50" || codigo == "99";
}

// The sub-group of PIS and COFINS chosen by the tax situation code.
enum class FormaContribuicao { aliquota, quantidade, naoTributado, outras };

FormaContribuicao formaPorCST(const std::string& codigo) {
  if (codigo == "01" || codigo == "02") return FormaContribuicao::aliquota;
  if (codigo == "03") return FormaContribuicao::quantidade;
  // Comparing text works as a numeric range because the codes have two digits with a leading zero:
  // "07" lies between "04" and "09", while "49" sorts after "09" and falls through to outras.
  if (codigo >= "04" && codigo <= "09") return FormaContribuicao::naoTributado;
  return FormaContribuicao::outras;
}

// Outside model 55 a PIS or COFINS without values and with a taxed code is left out.
bool cstSemValorEscrito(const std::string& codigo) {
  // These codes keep their group even when every amount is zero. Codes 01, 02 and 03 are not in
  // the list, nor are others such as 98, so outside model 55 an all-zero record with one of them
  // writes nothing.
  return codigo == "04" || codigo == "05" || codigo == "06" || codigo == "07" || codigo == "08" ||
         codigo == "09" || codigo == "49" || codigo == "99";
}

// The IDs of the value elements of a PIS or COFINS group: base, rate, value, base quantity and
// rate in reais.
struct IdsValores {
  // The tables below fill these by position, and the value comes third, before the quantity pair.
  // The IDs in a table therefore need not be in ascending order.
  std::string_view base, aliquota, valor, quantidade, valorAliquota;
};

// PIS and COFINS write the same shapes under their own tags, IDs and descriptions: the group
// chosen by the tax situation code (sub-groups named grupo + "Aliq", "Qtde", "NT", "Outr") and
// the substitution group grupo + "ST" with its two forms.
struct TagsContribuicao {
  // The base, quantity and rate-in-reais tags are not here because PIS and COFINS use the same
  // names for them: vBC, qBCProd and vAliqProd.
  struct Tags {
    std::string_view grupo, aliquota, valor;  // "PIS", "pPIS", "vPIS"
  } tags;
  struct IdsGrupo {
    std::string_view grupo, aliq, qtde, nt, outr, cst;
  } ids;
  IdsValores valores;
  struct IdsST {
    std::string_view grupo;
    IdsValores valores;
  } st;
  struct Descricoes {
    std::string_view aliquota, valor, alertaConjunto, alertaST;
  } descricoes;
};

// Filled by position, so the order must follow the struct. In the substitution part the third ID,
// R06, belongs to vPIS, while R04 and R05 belong to qBCProd and vAliqProd.
constexpr TagsContribuicao kPIS{
    {"PIS", "pPIS", "vPIS"},
    {"Q01", "Q02", "Q03", "Q04", "Q05", "Q06"},
    {"Q07", "Q08", "Q09", "Q10", "Q11"},
    {"R01", {"R02", "R03", "R06", "R04", "R05"}},
    {kAliquotaPIS, "Valor do PIS", kConjuntoPIS, "Grupo PIS outras operações"}};
// The value ID is again third: S11 for vCOFINS in the normal group and T06 in the substitution
// group, ahead of the quantity pairs S09, S10 and T04, T05.
constexpr TagsContribuicao kCOFINS{{"COFINS", "pCOFINS", "vCOFINS"},
                                   {"S01", "S02", "S03", "S04", "S05", "S06"},
                                   {"S07", "S08", "S11", "S09", "S10"},
                                   {"T01", {"T02", "T03", "T06", "T04", "T05"}},
                                   {kAliquotaCOFINS, "Valor do COFINS", kConjuntoCOFINS,
                                    "Grupo de COFINS Substituição Tributária"}};

// The values of one PIS or COFINS record (cst empty for the substitution groups).
struct Contribuicao {
  // The GerarDetImposto methods fill this by position. The five amounts have the same type, so
  // swapping two of them would still compile and would put a value under the wrong tag.
  std::string cst;
  Money base;
  Money aliquota;
  Money valor;
  Money quantidade;
  Money valorAliquota;
};

// Writes the PIS or COFINS groups for one record. It keeps no state between calls: the table and
// the values come in as arguments, and the type and maximum size of percentage fields come from
// TNFeW, so these follow the same settings as the other taxes. It holds the generator by reference
// and must not outlive it.
class ContribuicaoWriter {
 public:
  ContribuicaoWriter(TGerador& gerador, TpcnTipoCampo tipoPercentual, int maxPercentual)
      : gerador_(gerador), tipoPercentual_(tipoPercentual), maxPercentual_(maxPercentual) {}

  // The group by tax situation code. Outside model 55 a record without values and with a taxed
  // code is left out.
  void grupo(const TagsContribuicao& t, int modelo, const Contribuicao& c) {
    // The test is for exactly zero, unlike positivo, so a negative amount also keeps the group. In
    // model 65, code 01 with all zeros returns here, while code 07 with all zeros goes on to the
    // NT sub-group. Returning before wGrupo means that no group is left open.
    if (modelo != 55 && c.base.isZero() && c.aliquota.isZero() && c.valor.isZero() &&
        c.quantidade.isZero() && c.valorAliquota.isZero() && !cstSemValorEscrito(c.cst))
      return;
    const std::string grupo(t.tags.grupo);
    gerador_.wGrupo(grupo, t.ids.grupo);
    switch (formaPorCST(c.cst)) {
      case FormaContribuicao::aliquota:
        subgrupo(grupo + "Aliq", t.ids.aliq, t, c, [&] {
          percentual(t, t.valores, c);
          valor(t, t.valores, c);
        });
        break;
      case FormaContribuicao::quantidade:
        subgrupo(grupo + "Qtde", t.ids.qtde, t, c, [&] {
          quantidade(t.valores, c);
          valor(t, t.valores, c);
        });
        break;
      // Only the CST is written for codes 04 to 09; amounts present in the record are ignored.
      case FormaContribuicao::naoTributado:
        subgrupo(grupo + "NT", t.ids.nt, t, c, [] {});
        break;
      case FormaContribuicao::outras:
        subgrupo(grupo + "Outr", t.ids.outr, t, c, [&] {
          // The quantity form is chosen when the sum of its two fields is positive, so a quantity
          // of 5 with a zero rate already selects it.
          const bool formaQuantidade = positivo(c.valorAliquota + c.quantidade);
          // Both forms filled in raises an alert only. The quantity form then wins: with base 100
          // and quantity 5, qBCProd and vAliqProd are written and vBC and the percentage are
          // dropped.
          if (positivo(c.aliquota + c.base) && formaQuantidade)
            gerador_.wAlerta(t.ids.outr, grupo + "Outr", "Grupo PIS outras operações",
                             t.descricoes.alertaConjunto);
          // The percentage form is also the fallback when nothing is filled in, so code 99 with
          // all zeros still passes a base and a rate to the generator.
          if (formaQuantidade)
            quantidade(t.valores, c);
          else
            percentual(t, t.valores, c);
          valor(t, t.valores, c);
        });
        break;
    }
    // A leading slash closes the group. Every wGrupo that opens a tag needs its matching close, in
    // reverse order of opening.
    gerador_.wGrupo("/" + grupo);
  }

  // The substitution group: nothing without a positive value; a group in the percentage form
  // and one in the quantity form, each when its values are there.
  void grupoST(const TagsContribuicao& t, const Contribuicao& c) {
    if (!positivo(c.base) && !positivo(c.aliquota) && !positivo(c.quantidade) &&
        !positivo(c.valorAliquota) && !positivo(c.valor))
      return;
    const std::string grupo = std::string(t.tags.grupo) + "ST";
    // The two forms are tested independently, not as alternatives. With both filled in, the alert
    // is raised and two groups with the same tag follow, one per form, each carrying the tax
    // value. This differs from the Outr sub-group, where the quantity form replaces the percentage
    // form.
    const bool formaPercentual = positivo(c.aliquota + c.base);
    const bool formaQuantidade = positivo(c.valorAliquota + c.quantidade);
    if (formaPercentual && formaQuantidade)
      gerador_.wAlerta(t.st.grupo, grupo, t.descricoes.alertaST, t.descricoes.alertaConjunto);
    if (formaPercentual) {
      gerador_.wGrupo(grupo, t.st.grupo);
      percentual(t, t.st.valores, c);
      valor(t, t.st.valores, c);
      gerador_.wGrupo("/" + grupo);
    }
    if (formaQuantidade) {
      gerador_.wGrupo(grupo, t.st.grupo);
      quantidade(t.st.valores, c);
      valor(t, t.st.valores, c);
      gerador_.wGrupo("/" + grupo);
    }
  }

 private:
  // A sub-group: its CST first, then what `conteudo` writes.
  template <typename Conteudo>
  void subgrupo(const std::string& tag, std::string_view id, const TagsContribuicao& t,
                const Contribuicao& c, Conteudo conteudo) {
    // The callback runs between the opening and closing tags, so whatever it writes lands inside
    // the sub-group and after the CST, as the layout's fixed element order requires.
    gerador_.wGrupo(tag, id);
    // The CST has the same ID in every sub-group, Q06 for PIS and S06 for COFINS, so it comes from
    // the table and not from the sub-group's own ID.
    gerador_.wCampo(tcStr, t.ids.cst, "CST", 2, 2, 1, c.cst, kCST);
    conteudo();
    gerador_.wGrupo("/" + tag);
  }
  // The IDs are passed apart from the table because the normal and substitution groups share tags
  // and descriptions but not IDs: the PIS base is Q07 in one and R02 in the other.
  void percentual(const TagsContribuicao& t, const IdsValores& ids, const Contribuicao& c) {
    gerador_.wCampo(tcDe2, ids.base, "vBC", 1, 15, 1, c.base, kValorBC);
    gerador_.wCampo(tipoPercentual_, ids.aliquota, t.tags.aliquota, 1, maxPercentual_, 1,
                    c.aliquota, t.descricoes.aliquota);
  }
  // Needs no table: tags and descriptions are the same for both taxes, and only the IDs differ.
  void quantidade(const IdsValores& ids, const Contribuicao& c) {
    gerador_.wCampo(tcDe4, ids.quantidade, "qBCProd", 1, 16, 1, c.quantidade, kBCCIDE);
    gerador_.wCampo(tcDe4, ids.valorAliquota, "vAliqProd", 1, 15, 1, c.valorAliquota,
                    kAliquotaReais);
  }
  void valor(const TagsContribuicao& t, const IdsValores& ids, const Contribuicao& c) {
    gerador_.wCampo(tcDe2, ids.valor, t.tags.valor, 1, 15, 1, c.valor, t.descricoes.valor);
  }

  TGerador& gerador_;
  TpcnTipoCampo tipoPercentual_;
  int maxPercentual_;
};

}  // namespace

// Writes the IPI group, which exists only in model 55. The tax situation code selects IPITrib,
// with values, or IPINT, with the code alone. The reference to the item is not const because an
// empty cEnq is filled in on the way.
void TNFeW::GerarDetImpostoIPI(int i) {
  TIPI& ipi = NFe.Det.Items(i).Imposto.IPI;
  if (NFe.Ide.modelo != 55) return;
  const bool tributado = ipiTributado(ipi.CST);
  if (!tributado && !Opcoes.GerarTagIPIparaNaoTributado()) return;
  // An untouched record, with code 00, no cEnq and zero amounts, is taken as an item without IPI.
  // Any other code gets past this test: code 50 with zero amounts still writes the group.
  if (ipi.cEnq.empty() && ipi.CST == ipi00 && ipi.vBC.isZero() && ipi.qUnid.isZero() &&
      ipi.vUnid.isZero() && ipi.pIPI.isZero() && ipi.vIPI.isZero())
    return;

  Gerador.wGrupo("IPI", "O01");
  // The layout has clEnq only before version 4.00.
  if (versao() < 4.00)
    Gerador.wCampo(tcStr, "O02", "clEnq", 1, 5, 0, ipi.clEnq,
                   "Classe de enquadramento do IPI para Cigarros e Bebidas");
  Gerador.wCampo(tcStr, "O03", "CNPJProd", 14, 14, 0, ipi.CNPJProd,
                 "CNPJ do produtor da mercadoria, quando diferente do emitente");
  Gerador.wCampo(tcStr, "O04", "cSelo", 1, 60, 0, ipi.cSelo, "Código do selo");
  Gerador.wCampo(tcInt, "O05", "qSelo", 1, 12, 0, ipi.qSelo, "Quantidade de selo de controle");
  // The default is stored in the document itself, so it is still there after the XML is generated.
  // It must come after the test for an untouched record, which relies on cEnq being empty; set
  // earlier, it would make every such item write an IPI group.
  if (ipi.cEnq.empty()) ipi.cEnq = "999";
  Gerador.wCampo(tcStr, "O06", "cEnq", 3, 3, 1, ipi.cEnq, "Código de Enquadramento Legal do IPI");
  if (tributado) {
    Gerador.wGrupo("IPITrib", "O07");
    Gerador.wCampo(tcStr, "O09", "CST", 2, 2, 1, CstIpiToStr(ipi.CST), kCST);
    const bool formaPercentual = positivo(ipi.pIPI + ipi.vBC);
    const bool formaQuantidade = positivo(ipi.qUnid + ipi.vUnid);
    if (formaPercentual && formaQuantidade)
      Gerador.wAlerta("O07", "IPITrib", "IPI Tributável",
                      "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG "
                      "<qUnid> e <vUnid>");
    // As in the Outr sub-group of PIS and COFINS, quantity wins when both forms are filled in, and
    // the percentage form is used when neither is.
    if (formaQuantidade) {
      Gerador.wCampo(tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
                     "Quantidade total na unidade padrão para tributação (somente para os "
                     "produtos tributados por unidade)");
      Gerador.wCampo(tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável");
    } else {
      Gerador.wCampo(tcDe2, "O10", "vBC", 1, 15, 1, ipi.vBC, kValorBC);
      Gerador.wCampo(tipoPercentual(), "O13", "pIPI", 1, maxPercentual(), 1, ipi.pIPI,
                     "Alíquota do IPI");
    }
    Gerador.wCampo(tcDe2, "O14", "vIPI", 1, 15, 1, ipi.vIPI,
                   "Valor do Imposto sobre Produtos Industrializados");
    Gerador.wGrupo("/IPITrib");
  } else {
    Gerador.wGrupo("IPINT", "O08");
    Gerador.wCampo(tcStr, "O09", "CST", 2, 2, 1, CstIpiToStr(ipi.CST), kCST);
    Gerador.wGrupo("/IPINT");
  }
  Gerador.wGrupo("/IPI");
}

void TNFeW::GerarDetImpostoII(int i) {
  const TDetCollectionItem& det = NFe.Det.Items(i);
  const TII& ii = det.Imposto.II;
  // A CFOP starting with 3 marks an entry from abroad, so such an item gets the group even with
  // all amounts zero: CFOP 3102 writes it, while 5102 needs a positive amount.
  if (!positivo(ii.vBc) && !positivo(ii.vDespAdu) && !positivo(ii.vII) && !positivo(ii.vIOF) &&
      !det.Prod.CFOP.starts_with('3'))
    return;
  Gerador.wGrupo("II", "P01");
  Gerador.wCampo(tcDe2, "P02", "vBC", 1, 15, 1, ii.vBc, kValorBC);
  Gerador.wCampo(tcDe2, "P03", "vDespAdu", 1, 15, 1, ii.vDespAdu, "Valor das despesas aduaneiras");
  Gerador.wCampo(tcDe2, "P04", "vII", 1, 15, 1, ii.vII, "Valor do Imposto de Importação");
  Gerador.wCampo(tcDe2, "P04", "vIOF", 1, 15, 1, ii.vIOF,
                 "Valor do Imposto sobre operações Financeiras");
  Gerador.wGrupo("/II");
}

void TNFeW::GerarDetImpostoPIS(int i) {
  const TPIS& pis = NFe.Det.Items(i).Imposto.PIS;
  // Values go in the order of Contribuicao: code, base, rate, value, quantity, rate in reais. The
  // model is passed on because it decides whether an all-zero record is written.
  const Contribuicao valores{CstPisToStr(pis.CST), pis.vBC,      pis.pPIS, pis.vPIS,
                             pis.qBCProd,          pis.vAliqProd};
  ContribuicaoWriter(Gerador, tipoPercentual(), maxPercentual())
      .grupo(kPIS, NFe.Ide.modelo, valores);
}

void TNFeW::GerarDetImpostoPISST(int i) {
  const TPISST& pisst = NFe.Det.Items(i).Imposto.PISST;
  // The code stays empty because grupoST never reads it; the forms are chosen by the amounts
  // alone.
  const Contribuicao valores{{}, pisst.vBc, pisst.pPis, pisst.vPIS, pisst.qBCProd, pisst.vAliqProd};
  ContribuicaoWriter(Gerador, tipoPercentual(), maxPercentual()).grupoST(kPIS, valores);
}

void TNFeW::GerarDetImpostoCOFINS(int i) {
  const TCOFINS& cofins = NFe.Det.Items(i).Imposto.COFINS;
  // Same positional order as for PIS; only this mapping and the kCOFINS table set the two taxes
  // apart.
  const Contribuicao valores{CstCofinsToStr(cofins.CST),
                             cofins.vBC,
                             cofins.pCOFINS,
                             cofins.vCOFINS,
                             cofins.qBCProd,
                             cofins.vAliqProd};
  ContribuicaoWriter(Gerador, tipoPercentual(), maxPercentual())
      .grupo(kCOFINS, NFe.Ide.modelo, valores);
}

void TNFeW::GerarDetImpostoCOFINSST(int i) {
  const TCOFINSST& cofinsst = NFe.Det.Items(i).Imposto.COFINSST;
  const Contribuicao valores{
      {}, cofinsst.vBC, cofinsst.pCOFINS, cofinsst.vCOFINS, cofinsst.qBCProd, cofinsst.vAliqProd};
  ContribuicaoWriter(Gerador, tipoPercentual(), maxPercentual()).grupoST(kCOFINS, valores);
}

void TNFeW::GerarDetImpostoISSQN(int i) {
  const TISSQN& issqn = NFe.Det.Items(i).Imposto.ISSQN;
  // A municipality code or a service code is enough to write the group, even with all amounts
  // zero.
  if (!positivo(issqn.vBC) && !positivo(issqn.vAliq) && !positivo(issqn.vISSQN) &&
      issqn.cMunFG <= 0 && issqn.cListServ.empty())
    return;
  const double v = versao();
  Gerador.wGrupo("ISSQN", "U01");
  Gerador.wCampo(tcDe2, "U02", "vBC", 1, 15, 1, issqn.vBC, "Valor da Base de Cálculo do ISSQN");
  Gerador.wCampo(tipoPercentual(), "U03", "vAliq", 1, maxPercentual(), 1, issqn.vAliq, "Alíquota");
  Gerador.wCampo(tcDe2, "U04", "vISSQN", 1, 15, 1, issqn.vISSQN,
                 "Valor do Imposto sobre Serviço de Qualquer Natureza");
  Gerador.wCampo(tcInt, "U05", "cMunFG", 7, 7, 1, issqn.cMunFG, "Código do Município FG");
  // The field has already been written with its code; an unknown municipality only adds an alert.
  if (!CodigoMunicipioValido(issqn.cMunFG))
    Gerador.wAlerta("U05", "cMunFG", "Código do Município FG", kConteudoInvalido);
  // Before 3.10 the service code is three or four characters; from 3.10 on it is exactly five,
  // with a separator in the third position.
  if (v < 3.10)
    Gerador.wCampo(tcStr, "U06", "cListServ", 3, 4, 1, issqn.cListServ,
                   "Lista Prestação de Serviços");
  else
    Gerador.wCampo(tcStr, "U06", "cListServ", 5, 5, 1, issqn.cListServ,
                   "Lista Prestação de Serviços");
  if (Opcoes.ValidarListaServicos() && !issqn.cListServ.empty()) {
    // Brings both layouts to the same number before the lookup. From 3.10 on the third character
    // is skipped, so "14.01" becomes "1401" and then 1401. The size test guards the second substr,
    // which throws when the text is shorter than its start position.
    const std::string texto =
        v < 3.10 ? issqn.cListServ
                 : issqn.cListServ.substr(0, 2) +
                       (issqn.cListServ.size() > 3 ? issqn.cListServ.substr(3, 2) : std::string());
    // Text that is not an integer becomes 0, so it goes through the same validity check and raises
    // no exception.
    const int codigo = static_cast<int>(FieldValue(texto).tryInteger().value_or(0));
    if (!CodigoListaServicoValido(codigo))
      Gerador.wAlerta("U06", "cListServ", "Lista Prestação de Serviços", kConteudoInvalido);
  }
  // Applies to the 2.x layouts only. From 3.10 on the ID U07 belongs to vDeducao, so the two
  // version ranges must not overlap.
  if (v >= 2.00 && v < 3.00)
    Gerador.wCampo(tcStr, "U07", "cSitTrib", 1, 1, 1, ISSQNcSitTribToStr(issqn.cSitTrib),
                   "Código de Tributação do ISSQN");
  if (v >= 3.10) {
    Gerador.wCampo(tcDe2, "U07", "vDeducao", 1, 15, 0, issqn.vDeducao, "Valor da Dedução");
    Gerador.wCampo(tcDe2, "U08", "vOutro", 1, 15, 0, issqn.vOutro, "Valor Outras Deduções");
    Gerador.wCampo(tcDe2, "U09", "vDescIncond", 1, 15, 0, issqn.vDescIncond,
                   "Valor Desconto Incondicionado");
    Gerador.wCampo(tcDe2, "U10", "vDescCond", 1, 15, 0, issqn.vDescCond,
                   "Valor Desconto Condicionado");
    Gerador.wCampo(tcDe2, "U12", "vISSRet", 1, 15, 0, issqn.vISSRet, "Valor Retenção ISS");
    Gerador.wCampo(tcStr, "U13", "indISS", 1, 1, 1, indISSToStr(issqn.indISS),
                   "Indicador da Exigibilidade do ISS");
    Gerador.wCampo(tcStr, "U14", "cServico", 1, 20, 0, issqn.cServico, "Código do Serviço");
    Gerador.wCampo(tcInt, "U15", "cMun", 1, 7, 0, issqn.cMun, "Código do Município");
    Gerador.wCampo(tcInt, "U16", "cPais", 1, 4, 0, issqn.cPais, "Código do País");
    Gerador.wCampo(tcStr, "U17", "nProcesso", 1, 30, 0, issqn.nProcesso, "Número do Processo");
    Gerador.wCampo(tcStr, "U18", "indIncentivo", 1, 1, 1, indIncentivoToStr(issqn.indIncentivo),
                   "Indicador de Incentivo Fiscal");
  }
  Gerador.wGrupo("/ISSQN");
}

// Has no test of its own, so calling it always produces the group, even with zero amounts. The
// choice of which items get it belongs to the caller.
void TNFeW::GerarDetImpostoICMSUFDest(int i) {
  const TICMSUFDest& uf = NFe.Det.Items(i).Imposto.ICMSUFDest;
  Gerador.wGrupo("ICMSUFDest", "NA01");
  Gerador.wCampo(tcDe2, "NA03", "vBCUFDest", 1, 15, 1, uf.vBCUFDest,
                 "Valor da BC do ICMS na UF do destinatário");
  // The separate base for the poverty fund share enters the layout with version 4.00.
  if (versao() >= 4.00)
    Gerador.wCampo(tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 1, uf.vBCFCPUFDest,
                   "Valor da BC do ICMS na UF do destinatário");
  Gerador.wCampo(tipoPercentual(), "NA05", "pFCPUFDest", 1, maxPercentual(), 1, uf.pFCPUFDest,
                 "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza");
  Gerador.wCampo(tipoPercentual(), "NA07", "pICMSUFDest", 1, maxPercentual(), 1, uf.pICMSUFDest,
                 "Alíquota interna da UF do destinatário");
  // Unlike the other percentages of this group, this one has a fixed type and size and does not
  // follow tipoPercentual and maxPercentual.
  Gerador.wCampo(tcDe2, "NA09", "pICMSInter", 1, 5, 1, uf.pICMSInter,
                 "Alíquota interestadual das UF envolvidas");
  Gerador.wCampo(tipoPercentual(), "NA11", "pICMSInterPart", 1, maxPercentual(), 1,
                 uf.pICMSInterPart, "Percentual provisório de partilha entre os Estados");
  Gerador.wCampo(tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, uf.vFCPUFDest,
                 "Valor do ICMS realtivo ao Fundo de Combate à Pobreza");
  Gerador.wCampo(tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, uf.vICMSUFDest,
                 "Valor do ICMS de partilha para a UF do destinatário");
  Gerador.wCampo(tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, uf.vICMSUFRemet,
                 "Valor do ICMS de partilha para a UF do remetente");
  Gerador.wGrupo("/ICMSUFDest");
}

// Takes its two values from the item itself, not from its Imposto part. The IPI group nested here
// holds only the returned value and is separate from the one GerarDetImpostoIPI writes. Nothing is
// tested first, so the caller decides when it applies.
void TNFeW::GerarDetImpostoDevol(int i) {
  const TDetCollectionItem& det = NFe.Det.Items(i);
  Gerador.wGrupo("impostoDevol", "U50");
  Gerador.wCampo(tcDe2, "U51", "pDevol", 1, 5, 1, det.pDevol, "Percentual da Mercadoria Devolvida");
  Gerador.wGrupo("IPI", "U60");
  Gerador.wCampo(tcDe2, "U61", "vIPIDevol", 1, 15, 1, det.vIPIDevol, "Valor do IPI Devolvido");
  Gerador.wGrupo("/IPI");
  Gerador.wGrupo("/impostoDevol");
}

}  // namespace fiscal
