/*
 * Checks a fiscal note against the authority's rejection rules before it is sent and gathers a
 * message for each rule that fires. ValidarRegrasdeNegocios picks the clock, builds a Regras
 * object and runs it once; the rule groups then go from the whole note to its items, its totals
 * and its payments. Checking does not stop at the first failure, so one run reports the problems
 * together. The item pass also adds up the amounts that the totals pass compares with the declared
 * ones, which fixes the order of those two. Model and layout version decide which groups and rules
 * apply.
 */
#include "fiscal/dfe/business_rules.h"

#include <initializer_list>
#include <string_view>

#include "fiscal/base/codes/state_tables.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/validation/access_key.h"

namespace fiscal {

namespace {

// Dates are compared as day numbers, so one second is 1/86400 of a day; 300 of these make five
// minutes.
constexpr double kSegundo = 1.0 / 86400.0;
constexpr int kCodigoGLP = 210203001;
constexpr std::string_view kSemGTIN = "SEM GTIN";

// Spaces alone count as not filled in. Rules that call empty() directly are stricter and take a
// field of spaces as filled.
bool blank(std::string_view text) {
  return trimText(text).empty();
}

// The decimal text of `value` filled with "0" to `width`, cut to its first `width` characters.
std::string fixedDigits(std::int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  // The size test has to come first: the sizes are unsigned, and the subtraction would wrap for
  // text longer than the width. 7 at width 3 gives "007", while 12345 at width 3 keeps the leading
  // "123".
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text.substr(0, width);
}

// The first two digits of a municipality code as a number.
int stateOfMunicipality(int codigo) {
  // 3550308 gives 35. An unset code of 0 gives the text "0" and so 0, which lets callers pass it
  // without a conversion error.
  const std::string text = std::to_string(codigo).substr(0, 2);
  return static_cast<int>(std::stol(text));
}

// The value and the list must share one type, since T is deduced from both; this keeps values of
// different enums from being mixed.
template <typename T>
bool oneOf(T value, std::initializer_list<T> values) {
  for (const T candidate : values)
    if (candidate == value) return true;
  return false;
}

// The access key the fields of the note make, from the state code to the numeric code.
std::string keyFromFields(const TNFe& nfe) {
  // The parts around the emission type have fixed widths, 2+2+2+14+2+3+9 before it and 8 after it,
  // 42 in all. With a one-character emission type that makes the 43 characters everyNote compares.
  // The check digit is not part of the result.
  const DateTimeParts emissao = nfe.Ide.dEmi.parts();
  std::string cnpj = KeepDigits(nfe.Emit.CNPJCPF);
  // A shorter number, such as an 11-digit CPF, gets leading zeros up to 14 so that the later parts
  // keep their positions.
  if (cnpj.size() < 14) cnpj.insert(0, 14 - cnpj.size(), '0');
  // The year goes in with two digits: 2019 % 100 gives "19".
  return fixedDigits(nfe.Ide.cUF, 2) + fixedDigits(emissao.year % 100, 2) +
         fixedDigits(emissao.month, 2) + cnpj.substr(0, 14) + fixedDigits(nfe.Ide.modelo, 2) +
         fixedDigits(nfe.Ide.serie, 3) + fixedDigits(nfe.Ide.nNF, 9) +
         TipoEmissaoToStr(nfe.Ide.tpEmis) + fixedDigits(nfe.Ide.cNF, 8);
}

// Running sums and flags over the items. item() fills them and totals() reads them, so they mean
// nothing until the last item has been visited.
struct Totais {
  Money vTotTrib, vBC, vICMS, vICMSDeson, vBCST, vICMSST, vFCP, vFCPST, vFCPSTRet, vProd, vFrete,
      vSeg, vDesc, vOutro, vII, vIPI, vPIS, vCOFINS, vBCISSQN, vIPIDevol, vICMSMonoReten;
  // Set by a single item with this kind of vehicle sale; it selects the shorter formula for the
  // note total.
  bool faturamentoDireto = false;
  // Set by a single item whose CFOP starts with 3; it switches off the check of the note total.
  bool importacao = false;
  // Set when an item names a fuel consumption state other than the issuer's; it lifts rule 772.
  bool combustivelOutraUF = false;
};

// Holds the state of one validation. Sums and messages pile up in the members and are not reset,
// so an object serves for one call of run(). The note and the context are kept by reference and
// must outlive it.
class Regras {
 public:
  // The reference time is five minutes ahead of the clock, which tolerates an issuer whose clock
  // runs slightly fast. For a model other than 55 or 65 both model flags stay false, and just the
  // rules common to all notes apply.
  Regras(const TNFe& nfe, const TRegrasNegocioContexto& contexto, DateTime agora)
      : nfe_(nfe),
        contexto_(contexto),
        r_(agora.dayNumber() + 300 * kSegundo),
        nfce_(nfe.Ide.modelo == 65),
        nfe55_(nfe.Ide.modelo == 55),
        v4_(nfe.infNFe.Versao() >= 4.0) {}

  // items() must come before totals(), which would otherwise compare the declared values with sums
  // of zero. The order of the calls is also the order of the messages in the text.
  std::string run() {
    everyNote();
    if (nfce_) consumerNote();
    if (nfe55_) fullNote();
    authorisations();
    items();
    totals();
    payments();
    return erros_;
  }

