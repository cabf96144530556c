// The A4 DANFE of the NF-e drawn from the datasets: blocks in the manual's order, the receipt
// stub at the top or bottom (portrait) or on the left edge (landscape), items continuing on
// sheets that repeat the header blocks, additional information continuing after the items,
// "FOLHA n/N" on every sheet and the status watermark.

#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

#include "fiscal/base/numbers/number_text.h"
#include "fiscal/danfe/dados/danfe_dataset.h"
#include "fiscal/danfe/render/codigo_barras.h"
#include "fiscal/danfe/render/fontes.h"
#include "fiscal/danfe/render/layouts.h"
#include "fiscal/danfe/render/pagina.h"

namespace fiscal {

namespace {

constexpr double kAlturaCanhoto = 17;
constexpr double kEspacoCorte = 2;
constexpr double kLarguraCanhotoEsquerda = 18;
constexpr double kFaixaTitulo = 5.5;  // landscape block titles run in a vertical strip
constexpr double kAlturaEmitente = 36;
constexpr double kAlturaRodape = 3;
constexpr double kAlturaObsPrimeira = 26;
constexpr double kEspaco = 0.8;

const Fonte kFonteItem{FamiliaFonte::Serif, 6, false};
const Fonte kFonteObs{FamiliaFonte::Serif, 6.5, false};

QString q(const std::string& texto) {
  return QString::fromStdString(texto);
}

QString dinheiro(double valor) {
  return q(FormatNumberPtBr(",0.00", valor));
}

// One column of the items table.
struct Coluna {
  QString rotulo;
  double largura;
  const char* campo;  // DadosProdutos field; null for the code and tax situation built apart
  int alinhamento;
};

// One item as lines per column.
struct LinhaItem {
  std::vector<QStringList> celulas;
  int linhas = 1;
};

class DesenhistaDANFE {
 public:
  DesenhistaDANFE(const MotorRelatorio& motor, std::vector<PaginaRelatorio>& saida)
      : motor_(motor),
        saida_(saida),
        ident_(motor.DataSet("Identificacao")),
        emit_(motor.DataSet("Emitente")),
        dest_(motor.DataSet("Destinatario")),
        param_(motor.DataSet("Parametros")),
        paisagem_(motor.Layout().orientacao == QPageLayout::Landscape),
        canhotoEsquerda_(paisagem_ || param_.Text("poscanhoto") == "2") {}

  void Desenhar();

 private:
  // Geometry of the current sheet.
  void novaFolha(bool primeira);
  QRectF mapearCanhoto(const QRectF& local) const;
  void canhoto(double y);
  void canhotoEsquerda();
  void cabecalho();
  void emitente(const QRectF& area);
  void identificacaoDANFE(const QRectF& area);
  void chaveDeAcesso(const QRectF& area);
  void faixaTitulo(const QRectF& faixa, const QString& titulo);
  double bloco(double y, const QString& titulo, double alturaCorpo,
               const std::function<void(const QRectF&)>& corpo);
  void destinatario();
  void fatura();
  void calculoImposto();
  void transportador();
  void cabecalhoItens();
  double alturaIssqn() const;
  void issqn(double y);
  void dadosAdicionais(double y);
  void continuacaoObs();
  void fecharTabela(double fundo);
  void rodape();
  void marcaDagua(PaginaRelatorio& folha, const QRectF& area);
  double larguraObs() const { return (largura_ - (paisagem_ ? kFaixaTitulo : 0)) * 0.68 - 2; }
  void montarColunas();
  LinhaItem linhaItem(int indice) const;
  void itens();

  const MotorRelatorio& motor_;
  std::vector<PaginaRelatorio>& saida_;
  const DanfeDataset& ident_;
  const DanfeDataset& emit_;
  const DanfeDataset& dest_;
  const DanfeDataset& param_;
  const bool paisagem_;
  const bool canhotoEsquerda_;  // always in landscape; in portrait when asked

