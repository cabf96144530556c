#pragma once
// The fiscal-printer and fiscal-coupon operations of the point of sale's PAF-ECF object, as the
// main data module's coupon and managerial-report routines call them. The object lives in pos/,
// which implements this interface over the component module's fiscal printer; main.cpp hands it
// to the module. Each operation turns a printer failure into its own answer or message, as
// said; none of them raises unless said.

#include <QString>

#include "app/data/client_dataset.h"
#include "app/devices/fiscal_printer.h"

namespace app {

// The payment names programmed in the fiscal printer ("ArqVerifica.ini", section FORMAPAGTO).
struct FormasPagamentoECF {
  QString Dinheiro;
  QString Cheque;
  QString Cartao;
  QString NP;
  QString Carne;
  QString Boleto;
  QString Outros;
};

// The printer's counters captured by CapturaContadoresECF.
struct ContadoresECF {
  int COO = 0;
  int CCF = 0;
  int GNF = 0;
  int GRG = 0;
  int CDC = 0;
};

// One item sold on the coupon (ImprimeItemECF): unit, code, description, printer tax code, item
// kind ("F" fractional, "I" whole; not sent), discount kind ("D" or "A"), quantity, unit price
// and the discount or increase amount.
struct ItemECF {
  QString Unidade;
  QString EAN;
  QString Descricao;
  QString Aliquota;
  QString Tipo;
  QString TipoDescAcre;
  double Quantidade = 0;
  double Valor = 0;
  double Desconto = 0;
};

class PafCupomFiscal {
 public:
  virtual ~PafCupomFiscal() = default;

  virtual int indiceNFCe() const = 0;  // the managerial report of the simplified NFC-e
  // The managerial reports of the fuel station's pending fuellings, of the PAF-ECF parameters
  // and of the totaliser control ([GERAL] INDICE_ABASTEC, INDICE_PARAMETRO, INDICE_ENCERRANTE).
  virtual int indiceAbastecimentos() const = 0;
  virtual int indiceParametros() const = 0;
  virtual int indiceEncerrantes() const = 0;
  virtual int modeloECF() const = 0;  // the printer's model number (1 a non-fiscal printer)
  virtual FormasPagamentoECF formasPagamento() const = 0;
  virtual ContadoresECF contadores() const = 0;
  // 0 while the printer works, 1 after a failed activation, 2 after refused checks.
  virtual void setControleECFAtivo(int estado) = 0;

  // Configures and activates the printer; false after the message "Erro ao comunicar com ECF.
  // Verifique o ECF!".
  virtual bool AbrePortaSerial() = 0;
  // Deactivates the printer; its failure is raised.
  virtual void FechaPortaSerial() = 0;
  // Managerial report: opened with `Indice` (0 when not above 0), a line of text followed by CR
  // LF, closed and recorded ("RG" for 0, "CM" for 1). A failure shows "Erro ao comunicar com a
  // impressora!!!"; opening then answers false.
  virtual bool Abre_RelatorioGerencial(int Indice) = 0;
  virtual void ImprimeRelatorioGerencial(const QString& pTexto) = 0;
  virtual void FechaRelatorioGerencial(int pTipoDoc) = 0;
  // Refreshes the printer's serial number and grand total in "ArqVerifica.ini" (NF-e model and
  // an existing file only). Printer failures are raised.
  virtual void AtualizaINI(bool CapturaMD5Atual) = 0;

  // The PAF-ECF checks before a coupon; false with the reason in `Mensagem`.
  virtual bool VerificacoesPAFECF(QString& Mensagem) = 0;
  // The printer's state and serial number; printer failures are raised.
  virtual TEstadoECF EstadoECF() = 0;
  virtual QString NumSerieECF() = 0;
  // Opens a fiscal coupon (the consumer of gClienteCupom unless its CPF is "11111111111"); false
  // after "Erro ao abrir cupom fiscal. Verifique o ECF!".
  virtual bool AbreCupomFiscal() = 0;
  // Records the document just issued in the document-control table; false on any failure.
  virtual bool GravaDadosDocECF(const QString& pSigla, int pTipo) = 0;
  // Reads the printer's counters (`pTipo` 0) or zeroes them (any other); a failure shows "Erro
  // ao comunicar com o ECF!".
  virtual void CapturaContadoresECF(int pTipo) = 0;
  virtual bool ImprimeItemECF(const ItemECF& item) = 0;  // false on any failure, no message
  virtual bool CancelarItemCupom(const QString& pItem) = 0;
  // Closing a coupon: subtotal (`pVal` read as a number), each payment, the closing message.
  // Each answers false on a failure, every printer model alike.
  virtual bool IniciaFechamentoCupom(const QString& pTipo, const QString& pVal) = 0;
  virtual bool RegistraFormaPagtoCupom(const QString& pFormaPag, double pVal) = 0;
  virtual bool TerminaFechamentoCupom(const QString& pMensagem) = 0;
  // Cancels the open coupon, or the last one; false after "Erro ao comunicar com a impressora!".
  virtual bool CancelaCupomECF() = 0;
  // The printer's reason for the last refusal of a coupon operation that answers false
  // (AbreCupomFiscal, ImprimeItemECF, CancelarItemCupom and the closing steps); empty once the
  // next of them starts.
  virtual QString ultimaRecusaECF() const = 0;

  // The restaurant tables' and the cash reports' part: the managerial-report indexes of the
  // plain reports and of the table conference, the conference counter (CER), the open-tables
  // report over rows of mesas_abertas, and the printer's partial totalizers as the calling screen
  // set them (14 digits each).
  virtual int indiceGerencial() const = 0;
  virtual int indiceConferenciaMesa() const = 0;
  virtual void IncrementaContadorCER() = 0;
  virtual void MesasAbertas(ClientDataSet& pCdsMesas) = 0;
  virtual QString totalizadores() const = 0;
};

}  // namespace app