 private:
  // Records a failure and lets checking go on. The condition is computed by the caller, so a rule
  // that reads an element by index needs its own guard around the call, as the complementary note
  // has in fullNote.
  void fire(bool condition, std::string_view message) {
    if (!condition) return;
    erros_ += message;
    erros_ += "\r\n";
  }
  // The message has to end in an open "[nItem: ", because the item number and the closing bracket
  // are appended here: item 2 ends in "[nItem: 2]". The text is built just for rules that fire.
  void fireItem(bool condition, std::string_view message, int nItem) {
    if (condition) fire(true, std::string(message) + std::to_string(nItem) + "]");
  }
  // Whole days with the time as a fraction. The rules read 0 as a date that was not filled in,
  // hence the tests against 0 before some differences.
  double day(DateTime value) const { return value.dayNumber(); }
  int ibge(std::string_view uf) const { return UFToCodigoIBGE(uf); }

  // Rules that hold for both models: key, issuer, dates, emission type, pickup and delivery
  // places, and carrier. Nothing is added to the sums here.
  void everyNote() {
    const TIde& ide = nfe_.Ide;
    const TEmit& emit = nfe_.Emit;
    const TpcnTipoEmissao tpEmis = ide.tpEmis;
    // These two emission processes use their own series range, 890 to 899, and must have the
    // normal emission type; the others are held to 889 and below.
    const bool avulsa = oneOf(ide.procEmi, {peAvulsaFisco, peAvulsaContribuinte});

    fire(nfe_.infNFe.Versao() < 3.10, "701-Rejeição: Versão inválida");
    // The identifier may come with or without its prefix and punctuation: it is cut down to digits
    // and given a fixed prefix, so the key always starts at position 3.
    const std::string chave = "NFe" + KeepDigits(nfe_.infNFe.ID);
    // Compares the first 43 digits with the key rebuilt from the fields; a shorter identifier
    // fails on the length test alone. The last digit is left to the check digit rule 253 below.
    fire(chave.size() < 3 + 43 || chave.substr(3, 43) != keyFromFields(nfe_),
         "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos "
         "campos correspondentes");
    fire(std::to_string(emit.EnderEmit.cMun).substr(0, 2) != std::to_string(contexto_.UFCodigo),
         "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora");
    fire(ide.serie > 899 && tpEmis != teSCAN,
         "503-Rejeição: Série utilizada fora da faixa permitida no SCAN (900-999)");
    // r_ already contains the five minutes, so an emission time up to five minutes ahead of the
    // clock passes.
    fire(day(ide.dEmi) > r_,
         "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento");
    // Counted from the shifted reference time, so the limit falls five minutes short of a full 30
    // days by the clock.
    fire(r_ - day(ide.dEmi) > 30, "228-Rejeição: Data de Emissão muito atrasada");
    fire(!ChaveAcessoValida(nfe_.infNFe.ID),
         "253-Rejeição: Digito Verificador da chave de acesso composta inválida");
    fire(!CodigoMunicipioValido(ide.cMunFG),
         "270-Rejeição: Código Município do Fato Gerador: dígito inválido");
    fire(stateOfMunicipality(ide.cMunFG) != ibge(emit.EnderEmit.UF),
         "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente");
    // This rule and the next two match the emission type of the note with the mode the sender is
    // working in. A note of type SCAN in normal mode fires the first; a normal note while the mode
    // is SCAN fires the second; the third does the same for the two SVC types, either of which
    // suits either SVC mode.
    fire(oneOf(tpEmis, {teSCAN, teSVCAN, teSVCRS}) && contexto_.FormaEmissao == teNormal,
         "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC");
    fire(contexto_.FormaEmissao == teSCAN && tpEmis != teSCAN,
         "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN");
    fire(oneOf(contexto_.FormaEmissao, {teSVCAN, teSVCRS}) && !oneOf(tpEmis, {teSVCAN, teSVCRS}),
         "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada");
    fire(contexto_.Ambiente != ide.tpAmb,
         "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente "
         "da NF-e difere do ambiente do Web Service)");
    fire(!avulsa && ide.serie > 889,
         "266-Rejeição: Série utilizada fora da faixa permitida no Web Service (0-889)");
    fire(avulsa && (ide.serie < 890 || ide.serie > 899),
         "451-Rejeição: Processo de emissão informado inválido");
    fire(avulsa && tpEmis != teNormal,
         "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido");
    // Normal emission must carry neither a reason nor a contingency time; one of them is enough to
    // fire.
    fire(tpEmis == teNormal && (!ide.xJust.empty() || day(ide.dhCont) != 0),
         "556-Justificativa de entrada em contingência não deve ser informada para tipo de "
         "emissão normal");
    fire(oneOf(tpEmis, {teContingencia, teFSDA, teOffLine}) && ide.xJust.empty(),
         "557-A Justificativa de entrada em contingência deve ser informada");
    fire(day(ide.dhCont) > r_,
         "558-Rejeição: Data de entrada em contingência posterior a data de recebimento");
    // The test for a date above 0 matters: a missing contingency date has day number 0 and would
    // otherwise look decades late.
    fire(day(ide.dhCont) > 0 && r_ - day(ide.dhCont) > 30,
         "559-Rejeição: Data de entrada em contingência muito atrasada");
    fire(!CNPJValido(emit.CNPJCPF), "207-Rejeição: CNPJ do emitente inválido");
    fire(!CodigoMunicipioValido(emit.EnderEmit.cMun),
         "272-Rejeição: Código Município do Emitente: dígito inválido");
    fire(stateOfMunicipality(emit.EnderEmit.cMun) != ibge(emit.EnderEmit.UF),
         "273-Rejeição: Código Município do Emitente: difere da UF do emitente");
    fire(emit.IE.empty(), "229-Rejeição: IE do emitente não informada");
    fire(!InscricaoEstadualValida(emit.IE, emit.EnderEmit.UF),
         "209-Rejeição: IE do emitente inválida ");
    // Covers the recipient's number from 14 digits up, for both models. The shorter CPF is checked
    // in fullNote, so for model 55 alone.
    fire(KeepDigits(nfe_.Dest.CNPJCPF).size() > 13 && !CNPJValido(nfe_.Dest.CNPJCPF),
         "208-Rejeição: CNPJ do destinatário inválido");

    // Pickup and delivery obey the same three rules and differ in their messages, so both go
    // through place().
    place(nfe_.Retirada.UF, nfe_.Retirada.xMun, nfe_.Retirada.cMun,
          "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada "
          "= \"EX\"",
          "276-Rejeição: Código Município do Local de Retirada: dígito inválido",
          "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de "
          "Retirada");
    place(nfe_.Entrega.UF, nfe_.Entrega.xMun, nfe_.Entrega.cMun,
          "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = "
          "\"EX\"",
          "278-Rejeição: Código Município do Local de Entrega: dígito inválido",
          "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega");

    const TTransporta& transporta = nfe_.Transp.Transporta;
    // The digit count tells the kind of document: 14 or more are checked as CNPJ, 11 or fewer as
    // CPF. The blank test in both rules lets a note without a carrier document pass.
    const std::size_t digitos = KeepDigits(transporta.CNPJCPF).size();
    fire(!blank(transporta.CNPJCPF) && digitos > 13 && !CNPJValido(transporta.CNPJCPF),
         "542-Rejeição: CNPJ do Transportador inválido");
    fire(!blank(transporta.CNPJCPF) && digitos < 12 && !CPFValido(transporta.CNPJCPF),
         "543-Rejeição: CPF do Transportador inválido");
    // The state is needed to check the registration that follows, so a registration without a
    // state is reported on its own account.
    fire(!blank(transporta.IE) && blank(transporta.UF),
         "559-Rejeição: UF do Transportador não informada");
    fire(!blank(transporta.IE) && !InscricaoEstadualValida(transporta.IE, transporta.UF),
         "544-Rejeição: IE do Transportador inválida");
  }

