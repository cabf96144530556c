#pragma once
// The fiscal printer (ECF) as the program's handlers and the point-of-sale routines see it: its
// settings and serial line, its state, clock, counters and totals, and every command the
// point-of-sale routines give it (coupons, non-fiscal vouchers, managerial reports, readings,
// programming and the fiscal-memory files). Every command raises EFiscalECF (fiscal_ecf.h) when
// the printer refuses it or does not answer.

#include <string>
#include <vector>

#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// What the printer is doing, as it reports it.
enum TEstadoECF {
  estNaoInicializada,
  estDesconhecido,
  estLivre,      // free: a document may start
  estVenda,      // a coupon is open and takes items
  estPagamento,  // a coupon is subtotalled and takes payments
  estRelatorio,  // a managerial report or a bound voucher is open
  estBloqueada,
  estRequerZ,  // the movement of an earlier day waits for its Reducao Z
  estRequerX,  // the day's movement is not open (an X reading opens it)
  estNaoFiscal
};

// Where the printer's last fiscal coupon stands, as its detail memory shows it.
enum TSituacaoCupomECF {
  scNenhum,     // no coupon since the memory began
  scAberto,     // open: it takes items or payments
  scFechado,    // closed and paid
  scCancelado,  // cancelled, while open or after its closing
};

// The printer's last fiscal coupon: its COO (0 when none) and where it stands.
struct TUltimoCupomECF {
  int COO = 0;
  TSituacaoCupomECF Situacao = scNenhum;
};

// The serial line of the printer.
struct TFiscalECFDevice {
  int Baud = 9600;
  int Data = 8;
  int Parity = 0;
  int Stop = 0;
  int HandShake = 0;
  bool HardFlow = false;
  bool SoftFlow = false;
};

// One totalizer programmed in the printer: its index ("01"), rate in percent, kind ("T" ICMS,
// "S" ISS) and what was sold under it since the last Reducao Z.
struct TAliquotaECF {
  std::string Indice;
  double Aliquota = 0;
  std::string Tipo;
  double Total = 0;
};

// A payment method or a non-fiscal voucher ("SANGRIA", "SUPRIMENTO") as the printer lists it,
// with what it totalled under it since the last Reducao Z.
struct TTotalECF {
  std::string Descricao;
  double Total = 0;
};

// A non-taxed totalizer of the printer ("F1" substitution, "I1" exemption, "N1" non-incidence)
// and its total since the last Reducao Z.
struct TTotalizadorECF {
  std::string Indice;
  std::string Descricao;
  double Total = 0;
};

// What the printer charges for an item it sells: the quantity times the unit price rounded to the
// cent (halves away from zero), less the discount, or plus the surcharge when
// `DescontoAcrescimo` is "A", also to the cent. A coupon's total is the sum over the items not
// cancelled, and its payments must reach it.
inline fiscal::Money TotalItemECF(double Qtd, double ValorUnitario, double ValorDescontoAcrescimo,
                                  const std::string& DescontoAcrescimo) {
  const fiscal::Money bruto = fiscal::Money::fromDouble(ValorUnitario).times(Qtd).rounded(2);
  const fiscal::Money ajuste = fiscal::Money::fromDouble(ValorDescontoAcrescimo).rounded(2);
  return DescontoAcrescimo == "A" ? bruto + ajuste : bruto - ajuste;
}

// The printer's clock alone: what the after-document handlers read.
class FiscalPrinterClock {
 public:
  virtual ~FiscalPrinterClock() = default;
  // The printer's clock: one request to the printer. Throws when the printer does not answer.
  virtual fiscal::DateTime DataHora() = 0;
};

class FiscalPrinter : public FiscalPrinterClock {
 public:
  // The port and the serial line, taken at the next activation.
  std::string Porta;
  TFiscalECFDevice Device;

