// The DANFE of a note to PDF — datasets, layout, painting and the PDF file — next to, in the same
// run (bench/interleaved.h), the floor of drawing the same texts, lines, boxes, barcode and
// pictures with QPdfWriter: the primitives of the DANFE's own prepared pages, taken once, each
// drawn with one QPainter call, without datasets or layout. A note of 3 items (one page) and one
// of 990; "ratio" = DANFE / floor.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "bench/interleaved.h"
#include "bench/run_benchmarks.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/danfe/render/fontes.h"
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

// One drawing call of the floor, in device pixels, with everything it needs made beforehand.
struct Desenho {
  Primitiva::Tipo tipo = Primitiva::Tipo::Texto;
  QRectF area;
  QString texto;
  QFont fonte;
  int flags = 0;
  QPen caneta;
  QColor cor;
  bool preenchida = false;
  QImage imagem;
  std::vector<QRectF> barras;
};

// The visible primitives and pictures of the prepared pages, page by page.
std::vector<std::vector<Desenho>> desenhosDe(const std::vector<PaginaRelatorio>& paginas) {
  const double escala = FontesImpressao::kResolucao / 25.4;
  const auto emPixels = [&](const QRectF& mm) {
    return QRectF(mm.left() * escala, mm.top() * escala, mm.width() * escala, mm.height() * escala);
  };
  std::vector<std::vector<Desenho>> porPagina;
  for (const PaginaRelatorio& pagina : paginas) {
    std::vector<Desenho>& desenhos = porPagina.emplace_back();
    for (const ObjetoRelatorio& objeto : pagina.objetos) {
      if (!objeto.visivel) continue;
      for (const Primitiva& p : objeto.primitivas) {
        Desenho d;
        d.tipo = p.tipo;
        d.area = emPixels(p.area);
        d.texto = p.texto;
        d.fonte = FontesImpressao::Fonte(p.fonte);
        d.flags = p.alinhamento | Qt::TextDontClip | Qt::TextSingleLine;
        d.caneta = QPen(p.cor, std::max(1.0, p.espessura * escala));
        d.cor = p.cor;
        d.preenchida = p.preenchida;
        d.imagem = p.imagem;
        const double modulo =
            d.area.width() / static_cast<double>(std::max<size_t>(1, p.modulos.size()));
        for (size_t i = 0; i < p.modulos.size(); ++i) {
          if (p.modulos[i])
            d.barras.emplace_back(d.area.left() + static_cast<double>(i) * modulo, d.area.top(),
                                  modulo, d.area.height());
        }
        desenhos.push_back(std::move(d));
      }
      if (!objeto.figura.isNull()) {
        Desenho d;
        d.tipo = Primitiva::Tipo::Imagem;
        d.area = emPixels(objeto.areaFigura);
        d.imagem = objeto.figura;
        desenhos.push_back(std::move(d));
      }
    }
  }
  return porPagina;
}

void desenha(QPainter& pintor, const Desenho& d) {
  switch (d.tipo) {
    case Primitiva::Tipo::Texto:
      pintor.setFont(d.fonte);
      pintor.setPen(d.cor);
      pintor.drawText(d.area, d.flags, d.texto);
      break;
    case Primitiva::Tipo::Linha:
      pintor.setPen(d.caneta);
      pintor.drawLine(d.area.topLeft(), d.area.bottomRight());
      break;
    case Primitiva::Tipo::Retangulo:
      if (d.preenchida) {
        pintor.fillRect(d.area, d.cor);
      } else {
        pintor.setPen(d.caneta);
        pintor.setBrush(Qt::NoBrush);
        pintor.drawRect(d.area);
      }
      break;
    case Primitiva::Tipo::Imagem:
      pintor.drawImage(d.area, d.imagem);
      break;
    case Primitiva::Tipo::Barras:
      for (const QRectF& barra : d.barras)
        pintor.fillRect(barra, Qt::black);
      break;
  }
}

void DanfeParaPdf(benchmark::State& estado) {
  const QTemporaryDir pasta;
  DanfeDaNota cenario(estado);
  cenario.danfe.SetPathPDF(pasta.path().toStdString());
  cenario.danfe.ImprimirDANFEPDF(cenario.nota());
  const std::vector<std::vector<Desenho>> paginas =
      desenhosDe(cenario.danfe.Engine().frxReport().Pages());
  const QString piso = pasta.filePath(QStringLiteral("piso.pdf"));
  bench::compareWithFloor(
      estado, [&] { cenario.danfe.ImprimirDANFEPDF(cenario.nota()); },
      [&] {
        QPdfWriter escritor(piso);
        escritor.setResolution(FontesImpressao::kResolucao);
        escritor.setPageSize(QPageSize(QPageSize::A4));
        QPainter pintor(&escritor);
        for (size_t i = 0; i < paginas.size(); ++i) {
          if (i > 0) escritor.newPage();
          for (const Desenho& d : paginas[i])
            desenha(pintor, d);
        }
        pintor.end();
      });
  estado.counters["paginas"] = static_cast<double>(paginas.size());
}
// A note of 3 items and one of 990 (the short run: the first only).
void itens(benchmark::internal::Benchmark* registro) {
  registro->Arg(3);
  if (!bench::shortRun()) registro->Arg(990);
  registro->ArgName("itens");
}

BENCHMARK(DanfeParaPdf)
    ->Apply(itens)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Apply(bench::onceInAShortRun);

// The preparation alone (datasets and layout, no output), for a closer look.
void DanfePreparacao(benchmark::State& estado) {
  DanfeDaNota cenario(estado);
  for (auto _ : estado) {
    benchmark::DoNotOptimize(cenario.danfe.Engine().PrepareReport(cenario.nota()));
  }
}
BENCHMARK(DanfePreparacao)
    ->Apply(itens)
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::onceInAShortRun);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication aplicacao(argc, argv);
  const fiscal::LibraryScope bibliotecas;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return bench::runSpecified();
}
