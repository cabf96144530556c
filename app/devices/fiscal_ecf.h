#pragma once
// The fiscal-printer component (FiscalECF1 of the component module) as a stand-in: no printer is
// attached to this machine, so the component keeps the printer's state (free, in a sale, paying,
// in a managerial report), its counters and grand total, answers its clock from the program's
// clock, and records every command it is given, in order, in its command log. Commands that a
// printer refuses in its state, or when the component is not active, raise EFiscalECF as the
// printer would; a test can make the next call of a command fail.
//
// Texts sent to the printer (report lines, the coupon's observation) are Windows-1252 bytes, as a
// printer takes them; the log shows them as UTF-8 with CR and LF written "\r" and "\n".

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/devices/fiscal_printer.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// A command the printer refused or could not carry out.
class EFiscalECF : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

class TFiscalECF final : public FiscalPrinter {
 public:
  // `clock` is the printer's clock; not owned.
  explicit TFiscalECF(const fiscal::Clock& clock) : clock_(clock) {}

  // Settings, kept as given.
  std::string Porta;
  bool ReTentar = true;
  bool DescricaoGrande = false;
  std::string MsgAguarde;
  std::string MsgTrabalhando;
  std::string MsgRelatorio;
  std::string MsgPausaRelatorio;
  int PaginaDeCodigo = 0;
  int DecimaisPreco = 3;
  std::string ArqLOG;
  std::string MemoParams;                            // the receipt layout (INI text)
  std::string NumeroSerie = "EMISSOR0000000000001";  // the serial number the printer reports
  TFiscalECFDevice Device;

  // Logged setters.
  const std::string& Operador() const { return operador_; }
  void SetOperador(const std::string& operador);
  int Modelo() const { return modelo_; }
  void SetModelo(int modelo);

  void Ativar();
  void Desativar();
  bool Ativo() const { return ativo_; }

  TEstadoECF Estado();
  fiscal::DateTime DataHora() override;
  std::string NumSerie();
  double GrandeTotal();
  // Counters as the printer answers them: digits, zero-filled (six; CRO and CRZ four).
  std::string NumCupom();  // COO
  std::string NumCCF();
  std::string NumGNF();
  std::string NumGRG();
  std::string NumCDC();
  std::string NumCRZ();
  std::string NumCRO();

  void AbreRelatorioGerencial(int Indice);
  void LinhaRelatorioGerencial(const std::string& Linha, int IndiceBMP);
  // Closes a managerial report or a bound voucher.
  void FechaRelatorio();

  void AbreCupom(const std::string& CPF_CNPJ, const std::string& Nome, const std::string& Endereco);
  // `TipoDescontoAcrescimo` "$" an amount, "%" a percentage; `DescontoAcrescimo` "D" or "A".
  void VendeItem(const std::string& Codigo, const std::string& Descricao,
                 const std::string& AliquotaICMS, double Qtd, double ValorUnitario,
                 double ValorDescontoAcrescimo, const std::string& Unidade,
                 const std::string& TipoDescontoAcrescimo, const std::string& DescontoAcrescimo,
                 int CodDepartamento);
  void CancelaItemVendido(int NumItem);
  // A negative value is a discount on the subtotal, a positive one an increase.
  void SubtotalizaCupom(double DescontoAcrescimo, const std::string& MensagemRodape);
  void EfetuaPagamento(const std::string& CodFormaPagto, double Valor,
                       const std::string& Observacao, bool ImprimeVinculado, int CodMeioPagamento);
  void FechaCupom(const std::string& Observacao, int IndiceBMP);

  // After-document events (the component module binds its handlers).
  std::function<void(const std::string& CPF_CNPJ, const std::string& Nome,
                     const std::string& Endereco)>
      OnDepoisAbreCupom;
  std::function<void(int Indice)> OnDepoisAbreRelatorioGerencial;
  std::function<void()> OnDepoisFechaRelatorio;
  std::function<void(const std::string& Observacao, int IndiceBMP)> OnDepoisFechaCupom;

  // Every command given, one a line ("AbreRelatorioGerencial(5)"), refused ones included.
  const std::vector<std::string>& Comandos() const { return comandos_; }
  void LimpaComandos() { comandos_.clear(); }
  // The next call of `comando` (its name, "AbreCupom") raises EFiscalECF with `mensagem`.
  void FalharNaProxima(const std::string& comando, const std::string& mensagem);

 private:
  struct Item {
    fiscal::Money total;
    bool cancelado = false;
  };

  // Logs the command and raises a failure scripted for it.
  void comando(const std::string& nome, const std::string& argumentos = {});
  void exigeAtivo() const;
  void exigeEstado(TEstadoECF esperado, const char* operacao) const;
  void novoDocumento();

  const fiscal::Clock& clock_;
  std::string operador_;
  int modelo_ = 0;
  bool ativo_ = false;
  TEstadoECF estado_ = estLivre;
  int coo_ = 0, ccf_ = 0, gnf_ = 0, grg_ = 0, cdc_ = 0, crz_ = 0, cro_ = 1;
  fiscal::Money grandeTotal_;
  std::vector<Item> itens_;
  fiscal::Money subtotal_;
  fiscal::Money pago_;
  std::vector<std::string> comandos_;
  std::map<std::string, std::string> falhas_;
};

// A text as the command log shows it: in double quotes, CR and LF as "\r" and "\n".
std::string TextoDoComando(const std::string& texto);

}  // namespace app