  // Settings given to the printer (each one a command).
  virtual const std::string& Operador() const = 0;
  virtual void SetOperador(const std::string& operador) = 0;
  virtual int Modelo() const = 0;  // 0 none, 1 a non-fiscal printer, 2 and up the fiscal models
  virtual void SetModelo(int modelo) = 0;

  virtual void Ativar() = 0;  // opens the port; the printer answers from then on
  virtual void Desativar() = 0;
  virtual bool Ativo() const = 0;

  // Readings.
  virtual TEstadoECF Estado() = 0;
  virtual fiscal::DateTime DataMovimento() = 0;  // the day of the open movement (day only)
  virtual std::string NumSerie() = 0;
  virtual double GrandeTotal() = 0;
  virtual double VendaBruta() = 0;  // the gross sale of the movement
  // Counters as digits, zero-filled (COO, CCF, GNF, GRG six; CDC, CRZ, CRO four).
  virtual std::string NumCupom() = 0;  // COO
  virtual std::string NumCCF() = 0;
  virtual std::string NumGNF() = 0;
  virtual std::string NumGRG() = 0;
  virtual std::string NumCDC() = 0;
  virtual std::string NumCRZ() = 0;
  virtual std::string NumCRO() = 0;
  // The last fiscal coupon of the detail memory, whatever documents came after it.
  virtual TUltimoCupomECF UltimoCupom() = 0;
  virtual bool GavetaAberta() = 0;
  virtual void AbreGaveta() = 0;
  // Reads the programmed totalizers and their totals into Aliquotas().
  virtual void LerTotaisAliquota() = 0;
  virtual std::vector<TAliquotaECF> Aliquotas() const = 0;
  // Reads the totals of the payment methods (the programmed ones first, in the printer's order)
  // and of the non-fiscal vouchers into FormasPagamento() and ComprovantesNaoFiscais(), and of
  // the non-taxed totalizers (substitution, exemption, non-incidence) into
  // TotalizadoresNaoTributados().
  virtual void LerTotaisFormaPagamento() = 0;
  virtual std::vector<TTotalECF> FormasPagamento() const = 0;
  virtual void LerTotaisComprovanteNaoFiscal() = 0;
  virtual std::vector<TTotalECF> ComprovantesNaoFiscais() const = 0;
  virtual void LerTotaisTotalizadoresNaoTributados() = 0;
  virtual std::vector<TTotalizadorECF> TotalizadoresNaoTributados() const = 0;
  // The last Reducao Z as INI text, values with ".": [ECF] NumCRZ, NumCRO, NumCOO,
  // DataMovimento (dd/mm/yyyy), DataHoraEmissao (dd/mm/yyyy hh:nn:ss); [Totalizadores]
  // VendaBruta, GrandeTotal and TotalDescontos, TotalAcrescimos, TotalCancelamentos each also
  // with ISSQN and OPNF; [OutrasICMS] TotalSubstituicaoTributaria, TotalNaoTributado,
  // TotalIsencao; [NaoFiscais] one key per non-fiscal receipt ("01_Sangria"); [Aliquotas] one
  // key per rate totalizer, its index, kind and rate in four digits ("01T1800"). Every value 0
  // before the first Reducao Z.
  virtual std::string DadosUltimaReducaoZ() = 0;

  // The fiscal coupon. `TipoDescontoAcrescimo` "$" an amount, "%" a percentage;
  // `DescontoAcrescimo` "D" a discount, "A" a surcharge.
  virtual void AbreCupom(const std::string& CPF_CNPJ, const std::string& Nome,
                         const std::string& Endereco) = 0;
  virtual void VendeItem(const std::string& Codigo, const std::string& Descricao,
                         const std::string& AliquotaICMS, double Qtd, double ValorUnitario,
                         double ValorDescontoAcrescimo, const std::string& Unidade,
                         const std::string& TipoDescontoAcrescimo,
                         const std::string& DescontoAcrescimo, int CodDepartamento) = 0;
  virtual void CancelaItemVendido(int NumItem) = 0;
  // A negative value is a discount on the subtotal, a positive one a surcharge.
  virtual void SubtotalizaCupom(double DescontoAcrescimo, const std::string& MensagemRodape) = 0;
  virtual void EfetuaPagamento(const std::string& CodFormaPagto, double Valor,
                               const std::string& Observacao, bool ImprimeVinculado,
                               int CodMeioPagamento) = 0;
  virtual void FechaCupom(const std::string& Observacao, int IndiceBMP) = 0;
  // Cancels the open coupon, or the last coupon when none is open (`NumCOOCancelar` 0).
  virtual void CancelaCupom(int NumCOOCancelar) = 0;

