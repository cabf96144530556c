/*
 * Stacks bands down a receipt page and sizes the page to what they took. Each printed band becomes
 * one report object, filled through a drawing cursor that moves down as texts, pictures and rules
 * are added; side-by-side content uses temporary cursors over the same object. The height each
 * band returns moves the next one down, and the final position gives the paper height. The
 * finished page sits in an inner engine, from which printing and preview take it, so preparation
 * has to come before either.
 */
#include "fiscal/danfe/render/relatorio_bobina.h"

#include <algorithm>

#include "fiscal/danfe/render/fontes.h"
#include "fiscal/danfe/render/saida.h"

namespace fiscal {

namespace {

// At 96 pixels to the inch, 96 gives 25.4 mm, and a 302 pixel report is about 79.9 mm wide.
constexpr double mm(double pixels) {
  return pixels / kPixelsPorMm;
}

// Blanks between the two labels of a pair.
constexpr double kEntrePar = 1.5;

}  // namespace

DesenhoFaixa::DesenhoFaixa(PaginaRelatorio& pagina, ObjetoRelatorio& objeto, double x, double y,
                           double largura)
    : pagina_(pagina), objeto_(objeto), x_(x), topo_(y), y_(y), largura_(largura) {}

// Each broken line becomes its own primitive, one line height below the last. A hidden or blank
// label takes no height at all.
void DesenhoFaixa::Texto(const RotuloFaixa& rotulo) {
  if (!rotulo.TemTexto()) return;
  const QStringList linhas = FontesImpressao::QuebrarLinhas(rotulo.fonte, rotulo.texto, largura_);
  const double altura = FontesImpressao::AlturaLinhaMm(rotulo.fonte);
  for (const QString& linha : linhas) {
    Primitiva texto;
    texto.tipo = Primitiva::Tipo::Texto;
    texto.area = QRectF(x_, y_, largura_, altura);
    texto.texto = linha;
    texto.fonte = rotulo.fonte;
    texto.alinhamento = rotulo.alinhamento | Qt::AlignVCenter;
    texto.cor = rotulo.cor;
    // A blank line inside the text adds no primitive, yet the cursor still moves, which keeps the
    // gap.
    if (!linha.isEmpty()) objeto_.primitivas.push_back(std::move(texto));
    y_ += altura;
  }
}

// The right label is measured by its widest line and the left gets what remains less the gap, but
// at least a quarter of the width. With 72 mm and a right label of 20, the left has 50.5; with a
// right label of 60, the 10.5 left over is raised to 18. Without a right label the left takes the
// full width.
void DesenhoFaixa::Par(const RotuloFaixa& esquerda, const RotuloFaixa& direita) {
  double larguraDireita = 0;
  if (direita.TemTexto()) {
    for (const QString& linha : direita.texto.split(QLatin1Char('\n')))
      larguraDireita = std::max(larguraDireita, FontesImpressao::LarguraMm(direita.fonte, linha));
    larguraDireita = std::min(larguraDireita, largura_);
  }
  const double larguraEsquerda =
      larguraDireita > 0 ? std::max(largura_ / 4, largura_ - larguraDireita - kEntrePar) : largura_;
  const double topo = y_;
  // Both cursors start at the same top and write into the same object; the taller one then decides
  // where this cursor continues.
  DesenhoFaixa esq(pagina_, objeto_, x_, topo, larguraEsquerda);
  esq.Texto(esquerda);
  DesenhoFaixa dir(pagina_, objeto_, x_ + largura_ - larguraDireita, topo, larguraDireita);
  if (larguraDireita > 0) {
    RotuloFaixa alinhado = direita;
    alinhado.alinhamento = Qt::AlignRight;
    dir.Texto(alinhado);
  }
  y_ = topo + std::max(esq.Altura(), dir.Altura());
}

// The picture takes the smaller of the two scales, so it fits the box whole, and is centred both
// ways. A 100 x 50 picture in a 20 x 20 mm box becomes 20 x 10, set 5 mm down. The box height is
// used up even for a null picture.
void DesenhoFaixa::Imagem(const QImage& imagem, double larguraPx, double alturaPx, bool nitida) {
  const double caixaLargura = std::min(mm(larguraPx), largura_);
  const double caixaAltura = mm(alturaPx);
  if (!imagem.isNull() && imagem.width() > 0 && imagem.height() > 0) {
    const double escala = std::min(caixaLargura / imagem.width(), caixaAltura / imagem.height());
    const double w = imagem.width() * escala;
    const double h = imagem.height() * escala;
    const QRectF area(x_ + (largura_ - w) / 2, y_ + (caixaAltura - h) / 2, w, h);
    // An object has one picture slot, which carries `nitida`; further pictures of the band become
    // primitives. The slot is painted after the primitives.
    if (objeto_.figura.isNull()) {
      objeto_.figura = imagem;
      objeto_.areaFigura = area;
      objeto_.figuraNitida = nitida;
    } else {
      Primitiva p;
      p.tipo = Primitiva::Tipo::Imagem;
      p.area = area;
      p.imagem = imagem;
      objeto_.primitivas.push_back(std::move(p));
    }
  }
  y_ += caixaAltura;
}

void DesenhoFaixa::Regua(double espessuraPx, double alturaPx) {
  const double meio = y_ + mm(alturaPx) / 2;
  Primitiva p;
  p.tipo = Primitiva::Tipo::Linha;
  // Built from two corner points because the painter draws a line from topLeft to bottomRight; the
  // zero height makes it horizontal.
  p.area = QRectF(QPointF(x_, meio), QPointF(x_ + largura_, meio));
  p.espessura = mm(espessuraPx);
  objeto_.primitivas.push_back(std::move(p));
  y_ += mm(alturaPx);
}

void DesenhoFaixa::Espaco(double alturaPx) {
  y_ += mm(alturaPx);
}

// Both callbacks must be set, since they are called unchecked. `y_` moves only after both have
// run, so the columns share their top.
void DesenhoFaixa::Colunas(double larguraEsquerdaPx,
                           const std::function<void(DesenhoFaixa&)>& esquerda,
                           const std::function<void(DesenhoFaixa&)>& direita) {
  const double larguraEsquerda = std::min(mm(larguraEsquerdaPx), largura_);
  DesenhoFaixa esq(pagina_, objeto_, x_, y_, larguraEsquerda);
  esquerda(esq);
  DesenhoFaixa dir(pagina_, objeto_, x_ + larguraEsquerda, y_, largura_ - larguraEsquerda);
  direita(dir);
  y_ += std::max(esq.Altura(), dir.Altura());
}

// Returns the height used, 0 for a band left out, so the caller can add it straight to its
// position. The band's handler is asked only when the band is visible.
double RelatorioBobina::faixa(const Faixa& f, PaginaRelatorio& pagina, double y) const {
  if (!f.visivel) return 0;
  bool imprimir = true;
  if (f.AntesDeImprimir) f.AntesDeImprimir(imprimir);
  if (!imprimir) return 0;
  ObjetoRelatorio& objeto = pagina.objetos.emplace_back();
  objeto.nome = f.nome;
  const double x = Margens.left();
  // Kept to at least 1 mm so that margins wider than the paper still leave a positive width to
  // break text in.
  const double largura = std::max(1.0, LarguraPapelMm - Margens.left() - Margens.right());
  if (f.fundo.isValid()) {
    Primitiva fundo;
    fundo.tipo = Primitiva::Tipo::Retangulo;
    fundo.preenchida = true;
    fundo.cor = f.fundo;
    fundo.espessura = 0;
    // Pushed before the content so that it is painted beneath it. Its area is filled in at the
    // end, once the content has set the band's height.
    objeto.primitivas.push_back(std::move(fundo));
  }
  DesenhoFaixa desenho(pagina, objeto, x, y, largura);
  if (f.Conteudo) f.Conteudo(desenho);
  // A minimum of 20 pixels is about 5.29 mm, so content 3 mm high still yields a band of 5.29.
  const double altura = std::max(mm(f.alturaMinimaPx), desenho.Altura());
  if (f.fundo.isValid()) objeto.primitivas.front().area = QRectF(x, y, largura, altura);
  return altura;
}

bool RelatorioBobina::Prepare() {
  // Cleared before the handler is asked, so a declined report leaves no earlier page behind to be
  // printed.
  saida_.Pages().clear();
  bool imprimir = true;
  if (AntesDeImprimir) AntesDeImprimir(imprimir);
  if (!imprimir) return false;
  PaginaRelatorio pagina;
  pagina.orientacao = QPageLayout::Portrait;
  pagina.margens = Margens;
  double y = Margens.top();
  for (const SecaoRelatorio& secao : Secoes) {
    for (const Faixa* f : secao.cabecalho)
      y += faixa(*f, pagina, y);
    // The count is read once, after the section's header. A count of 0 skips the details, while
    // header and footer still come out.
    const int registros = secao.Registros ? secao.Registros() : 1;
    for (int registro = 0; registro < registros; ++registro) {
      // Must precede the details, whose handlers and content may depend on the record just
      // selected.
      if (secao.NoRegistro) secao.NoRegistro(registro);
      for (const Faixa* f : secao.detalhe)
        y += faixa(*f, pagina, y);
    }
    for (const Faixa* f : secao.rodape)
      y += faixa(*f, pagina, y);
  }
  // `y` already includes the top margin: a top of 3, bands of 120 and a bottom of 5 make a page
  // 128 mm high.
  pagina.papel = QSizeF(LarguraPapelMm, y + Margens.bottom());
  saida_.Pages().push_back(std::move(pagina));
  // Copied for the preview, which reads the engine's options; later changes to these fields reach
  // it only after another `Prepare`. `Imprimir` reads its fields directly.
  saida_.PrintOptions.Copies = Copias;
  saida_.PrintOptions.Printer = Impressora;
  saida_.PrintOptions.ShowDialog = PrintDialog;
  saida_.ShowProgress = ShowProgress;
  return true;
}

void RelatorioBobina::Imprimir(SaidaRelatorio& saida) {
  auto impressora = saida.CriarImpressora(Impressora, saida_.PrintOptions.Documento);
  impressora->setCopyCount(std::max(1, Copias));
  // Duplex is only ever switched off here; with `Duplex` set, the printer keeps its own mode. This
  // comes before the dialog, so the user's choice there prevails.
  if (!Duplex) impressora->setDuplex(QPrinter::DuplexNone);
  if (PrintDialog && !saida.ConfigurarImpressora(*impressora)) return;
  ImprimirPaginas(saida_, *impressora);
}

void RelatorioBobina::Visualizar(SaidaRelatorio& saida) {
  saida.Visualizar(saida_);
}

}  // namespace fiscal
