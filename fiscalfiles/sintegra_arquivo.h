#pragma once
// A company's Sintegra file of one month, made either way the main data module offers: its
// records filled from the database procedures into the Sintegra writer (the default), or its
// records written as text into the module's text file.

#include <QString>

#include <filesystem>
#include <optional>
#include <vector>

#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"

namespace fiscalfiles {

struct OpcoesSintegra {
  int empresa = 0;
  fiscal::DateTime de;
  fiscal::DateTime ate;
  std::filesystem::path saida;
  // Record 10: the file's structure, the nature of the operations and the file's purpose.
  QString convenio = QStringLiteral("3");
  QString natureza = QStringLiteral("3");
  QString finalidade = QStringLiteral("1");
  bool registros60D = false;
  bool registros60I = false;
  bool registros60R = false;
  std::optional<fiscal::DateTime> inventario;  // the records 74 of the stock at that date
  bool texto = false;                          // the records written as text
};

struct ResultadoSintegra {
  int linhas = 0;
  // What was left out of the file: items of quantity 0, characters written as blanks.
  std::vector<QString> avisos;
};

// Writes the file `opcoes.saida` of the company on `conexao` (its modules made here, with
// `pastaPrograma` as the program's folder). Refuses with EParametroSPED a period that is not
// within one month, a record 74 in the text way (it has none) and a company that is not there;
// a value the file cannot hold raises fiscal::sintegra::ESintegra, a database error
// EDatabaseError, a file that cannot be written app::EArquivoTexto or
// std::filesystem::filesystem_error. Unless it returns, the file is not written (one already
// there is left as it was).
ResultadoSintegra GravaArquivoSintegra(app::Database& conexao,
                                       const std::filesystem::path& pastaPrograma,
                                       app::DialogService& dialogs, const OpcoesSintegra& opcoes);

}  // namespace fiscalfiles
