#pragma once
// The base of every DANFE: the link with the NF-e component (kept on both sides), the DANFE
// kind, the per-print values set by the caller (protocol, cancelled flag, tax totals), the print
// operations a layout implements, and the formatters that turn parts of a note into the wording
// printed on the page. Prints nothing: each print operation of this class throws
// EFiscalNFeException "<operation> não implementado em: <class>".

#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/codes/codes_tax.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/dfe/report/fiscal_dfe_report.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal {

class TFiscalNFe;

// How the approximate taxes are shown.
enum TpcnTributos { trbNenhum, trbNormal, trbSeparadamente };
// Where an item's additional text goes.
enum TinfAdcProd { infNenhum, infDescricao, infSeparadamente };

class TFiscalDFeDANFeReport : public TFiscalDFeReport {
 public:
  TFiscalDFeDANFeReport() = default;
  // Clears the component's link to this DANFE.
  ~TFiscalDFeDANFeReport() override;

  std::string ClassName() const override { return "TFiscalDFeDANFeReport"; }

  // The linked NF-e component, or null. Setting it also makes this DANFE the component's DANFE
  // and clears the old component's link; the link holds until either side changes it or is
  // destroyed. Not owned.
  TFiscalNFe* FiscalNFe() const { return fiscalNFe_; }
  void SetFiscalNFe(TFiscalNFe* value);

  bool ImprimeTotalLiquido = true;
  bool ImprimeCodigoEan = false;
  TpcnTributos ImprimeTributos = trbNormal;
  bool QuebraLinhaEmDetalhamentos = true;
  bool ExibeTotalTributosItem = false;
  TinfAdcProd ExibeInforAdicProduto = infDescricao;
  bool ImprimeNomeFantasia = false;
  bool ImprimeEmUmaLinha = false;

  // Values for one print, set by the caller before printing; nothing here resets them.
  std::string Protocolo;
  bool Cancelada = false;
  Money vTribFed;
  Money vTribEst;
  Money vTribMun;
  std::string FonteTributos;
  std::string ChaveTributos;

  TpcnTipoImpressao TipoDANFE() const { return tipoDANFE_; }
  virtual void SetTipoDANFE(TpcnTipoImpressao value) { tipoDANFE_ = value; }

  // The print operations. With a note, that note; with null, every note of the linked
  // component's notes collection. ImprimirDANFEPDF writes PathPDF + key + "-nfe.pdf".
  virtual void ImprimirDANFE(const TNFe* nfe = nullptr);
  // Sets Cancelada (left set) and prints through ImprimirDANFE.
  virtual void ImprimirDANFECancelado(const TNFe* nfe = nullptr);
  virtual void ImprimirDANFEResumido(const TNFe* nfe = nullptr);
  virtual void ImprimirDANFEPDF(const TNFe* nfe = nullptr);
  virtual void ImprimirDANFEResumidoPDF(const TNFe* nfe = nullptr);
  virtual void ImprimirEVENTO(const TNFe* nfe = nullptr);
  virtual void ImprimirEVENTOPDF(const TNFe* nfe = nullptr);
  virtual void ImprimirINUTILIZACAO(const TNFe* nfe = nullptr);
  virtual void ImprimirINUTILIZACAOPDF(const TNFe* nfe = nullptr);

  // With UsaSeparadorPathPDF: `aPasta` followed by the save-folder levels of the linked
  // component's file settings, dated and keyed by its first note; `aPasta` itself when no
  // component is linked or it holds no note.
  std::string MontarPathPDF(std::string_view aPasta) const override;

  // The formatters. Item indexes count from 0; an index out of range gives the empty text.
  // Money is written with "," decimals and "." thousands.
  virtual std::string SeparadorDetalhamentos() const;  // CR LF, or " - "
  virtual std::string ManterCodigo(std::string_view scEAN, std::string_view scProd) const;
  virtual std::string ManterNomeImpresso(std::string_view sXNome, std::string_view sXFant) const;
  virtual std::string ManterUnidades(std::string_view sUCom, std::string_view sUTrib) const;
  virtual std::string ManterQuantidades(double dQCom, double dQTrib) const;
  virtual std::string ManterValoresUnitarios(double dVCom, double dVTrib) const;
  virtual std::string ManterInfAdFisco(const TNFe& aNFe) const;
  virtual std::string TrataDocumento(std::string_view sCNPJCPF) const;
  virtual std::string ManterinfAdProd(const TNFe& aNFe, int inItem) const;
  virtual std::string ManterInfCompl(const TNFe& aNFe) const;
  virtual std::string ManterInfContr(const TNFe& aNFe) const;
  virtual std::string ManterObsFisco(const TNFe& aNFe) const;
  virtual std::string ManterProcreferenciado(const TNFe& aNFe) const;
  virtual std::string ManterVprod(double dVProd, double dvDesc) const;
  virtual std::string ManterCst(TpcnCRT dCRT, TpcnCSOSNIcms dCSOSN, TpcnCSTIcms dCST) const;
  virtual std::string ManterdvTotTrib(double dvTotTrib) const;
  // The item's xProd followed by ManterinfAdProd.
  std::string ManterXProd(const TNFe& aNFe, int inItem) const;

 protected:
  [[noreturn]] void naoImplementado(std::string_view operacao) const;
  static bool itemValido(const TNFe& aNFe, int inItem);

 private:
  TFiscalNFe* fiscalNFe_ = nullptr;
  TpcnTipoImpressao tipoDANFE_ = tiRetrato;
};

}  // namespace fiscal
