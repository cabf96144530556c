// The event report (correction letter, cancellation and the other events) and the voiding
// report, one A4 portrait page per event or voiding.

#include <QStringList>

#include "fiscal/base/time/date_text.h"
#include "fiscal/danfe/dados/danfe_dataset.h"
#include "fiscal/danfe/render/codigo_barras.h"
#include "fiscal/danfe/render/fontes.h"
#include "fiscal/danfe/render/layouts.h"
#include "fiscal/danfe/render/pagina.h"

namespace fiscal {

namespace {

// Row height in millimetres that Linha uses both to draw each cell and to move down afterwards, so
// the rows of a block touch without a gap.
constexpr double kAltura = ConstrutorPagina::kAlturaCampo;

QString q(const std::string& texto) {
  return QString::fromStdString(texto);
}

// An empty date becomes an empty string, for which Campo still draws the frame and label but no
// value.
QString dataHora(DateTime valor) {
  return valor.isEmpty() ? QString() : q(FormatDateTimePtBr("DD/MM/YYYY hh:nn:ss", valor));
}

// One cell of a Folha::Linha row. The callers fill it by position, so the order label, value,
// fraction has to stay.
struct Celula {
  QString rotulo;
  QString valor;
  double fracao;  // of the row's width
};

// Lays out one sheet from top to bottom. x_ and largura_ stay fixed, while y_ holds the top of the
// next element and moves down as blocks are added, so the order of calls is the order on paper.
// Rodape and MarcaDagua stand outside this flow: they take their place from the sheet and leave y_
// alone.
class Folha {
 public:
  explicit Folha(const MotorRelatorio& motor) : pagina_(NovaPagina(motor)), p_(pagina_) {
    const QMarginsF& m = pagina_.margens;
    x_ = m.left();
    largura_ = pagina_.papel.width() - m.left() - m.right();
    y_ = m.top();
    fundo_ = pagina_.papel.height() - m.bottom();
  }

  // Lets a caller open a named object without the heading that Bloco would draw and without moving
  // y_.
  ConstrutorPagina& p() { return p_; }

  void Titulo(const QString& titulo, const QString& subtitulo) {
    p_.Objeto("Titulo");
    // The subtitle occupies 8.5 to 13 mm below the top, hence the 14 mm frame. Without one, Texto
    // records nothing and 10 mm are enough. The cursor then moves 15.5 or 11.5 mm, which includes
    // the gap of 1.5.
    const double altura = subtitulo.isEmpty() ? 10 : 14;
    p_.Retangulo(QRectF(x_, y_, largura_, altura));
    p_.Texto(QRectF(x_, y_ + 1, largura_, 8), titulo.toUpper(),
             Fonte{FamiliaFonte::Serif, 14, true}, Qt::AlignCenter);
    p_.Texto(QRectF(x_, y_ + 8.5, largura_, 4.5), subtitulo, Fonte{FamiliaFonte::Serif, 9, false},
             Qt::AlignCenter);
    y_ += altura + 1.5;
  }

  // Opens a new object before drawing the heading, so the heading and the rows that follow are
  // grouped under nome until another object is opened.
  void Bloco(const std::string& nome, const QString& titulo) {
    p_.Objeto(nome);
    p_.Titulo(x_, y_, largura_, titulo);
    y_ += ConstrutorPagina::kAlturaTitulo;
  }

  void Linha(const std::vector<Celula>& celulas) {
    double x = x_;
    for (size_t i = 0; i < celulas.size(); ++i) {
      // The last cell takes whatever width is left and its fracao is ignored, which is why callers
      // can pass 0 there. With 0.12, 0.12, 0.2 and 0.2 before it, the fifth cell gets 36% of the
      // row, and the right edge meets the frame whatever the rounding.
      const double w = i + 1 == celulas.size() ? x_ + largura_ - x : largura_ * celulas[i].fracao;
      p_.Campo(QRectF(x, y_, w, kAltura), celulas[i].rotulo, celulas[i].valor);
      x += w;
    }
    y_ += kAltura;
  }

