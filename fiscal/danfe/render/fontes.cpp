/*
 * Supplies the fonts of the printed documents and measures and wraps text with them. A family is
 * resolved on first use and then kept, and every measurement goes through a one-pixel image set to
 * kResolucao, so results depend on that resolution and not on a screen. Widths come in and go out
 * in millimetres, while Qt works in pixels between the two conversions. Qt's font database needs
 * the application object to exist before the first call.
 */
#include "fiscal/danfe/render/fontes.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

namespace fiscal {

namespace {

constexpr double kMmPorPolegada = 25.4;

// The family of each kind of face: the Liberation fonts registered from their files, else the
// name the system resolves.
constexpr const char* kFamiliaSerif = "Times New Roman";
constexpr const char* kFamiliaMono = "Courier New";
constexpr const char* kFamiliaSans = "Arial";

// The first family registered from the files of one face, searched in the folders of the Debian
// fonts packages; empty when none loads.
QString registrar(const std::vector<const char*>& arquivos) {
  static const char* const pastas[] = {
      "/usr/share/fonts/truetype/liberation",
      "/usr/share/fonts/truetype/liberation2",
  };
  QString familia;
  for (const char* pasta : pastas) {
    for (const char* arquivo : arquivos) {
      const std::filesystem::path caminho = std::filesystem::path(pasta) / arquivo;
      std::error_code erro;
      // The error_code overload keeps a missing folder or file from throwing; the file is just
      // skipped.
      if (!std::filesystem::is_regular_file(caminho, erro)) continue;
      const int id = QFontDatabase::addApplicationFont(QString::fromStdString(caminho.string()));
      // A font that fails to load has id -1, which yields an empty list, so the loop goes on to
      // the next file.
      const QStringList nomes = QFontDatabase::applicationFontFamilies(id);
      if (familia.isEmpty() && !nomes.isEmpty()) familia = nomes.front();
    }
    // Checked only after the whole folder, so that the bold and italic faces are registered too,
    // not just the first file that loads.
    if (!familia.isEmpty()) break;
  }
  return familia;
}

// Each family's files are read the first time a text of that family is measured or drawn:
// a page set in one family does not load the other two.
QString registrada(const std::vector<const char*>& arquivos, const char* semArquivos) {
  const QString familia = registrar(arquivos);
  return familia.isEmpty() ? QString::fromLatin1(semArquivos) : familia;
}

const QString& familiaSerif() {
  // The static is set once, even with several threads, and a fallback name is kept as well: fonts
  // installed later are not noticed until the process restarts.
  static const QString familia =
      registrada({"LiberationSerif-Regular.ttf", "LiberationSerif-Bold.ttf",
                  "LiberationSerif-Italic.ttf", "LiberationSerif-BoldItalic.ttf"},
                 kFamiliaSerif);
  return familia;
}

const QString& familiaMono() {
  static const QString familia =
      registrada({"LiberationMono-Regular.ttf", "LiberationMono-Bold.ttf",
                  "LiberationMono-Italic.ttf", "LiberationMono-BoldItalic.ttf"},
                 kFamiliaMono);
  return familia;
}

const QString& familiaSans() {
  static const QString familia =
      registrada({"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf",
                  "LiberationSans-Italic.ttf", "LiberationSans-BoldItalic.ttf"},
                 kFamiliaSans);
  return familia;
}

// The paint device the layouts are measured on.
const QImage& dispositivo() {
  static const QImage imagem = [] {
    QImage i(1, 1, QImage::Format_RGB32);
    // Qt wants whole dots per metre and an inch is 0.0254 m; a resolution of 96, for example,
    // would give 3779.5, rounded to 3780.
    const int pontosPorMetro = static_cast<int>(std::lround(FontesImpressao::kResolucao / 0.0254));
    i.setDotsPerMeterX(pontosPorMetro);
    i.setDotsPerMeterY(pontosPorMetro);
    return i;
  }();
  return imagem;
}

constexpr double pixelsParaMm(double pixels) {
  return pixels * kMmPorPolegada / FontesImpressao::kResolucao;
}

// The returned reference outlives the lock safely because map nodes do not move on insertion and
// no entry is erased.
const QFontMetricsF& metricas(const Fonte& fonte) {
  using Chave = std::tuple<int, int, bool, bool>;
  static std::map<Chave, QFontMetricsF> cache;
  static std::mutex trava;
  const std::lock_guard<std::mutex> guarda(trava);
  // Sizes are keyed in hundredths of a point, so 7.5 becomes 750; sizes that differ by less may
  // share one entry.
  const Chave chave{static_cast<int>(fonte.familia), static_cast<int>(fonte.pontos * 100),
                    fonte.negrito, fonte.italico};
  auto it = cache.find(chave);
  if (it == cache.end()) {
    it = cache.emplace(chave, QFontMetricsF(FontesImpressao::Fonte(fonte), &dispositivo())).first;
  }
  return it->second;
}

}  // namespace

QString FontesImpressao::Familia(FamiliaFonte familia) {
  switch (familia) {
    case FamiliaFonte::Mono:
      return familiaMono();
    case FamiliaFonte::Sans:
      return familiaSans();
    case FamiliaFonte::Serif:
      break;
  }
  return familiaSerif();
}

QFont FontesImpressao::Fonte(const fiscal::Fonte& fonte) {
  QFont f(Familia(fonte.familia));
  f.setPointSizeF(fonte.pontos);
  f.setBold(fonte.negrito);
  f.setItalic(fonte.italico);
  switch (fonte.familia) {
    case FamiliaFonte::Mono:
      f.setStyleHint(QFont::TypeWriter);
      break;
    case FamiliaFonte::Sans:
      f.setStyleHint(QFont::SansSerif);
      break;
    case FamiliaFonte::Serif:
      f.setStyleHint(QFont::Serif);
      break;
  }
  // Without kerning, no letter pair is pulled closer than its own advances.
  f.setKerning(false);
  return f;
}

double FontesImpressao::LarguraMm(const fiscal::Fonte& fonte, const QString& texto) {
  return pixelsParaMm(metricas(fonte).horizontalAdvance(texto));
}

double FontesImpressao::AlturaLinhaMm(const fiscal::Fonte& fonte) {
  return pixelsParaMm(metricas(fonte).lineSpacing());
}

QStringList FontesImpressao::QuebrarLinhas(const fiscal::Fonte& fonte, const QString& texto,
                                           double larguraMm) {
  QStringList linhas;
  // The inverse of pixelsParaMm: 25.4 mm becomes kResolucao pixels.
  const double largura = larguraMm * kResolucao / kMmPorPolegada;
  // Most texts of a layout are one short line.
  if (!texto.contains(QLatin1Char('\n')) && metricas(fonte).horizontalAdvance(texto) <= largura) {
    linhas << texto.trimmed();
    return linhas;
  }
  QTextOption opcao;
  opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QFont f = Fonte(fonte);
  for (const QString& paragrafo : texto.split(QLatin1Char('\n'))) {
    // A blank paragraph keeps its height as an empty line: "A\n\nB" gives three lines.
    if (paragrafo.trimmed().isEmpty()) {
      linhas << QString();
      continue;
    }
    QTextLayout layout(paragrafo, f, const_cast<QImage*>(&dispositivo()));
    layout.setTextOption(opcao);
    layout.beginLayout();
    for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
      // Setting the width is what breaks the line, so it must come before textStart and textLength
      // are read; the trim then drops the space left at the break.
      linha.setLineWidth(largura);
      linhas << paragrafo.mid(linha.textStart(), linha.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return linhas;
}

double FontesImpressao::PontosQueCabem(fiscal::Fonte fonte, const QString& texto, double larguraMm,
                                       double minimo) {
  // Steps down half a point at a time and may pass the minimum, which the final max restores. From
  // 8 with a minimum of 6.2, a text that never fits tries 8, 7.5, 7 and 6.5, reaches 6 and returns
  // 6.2, at which it may still be too wide. A starting size below the minimum is raised to it.
  while (fonte.pontos > minimo && LarguraMm(fonte, texto) > larguraMm)
    fonte.pontos -= 0.5;
  return std::max(fonte.pontos, minimo);
}

QString TextoQt(const std::string& texto) {
  QString q = QString::fromStdString(texto);
  // The pairs go first; otherwise "\r\n" would turn into two breaks and QuebrarLinhas, which
  // splits only on "\n", would add an empty line.
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  q.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return q;
}

}  // namespace fiscal