  // Abroad ("EX") the code must be 9999999, and the digit and state rules are skipped. At home
  // "SP" with 3550308 passes the last rule, since both sides give 35. An address left out, with
  // empty texts and code 0, fires none of the three.
  void place(const std::string& uf, const std::string& xMun, int cMun, std::string_view exterior,
             std::string_view digito, std::string_view estado) {
    fire(uf == "EX" && cMun != 9999999, exterior);
    fire(uf != "EX" && !xMun.empty() && !CodigoMunicipioValido(cMun), digito);
    fire(!uf.empty() && uf != "EX" && cMun > 0 && stateOfMunicipality(cMun) != ibge(uf), estado);
  }

  // Rules for model 65. Most forbid groups that belong to the full note; home delivery is the
  // exception, as it turns some carrier and address rules from forbidden to required.
  void consumerNote() {
    const TIde& ide = nfe_.Ide;
    const TTransp& transp = nfe_.Transp;
    const TTransporta& transporta = transp.Transporta;
    const bool domicilio = ide.indPres == pcEntregaDomicilio;
    const std::string& uf = nfe_.Emit.EnderEmit.UF;

    // Ten minutes back from a reference that is five minutes ahead leaves five minutes by the
    // clock: at 12:00 the reference is 12:05 and anything issued before 11:55 fires. Emission
    // types outside the list, such as off-line, may be sent later.
    fire(day(ide.dEmi) < r_ - 600 * kSegundo &&
             oneOf(ide.tpEmis, {teNormal, teSCAN, teSVCAN, teSVCRS}),
         "704-Rejeição: NFC-e com Data-Hora de emissão atrasada");
    fire(day(ide.dSaiEnt) != 0, "705-Rejeição: NFC-e com data de entrada/saída");
    fire(ide.tpNF == tnEntrada, "706-Rejeição: NFC-e para operação de entrada");
    fire(ide.idDest != doInterna, "707-NFC-e para operação interestadual ou com o exterior");
    fire(!oneOf(ide.tpImp, {tiNFCe, tiMsgEletronica}),
         "709-Rejeição: NFC-e com formato de DANFE inválido");
    fire(ide.tpEmis == teOffLine && uf == "SP", "712-Rejeição: NF-e com contingência off-line");
    fire(ide.tpEmis == teSCAN, "782-Rejeição: NFC-e não é autorizada pelo SCAN");
    fire(oneOf(ide.tpEmis, {teSVCAN, teSVCRS}), "783-Rejeição: NFC-e não é autorizada pela SVC");
    fire(ide.finNFe != fnNormal, "715-Rejeição: Rejeição: NFC-e com finalidade inválida");
    fire(ide.indFinal == cfNao, "716-Rejeição: NFC-e em operação não destinada a consumidor final");
    fire(!oneOf(ide.indPres, {pcPresencial, pcEntregaDomicilio}),
         "717-Rejeição: NFC-e em operação não presencial");
    fire(domicilio && uf == "XX",
         "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF");
    fire(ide.NFref.Count() > 0, "708-Rejeição: NFC-e não pode referenciar documento fiscal");
    fire(!blank(nfe_.Emit.IEST),
         "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário");
    // Either address will do, the delivery place or the recipient's own; the rule fires when both
    // lack a street.
    fire(domicilio && blank(nfe_.Entrega.xLgr) && blank(nfe_.Dest.EnderDest.xLgr),
         "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário");
    fire(nfe_.Dest.indIEDest != inNaoContribuinte,
         "789-Rejeição: NFC-e para destinatário contribuinte de ICMS");
    fire(!blank(nfe_.Dest.IE), "729-Rejeição: NFC-e com informação da IE do destinatário");
    fire(!blank(nfe_.Dest.ISUF), "730-Rejeição: NFC-e com Inscrição Suframa");
    fire(transp.modFrete != mfSemFrete && !domicilio, "753-Rejeição: NFC-e com Frete");
    // Without home delivery a single filled carrier field fires. With it, the next rule turns this
    // round and demands both document and name.
    fire(!domicilio &&
             (!blank(transporta.CNPJCPF) || !blank(transporta.xNome) || !blank(transporta.IE) ||
              !blank(transporta.xEnder) || !blank(transporta.xMun) || !blank(transporta.UF)),
         "754-Rejeição: NFC-e com dados do Transportador");
    fire(domicilio && (blank(transporta.CNPJCPF) || blank(transporta.xNome)),
         "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador");
    const TretTransp& ret = transp.retTransp;
    // Amounts are tested for being above zero, so a group that is present with zero values passes
    // as empty.
    fire(ret.vServ > Money() || ret.vBCRet > Money() || ret.pICMSRet > Money() ||
             ret.vICMSRet > Money() || !blank(ret.CFOP) || ret.cMunFG > 0,
         "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte");
    fire(!blank(transp.veicTransp.placa) || !blank(transp.veicTransp.UF) ||
             !blank(transp.veicTransp.RNTC),
         "756-Rejeição: NFC-e com dados do veículo de Transporte");
    fire(transp.Reboque.Count() > 0,
         "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte");
    fire(!blank(transp.vagao), "758-Rejeição: NFC-e com dados do Vagão de Transporte");
    fire(!blank(transp.balsa), "759-Rejeição: NFC-e com dados da Balsa de Transporte");
    const TFat& fat = nfe_.Cobr.Fat;
    fire(!blank(fat.nFat) || fat.vOrig > Money() || fat.vDesc > Money() || fat.vLiq > Money() ||
             nfe_.Cobr.Dup.Count() > 0,
         "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)");
    fire(nfe_.pag.Count() == 0, "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento");
    fire(!blank(nfe_.compra.xNEmp) || !blank(nfe_.compra.xPed) || !blank(nfe_.compra.xCont),
         "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)");
    fire(!blank(nfe_.cana.safra) || !blank(nfe_.cana.ref) || nfe_.cana.fordia.Count() > 0 ||
             nfe_.cana.deduc.Count() > 0,
         "763-Rejeição: NFC-e com dados de aquisição de Cana");
  }