  void Barras(const std::string& chave) {
    // No key means no frame and no movement, so the next row closes up to the previous one.
    if (chave.empty()) return;
    const QRectF area(x_, y_, largura_, 14);
    p_.Retangulo(area);
    std::vector<bool> modulos = ModulosCode128(chave, 10);
    const double modulo = 0.33;
    // The width follows from the number of modules, at 0.33 mm each, and the bars are centred in
    // the frame: 300 modules would take 99 mm. It has to be computed before modulos is moved into
    // the call below.
    const double largura = modulo * static_cast<double>(modulos.size());
    p_.Barras(QRectF(x_ + (largura_ - largura) / 2, y_ + 1.5, largura, 11), std::move(modulos));
    y_ += 14;
  }

  // A framed text of many lines under its label; grows with the text up to the sheet's end.
  void Texto(const QString& rotulo, const QString& texto, double alturaMinima) {
    const Fonte fonte{FamiliaFonte::Serif, 8, false};
    // The wrapping width must match the width given to Linhas below, 1 mm in from each side, or
    // the lines would break at the wrong places.
    const QStringList linhas = FontesImpressao::QuebrarLinhas(fonte, texto, largura_ - 2);
    const double lh = FontesImpressao::AlturaLinhaMm(fonte);
    // The needed height is 3.2 mm for the label, the lines, and 1 mm of slack; alturaMinima can
    // raise it, but the limit 4 mm above fundo_ wins over both. That limit keeps the box clear of
    // the footer, which starts 3 mm above fundo_. When uncapped, the area for Linhas is 0.8 mm
    // taller than the text, so every line fits.
    const double altura =
        std::min(fundo_ - 4 - y_, std::max(alturaMinima, 3.2 + lh * linhas.size() + 1));
    p_.Retangulo(QRectF(x_, y_, largura_, altura));
    p_.Texto(QRectF(x_ + 0.6, y_ + 0.2, largura_ - 1.2, 2.6), rotulo.toUpper(),
             Fonte{FamiliaFonte::Serif, 6, false}, Qt::AlignLeft | Qt::AlignVCenter);
    p_.Linhas(QRectF(x_ + 1, y_ + 3.2, largura_ - 2, altura - 3.4), linhas, fonte, Qt::AlignLeft);
    y_ += altura + 1;
  }

  void Espaco() { y_ += 1.5; }

  void Rodape(const QString& credito) {
    p_.Objeto("Rodape");
    p_.Texto(QRectF(x_, fundo_ - 3, largura_, 3), credito, Fonte{FamiliaFonte::Serif, 5, false},
             Qt::AlignRight | Qt::AlignVCenter);
  }

  // Builds the object by hand and inserts it at the front of the list, ahead of the frames and
  // texts. Going through p_ would append it and make it the current object for later drawing.
  void MarcaDagua(const QString& texto) {
    ObjetoRelatorio marca;
    marca.nome = "MarcaDagua";
    Primitiva t;
    t.area = QRectF(x_, pagina_.papel.height() * 0.55, largura_, 14);
    t.texto = texto;
    t.fonte = Fonte{FamiliaFonte::Serif, 24, true};
    t.alinhamento = Qt::AlignCenter;
    t.cor = QColor(190, 190, 190);
    marca.primitivas.push_back(std::move(t));
    pagina_.objetos.insert(pagina_.objetos.begin(), std::move(marca));
  }

  // Moves the page out, so this must be the last call on a Folha.
  PaginaRelatorio Pagina() { return std::move(pagina_); }

