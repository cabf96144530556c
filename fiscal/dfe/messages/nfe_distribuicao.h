#pragma once
// The document-distribution request (distDFeInt) and its answer (retDistDFeInt), whose documents
// come packed (Base64 of a gzip, zlib or ZIP container) and are unpacked here, each to at most
// 10 MiB and those of one answer to at most kLimiteDocumentosDaResposta together.

#include <cstddef>
#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_events.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/codes/codes_other_documents.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/xml/gerador.h"
#include "fiscal/base/xml/leitor.h"
#include "fiscal/nfe/owned_list.h"

namespace fiscal {

class TDistDFeInt {
 public:
  // `nameSpace` is the whole attribute text (xmlns="..."); `tagGrupo` (when not empty) encloses
  // the request; `tagConsChDFe` / `tagChDFe` name the key-query group and key element;
  // `gerarcUFAutor` writes the author's state.
  TDistDFeInt(std::string_view versao, std::string_view nameSpace, std::string_view tagGrupo,
              std::string_view tagConsChDFe, std::string_view tagChDFe, bool gerarcUFAutor);

  TGerador Gerador;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  int cUFAutor = 0;
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string Chave;

  // One query, the first given of NSU, key and last NSU; NSU numbers are written with 15 digits
  // (a text that is not a number counts as 0). Answers false when an alert was raised.
  bool GerarXML();
  // yyyymmddhhnnss of `agora` + "-con-dist-dfe.xml".
  static std::string ObterNomeArquivo(DateTime agora);

 private:
  std::string versao_;
  std::string nameSpace_;
  std::string tagGrupo_;
  std::string tagConsChDFe_;
  std::string tagChDFe_;
  bool gerarcUFAutor_;
};

class TresDFe {
 public:
  std::string chDFe;
  std::string CNPJCPF;
  std::string xNome;
  std::string IE;
  DateTime dhEmi;
  TpcnTipoNFe tpNF = tnEntrada;
  Money vNF;
  std::string digVal;
  DateTime dhRecbto;
  std::string nProt;
  TSituacaoDFe cSitDFe = snAutorizado;
};

class TresEvento {
 public:
  int cOrgao = 0;
  std::string CNPJCPF;
  std::string chDFe;
  DateTime dhEvento;
  TpcnTpEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  std::string xEvento;
  DateTime dhRecbto;
  std::string nProt;
};

class TDetEventoCTe {
 public:
  std::string chCTe;
  TpcteModal modal{};
  DateTime dhEmi;
  std::string nProt;
  DateTime dhRecbto;
};

class TDetEventoEmit {
 public:
  std::string CNPJ;
  std::string IE;
  std::string xNome;
};

class TprocEvento_DetEvento {
 public:
  std::string versao;
  std::string descEvento;
  std::string nProt;
  std::string xJust;
  std::string xCorrecao;
  TDetEventoCTe CTe;
  TDetEventoEmit emit;
};

class TprocEvento_RetInfEvento {
 public:
  std::string Id;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cOrgao = 0;
  int cStat = 0;
  std::string xMotivo;
  std::string chDFe;
  TpcnTpEvento tpEvento = teNaoMapeado;
  std::string xEvento;
  int nSeqEvento = 0;
  std::string CNPJDest;
  std::string emailDest;
  DateTime dhRegEvento;
  std::string nProt;
  int cOrgaoAutor = 0;
};

class TprocEvento {
 public:
  std::string Id;
  int cOrgao = 0;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string CNPJ;
  std::string chDFe;
  DateTime dhEvento;
  TpcnTpEvento tpEvento = teNaoMapeado;
  int nSeqEvento = 0;
  std::string verEvento;
  TprocEvento_DetEvento detEvento;
  TprocEvento_RetInfEvento RetinfEvento;
};

class TdocZipCollectionItem {
 public:
  std::string NSU;
  TSchemaDFe schema = schresNFe;
  std::string InfZip;  // the packed text as received
  TresDFe resDFe;
  TresEvento resEvento;
  TprocEvento procEvento;
  std::string XML;  // the unpacked document, with an XML declaration; empty when refused
  // Why the document could not be read (an unknown schema name, a package that is not Base64,
  // gzip, zlib or ZIP, or one that unpacks past 10 MiB, a document that is not well-formed,
  // "limite da resposta" when the documents before it took the answer's limit); empty when it
  // was read.
  std::string Erro;
};
using TdocZipCollection = OwnedList<TdocZipCollectionItem>;

// The most that the unpacked documents of one answer take together: the first document beyond it
// and every one after it are refused, so that a small answer of many large documents cannot take
// all the memory there is.
inline constexpr std::size_t kLimiteDocumentosDaResposta = 64 * 1024 * 1024;

class TRetDistDFeInt {
 public:
  // `tpDFe` names the documents ("NFe": resNFe, nfeProc, procEventoNFe).
  explicit TRetDistDFeInt(std::string_view tpDFe) : tpDFe_(tpDFe) {}

  TLeitor Leitor;  // its Arquivo is the text to read
  std::string versao;
  TpcnTipoAmbiente tpAmb = taProducao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  DateTime dhResp;
  // The answer's; when the answer's limit refused documents, the NSU of the last one before
  // them, so that the refused ones are asked for again.
  std::string ultNSU;
  std::string maxNSU;
  std::string XML;  // the whole answer text
  TdocZipCollection docZip;

  // Reads Leitor.Arquivo: false without retDistDFeInt. A document that cannot be read does not
  // stop the reading: its entry keeps its attributes, packed text and Erro. Throws (EConvertError)
  // for a malformed value of the answer itself.
  bool LerXml();
  // Loads the file first (std::filesystem's error when it cannot be read).
  bool LerXMLFromFile(const std::string& caminhoArquivo);

 private:
  // Unpacks and reads the item, unpacking at most `limite` bytes.
  void lerDocumento(TdocZipCollectionItem& item, std::size_t limite) const;

  std::string tpDFe_;
};

}  // namespace fiscal