  // Rules for model 55, some of them depending on layout 4.0. It ends with the billing rules where
  // the purpose of the note calls for them.
  void fullNote() {
    const TIde& ide = nfe_.Ide;
    const TDest& dest = nfe_.Dest;
    const TEmit& emit = nfe_.Emit;
    const double saida = day(ide.dSaiEnt);

    // Needs no test for a missing date: 0 minus today is far below 30. The next two rules do need
    // it, because a missing exit date would look very late and earlier than the emission.
    fire(saida - r_ > 30, "504-Rejeição: Data de Entrada/Saída posterior ao permitido");
    fire(saida != 0 && r_ - saida > 30,
         "505-Rejeição: Data de Entrada/Saída anterior ao permitido");
    fire(saida != 0 && saida < day(ide.dEmi),
         "506-Rejeição: Data de Saída menor que a Data de Emissão");
    fire(oneOf(ide.tpImp, {tiNFCe, tiMsgEletronica}),
         "710-Rejeição: NF-e com formato de DANFE inválido");
    fire(ide.tpEmis == teOffLine, "711-Rejeição: NF-e com contingência off-line");

    const bool complementar = ide.finNFe == fnComplementar;
    const int referencias = ide.NFref.Count();
    fire(complementar && referencias == 0,
         "254-Rejeição: NF-e complementar não possui NF referenciada");
    fire(complementar && referencias > 1,
         "255-Rejeição: NF-e complementar possui mais de uma NF referenciada");
    // Items(0) may be read just when there is exactly one reference; the counts of none and
    // several have been reported above.
    if (complementar && referencias == 1) {
      const TNFrefCollectionItem& ref = ide.NFref.Items(0);
      // Numbers are compared as text, so the same CNPJ with and without punctuation counts as
      // different. An empty number is skipped, which leaves the kind of reference that was filled
      // in.
      fire((!ref.RefNF.CNPJ.empty() && ref.RefNF.CNPJ != emit.CNPJCPF) ||
               (!ref.RefNFP.CNPJCPF.empty() && ref.RefNFP.CNPJCPF != emit.CNPJCPF),
           "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada");
      const int ufEmitente = ibge(emit.EnderEmit.UF);
      // A document number above 0 marks which of the two reference kinds is in use; the state code
      // of the other would be an unset value.
      fire((ref.RefNF.nNF > 0 && ref.RefNF.cUF != ufEmitente) ||
               (ref.RefNFP.nNF > 0 && ref.RefNFP.cUF != ufEmitente),
           "678-Rejeição: NF referenciada com UF diferente da NF-e complementar");
    }
    fire(ide.finNFe == fnDevolucao && referencias == 0,
         "321-Rejeição: NF-e devolução não possui NF referenciada");
    fire(ide.indPres == pcEntregaDomicilio,
         "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio");
    const std::size_t digitos = KeepDigits(dest.CNPJCPF).size();
    // From 1 to 11 digits are checked as CPF. No digits at all is accepted here, as the recipient
    // may be identified in another way.
    fire(digitos > 0 && digitos < 12 && !CPFValido(dest.CNPJCPF),
         "237-Rejeição: CPF do destinatário inválido");
    fire(ide.idDest == doInterestadual && blank(dest.CNPJCPF),
         "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF");
    fire(ide.idDest == doInterna && !blank(dest.idEstrangeiro) && ide.indFinal != cfConsumidorFinal,
         "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor "
         "final");
    fire(blank(dest.xNome), "724-Rejeição: NF-e sem o nome do destinatário");
    fire(blank(dest.EnderDest.xLgr),
         "726-Rejeição: NF-e sem a informação de endereço do destinatário");
    // A recipient abroad carries the municipality code 9999999.
    fire(dest.EnderDest.UF == "EX" && dest.EnderDest.cMun != 9999999,
         "509-Rejeição: Informado código de município diferente de \"9999999\" para operação "
         "com o exterior");
    fire(ide.idDest == doExterior && dest.EnderDest.UF != "EX",
         "727-Rejeição: Operação com Exterior e UF diferente de EX");
    fire(ide.idDest == doInterestadual && dest.EnderDest.UF == "EX",
         "771-Rejeição: Operação Interestadual e UF de destino com EX");
    // A buyer from another state may appear in an internal operation if the sale is made in
    // person, so presence lifts the rule.
    fire(ide.idDest == doInterna && dest.EnderDest.UF != emit.EnderEmit.UF &&
             ide.indPres != pcPresencial,
         "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não "
         "presencial");
    fire(ide.idDest == doExterior && dest.indIEDest != inNaoContribuinte,
         "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS");
    // The version decides which way the payment group is judged: from 4.0 it must be there, before
    // that it must not. At most one of this rule and the next can fire.
    fire(v4_ && nfe_.pag.Count() == 0,
         "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento");
    fire(!v4_ && nfe_.pag.Count() > 0,
         "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento");
    fire(v4_ && ide.indPres == pcPresencialForaEstabelecimento && referencias == 0,
         "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e "
         "não informada NF referenciada");
    const TTransp& transp = nfe_.Transp;
    fire(v4_ && ide.idDest == doInterestadual &&
             (!blank(transp.veicTransp.placa) || !blank(transp.veicTransp.UF) ||
              !blank(transp.veicTransp.RNTC) || transp.Reboque.Count() > 0),
         "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados");

    // Other purposes, returns and adjustments among them, skip the billing checks.
    if (v4_ && oneOf(ide.finNFe, {fnNormal, fnComplementar})) billing();
  }

