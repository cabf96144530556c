#pragma once
// The company as the printed reports name it at the top of every page.

#include <QString>

#include "app/data/database.h"

namespace app {

struct CabecalhoEmpresa {
  QString razaoSocial;
  QString documento;  // "CNPJ: 11.222.333/0001-81" (or the CPF), empty without one
  QString endereco;   // street, number and district
  QString cidade;     // "city - UF  CEP: 00000-000"
  QString telefone;   // "Fone: ..." or empty
};

// The company `idEmpresa`; all empty for an id without a company. Database errors pass on.
CabecalhoEmpresa LeCabecalhoEmpresa(Database& database, int idEmpresa);

}  // namespace app
