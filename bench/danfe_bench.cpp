// The DANFE to PDF, a 1-page and a 990-item note, next to a raw QPdfWriter floor that draws the
// same texts, lines and barcode image on the same number of pages without any layout.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <filesystem>

#include "fiscal/base/core/library_scope.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/danfe/render/codigo_barras.h"
#include "fiscal/danfe/render/relatorio.h"
#include "fiscal/danfe/tests/danfe_nota_exemplo.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"

namespace {

using namespace fiscal;

std::string relatorios() {
  return (std::filesystem::path(EMISSOR_SOURCE_DIR) / "Relatorios/DANFeRetrato_2019.fr3").string();
}

// The component with the sample note of the benchmark's number of items, and the DANFE of the
// portrait layout linked to it.
struct DanfeDaNota {
  TFiscalNFe componente;
  TFiscalNFeDANFEFR danfe;

  explicit DanfeDaNota(const benchmark::State& estado) {
    componente.NotasFiscais().Add().NFe().Assign(
        danfe_teste::NotaAutorizada(static_cast<int>(estado.range(0))));
    danfe.SetFiscalNFe(&componente);
    danfe.SetFastFile(relatorios());
  }
  const TNFe* nota() { return &componente.NotasFiscais().Items(0).NFe(); }
};

void DanfeParaPdf(benchmark::State& estado) {
  const QTemporaryDir pasta;
  DanfeDaNota cenario(estado);
  cenario.danfe.SetPathPDF(pasta.path().toStdString());
  for (auto _ : estado) {
    cenario.danfe.ImprimirDANFEPDF(cenario.nota());
  }
  estado.counters["paginas"] =
      static_cast<double>(cenario.danfe.Engine().frxReport().Pages().size());
}
BENCHMARK(DanfeParaPdf)->Arg(3)->Arg(990)->Unit(benchmark::kMillisecond);

// The preparation alone: datasets and layout, without output.
void DanfePreparacao(benchmark::State& estado) {
  DanfeDaNota cenario(estado);
  for (auto _ : estado) {
    benchmark::DoNotOptimize(cenario.danfe.Engine().PrepareReport(cenario.nota()));
  }
}
BENCHMARK(DanfePreparacao)->Arg(3)->Arg(990)->Unit(benchmark::kMillisecond);

// The floor: per page the header texts and barcode image, then the item texts in rows with a
// line under each, straight onto a QPdfWriter.
void PisoQPdfWriter(benchmark::State& estado) {
  const QTemporaryDir pasta;
  const int itens = static_cast<int>(estado.range(0));
  const TNFe nota = danfe_teste::NotaAutorizada(itens);
  const std::vector<bool> modulos = ModulosCode128(danfe_teste::Chave(nota), 10);
  QImage barras(static_cast<int>(modulos.size()), 1, QImage::Format_Mono);
  for (size_t i = 0; i < modulos.size(); ++i) {
    barras.setPixel(static_cast<int>(i), 0, modulos[i] ? 1 : 0);
  }
  const int porPagina = itens <= 20 ? itens : 50;
  const QString arquivo = pasta.filePath(QStringLiteral("piso.pdf"));
  for (auto _ : estado) {
    QPdfWriter escritor(arquivo);
    escritor.setResolution(1200);
    escritor.setPageSize(QPageSize(QPageSize::A4));
    QPainter pintor(&escritor);
    QFont fonte(QStringLiteral("Liberation Serif"));
    fonte.setPointSizeF(6);
    pintor.setFont(fonte);
    const double mm = 1200 / 25.4;
    for (int i = 0; i < itens; ++i) {
      const int linha = i % porPagina;
      if (linha == 0) {
        if (i > 0) escritor.newPage();
        pintor.drawText(QPointF(10 * mm, 20 * mm), QString::fromStdString(nota.Emit.xNome));
        pintor.drawText(QPointF(10 * mm, 25 * mm), QString::fromStdString(nota.infNFe.ID));
        pintor.drawImage(QRectF(120 * mm, 10 * mm, 80 * mm, 12 * mm), barras);
      }
      const TProd& prod = nota.Det.Items(i).Prod;
      const double y = (60 + linha * 4) * mm;
      pintor.drawText(QPointF(10 * mm, y), QString::fromStdString(prod.cProd));
      pintor.drawText(QPointF(25 * mm, y), QString::fromStdString(prod.xProd));
      pintor.drawText(QPointF(120 * mm, y), QString::fromStdString(prod.NCM));
      pintor.drawText(QPointF(150 * mm, y), QStringLiteral("21,00"));
      pintor.drawLine(QPointF(10 * mm, y + mm), QPointF(200 * mm, y + mm));
    }
    pintor.end();
  }
}
BENCHMARK(PisoQPdfWriter)->Arg(3)->Arg(990)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication aplicacao(argc, argv);
  const fiscal::LibraryScope bibliotecas;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
