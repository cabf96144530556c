#pragma once
// The common base of every printout of a fiscal document: the print settings each layout reads
// (printer, copies, preview, margins, logo, footer credits, PDF folder), the decimal places of
// quantities and unit values, and the two number formatters of the item lines. Prints nothing.

#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_identification.h"

namespace fiscal {

// Decimal places (or masks) of the quantities and unit values printed on item lines.
class TCasasDecimais {
 public:
  TDetFormato Formato = tdetInteger;
  std::string MaskqCom = ",0.00";
  std::string MaskvUnCom = ",0.00";

  int qCom() const { return qCom_; }
  void SetqCom(int value);  // kept within 0..4
  int vUnCom() const { return vUnCom_; }
  void SetvUnCom(int value);  // kept within 0..10

 private:
  int qCom_ = 2;
  int vUnCom_ = 2;
};

class TFiscalDFeReport {
 public:
  TFiscalDFeReport() = default;
  virtual ~TFiscalDFeReport() = default;
  TFiscalDFeReport(const TFiscalDFeReport&) = delete;
  TFiscalDFeReport& operator=(const TFiscalDFeReport&) = delete;

  // The class name shown in "... não implementado em: <class>".
  virtual std::string ClassName() const { return "TFiscalDFeReport"; }

  bool UsaSeparadorPathPDF = false;
  std::string Impressora;  // empty: the system's default printer
  bool MostraSetup = false;
  bool MostraPreview = true;
  bool MostraStatus = true;
  std::string Logo;  // a file name, or the picture's bytes
  std::string Sistema = "Emissor de NFe";
  std::string Usuario;
  std::string Fax;
  std::string Site;
  std::string Email;
  double MargemInferior = 0.8;  // centimetres
  double MargemSuperior = 0.8;
  double MargemEsquerda = 0.6;
  double MargemDireita = 0.51;
  bool ExpandeLogoMarca = false;
  std::string NomeDocumento;

  TCasasDecimais& CasasDecimais() { return casasDecimais_; }
  const TCasasDecimais& CasasDecimais() const { return casasDecimais_; }

  // The PDF folder: the stored folder, or the program's folder plus "pdf/" when empty; passed
  // through MontarPathPDF when UsaSeparadorPathPDF is on. Always ends in "/".
  std::string PathPDF() const;
  // Stored trimmed, with a final "/" when not empty.
  void SetPathPDF(std::string_view value);
  // The folder as set, before the default and the save-folder levels.
  const std::string& PathPDFInformado() const { return pathPDF_; }

  // Copies; a value of 0 or less is ignored.
  int NumCopias() const { return numCopias_; }
  void SetNumCopias(int value);

  // The full name of the last PDF a layout wrote.
  const std::string& ArquivoPDF() const { return arquivoPDF_; }

  // The folder PathPDF uses for `aPasta`; here `aPasta` itself.
  virtual std::string MontarPathPDF(std::string_view aPasta) const;
  // A whole quantity not forced to decimals prints as an integer ("3", "1500"); otherwise by
  // CasasDecimais (places qCom with thousands, or MaskqCom), "," decimal and "." thousands.
  virtual std::string FormatarQuantidade(double dValor, bool dForcarDecimais = true) const;
  // By CasasDecimais (places vUnCom with thousands, or MaskvUnCom), always with decimals.
  virtual std::string FormatarValorUnitario(double dValor) const;

  // `aText` with each `aPadrao` wrapped in `aTag` and its closing tag ("<" turned to "</").
  static std::string DestacarComTag(std::string_view aText, std::string_view aPadrao,
                                    std::string_view aTag);

 protected:
  void SetArquivoPDF(std::string value) { arquivoPDF_ = std::move(value); }

 private:
  std::string pathPDF_;
  int numCopias_ = 1;
  TCasasDecimais casasDecimais_;
  std::string arquivoPDF_;
};

}  // namespace fiscal
