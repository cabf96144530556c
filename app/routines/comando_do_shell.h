#pragma once
// Commands a message suggests, written so that they run as printed when pasted into a shell.

#include <QString>

#include <filesystem>

namespace app {

// An argument as the shell reads it back: as it is when it holds only plain characters, else
// between single quotes (a quote in it closed, escaped and opened again).
QString argumentoDoShell(const QString& argumento);

// Program `programa` of folder `pasta` as typed from anywhere: the folder's whole path and the
// program's name, quoted as the shell needs it.
QString programaDaPasta(const std::filesystem::path& pasta, const QString& programa);

// The option `--pasta` with folder `pasta` as a whole path, quoted as the shell needs it.
QString opcaoDaPasta(const std::filesystem::path& pasta);

}  // namespace app
