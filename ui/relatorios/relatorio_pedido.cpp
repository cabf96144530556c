/*
 * Turns the order loaded in the data module into a printed document, in two steps.
 * LePedidoImpresso copies the current order, its items and the names it refers to into a
 * PedidoImpresso whose amounts and dates are already text; RelatorioPedido::imprime then draws
 * from that copy alone, without going back to the datasets. ImpressaoPedidoRelatorio::imprime
 * joins the two steps and hands the document to the viewer. Drawing goes page by page: the head,
 * as many items as fit, then the totals once the items have run out and there is room for them.
 */
#include "ui/relatorios/relatorio_pedido.h"

#include <QFontMetrics>
#include <QPainter>
#include <QSqlQuery>

#include <algorithm>
#include <iterator>

#include "app/data/display_format.h"
#include "fiscal/base/validation/masks.h"

namespace ui {

namespace {

// The literals here are UTF-8, so accented ones such as "Código" have to pass through this
// conversion.
QString s(const char* text) {
  return QString::fromUtf8(text);
}

const QString kDinheiro = QStringLiteral("###,###,##0.00");

// The first column of the first row of `sql` with `id`, as text.
QString texto(app::Database& database, const char* sql, const QVariant& id) {
  QSqlQuery query = database.execute(s(sql), {id});
  // An id without a row gives an empty text, not an error, so an order without a salesperson still
  // prints with that value blank.
  return query.next() ? query.value(0).toString().trimmed() : QString();
}

// The columns of the items: title, share of the width, alignment.
struct Coluna {
  const char* titulo;
  // A relative share, not a measure: imprime divides it by the sum of all shares, so a column can
  // be widened without adjusting the others.
  int largura;
  Qt::Alignment alinhamento;
};
// The shares happen to add up to 100, so they read as percentages. The position in this array is
// the column number that textoDoItem receives, so a column moved or added here needs the same
// change there.
constexpr Coluna kColunas[] = {{"Item", 5, Qt::AlignRight},         {"Código", 8, Qt::AlignRight},
                               {"Descrição", 41, Qt::AlignLeft},    {"Quant.", 10, Qt::AlignRight},
                               {"Valor Unit.", 12, Qt::AlignRight}, {"Desc.", 10, Qt::AlignRight},
                               {"Total", 14, Qt::AlignRight}};

QString textoDoItem(const ItemPedidoImpresso& item, std::size_t coluna) {
  switch (coluna) {
    case 0:
      return item.numero;
    case 1:
      return item.codigo;
    case 2:
      // A cancelled item stays on the printed list with its values and is marked only by this
      // suffix in the description.
      return item.cancelado ? item.descricao + s(" (CANCELADO)") : item.descricao;
    case 3:
      return item.quantidade;
    case 4:
      return item.unitario;
    case 5:
      return item.desconto;
    // Covers column 6, the total, and keeps a return on every path.
    default:
      return item.total;
  }
}

}  // namespace

QString TituloPedido(app::ModeloPedido modelo) {
  switch (modelo) {
    case app::ModeloPedido::PedidoDav:
      return s("DOCUMENTO AUXILIAR DE VENDA - PEDIDO");
    case app::ModeloPedido::PedidoComum:
      return s("PEDIDO DE VENDA");
    case app::ModeloPedido::PedidoDavOS:
      return s("DOCUMENTO AUXILIAR DE VENDA - ORDEM DE SERVIÇO");
  }
  // Reached only by a value outside the three layouts, which then prints without a title.
  return {};
}

// Expects CdsPedidos open and placed on the order to print: the fields are read from its current
// record. The salesperson, classification and payment method are stored there as ids, so their
// names take one query each.
PedidoImpresso LePedidoImpresso(app::TDmTorvane& dm, int idEmpresa, app::ModeloPedido modelo,
                                const std::filesystem::path& arquivoLogo) {
  app::Database& database = dm.conexao();
  app::ClientDataSet& pedidos = dm.CdsPedidos;
  const auto campo = [&](const char* nome) -> app::Field& { return pedidos.fieldByName(s(nome)); };
  const auto dinheiro = [](const app::Field& field) {
    return app::formatFloatMask(kDinheiro, field.asFloat());
  };
  PedidoImpresso p;
  p.modelo = modelo;
  p.empresa = app::LeCabecalhoEmpresa(database, idEmpresa);
  // A failed load raises nothing and leaves the image null, which the page head takes as "no logo"
  // and gives its space to the company's text.
  if (!arquivoLogo.empty()) p.logo.load(QString::fromStdString(arquivoLogo.string()));
  p.numero = campo("PEDIDO_NUM").asString().trimmed();
  p.numeroDav = campo("NUMDAV").asString().trimmed();
  // Date and time come from two separate fields. The minutes are "nn" because "mm" already stands
  // for the month in these masks.
  p.data = app::formatDateTimeMask(s("dd/mm/yyyy"), campo("DATA_PEDIDO").asDateTime()) + u' ' +
           app::formatDateTimeMask(s("hh:nn"), campo("HORA_PEDIDO").asDateTime());
  p.vendedor = texto(database, "select nome from funcionario where id = ?",
                     campo("ID_VENDEDOR").asInteger());
  p.classificacao = texto(database, "select descricao from classificacao where id = ?",
                          campo("ID_CLASSIFICACAO").asInteger());
  p.formaPagamento = texto(database, "select descricao from forma_pagto where id = ?",
                           campo("ID_FORMAPAG").asInteger());
  p.cliente = QString::number(campo("IDCLIENTE").asInteger()) + s(" - ") +
              campo("CLIENTE").asString().trimmed();
  // Only the digits decide the mask: 11 make a CPF and 14 a CNPJ, whether or not the field was
  // stored with punctuation. Any other length, such as a foreign document or an empty field,
  // prints as it was stored.
  QString digitos;
  for (const QChar c : campo("CNPJCPF").asString())
    if (c.isDigit()) digitos += c;
  p.documento = digitos.size() == 11 || digitos.size() == 14
                    ? QString::fromStdString(fiscal::MaskCNPJOrCPF(digitos.toStdString()))
                    : campo("CNPJCPF").asString().trimmed();
  p.inscricao = campo("INSCEST").asString().trimmed();
  // Blank parts are left out before joining, so no stray commas appear: "RUA A", "10", "" and
  // "CENTRO" give "RUA A, 10, CENTRO".
  QStringList rua;
  for (const char* parte :
       {"END_ENTREGA", "NUM_END_ENTREGA", "COMPL_END_ENTREGA", "BAIRRO_END_ENTREGA"}) {
    const QString valor = campo(parte).asString().trimmed();
    if (!valor.isEmpty()) rua << valor;
  }
  p.endereco = rua.join(s(", "));
  p.cidade = campo("CID_END_ENTREGA").asString().trimmed();
  if (!campo("UF_END_ENTREGA").asString().trimmed().isEmpty())
    p.cidade += s(" - ") + campo("UF_END_ENTREGA").asString().trimmed();
  if (!campo("CEP_END_ENTREGA").asString().trimmed().isEmpty())
    p.cidade += s("  CEP: ") + campo("CEP_END_ENTREGA").asString().trimmed();

  app::ClientDataSet& itens = dm.CdsPedidoItens;
  // With the items' dataset closed the order is still read, just with an empty item list.
  if (itens.active()) {
    const auto item = [&](const char* nome) -> app::Field& { return itens.fieldByName(s(nome)); };
    for (itens.first(); !itens.eof(); itens.next()) {
      // The values are matched to ItemPedidoImpresso by position, so their order must follow its
      // members; most are QString, and the compiler would not notice two of them swapped.
      p.itens.push_back(
          {QString::number(item("NUM_ITEM").asInteger()),
           QString::number(item("IDPRODUTO").asInteger()), item("DESCRICAO").asString().trimmed(),
           app::formatFloatMask(s("###,##0.000"), item("QUANTIDADE").asFloat()),
           dinheiro(item("VALOR")), dinheiro(item("DESCONTO")), dinheiro(item("VALOR_TOTAL")),
           item("CANCELADO").asString() == QLatin1String("S")});
    }
    // The loop moves the dataset's own cursor and leaves it at the end, so it is put back on a
    // record, the first one.
    itens.first();
  }
  // The totals are the ones stored in the order, not sums of the items read above.
  p.valor = dinheiro(campo("VALOR"));
  p.desconto = dinheiro(campo("DESCONTO"));
  p.acrescimo = dinheiro(campo("ACRESCIMO"));
  p.outrasDespesas = dinheiro(campo("OUTRAS_DESPESAS"));
  p.total = dinheiro(campo("VALOR_TOTAL"));
  // Blank lines are dropped, so the printed block closes up and an order without any note prints
  // no "Observações:" heading.
  for (const char* linha : {"OBSNFE_1", "OBSNFE_2", "OBSNFE_3", "OBSNFE_4"}) {
    const QString valor = campo(linha).asString().trimmed();
    if (!valor.isEmpty()) p.observacoes << valor;
  }
  return p;
}

QString RelatorioPedido::titulo() const {
  return TituloPedido(pedido_.modelo) + s(" Nº ") + pedido_.numero;
}

// Keeps its counters in locals and only reads pedido_, so the same document can be drawn again, on
// another device or paper size, and starts from page one.
int RelatorioPedido::imprime(QPagedPaintDevice& dispositivo) const {
  QPainter pintor(&dispositivo);
  const QRect area(0, 0, dispositivo.width(), dispositivo.height());
  // Distances are given in millimetres and turned into device pixels, so the layout keeps its size
  // on any resolution. At 1200 dpi this is about 47.24, and mm(3) truncates to 141 pixels.
  const double pixelsPorMm = dispositivo.logicalDpiY() / 25.4;
  const auto mm = [pixelsPorMm](double medida) { return static_cast<int>(medida * pixelsPorMm); };
  const QFont fonteEmpresa(s("Sans Serif"), 11, QFont::Bold);
  const QFont fonteTexto(s("Sans Serif"), 8);
  const QFont fonteNegrito(s("Sans Serif"), 8, QFont::Bold);
  const QFont fonteTitulo(s("Sans Serif"), 12, QFont::Bold);
  const QFont fonteAviso(s("Sans Serif"), 7, QFont::Bold);
  pintor.setFont(fonteTexto);
  // A line is the text height plus 30%: 20 pixels become 26. It must be measured after the painter
  // has the 8 point font, because metrics follow the current font.
  const int alturaLinha = pintor.fontMetrics().height() * 13 / 10;
  const int alturaRodape = alturaLinha + mm(3);
  // True for both DAV layouts, the sales order and the service order: they add the non-fiscal
  // notice and the DAV number.
  const bool dav = pedido_.modelo != app::ModeloPedido::PedidoComum;

  // Column boxes across the page by their shares.
  int totalLarguras = 0;
  for (const Coluna& coluna : kColunas)
    totalLarguras += coluna.largura;
  std::vector<QRect> caixas;
  int x = area.left();
  for (std::size_t i = 0; i < std::size(kColunas); ++i) {
    // The last column takes what is left, so pixels lost in the integer divisions do not pile up
    // at the right edge. With a width of 1003 the first six get 50, 80, 411, 100, 120 and 100, and
    // the last 1002 - 861 = 141.
    const int largura = i + 1 == std::size(kColunas)
                            ? area.right() - x
                            : area.width() * kColunas[i].largura / totalLarguras;
    // Only the left edge and width matter here; celulas supplies the row's position and height.
    caixas.emplace_back(x, 0, largura, 0);
    x += largura;
  }
  // Draws one row in whatever font is current, so the caller sets it first. It serves the titles
  // and the items alike, as textoDe supplies the text of a column number. The 0.8 mm margin on
  // both sides keeps neighbours apart, and a text too long ends in an ellipsis instead of running
  // into the next column.
  const auto celulas = [&](int y, const auto& textoDe) {
    for (std::size_t i = 0; i < caixas.size(); ++i) {
      const QRect caixa(caixas[i].left() + mm(0.8), y, caixas[i].width() - mm(1.6), alturaLinha);
      pintor.drawText(caixa, static_cast<int>(kColunas[i].alinhamento | Qt::AlignVCenter),
                      pintor.fontMetrics().elidedText(textoDe(i), Qt::ElideRight, caixa.width()));
    }
  };
  // A label in bold followed by its text, in a box of the page.
  const auto rotulado = [&](const QRect& caixa, const QString& rotulo, const QString& valor) {
    pintor.setFont(fonteNegrito);
    // The label has to be measured while the bold font is set; measured in the plain font, it
    // would come out narrower and the value could overlap it.
    const int largura = pintor.fontMetrics().horizontalAdvance(rotulo + u' ');
    pintor.drawText(caixa, Qt::AlignLeft | Qt::AlignVCenter, rotulo);
    pintor.setFont(fonteTexto);
    const QRect resto(caixa.left() + largura, caixa.top(), caixa.width() - largura, caixa.height());
    pintor.drawText(resto, Qt::AlignLeft | Qt::AlignVCenter,
                    pintor.fontMetrics().elidedText(valor, Qt::ElideRight, resto.width()));
  };

  // Company, title, order and customer: the head of every page; answers where it ends.
  const auto cabecalho = [&]() {
    int y = area.top();
    int esquerda = area.left();
    if (!pedido_.logo.isNull()) {
      const QRect caixaLogo(area.left(), y, mm(35), mm(20));
      // Fits the logo into 35 x 20 mm without distorting it: an image of 700 x 200 pixels is drawn
      // 35 mm wide and 10 mm high. The company's text still starts after the full 35 mm.
      const QSize tamanho = pedido_.logo.size().scaled(caixaLogo.size(), Qt::KeepAspectRatio);
      pintor.drawImage(QRect(caixaLogo.topLeft(), tamanho), pedido_.logo);
      esquerda += caixaLogo.width() + mm(3);
    }
    const int larguraEmpresa = area.right() - esquerda;
    pintor.setFont(fonteEmpresa);
    const int alturaEmpresa = pintor.fontMetrics().height();
    pintor.drawText(QRect(esquerda, y, larguraEmpresa, alturaEmpresa),
                    Qt::AlignLeft | Qt::AlignVCenter, pedido_.empresa.razaoSocial);
    int yEmpresa = y + alturaEmpresa;
    pintor.setFont(fonteTexto);
    for (const QString& detalhe : {pedido_.empresa.documento, pedido_.empresa.endereco,
                                   pedido_.empresa.cidade, pedido_.empresa.telefone}) {
      if (detalhe.isEmpty()) continue;
      pintor.drawText(QRect(esquerda, yEmpresa, larguraEmpresa, alturaLinha),
                      Qt::AlignLeft | Qt::AlignVCenter, detalhe);
      yEmpresa += alturaLinha;
    }
    // The rule goes below whichever reaches lower, the company's lines or the 20 mm reserved for
    // the logo. y is still the top of the page up to here.
    y = std::max(yEmpresa, pedido_.logo.isNull() ? y : y + mm(20)) + mm(1.5);
    pintor.drawLine(area.left(), y, area.right(), y);
    y += mm(1.5);
    pintor.setFont(fonteTitulo);
    const int alturaTitulo = pintor.fontMetrics().height() * 3 / 2;
    pintor.drawText(QRect(area.left(), y, area.width(), alturaTitulo), Qt::AlignCenter,
                    TituloPedido(pedido_.modelo));
    y += alturaTitulo;
    if (dav) {
      pintor.setFont(fonteAviso);
      pintor.drawText(QRect(area.left(), y, area.width(), alturaLinha), Qt::AlignCenter,
                      s("NÃO É DOCUMENTO FISCAL - NÃO É VÁLIDO COMO RECIBO E COMO GARANTIA DE "
                        "MERCADORIA - NÃO COMPROVA PAGAMENTO"));
      y += alturaLinha;
    }
    y += mm(1);
    const int metade = area.width() / 2;
    // Writes one line of up to two labelled values, one in each half of the page, and moves y
    // down. An empty second label leaves the right half blank.
    const auto linha = [&](const QString& r1, const QString& v1, const QString& r2,
                           const QString& v2) {
      rotulado(QRect(area.left(), y, metade, alturaLinha), r1, v1);
      if (!r2.isEmpty()) rotulado(QRect(area.left() + metade, y, metade, alturaLinha), r2, v2);
      y += alturaLinha;
    };
    linha(s("Pedido Nº:"), pedido_.numero, s("Data:"), pedido_.data);
    if (dav) {
      linha(s("DAV Nº:"), pedido_.numeroDav, s("Vendedor:"), pedido_.vendedor);
    } else {
      linha(s("Vendedor:"), pedido_.vendedor, {}, {});
    }
    linha(s("Classificação:"), pedido_.classificacao, s("Forma de Pagamento:"),
          pedido_.formaPagamento);
    y += mm(1);
    pintor.drawLine(area.left(), y, area.right(), y);
    y += mm(1);
    linha(s("Cliente:"), pedido_.cliente, {}, {});
    linha(s("CNPJ/CPF:"), pedido_.documento, s("Insc. Estadual:"), pedido_.inscricao);
    linha(s("Endereço:"), pedido_.endereco, {}, {});
    linha(s("Cidade:"), pedido_.cidade, {}, {});
    y += mm(1.5);
    // The items' titles.
    pintor.setFont(fonteNegrito);
    pintor.fillRect(QRect(area.left(), y, area.width(), alturaLinha), QColor(0xE4, 0xE4, 0xE4));
    celulas(y, [&](std::size_t i) { return s(kColunas[i].titulo); });
    y += alturaLinha;
    pintor.drawLine(area.left(), y, area.right(), y);
    // The items are drawn right after this through celulas, which would otherwise keep the bold
    // font of the titles.
    pintor.setFont(fonteTexto);
    return y;
  };

  // What follows the last item: totals, then observations.
  const int linhasFinais =
      6 + static_cast<int>(pedido_.observacoes.size()) + (pedido_.observacoes.isEmpty() ? 0 : 1);
  const int fimDados = area.bottom() - alturaRodape;
  // Lives outside the page loop, so every page resumes at the item where the last one stopped.
  std::size_t item = 0;
  int numeroPagina = 0;
  bool fim = false;
  while (!fim) {
    // The device already starts on its first page; asking for a new one there would print a blank
    // sheet.
    if (numeroPagina > 0) dispositivo.newPage();
    ++numeroPagina;
    int y = cabecalho();
    for (; item < pedido_.itens.size() && y + alturaLinha <= fimDados; ++item, y += alturaLinha) {
      // The shading goes by the item's place in the whole order, so the alternation carries on
      // across a page break.
      if (item % 2 == 1) {
        pintor.fillRect(QRect(area.left(), y, area.width(), alturaLinha), QColor(0xF4, 0xF4, 0xF4));
      }
      celulas(y, [&](std::size_t i) { return textoDoItem(pedido_.itens[item], i); });
    }
    // The closing block is not split: if it does not fit below the last item, the loop turns once
    // more and prints a page with the head and the totals only. The 3 mm cover the three gaps of 1
    // mm inside the block. An order without items gets here on its first page.
    if (item == pedido_.itens.size() && y + linhasFinais * alturaLinha + mm(3) <= fimDados) {
      y += mm(1);
      pintor.drawLine(area.left(), y, area.right(), y);
      y += mm(1);
      const int larguraTotais = area.width() * 2 / 5;
      const int esquerdaTotais = area.right() - larguraTotais;
      for (const auto& [rotulo, valor] : {std::pair{s("Total dos Produtos:"), pedido_.valor},
                                          std::pair{s("Desconto:"), pedido_.desconto},
                                          std::pair{s("Acréscimo:"), pedido_.acrescimo},
                                          std::pair{s("Outras Despesas:"), pedido_.outrasDespesas},
                                          std::pair{s("TOTAL DO PEDIDO:"), pedido_.total}}) {
        // The grand total is recognised by its label, so the text here must stay equal to the one
        // in the list for the line to print in bold.
        const bool total = rotulo == QLatin1String("TOTAL DO PEDIDO:");
        pintor.setFont(total ? fonteNegrito : fonteTexto);
        const QRect caixa(esquerdaTotais, y, larguraTotais, alturaLinha);
        // Label and value share one box, pushed to opposite sides, so the amounts line up at the
        // right edge.
        pintor.drawText(caixa, Qt::AlignLeft | Qt::AlignVCenter, rotulo);
        pintor.drawText(caixa, Qt::AlignRight | Qt::AlignVCenter, valor);
        y += alturaLinha;
      }
      if (!pedido_.observacoes.isEmpty()) {
        y += mm(1);
        pintor.setFont(fonteNegrito);
        pintor.drawText(QRect(area.left(), y, area.width(), alturaLinha),
                        Qt::AlignLeft | Qt::AlignVCenter, s("Observações:"));
        y += alturaLinha;
        pintor.setFont(fonteTexto);
        for (const QString& observacao : pedido_.observacoes) {
          pintor.drawText(QRect(area.left(), y, area.width(), alturaLinha),
                          Qt::AlignLeft | Qt::AlignVCenter, observacao);
          y += alturaLinha;
        }
      }
      fim = true;
    }
    // The font may still be bold here, as the grand total leaves it when there are no
    // observations.
    pintor.setFont(fonteTexto);
    // Starts inside the strip that fimDados keeps free, so neither items nor totals reach the page
    // number.
    const int rodape = area.bottom() - alturaRodape + mm(1.5);
    pintor.drawLine(area.left(), rodape, area.right(), rodape);
    pintor.drawText(QRect(area.left(), rodape, area.width(), alturaRodape - mm(1.5)),
                    Qt::AlignRight | Qt::AlignVCenter, s("Página: %1").arg(numeroPagina));
  }
  return numeroPagina;
}

void ImpressaoPedidoRelatorio::imprime(app::ModeloPedido modelo) {
  // The order is read in full before anything is shown. The viewer receives a reference to this
  // local, which is valid only until mostra returns.
  const RelatorioPedido relatorio(
      LePedidoImpresso(dm_, idEmpresa_, modelo, pastaPrograma_ / "imagens" / "LogoRelatorio.jpg"));
  relatorios_.mostra(relatorio);
}

}  // namespace ui
