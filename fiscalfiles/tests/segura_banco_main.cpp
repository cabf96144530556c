// A second program on a program folder's database, as the program's window is: it opens the
// database the folder's "config.ini" names the way the window opens it, writes the file given
// when the connection is up, and keeps it until it is ended (at most five minutes).
//
//   emissor-segura-banco-teste PASTA_DO_PROGRAMA ARQUIVO_PRONTO

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "app/modules/dm_conexao.h"
#include "app/routines/dialog_service.h"

int main(int argc, char** argv) {
  const QCoreApplication application(argc, argv);
  const QStringList argumentos = QCoreApplication::arguments().mid(1);
  if (argumentos.size() != 2) return 2;
  app::ConsoleDialogService dialogs(std::cerr);
  app::TDmConexao conexao(argumentos[0].toStdString(), dialogs);
  if (!conexao.DataModuleCreate()) return 1;
  conexao.ConexaoDBX.execute(QStringLiteral("select count(*) from empresa"));
  std::ofstream(argumentos[1].toStdString()) << "aberto\n";
  std::this_thread::sleep_for(std::chrono::minutes(5));
  return 0;
}
