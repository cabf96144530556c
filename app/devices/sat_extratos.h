#pragma once
// The two receipts of the SAT device (the CF-e extract) as stand-ins: their settings, the logo
// picture loaded from a file, and, for the report-roll receipt, the printer it is sent to, which
// must be one the system has.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "fiscal/dfe/report/fiscal_dfe_report.h"

namespace app {

class PosPrinterLink;

// A printer name the system does not know.
class EImpressoraInexistente : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TFiscalSATExtratoClass {
 public:
  TFiscalSATExtratoClass() = default;
  virtual ~TFiscalSATExtratoClass() = default;
  TFiscalSATExtratoClass(const TFiscalSATExtratoClass&) = delete;
  TFiscalSATExtratoClass& operator=(const TFiscalSATExtratoClass&) = delete;

  virtual std::string ClassName() const { return "TFiscalSATExtratoClass"; }

  double MargemSuperior = 0.8;  // centimetres
  double MargemInferior = 0.8;
  double MargemEsquerda = 0.6;
  double MargemDireita = 0.51;
  fiscal::TCasasDecimais CasasDecimais;
  bool ImprimeQRCode = true;
  std::string MsgAppQRCode;
  std::string Sistema;
  std::string Site;
  std::string Logo;  // the picture's bytes; empty: no logo

  // The logo from a picture file; false (the logo unchanged) when the file cannot be read.
  bool CarregarLogo(const std::filesystem::path& arquivo);
};

// The receipt drawn as a report on a roll of `LarguraBobina` pixels.
class TFiscalSATExtratoFortes final : public TFiscalSATExtratoClass {
 public:
  // `impressoraExiste` answers whether the system has a printer of that name (never, when
  // empty).
  explicit TFiscalSATExtratoFortes(std::function<bool(const std::string&)> impressoraExiste = {})
      : impressoraExiste_(std::move(impressoraExiste)) {}

  std::string ClassName() const override { return "TFiscalSATExtratoFortes"; }

  int LarguraBobina = 302;
  bool MostraPreview = false;
  // The printer's name; empty: the system's default.
  const std::string& Impressora() const { return impressora_; }
  // Throws EImpressoraInexistente "Impressora não encontrada: <nome>" for a name the system does
  // not have (the setting is then unchanged); the empty name is the default printer.
  void SetImpressora(const std::string& nome);

 private:
  std::function<bool(const std::string&)> impressoraExiste_;
  std::string impressora_;
};

// The receipt as ESC/POS text for a receipt printer.
class TFiscalSATExtratoESCPOS final : public TFiscalSATExtratoClass {
 public:
  std::string ClassName() const override { return "TFiscalSATExtratoESCPOS"; }

  bool ImprimeEmUmaLinha = false;
  PosPrinterLink* PosPrinter = nullptr;  // not owned; none linked by the program
};

}  // namespace app
