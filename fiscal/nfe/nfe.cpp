#include "fiscal/nfe/nfe.h"

#include <string>

#include "fiscal/nfe/nfe_reader.h"

namespace fiscal {

namespace {
constexpr int kCodigoPaisBrasil = 1058;
}  // namespace

TNFe::TNFe() {
  Emit.EnderEmit.cPais = kCodigoPaisBrasil;
  Emit.EnderEmit.xPais = "BRASIL";
  Dest.EnderDest.cPais = kCodigoPaisBrasil;
  Dest.EnderDest.xPais = "BRASIL";
}

void TNFe::Assign(const TNFe& source) {
  if (this == &source) return;
  infNFe.Assign(source.infNFe);
  Ide.Assign(source.Ide);
  Emit.Assign(source.Emit);
  Avulsa.Assign(source.Avulsa);
  Dest.Assign(source.Dest);
  Retirada.Assign(source.Retirada);
  Entrega.Assign(source.Entrega);
  autXML.Assign(source.autXML);
  Det.Assign(source.Det);
  Total.Assign(source.Total);
  Transp.Assign(source.Transp);
  Cobr.Assign(source.Cobr);
  pag.Assign(source.pag);
  InfAdic.Assign(source.InfAdic);
  exporta.Assign(source.exporta);
  compra.Assign(source.compra);
  cana.Assign(source.cana);
  infNFeSupl.Assign(source.infNFeSupl);
  signature.Assign(source.signature);
  procNFe.Assign(source.procNFe);
  infRespTec.Assign(source.infRespTec);
}

void TNFe::SetXMLString(std::string_view xml) {
  TNFeR reader(*this);
  reader.Leitor.Arquivo = std::string(xml);
  reader.LerXml();
}

}  // namespace fiscal
