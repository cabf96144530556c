#pragma once
// The point of sale's settings of the command-line tools, which read no "ArqVerifica.ini": two
// decimals, the usual money mask, no cash register, and the operator named on the command line.

#include <QString>

#include "app/modules/paf_settings.h"

namespace app {

class SemPontoDeVenda final : public PafSettings {
 public:
  void reread() override {}
  int decimals() const override { return 2; }
  QString moneyMask() const override { return QStringLiteral("###,###,###,##0.00"); }
  QString cashRegister() const override { return {}; }
  int tefKind() const override { return 0; }
  QString operatorName() const override { return operador_; }
  void setOperatorName(const QString& name) override { operador_ = name; }
  QString fileListDigest() const override { return {}; }
  void setFileListDigest(const QString& /*digest*/) override {}
  void setPrinterName(const QString& /*name*/) override {}
  void setDocumentDataSets(ClientDataSet* /*controleDoc*/,
                           ClientDataSet* /*dadosTecnicos*/) override {}

 private:
  QString operador_;
};

}  // namespace app