  // Checks the invoice amounts and then walks the instalments in their stored order, since each
  // due date is measured against the one before.
  void billing() {
    const TFat& fat = nfe_.Cobr.Fat;
    fire(fat.vDesc > fat.vOrig,
         "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura");
    // Exact comparison without tolerance: 100.00 less 10.00 must give 90.00. A note without an
    // invoice passes, with zero on both sides.
    fire(fat.vLiq != fat.vOrig - fat.vDesc,
         "896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do "
         "Desconto");
    // The time of day is dropped so that an instalment due on the day of emission passes: a note
    // issued at 14:30 would otherwise be later than a due date at midnight.
    const double emissao = day(nfe_.Ide.dEmi.datePart());
    // Starting from the emission date gives the first instalment something to be compared with. If
    // it falls due earlier, or has no date and so counts as 0, both date rules fire for it.
    double anterior = emissao;
    Money soma;
    const TDupCollection& parcelas = nfe_.Cobr.Dup;
    for (int i = 0; i < parcelas.Count(); ++i) {
      const TDupCollectionItem& parcela = parcelas.Items(i);
      fire(parcela.nDup.empty(), "857-Rejeição: Número da parcela inválido ou não informado");
      fire(day(parcela.dVenc) < emissao,
           "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de "
           "Emissão");
      fire(day(parcela.dVenc) < anterior,
           "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de "
           "vencimento da parcela anterior");
      // Moves on even after a failure, so the next instalment is judged against this one. Equal
      // due dates pass, because the test is strictly less.
      anterior = day(parcela.dVenc);
      soma += parcela.vDup;
    }
    // Fires when the instalments fall short of the net value, whether declared or worked out. With
    // 100 original, 10 discount and 90 net, instalments of 45 and 44 add up to 89 and fire; 45 and
    // 45 pass. A note without instalments is left out by the count.
    fire(parcelas.Count() > 0 &&
             ((fat.vLiq > Money() && fat.vLiq > soma) || soma < fat.vOrig - fat.vDesc),
         "872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura");
  }

  // Each entry gets one of two checks, chosen by its digit count: up to 11 as CPF, above that as
  // CNPJ. An empty entry has 0 digits and is therefore tried as a CPF.
  void authorisations() {
    for (int i = 0; i < nfe_.autXML.Count(); ++i) {
      const std::string& documento = nfe_.autXML.Items(i).CNPJCPF;
      const std::size_t digitos = KeepDigits(trimText(documento)).size();
      fire(digitos <= 11 && !CPFValido(documento),
           "325-Rejeição: CPF autorizado para download inválido");
      fire(digitos > 11 && !CNPJValido(documento),
           "323-Rejeição: CNPJ autorizado para download inválido");
    }
  }

  void items() {
    for (int i = 0; i < nfe_.Det.Count(); ++i)
      item(nfe_.Det.Items(i));
  }

