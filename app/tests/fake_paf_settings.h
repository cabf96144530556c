#pragma once
// The PAF-ECF settings as plain values the test sets, counting the re-reads.

#include <QString>

#include <stdexcept>

#include "app/modules/paf_settings.h"

namespace apptest {

class FakePafSettings final : public app::PafSettings {
 public:
  void reread() override { ++rereads; }
  int decimals() const override { return decimais; }
  QString moneyMask() const override { return mascara; }
  QString cashRegister() const override { return caixa; }
  int tefKind() const override { return tipoTef; }
  QString ufAlternada() const override { return uf; }
  QString operatorName() const override { return operador; }
  void setOperatorName(const QString& name) override { operador = name; }
  // The digest the test set as the list's, or its failure.
  QString GeraMD5PAFECF() override {
    if (!falhaMD5.isEmpty()) throw std::runtime_error(falhaMD5.toStdString());
    return md5Gerado;
  }
  QString fileListDigest() const override { return md5; }
  void setFileListDigest(const QString& digest) override { md5 = digest; }
  void setPrinterName(const QString& name) override { impressora = name; }
  void setProgramIdentification(const QString& name, const QString& version) override {
    programa = name;
    versao = version;
  }
  void setCompanyName(const QString& name) override { empresa = name; }
  void setDadosImpressora(const app::DadosImpressoraPDV& dados) override { impressoraPDV = dados; }
  void setDocumentDataSets(app::ClientDataSet* controle, app::ClientDataSet* tecnicos) override {
    controleDoc = controle;
    dadosTecnicos = tecnicos;
  }

  int rereads = 0;
  int decimais = 2;
  QString mascara = QStringLiteral("###,###,###,##0.00");
  QString caixa;
  int tipoTef = 0;
  QString uf;
  QString operador;
  QString md5;
  // What a made list's digest is: a note takes it when no digest was set before.
  QString md5Gerado = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
  QString falhaMD5;  // not empty: GeraMD5PAFECF raises it
  app::DadosImpressoraPDV impressoraPDV;
  QString impressora;
  QString programa;
  QString versao;
  QString empresa;
  app::ClientDataSet* controleDoc = nullptr;
  app::ClientDataSet* dadosTecnicos = nullptr;
};

}  // namespace apptest