  std::vector<PaginaRelatorio> folhas_;
  std::optional<ConstrutorPagina> pagina_;
  double x0_ = 0;
  double largura_ = 0;
  double y_ = 0;
  double fundo_ = 0;  // where the items of this sheet must end
  double topoTabela_ = 0;
  QRectF areaFolha_;
  QRectF areaItens_;
  std::vector<QRectF> areasItens_;  // per sheet, where the watermark goes
  std::vector<Coluna> colunas_;
  QStringList obs_;
  int obsImpressas_ = 0;
};

void DesenhistaDANFE::Desenhar() {
  montarColunas();
  const QString obs = TextoQt(motor_.DataSet("InformacoesAdicionais").Text("OBS"));
  novaFolha(true);
  obs_ = FontesImpressao::QuebrarLinhas(kFonteObs, obs.trimmed(), larguraObs());
  while (!obs_.isEmpty() && obs_.back().isEmpty())
    obs_.removeLast();
  dadosAdicionais(fundo_ + kEspaco + alturaIssqn());
  itens();
  continuacaoObs();

  const int total = static_cast<int>(folhas_.size());
  for (int i = 0; i < total; ++i) {
    PaginaRelatorio& folha = folhas_[static_cast<size_t>(i)];
    for (ObjetoRelatorio& objeto : folha.objetos) {
      for (Primitiva& p : objeto.primitivas) {
        if (p.texto == QStringLiteral("\x01")) {
          p.texto = QStringLiteral("FOLHA %1/%2").arg(i + 1).arg(total);
        }
      }
    }
  }
  for (PaginaRelatorio& folha : folhas_)
    saida_.push_back(std::move(folha));
}

void DesenhistaDANFE::novaFolha(bool primeira) {
  if (pagina_ && !folhas_.empty()) rodape();
  folhas_.push_back(NovaPagina(motor_));
  PaginaRelatorio& folha = folhas_.back();
  pagina_.emplace(folha);
  const QMarginsF& m = folha.margens;
  areaFolha_ = QRectF(m.left(), m.top(), folha.papel.width() - m.left() - m.right(),
                      folha.papel.height() - m.top() - m.bottom());
  x0_ = areaFolha_.left();
  largura_ = areaFolha_.width();
  y_ = areaFolha_.top();
  double fundo = areaFolha_.bottom() - kAlturaRodape;
  const QString posicao = q(param_.Text("poscanhoto"));
  if (canhotoEsquerda_) {
    x0_ += kLarguraCanhotoEsquerda + kEspacoCorte * 2;
    largura_ -= kLarguraCanhotoEsquerda + kEspacoCorte * 2;
    if (primeira) canhotoEsquerda();
  } else if (primeira && posicao == QStringLiteral("1")) {
    canhoto(fundo - kAlturaCanhoto);
    fundo -= kAlturaCanhoto + kEspacoCorte * 2;
  } else if (primeira) {
    canhoto(y_);
    y_ += kAlturaCanhoto + kEspacoCorte * 2;
  }
  cabecalho();
  if (primeira) {
    destinatario();
    fatura();
    calculoImposto();
    transportador();
    fundo -= ConstrutorPagina::kAlturaTitulo + kAlturaObsPrimeira + kEspaco + alturaIssqn();
  }
  fundo_ = fundo;
  cabecalhoItens();
}

// The stub is drawn in its own coordinates (a strip kAlturaCanhoto high); on the left edge of a
// sheet the strip is turned to run upwards.
QRectF DesenhistaDANFE::mapearCanhoto(const QRectF& local) const {
  if (!canhotoEsquerda_) return local;
  const double topo = areaFolha_.top();
  const double altura = areaFolha_.height();
  const double xs = areaFolha_.left();
  return QRectF(xs + (local.top() - 0), topo + altura - (local.left() - 0) - local.width(),
                local.height(), local.width());
}

void DesenhistaDANFE::canhoto(double y) {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("Canhoto");
  const bool girado = canhotoEsquerda_;
  const double comprimento = girado ? areaFolha_.height() : largura_;
  const double x = girado ? 0 : x0_;
  const double topo = girado ? 0 : y;
  const int rotacao = girado ? 90 : 0;
  const double larguraNFe = 38;
  const double meio = kAlturaCanhoto / 2;
  const double larguraTexto = comprimento - larguraNFe;
  const auto caixa = [&](const QRectF& local) { p.Retangulo(mapearCanhoto(local)); };
  const auto texto = [&](const QRectF& local, const QString& t, const Fonte& f, int alinhamento) {
    p.Texto(mapearCanhoto(local), t, f, alinhamento, rotacao);
  };

  caixa(QRectF(x, topo, larguraTexto, meio));
  const QString recebemos = QStringLiteral(
                                "RECEBEMOS DE %1 OS PRODUTOS E/OU SERVIÇOS CONSTANTES DA NOTA "
                                "FISCAL ELETRÔNICA INDICADA AO LADO.")
                                .arg(q(emit_.Text("XNome")));
  const Fonte f6{FamiliaFonte::Serif, 6, false};
  QStringList linhas = FontesImpressao::QuebrarLinhas(f6, recebemos, larguraTexto - 1.2);
  const QString resumo = q(param_.Text("ResumoCanhoto"));
  if (!resumo.isEmpty()) linhas << FontesImpressao::QuebrarLinhas(f6, resumo, larguraTexto - 1.2);
  const double alturaLinha = FontesImpressao::AlturaLinhaMm(f6);
  for (int i = 0; i < linhas.size() && (i + 1) * alturaLinha <= meio - 0.4; ++i) {
    texto(QRectF(x + 0.6, topo + 0.2 + i * alturaLinha, larguraTexto - 1.2, alturaLinha), linhas[i],
          f6, Qt::AlignLeft | Qt::AlignVCenter);
  }
  const double larguraData = 40;
  const Fonte rotulo{FamiliaFonte::Serif, 6, false};
  caixa(QRectF(x, topo + meio, larguraData, meio));
  texto(QRectF(x + 0.6, topo + meio + 0.2, larguraData - 1.2, alturaLinha),
        QStringLiteral("DATA DE RECEBIMENTO"), rotulo, Qt::AlignLeft | Qt::AlignVCenter);
  caixa(QRectF(x + larguraData, topo + meio, larguraTexto - larguraData, meio));
  texto(QRectF(x + larguraData + 0.6, topo + meio + 0.2, larguraTexto - larguraData - 1.2,
               alturaLinha),
        QStringLiteral("IDENTIFICAÇÃO E ASSINATURA DO RECEBEDOR"), rotulo,
        Qt::AlignLeft | Qt::AlignVCenter);

  const QRectF nfe(x + larguraTexto, topo, larguraNFe, kAlturaCanhoto);
  caixa(nfe);
  const Fonte titulo{FamiliaFonte::Serif, 12, true};
  const Fonte numero{FamiliaFonte::Serif, 10, true};
  texto(QRectF(nfe.left(), nfe.top() + 0.5, nfe.width(), 5.5), QStringLiteral("NF-e"), titulo,
        Qt::AlignCenter);
  texto(QRectF(nfe.left(), nfe.top() + 6, nfe.width(), 5),
        QStringLiteral("Nº ") + q(ident_.Text("NNF")), numero, Qt::AlignCenter);
  texto(QRectF(nfe.left(), nfe.top() + 11, nfe.width(), 5),
        QStringLiteral("SÉRIE ") + q(ident_.Text("Serie")), numero, Qt::AlignCenter);

  // The cut line between the stub and the document.
  const double corte = (girado || q(param_.Text("poscanhoto")) != QStringLiteral("1"))
                           ? topo + kAlturaCanhoto + kEspacoCorte
                           : topo - kEspacoCorte;
  const QRectF linha = mapearCanhoto(QRectF(x, corte, comprimento, 0));
  p.Linha(linha.topLeft(), girado ? linha.bottomLeft() : linha.topRight(), 0.2, true);
}

void DesenhistaDANFE::canhotoEsquerda() {
  canhoto(0);
}

void DesenhistaDANFE::cabecalho() {
  const double larguraEmitente = std::round(largura_ * 0.40 * 10) / 10;
  const double larguraDANFE = std::max(34.0, std::round(largura_ * 0.16 * 10) / 10);
  const double larguraChave = largura_ - larguraEmitente - larguraDANFE;
  emitente(QRectF(x0_, y_, larguraEmitente, kAlturaEmitente));
  identificacaoDANFE(QRectF(x0_ + larguraEmitente, y_, larguraDANFE, kAlturaEmitente));
  chaveDeAcesso(QRectF(x0_ + larguraEmitente + larguraDANFE, y_, larguraChave, kAlturaEmitente));
  y_ += kAlturaEmitente;

  ConstrutorPagina& p = *pagina_;
  const double h = ConstrutorPagina::kAlturaCampo;
  p.Objeto("NaturezaOperacao");
  p.Campo(QRectF(x0_, y_, larguraEmitente + larguraDANFE, h),
          QStringLiteral("NATUREZA DA OPERAÇÃO"), q(ident_.Text("NatOp")));
  p.Objeto("Protocolo");
  p.Campo(QRectF(x0_ + larguraEmitente + larguraDANFE, y_, larguraChave, h),
          q(param_.Text("Contingencia_Descricao")), q(param_.Text("Contingencia_Valor")),
          Qt::AlignHCenter, Fonte{FamiliaFonte::Serif, 8, true});
  y_ += h;
  p.Objeto("InscricoesEmitente");
  const double terco = largura_ / 3;
  const QString cnpj = q(emit_.Text("CNPJ"));
  p.Campo(QRectF(x0_, y_, terco, h), QStringLiteral("INSCRIÇÃO ESTADUAL"), q(emit_.Text("IE")));
  p.Campo(QRectF(x0_ + terco, y_, terco, h), QStringLiteral("INSCRIÇÃO ESTADUAL DO SUBST. TRIBUT."),
          q(emit_.Text("IEST")));
  p.Campo(QRectF(x0_ + 2 * terco, y_, largura_ - 2 * terco, h),
          cnpj.size() == 14 ? QStringLiteral("CPF") : QStringLiteral("CNPJ"), cnpj);
  y_ += h + kEspaco;
}

void DesenhistaDANFE::emitente(const QRectF& area) {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("Emitente");
  p.Retangulo(area);
  p.Texto(QRectF(area.left() + 0.6, area.top() + 0.2, area.width() - 1.2, 2.6),
          QStringLiteral("IDENTIFICAÇÃO DO EMITENTE"), Fonte{FamiliaFonte::Serif, 6, false},
          Qt::AlignLeft | Qt::AlignVCenter);
  QRectF texto = area.adjusted(1, 3, -1, -1);
  const std::string logo = param_.Text("Imagem");
  if (!logo.empty() && param_.RecordCount() > 0) {
    QImage imagem;
    const std::string bytes = param_.AsString(0, "LogoCarregado");
    imagem.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                        static_cast<int>(bytes.size()));
    // Text that is no picture is no logo.
    if (!imagem.isNull()) {
      const bool expandido = param_.Text("LogoExpandido") == "1";
      QRectF caixa = expandido ? area.adjusted(1, 3, -1, -1)
                               : QRectF(texto.left(), texto.top(), texto.height(), texto.height());
      const QSizeF tamanho = QSizeF(imagem.size()).scaled(caixa.size(), Qt::KeepAspectRatio);
      const QRectF destino(caixa.left() + (caixa.width() - tamanho.width()) / 2,
                           caixa.top() + (caixa.height() - tamanho.height()) / 2, tamanho.width(),
                           tamanho.height());
      p.Objeto("ImgLogo");
      p.Figura(destino, imagem, false);
      if (expandido) return;
      texto.setLeft(caixa.right() + 1);
      p.Objeto("Emitente");
    }
  }
  const Fonte nome{FamiliaFonte::Serif, 10, true};
  const QStringList linhasNome =
      FontesImpressao::QuebrarLinhas(nome, q(emit_.Text("XNome")), texto.width());
  const Fonte endereco{FamiliaFonte::Serif, 7, false};
  const QStringList linhasEndereco = FontesImpressao::QuebrarLinhas(
      endereco, TextoQt(emit_.Text("DADOS_ENDERECO")), texto.width());
  const double alturaNome =
      FontesImpressao::AlturaLinhaMm(nome) * std::min<qsizetype>(2, linhasNome.size());
  const double alturaEndereco = FontesImpressao::AlturaLinhaMm(endereco) * linhasEndereco.size();
  const double topo =
      texto.top() + std::max(0.0, (texto.height() - alturaNome - alturaEndereco - 1) / 2);
  p.Linhas(QRectF(texto.left(), topo, texto.width(), alturaNome), linhasNome, nome,
           Qt::AlignHCenter);
  p.Linhas(QRectF(texto.left(), topo + alturaNome + 1, texto.width(),
                  texto.bottom() - topo - alturaNome - 1),
           linhasEndereco, endereco, Qt::AlignHCenter);
}

void DesenhistaDANFE::identificacaoDANFE(const QRectF& area) {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("IdentificacaoDANFE");
  p.Retangulo(area);
  const double x = area.left();
  const double w = area.width();
  double y = area.top() + 0.6;
  p.Texto(QRectF(x, y, w, 5.5), QStringLiteral("DANFE"), Fonte{FamiliaFonte::Serif, 14, true},
          Qt::AlignCenter);
  y += 5.6;
  const Fonte f8{FamiliaFonte::Serif, 8, false};
  const QStringList documento = FontesImpressao::QuebrarLinhas(
      f8, QStringLiteral("DOCUMENTO AUXILIAR DA NOTA FISCAL ELETRÔNICA"), w - 2);
  y += p.Linhas(QRectF(x + 1, y, w - 2, 10), documento, f8, Qt::AlignHCenter) + 0.4;
  const double alturaLinha = FontesImpressao::AlturaLinhaMm(f8);
  p.Texto(QRectF(x + 2, y, w - 10, alturaLinha), QStringLiteral("0 - ENTRADA"), f8,
          Qt::AlignLeft | Qt::AlignVCenter);
  p.Texto(QRectF(x + 2, y + alturaLinha, w - 10, alturaLinha), QStringLiteral("1 - SAÍDA"), f8,
          Qt::AlignLeft | Qt::AlignVCenter);
  const QRectF caixa(x + w - 8, y + alturaLinha - 2.3, 5, 5);
  p.Retangulo(caixa);
  p.Texto(caixa, q(ident_.Text("TpNF")), Fonte{FamiliaFonte::Serif, 12, true}, Qt::AlignCenter);
  y += 2 * alturaLinha + 0.6;
  const Fonte negrito{FamiliaFonte::Serif, 10, true};
  const double linha = FontesImpressao::AlturaLinhaMm(negrito);
  p.Texto(QRectF(x, y, w, linha), QStringLiteral("Nº ") + q(ident_.Text("NNF")), negrito,
          Qt::AlignCenter);
  p.Texto(QRectF(x, y + linha, w, linha), QStringLiteral("SÉRIE ") + q(ident_.Text("Serie")),
          negrito, Qt::AlignCenter);
  // Filled with the sheet number once the note's sheets are counted.
  p.Texto(QRectF(x, y + 2 * linha, w, linha), QStringLiteral("\x01"), negrito, Qt::AlignCenter);
}

void DesenhistaDANFE::chaveDeAcesso(const QRectF& area) {
  ConstrutorPagina& p = *pagina_;
  const double alturaBarras = 14;
  const double alturaChave = 8;
  const QString id = q(ident_.Text("Id"));
  p.Objeto("CodigoBarras");
  const QRectF barras(area.left(), area.top(), area.width(), alturaBarras);
  p.Retangulo(barras);
  if (!id.isEmpty()) {
    std::vector<bool> modulos = ModulosCode128(id.toStdString(), 10);
    const double modulo =
        std::min(0.33, (barras.width() - 2) / static_cast<double>(modulos.size()));
    const double larguraBarras = modulo * static_cast<double>(modulos.size());
    p.Barras(QRectF(barras.left() + (barras.width() - larguraBarras) / 2, barras.top() + 1,
                    larguraBarras, alturaBarras - 2),
             std::move(modulos));
  }
  p.Objeto("ChaveAcesso");
  p.Campo(QRectF(area.left(), area.top() + alturaBarras, area.width(), alturaChave),
          q(param_.Text("ChaveAcesso_Descricao")), q(ident_.Text("Chave")), Qt::AlignHCenter,
          Fonte{FamiliaFonte::Serif, 9, true});
  const QRectF consulta(area.left(), area.top() + alturaBarras + alturaChave, area.width(),
                        area.height() - alturaBarras - alturaChave);
  const QString contingencia = q(param_.Text("Contingencia_ID"));
  if (!contingencia.isEmpty()) {
    // Security-form contingency: the second barcode carries the note's data.
    p.Objeto("CodigoBarrasContingencia");
    p.Retangulo(consulta);
    const Fonte rotulo{FamiliaFonte::Serif, 6, false};
    p.Texto(QRectF(consulta.left() + 0.6, consulta.top() + 0.2, consulta.width() - 1.2, 2.4),
            q(param_.Text("Contingencia_Descricao")), rotulo, Qt::AlignLeft | Qt::AlignVCenter);
    std::vector<bool> modulos = ModulosCode128(contingencia.toStdString(), 10);
    const double modulo =
        std::min(0.33, (consulta.width() - 2) / static_cast<double>(modulos.size()));
    const double larguraBarras = modulo * static_cast<double>(modulos.size());
    p.Barras(QRectF(consulta.left() + (consulta.width() - larguraBarras) / 2, consulta.top() + 2.8,
                    larguraBarras, consulta.height() - 3.4),
             std::move(modulos));
    return;
  }
  p.Objeto("ConsultaAutenticidade");
  p.Retangulo(consulta);
  const Fonte f8{FamiliaFonte::Serif, 8, false};
  const QStringList linhas = FontesImpressao::QuebrarLinhas(
      f8, TextoQt(param_.Text("ConsultaAutenticidade")), consulta.width() - 2);
  const double altura = FontesImpressao::AlturaLinhaMm(f8) * linhas.size();
  p.Linhas(QRectF(consulta.left() + 1, consulta.top() + (consulta.height() - altura) / 2,
                  consulta.width() - 2, altura + 0.1),
           linhas, f8, Qt::AlignHCenter);
}

// A landscape block title: upright text running upwards in a strip, in two lines when one is
// too long for the block.
void DesenhistaDANFE::faixaTitulo(const QRectF& faixa, const QString& titulo) {
  ConstrutorPagina& p = *pagina_;
  p.Retangulo(faixa);
  const Fonte fonte{FamiliaFonte::Serif, 5.5, true};
  QStringList linhas =
      FontesImpressao::QuebrarLinhas(fonte, titulo.toUpper(), faixa.height() - 0.6);
  if (linhas.size() > 2) linhas = linhas.mid(0, 2);
  const double coluna = faixa.width() / static_cast<double>(linhas.size());
  for (int i = 0; i < linhas.size(); ++i) {
    p.Texto(QRectF(faixa.left() + i * coluna, faixa.top(), coluna, faixa.height()), linhas[i],
            fonte, Qt::AlignCenter, 90);
  }
}

double DesenhistaDANFE::bloco(double y, const QString& titulo, double alturaCorpo,
                              const std::function<void(const QRectF&)>& corpo) {
  ConstrutorPagina& p = *pagina_;
  if (paisagem_) {
    faixaTitulo(QRectF(x0_, y, kFaixaTitulo, alturaCorpo), titulo);
    corpo(QRectF(x0_ + kFaixaTitulo, y, largura_ - kFaixaTitulo, alturaCorpo));
    return alturaCorpo + kEspaco;
  }
  p.Titulo(x0_, y, largura_, titulo);
  corpo(QRectF(x0_, y + ConstrutorPagina::kAlturaTitulo, largura_, alturaCorpo));
  return ConstrutorPagina::kAlturaTitulo + alturaCorpo + kEspaco;
}

// Fields of one row of a block: their labels, values and widths (0 takes what is left).
struct CampoLinha {
  QString rotulo;
  QString valor;
  double largura;
  int alinhamento = Qt::AlignLeft;
  bool negrito = false;
};

void linhaDeCampos(ConstrutorPagina& p, double x, double y, double largura,
                   const std::vector<CampoLinha>& campos) {
  double fixa = 0;
  int livres = 0;
  for (const CampoLinha& c : campos) {
    fixa += c.largura;
    if (c.largura == 0) ++livres;
  }
  const double livre = livres > 0 ? (largura - fixa) / livres : 0;
  double posicao = x;
  for (size_t i = 0; i < campos.size(); ++i) {
    const CampoLinha& c = campos[i];
    const double w =
        i + 1 == campos.size() ? x + largura - posicao : (c.largura == 0 ? livre : c.largura);
    p.Campo(QRectF(posicao, y, w, ConstrutorPagina::kAlturaCampo), c.rotulo, c.valor, c.alinhamento,
            Fonte{FamiliaFonte::Serif, 8, c.negrito});
    posicao += w;
  }
}

void DesenhistaDANFE::destinatario() {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("Destinatario");
  const double h = ConstrutorPagina::kAlturaCampo;
  const auto d = [this](const char* campo) { return q(dest_.Text(campo)); };
  QString endereco = d("XLgr");
  if (!d("Nro").isEmpty()) endereco += QStringLiteral(", ") + d("Nro");
  if (!d("XCpl").isEmpty()) endereco += QStringLiteral(" ") + d("XCpl");
  const double r = paisagem_ ? 1.3 : 1.0;
  y_ += bloco(y_, QStringLiteral("DESTINATÁRIO / REMETENTE"), 3 * h, [&](const QRectF& c) {
    const double dataW = 30 * r;
    linhaDeCampos(
        p, c.left(), c.top(), c.width(),
        {{QStringLiteral("NOME / RAZÃO SOCIAL"), d("XNome"), 0},
         {QStringLiteral("CNPJ / CPF"), d("CNPJCPF"), 42 * r, Qt::AlignHCenter},
         {QStringLiteral("DATA DA EMISSÃO"), q(ident_.Text("DEmi")), dataW, Qt::AlignHCenter}});
    linhaDeCampos(p, c.left(), c.top() + h, c.width(),
                  {{QStringLiteral("ENDEREÇO"), endereco, 0},
                   {QStringLiteral("BAIRRO / DISTRITO"), d("XBairro"), 45 * r},
                   {QStringLiteral("CEP"), d("CEP"), 22 * r, Qt::AlignHCenter},
                   {QStringLiteral("DATA DA SAÍDA/ENTRADA"), q(ident_.Text("DSaiEnt")), dataW,
                    Qt::AlignHCenter}});
    std::vector<CampoLinha> terceira = {
        {QStringLiteral("MUNICÍPIO"), d("XMun"), 0},
        {QStringLiteral("FONE / FAX"), d("Fone"), 32 * r, Qt::AlignHCenter},
        {QStringLiteral("UF"), d("UF"), 10, Qt::AlignHCenter},
        {QStringLiteral("INSCRIÇÃO ESTADUAL"), d("IE"), 36 * r, Qt::AlignHCenter},
        {QStringLiteral("HORA DA SAÍDA/ENTRADA"), q(ident_.Text("HoraSaida")), dataW,
         Qt::AlignHCenter, true}};
    // A buyer in the Zona Franca or a free trade area: its SUFRAMA registration, by which the
    // note gives up the ICMS it shows (Convênio ICM 65/88).
    if (!d("ISUF").isEmpty()) {
      terceira.insert(terceira.begin() + 4, CampoLinha{QStringLiteral("INSCRIÇÃO SUFRAMA"),
                                                       d("ISUF"), 28 * r, Qt::AlignHCenter});
    }
    linhaDeCampos(p, c.left(), c.top() + 2 * h, c.width(), terceira);
  });
}

void DesenhistaDANFE::fatura() {
  const DanfeDataset& fatura = motor_.DataSet("Fatura");
  const DanfeDataset& duplicatas = motor_.DataSet("Duplicatas");
  if (fatura.RecordCount() == 0 && duplicatas.RecordCount() == 0) return;
  ConstrutorPagina& p = *pagina_;
  p.Objeto("Fatura");
  const double h = ConstrutorPagina::kAlturaCampo;
  const int porLinha = paisagem_ ? 9 : 7;
  const int linhasDup = (duplicatas.RecordCount() + porLinha - 1) / porLinha;
  const bool temFatura = fatura.RecordCount() > 0;
  const double alturaDup = 8;
  const double altura = (temFatura ? h : 0) + linhasDup * alturaDup;
  y_ += bloco(y_, QStringLiteral("FATURA / DUPLICATAS"), altura, [&](const QRectF& c) {
    double y = c.top();
    if (temFatura) {
      QString texto;
      if (!fatura.IsNull(0, "nFat")) {
        texto = QStringLiteral(
                    "Número: %1    Valor Original: R$ %2    Valor Desconto: R$ %3    "
                    "Valor Líquido: R$ %4")
                    .arg(q(fatura.AsString(0, "nFat")), dinheiro(fatura.AsFloat(0, "vOrig")),
                         dinheiro(fatura.AsFloat(0, "vDesc")), dinheiro(fatura.AsFloat(0, "vLiq")));
      }
      p.Campo(QRectF(c.left(), y, c.width(), h), q(fatura.AsString(0, "Pagamento")), texto);
      y += h;
    }
    const double w = c.width() / porLinha;
    const Fonte f{FamiliaFonte::Serif, 6, false};
    const double lh = FontesImpressao::AlturaLinhaMm(f);
    for (int i = 0; i < duplicatas.RecordCount(); ++i) {
      const QRectF celula(c.left() + (i % porLinha) * w, y + (i / porLinha) * alturaDup, w,
                          alturaDup);
      p.Retangulo(celula);
      const QStringList linhas = {
          QStringLiteral("Núm.: ") + q(duplicatas.AsString(i, "NDup")),
          QStringLiteral("Venc.: ") + q(duplicatas.AsString(i, "DVenc")),
          QStringLiteral("Valor: R$ ") + dinheiro(duplicatas.AsFloat(i, "VDup"))};
      p.Linhas(QRectF(celula.left() + 0.6, celula.top() + 0.3, celula.width() - 1.2, 3 * lh + 0.1),
               linhas, f, Qt::AlignLeft);
    }
  });
}

void DesenhistaDANFE::calculoImposto() {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("CalculoImposto");
  const DanfeDataset& c = motor_.DataSet("CalculoImposto");
  const double h = ConstrutorPagina::kAlturaCampo;
  const auto v = [&c](const char* campo) { return dinheiro(c.Float(campo)); };
  const int direita = Qt::AlignRight;
  y_ += bloco(y_, QStringLiteral("CÁLCULO DO IMPOSTO"), 2 * h, [&](const QRectF& r) {
    linhaDeCampos(p, r.left(), r.top(), r.width(),
                  {{QStringLiteral("BASE DE CÁLCULO DO ICMS"), v("VBC"), 0, direita},
                   {QStringLiteral("VALOR DO ICMS"), v("VICMS"), 0, direita},
                   {QStringLiteral("BASE DE CÁLC. ICMS S.T."), v("VBCST"), 0, direita},
                   {QStringLiteral("VALOR DO ICMS SUBST."), v("VST"), 0, direita},
                   {QStringLiteral("V. APROX. TRIBUTOS"), v("VTotTrib"), 0, direita},
                   {QStringLiteral("VALOR TOTAL DOS PRODUTOS"), v("VProd"), 0, direita}});
    std::vector<CampoLinha> segunda = {
        {QStringLiteral("VALOR DO FRETE"), v("VFrete"), 0, direita},
        {QStringLiteral("VALOR DO SEGURO"), v("VSeg"), 0, direita},
        {QStringLiteral("DESCONTO"), v("VDesc"), 0, direita},
        {QStringLiteral("OUTRAS DESPESAS ACESSÓRIAS"), v("VOutro"), 0, direita},
        {QStringLiteral("VALOR TOTAL DO IPI"), v("VIPI"), 0, direita},
        {QStringLiteral("VALOR TOTAL DA NOTA"), v("VNF"), 0, direita, true}};
    // The ICMS a desoneration gave up (vICMSDeson), which the note shows beside what it took off
    // the price: the Zona Franca's abatement (Convênio ICM 65/88, cl. 2) among them.
    // The three short labels give it room, so that every label keeps its size.
    if (c.Float("vICMSDeson") > 0) {
      const double curto = (paisagem_ ? 1.3 : 1.0) * 24;
      for (std::size_t i = 0; i < 3; ++i)
        segunda[i].largura = curto;
      segunda.insert(segunda.begin() + 3,
                     CampoLinha{QStringLiteral("V. ICMS DESONERADO"), v("vICMSDeson"), 0, direita});
    }
    linhaDeCampos(p, r.left(), r.top() + h, r.width(), segunda);
  });
}

void DesenhistaDANFE::transportador() {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("Transportador");
  const DanfeDataset& t = motor_.DataSet("Transportador");
  const DanfeDataset& veiculo = motor_.DataSet("Veiculo");
  const DanfeDataset& volumes = motor_.DataSet("Volumes");
  double quantidade = 0;
  double pesoB = 0;
  double pesoL = 0;
  for (int i = 0; i < volumes.RecordCount(); ++i) {
    quantidade += volumes.AsFloat(i, "QVol");
    pesoB += volumes.AsFloat(i, "PesoB");
    pesoL += volumes.AsFloat(i, "PesoL");
  }
  const auto primeiro = [&volumes](const char* campo) {
    return volumes.RecordCount() > 0 ? q(volumes.AsString(0, campo)) : QString();
  };
  const bool temVolumes = volumes.RecordCount() > 0;
  const auto peso = [temVolumes](double valor) {
    return temVolumes ? q(FormatNumberPtBr(",0.000", valor)) : QString();
  };
  const double h = ConstrutorPagina::kAlturaCampo;
  const double r = paisagem_ ? 1.3 : 1.0;
  y_ += bloco(
      y_, QStringLiteral("TRANSPORTADOR / VOLUMES TRANSPORTADOS"), 3 * h, [&](const QRectF& c) {
        linhaDeCampos(
            p, c.left(), c.top(), c.width(),
            {{QStringLiteral("NOME / RAZÃO SOCIAL"), q(t.Text("XNome")), 0},
             {QStringLiteral("FRETE POR CONTA"), q(t.Text("ModFrete")), 30 * r},
             {QStringLiteral("CÓDIGO ANTT"), q(veiculo.Text("RNTC")), 22 * r},
             {QStringLiteral("PLACA DO VEÍCULO"), q(veiculo.Text("PLACA")), 22 * r},
             {QStringLiteral("UF"), q(veiculo.Text("UF")), 10, Qt::AlignHCenter},
             {QStringLiteral("CNPJ / CPF"), q(t.Text("CNPJCPF")), 36 * r, Qt::AlignHCenter}});
        linhaDeCampos(
            p, c.left(), c.top() + h, c.width(),
            {{QStringLiteral("ENDEREÇO"), q(t.Text("XEnder")), 0},
             {QStringLiteral("MUNICÍPIO"), q(t.Text("XMun")), 60 * r},
             {QStringLiteral("UF"), q(t.Text("UF")), 10, Qt::AlignHCenter},
             {QStringLiteral("INSCRIÇÃO ESTADUAL"), q(t.Text("IE")), 36 * r, Qt::AlignHCenter}});
        linhaDeCampos(
            p, c.left(), c.top() + 2 * h, c.width(),
            {{QStringLiteral("QUANTIDADE"),
              temVolumes ? q(FormatNumberPtBr("0", quantidade)) : QString(), 0, Qt::AlignRight},
             {QStringLiteral("ESPÉCIE"), primeiro("Esp"), 0},
             {QStringLiteral("MARCA"), primeiro("Marca"), 0},
             {QStringLiteral("NUMERAÇÃO"), primeiro("NVol"), 0},
             {QStringLiteral("PESO BRUTO"), peso(pesoB), 0, Qt::AlignRight},
             {QStringLiteral("PESO LÍQUIDO"), peso(pesoL), 0, Qt::AlignRight}});
      });
}

void DesenhistaDANFE::montarColunas() {
  const bool csosn = emit_.Text("DESCR_CST") == "CSOSN";
  const QString desconto =
      param_.Text("Desconto") == "%" ? QStringLiteral("% DESC.") : QStringLiteral("VALOR DESC.");
  const QString total = param_.Text("TotalLiquido") == "TOTAL" ? QStringLiteral("VALOR TOTAL")
                                                               : QStringLiteral("VALOR LÍQUIDO");
  const int direita = Qt::AlignRight;
  const int centro = Qt::AlignHCenter;
  colunas_ = {
      {QStringLiteral("CÓDIGO PRODUTO"), 15, "CProd", Qt::AlignLeft},
      {QStringLiteral("DESCRIÇÃO DO PRODUTO / SERVIÇO"), 0, "DescricaoProduto", Qt::AlignLeft},
      {QStringLiteral("NCM/SH"), 11, "NCM", centro},
      {csosn ? QStringLiteral("O/CSOSN") : QStringLiteral("O/CST"), 8, nullptr, centro},
      {QStringLiteral("CFOP"), 7, "CFOP", centro},
      {QStringLiteral("UN"), 7, "Unidade", centro},
      {QStringLiteral("QUANT."), 13, "Quantidade", direita},
      {QStringLiteral("VALOR UNIT."), 13, "ValorUnitario", direita},
      {total, 13, "VProd", direita},
      {desconto, 11, "vDesc", direita},
      {QStringLiteral("B.CÁLC. ICMS"), 12, "vBC", direita},
      {QStringLiteral("VALOR ICMS"), 11, "vICMS", direita},
      {QStringLiteral("VALOR IPI"), 10, "vIPI", direita},
      {QStringLiteral("ALÍQ. ICMS"), 7, "pICMS", direita},
      {QStringLiteral("ALÍQ. IPI"), 7, "pIPI", direita},
  };
}

void DesenhistaDANFE::cabecalhoItens() {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("DadosProdutos");
  const double alturaCabecalho = 5.2;
  double fixa = 0;
  for (const Coluna& c : colunas_)
    fixa += c.largura;
  const double deslocamento = paisagem_ ? kFaixaTitulo : 0;
  const double larguraTabela = largura_ - deslocamento;
  for (Coluna& c : colunas_) {
    if (c.campo != nullptr && std::string_view(c.campo) == "DescricaoProduto") {
      c.largura = 0;
    }
  }
  fixa = 0;
  for (const Coluna& c : colunas_)
    fixa += c.largura;
  for (Coluna& c : colunas_) {
    if (c.largura == 0) c.largura = larguraTabela - fixa;
  }
  const double y = y_;
  const double tituloAltura = paisagem_ ? 0 : ConstrutorPagina::kAlturaTitulo;
  if (paisagem_) {
    // The title strip is drawn when the table's height is known (fecharTabela).
  } else {
    p.Titulo(x0_, y, largura_, QStringLiteral("DADOS DO PRODUTO / SERVIÇO"));
  }
  topoTabela_ = y + tituloAltura;
  const Fonte rotulo{FamiliaFonte::Serif, 5, false};
  double x = x0_ + deslocamento;
  for (const Coluna& c : colunas_) {
    const QRectF celula(x, topoTabela_, c.largura, alturaCabecalho);
    p.Retangulo(celula);
    const QStringList linhas = FontesImpressao::QuebrarLinhas(rotulo, c.rotulo, c.largura - 0.6);
    const double altura = FontesImpressao::AlturaLinhaMm(rotulo) * linhas.size();
    p.Linhas(QRectF(x + 0.3, topoTabela_ + (alturaCabecalho - altura) / 2, c.largura - 0.6,
                    altura + 0.1),
             linhas, rotulo, Qt::AlignHCenter);
    x += c.largura;
  }
  areaItens_ = QRectF(x0_ + deslocamento, topoTabela_ + alturaCabecalho, larguraTabela,
                      fundo_ - topoTabela_ - alturaCabecalho);
  areasItens_.push_back(areaItens_);
  y_ = areaItens_.top();
}

LinhaItem DesenhistaDANFE::linhaItem(int indice) const {
  const DanfeDataset& produtos = motor_.DataSet("DadosProdutos");
  LinhaItem linha;
  for (const Coluna& c : colunas_) {
    QString texto;
    if (c.campo == nullptr) {
      texto = q(produtos.AsString(indice, "ORIGEM") + produtos.AsString(indice, "CST"));
    } else {
      texto = TextoQt(produtos.AsString(indice, c.campo));
    }
    QStringList linhas = FontesImpressao::QuebrarLinhas(kFonteItem, texto, c.largura - 0.8);
    while (linhas.size() > 1 && linhas.back().isEmpty())
      linhas.removeLast();
    linha.linhas = std::max<int>(linha.linhas, static_cast<int>(linhas.size()));
    linha.celulas.push_back(std::move(linhas));
  }
  return linha;
}

void DesenhistaDANFE::fecharTabela(double fundo) {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("DadosProdutos");
  const double alturaLinhas = fundo - areaItens_.top();
  if (paisagem_) {
    faixaTitulo(QRectF(x0_, topoTabela_, kFaixaTitulo, fundo - topoTabela_),
                QStringLiteral("DADOS DO PRODUTO / SERVIÇO"));
  }
  double x = areaItens_.left();
  for (const Coluna& c : colunas_) {
    p.Retangulo(QRectF(x, areaItens_.top(), c.largura, alturaLinhas));
    x += c.largura;
  }
}

void DesenhistaDANFE::itens() {
  const DanfeDataset& produtos = motor_.DataSet("DadosProdutos");
  const double alturaLinha = FontesImpressao::AlturaLinhaMm(kFonteItem);
  const double respiro = 0.6;
  ConstrutorPagina* p = &*pagina_;
  p->Objeto("DadosProdutos");
  for (int i = 0; i < produtos.RecordCount(); ++i) {
    LinhaItem linha = linhaItem(i);
    int primeiraLinha = 0;
    while (primeiraLinha < linha.linhas) {
      const int cabem = static_cast<int>((fundo_ - y_ - respiro) / alturaLinha);
      const int restantes = linha.linhas - primeiraLinha;
      const bool folhaVazia = y_ <= areaItens_.top() + 0.01;
      if (cabem < restantes && !(folhaVazia && cabem > 0)) {
        fecharTabela(fundo_);
        novaFolha(false);
        p = &*pagina_;
        p->Objeto("DadosProdutos");
        continue;
      }
      const int quantas = std::min(cabem, restantes);
      const double altura = quantas * alturaLinha + respiro;
      double x = areaItens_.left();
      for (size_t c = 0; c < colunas_.size(); ++c) {
        const QStringList& celula = linha.celulas[c];
        const QStringList parte = celula.mid(primeiraLinha, quantas);
        p->Linhas(QRectF(x + 0.4, y_ + respiro / 2, colunas_[c].largura - 0.8,
                         quantas * alturaLinha + 0.05),
                  parte, kFonteItem, colunas_[c].alinhamento);
        x += colunas_[c].largura;
      }
      y_ += altura;
      p->Linha(QPointF(areaItens_.left(), y_), QPointF(areaItens_.right(), y_), 0.05);
      primeiraLinha += quantas;
    }
  }
}

double DesenhistaDANFE::alturaIssqn() const {
  const DanfeDataset& issqn = motor_.DataSet("ISSQN");
  if (issqn.Float("vSERV") <= 0) return 0;
  return (paisagem_ ? 0 : ConstrutorPagina::kAlturaTitulo) + ConstrutorPagina::kAlturaCampo +
         kEspaco;
}

void DesenhistaDANFE::issqn(double y) {
  const DanfeDataset& issqn = motor_.DataSet("ISSQN");
  ConstrutorPagina& p = *pagina_;
  p.Objeto("ISSQN");
  bloco(y, QStringLiteral("CÁLCULO DO ISSQN"), ConstrutorPagina::kAlturaCampo,
        [&](const QRectF& c) {
          linhaDeCampos(p, c.left(), c.top(), c.width(),
                        {{QStringLiteral("INSCRIÇÃO MUNICIPAL"), q(emit_.Text("IM")), 0},
                         {QStringLiteral("VALOR TOTAL DOS SERVIÇOS"),
                          dinheiro(issqn.Float("vSERV")), 0, Qt::AlignRight},
                         {QStringLiteral("BASE DE CÁLCULO DO ISSQN"), dinheiro(issqn.Float("vBC")),
                          0, Qt::AlignRight},
                         {QStringLiteral("VALOR TOTAL DO ISSQN"), dinheiro(issqn.Float("vISS")), 0,
                          Qt::AlignRight}});
        });
}

// The additional-information block at the bottom of the first sheet, after ISSQN.
void DesenhistaDANFE::dadosAdicionais(double y) {
  if (alturaIssqn() > 0) {
    issqn(y - alturaIssqn());
  }
  ConstrutorPagina& p = *pagina_;
  p.Objeto("DadosAdicionais");
  bloco(y, QStringLiteral("DADOS ADICIONAIS"), kAlturaObsPrimeira, [&](const QRectF& c) {
    const double larguraCaixa = c.width() * 0.68;
    const QRectF obs(c.left(), c.top(), larguraCaixa, c.height());
    p.Retangulo(obs);
    const Fonte rotulo{FamiliaFonte::Serif, 6, false};
    p.Texto(QRectF(obs.left() + 0.6, obs.top() + 0.2, obs.width() - 1.2, 2.4),
            QStringLiteral("INFORMAÇÕES COMPLEMENTARES"), rotulo, Qt::AlignLeft | Qt::AlignVCenter);
    const double lh = FontesImpressao::AlturaLinhaMm(kFonteObs);
    const int cabem = static_cast<int>((obs.height() - 2.8) / lh);
    obsImpressas_ = std::min<int>(cabem, static_cast<int>(obs_.size()));
    p.Linhas(QRectF(obs.left() + 1, obs.top() + 2.8, larguraObs(), obsImpressas_ * lh + 0.05),
             obs_.mid(0, obsImpressas_), kFonteObs, Qt::AlignLeft);
    const QRectF fisco(obs.right(), c.top(), c.width() - larguraCaixa, c.height());
    p.Retangulo(fisco);
    p.Texto(QRectF(fisco.left() + 0.6, fisco.top() + 0.2, fisco.width() - 1.2, 2.4),
            QStringLiteral("RESERVADO AO FISCO"), rotulo, Qt::AlignLeft | Qt::AlignVCenter);
  });
}

// What did not fit in the first sheet's block continues after the items, on as many sheets
// as it needs.
void DesenhistaDANFE::continuacaoObs() {
  const double lh = FontesImpressao::AlturaLinhaMm(kFonteObs);
  fecharTabela(std::max(y_, folhas_.size() == 1 ? fundo_ : y_));
  while (obsImpressas_ < obs_.size()) {
    double y = y_ + kEspaco;
    const double titulo = paisagem_ ? 0 : ConstrutorPagina::kAlturaTitulo;
    const int cabem =
        static_cast<int>((areaFolha_.bottom() - kAlturaRodape - y - titulo - 3.4) / lh);
    if (cabem < 3) {
      novaFolha(false);
      // A sheet of additional information only: no items table.
      PaginaRelatorio& folha = folhas_.back();
      folha.objetos.erase(
          std::remove_if(folha.objetos.begin(), folha.objetos.end(),
                         [](const ObjetoRelatorio& o) { return o.nome == "DadosProdutos"; }),
          folha.objetos.end());
      y_ = topoTabela_ - (paisagem_ ? 0 : ConstrutorPagina::kAlturaTitulo);
      continue;
    }
    const int quantas = std::min<int>(cabem, static_cast<int>(obs_.size()) - obsImpressas_);
    ConstrutorPagina& p = *pagina_;
    p.Objeto("DadosAdicionais");
    const double altura = quantas * lh + 3.4;
    y_ += bloco(y, QStringLiteral("DADOS ADICIONAIS (CONTINUAÇÃO)"), altura, [&](const QRectF& c) {
      p.Retangulo(c);
      p.Texto(QRectF(c.left() + 0.6, c.top() + 0.2, c.width() - 1.2, 2.4),
              QStringLiteral("INFORMAÇÕES COMPLEMENTARES"), Fonte{FamiliaFonte::Serif, 6, false},
              Qt::AlignLeft | Qt::AlignVCenter);
      p.Linhas(QRectF(c.left() + 1, c.top() + 2.8, larguraObs(), quantas * lh + 0.05),
               obs_.mid(obsImpressas_, quantas), kFonteObs, Qt::AlignLeft);
    });
    obsImpressas_ += quantas;
  }
  rodape();
  for (size_t i = 0; i < folhas_.size(); ++i)
    marcaDagua(folhas_[i], areasItens_[i]);
}

void DesenhistaDANFE::rodape() {
  ConstrutorPagina& p = *pagina_;
  p.Objeto("Rodape");
  const QString credito = q(param_.Text("Sistema")) + q(param_.Text("Usuario"));
  p.Texto(QRectF(x0_, areaFolha_.bottom() - kAlturaRodape + 0.4, largura_, kAlturaRodape - 0.4),
          credito, Fonte{FamiliaFonte::Serif, 5, false}, Qt::AlignRight | Qt::AlignVCenter);
}

// The status message over the items, under everything else.
void DesenhistaDANFE::marcaDagua(PaginaRelatorio& folha, const QRectF& area) {
  QString mensagem = TextoQt(param_.Text("Mensagem0"));
  mensagem.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
  QStringList linhas;
  for (const QString& linha : mensagem.split(QLatin1Char('\n'))) {
    if (!linha.trimmed().isEmpty()) linhas << linha.trimmed();
  }
  if (linhas.isEmpty()) return;
  ObjetoRelatorio marca;
  marca.nome = "MarcaDagua";
  Fonte fonte{FamiliaFonte::Serif, 26, true};
  for (const QString& linha : linhas) {
    fonte.pontos = std::min(fonte.pontos,
                            FontesImpressao::PontosQueCabem(fonte, linha, area.width() - 10, 10));
  }
  const double lh = FontesImpressao::AlturaLinhaMm(fonte);
  const double altura = lh * linhas.size();
  const double topo = area.center().y() - altura / 2;
  for (int i = 0; i < linhas.size(); ++i) {
    Primitiva t;
    t.tipo = Primitiva::Tipo::Texto;
    t.area = QRectF(area.left(), topo + i * lh, area.width(), lh);
    t.texto = linhas[i];
    t.fonte = fonte;
    t.alinhamento = Qt::AlignCenter;
    t.cor = QColor(190, 190, 190);
    marca.primitivas.push_back(std::move(t));
  }
  folha.objetos.insert(folha.objetos.begin(), std::move(marca));
}

}  // namespace

void DesenharDANFE(const MotorRelatorio& motor, std::vector<PaginaRelatorio>& paginas) {
  if (motor.DataSet("Identificacao").RecordCount() == 0) return;
  DesenhistaDANFE(motor, paginas).Desenhar();
}

}  // namespace fiscal
