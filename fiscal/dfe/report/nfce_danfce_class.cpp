/*
 * Words one payment for the receipt from the parts chosen in DescricaoPagamentos, in the fixed
 * order kind, brand, authorisation.
 */
#include "fiscal/dfe/report/nfce_danfce_class.h"

namespace fiscal {

std::string TFiscalNFeDANFCEClass::ManterDescricaoPagamentos(
    const TpagCollectionItem& aPagto) const {
  std::string bandeira;
  std::string autorizacao;
  if ((aPagto.tPag == fpCartaoCredito || aPagto.tPag == fpCartaoDebito) &&
      aPagto.tpIntegra == tiPagIntegrado) {
    bandeira = BandeiraCartaoToDescricao(aPagto.tBand);
    autorizacao = "- Aut: " + aPagto.cAut;
  }
  std::string texto;
  if (DescricaoPagamentos.contains(icaTipo)) texto = FormaPagamentoToDescricao(aPagto.tPag) + " ";
  // The blank is added even when bandeira is empty, as it is for a payment without integrated card
  // data.
  if (DescricaoPagamentos.contains(icaBandeira)) texto += bandeira + " ";
  if (DescricaoPagamentos.contains(icaAutorizacao)) texto += autorizacao;
  return texto;
}

}  // namespace fiscal
