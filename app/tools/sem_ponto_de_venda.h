#pragma once
// The point of sale's settings of the command-line tools, which read no "ArqVerifica.ini": two
// decimals, the usual money mask, no cash register, and the operator named on the command line.
// The list of the program's files is made by `geraLista` when the tool sets it (none: no list,
// an empty digest), the first time a note asks for its digest, unless a digest was set before;
// the digest is kept for the notes that follow. A tool that makes no note reads no program file.

#include <QString>

#include <functional>
#include <optional>

#include "app/modules/paf_settings.h"

namespace app {

class SemPontoDeVenda final : public PafSettings {
 public:
  void reread() override {}
  int decimals() const override { return 2; }
  QString moneyMask() const override { return QStringLiteral("###,###,###,##0.00"); }
  QString cashRegister() const override { return {}; }
  int tefKind() const override { return 0; }
  QString ufAlternada() const override { return {}; }
  QString operatorName() const override { return operador_; }
  void setOperatorName(const QString& name) override { operador_ = name; }
  QString GeraMD5PAFECF() override { return geraLista ? geraLista() : QString(); }
  QString fileListDigest() const override {
    if (!md5_) md5_ = geraLista ? geraLista() : QString();
    return *md5_;
  }
  void setFileListDigest(const QString& digest) override { md5_ = digest; }
  void setPrinterName(const QString& /*name*/) override {}
  void setProgramIdentification(const QString& /*name*/, const QString& /*version*/) override {}
  void setCompanyName(const QString& /*name*/) override {}
  void setDadosImpressora(const DadosImpressoraPDV& /*dados*/) override {}
  void setDocumentDataSets(ClientDataSet* /*controleDoc*/,
                           ClientDataSet* /*dadosTecnicos*/) override {}

  std::function<QString()> geraLista;

 private:
  QString operador_;
  mutable std::optional<QString> md5_;
};

}  // namespace app
