#pragma once
// The dial-TEF exchange files: text lines in Windows-1252 ended by CR LF, each line a field
// "ccc-iii = valor" (three digits of field code, three of index, the value from the 11th
// character on).

#include <QString>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <vector>

namespace pos::tef {

struct LinhaTEF {
  int campo = 0;
  int indice = -1;  // -1 when the index is not three digits
  QString valor;    // from the 11th character to the end of the line
  QString texto;    // the whole line, as read
};

// The field of a line; nullopt for a line shorter than 10 characters or without a three-digit
// code.
std::optional<LinhaTEF> AnalisaLinha(const QString& linha);

// The fields of a file, in file order (lines that are no field skipped). Throws
// std::runtime_error naming the file when it cannot be read.
std::vector<LinhaTEF> LeArquivo(const std::filesystem::path& arquivo);

// "ccc-iii = valor".
QString Linha(const char* campoIndice, const QString& valor);

// The lines joined by CR LF with one more after the last, as Windows-1252 bytes; no lines give
// no bytes.
std::string Bytes(const QStringList& linhas);

}  // namespace pos::tef
