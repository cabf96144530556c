#include "app/startup/startup.h"

#include <exception>

namespace app {

namespace {

// Removes the wait window however the work in between ends.
class EsperaVisivel {
 public:
  EsperaVisivel(StartupScreen& tela, const QString& texto) : tela_(tela) {
    tela_.mostraEspera(texto);
  }
  ~EsperaVisivel() { tela_.fechaEspera(); }
  EsperaVisivel(const EsperaVisivel&) = delete;
  EsperaVisivel& operator=(const EsperaVisivel&) = delete;

 private:
  StartupScreen& tela_;
};

}  // namespace

void ExecutaInicializacao(StartupData& dados, StartupScreen& tela, DialogService& dialogs) {
  if (!dados.Dados_Usuarios()) dados.Adciona_UsuarioPadrao();
  dados.gravaEmpresaAtual(1);
  if (!dados.Dados_Empresa()) {
    dialogs.warning(QStringLiteral("É necessário configurar o sistema!!!"));
    tela.encerraAplicacao();
    return;
  }
  // A list that cannot be made leaves no digest; the error is shown and the login follows.
  QString erroLista;
  {
    const EsperaVisivel espera(tela,
                               QStringLiteral("Aguarde... enquanto o sistema é inicializado!"));
    try {
      dados.gravaMD5(dados.GeraMD5PAFECF());
    } catch (const std::exception& erro) {
      erroLista = QString::fromUtf8(erro.what());
    }
  }
  if (!erroLista.isEmpty()) dialogs.showMessage(erroLista);
  if (const std::optional<SessaoLogin> sessao = tela.executaLogin()) {
    dados.gravaSessao(*sessao);
    const QString usuario = dados.usuarioAtual();
    tela.mostraStatus(kPainelUsuario, usuario);
    dados.gravaNomeOperador(usuario);
  } else {
    tela.encerraAplicacao();
  }
  dados.Dados_Empresa(dados.empresaAtual());
  tela.mostraStatus(kPainelEmpresa, dados.razaoSocialAtual());
  dados.CarregaDadosEmpresa();
}

}  // namespace app
