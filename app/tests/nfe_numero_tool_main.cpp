// A workstation for the multi-process number test: takes COUNT NF-e numbers of company 1, model
// "55", production, from the database at PATH ("host/port:file" for a server) and prints each on a
// line of its own. Exit status 1 with the database's message on the first failure.
//
//   emissor-numeros-nfe-teste PATH USER PASSWORD COUNT

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

#include "app/data/database.h"
#include "app/routines/nfe_numero.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  if (arguments.size() != 4) {
    std::fputs("uso: emissor-numeros-nfe-teste CAMINHO USUARIO SENHA QUANTIDADE\n", stderr);
    return 2;
  }
  try {
    app::Database database(QStringLiteral("numeros"));
    database.open(app::ConnectionSettings{arguments[0], arguments[1], arguments[2]});
    const int quantidade = arguments[3].toInt();
    for (int i = 0; i < quantidade; ++i) {
      std::printf("%d\n", app::RetornaNumeroNFe(database, 1, QStringLiteral("55"), 1));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
