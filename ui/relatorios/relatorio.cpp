#include "ui/relatorios/relatorio.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <stdexcept>

#include "ui/data/textos_lista.h"

namespace ui {

namespace {

QString s(const char* text) {
  return QString::fromUtf8(text);
}

LayoutRelatorio layoutClientes() {
  const auto centro = Qt::AlignHCenter;
  return {s("Relatório de Clientes"),
          {{s("Código"), s("ID"), 8, Qt::AlignRight, {}},
           {s("Nome"), s("NOME"), 34, Qt::AlignLeft, {}},
           {s("CNPJ/CPF"), s("CNPJ_CPF"), 18, Qt::AlignLeft, {}, TextoDocumento},
           {s("Cidade"), s("CIDADE_END"), 18, Qt::AlignLeft, {}},
           {s("UF"), s("UF_END"), 4, centro, {}},
           {s("Telefone"), s("TELEFONE"), 13, Qt::AlignLeft, {}},
           {s("Ativo"), s("ATIVO"), 6, centro, {}, TextoSimNao},
           {s("Tipo"), s("TIPO_CONTATO"), 6, centro, {}}}};
}

LayoutRelatorio layoutProdutos() {
  return {s("Relatorio de Produtos e Estoque"),
          {{s("Código"), s("ID"), 9, Qt::AlignRight, {}},
           {s("Descrição"), s("DESCRICAO"), 47, Qt::AlignLeft, {}},
           {s("Und."), s("UNIDADE"), 6, Qt::AlignHCenter, {}},
           {s("Estoque"), s("QUANTIDADE"), 11, Qt::AlignRight, s("###,###,###0.000")},
           {s("ICMS"), s("ALIQUOTA_ICMS"), 8, Qt::AlignRight, s("###,###0.00")},
           {s("CST"), s("CST_INTERNO"), 6, Qt::AlignHCenter, {}},
           {s("Preço Venda"), s("PRECO_VENDA"), 13, Qt::AlignRight, {}}}};
}

// The measures of one page, in device pixels.
struct Pagina {
  QRect area;
  double mm;  // pixels per millimetre
};

}  // namespace

std::optional<LayoutRelatorio> LayoutDoModelo(const std::filesystem::path& modelo) {
  const QString nome = QString::fromStdString(modelo.filename().string());
  if (nome.compare(s("RelClientes.fr3"), Qt::CaseInsensitive) == 0) return layoutClientes();
  if (nome.compare(s("RelProdutos.fr3"), Qt::CaseInsensitive) == 0) return layoutProdutos();
  return std::nullopt;
}

RelatorioLista::RelatorioLista(LayoutRelatorio layout, app::CabecalhoEmpresa empresa,
                               app::ClientDataSet& dados)
    : layout_(std::move(layout)), empresa_(std::move(empresa)), dados_(dados) {}

int RelatorioLista::imprime(QPagedPaintDevice& dispositivo) const {
  QPainter pintor(&dispositivo);
  const Pagina pagina{QRect(0, 0, dispositivo.width(), dispositivo.height()),
                      dispositivo.logicalDpiY() / 25.4};
  const auto mm = [&pagina](double medida) { return static_cast<int>(medida * pagina.mm); };
  const QFont fonteEmpresa(s("Sans Serif"), 11, QFont::Bold);
  const QFont fonteDados(s("Sans Serif"), 8);
  const QFont fonteTitulo(s("Sans Serif"), 13, QFont::Bold);
  const QFont fonteColunas(s("Sans Serif"), 8, QFont::Bold);
  const QFont fonteRodape(s("Sans Serif"), 7);

  // Column boxes across the page by their shares.
  int totalLarguras = 0;
  for (const ColunaRelatorio& coluna : layout_.colunas)
    totalLarguras += coluna.largura;
  std::vector<QRect> caixas;
  int x = pagina.area.left();
  for (std::size_t i = 0; i < layout_.colunas.size(); ++i) {
    const bool ultima = i + 1 == layout_.colunas.size();
    const int largura =
        ultima ? pagina.area.right() - x
               : pagina.area.width() * layout_.colunas[i].largura / std::max(totalLarguras, 1);
    caixas.emplace_back(x, 0, largura, 0);
    x += largura;
  }
  struct Campo {
    const app::Field* field;
    const ColunaRelatorio& coluna;
  };
  std::vector<Campo> campos;
  for (const ColunaRelatorio& coluna : layout_.colunas) {
    const app::Field* field = dados_.findField(coluna.campo);
    campos.push_back({field != nullptr && field->hasColumn() ? field : nullptr, coluna});
  }
  const auto linhaDeCelulas = [&](int y, int altura, const auto& texto) {
    for (std::size_t i = 0; i < caixas.size(); ++i) {
      const QRect caixa(caixas[i].left() + mm(0.8), y, caixas[i].width() - mm(1.6), altura);
      const QString conteudo =
          pintor.fontMetrics().elidedText(texto(i), Qt::ElideRight, caixa.width());
      pintor.drawText(caixa, static_cast<int>(layout_.colunas[i].alinhamento | Qt::AlignVCenter),
                      conteudo);
    }
  };

  pintor.setFont(fonteDados);
  const int alturaLinha = pintor.fontMetrics().height() * 13 / 10;
  pintor.setFont(fonteRodape);
  const int alturaRodape = pintor.fontMetrics().height() + mm(3);
  const int fimDados = pagina.area.bottom() - alturaRodape;
  const int linhas = dados_.active() ? dados_.recordCount() : 0;

  int linha = 0;
  int numeroPagina = 0;
  do {
    if (numeroPagina > 0) dispositivo.newPage();
    ++numeroPagina;
    int y = pagina.area.top();
    // The company.
    pintor.setFont(fonteEmpresa);
    const int alturaEmpresa = pintor.fontMetrics().height();
    pintor.drawText(QRect(pagina.area.left(), y, pagina.area.width(), alturaEmpresa),
                    Qt::AlignLeft | Qt::AlignVCenter, empresa_.razaoSocial);
    y += alturaEmpresa;
    pintor.setFont(fonteDados);
    for (const QString& detalhe :
         {empresa_.documento, empresa_.endereco, empresa_.cidade, empresa_.telefone}) {
      if (detalhe.isEmpty()) continue;
      pintor.drawText(QRect(pagina.area.left(), y, pagina.area.width(), alturaLinha),
                      Qt::AlignLeft | Qt::AlignVCenter, detalhe);
      y += alturaLinha;
    }
    y += mm(1.5);
    pintor.drawLine(pagina.area.left(), y, pagina.area.right(), y);
    y += mm(2);
    // The title.
    pintor.setFont(fonteTitulo);
    const int alturaTitulo = pintor.fontMetrics().height() * 3 / 2;
    pintor.drawText(QRect(pagina.area.left(), y, pagina.area.width(), alturaTitulo),
                    Qt::AlignCenter, layout_.titulo);
    y += alturaTitulo + mm(1);
    // The column titles.
    pintor.setFont(fonteColunas);
    pintor.fillRect(QRect(pagina.area.left(), y, pagina.area.width(), alturaLinha),
                    QColor(0xE4, 0xE4, 0xE4));
    linhaDeCelulas(y, alturaLinha, [&](std::size_t i) { return layout_.colunas[i].titulo; });
    y += alturaLinha;
    pintor.drawLine(pagina.area.left(), y, pagina.area.right(), y);
    // The rows that fit.
    pintor.setFont(fonteDados);
    for (; linha < linhas && y + alturaLinha <= fimDados; ++linha, y += alturaLinha) {
      if (linha % 2 == 1) {
        pintor.fillRect(QRect(pagina.area.left(), y, pagina.area.width(), alturaLinha),
                        QColor(0xF4, 0xF4, 0xF4));
      }
      linhaDeCelulas(y, alturaLinha, [&](std::size_t i) {
        const Campo& campo = campos[i];
        if (campo.field == nullptr) return QString();
        const QVariant& valor = dados_.valueAt(linha, campo.field->columnIndex());
        const QString& formato = campo.coluna.formato;
        const QString texto = formato.isEmpty() ? campo.field->displayTextOf(valor)
                                                : campo.field->displayTextOf(valor, formato);
        return (campo.coluna.texto ? campo.coluna.texto(texto) : texto).trimmed();
      });
    }
    // The foot.
    pintor.setFont(fonteRodape);
    const int rodape = pagina.area.bottom() - alturaRodape + mm(1.5);
    pintor.drawLine(pagina.area.left(), rodape, pagina.area.right(), rodape);
    pintor.drawText(QRect(pagina.area.left(), rodape, pagina.area.width(), alturaRodape - mm(1.5)),
                    Qt::AlignRight | Qt::AlignVCenter, s("Página: %1").arg(numeroPagina));
  } while (linha < linhas);
  return numeroPagina;
}

int GravaPdf(const DocumentoRelatorio& documento, const std::filesystem::path& arquivo) {
  QPdfWriter pdf(QString::fromStdString(arquivo.string()));
  pdf.setTitle(documento.titulo());
  pdf.setCreator(s("Emissor de NFe"));
  pdf.setResolution(300);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  const int paginas = documento.imprime(pdf);
  if (!std::filesystem::exists(arquivo))
    throw std::runtime_error("Não foi possível gravar " + arquivo.string());
  return paginas;
}

void VisualizadorPreview::mostra(const DocumentoRelatorio& documento) {
  QPrinter impressora(QPrinter::HighResolution);
  impressora.setDocName(documento.titulo());
  impressora.setPageSize(QPageSize(QPageSize::A4));
  impressora.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  QPrintPreviewDialog preview(&impressora, parent_);
  preview.setWindowTitle(documento.titulo());
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                   [&documento](QPrinter* printer) { documento.imprime(*printer); });
  preview.resize(900, 700);
  preview.exec();
}

void VisualizadorPdf::mostra(const DocumentoRelatorio& documento) {
  std::filesystem::create_directories(pasta_);
  const auto arquivo = pasta_ / ("relatorio-" + std::to_string(arquivos_.size() + 1) + ".pdf");
  GravaPdf(documento, arquivo);
  arquivos_.push_back(arquivo);
}

}  // namespace ui
