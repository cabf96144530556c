/*
 * Turns drawing calls into Primitiva records stored in the page; nothing is painted here. Objeto
 * opens a named group, and the drawing methods add to the latest group through atual(), so the
 * order of calls decides both grouping and sequence. Campo, Titulo and Linhas are built from Texto
 * and Retangulo.
 */
#include "fiscal/danfe/render/pagina.h"

#include "fiscal/danfe/render/fontes.h"

namespace fiscal {

ObjetoRelatorio& ConstrutorPagina::Objeto(std::string nome) {
  ObjetoRelatorio objeto;
  objeto.nome = std::move(nome);
  pagina_.objetos.push_back(std::move(objeto));
  return pagina_.objetos.back();
}

ObjetoRelatorio& ConstrutorPagina::atual() {
  // Drawing before any Objeto call is allowed: a group named "Pagina" is created to receive it.
  if (pagina_.objetos.empty()) Objeto("Pagina");
  return pagina_.objetos.back();
}

void ConstrutorPagina::Texto(const QRectF& area, const QString& texto, const Fonte& fonte,
                             int alinhamento, int rotacao, const QColor& cor) {
  if (texto.isEmpty()) return;
  Primitiva p;
  p.tipo = Primitiva::Tipo::Texto;
  p.area = area;
  p.texto = texto;
  p.fonte = fonte;
  p.alinhamento = alinhamento;
  p.rotacao = rotacao;
  p.cor = cor;
  atual().primitivas.push_back(std::move(p));
}

// Returns the height used, which is less than the area's when the lines run out or the next one
// would not fit. An empty line records nothing but still takes its height.
double ConstrutorPagina::Linhas(const QRectF& area, const QStringList& linhas, const Fonte& fonte,
                                int alinhamento) {
  const double altura = FontesImpressao::AlturaLinhaMm(fonte);
  double y = area.top();
  for (const QString& linha : linhas) {
    // The 0.01 mm tolerance absorbs rounding in the repeated sums, so three 3 mm lines still fit a
    // 9 mm area.
    if (y + altura > area.bottom() + 0.01) break;
    Texto(QRectF(area.left(), y, area.width(), altura), linha, fonte,
          alinhamento | Qt::AlignVCenter);
    y += altura;
  }
  return y - area.top();
}

void ConstrutorPagina::Linha(const QPointF& de, const QPointF& ate, double espessura,
                             bool tracejada) {
  Primitiva p;
  p.tipo = Primitiva::Tipo::Linha;
  p.area = QRectF(de, ate);
  p.espessura = espessura;
  p.tracejada = tracejada;
  atual().primitivas.push_back(std::move(p));
}

void ConstrutorPagina::Retangulo(const QRectF& area, double espessura) {
  Primitiva p;
  p.tipo = Primitiva::Tipo::Retangulo;
  p.area = area;
  p.espessura = espessura;
  atual().primitivas.push_back(std::move(p));
}

void ConstrutorPagina::Preenchimento(const QRectF& area, const QColor& cor) {
  Primitiva p;
  p.tipo = Primitiva::Tipo::Retangulo;
  p.area = area;
  p.preenchida = true;
  p.cor = cor;
  p.espessura = 0;
  atual().primitivas.push_back(std::move(p));
}

void ConstrutorPagina::Barras(const QRectF& area, std::vector<bool> modulos) {
  Primitiva p;
  p.tipo = Primitiva::Tipo::Barras;
  p.area = area;
  p.modulos = std::move(modulos);
  atual().primitivas.push_back(std::move(p));
}

// An object holds a single figure, so a second call on the same object replaces the first.
void ConstrutorPagina::Figura(const QRectF& area, const QImage& imagem, bool nitida) {
  ObjetoRelatorio& objeto = atual();
  objeto.figura = imagem;
  objeto.areaFigura = area;
  objeto.figuraNitida = nitida;
}

void ConstrutorPagina::Campo(const QRectF& area, const QString& rotulo, const QString& valor,
                             int alinhamento, const Fonte& fonteValor, double pontosRotulo) {
  Retangulo(area);
  Fonte fonteRotulo{FamiliaFonte::Serif, pontosRotulo, false};
  // The label is sized first because its line height fixes where the value begins. Both are fitted
  // to the cell width less 0.6 mm on each side, the same width they are drawn in.
  fonteRotulo.pontos =
      FontesImpressao::PontosQueCabem(fonteRotulo, rotulo.toUpper(), area.width() - 1.2, 5);
  const double alturaRotulo = FontesImpressao::AlturaLinhaMm(fonteRotulo);
  Texto(QRectF(area.left() + 0.6, area.top() + 0.2, area.width() - 1.2, alturaRotulo),
        rotulo.toUpper(), fonteRotulo, Qt::AlignLeft | Qt::AlignVCenter);
  if (valor.isEmpty()) return;
  Fonte fonte = fonteValor;
  fonte.pontos = FontesImpressao::PontosQueCabem(fonte, valor, area.width() - 1.2, 5);
  const double topo = area.top() + 0.2 + alturaRotulo;
  Texto(QRectF(area.left() + 0.6, topo, area.width() - 1.2, area.bottom() - topo - 0.2), valor,
        fonte, alinhamento | Qt::AlignVCenter);
}

// Draws no frame and moves nothing; the caller must advance by kAlturaTitulo, as Folha::Bloco
// does.
void ConstrutorPagina::Titulo(double x, double y, double largura, const QString& titulo) {
  Texto(QRectF(x, y, largura, kAlturaTitulo), titulo.toUpper(), Fonte{FamiliaFonte::Serif, 6, true},
        Qt::AlignLeft | Qt::AlignBottom);
}

}  // namespace fiscal
