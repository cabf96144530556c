// emissor-telas: opens screens by name on a fresh demonstration database and saves a PNG of
// each, with its title bar, as the screen the program runs on shows it: a maximized screen fills
// the screen, title bar included.
//
//   emissor-telas [--saida PASTA] [--lista] [TELA...]
//
// Without names every registered screen is saved. Exit status 1 when a screen is unknown, fails
// to open, shows a message while opening or does not fit on the screen.

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include "app/data/schema.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/paf_settings.h"
#include "app/net/fiscal_ncms.h"
#include "app/net/servicos_externos.h"
#include "app/routines/library.h"
#include "app/startup/startup_data.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/base/time/date_time.h"
#include "ui/relatorios/relatorio.h"
#include "ui/tools/telas.h"

namespace {

void espera(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

constexpr int barra = 30;  // the height of the title bar drawn above a window

// The room a window has on its screen under the title bar and inside the frame's border.
QSize areaDaJanela(const QWidget& janela) {
  const QSize tela = janela.screen()->availableGeometry().size();
  return {tela.width() - 2, tela.height() - barra - 1};
}

// A maximized window takes the whole room of the screen, as the desktop would give it (with no
// window manager nobody else does).
void ocupaATela(QWidget& janela) {
  if (!janela.isMaximized()) return;
  janela.setWindowState(janela.windowState() & ~Qt::WindowMaximized);
  janela.setGeometry(QRect(QPoint(1, barra), areaDaJanela(janela)));
}

// The window's content under a title bar with its caption, as the operator sees it framed.
QImage comMoldura(QWidget& janela) {
  const QPixmap conteudo = janela.grab();
  QImage imagem(conteudo.width() + 2, conteudo.height() + barra + 1, QImage::Format_RGB32);
  imagem.fill(QColor(0x1E, 0x3F, 0x6F));
  QPainter pintor(&imagem);
  QLinearGradient fundo(0, 0, 0, barra);
  fundo.setColorAt(0, QColor(0x2F, 0x5C, 0x9A));
  fundo.setColorAt(1, QColor(0x1E, 0x3F, 0x6F));
  pintor.fillRect(0, 0, imagem.width(), barra, fundo);
  QFont fonte = janela.font();
  fonte.setBold(true);
  pintor.setFont(fonte);
  pintor.setPen(Qt::white);
  pintor.drawText(QRect(10, 0, imagem.width() - 50, barra), Qt::AlignVCenter | Qt::AlignLeft,
                  janela.windowTitle());
  if (janela.windowFlags().testFlag(Qt::WindowCloseButtonHint)) {
    pintor.drawText(QRect(imagem.width() - 30, 0, 24, barra), Qt::AlignCenter, QStringLiteral("✕"));
  }
  pintor.drawPixmap(1, barra, conteudo);
  return imagem;
}

// The point of sale's settings of the demonstration: two money decimals, register "001".
class PafDemonstracao final : public app::PafSettings {
 public:
  void reread() override {}
  int decimals() const override { return 2; }
  QString moneyMask() const override { return QStringLiteral("###,###,###,##0.00"); }
  QString cashRegister() const override { return QStringLiteral("001"); }
  int tefKind() const override { return 0; }
  QString ufAlternada() const override { return {}; }
  QString operatorName() const override { return operador_; }
  void setOperatorName(const QString& name) override { operador_ = name; }
  QString GeraMD5PAFECF() override { return {}; }  // the pictures need no list of files
  QString fileListDigest() const override { return {}; }
  void setFileListDigest(const QString&) override {}
  void setPrinterName(const QString&) override {}
  void setProgramIdentification(const QString&, const QString&) override {}
  void setCompanyName(const QString&) override {}
  void setDadosImpressora(const app::DadosImpressoraPDV&) override {}
  void setDocumentDataSets(app::ClientDataSet*, app::ClientDataSet*) override {}

 private:
  QString operador_;
};

// Each report printed becomes "<its title>.pdf" beside the pictures.
class RelatorioEmArquivo final : public ui::VisualizadorRelatorio {
 public:
  explicit RelatorioEmArquivo(std::filesystem::path pasta) : pasta_(std::move(pasta)) {}
  void mostra(const ui::DocumentoRelatorio& documento) override {
    const auto arquivo = pasta_ / (documento.titulo().toStdString() + ".pdf");
    ui::GravaPdf(documento, arquivo);
    std::printf("%s\n", arquivo.string().c_str());
  }

 private:
  std::filesystem::path pasta_;
};

int erro(const QString& texto) {
  std::fprintf(stderr, "emissor-telas: %s\n", texto.toUtf8().constData());
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Emissor de NFe"));

  QString saida = QStringLiteral("screenshots");
  QStringList nomes;
  const QStringList argumentos = QApplication::arguments().mid(1);
  for (int i = 0; i < argumentos.size(); ++i) {
    if (argumentos[i] == QStringLiteral("--saida") && i + 1 < argumentos.size()) {
      saida = argumentos[++i];
    } else if (argumentos[i] == QStringLiteral("--lista")) {
      for (const auto& tela : ui::telas::telasRegistradas())
        std::printf("%s\n", tela.nome.toUtf8().constData());
      return 0;
    } else {
      nomes << argumentos[i];
    }
  }
  for (const QString& nome : nomes) {
    bool conhecida = false;
    for (const auto& tela : ui::telas::telasRegistradas())
      conhecida = conhecida || tela.nome == nome;
    if (!conhecida) return erro(QStringLiteral("tela desconhecida: %1").arg(nome));
  }
  if (!QDir().mkpath(saida)) return erro(QStringLiteral("pasta ilegível: %1").arg(saida));

  QTemporaryDir pasta;
  if (!pasta.isValid()) return erro(QStringLiteral("sem pasta temporária"));
  const std::filesystem::path raiz = pasta.path().toStdString();
  try {
    app::prepareEmbeddedEngine(raiz / "firebird");
    app::ConnectionSettings banco;
    banco.path = QString::fromStdString((raiz / "DEMONSTRACAO.FDB").string());
    app::createDatabase(banco, app::defaultSchemaDir(), {true, false});
    app::Database conexao(QStringLiteral("telas"));
    conexao.open(banco);
    app::gConexao = &conexao;
    app::gIDEmpresa = 1;
    app::gModeloDocumento = 0;
    app::gTipoComissao = 2;  // the product register's commission ranges are editable
    ui::telas::insereDadosDemonstracao(conexao);

    app::ScriptedDialogService dialogs;
    const fiscal::FixedClock relogio(*fiscal::DateTime::fromParts({2024, 3, 15, 10, 30, 0, 0}));
    PafDemonstracao paf;
    app::TDmTorvane dmTorvane(conexao, dialogs, raiz / "EMISSOR.exe", paf, relogio);
    app::TDmClientes dmClientes(conexao, dialogs, paf.moneyMask(), relogio);
    const app::DefaultPafMoneySettings pafProdutos;
    app::TDmProdutos dmProdutos(conexao, dialogs, pafProdutos, relogio);
    dmTorvane.setProdutos(dmProdutos.CdsProdutos);
    // No service addresses (the program's folder is the temporary one) and no online NCM check.
    // Reports are written as PDF files beside the pictures.
    const app::ServicosExternos servicos(raiz);
    const app::TFiscalNCMs semConsultaNCM;
    RelatorioEmArquivo relatorios(std::filesystem::path(saida.toStdString()));
    ui::ContextoCadastros cadastros{
        conexao,        dialogs,   dmTorvane, dmClientes, dmProdutos, raiz, servicos.servicosCEP,
        semConsultaNCM, relatorios};
    // The NF-e screens: the component module of the temporary program folder, no authority.
    std::filesystem::create_directories(raiz / "Schemas");
    app::TDmFiscal dmFiscal(raiz, dialogs, relogio);
    dmTorvane.setFiscal(dmFiscal);
    app::DataModulesStartup usuarios(dmClientes, dmTorvane);
    ui::ContextoTelasNFe telasNFe{conexao, dmTorvane, dmFiscal, dmTorvane,
                                  dialogs, relogio,   usuarios, [](QWidget*) {}};
    ui::telas::Ambiente ambiente{conexao,    dialogs,   dmTorvane, dmClientes,
                                 dmProdutos, cadastros, telasNFe};
    ui::telas::inserePedidosDemonstracao(ambiente);
    ui::telas::insereNotasDemonstracao(conexao);

    int falhas = 0;
    for (const auto& tela : ui::telas::telasRegistradas()) {
      if (!nomes.isEmpty() && !nomes.contains(tela.nome)) continue;
      const std::size_t mensagens = dialogs.texts().size();
      std::unique_ptr<QWidget> janela = tela.cria(ambiente);
      janela->show();
      espera(150);
      ocupaATela(*janela);
      if (tela.prepara) tela.prepara(*janela, ambiente);
      espera(150);
      const QSize area = areaDaJanela(*janela);
      if (janela->width() > area.width() || janela->height() > area.height()) {
        ++falhas;
        erro(QStringLiteral("%1 não cabe na tela: precisa de %2x%3, a tela deixa %4x%5")
                 .arg(tela.nome)
                 .arg(janela->width())
                 .arg(janela->height())
                 .arg(area.width())
                 .arg(area.height()));
      }
      const QString arquivo = QDir(saida).filePath(tela.nome + QStringLiteral(".png"));
      if (!comMoldura(*janela).save(arquivo)) {
        ++falhas;
        erro(QStringLiteral("não foi possível gravar %1").arg(arquivo));
      }
      for (std::size_t i = mensagens; i < dialogs.texts().size(); ++i) {
        ++falhas;
        erro(QStringLiteral("%1 mostrou: %2").arg(tela.nome, dialogs.texts()[i]));
      }
      std::printf("%s\n", arquivo.toUtf8().constData());
      janela.reset();
    }
    app::gConexao = nullptr;
    return falhas == 0 ? 0 : 1;
  } catch (const std::exception& falha) {
    return erro(QString::fromUtf8(falha.what()));
  }
}
