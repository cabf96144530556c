// emissor-paf: the PAF-ECF object and the point of sale's records from the command line (see
// pos/tools/paf_driver.h).

#include <QCoreApplication>

#include <filesystem>
#include <iostream>

#include "fiscal/base/core/library_scope.h"
#include "pos/tools/paf_driver.h"

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  const QCoreApplication application(argc, argv);
  QStringList argumentos = QCoreApplication::arguments();
  argumentos.removeFirst();
  const std::filesystem::path pasta =
      std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()).parent_path();
  return pos::ExecutaPAF(argumentos, pasta, std::cout, std::cerr);
}
