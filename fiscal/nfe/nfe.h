#pragma once
// One NF-e (model 55) or NFC-e (model 65) in memory: a tree of plain values that follows the
// groups of the national schema. A TNFe is a value: copying it (or Assign) copies every group
// and list, sharing nothing with the source.

#include <string_view>

#include "fiscal/base/xml/signature.h"
#include "fiscal/nfe/nfe_closing.h"
#include "fiscal/nfe/nfe_items.h"
#include "fiscal/nfe/nfe_parties.h"
#include "fiscal/nfe/proc_nfe.h"

namespace fiscal {

class TNFe {
 public:
  // An empty note: version unset (reads 2.0) and the emitter's and recipient's country
  // 1058 "BRASIL"; every other field at zero or at its group's default.
  TNFe();

  TInfNFe infNFe;
  TIde Ide;
  TEmit Emit;
  TAvulsa Avulsa;
  TDest Dest;
  TRetirada Retirada;
  TEntrega Entrega;
  TautXMLCollection autXML;
  TDetCollection Det;
  TTotal Total;
  TTransp Transp;
  TCobr Cobr;
  TpagCollection pag;
  TInfAdic InfAdic;
  TExporta exporta;
  TCompra compra;
  TCana cana;
  TinfNFeSupl infNFeSupl;
  TSignature signature;  // as read from a signed XML; written back only when complete
  TProcNFe procNFe;
  TinfRespTec infRespTec;

  // Makes this note a copy of `source`, group by group; an unset source version becomes 2.0.
  void Assign(const TNFe& source);

  // Reads an NF-e XML text into this note with TNFeR; the reader's exceptions propagate.
  void SetXMLString(std::string_view xml);
};

}  // namespace fiscal
