// emissor-cli with the DANFE commands (see cli.h, danfe_comando.h and danfce_comando.h): the
// DANFE is drawn without a screen.

#include <QGuiApplication>
#include <iostream>
#include <string>
#include <vector>

#include "fiscal/base/core/library_scope.h"
#include "tools/emissor_cli/cli.h"
#include "tools/emissor_cli/danfce_comando.h"
#include "tools/emissor_cli/danfe_comando.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const QGuiApplication aplicacao(argc, argv);
  const fiscal::LibraryScope bibliotecas;
  const std::vector<std::string> argumentos(argv + 1, argv + argc);
  return emissorcli::Executar(
      argumentos, std::cout, std::cerr,
      {{"danfe", emissorcli::ComandoDanfe()}, {"danfce", emissorcli::ComandoDanfce()}});
}
