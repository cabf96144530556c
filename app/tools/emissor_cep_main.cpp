// emissor-cep: one address search through the services configured in "config.ini" (section
// CEP), for tests and review.
//
//   emissor-cep [--config ARQUIVO] CEP
//   emissor-cep [--config ARQUIVO] --logradouro TEXTO UF QUANTIDADE
//
// Prints one line per address found, "CEP|ENDERECO|BAIRRO|CIDADE|UF", or the message the screen
// would show. Without --config it reads "config.ini" beside the program. Exit status: 0 when the
// search ran, 1 when it was refused or the service failed, 2 for a wrong command line.

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/net/http_transport.h"
#include "app/net/servicos_cep.h"
#include "fiscal/base/core/library_scope.h"

namespace {

void linha(const QString& texto) {
  std::printf("%s\n", texto.toUtf8().constData());
}

int uso() {
  std::fprintf(stderr,
               "uso: emissor-cep [--config ARQUIVO] CEP\n"
               "     emissor-cep [--config ARQUIVO] --logradouro TEXTO UF QUANTIDADE\n");
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  const QCoreApplication application(argc, argv);
  QStringList argumentos = QCoreApplication::arguments().mid(1);
  std::filesystem::path config =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "config.ini";
  if (argumentos.size() >= 2 && argumentos[0] == QStringLiteral("--config")) {
    config = argumentos[1].toStdString();
    argumentos = argumentos.mid(2);
  }
  const bool porLogradouro =
      !argumentos.isEmpty() && argumentos[0] == QStringLiteral("--logradouro");
  if (porLogradouro ? argumentos.size() != 4 : argumentos.size() != 1) return uso();

  try {
    const app::ConfiguracaoCEP configuracao = app::LeConfiguracaoCEP(config);
    app::CurlHttpTransport transporte({configuracao.caBundle, 15000});
    const app::ServicosCEP servicos(configuracao, transporte);
    const app::BuscaEndereco busca =
        porLogradouro
            ? app::BuscaEnderecoPorLogradouro(servicos, argumentos[1], argumentos[2], argumentos[3])
            : app::BuscaEnderecoPorCEP(servicos, argumentos[0]);
    for (const app::EnderecoLogradouro& endereco : busca.enderecos) {
      linha(QStringList{endereco.CEP, endereco.ENDERECO, endereco.BAIRRO, endereco.CIDADE,
                        endereco.UF}
                .join(u'|'));
    }
    if (!busca.mensagem.isEmpty()) linha(busca.mensagem);
    return busca.consultou ? 0 : 1;
  } catch (const std::exception& falha) {
    linha(QString::fromUtf8(falha.what()));
    return 1;
  }
}
