#pragma once
// The EFD ICMS/IPI feeder: reads one company's period from the database into the records of the
// EFD ICMS/IPI writer, one block per operation, in the writer's block order. Block 0 registers
// the participants, units and items the later blocks refer to, computes the inventory and finds
// the fixed assets. Every query binds its values; a period over a timestamp column takes the
// whole of its last day.

#include <QString>

#include <cstdint>
#include <string>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"
#include "fiscalfiles/sped/efd_icms_ipi.h"

namespace fiscalfiles {

// Where the feeders report their progress: the caller's message label and progress bar, and the
// pause that lets the caller's screen repaint. The defaults do nothing.
class ProgressoSPED {
 public:
  virtual ~ProgressoSPED() = default;
  virtual void Mensagem(const QString& /*texto*/) {}
  virtual void Maximo(int /*maximo*/) {}
  virtual void Posicao(int /*posicao*/) {}
  virtual void ProcessaMensagens() {}
};

// A setting or argument the file cannot be made with (a layout version the writer does not write,
// a profile, indicator or finality outside its codes, a company that is not a number, a period
// not within one month): stops before any record is made. The message names the value.
class EParametroSPED : public std::runtime_error {
 public:
  explicit EParametroSPED(const QString& mensagem);
  QString texto() const { return QString::fromUtf8(what()); }
};

// The feeders' codes: the number in decimal, left-filled with "0" to the width and never cut
// (participants 5, accounts 6, cost centres 3).
std::string CodigoComZeros(std::int64_t numero, int largura);

class TSPED_EFD {
 public:
  // CrieInstancia: reads through `conexao`, fills `sped`; `dialogs` shows the inventory's error.
  TSPED_EFD(app::Database& conexao, sped::TFiscalSPEDFiscal& sped, app::DialogService& dialogs);
  TSPED_EFD(const TSPED_EFD&) = delete;
  TSPED_EFD& operator=(const TSPED_EFD&) = delete;

  // The two work datasets the caller gives block 0, created empty in memory with the fields the
  // blocks use: inventory cd_produto, unidade, quantidade, valor, total; ICMS-ST per state UF,
  // CREDITO, DEBITO.
  static void CriaCdsInventario(app::ClientDataSet& cds);
  static void CriaCdsUFST(app::ClientDataSet& cds);

  // Block 0 of the period Datai..Dataf (one month) of company CodEmp: 0000 from CdsEmpresa and the
  // settings (pCOD_VER: layout version counted from 0, so 19 is "020"; pPERFIL 0-2 for A-C;
  // pINDICADOR 0 industrial, 1 others; pCOD_FIN 0 original, 1 substitute), 0005, 0100 from
  // CdsContabil, participants, units and items of the period; with ListaBlocosH the inventory at
  // pDataInventario into CdsInventario (goods for consumption only with pTipoProdBensConsumo);
  // with ListaBlocosG the fixed assets, the chart of accounts and the cost centres. Empties
  // CdsInventario and CdsUFST first. Throws EParametroSPED before any record for a setting or
  // argument out of range; database errors propagate (the writer is then partly filled); a failed
  // inventory row is shown and ends the block with app::EAbort.
  void DadosBloco_0(app::ClientDataSet& CdsInventario, app::ClientDataSet& CdsUFST,
                    app::ClientDataSet& CdsEmpresa, app::ClientDataSet& CdsContabil,
                    fiscal::DateTime Datai, fiscal::DateTime Dataf, const QString& CodEmp,
                    bool ListaBlocosG, bool ListaBlocosH, int pCOD_VER, int pPERFIL, int pINDICADOR,
                    int pCOD_FIN, bool pTipoProdBensConsumo, fiscal::DateTime pDataInventario);

  // The stock of a product at the end of `data`: `quantidade` (the stock now) plus what was sold
  // from the next day on, minus what was bought from the next day on; cancelled orders, purchases
  // and items left out.
  double EstoqueNaData(int produto, int empresa, double quantidade, fiscal::DateTime data);
  // Appends an inventory row (a negative quantity counts as 0; total = valor × quantidade) and
  // posts it. A failure shows "Erro ao gravar inventário. Verifique!" and throws app::EAbort.
  void GravaInventario(app::ClientDataSet& CdsInventario, int produto, double valor,
                       double quantidade, const QString& unidade);

  // Purchase documents take part (participants, units, items, block C entries).
  bool sNotasEntrada = false;
  // The period's ICMS totals: reset and summed by block C, read by block E.
  double sDebitos = 0;
  double sCreditos = 0;
  double sDebitosST = 0;
  double sCreditosST = 0;
  // Set by block 0: whether a fixed-asset record 0300 was made; read by block G.
  bool sControleBlocoG = false;
  // The caller's progress display (not owned); none when null.
  ProgressoSPED* sProgresso = nullptr;
  // For the caller; the feeder does not write them.
  QString sCNPJEmpresa;
  QString sUFEmpresa;

 private:
  class Consulta;
  void registraParticipantes(const QString& sql, const QString& prefixo, bool pulaModelo65,
                             const Consulta& periodo);
  void registraUnidade(const QString& unidade);
  void registraUnidades(const Consulta& periodo);
  void registraItens(const Consulta& periodo);
  void registraInventario(app::ClientDataSet& CdsInventario, int empresa, bool pTipoProdBensConsumo,
                          fiscal::DateTime pDataInventario);
  void registraBens(const Consulta& periodo, fiscal::DateTime Datai);
  ProgressoSPED& progresso();

  app::Database& conexao_;
  sped::TFiscalSPEDFiscal& sped_;
  app::DialogService& dialogs_;
};

}  // namespace fiscalfiles
