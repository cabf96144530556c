#pragma once
// The base of the A4 DANFE of the NF-e (model 55): options of the receipt stub, the invoice box
// and the item details, and the formatters of vehicle, medicine, weapon, fuel and batch details,
// discounts, referenced documents, contingency and tax percentages.

#include <set>
#include <string>

#include "fiscal/dfe/report/danfe_report.h"

namespace fiscal {

enum TDetVeiculo {
  dv_tpOp,
  dv_chassi,
  dv_cCor,
  dv_xCor,
  dv_pot,
  dv_cilin,
  dv_pesoL,
  dv_pesoB,
  dv_nSerie,
  dv_tpComb,
  dv_nMotor,
  dv_CMT,
  dv_dist,
  dv_anoMod,
  dv_anoFab,
  dv_tpPint,
  dv_tpVeic,
  dv_espVeic,
  dv_VIN,
  dv_condVeic,
  dv_cMod,
  dv_cCorDENATRAN,
  dv_lota,
  dv_tpRest,
};
enum TDetMedicamento { dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC };
enum TDetArmamento { da_tpArma, da_nSerie, da_nCano, da_descr };
enum TDetCombustivel {
  dc_cProdANP,
  dc_CODIF,
  dc_qTemp,
  dc_UFCons,
  dc_CIDE,
  dc_qBCProd,
  dc_vAliqProd,
  dc_vCIDE,
};
using TDetVeiculos = std::set<TDetVeiculo>;
using TDetMedicamentos = std::set<TDetMedicamento>;
using TDetArmamentos = std::set<TDetArmamento>;
using TDetCombustiveis = std::set<TDetCombustivel>;

class TFiscalNFeDANFEClass : public TFiscalDFeDANFeReport {
 public:
  std::string ClassName() const override { return "TFiscalNFeDANFEClass"; }

  bool ImprimeDescPorPercentual = false;
  bool FormularioContinuo = false;
  TImprimirUnidQtdeValor ImprimeValor = iuComercial;
  bool ImprimeDetalhamentoEspecifico = true;
  TPosRecibo PosCanhoto = prCabecalho;
  bool ExibeResumoCanhoto = true;
  std::string TextoResumoCanhoto;
  bool ExibeCampoFatura = true;
  bool ExibeDadosISSQN = false;
  bool ExibeDadosDocReferenciados = true;
  TDetVeiculos DetVeiculos = {dv_chassi, dv_xCor,   dv_nSerie, dv_tpComb,
                              dv_nMotor, dv_anoMod, dv_anoFab};
  TDetMedicamentos DetMedicamentos = {dm_nLote, dm_qLote, dm_dFab, dm_dVal, dm_vPMC};
  TDetArmamentos DetArmamentos = {da_tpArma, da_nSerie, da_nCano, da_descr};
  TDetCombustiveis DetCombustiveis = {dc_cProdANP, dc_CODIF,   dc_qTemp,     dc_UFCons,
                                      dc_CIDE,     dc_qBCProd, dc_vAliqProd, dc_vCIDE};

  // Anything but ptPersonalizado also zeroes TributosPercentualPersonalizado.
  TpcnPercentualTributos TributosPercentual() const { return tributosPercentual_; }
  void SetTributosPercentual(TpcnPercentualTributos value);
  // Kept only while TributosPercentual is ptPersonalizado; 0 otherwise.
  double TributosPercentualPersonalizado() const { return tributosPercentualPersonalizado_; }
  void SetTributosPercentualPersonalizado(double value);

  // The base text followed by the approximate taxes and, with ImprimeDetalhamentoEspecifico,
  // the vehicle, medicine, batch, weapon and fuel details of the item.
  std::string ManterinfAdProd(const TNFe& aNFe, int inItem) const override;

  // Detail texts of an item: empty without such data, else starting with the separator and
  // each label and value followed by it.
  virtual std::string ManterVeiculos(const TNFe& aNFe, int inItem) const;
  virtual std::string ManterMedicamentos(const TNFe& aNFe, int inItem) const;
  virtual std::string ManterArma(const TNFe& aNFe, int inItem) const;
  virtual std::string ManterCombustivel(const TNFe& aNFe, int inItem) const;
  virtual std::string ManterRastro(const TNFe& aNFe, int inItem) const;
  // The discount, or with ImprimeDescPorPercentual its percentage of dVUnCom × dQCom (0 when
  // any of the three is not positive).
  virtual double ManterVDesc(Money dvDesc, double dVUnCom, double dQCom) const;
  virtual std::string ManterDocreferenciados(const TNFe& aNFe) const;
  virtual std::string ManterContingencia(const TNFe& aNFe) const;
  virtual double ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const;
  // "Val Aprox Tributos: " with the item's amount and its percentage (left out when the base
  // is 0); empty with ExibeTotalTributosItem off or no amount.
  virtual std::string ManterValAprox(const TNFe& aNFe, int inItem) const;

 private:
  TpcnPercentualTributos tributosPercentual_ = ptValorProdutos;
  double tributosPercentualPersonalizado_ = 0;
};

}  // namespace fiscal