  // Non-fiscal vouchers: cash withdrawal and supply, the voucher bound to a coupon's payment.
  virtual void Sangria(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
                       const std::string& DescricaoFPG, int IndiceBMP) = 0;
  virtual void Suprimento(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
                          const std::string& DescricaoFPG, int IndiceBMP) = 0;
  virtual void AbreCupomVinculado(const std::string& COO, const std::string& CodFormaPagto,
                                  double Valor) = 0;
  virtual void LinhaCupomVinculado(const std::string& Linha) = 0;
  virtual void CancelaNaoFiscal() = 0;

  // Managerial reports; FechaRelatorio closes a managerial report or a bound voucher alike.
  virtual void AbreRelatorioGerencial(int Indice) = 0;
  virtual void LinhaRelatorioGerencial(const std::string& Linha, int IndiceBMP) = 0;
  virtual void FechaRelatorio() = 0;

  // Readings and the end of the day. A zero `DataHora` lets the printer take its own clock.
  virtual void LeituraX() = 0;
  virtual void LeituraXSerial(const std::string& NomeArquivo) = 0;  // the reading into a file
  virtual void ReducaoZ(fiscal::DateTime DataHora) = 0;

  // Programming.
  virtual void ProgramaAliquota(double Aliquota, const std::string& Tipo,
                                const std::string& Posicao) = 0;
  virtual void ProgramaFormaPagamento(const std::string& Descricao, bool PermiteVinculado,
                                      const std::string& Posicao) = 0;
  virtual void ProgramaRelatoriosGerenciais(const std::string& Descricao,
                                            const std::string& Posicao) = 0;

  // The fiscal memory: printed, or written to a file, by Reducao Z numbers or by dates.
  virtual void LeituraMemoriaFiscal(int ReducaoInicial, int ReducaoFinal, bool Simplificada) = 0;
  virtual void LeituraMemoriaFiscal(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                    bool Simplificada) = 0;
  virtual void LeituraMemoriaFiscalSerial(int ReducaoInicial, int ReducaoFinal,
                                          const std::string& NomeArquivo, bool Simplificada) = 0;
  virtual void LeituraMemoriaFiscalSerial(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                          const std::string& NomeArquivo, bool Simplificada) = 0;
  // The mirror of the detail memory and its file in the layout of Ato COTEPE/ICMS 17/04, by COO
  // range or by dates; the binary files of the fiscal memory and of the detail memory.
  virtual void PafMF_MFD_Espelho(int COOInicial, int COOFinal, const std::string& Arquivo) = 0;
  virtual void PafMF_MFD_Espelho(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                 const std::string& Arquivo) = 0;
  virtual void PafMF_MFD_Cotepe1704(int COOInicial, int COOFinal, const std::string& Arquivo) = 0;
  virtual void PafMF_MFD_Cotepe1704(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                    const std::string& Arquivo) = 0;
  virtual void PafMF_ArqMF_Binario(const std::string& Arquivo, bool Assinar) = 0;
  virtual void PafMF_ArqMFD_Binario(const std::string& Arquivo, fiscal::DateTime DataInicial,
                                    fiscal::DateTime DataFinal, bool Assinar) = 0;
};

}  // namespace app
