// The receipt text of a pharmacy-benefit sale, on the fiscal printer or the raw text printer.

#include <exception>
#include <memory>

#include "app/devices/char_printer.h"
#include "app/devices/fiscal_printer.h"
#include "app/routines/dialog_service.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

}  // namespace

void TFuncoesPAF::EmiteGerencialVidaLink(const QString& Texto, const QString& pCOO,
                                         const QString& pFormaPag, double pValor) {
  try {
    ecf().AbreCupomVinculado(pCOO.toStdString(), pFormaPag.toStdString(), pValor);
  } catch (const std::exception&) {
    try {
      ecf().AbreRelatorioGerencial(0);
    } catch (const std::exception&) {
      dialogs().messageBox(q("Erro ao comunicar com a impressora!!!"), QString(),
                           app::MessageIcon::error, app::MessageButtons::ok);
      return;
    }
  }
  ImprimeRelatorioGerencial(Texto);
  FechaRelatorioGerencial(0);
}

void TFuncoesPAF::EmiteGerencialVidaLinkNFCe(const QString& Texto, const QString& /*pCOO*/,
                                             const QString& /*pFormaPag*/, double /*pValor*/) {
  std::unique_ptr<app::RawPrintQueue> fila;
  if (impressoraTexto_ == nullptr)
    fila = std::make_unique<app::RawPrintQueue>(gImpressora.toStdString());
  app::RawPrinterDevice& dispositivo = impressoraTexto_ != nullptr ? *impressoraTexto_ : *fila;
  app::TCharPrinter impressora(dispositivo);
  // A job that does not open takes no text: each step answers for itself, as the receipt is
  // informative and the sale is already made.
  impressora.OpenDoc(q("CUPOM PBM"));
  impressora.SendData(QString(QChar(0x1B)) + q("@"));
  impressora.SendData(QString(14, u' ') + q("CUPOM PBM") + QString(21, u' '));
  impressora.SendData(Texto + q("\r\n"));
  impressora.SendData(QString(QChar(0x0C)));
  try {
    impressora.CloseDoc();
  } catch (const app::ERawPrinter&) {
    return;  // a job the device could not deliver is passed over likewise
  }
}

}  // namespace pos