  // Judges one item and then adds its amounts to the sums. The adding does not depend on the
  // outcome of the rules, so a faulty item still counts and does not cause false differences in
  // totals().
  void item(const TDetCollectionItem& det) {
    const TProd& prod = det.Prod;
    const TImposto& imposto = det.Imposto;
    const TICMS& icms = imposto.ICMS;
    const int n = prod.nItem;
    const std::string ncm = trimText(prod.NCM);

    // "00" is accepted as it stands; anything else needs 8 characters, counted as characters and
    // not as bytes. An empty code has length 0 and fires.
    fireItem(ncm != "00" && utf8::length(ncm) < 8,
             "777-Rejeição: Obrigatória a informação do NCM completo [nItem: ", n);
    if (nfce_) {
      const std::string cfop = KeepDigits(prod.CFOP);
      constexpr std::string_view kCFOPsNFCe =
          "XXXX,5101,5102,5103,5104,5115,5401,5403,5405,5653,5656,5667,5933";
      // The test for empty has to stand on its own: searching for an empty text succeeds at
      // position 0, so a missing CFOP would pass as listed.
      fireItem(cfop.empty() || kCFOPsNFCe.find(cfop) == std::string_view::npos,
               "725-Rejeição: NFC-e com CFOP inválido [nItem: ", n);
      fireItem(prod.IndTot == itNaoSomaTotalNFe,
               "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ", n);
      fireItem(!prod.veicProd.chassi.empty(),
               "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ", n);
      fireItem(prod.med.Count() > 0, "737-Rejeição: NFC-e com grupo de Medicamentos [nItem: ", n);
      fireItem(prod.arma.Count() > 0, "738-Rejeição: NFC-e com grupo de Armamentos [nItem: ", n);
      fireItem(!prod.nRECOPI.empty(), "348-Rejeição: NFC-e com grupo RECOPI [nItem: ", n);
      fireItem(icms.CST == cst50, "766-Rejeição: NFC-e com CST 50-Suspensão [nItem: ", n);
      fireItem(icms.CST == cst51, "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ", n);
      fireItem(oneOf(icms.CST, {cstPart10, cstPart90}),
               "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ", n);
      const TIPI& ipi = imposto.IPI;
      // Here any value other than zero counts as filled, negative ones too, whereas the import and
      // ST groups below look for values above zero.
      fireItem(!ipi.cEnq.empty() || !ipi.vBC.isZero() || !ipi.qUnid.isZero() ||
                   !ipi.vUnid.isZero() || !ipi.pIPI.isZero() || !ipi.vIPI.isZero(),
               "742-Rejeição: NFC-e com grupo do IPI [nItem: ", n);
      const TII& ii = imposto.II;
      // A CFOP starting with 3 marks an import operation, so it fires even when the import amounts
      // are zero.
      fireItem(ii.vBc > Money() || ii.vDespAdu > Money() || ii.vII > Money() || ii.vIOF > Money() ||
                   prod.CFOP.starts_with("3"),
               "743-Rejeição: NFC-e com grupo do II [nItem: ", n);
      const TPISST& pisst = imposto.PISST;
      fireItem(pisst.vBc > Money() || pisst.pPis > Money() || pisst.qBCProd > Money() ||
                   pisst.vAliqProd > Money() || pisst.vPIS > Money(),
               "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ", n);
      const TCOFINSST& cofinsst = imposto.COFINSST;
      fireItem(cofinsst.vBC > Money() || cofinsst.pCOFINS > Money() || cofinsst.qBCProd > Money() ||
                   cofinsst.vAliqProd > Money() || cofinsst.vCOFINS > Money(),
               "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ", n);
    }
    const TComb& comb = prod.comb;
    // Written as "not above zero" so that a missing value, which is zero, and a negative one both
    // fire.
    fireItem(nfe55_ && v4_ && comb.cProdANP == kCodigoGLP && !(comb.vPart > Money()),
             "856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: ", n);
    // The rate is a percentage, hence the division by 100: a base of 150.00 at 18 gives 27.00. The
    // product can have more decimals than the stored tax, so the comparison allows 0.01. It
    // applies to these four codes and to notes of normal purpose.
    fireItem(oneOf(icms.CST, {cst00, cst10, cst20, cst70}) && nfe_.Ide.finNFe == fnNormal &&
                 CompareWithTolerance(icms.vBC.toDouble() * icms.pICMS.toDouble() / 100,
                                      icms.vICMS.toDouble(), 0.01) != 0,
             "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ", n);
    fireItem(icms.motDesICMS == mdiSuframa && nfe_.Dest.ISUF.empty(),
             "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM "
             "[nItem: ",
             n);
    const TISSQN& issqn = imposto.ISSQN;
    // One filled ISSQN field is enough to make the issuer's municipal registration necessary.
    fireItem(nfe_.Emit.IM.empty() &&
                 (issqn.vBC > Money() || issqn.vAliq > Money() || issqn.vISSQN > Money() ||
                  issqn.cMunFG > 0 || !issqn.cListServ.empty()),
             "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal "
             "[nItem: ",
             n);
    fireItem(issqn.cMunFG > 0 && !CodigoMunicipioValido(issqn.cMunFG),
             "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ", n);

    if (v4_) {
      // A blank field and the literal "SEM GTIN" both mean that there is no code to validate. They
      // differ in rule 889 below, which fires for the blank one, so the absence has to be stated
      // in words.
      const bool semGtin = blank(prod.cEAN) || trimText(prod.cEAN) == kSemGTIN;
      const bool semGtinTrib = blank(prod.cEANTrib) || trimText(prod.cEANTrib) == kSemGTIN;
      fireItem(!semGtin && !GTINValido(prod.cEAN),
               "611-Rejeição: GTIN (cEAN) inválido [nItem: ", n);
      fireItem(!semGtin && !PrefixoGTINValido(prod.cEAN),
               "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ", n);
      // This rule and 886 below require the two codes to come together: one real code beside a
      // missing one fires exactly one of them, and two missing codes fire neither.
      fireItem(!semGtin && semGtinTrib,
               "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável "
               "[nItem: ",
               n);
      fireItem(!semGtinTrib && !GTINValido(prod.cEANTrib),
               "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ", n);
      fireItem(!semGtinTrib && !PrefixoGTINValido(prod.cEANTrib),
               "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido "
               "[nItem: ",
               n);
      fireItem(!semGtinTrib && semGtin,
               "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN "
               "[nItem: ",
               n);
      fireItem(blank(prod.cEAN),
               "889-Rejeição: Obrigatória a informação do GTIN para o produto "
               "[nItem: ",
               n);
      fireItem(prod.indEscala == ieNaoRelevante && prod.CNPJFab.empty(),
               "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado "
               "CNPJ do Fabricante [nItem: ",
               n);
      fireItem(!prod.CNPJFab.empty() && !CNPJValido(prod.CNPJFab),
               "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ", n);
      // Upper case first, so that "kg" and "KG" are both accepted.
      const std::string unidade = upperAscii(prod.uTrib);
      fireItem(comb.cProdANP == kCodigoGLP && unidade != "KG",
               "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado "
               "[nItem: ",
               n);
      for (int i = 0; i < prod.rastro.Count(); ++i) {
        const auto& rastro = prod.rastro.Items(i);
        fireItem(day(rastro.dFab) > day(nfe_.Ide.dEmi),
                 "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ", n);
        fireItem(day(rastro.dFab) > day(rastro.dVal),
                 "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ", n);
      }
      // The batch data belong to the product as a whole, so one batch entry covers the list of
      // medicines. With none, the rule fires for each medicine that has an ANVISA code.
      for (int i = 0; i < prod.med.Count(); ++i)
        fireItem(!prod.med.Items(i).cProdANVISA.empty() && prod.rastro.Count() == 0,
                 "873-Rejeição: Operação com medicamentos e não informado os campos de "
                 "rastreabilidade [nItem: ",
                 n);
      fireItem(comb.cProdANP != kCodigoGLP &&
                   (comb.pGLP > Money() || comb.pGNn > Money() || comb.pGNi > Money()),
               "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para "
               "produto diferente de GLP [nItem: ",
               n);
      // The three shares must add up to exactly 100: 60 + 30 + 10 passes, 60 + 30 + 9.99 does not.
      // For other products the rule above demands that none be above zero.
      fireItem(comb.cProdANP == kCodigoGLP &&
                   comb.pGLP + comb.pGNn + comb.pGNi != Money::fromInteger(100),
               "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi "
               "diferente de 100 [nItem: ",
               n);
    }

    // Items marked as outside the total add nothing, neither value nor taxes; their rules above
    // have still been checked.
    if (prod.IndTot == itSomaTotalNFe) {
      t_.vTotTrib += imposto.vTotTrib;
      t_.vBC += icms.vBC;
      t_.vICMS += icms.vICMS;
      t_.vICMSDeson += icms.vICMSDeson;
      t_.vBCST += icms.vBCST;
      t_.vICMSST += icms.vICMSST;
      t_.vFCP += icms.vFCP;
      t_.vFCPST += icms.vFCPST;
      t_.vFCPSTRet += icms.vFCPSTRet;
      t_.vICMSMonoReten += icms.vICMSMonoReten;
      t_.vFrete += prod.vFrete;
      t_.vSeg += prod.vSeg;
      t_.vDesc += prod.vDesc;
      t_.vOutro += prod.vOutro;
      t_.vII += imposto.II.vII;
      t_.vIPI += imposto.IPI.vIPI;
      t_.vPIS += imposto.PIS.vPIS;
      t_.vCOFINS += imposto.COFINS.vCOFINS;
      t_.vBCISSQN += issqn.vBC;
      t_.vIPIDevol += det.vIPIDevol;
      // An item with NCM "00" adds its taxes and charges but not its product value, unless the
      // note is an adjustment.
      if (prod.NCM != "00" || nfe_.Ide.finNFe == fnAjuste) t_.vProd += prod.vProd;
    }
    // The three flags stand outside the total test and are set without being cleared, so one item
    // sets them for the whole note, even one that is left out of the sums.
    if (prod.veicProd.tpOP == toFaturamentoDireto) t_.faturamentoDireto = true;
    if (prod.CFOP.starts_with("3")) t_.importacao = true;
    if (v4_ && !comb.UFcons.empty() && comb.UFcons != nfe_.Emit.EnderEmit.UF)
      t_.combustivelOutraUF = true;
  }

