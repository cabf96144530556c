#pragma once
// The A4 DANFE component of the NF-e: the NF-e DANFE base with the template and output settings
// of its engine object, to which it forwards every print operation. Qt-free header.

#include <memory>
#include <string>

#include "fiscal/danfe/fiscal_nfe_fr_class.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"

namespace fiscal {

class TFiscalNFeDANFEFR : public TFiscalNFeDANFEClass {
 public:
  TFiscalNFeDANFEFR();
  ~TFiscalNFeDANFEFR() override;

  std::string ClassName() const override { return "TFiscalNFeDANFEFR"; }

  int EspessuraBorda = 1;  // kept with the component; the layouts draw their own borders
  // Appended under the status watermark (Parametros.Mensagem0).
  std::string MarcaDaguaMSG;
  bool ExpandirDadosAdicionaisAuto = false;

  // Settings held by the engine object: reading and writing them reads and writes the engine's.
  const std::string& FastFile() const { return engine_->FastFile; }
  void SetFastFile(std::string value) { engine_->FastFile = std::move(value); }
  const std::string& FastFileEvento() const { return engine_->FastFileEvento; }
  void SetFastFileEvento(std::string value) { engine_->FastFileEvento = std::move(value); }
  const std::string& FastFileInutilizacao() const { return engine_->FastFileInutilizacao; }
  void SetFastFileInutilizacao(std::string value) {
    engine_->FastFileInutilizacao = std::move(value);
  }
  bool IncorporarBackgroundPdf() const { return engine_->IncorporarBackgroundPdf; }
  void SetIncorporarBackgroundPdf(bool value) { engine_->IncorporarBackgroundPdf = value; }
  bool IncorporarFontesPdf() const { return engine_->IncorporarFontesPdf; }
  void SetIncorporarFontesPdf(bool value) { engine_->IncorporarFontesPdf = value; }
  TfrxPrintMode PrintMode() const { return engine_->PrintMode; }
  void SetPrintMode(TfrxPrintMode value) { engine_->PrintMode = value; }
  int PrintOnSheet() const { return engine_->PrintOnSheet; }
  void SetPrintOnSheet(int value) { engine_->PrintOnSheet = value; }
  const TBorderIcons& BorderIcon() const { return engine_->BorderIcon; }
  void SetBorderIcon(TBorderIcons value) { engine_->BorderIcon = std::move(value); }
  bool ExibeCaptionButton() const { return engine_->ExibeCaptionButton; }
  void SetExibeCaptionButton(bool value) { engine_->ExibeCaptionButton = value; }

  // The voiding result the voiding report prints; not owned.
  void SetInutilizacao(const DadosInutilizacao* value) { engine_->Inutilizacao = value; }

  // The engine's prepared reports (null when the template is not set or preparing fails).
  MotorRelatorio* PreparedReport() { return engine_->GetPreparedReport(); }
  MotorRelatorio* PreparedReportEvento() { return engine_->GetPreparedReportEvento(); }
  MotorRelatorio* PreparedReportInutilizacao() { return engine_->GetPreparedReportInutilizacao(); }
  TFiscalNFeFRClass& Engine() { return *engine_; }

  // Forwarded to the engine; the PDF operations then set ArquivoPDF to the file written, or to
  // the empty text when the preparation failed (the failure is raised after that).
  void ImprimirDANFE(const TNFe* nfe = nullptr) override;
  void ImprimirDANFEResumido(const TNFe* nfe = nullptr) override;
  void ImprimirDANFEPDF(const TNFe* nfe = nullptr) override;
  void ImprimirEVENTO(const TNFe* nfe = nullptr) override;
  void ImprimirEVENTOPDF(const TNFe* nfe = nullptr) override;
  void ImprimirINUTILIZACAO(const TNFe* nfe = nullptr) override;
  void ImprimirINUTILIZACAOPDF(const TNFe* nfe = nullptr) override;

 private:
  template <typename Operacao>
  void paraPdf(Operacao operacao);

  std::unique_ptr<TFiscalNFeFRClass> engine_;
};

}  // namespace fiscal