 private:
  // Must stay declared before p_, which is constructed from it; members are initialised in
  // declaration order.
  PaginaRelatorio pagina_;
  ConstrutorPagina p_;
  double x_ = 0;
  double largura_ = 0;
  double y_ = 0;
  double fundo_ = 0;
};

// Without a Parametros dataset the credit is empty and the footer prints no text. The two fields
// are joined as they stand, with no separator added.
QString credito(const MotorRelatorio& motor) {
  const DanfeDataset* parametros = motor.FindDataSet("Parametros");
  if (parametros == nullptr) return {};
  return q(parametros->Text("Sistema")) + q(parametros->Text("Usuario"));
}

// Each optional part brings its own separator and is skipped with it when empty: "Rua A", "10",
// "Centro", "Recife", "PE" give "Rua A, 10 - Centro - Recife/PE", and without the number "Rua A -
// Centro - Recife/PE".
QString endereco(const DanfeDataset& d) {
  QString texto = q(d.Text("XLgr"));
  if (!d.Text("Nro").empty()) texto += QStringLiteral(", ") + q(d.Text("Nro"));
  if (!d.Text("XBairro").empty()) texto += QStringLiteral(" - ") + q(d.Text("XBairro"));
  if (!d.Text("XMun").empty()) texto += QStringLiteral(" - ") + q(d.Text("XMun"));
  if (!d.Text("UF").empty()) texto += QStringLiteral("/") + q(d.Text("UF"));
  return texto;
}

}  // namespace

void DesenharEvento(const MotorRelatorio& motor, std::vector<PaginaRelatorio>& paginas) {
  const DanfeDataset& eventos = motor.DataSet("Eventos");
  const auto variavel = motor.Variables.find("PossuiNFe");
  // The stored value carries its own single quotes, so a bare S does not match. A missing variable
  // also leaves out the issuer and recipient blocks.
  const bool possuiNFe = variavel != motor.Variables.end() && variavel->second == "'S'";
  for (int i = 0; i < eventos.RecordCount(); ++i) {
    const auto e = [&](const char* campo) { return q(eventos.AsString(i, campo)); };
    Folha folha(motor);
    folha.Titulo(e("DescricaoTipoEvento"),
                 QStringLiteral("Representação gráfica do evento da NF-e"));
    folha.Bloco("NotaFiscal", QStringLiteral("NOTA FISCAL ELETRÔNICA"));
    folha.Linha({{QStringLiteral("MODELO"), e("Modelo"), 0.12},
                 {QStringLiteral("SÉRIE"), e("Serie"), 0.12},
                 {QStringLiteral("NÚMERO"), e("Numero"), 0.2},
                 {QStringLiteral("MÊS / ANO DA EMISSÃO"), e("MesAno"), 0.2},
                 {QStringLiteral("AMBIENTE"), e("tpAmb"), 0}});
    folha.Barras(eventos.AsString(i, "Barras"));
    folha.Linha({{QStringLiteral("CHAVE DE ACESSO"), e("ChaveAcesso"), 1}});
    folha.Espaco();
    folha.Bloco("Evento", QStringLiteral("EVENTO"));
    folha.Linha({{QStringLiteral("ÓRGÃO"), e("cOrgao"), 0.1},
                 {QStringLiteral("TIPO DO EVENTO"), e("TipoEvento"), 0.14},
                 {QStringLiteral("DESCRIÇÃO DO EVENTO"), e("DescEvento"), 0.38},
                 {QStringLiteral("SEQUÊNCIA"), e("nSeqEvento"), 0.12},
                 {QStringLiteral("VERSÃO"), e("versaoEvento"), 0}});
    folha.Linha({{QStringLiteral("DATA E HORA DO EVENTO"),
                  dataHora(eventos.AsDateTime(i, "dhEvento")), 0.3},
                 {QStringLiteral("PROTOCOLO"), e("nProt"), 0.3},
                 {QStringLiteral("DATA E HORA DO REGISTRO"),
                  dataHora(eventos.AsDateTime(i, "dhRegEvento")), 0}});
    // A status of "0" prints an empty cell instead of a code and reason.
    folha.Linha(
        {{QStringLiteral("SITUAÇÃO"),
          e("cStat") == QStringLiteral("0") ? QString()
                                            : e("cStat") + QStringLiteral(" - ") + e("xMotivo"),
          1}});
    folha.Espaco();
    if (possuiNFe) {
      const DanfeDataset& emitente = motor.DataSet("Emitente");
      const DanfeDataset& destinatario = motor.DataSet("Destinatario");
      folha.Bloco("Emitente", QStringLiteral("EMITENTE"));
      folha.Linha({{QStringLiteral("NOME / RAZÃO SOCIAL"), q(emitente.Text("XNome")), 0.5},
                   {QStringLiteral("CNPJ / CPF"), q(emitente.Text("CNPJ")), 0.25},
                   {QStringLiteral("INSCRIÇÃO ESTADUAL"), q(emitente.Text("IE")), 0}});
      folha.Linha({{QStringLiteral("ENDEREÇO"), endereco(emitente), 1}});
      folha.Espaco();
      folha.Bloco("Destinatario", QStringLiteral("DESTINATÁRIO / REMETENTE"));
      folha.Linha({{QStringLiteral("NOME / RAZÃO SOCIAL"), q(destinatario.Text("XNome")), 0.5},
                   {QStringLiteral("CNPJ / CPF"), q(destinatario.Text("CNPJCPF")), 0.25},
                   {QStringLiteral("INSCRIÇÃO ESTADUAL"), q(destinatario.Text("IE")), 0}});
      folha.Linha({{QStringLiteral("ENDEREÇO"), endereco(destinatario), 1}});
      folha.Espaco();
    }
    // Starts a separate object for the text boxes; otherwise they would join the last block
    // opened, Destinatario or Evento.
    folha.p().Objeto("Detalhes");
    // Type 110110 is the correction letter, which prints its conditions of use and the correction;
    // the other types print a justification.
    if (e("TipoEvento") == QStringLiteral("110110")) {
      folha.Texto(QStringLiteral("CONDIÇÕES DE USO"), TextoQt(eventos.AsString(i, "xCondUso")), 20);
      folha.Texto(QStringLiteral("CORREÇÃO"), TextoQt(eventos.AsString(i, "xCorrecao")), 40);
    } else {
      folha.Texto(QStringLiteral("JUSTIFICATIVA"), TextoQt(eventos.AsString(i, "xJust")), 25);
    }
    folha.Rodape(credito(motor));
    // Tests the text of the environment, not a numeric code, and the comparison is case-sensitive.
    if (e("tpAmb").startsWith(QStringLiteral("HOMOLOG"))) {
      folha.MarcaDagua(QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL"));
    }
    paginas.push_back(folha.Pagina());
  }
}

void DesenharInutilizacao(const MotorRelatorio& motor, std::vector<PaginaRelatorio>& paginas) {
  const DanfeDataset& inut = motor.DataSet("Inutilizacao");
  // No record means no page is appended. Otherwise only record 0 is drawn.
  if (inut.RecordCount() == 0) return;
  const auto v = [&](const char* campo) { return q(inut.AsString(0, campo)); };
  Folha folha(motor);
  // The environment serves as subtitle here, and again as a cell further down.
  folha.Titulo(QStringLiteral("INUTILIZAÇÃO DE NUMERAÇÃO DA NF-E"), v("TpAmb"));
  folha.Bloco("Identificacao", QStringLiteral("IDENTIFICAÇÃO"));
  folha.Linha(
      {{QStringLiteral("IDENTIFICADOR"), v("ID"), 0.6}, {QStringLiteral("CNPJ"), v("CNPJ"), 0}});
  folha.Linha({{QStringLiteral("UF"), v("cUF"), 0.1},
               {QStringLiteral("ANO"), v("Ano"), 0.1},
               {QStringLiteral("MODELO"), v("Modelo"), 0.15},
               {QStringLiteral("SÉRIE"), v("Serie"), 0.15},
               {QStringLiteral("NÚMERO INICIAL"), v("nNFIni"), 0.25},
               {QStringLiteral("NÚMERO FINAL"), v("nNFFin"), 0}});
  folha.Espaco();
  folha.Bloco("Autorizacao", QStringLiteral("RESPOSTA DA SEFAZ"));
  folha.Linha({{QStringLiteral("AMBIENTE"), v("TpAmb"), 0.4},
               {QStringLiteral("VERSÃO"), v("versao"), 0.2},
               {QStringLiteral("APLICATIVO"), v("verAplic"), 0}});
  folha.Linha({{QStringLiteral("PROTOCOLO"), v("nProt"), 0.4},
               {QStringLiteral("DATA E HORA DO RECEBIMENTO"),
                dataHora(inut.AsDateTime(0, "dhRecbto")), 0}});
  folha.Linha({{QStringLiteral("SITUAÇÃO"), v("cStat") + QStringLiteral(" - ") + v("xMotivo"), 1}});
  folha.Espaco();
  folha.p().Objeto("Justificativa");
  folha.Texto(QStringLiteral("JUSTIFICATIVA"), v("xJust"), 25);
  folha.Rodape(credito(motor));
  if (v("TpAmb").startsWith(QStringLiteral("HOMOLOG"))) {
    folha.MarcaDagua(QStringLiteral("HOMOLOGAÇÃO - SEM VALOR FISCAL"));
  }
  paginas.push_back(folha.Pagina());
}

}  // namespace fiscal
