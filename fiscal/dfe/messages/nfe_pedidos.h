#pragma once
// The writers of the NF-e services' requests: service status (consStatServ), protocol query of
// one key (consSitNFe), batch result by receipt (consReci + a document tag group), voiding of a
// number range (inutNFe, which also reads a stored request or processed voiding back) and the
// taxpayer register query (ConsCad). Each writes through its own generator, without an XML
// declaration; problems become the generator's alerts and GerarXML answers false (the text is
// written all the same).

#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/xml/gerador.h"
#include "fiscal/base/xml/leitor.h"
#include "fiscal/base/xml/signature.h"
#include "fiscal/dfe/messages/nfe_respostas.h"

namespace fiscal {

class TConsStatServ {
 public:
  // `nameSpace` is the whole attribute text (xmlns="..."); `tagGrupoMsg` follows the root's
  // name; `gerarcUF` writes the state element.
  TConsStatServ(std::string_view versao, std::string_view nameSpace, std::string_view tagGrupoMsg,
                bool gerarcUF);

  TGerador Gerador;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  int cUF = 0;

  bool GerarXML();
  // yyyymmddhhnnss of `agora` + "-ped-sta.xml".
  static std::string ObterNomeArquivo(DateTime agora);

 private:
  std::string versao_;
  std::string nameSpace_;
  std::string tagGrupoMsg_;
  bool gerarcUF_;
};

class TConsSitNFe {
 public:
  TGerador Gerador;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  std::string chNFe;
  std::string Versao;

  bool GerarXML();
  std::string ObterNomeArquivo() const;  // digits of the key + "-ped-sit.xml"
};

class TConsReciDFe {
 public:
  TConsReciDFe(std::string_view versao, std::string_view nameSpace, std::string_view tagGrupoMsg);

  TGerador Gerador;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  std::string nRec;

  bool GerarXML();
  std::string ObterNomeArquivo() const;  // digits of the receipt + "-ped-rec.xml"

 private:
  std::string versao_;
  std::string nameSpace_;
  std::string tagGrupoMsg_;
};

class TinutNFe {
 public:
  TGerador Gerador;
  TLeitor Leitor;
  TRetInutNFe RetInutNFe;  // the answer part of a processed voiding read back
  TSignature signature;    // written after infInut when its URI is set
  TpcnTipoAmbiente tpAmb = taHomologacao;
  int cUF = 0;
  int ano = 0;  // the year; above 2000 it is reduced by 2000 when written
  std::string CNPJ;
  int modelo = 0;
  int serie = 0;
  int nNFIni = 0;
  int nNFFin = 0;
  std::string xJust;
  std::string Versao;

  // The identifier "ID" + cUF (2) + year (2) + CNPJ digits + model (2) + series (3) + first and
  // last numbers (9 each): built by GerarXML, or read back.
  const std::string& ID() const { return id_; }

  bool GerarXML();
  // The digits of ID + "-ped-inu.xml".
  std::string ObterNomeArquivo() const;
  // Reads the request fields (and its signature values) of a request or processed voiding, and
  // the answer part into RetInutNFe; answers whether an answer or request was read. LerXML
  // reads a file (std::filesystem's error when it cannot be read).
  bool LerXML(const std::string& caminhoArquivo);
  bool LerXMLFromString(std::string_view xml);

 private:
  std::string id_;
};

class TConsCad {
 public:
  TGerador Gerador;
  std::string UF;
  std::string IE;
  std::string CNPJ;
  std::string CPF;
  std::string Versao;

  // Writes exactly one identifier, the first given of IE, CNPJ and CPF.
  bool GerarXML();
};

}  // namespace fiscal
