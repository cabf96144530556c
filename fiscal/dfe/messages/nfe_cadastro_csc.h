#pragma once
// The taxpayer-register query answer (retConsCad), and the NFC-e security-code (CSC)
// administration request (admCscNFCe) with its answer (retAdmCscNFCe).
//
// Readers read Leitor.Arquivo with the XML parser and never throw: false when the root element is
// missing or a value is malformed (the fields read before stay). The writer collects alerts and
// answers false when there is one; the text is written all the same.

#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_events.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/xml/gerador.h"
#include "fiscal/base/xml/leitor.h"
#include "fiscal/nfe/owned_list.h"

namespace fiscal {

class TInfCadCollectionItem {
 public:
  std::string IE;
  std::string CNPJ;  // 14 digits (zero-filled) when given
  std::string CPF;   // 11 digits (zero-filled) when given
  std::string UF;
  int cSit = 0;
  int indCredNFe = 0;
  int indCredCTe = 0;
  std::string xNome;
  std::string xFant;
  std::string xRegApur;
  int CNAE = 0;
  DateTime dIniAtiv;
  DateTime dUltSit;
  DateTime dBaixa;
  std::string IEUnica;
  std::string IEAtual;
  std::string xLgr;
  std::string nro;
  std::string xCpl;
  std::string xBairro;
  int cMun = 0;
  std::string xMun;
  int CEP = 0;
};
using TInfCadCollection = OwnedList<TInfCadCollectionItem>;

class TRetConsCad {
 public:
  TLeitor Leitor;  // its Arquivo is the text to read
  std::string versao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  std::string UF;
  std::string IE;
  std::string CNPJ;  // the identifier the query named (not an infCad's)
  std::string CPF;
  DateTime dhCons;
  int cUF = 0;
  TInfCadCollection InfCad;  // one empty item when the answer lists none

  bool LerXML();
};

class TAdmCSCNFCe {
 public:
  TGerador Gerador;
  std::string Versao;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  TpcnIndOperacao indOP = ioConsultaCSC;
  std::string raizCNPJ;  // the first eight digits of the CNPJ
  int idCsc = 0;
  std::string codigoCsc;

  // dadosCsc (idCsc and codigoCsc) is written for a revocation only.
  bool GerarXML();
  // yyyymmddhhnnss of `agora` + "-ped-csc.xml".
  static std::string ObterNomeArquivo(DateTime agora);
};

class TRetdadosCscCollectionItem {
 public:
  int idCsc = 0;
  std::string codigoCsc;
};

class TRetAdmCSCNFCe {
 public:
  TLeitor Leitor;
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  TpcnIndOperacao indOP = ioConsultaCSC;
  int cStat = 0;
  std::string xMotivo;
  OwnedList<TRetdadosCscCollectionItem> dadosCsc;  // one empty item when the answer lists none

  bool LerXml();
};

}  // namespace fiscal
