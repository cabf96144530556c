#pragma once
// What the main data module needs of the point of sale's PAF-ECF object. The object lives in
// pos/, which implements this interface; main.cpp hands it to the module, so app/ never
// includes pos/.

#include <QString>

#include "app/data/client_dataset.h"

namespace app {

class PafSettings {
 public:
  virtual ~PafSettings() = default;

  // Reads the settings file ("ArqVerifica.ini") again.
  virtual void reread() = 0;
  virtual int decimals() const = 0;          // money decimals
  virtual QString moneyMask() const = 0;     // the money display mask; empty: none
  virtual QString cashRegister() const = 0;  // this point of sale's cash-register code
  virtual int tefKind() const = 0;
  virtual QString operatorName() const = 0;
  virtual void setOperatorName(const QString& name) = 0;
  virtual QString fileListDigest() const = 0;  // digest of the signed list of program files
  virtual void setFileListDigest(const QString& digest) = 0;
  virtual void setPrinterName(const QString& name) = 0;
  // The module's datasets of fiscal documents and technical data, which the object reads.
  virtual void setDocumentDataSets(ClientDataSet* controleDoc, ClientDataSet* dadosTecnicos) = 0;
};

}  // namespace app
