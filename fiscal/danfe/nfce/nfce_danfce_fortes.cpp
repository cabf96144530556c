/*
 * Runs one print of a receipt roll from the chosen note to paper, preview or PDF. Each public
 * print operation first fixes the note in `fpNFe_` and then reaches ExecutarRelatorio, which
 * builds a fresh form, copies the settings into the chosen report, prepares it and sends it out.
 * The form reads the note back through FpNFe, so the note has to be set before the form is
 * prepared. The text fitting helpers are called back by the form's handlers while the layout is
 * being prepared.
 */
#include "fiscal/danfe/nfce/nfce_danfce_fortes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/danfe/nfce/dfe_report_fortes.h"
#include "fiscal/danfe/nfce/nfce_danfce_fortes_fr.h"
#include "fiscal/danfe/render/fontes.h"
#include "fiscal/danfe/render/saida.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"

namespace fiscal {

namespace {

double larguraPx(const Fonte& fonte, const std::string& texto) {
  return FontesImpressao::LarguraMm(fonte, QString::fromStdString(texto)) * kPixelsPorMm;
}

// The name with its extension (after the last "." of the last path step) replaced by `ext`.
std::string trocarExtensao(const std::string& nome, const std::string& ext) {
  // A dot before the last slash belongs to a folder: "a.b/nota" becomes "a.b/nota.pdf", while
  // "a.b/nota.xml" loses its ".xml" first.
  const std::string::size_type barra = nome.find_last_of('/');
  const std::string::size_type ponto = nome.find_last_of('.');
  if (ponto == std::string::npos || (barra != std::string::npos && ponto < barra)) {
    return nome + ext;
  }
  return nome.substr(0, ponto) + ext;
}

}  // namespace

TFiscalNFeDANFCeFortes::TFiscalNFeDANFCeFortes() = default;

TFiscalNFeDANFCeFortes::~TFiscalNFeDANFCeFortes() = default;

int TFiscalNFeDANFCeFortes::LarguraPapelMm(int larguraBobina) {
  return static_cast<int>(std::nearbyint(larguraBobina / kPixelsPorMm));
}

// The Qt output is created at the first print or preview that needs it and kept for later ones. A
// PDF export does not come through here, so it creates none.
SaidaRelatorio& TFiscalNFeDANFCeFortes::saida() {
  if (saida_ != nullptr) return *saida_;
  if (!saidaPadrao_) saidaPadrao_ = std::make_unique<SaidaRelatorioQt>();
  return *saidaPadrao_;
}

void TFiscalNFeDANFCeFortes::DefinirNFe(const TNFe* NFE) {
  if (NFE != nullptr) {
    fpNFe_ = NFE;
    return;
  }
  if (FiscalNFe() == nullptr) throw EFiscalNFeException("Componente FiscalNFe não atribuído");
  // The pointer leads into the component's own list. That note has to stay alive through the
  // print, and for as long as FpNFe is used afterwards.
  fpNFe_ = &FiscalNFe()->NotasFiscais().Items(0).NFe();
}

void TFiscalNFeDANFCeFortes::ImprimirDANFE(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirRelatorioVenda(false, fiNenhum);
}

void TFiscalNFeDANFCeFortes::ImprimirDANFECancelado(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirRelatorioCancelamento(true, fiNenhum);
}

void TFiscalNFeDANFCeFortes::ImprimirDANFEResumido(const TNFe* NFE) {
  DefinirNFe(NFE);
  ImprimirRelatorioVenda(true, fiNenhum);
}

void TFiscalNFeDANFCeFortes::ImprimirDANFEPDF(const TNFe* NFE) {
  SetArquivoPDF({});  // a PDF that is not written leaves no name behind
  DefinirNFe(NFE);
  ImprimirRelatorioVenda(false, fiPDF);
}

void TFiscalNFeDANFCeFortes::ImprimirDANFEResumidoPDF(const TNFe* NFE) {
  SetArquivoPDF({});  // a PDF that is not written leaves no name behind
  DefinirNFe(NFE);
  ImprimirRelatorioVenda(true, fiPDF);
}

void TFiscalNFeDANFCeFortes::ImprimirEVENTO(const TNFe* NFE) {
  ImprimirDANFECancelado(NFE);
}

void TFiscalNFeDANFCeFortes::ImprimirEVENTOPDF(const TNFe* NFE) {
  SetArquivoPDF({});  // a PDF that is not written leaves no name behind
  DefinirNFe(NFE);
  ImprimirRelatorioCancelamento(true, fiPDF);
}

void TFiscalNFeDANFCeFortes::ImprimirRelatorioVenda(bool AResumido,
                                                    TFiscalNFeDANFCeFiltro AFiltro) {
  ExecutarRelatorio(false, AResumido, AFiltro);
}

void TFiscalNFeDANFCeFortes::ImprimirRelatorioCancelamento(bool AResumido,
                                                           TFiscalNFeDANFCeFiltro AFiltro) {
  ExecutarRelatorio(true, AResumido, AFiltro);
}

void TFiscalNFeDANFCeFortes::ExecutarRelatorio(bool ACancelamento, bool AResumido,
                                               TFiscalNFeDANFCeFiltro AFiltro) {
  // The form lives for this one print, so label texts, visibility and record positions from an
  // earlier print cannot leak into this one.
  TFiscalNFeDANFCeFortesFr form(*this);
  form.fFiltro = AFiltro;
  form.fResumido = AResumido;
  RelatorioBobina& relatorio = ACancelamento ? form.rlCancelamento : form.rlVenda;

  if (relatorio.Copias != NumCopias()) relatorio.Copias = NumCopias();
  if (!Impressora.empty()) relatorio.Impressora = Impressora;
  relatorio.Titulo = NomeDocumento;
  if (relatorio.Titulo.empty()) {
    // KeepDigits drops the letters in front of the key. The title keeps an ".xml" ending, which
    // trocarExtensao turns into ".pdf" for the exported file.
    relatorio.Titulo =
        KeepDigits(fpNFe_->infNFe.ID) + (ACancelamento ? "-cancelado" : "") + "-nfe.xml";
  }
  relatorio.ShowProgress = MostraStatus;
  relatorio.PrintDialog = !MostraPreview && Impressora.empty();
  relatorio.LarguraPx = LarguraBobina;
  relatorio.Margens = QMarginsF(MargemEsquerda, MargemSuperior, MargemDireita, MargemInferior);
  relatorio.LarguraPapelMm = LarguraPapelMm(LarguraBobina);

  bool preparado = false;
  try {
    // The order of the handlers matters: the general one would otherwise wrap the component's own
    // messages in the generic text.
    preparado = relatorio.Prepare();
  } catch (const EFiscalDFeException&) {
    throw;  // the component's own messages (the security code, the services table)
  } catch (const std::exception& erro) {
    throw EFiscalNFeException(std::string("Não foi possível gerar o DANFE: ") + erro.what());
  }
  if (!preparado) throw EFiscalNFeException("Não foi possível gerar o DANFE");

  if (AFiltro == fiNenhum) {
    if (MostraPreview) {
      relatorio.Visualizar(saida());
    } else {
      relatorio.Imprimir(saida());
    }
    return;
  }
  ExportacaoPdf& filtro = form.RLPDFFilter1;
  TDFeReportFortes::AjustarFiltroPDF(
      filtro, *this, WithTrailingBackslash(PathPDF()) + trocarExtensao(relatorio.Titulo, ".pdf"));
  filtro.Title = relatorio.Titulo;
  filtro.Author = Sistema.empty() ? std::string("Emissor de NFe") : Sistema;
  filtro.Export(relatorio.Preparado());
  // Set only once Export has returned, so a failed export leaves the name empty, as the PDF
  // operations cleared it.
  SetArquivoPDF(filtro.FileName);
}

std::string TFiscalNFeDANFCeFortes::JustificarLinha(std::string_view ATexto, double ALarguraPixels,
                                                    const Fonte& AFonte) const {
  const int proprio = static_cast<int>(utf8::length(ATexto));
  // Each character is at least a hair wide, so the search ends.
  const int limite = proprio + 1 + static_cast<int>(std::max(0.0, ALarguraPixels));
  // Tries one more character per pass and returns the last width that still fitted. For a text of
  // 20 characters where 30 is the first width to reach the limit, the result is 29 wide. If 21 is
  // already too much, it falls back to 20.
  int largura = proprio + 1;
  while (largura <= limite &&
         larguraPx(AFonte, FitJustified(ATexto, largura, U'|', U' ', true)) < ALarguraPixels) {
    ++largura;
  }
  return FitJustified(ATexto, largura - 1, U'|', U' ', true);
}

void TFiscalNFeDANFCeFortes::AjustarFonteMemo(RotuloFaixa& AMemo, double ALarguraPixels,
                                              int ATamanhoMinimo) const {
  const double minimo = std::max(1, ATamanhoMinimo);
  const std::string texto = AMemo.texto.toStdString();
  // The last step is cut off at the minimum: from 9.75 points with a minimum of 5 the sizes are
  // 8.75, 7.75, 6.75, 5.75 and 5. At the minimum the text may still be too wide.
  while (AMemo.fonte.pontos > minimo && larguraPx(AMemo.fonte, texto) > ALarguraPixels)
    AMemo.fonte.pontos = std::max(minimo, AMemo.fonte.pontos - 1);
}

}  // namespace fiscal
