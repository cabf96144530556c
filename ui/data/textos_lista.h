#pragma once
// How the lists show stored texts that come in more than one form, so that a column reads one
// way from row to row.

#include <QString>

namespace ui {

// A one-letter flag as the system shows its flags: "S" for "S" and for "T" (the flags stored as
// T/F), "N" for "N" and for "F"; any other text as it is.
QString TextoSimNao(const QString& flag);

// A CNPJ (14 digits) or a CPF (11 digits), typed with or without punctuation, in its mask
// ("11.222.333/0001-81", "111.444.777-35"); any other text as it is.
QString TextoDocumento(const QString& documento);

}  // namespace ui