  // Compares the sums of the items with the totals written in the note. The comparisons are exact,
  // so a difference of one cent fires.
  void totals() {
    const TICMSTot& tot = nfe_.Total.ICMSTot;
    // Two cases are let through although both states are equal: fuel consumed in another state,
    // and a recipient with the same number as the issuer.
    fire(!t_.combustivelOutraUF && nfe_.Ide.idDest == doInterestadual &&
             nfe_.Dest.EnderDest.UF == nfe_.Emit.EnderEmit.UF &&
             nfe_.Dest.CNPJCPF != nfe_.Emit.CNPJCPF,
         "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente");
    fire(t_.vBC != tot.vBC, "531-Rejeição: Total da BC ICMS difere do somatório dos itens");
    fire(t_.vICMS != tot.vICMS, "532-Rejeição: Total do ICMS difere do somatório dos itens");
    fire(t_.vICMSDeson != tot.vICMSDeson,
         "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens");
    fire(t_.vBCST != tot.vBCST, "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens");
    // The field names differ here: the items' vICMSST is held against vST of the totals.
    fire(t_.vICMSST != tot.vST, "534-Rejeição: Total do ICMS-ST difere do somatório dos itens");
    fire(t_.vProd != tot.vProd,
         "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens");
    fire(t_.vFrete != tot.vFrete, "535-Rejeição: Total do Frete difere do somatório dos itens");
    fire(t_.vSeg != tot.vSeg, "536-Rejeição: Total do Seguro difere do somatório dos itens");
    fire(t_.vDesc != tot.vDesc, "537-Rejeição: Total do Desconto difere do somatório dos itens");
    fire(t_.vII != tot.vII, "601-Rejeição: Total do II difere do somatório dos itens");
    fire(t_.vIPI != tot.vIPI, "538-Rejeição: Total do IPI difere do somatório dos itens");
    fire(t_.vPIS != tot.vPIS,
         "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS");
    fire(t_.vCOFINS != tot.vCOFINS,
         "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS");
    fire(t_.vOutro != tot.vOutro, "604-Rejeição: Total do vOutro difere do somatório dos itens");
    fire(t_.vFCP != tot.vFCP, "861-Rejeição: Total do FCP difere do somatório dos itens");
    // The remaining FCP and returned IPI totals are compared for model 55; for model 65 a
    // difference in them goes unreported here.
    fire(nfe55_ && t_.vFCPST != tot.vFCPST,
         "862-Rejeição: Total do FCP ST difere do somatório dos itens");
    fire(nfe55_ && t_.vFCPSTRet != tot.vFCPSTRet,
         "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do "
         "somatório dos itens");
    fire(nfe55_ && t_.vIPIDevol != tot.vIPIDevol,
         "863-Rejeição: Total do IPI devolvido difere do somatório dos itens");
    // Built from the item sums, not from the declared totals, so a wrong declared total does not
    // spread into this check. Direct billing leaves out vICMSST, vFCPST, vIPIDevol and
    // vICMSMonoReten. With products 100, freight 10, ST 8 and discount 5 the note total is 113, or
    // 105 under direct billing.
    const Money total = t_.faturamentoDireto
                            ? t_.vProd + t_.vFrete + t_.vSeg + t_.vOutro + t_.vII + t_.vIPI +
                                  t_.vBCISSQN - t_.vDesc - t_.vICMSDeson
                            : t_.vProd + t_.vICMSST + t_.vFrete + t_.vSeg + t_.vOutro + t_.vII +
                                  t_.vIPI + t_.vBCISSQN + t_.vFCPST + t_.vIPIDevol +
                                  t_.vICMSMonoReten - t_.vDesc - t_.vICMSDeson;
    // Two results are accepted, with the relieved ICMS deducted or not: products of 100 with 12
    // relieved allow 88 and 100. Notes with an import item skip the check.
    fire(!t_.importacao && tot.vNF != total && tot.vNF != total + t_.vICMSDeson,
         "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.");
    fire(t_.vTotTrib != tot.vTotTrib,
         "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens");
  }

