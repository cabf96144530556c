// emissor-cli: see cli.h.

#include <iostream>
#include <string>
#include <vector>

#include "fiscal/base/core/library_scope.h"
#include "tools/emissor_cli/cli.h"

int main(int argc, char** argv) {
  // Declared first, so it is destroyed last, after Executar has returned and the arguments are
  // gone.
  const fiscal::LibraryScope bibliotecas;
  const std::vector<std::string> argumentos(argv + 1, argv + argc);
  return emissorcli::Executar(argumentos, std::cout, std::cerr);
}
