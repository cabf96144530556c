#pragma once
// emissor-posto: the fuel station's routines without a window, for tests and review. It creates
// the data modules on the database and files of a program folder as the program does (the
// PAF-ECF settings of its "ArqVerifica.ini" among them), prints the text of every box on a line
// of its own, and ends with "chave=valor" lines of what the command left (numbers with ".",
// dates "dd/mm/yyyy", flags "S"/"N").
//
//   emissor-posto [--pasta DIR] [--estado ARQUIVO] [--log ARQUIVO] COMANDO
//
// --estado and --log are the stand-in fiscal printer's state file and command log, as emissor-ecf
// takes them (the remaining balance runs on the printer's movement day); "remanescente
// --fechamento" counts the movement day only.
//
// Exit status: 0 done, 1 refused (a row the command cannot take), 2 failed or usage.
//
// Commands are rows of one table (posto_driver.cpp), and so are the question routines of
// "consulta ROTINA ARG...".

#include <QStringList>

#include <filesystem>
#include <ostream>

namespace pos {

// Runs the command line `argumentos` (without the program's name); `pastaPadrao` is the program
// folder when --pasta is not given. Writes boxes and results to `saida`, usage to `erros`.
int ExecutaPosto(const QStringList& argumentos, const std::filesystem::path& pastaPadrao,
                 std::ostream& saida, std::ostream& erros);

}  // namespace pos
