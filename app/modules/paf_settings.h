#pragma once
// What the main data module needs of the point of sale's PAF-ECF object. The object lives in
// pos/, which implements this interface; main.cpp hands it to the module, so app/ never
// includes pos/.

#include <QString>

#include <stdexcept>

#include "app/data/client_dataset.h"

namespace app {

// The identification of a terminal's fiscal printer, from its dados_pdv row
// (TDmTorvane::RetornaDadosImpressora).
struct DadosImpressoraPDV {
  QString LetraMFAds;  // the additional letter of the fiscal memory
  QString MarcaECF;
  QString ModeloECF;
  QString TipoECF;
  QString Serial;
  QString Versao;  // of the printer's basic software
  QString DataSB;  // its date "YYYYMMDD", eight blanks when unknown
  QString HoraSB;  // its time "HHMMSS", six blanks when the date is unknown
};

class PafSettings {
 public:
  virtual ~PafSettings() = default;

  // Reads the settings file ("ArqVerifica.ini") again.
  virtual void reread() = 0;
  virtual int decimals() const = 0;          // money decimals
  virtual QString moneyMask() const = 0;     // the money display mask; empty: none
  virtual QString cashRegister() const = 0;  // this point of sale's cash-register code
  virtual int tefKind() const = 0;
  virtual QString ufAlternada() const = 0;  // an alternate issuer state; empty: none
  virtual QString operatorName() const = 0;
  virtual void setOperatorName(const QString& name) = 0;
  // Writes and signs the list of the program's files ("ArqMD5.txt") and answers its digest;
  // failures are raised and leave no list.
  virtual QString GeraMD5PAFECF() = 0;
  virtual QString fileListDigest() const = 0;  // digest of the signed list of program files
  virtual void setFileListDigest(const QString& digest) = 0;
  // The digest of the signed list standing in the program folder once its signature is
  // verified, for the notes while the list cannot be made; raises saying why it is not taken.
  virtual QString standingFileListDigest() {
    throw std::runtime_error("não há lista assinada dos arquivos do programa.");
  }
  virtual void setPrinterName(const QString& name) = 0;
  // What the card-payment requests name: this program and its version, and the company.
  virtual void setProgramIdentification(const QString& name, const QString& version) = 0;
  virtual void setCompanyName(const QString& name) = 0;
  virtual void setDadosImpressora(const DadosImpressoraPDV& dados) = 0;
  // The module's datasets of fiscal documents and technical data, which the object reads.
  virtual void setDocumentDataSets(ClientDataSet* controleDoc, ClientDataSet* dadosTecnicos) = 0;
};

}  // namespace app
