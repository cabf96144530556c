#pragma once
// A failure the operating system reported (a file, a folder, a connection) told in Portuguese: the
// cause in the program's words for the usual ones, the system's own text with its number for the
// rest, and the file it concerns.

#include <QString>

#include <system_error>

namespace app {

// "o caminho é uma pasta, não um arquivo: /pasta/config.ini", "disco cheio: /pasta/efd.txt",
// "erro do sistema nº 71 (Protocol error)".
QString ErroDoSistema(const std::system_error& erro);
// The cause alone, without the file: "disco cheio".
QString CausaDoErroDoSistema(const std::error_code& codigo);

}  // namespace app
