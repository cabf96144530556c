/*
 * Paints prepared report pages onto a PDF file, a printer or a print preview. The three routes
 * differ in how they set up paper, resolution and copies, then meet in one painting routine that
 * needs only a scale in device pixels per millimetre and an origin. Printing and preview share the
 * same page loop, the preview running it whenever Qt asks for a repaint. In each route the first
 * page's layout is set before the painter begins, and each later one before its new page is
 * started.
 */
#include "fiscal/danfe/render/saida.h"

#include <QFile>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "fiscal/danfe/render/fontes.h"

namespace fiscal {

namespace {

constexpr double kMmPorPolegada = 25.4;

// At 600 dots per inch the scale is 600 / 25.4, about 23.62, so 5 mm from the paper's edge lands
// about 118 pixels from `origem`.
QRectF emPixels(const QRectF& mm, double escala, QPointF origem) {
  return QRectF(origem.x() + mm.left() * escala, origem.y() + mm.top() * escala,
                mm.width() * escala, mm.height() * escala);
}

void pintarTexto(QPainter& pintor, const Primitiva& p, const QRectF& area) {
  pintor.setFont(FontesImpressao::Fonte(p.fonte));
  pintor.setPen(p.cor);
  // Text stays on a single line and is never clipped, so a value wider than its area runs past the
  // edge instead of being cut.
  const int flags = p.alinhamento | Qt::TextDontClip | Qt::TextSingleLine;
  if (p.rotacao == 90) {
    pintor.save();
    // Rotating about the centre of the area lets the turned text use a rectangle centred on the
    // origin with the sides swapped. An area 10 wide and 40 high is drawn as (-20, -5, 40, 10),
    // and the text runs upwards along the 40.
    pintor.translate(area.center());
    pintor.rotate(-90);
    pintor.drawText(QRectF(-area.height() / 2, -area.width() / 2, area.height(), area.width()),
                    flags, p.texto);
    pintor.restore();
    return;
  }
  pintor.drawText(area, flags, p.texto);
}

// Neighbouring dark modules are joined into one rectangle, so rounding cannot open a hairline gap
// inside a wide bar. Modules 1 1 0 1 over 8 pixels give bars at 0 to 4 and 6 to 8. With no modules
// the loop does not run and nothing is drawn.
void pintarBarras(QPainter& pintor, const Primitiva& p, const QRectF& area) {
  const double modulo = area.width() / static_cast<double>(p.modulos.size());
  size_t i = 0;
  while (i < p.modulos.size()) {
    if (!p.modulos[i]) {
      ++i;
      continue;
    }
    size_t fim = i;
    while (fim < p.modulos.size() && p.modulos[fim])
      ++fim;
    pintor.fillRect(QRectF(area.left() + static_cast<double>(i) * modulo, area.top(),
                           static_cast<double>(fim - i) * modulo, area.height()),
                    Qt::black);
    i = fim;
  }
}

// Works character by character in one pass, so the ampersands it writes are not escaped again.
// Bytes of multi-byte UTF-8 characters never equal these ASCII marks and go through unchanged.
std::string xmlEscapado(const std::string& texto) {
  std::string saida;
  for (const char c : texto) {
    switch (c) {
      case '&':
        saida += "&amp;";
        break;
      case '<':
        saida += "&lt;";
        break;
      case '>':
        saida += "&gt;";
        break;
      case '"':
        saida += "&quot;";
        break;
      default:
        saida += c;
    }
  }
  return saida;
}

// Author, subject, keywords and producer reach the PDF only through this packet; title and creator
// are also set on the writer. Every value must be escaped, or a stray "&" or "<" would break the
// XML.
QByteArray metadadosXmp(const ExportacaoPdf& pdf) {
  const std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
      "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      xmlEscapado(pdf.Title) +
      "</rdf:li></rdf:Alt></dc:title>\n"
      "   <dc:creator><rdf:Seq><rdf:li>" +
      xmlEscapado(pdf.Author) +
      "</rdf:li></rdf:Seq></dc:creator>\n"
      "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      xmlEscapado(pdf.Subject) +
      "</rdf:li></rdf:Alt></dc:description>\n"
      "   <pdf:Keywords>" +
      xmlEscapado(pdf.Keywords) +
      "</pdf:Keywords>\n"
      "   <pdf:Producer>" +
      xmlEscapado(pdf.Producer) +
      "</pdf:Producer>\n"
      "   <xmp:CreatorTool>" +
      xmlEscapado(pdf.Creator) +
      "</xmp:CreatorTool>\n"
      "  </rdf:Description>\n"
      " </rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  return QByteArray::fromStdString(xmp);
}

// The page's own paper: A4 in the page's orientation, or any other size as drawn (a receipt
// roll is as tall as its content). PDF and printers take the size in whole points.
QPageLayout layoutDaPagina(const PaginaRelatorio& pagina) {
  // Sorting the sides lets one test recognise A4 whichever way it is turned; the tolerance absorbs
  // rounding in the doubles.
  const double menor = std::min(pagina.papel.width(), pagina.papel.height());
  const double maior = std::max(pagina.papel.width(), pagina.papel.height());
  if (std::abs(menor - 210) < 0.01 && std::abs(maior - 297) < 0.01) {
    return QPageLayout(QPageSize(QPageSize::A4), pagina.orientacao, QMarginsF());
  }
  // The size is given as portrait, smaller side first, and the orientation turns it. A receipt 80
  // wide and 50 high becomes 50 x 80 in landscape, which is 80 wide again.
  const QPageLayout::Orientation orientacao =
      pagina.papel.width() > pagina.papel.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
  // ExactMatch stops Qt from swapping in a standard size that is merely close. Margins are zero
  // because the drawing is measured from the paper's corner.
  return QPageLayout(
      QPageSize(QSizeF(menor, maior), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
      orientacao, QMarginsF());
}

}  // namespace

// Objects are painted in list order, so later ones cover earlier ones. The painter's state is
// saved and restored so that hints, pens and brushes do not leak to the caller.
void PintarPagina(QPainter& pintor, const PaginaRelatorio& pagina, double escala, QPointF origem) {
  pintor.save();
  pintor.setRenderHint(QPainter::Antialiasing, false);
  for (const ObjetoRelatorio& objeto : pagina.objetos) {
    // Skips the object's picture along with its primitives.
    if (!objeto.visivel) continue;
    for (const Primitiva& p : objeto.primitivas) {
      const QRectF area = emPixels(p.area, escala, origem);
      switch (p.tipo) {
        case Primitiva::Tipo::Texto:
          pintarTexto(pintor, p, area);
          break;
        case Primitiva::Tipo::Linha: {
          // At least one pixel wide, so thin rules survive on coarse devices: 0.2 mm at 96 dots
          // per inch is about 0.76 pixel and is raised to 1.
          QPen caneta(p.cor, std::max(1.0, p.espessura * escala));
          if (p.tracejada) caneta.setStyle(Qt::DashLine);
          pintor.setPen(caneta);
          pintor.drawLine(area.topLeft(), area.bottomRight());
          break;
        }
        case Primitiva::Tipo::Retangulo:
          if (p.preenchida) {
            pintor.fillRect(area, p.cor);
          } else {
            pintor.setPen(QPen(p.cor, std::max(1.0, p.espessura * escala)));
            pintor.setBrush(Qt::NoBrush);
            pintor.drawRect(area);
          }
          break;
        case Primitiva::Tipo::Imagem:
          pintor.drawImage(area, p.imagem);
          break;
        case Primitiva::Tipo::Barras:
          pintarBarras(pintor, p, area);
          break;
      }
    }
    if (!objeto.figura.isNull()) {
      // Set again for each picture because the hint stays on the painter. A sharp picture such as
      // a QR code must not have its module edges blurred.
      pintor.setRenderHint(QPainter::SmoothPixmapTransform, !objeto.figuraNitida);
      pintor.drawImage(emPixels(objeto.areaFigura, escala, origem), objeto.figura);
    }
  }
  pintor.restore();
}

void ExportacaoPdf::Export(const MotorRelatorio& relatorio) const {
  QPdfWriter escritor(QString::fromStdString(FileName));
  escritor.setResolution(FontesImpressao::kResolucao);
  escritor.setTitle(QString::fromStdString(Title));
  escritor.setCreator(QString::fromStdString(Creator));
  escritor.setDocumentXmpMetadata(metadadosXmp(*this));
  const auto& paginas = relatorio.Pages();
  // The first page opens when the painter begins, so its paper must be set by now.
  if (!paginas.empty()) escritor.setPageLayout(layoutDaPagina(paginas.front()));
  // Declared after `escritor`, so if painting throws, the painter is destroyed while its device
  // still exists.
  QPainter pintor;
  if (!pintor.begin(&escritor)) {
    throw EFiscalNFeDANFEFR("Não foi possível gravar o arquivo PDF \"" + FileName + "\"");
  }
  const double escala = FontesImpressao::kResolucao / kMmPorPolegada;
  for (size_t i = 0; i < paginas.size(); ++i) {
    if (i > 0) {
      escritor.setPageLayout(layoutDaPagina(paginas[i]));
      escritor.newPage();
    }
    PintarPagina(pintor, paginas[i], escala);
  }
  // Closing the painter can fail too, and that is reported with the same error as a failed start.
  if (!pintor.end()) {
    throw EFiscalNFeDANFEFR("Não foi possível gravar o arquivo PDF \"" + FileName + "\"");
  }
}

// Empty names are not passed on, which leaves Qt's default printer and document name in place.
std::unique_ptr<QPrinter> SaidaRelatorio::CriarImpressora(const std::string& nome,
                                                          const std::string& documento) {
  auto impressora = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!nome.empty()) impressora->setPrinterName(QString::fromStdString(nome));
  if (!documento.empty()) impressora->setDocName(QString::fromStdString(documento));
  return impressora;
}

// The dialog writes the user's choices into `impressora`; false means it was not accepted and the
// caller must not print.
bool SaidaRelatorioQt::ConfigurarImpressora(QPrinter& impressora) {
  QPrintDialog dialogo(&impressora);
  return dialogo.exec() == QDialog::Accepted;
}

void SaidaRelatorioQt::Visualizar(MotorRelatorio& relatorio) {
  // Declared before the dialog that uses it, so it is destroyed after it.
  auto impressora =
      CriarImpressora(relatorio.PrintOptions.Printer, relatorio.PrintOptions.Documento);
  impressora->setCopyCount(relatorio.PrintOptions.Copies);
  QPrintPreviewDialog previa(impressora.get());
  Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  const TBorderIcons& icones = relatorio.BorderIcons;
  if (icones.count(biSystemMenu)) flags |= Qt::WindowSystemMenuHint;
  if (icones.count(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
  if (icones.count(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
  if (icones.count(biHelp)) flags |= Qt::WindowContextHelpButtonHint;
  // Replaces the dialog's whole set of flags, so a button missing from `BorderIcons` disappears.
  previa.setWindowFlags(flags);
  if (relatorio.ShowCaptions) {
    for (QToolBar* barra : previa.findChildren<QToolBar*>()) {
      barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
  }
  // The signal can come several times, for instance after a change of paper or orientation, and
  // each time all pages are painted again. Capturing `relatorio` by reference holds because `exec`
  // returns only once the dialog is closed.
  QObject::connect(&previa, &QPrintPreviewDialog::paintRequested, &previa,
                   [&relatorio](QPrinter* destino) { ImprimirPaginas(relatorio, *destino); });
  previa.exec();
}

void ImprimirPaginas(const MotorRelatorio& relatorio, QPrinter& impressora) {
  const auto& paginas = relatorio.Pages();
  if (paginas.empty()) return;
  const MotorRelatorio::OpcoesImpressao& opcoes = relatorio.PrintOptions;
  const bool escalar = opcoes.PrintMode == pmScale;
  // Puts the origin at the paper's corner instead of the printable area's, matching the
  // coordinates of the pages.
  impressora.setFullPage(true);
  // Read from the printer, not from `PrintOptions`, so a number chosen in the dialog counts. It
  // must be read before the count is reset to 1 below, which stops copies being made twice. Three
  // copies of a two-page report then come out as 1 2 1 2 1 2.
  int copias = std::max(1, impressora.copyCount());
  if (impressora.supportsMultipleCopies() && impressora.outputFormat() == QPrinter::NativeFormat) {
    copias = 1;  // the printer makes the copies
  } else {
    impressora.setCopyCount(1);
  }
  // Scaled printing uses the sheet asked for, or the printer's current paper when none is given;
  // otherwise each page keeps its own paper. `QPageSize::id` takes the Windows paper number here,
  // so 9 selects A4.
  const auto layoutPara = [&](const PaginaRelatorio& pagina) {
    if (escalar && opcoes.PrintOnSheet > 0) {
      return QPageLayout(QPageSize(QPageSize::id(opcoes.PrintOnSheet)), pagina.orientacao,
                         QMarginsF());
    }
    return escalar ? QPageLayout(impressora.pageLayout().pageSize(), pagina.orientacao, QMarginsF())
                   : layoutDaPagina(pagina);
  };
  impressora.setPageLayout(layoutPara(paginas.front()));
  QPainter pintor;
  if (!pintor.begin(&impressora)) {
    throw EFiscalNFeDANFEFR("Não foi possível imprimir na impressora \"" +
                            impressora.printerName().toStdString() + "\"");
  }
  bool primeira = true;
  for (int copia = 0; copia < copias; ++copia) {
    for (const PaginaRelatorio& pagina : paginas) {
      // Beginning the painter has already opened the first page, and another `newPage` would eject
      // a blank sheet. The flag spans all copies, so the second copy does start on a new page.
      if (!primeira) {
        impressora.setPageLayout(layoutPara(pagina));
        impressora.newPage();
      }
      primeira = false;
      const double pixelsPorMm = impressora.resolution() / kMmPorPolegada;
      double escala = pixelsPorMm;
      QPointF origem;
      if (escalar) {
        const QSizeF folha = impressora.pageLayout().fullRect(QPageLayout::Millimeter).size();
        // The smaller ratio makes the whole page fit, enlarging it if the sheet is bigger. An 80 x
        // 200 mm roll on A4 has ratios 2.625 and 1.485, so it prints 118.8 mm wide and starts 45.6
        // mm from the left.
        const double fator =
            std::min(folha.width() / pagina.papel.width(), folha.height() / pagina.papel.height());
        escala = pixelsPorMm * fator;
        origem = QPointF((folha.width() - pagina.papel.width() * fator) / 2 * pixelsPorMm,
                         (folha.height() - pagina.papel.height() * fator) / 2 * pixelsPorMm);
      }
      PintarPagina(pintor, pagina, escala, origem);
    }
  }
  pintor.end();
}

// The copy count is set before the dialog so that it opens with that number; a cancelled dialog
// prints nothing.
void ImprimirRelatorio(const MotorRelatorio& relatorio, SaidaRelatorio& saida) {
  auto impressora =
      saida.CriarImpressora(relatorio.PrintOptions.Printer, relatorio.PrintOptions.Documento);
  impressora->setCopyCount(std::max(1, relatorio.PrintOptions.Copies));
  if (relatorio.PrintOptions.ShowDialog && !saida.ConfigurarImpressora(*impressora)) return;
  ImprimirPaginas(relatorio, *impressora);
}

}  // namespace fiscal
