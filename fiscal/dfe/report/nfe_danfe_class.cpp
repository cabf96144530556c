/*
 * Builds the item details, the referenced documents, the contingency notice and the tax
 * percentages of an NF-e DANFE. ManterinfAdProd is the centre: it extends the base text with the
 * approximate taxes and, when ImprimeDetalhamentoEspecifico is on, with the vehicle, medicine,
 * batch, weapon and fuel blocks. Each block is either empty or starts with the separator, so the
 * blocks are joined without further checks. The percentage mode is shared by ManterValAprox and
 * ManterVTribPerc, and it must be set before the custom percentage.
 */
#include "fiscal/dfe/report/nfe_danfe_class.h"

#include "fiscal/base/codes/state_codes.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/date_text.h"
#include "fiscal/base/validation/access_key.h"
#include "fiscal/base/validation/masks.h"

namespace fiscal {

namespace {

// Takes the number of decimals and groups thousands: 1234.5 with 3 places gives "1.234,500".
std::string casas(double valor, int decimais) {
  return FormatNumberPtBr(DecimalsMask(decimais, true), valor);
}

std::string casas(Money valor, int decimais) {
  return casas(valor.toDouble(), decimais);
}

// Collects labelled pieces, each followed by the separator, behind one leading separator.
class Detalhes {
 public:
  explicit Detalhes(std::string separador) : separador_(std::move(separador)) {}

  // An empty value still writes its label, so a caller that wants the piece left out must test the
  // value first.
  void adicionar(std::string_view rotulo, std::string_view valor) {
    texto_ += std::string(rotulo) + std::string(valor) + separador_;
  }
  // With " - " as separator, "LOTE: A1" and "QTD: 5,00" give " - LOTE: A1 - QTD: 5,00 - ". With no
  // piece added the result is empty, without a stray separator.
  std::string texto() const { return texto_.empty() ? texto_ : separador_ + texto_; }

