#pragma once
// The base of the NFC-e DANFE on a receipt roll (model 65): roll width and the wording of
// payments.

#include <set>
#include <string>

#include "fiscal/dfe/report/danfe_report.h"

namespace fiscal {

enum TDescricaoPagamento { icaTipo, icaBandeira, icaAutorizacao };
using TDescricaoPagamentos = std::set<TDescricaoPagamento>;

class TFiscalNFeDANFCEClass : public TFiscalDFeDANFeReport {
 public:
  std::string ClassName() const override { return "TFiscalNFeDANFCEClass"; }

  int EspacoFinal = 38;
  int LarguraBobina = 302;
  bool ImprimeDescAcrescItem = true;
  bool ImprimeItens = true;
  bool ViaConsumidor = false;
  Money vTroco;
  bool ImprimeQRCodeLateral = false;
  bool ImprimeLogoLateral = false;
  TDescricaoPagamentos DescricaoPagamentos = {icaTipo, icaBandeira};

  // The payment kind's name and a blank, the card brand and a blank, and "- Aut: " with the
  // authorisation code, each as DescricaoPagamentos asks; brand and authorisation only for a
  // card paid through an integrated terminal.
  virtual std::string ManterDescricaoPagamentos(const TpagCollectionItem& aPagto) const;
};

}  // namespace fiscal
