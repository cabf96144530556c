// emissor-ecf: the fiscal-printer operations, the fiscal coupon of an order and the PAF-ECF checks
// from the command line (see pos/tools/ecf_driver.h).

#include <QCoreApplication>

#include <filesystem>
#include <iostream>

#include "fiscal/base/core/library_scope.h"
#include "pos/tools/ecf_driver.h"

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  const QCoreApplication application(argc, argv);
  QStringList argumentos = QCoreApplication::arguments();
  argumentos.removeFirst();
  const std::filesystem::path pasta =
      std::filesystem::path(QCoreApplication::applicationFilePath().toStdString()).parent_path();
  return pos::ExecutaECF(argumentos, pasta, std::cout, std::cerr);
}
