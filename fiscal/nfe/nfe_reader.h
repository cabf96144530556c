#pragma once
// Reads the XML of one NF-e or NFC-e (the NFe element alone, or nfeProc with its protNFe) back
// into a TNFe, layouts 2.00 to 4.00. No tree: the text is cut group by group with TLeitor.

#include "fiscal/base/xml/leitor.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal {

class TNFeR {
 public:
  // The reader fills `owner`, which it does not own and which must outlive it.
  explicit TNFeR(TNFe& owner) : NFe(owner) {}

  TLeitor Leitor;  // the caller puts the whole XML text into Leitor.Arquivo before LerXml
  TNFe& NFe;

  // Reads Leitor.Arquivo into NFe and answers true. Throws std::runtime_error "Não encontrei o
  // atributo: Id" / "... versao" for an infNFe without an Id holding digits or without a numeric
  // versao, and EConvertError for an item number, date or retTransp cMunFG that does not
  // convert; what was read before a failure stays in NFe.
  bool LerXml();
};

}  // namespace fiscal
