#pragma once
// The NFC-e DANFE on a receipt roll: the sale document and the cancellation document laid out
// in bands on one page as long as the note needs, printed, previewed or written to PDF. The
// NF-e component uses it as its DANFE for model 65 notes. Without a note the first note of the
// linked component is printed. There is no HTML output.

#include <memory>
#include <string>
#include <string_view>

#include "fiscal/danfe/render/relatorio_bobina.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"

namespace fiscal {

class SaidaRelatorio;

// A font setting of a layout: face name, size in points, style.
struct TFonteRelatorio {
  std::string Name;
  int Size = 0;
  bool Bold = false;
  bool Italic = false;
};

// The output of one print: the printer or preview, or a PDF file.
enum TFiscalNFeDANFCeFiltro { fiNenhum, fiPDF };

class TFiscalNFeDANFCeFortes : public TFiscalNFeDANFCEClass {
 public:
  TFiscalNFeDANFCeFortes();
  ~TFiscalNFeDANFCeFortes() override;

  std::string ClassName() const override { return "TFiscalNFeDANFCeFortes"; }

  TFonteRelatorio FonteLinhaItem{"Lucida Console", 7, false, false};  // the item lines
  int TamanhoLogoHeight = 50;                                         // pixels
  int TamanhoLogoWidth = 77;

  // The note being printed (the last one printed afterwards); not owned.
  const TNFe* FpNFe() const { return fpNFe_; }

  // Throw EFiscalNFeException "Componente FiscalNFe não atribuído" without a note and without a
  // linked component, and "Não foi possível gerar o DANFE: <causa>" when the layout cannot be
  // prepared (then ArquivoPDF is empty). The PDF operations write PathPDF + the job title with
  // the extension ".pdf": the 44 key digits + "-nfe.pdf" ("-cancelado-nfe.pdf" for the
  // cancellation document) unless NomeDocumento names the job.
  void ImprimirDANFE(const TNFe* NFE = nullptr) override;
  // The cancellation document, in summary; Cancelada is left as it is.
  void ImprimirDANFECancelado(const TNFe* NFE = nullptr) override;
  void ImprimirDANFEResumido(const TNFe* NFE = nullptr) override;
  void ImprimirDANFEPDF(const TNFe* NFE = nullptr) override;
  void ImprimirDANFEResumidoPDF(const TNFe* NFE = nullptr) override;
  void ImprimirEVENTO(const TNFe* NFE = nullptr) override;
  void ImprimirEVENTOPDF(const TNFe* NFE = nullptr) override;

  // The text's fields ("|" between them) spread over the most characters whose width in `AFonte`
  // stays below `ALarguraPixels`; a text already too wide comes back with blanks for the bars.
  std::string JustificarLinha(std::string_view ATexto, double ALarguraPixels,
                              const Fonte& AFonte) const;
  // Lowers the memo's font a point at a time, not below `ATamanhoMinimo` (at least 1), while its
  // text is wider than `ALarguraPixels`.
  void AjustarFonteMemo(RotuloFaixa& AMemo, double ALarguraPixels, int ATamanhoMinimo) const;

  // The paper width of a roll `larguraBobina` report pixels wide: whole millimetres, ties to
  // even (302 gives 80, 280 gives 74).
  static int LarguraPapelMm(int larguraBobina);

  // Where previews and the print dialog go: the Qt windows unless set. Not owned.
  void SetSaida(SaidaRelatorio* saida) { saida_ = saida; }

 private:
  void DefinirNFe(const TNFe* NFE);
  void ImprimirRelatorioVenda(bool AResumido, TFiscalNFeDANFCeFiltro AFiltro);
  void ImprimirRelatorioCancelamento(bool AResumido, TFiscalNFeDANFCeFiltro AFiltro);
  void ExecutarRelatorio(bool ACancelamento, bool AResumido, TFiscalNFeDANFCeFiltro AFiltro);
  SaidaRelatorio& saida();

  const TNFe* fpNFe_ = nullptr;
  SaidaRelatorio* saida_ = nullptr;
  std::unique_ptr<SaidaRelatorio> saidaPadrao_;
};

}  // namespace fiscal