 private:
  std::string separador_;
  std::string texto_;
};

}  // namespace

// Leaving the custom mode clears the custom percentage, so an old number cannot come back when the
// mode is chosen again later.
void TFiscalNFeDANFEClass::SetTributosPercentual(TpcnPercentualTributos value) {
  tributosPercentual_ = value;
  if (value != ptPersonalizado) tributosPercentualPersonalizado_ = 0;
}

// The value is kept only while the custom mode is active. Setting 12.5 under ptValorNF stores 0,
// and it is still 0 after a later switch to ptPersonalizado.
void TFiscalNFeDANFEClass::SetTributosPercentualPersonalizado(double value) {
  tributosPercentualPersonalizado_ = tributosPercentual_ == ptPersonalizado ? value : 0;
}

// The taxes and the specific blocks do not depend on ExibeInforAdicProduto: they are added even
// when the base text is empty because that option sends the additional text elsewhere. An index
// out of range leaves every part empty.
std::string TFiscalNFeDANFEClass::ManterinfAdProd(const TNFe& aNFe, int inItem) const {
  // The qualified name selects the base version; a plain call would be virtual and come back here
  // without end.
  std::string texto = TFiscalDFeDANFeReport::ManterinfAdProd(aNFe, inItem);
  // Set apart from the description (and the additional information) before it.
  const std::string aproximado = ManterValAprox(aNFe, inItem);
  // ManterValAprox returns bare text, unlike the blocks below, so its separator is added here.
  if (!aproximado.empty()) texto += SeparadorDetalhamentos() + aproximado;
  if (ImprimeDetalhamentoEspecifico) {
    texto += ManterVeiculos(aNFe, inItem) + ManterMedicamentos(aNFe, inItem) +
             ManterRastro(aNFe, inItem) + ManterArma(aNFe, inItem) +
             ManterCombustivel(aNFe, inItem);
  }
  return texto;
}

// A filled chassis is what marks the item as a vehicle; without it no other vehicle field is
// printed.
std::string TFiscalNFeDANFEClass::ManterVeiculos(const TNFe& aNFe, int inItem) const {
  if (!itemValido(aNFe, inItem)) return {};
  const TveicProd& v = aNFe.Det.Items(inItem).Prod.veicProd;
  if (v.chassi.empty()) return {};
  // The rows stand in print order, and DetVeiculos only selects among them. Every value is
  // converted to text before the selection, so a new row needs a conversion that copes with an
  // unfilled field.
  const std::pair<TDetVeiculo, std::pair<const char*, std::string>> pecas[] = {
      {dv_tpOp, {"TIPO DA OPERAÇÃO: ", TipoOperacaoToDescricao(v.tpOP)}},
      {dv_chassi, {"CHASSI: ", v.chassi}},
      {dv_cCor, {"CÓDIGO DA COR: ", v.cCor}},
      {dv_xCor, {"NOME DA COR: ", v.xCor}},
      {dv_pot, {"POTÊNCIA DO MOTOR: ", v.pot}},
      {dv_cilin, {"CILINDRADAS: ", v.Cilin}},
      {dv_pesoL, {"PESO LÍQUIDO: ", v.pesoL}},
      {dv_pesoB, {"PESO BRUTO: ", v.pesoB}},
      {dv_nSerie, {"NÚMERO DE SÉRIE: ", v.nSerie}},
      {dv_tpComb, {"COMBUSTÍVEL: ", CombustivelVeiculoToDescricao(v.tpComb)}},
      {dv_nMotor, {"NÚMERO DO MOTOR: ", v.nMotor}},
      {dv_CMT, {"CAP. MÁX. TRAÇÃO: ", v.CMT}},
      {dv_dist, {"DISTÂNCIA ENTRE EIXOS: ", v.dist}},
      {dv_anoMod, {"ANO DO MODELO: ", std::to_string(v.anoMod)}},
      {dv_anoFab, {"ANO DE FABRICAÇÃO: ", std::to_string(v.anoFab)}},
      {dv_tpPint, {"TIPO DE PINTURA: ", v.tpPint}},
      {dv_tpVeic, {"TIPO DE VEÍCULO: ", TipoVeiculoToDescricao(v.tpVeic)}},
      {dv_espVeic, {"ESPÉCIE DO VEÍCULO: ", EspecieVeiculoToDescricao(v.espVeic)}},
      {dv_VIN, {"VIN (CHASSI): ", VINVeiculoToDescricao(v.VIN)}},
      {dv_condVeic, {"CONDIÇÃO DO VEÍCULO: ", CondicaoVeiculoToDescricao(v.condVeic)}},
      {dv_cMod, {"CÓDIGO MARCA MODELO: ", v.cMod}},
      {dv_cCorDENATRAN, {"CÓDIGO COR DENATRAN: ", CorVeiculoToDescricao(v.cCorDENATRAN)}},
      {dv_lota, {"CAPACIDADE MÁXIMA DE LOTAÇÃO: ", std::to_string(v.lota)}},
      {dv_tpRest, {"RESTRIÇÃO: ", RestricaoVeiculoToDescricao(v.tpRest)}},
  };
  Detalhes detalhes(SeparadorDetalhamentos());
  for (const auto& [membro, peca] : pecas)
    if (DetVeiculos.contains(membro)) detalhes.adicionar(peca.first, peca.second);
  return detalhes.texto();
}

std::string TFiscalNFeDANFEClass::ManterMedicamentos(const TNFe& aNFe, int inItem) const {
  if (!itemValido(aNFe, inItem)) return {};
  const TmedCollection& medicamentos = aNFe.Det.Items(inItem).Prod.med;
  Detalhes detalhes(SeparadorDetalhamentos());
  for (int i = 0; i < medicamentos.Count(); ++i) {
    const TmedCollectionItem& med = medicamentos.Items(i);
    // From layout 4.00 on, the medicine carries its ANVISA code and the batches are in the rastro
    // group, which ManterRastro prints. Earlier layouts keep batch, quantity and dates in the
    // medicine itself. The ANVISA code is printed whatever DetMedicamentos holds.
    if (aNFe.infNFe.Versao() >= 4.00) {
      detalhes.adicionar("C.P. ANVISA ", med.cProdANVISA);
    } else {
      if (DetMedicamentos.contains(dm_nLote)) detalhes.adicionar("LOTE: ", med.nLote);
      if (DetMedicamentos.contains(dm_qLote)) detalhes.adicionar("QTD: ", casas(med.qLote, 3));
      if (DetMedicamentos.contains(dm_dFab)) detalhes.adicionar("FAB: ", FormatDatePtBr(med.dFab));
      if (DetMedicamentos.contains(dm_dVal)) detalhes.adicionar("VAL: ", FormatDatePtBr(med.dVal));
    }
    // The maximum consumer price applies to both layouts, and is left out when it is zero.
    if (DetMedicamentos.contains(dm_vPMC) && med.vPMC > Money())
      detalhes.adicionar("PMC: R$", casas(med.vPMC, 2));
  }
  return detalhes.texto();
}

// No option set filters the batches: each one prints all five pieces, and an empty aggregation
// code still shows its label. Only ImprimeDetalhamentoEspecifico, tested by ManterinfAdProd, turns
// this block off.
std::string TFiscalNFeDANFEClass::ManterRastro(const TNFe& aNFe, int inItem) const {
  if (!itemValido(aNFe, inItem)) return {};
  const TRastroCollection& lotes = aNFe.Det.Items(inItem).Prod.rastro;
  Detalhes detalhes(SeparadorDetalhamentos());
  for (int i = 0; i < lotes.Count(); ++i) {
    const TRastroCollectionItem& lote = lotes.Items(i);
    detalhes.adicionar("LOTE: ", lote.nLote);
    detalhes.adicionar("QTD: ", casas(lote.qLote, 2));
    detalhes.adicionar("FAB: ", FormatDatePtBr("DD/MM/YYYY", lote.dFab));
    detalhes.adicionar("VAL: ", FormatDatePtBr("DD/MM/YYYY", lote.dVal));
    detalhes.adicionar("C.AGREGAÇÃO: ", lote.cAgreg);
  }
  return detalhes.texto();
}

// An item can hold several weapons; their pieces follow one another in a single block, each weapon
// complete before the next. The result is empty when there is no weapon or DetArmamentos selects
// nothing.
std::string TFiscalNFeDANFEClass::ManterArma(const TNFe& aNFe, int inItem) const {
  if (!itemValido(aNFe, inItem)) return {};
  const TarmaCollection& armas = aNFe.Det.Items(inItem).Prod.arma;
  Detalhes detalhes(SeparadorDetalhamentos());
  for (int i = 0; i < armas.Count(); ++i) {
    const TarmaCollectionItem& arma = armas.Items(i);
    if (DetArmamentos.contains(da_tpArma))
      detalhes.adicionar("TIPO DE ARMA: ", TipoArmaToDescricao(arma.tpArma));
    if (DetArmamentos.contains(da_nSerie)) detalhes.adicionar("No. SÉRIE ARMA: ", arma.nSerie);
    if (DetArmamentos.contains(da_nCano)) detalhes.adicionar("No. SÉRIE CANO: ", arma.nCano);
    if (DetArmamentos.contains(da_descr)) detalhes.adicionar("DESCRIÇÃO ARMA: ", arma.descr);
  }
  return detalhes.texto();
}

std::string TFiscalNFeDANFEClass::ManterCombustivel(const TNFe& aNFe, int inItem) const {
  if (!itemValido(aNFe, inItem)) return {};
  const TComb& comb = aNFe.Det.Items(inItem).Prod.comb;
  // A positive ANP product code marks the item as fuel; without it even a filled pump reading is
  // not printed.
  if (comb.cProdANP <= 0) return {};
  Detalhes detalhes(SeparadorDetalhamentos());
  if (DetCombustiveis.contains(dc_cProdANP))
    detalhes.adicionar("CÓD. PRODUTO ANP: ", std::to_string(comb.cProdANP));
  if (DetCombustiveis.contains(dc_CODIF) && !comb.CODIF.empty())
    detalhes.adicionar("AUTORIZAÇÃO/CODIF: ", comb.CODIF);
  if (DetCombustiveis.contains(dc_qTemp) && comb.qTemp > Money())
    detalhes.adicionar("QTD. FATURADA TEMP. AMBIENTE: ", casas(comb.qTemp, 4));
  if (DetCombustiveis.contains(dc_UFCons)) detalhes.adicionar("UF DE CONSUMO: ", comb.UFcons);
  // The taxed quantity decides for the whole CIDE group: when it is zero, the rate and the amount
  // are left out too, even if selected.
  if (comb.CIDE.qBCProd > Money()) {
    if (DetCombustiveis.contains(dc_qBCProd))
      detalhes.adicionar("BASE DE CÁLCULO CIDE: ", casas(comb.CIDE.qBCProd, 4));
    if (DetCombustiveis.contains(dc_vAliqProd))
      detalhes.adicionar("ALÍQUOTA CIDE: ", casas(comb.CIDE.vAliqProd, 4));
    if (DetCombustiveis.contains(dc_vCIDE))
      detalhes.adicionar("VALOR CIDE: ", casas(comb.CIDE.vCIDE, 2));
  }
  const Tencerrante& encerrante = comb.encerrante;
  // The pump readings depend on the nozzle number and not on DetCombustiveis. The first piece is a
  // heading, hence its empty value, and the pump number is the only optional piece.
  if (encerrante.nBico > 0) {
    detalhes.adicionar("ENCERRANTE", "");
    detalhes.adicionar("BICO: ", std::to_string(encerrante.nBico));
    if (encerrante.nBomba > 0) detalhes.adicionar("BOMBA: ", std::to_string(encerrante.nBomba));
    detalhes.adicionar("TANQUE: ", std::to_string(encerrante.nTanque));
    detalhes.adicionar("NO INÍCIO: ", casas(encerrante.vEncIni, 3));
    detalhes.adicionar("NO FINAL: ", casas(encerrante.vEncFin, 3));
  }
  return detalhes.texto();
}

// The meaning of the result follows ImprimeDescPorPercentual: the discount in money, or its
// percentage of the gross item value. A discount of 10 on 2 units at 50 gives 10 * 100 / (50 * 2)
// = 10 percent.
double TFiscalNFeDANFEClass::ManterVDesc(Money dvDesc, double dVUnCom, double dQCom) const {
  if (!ImprimeDescPorPercentual) return dvDesc.toDouble();
  // Positive price and quantity are required because their product is the divisor; otherwise the
  // percentage is 0.
  if (dvDesc > Money() && dVUnCom > 0 && dQCom > 0)
    return dvDesc.toDouble() * 100 / (dVUnCom * dQCom);
  return 0;
}

std::string TFiscalNFeDANFEClass::ManterDocreferenciados(const TNFe& aNFe) const {
  const TNFrefCollection& referencias = aNFe.Ide.NFref;
  if (!ExibeDadosDocReferenciados || referencias.Count() == 0) return {};
  std::string texto;
  // A label already in the text is not repeated: two NF-e keys in a row give "NFe Ref.:(key 1),
  // (key 2)". The first document of another kind brings its own label after the comma.
  const auto anexar = [&texto](std::string_view rotulo, const std::string& detalhe) {
    const std::string entre = "(" + detalhe + ")";
    if (texto.empty())
      texto = std::string(rotulo) + entre;
    else if (texto.find(rotulo) != std::string::npos)
      texto += ", " + entre;
    else
      texto += ", " + std::string(rotulo) + entre;
  };
  // The tests are independent, so an entry with more than one kind of reference filled in prints
  // each of them.
  for (int i = 0; i < referencias.Count(); ++i) {
    const TNFrefCollectionItem& ref = referencias.Items(i);
    if (!ref.refNFe.empty()) {
      // Positions 21 and 22 of an access key hold the document model, at offset 20 here. The
      // length test keeps substr within the key, and a shorter key takes the NF-e label.
      const std::string modelo = ref.refNFe.size() >= 22 ? ref.refNFe.substr(20, 2) : "";
      const char* rotulo = modelo == "59"   ? "CFe-SAT Ref.:"
                           : modelo == "65" ? "NFCe Ref.:"
                                            : "NFe Ref.:";
      anexar(rotulo, FormatarChaveAcesso(ref.refNFe));
    }
    if (!ref.refCTe.empty()) anexar("CTe Ref.:", FormatarChaveAcesso(ref.refCTe));
    if (ref.RefECF.modelo != ECFModRefVazio) {
      anexar("ECF Ref.:", "modelo: " + ECFModRefToStr(ref.RefECF.modelo) +
                              " ECF: " + ref.RefECF.nECF + " COO: " + ref.RefECF.nCOO);
    }
    if (!ref.RefNF.CNPJ.empty()) {
      anexar("NF Ref.:", "série: " + std::to_string(ref.RefNF.serie) +
                             " número: " + std::to_string(ref.RefNF.nNF) +
                             " emit: " + MaskCNPJOrCPF(ref.RefNF.CNPJ) +
                             " modelo: " + std::to_string(ref.RefNF.modelo));
    }
    if (ref.RefNFP.nNF > 0) {
      anexar("NFP Ref.:",
             "série: " + std::to_string(ref.RefNFP.serie) +
                 " número: " + std::to_string(ref.RefNFP.nNF) + " modelo: " + ref.RefNFP.modelo +
                 " emit: " + MaskCNPJOrCPF(ref.RefNFP.CNPJCPF) + " IE: " + ref.RefNFP.IE +
                 " UF: " + CodigoUFToSiglaUF(ref.RefNFP.cUF));
    }
  }
  // The closing separator lets other text follow directly; with nothing collected there is none.
  return texto.empty() ? texto : texto + SeparadorDetalhamentos();
}

// Normal emission has no notice. DPEC has its own wording with start and reason, and the remaining
// emission types share the general sentence after the switch.
std::string TFiscalNFeDANFEClass::ManterContingencia(const TNFe& aNFe) const {
  switch (aNFe.Ide.tpEmis) {
    case teNormal:
      return {};
    case teDPEC: {
      // A missing date or reason becomes a single blank, so both labels are printed in any case.
      const std::string inicio =
          aNFe.Ide.dhCont.isEmpty() ? std::string(" ") : FormatDateTimePtBr(aNFe.Ide.dhCont);
      const std::string motivo = aNFe.Ide.xJust.empty() ? std::string(" ") : aNFe.Ide.xJust;
      return "DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL "
             "DO BRASIL;DATA/HORA INÍCIO: " +
             inicio + ";MOTIVO CONTINGÊNCIA: " + motivo + ";";
    }
    case teContingencia:
    case teSCAN:
    case teFSDA:
    case teSVCAN:
    case teSVCRS:
    case teSVCSP:
    case teOffLine:
      break;
  }
  return "DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;";
}

// Percentage for the note's totals: taxes of 30 on products of 200 give 15 under ptValorProdutos.
// A base of zero or less gives 0 instead of a division by zero. In the custom mode the amounts are
// ignored and the stored percentage is returned.
double TFiscalNFeDANFEClass::ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const {
  switch (tributosPercentual_) {
    case ptValorProdutos:
      return dVProd > 0 ? dVTotTrib * 100 / dVProd : 0;
    case ptValorNF:
      return dVNF > 0 ? dVTotTrib * 100 / dVNF : 0;
    case ptPersonalizado:
      break;
  }
  return tributosPercentualPersonalizado_;
}

std::string TFiscalNFeDANFEClass::ManterValAprox(const TNFe& aNFe, int inItem) const {
  // ExibeTotalTributosItem is off by default, so the item text carries no taxes until the caller
  // turns it on.
  if (!itemValido(aNFe, inItem) || !ExibeTotalTributosItem) return {};
  const TDetCollectionItem& det = aNFe.Det.Items(inItem);
  const Money tributos = det.Imposto.vTotTrib;
  if (tributos.isZero()) return {};
  const TProd& prod = det.Prod;
  // Under ptValorNF the base is the item's value plus its freight, other costs, insurance, IPI and
  // ICMS-ST; the other modes, the custom one included, use the product value alone. With a product
  // of 100, freight of 20 and taxes of 30, the result is 25,00% under ptValorNF and 30,00%
  // otherwise.
  const Money base = tributosPercentual_ == ptValorNF
                         ? prod.vProd + prod.vFrete + prod.vOutro + prod.vSeg +
                               det.Imposto.IPI.vIPI + det.Imposto.ICMS.vICMSST
                         : prod.vProd;
  std::string texto = "Val Aprox Tributos: " + casas(tributos, 2);
  // With a zero base the amount is printed without a percentage, which avoids the division.
  if (!base.isZero()) texto += " (" + casas(tributos.toDouble() * 100 / base.toDouble(), 2) + "%)";
  return texto;
}

}  // namespace fiscal