  // Compares the sum paid and the change with the declared note value. Which rules apply depends
  // on model, version and purpose: 4.0 notes are judged with change, older consumer notes without
  // it.
  void payments() {
    const TpagCollection& pag = nfe_.pag;
    const Money vNF = nfe_.Total.ICMSTot.vNF;
    Money pago;
    bool semPagamento = false;
    // One pass collects both facts the rules need, the sum and whether an entry says "no payment".
    for (int i = 0; i < pag.Count(); ++i) {
      pago += pag.Items(i).vPag;
      if (pag.Items(i).tPag == fpSemPagamento) semPagamento = true;
    }
    const TpcnFinalidadeNFe finalidade = nfe_.Ide.finNFe;
    const bool normal = oneOf(finalidade, {fnNormal, fnComplementar});
    if (nfce_ && v4_ && normal) {
      fire(semPagamento, "899-Rejeição: Informado incorretamente o campo meio de pagamento");
      fire(vNF > pago, "865-Rejeição: Total dos pagamentos menor que o total da nota");
    }
    if (v4_ && normal) {
      // For a note of 95 paid with 100, zero change fires this rule. A change of 5 passes the next
      // one, because 100 - 5 is 95, and a change of 4 fires it.
      fire(pag.vTroco.isZero() && pago > vNF,
           "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior "
           "que o total da nota");
      fire(pag.vTroco > Money() && vNF != pago - pag.vTroco,
           "869-Rejeição: Valor do troco incorreto");
    }
    // A return may carry just "no payment" entries, and each other entry adds its own message. An
    // empty group passes the loop; for model 55 it has been reported by rule 769.
    if (v4_ && finalidade == fnDevolucao) {
      for (int i = 0; i < pag.Count(); ++i)
        fire(pag.Items(i).tPag != fpSemPagamento,
             "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem "
             "Pagamento");
    }
    // Before 4.0 the payments must match the note value exactly, since the change is not taken
    // into account.
    fire(nfce_ && !v4_ && pago != vNF,
         "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal");
  }

  // Borrowed from the caller for the length of the run.
  const TNFe& nfe_;
  const TRegrasNegocioContexto& contexto_;
  // Time of receipt that the date rules assume, in days: the clock plus five minutes. It is fixed
  // once, so each rule judges by the same instant.
  const double r_;
  const bool nfce_;
  const bool nfe55_;
  const bool v4_;
  Totais t_;
  // Messages in the order the rules fired, each ended by a line break; empty means that no rule
  // fired.
  std::string erros_;
};

}  // namespace

// Returns true when no rule fired. The caller's text is replaced in either case, so it holds
// nothing from an earlier call and is empty on success.
bool ValidarRegrasdeNegocios(const TNFe& nfe, const TRegrasNegocioContexto& contexto,
                             std::string& erros) {
  const SystemClock sistema;
  // A clock in the context takes precedence, which lets a caller fix the time for the date rules.
  // The system clock is a local object bound by reference, and that is enough because it is read
  // before the function returns.
  const Clock& relogio = contexto.Relogio != nullptr ? *contexto.Relogio : sistema;
  erros = Regras(nfe, contexto, relogio.now()).run();
  // The heading with the note number is added just when there are messages; adding it regardless
  // would make the result below false for a note that passed.
  if (!erros.empty())
    erros =
        "Erro(s) nas Regras de negócios da nota: " + std::to_string(nfe.Ide.nNF) + "\r\n" + erros;
  return erros.empty();
}

}  // namespace fiscal
