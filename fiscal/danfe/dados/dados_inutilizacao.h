#pragma once
// What the voiding report prints of the authority's answer to a voiding request: the fields of
// the voiding result (retInutNFe, with the request's identifier and justification). Qt-free.

#include <string>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"

namespace fiscal {

struct DadosInutilizacao {
  std::string Id;  // "ID" and the 41 digits of the request
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string xJust;
  int cUF = 0;
  int ano = 0;
  std::string CNPJ;
  int Modelo = 0;
  int Serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  DateTime dhRecbto;
  std::string nProt;
};

}  // namespace fiscal
