// emissor-posto: the fuel station's routines from the command line (see
// pos/tools/posto_driver.h).

#include <QCoreApplication>

#include <filesystem>
#include <iostream>

#include "fiscal/base/core/library_scope.h"
#include "pos/tools/posto_driver.h"

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  const QCoreApplication application(argc, argv);
  QStringList argumentos = QCoreApplication::arguments();
  argumentos.removeFirst();
  const std::filesystem::path pasta =
      std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()).parent_path();
  return pos::ExecutaPosto(argumentos, pasta, std::cout, std::cerr);
}
