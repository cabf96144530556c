#pragma once
// The point of sale's settings of the command-line tools, which read no "ArqVerifica.ini": two
// decimals, the usual money mask, no cash register, and the operator named on the command line.
// The list of the program's files is made by `geraLista` when the tool sets it, the first time a
// note asks for a digest (ResumoParaNota), unless a digest was set before; when it cannot be
// made, `listaVigente` answers the standing signed list's. A tool that sets neither makes no
// note; one that makes no note reads no program file.

#include <QString>

#include <functional>
#include <stdexcept>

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
  QString GeraMD5PAFECF() override {
    if (!geraLista) throw std::runtime_error("este comando não faz a lista dos arquivos.");
    return geraLista();
  }
  QString fileListDigest() const override { return md5_; }
  void setFileListDigest(const QString& digest) override { md5_ = digest; }
  QString standingFileListDigest() override {
    if (!listaVigente) throw std::runtime_error("este comando não lê a lista assinada.");
    return listaVigente();
  }
  void setPrinterName(const QString& /*name*/) override {}
  void setProgramIdentification(const QString& /*name*/, const QString& /*version*/) override {}
  void setCompanyName(const QString& /*name*/) override {}
  void setDadosImpressora(const DadosImpressoraPDV& /*dados*/) override {}
  void setDocumentDataSets(ClientDataSet* /*controleDoc*/,
                           ClientDataSet* /*dadosTecnicos*/) override {}

  std::function<QString()> geraLista;
  std::function<QString()> listaVigente;

 private:
  QString operador_;
  QString md5_;
};

}  // namespace app
