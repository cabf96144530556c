// The component's NFC-e security-code administration and document distribution.

#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/services/web_services.h"

namespace fiscal {

// Sets all four request fields on every call, so nothing of an earlier request stays in the
// service object.
bool TFiscalNFe::AdministrarCSC(std::string_view raizCNPJ, TpcnIndOperacao indOP, int idCSC,
                                std::string_view codigoCSC) {
  TAdministrarCSCNFCe& servico = WebServices().AdministrarCSCNFCe();
  servico.RaizCNPJ = raizCNPJ;
  servico.indOP = indOP;
  servico.idCsc = idCSC;
  servico.codigoCsc = codigoCSC;
  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg);
  return resultado;
}

// The three selectors are assigned even when empty. The service object is reused, and an NSU left
// from an earlier call would otherwise win over the key or the last NSU asked for now.
bool TFiscalNFe::DistribuicaoDFe(int cUFAutor, std::string_view cnpjCpf, std::string_view ultNSU,
                                 std::string_view nsu, std::string_view chNFe) {
  TDistribuicaoDFe& servico = WebServices().DistribuicaoDFe();
  servico.cUFAutor = cUFAutor;
  servico.CNPJCPF = cnpjCpf;
  servico.ultNSU = ultNSU;
  servico.NSU = nsu;
  servico.chNFe = chNFe;
  const bool resultado = servico.Executar();
  if (!resultado) GerarException(servico.Msg);
  return resultado;
}

bool TFiscalNFe::DistribuicaoDFePorUltNSU(int cUFAutor, std::string_view cnpjCpf,
                                          std::string_view ultNSU) {
  // The two empty selectors are what makes the service go on from `ultNSU`; the two variants below
  // likewise fill just the selector they are named for.
  return DistribuicaoDFe(cUFAutor, cnpjCpf, ultNSU, {}, {});
}

bool TFiscalNFe::DistribuicaoDFePorNSU(int cUFAutor, std::string_view cnpjCpf,
                                       std::string_view nsu) {
  return DistribuicaoDFe(cUFAutor, cnpjCpf, {}, nsu, {});
}

bool TFiscalNFe::DistribuicaoDFePorChaveNFe(int cUFAutor, std::string_view cnpjCpf,
                                            std::string_view chNFe) {
  // The NSU has to stay empty here, as it takes precedence over the key.
  return DistribuicaoDFe(cUFAutor, cnpjCpf, {}, {}, chNFe);
}

}  // namespace fiscal
