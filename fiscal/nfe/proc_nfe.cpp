/*
 * Plain member-by-member copy, so assigning a record to itself changes nothing, and text already
 * generated in the target's Gerador is still there afterwards, whatever the fields now hold.
 */
#include "fiscal/nfe/proc_nfe.h"

namespace fiscal {

void TProcNFe::Assign(const TProcNFe& source) {
  PathNFe = source.PathNFe;
  PathRetConsReciNFe = source.PathRetConsReciNFe;
  PathRetConsSitNFe = source.PathRetConsSitNFe;
  tpAmb = source.tpAmb;
  verAplic = source.verAplic;
  chNFe = source.chNFe;
  dhRecbto = source.dhRecbto;
  nProt = source.nProt;
  digVal = source.digVal;
  cStat = source.cStat;
  xMotivo = source.xMotivo;
  Versao = source.Versao;
  cMsg = source.cMsg;
  xMsg = source.xMsg;
  XML_NFe = source.XML_NFe;
  XML_prot = source.XML_prot;
}

}  // namespace fiscal
