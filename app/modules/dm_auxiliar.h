#pragma once
// The auxiliary data module: the stored signed XML of an NF-e (table NFE_XML), the Sintegra
// register rows of the stored procedures, the register-61 summaries and PAF-ECF movement ids,
// three in-memory lists of the fiscal-file and stock registers, and a free query for the other
// modules' one-off statements. Every value reaches the database as a bound parameter.

#include <QString>

#include <filesystem>
#include <memory>

#include "app/data/client_dataset.h"
#include "app/data/cursor.h"
#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"

namespace app {

class TPBMVidaLink;

class TDmAuxiliar {
 public:
  // DataModuleCreate: the three in-memory lists, created empty, and the pharmacy-benefit client
  // with its folders in `pastaPrograma`.
  TDmAuxiliar(Database& conexao, DialogService& dialogs,
              const std::filesystem::path& pastaPrograma = {});
  TDmAuxiliar(const TDmAuxiliar&) = delete;
  TDmAuxiliar& operator=(const TDmAuxiliar&) = delete;

  // The stored XML of the note whose access key is `chaveNFe` (row "NFe" + key) into CdsNFeXml.
  bool Dados_NFeXML(const QString& chaveNFe);
  // Deletes that row; a key without a row deletes nothing.
  void Exclui_NFeXML(const QString& chaveNFe);

  // Sintegra registers of the period and gIDEmpresa into CdsRegistros; errors pass on.
  bool AbreDadosRegistro50(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro51(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro53(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro60M(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro61(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro61R(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro70(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro71(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro74(fiscal::DateTime pDtInvent);
  // The period's rows of record 50 (per note) and 54 (per item), one at a time: walked once
  // forward, a month's rows are never held together. Errors pass on.
  std::unique_ptr<Cursor> PercorreRegistro50(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  std::unique_ptr<Cursor> PercorreRegistro54(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosRegistro60A(int cdReg60m);  // into CdsRegAuxiliar
  // Into CdsRegAuxiliar1; errors pass on (a file without these records is no file).
  bool AbreDadosRegistro60D(fiscal::DateTime dtaEmis);
  bool AbreDadosRegistro60I(fiscal::DateTime dtaEmis);
  bool AbreDadosRegistro60R(fiscal::DateTime pDatai, fiscal::DateTime pDataf,
                            const QString& pNumSerie);
  // Register-61 documents (with SERIE, VALOR the sum of their items' totals) and items (with
  // DATA_EMISSAO and SERIE) issued from the day of `pDatai` to the whole day of `pDataf`, by
  // date and number, into CdsGeral.
  bool AbreDadosReg61R4(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  bool AbreDadosReg61R5(fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  // The id of the PAF-ECF A2 row of the day, description and kind; 0 when there is none, and 0
  // after showing the message in an error box when the query fails.
  int RetornaIDA2Movimento(fiscal::DateTime pData, const QString& descricao, int tipo);

  SqlQuery QryGeral;
  DataSetProvider DspGeral;
  ClientDataSet CdsRegistros;
  ClientDataSet CdsRegAuxiliar;
  ClientDataSet CdsRegAuxiliar1;
  ClientDataSet CdsNFeXml;
  ClientDataSet CdsGeral;
  SqlQuery QryAux;
  ClientDataSet CdsRegAuxVP;         // Registro, Total: lines per register type
  ClientDataSet ControleLinhaBloco;  // BLOCO, QUANT: lines per block of a fiscal file
  ClientDataSet CdsListaEstoque;     // IDPRODUTO, DESCRICAO, UNIDADE: the stock register's list
  // The pharmacy-benefit client of the fuel-station and PAF-ECF routines, placed on this module.
  std::shared_ptr<TPBMVidaLink> PBMVidaLink1;

 private:
  bool abre(ClientDataSet& cds, const QString& sql);
  bool abreRegistros(const QString& procedure, fiscal::DateTime pDatai, fiscal::DateTime pDataf);
  std::unique_ptr<Cursor> percorreRegistros(const QString& procedure, fiscal::DateTime pDatai,
                                            fiscal::DateTime pDataf);
  void parametrosDoPeriodo(fiscal::DateTime pDatai, fiscal::DateTime pDataf);

  DialogService& dialogs_;
};

}  // namespace app
