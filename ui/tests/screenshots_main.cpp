// ui_screenshots: shows each window of the table below with sample data and writes a PNG of it
// into the folder given on the command line, for people to look at (scripts/screenshots.sh).
// A new window gets a row.
//
//   ui_screenshots PASTA

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/tests/memory_users.h"
#include "ui/form_shells.h"
#include "ui/frm_login_usuario.h"
#include "ui/frm_menu_nfe.h"

namespace {

// The data side of the start-up: one company, the login always succeeds.
class DadosDeExemplo final : public app::StartupData {
 public:
  bool Dados_Usuarios() override { return true; }
  bool Adciona_UsuarioPadrao() override { return true; }
  bool Dados_Empresa() override { return true; }
  bool Dados_Empresa(int /*fID*/) override { return true; }
  QString razaoSocialAtual() override { return QStringLiteral("EMPRESA DE DEMONSTRAÇÃO LTDA"); }
  QString usuarioAtual() override { return QStringLiteral("ADMIN"); }
  void CarregaDadosEmpresa() override {}
  QString GeraMD5PAFECF() override { return {}; }
  void gravaMD5(const QString& /*md5*/) override {}
  void gravaNomeOperador(const QString& /*nome*/) override {}
  void gravaSessao(const app::SessaoLogin& /*sessao*/) override {}
  void gravaEmpresaAtual(int /*idEmpresa*/) override {}
  int empresaAtual() const override { return 1; }
};

struct Amostra {
  apptest::MemoryUsers usuarios{
      {{1, QStringLiteral("ADMIN"), QStringLiteral("123"), QStringLiteral("T"), 0, 1}},
      {{1, QStringLiteral("EMPRESA DE DEMONSTRAÇÃO LTDA")}, {2, QStringLiteral("FILIAL LTDA")}}};
  DadosDeExemplo dados;
  app::ScriptedDialogService dialogs;
};

struct Tela {
  const char* arquivo;
  std::function<std::unique_ptr<QWidget>(Amostra&)> cria;
};

const Tela telas[] = {
    {"login.png",
     [](Amostra& a) {
       auto login = std::make_unique<ui::TFrmLoginUsuario>(a.usuarios, a.usuarios, a.dialogs);
       login->EdtUsuario->setText(QStringLiteral("ADMIN"));
       login->EdtSenha->setText(QStringLiteral("123"));
       return login;
     }},
    {"janela_principal.png",
     [](Amostra& a) {
       auto janela = std::make_unique<ui::TFrmMenuNFe>(
           ui::MenuNFeContexto{a.dados,
                               a.usuarios,
                               a.usuarios,
                               a.dialogs,
                               {},
                               {},
                               [] { return std::optional<app::SessaoLogin>(app::SessaoLogin{}); },
                               [] {},
                               {},
                               {},
                               {}});
       janela->Timer1Timer();  // the start-up with its login done, as the operator sees it
       return janela;
     }},
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("uso: ui_screenshots PASTA\n", stderr);
    return 2;
  }
  const QDir pasta(QString::fromLocal8Bit(argv[1]));
  if (!pasta.mkpath(QStringLiteral("."))) return 1;
  int status = 0;
  for (const Tela& tela : telas) {
    Amostra amostra;
    const std::unique_ptr<QWidget> janela = tela.cria(amostra);
    janela->show();
    QApplication::processEvents();
    const QString arquivo = pasta.filePath(QString::fromUtf8(tela.arquivo));
    if (janela->grab().save(arquivo)) {
      std::printf("%s\n", arquivo.toLocal8Bit().constData());
    } else {
      std::fprintf(stderr, "não gravado: %s\n", arquivo.toLocal8Bit().constData());
      status = 1;
    }
  }
  return status;
}
