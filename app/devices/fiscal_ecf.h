#pragma once
// The fiscal-printer component (FiscalECF1 of the component module) as a stand-in: no printer is
// attached to this machine, so the component keeps the printer's state (free, in a sale, paying,
// in a report, waiting for the X reading that opens the day or for the Reducao Z of an earlier
// day), its counters, totals, programmed totalizers, last Reducao Z and clock, and records every
// command it is given. Commands that a printer refuses in its state, or when the component is
// not active, raise EFiscalECF as the printer would; a test can make the n-th call of a command
// fail before it acts, or act and then lose its reply (the printer's memory changed, the caller
// told of a failure).
//
// Counters move as a printer's do: COO for every document, CCF for each coupon, GNF for every
// non-fiscal document (reports, readings, vouchers), GRG for each managerial report, CDC for each
// bound voucher, CRZ for each Reducao Z. The first document of a day opens its movement; a
// movement of an earlier day makes the printer ask for its Reducao Z, after which the next day
// waits for an X reading. The clock is the program's clock plus a difference kept in the state.
//
// Two logs: Comandos(), one "Nome(argumentos)" line per command (texts quoted, numbers short),
// and Registro(), also appended to the log file when one is set, one "Nome|arg|arg" line per
// command (numbers with "." and their decimals: quantities 3, unit prices DecimaisPreco, other
// values 2; CR, LF, "|" and "\" escaped with "\"). A refused command ends with " -> " and the
// printer's message in both. Texts sent as 8-bit text (report and voucher lines, the coupon's
// observation) are Windows-1252 bytes, shown as UTF-8.
//
// With a state file (UsarArquivoEstado) the printer's state lives in that INI file: read when
// set (no file: a new printer) and written after every command that changes it, so that each run
// of a command-line tool meets the printer where the last one left it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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

class TFiscalECF final : public FiscalPrinter {
 public:
  // `clock` is the program's clock, from which the printer's runs; not owned.
  explicit TFiscalECF(const fiscal::Clock& clock) : clock_(clock) {}

  // Settings, kept as given.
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

  // Reads the printer's state from `arquivo` (a missing file is a new printer) and writes it
  // there after every command that changes it. Throws EFiscalECF for a file it cannot read.
  void UsarArquivoEstado(const std::filesystem::path& arquivo);
  // Appends each Registro() line to `arquivo` from now on.
  void UsarArquivoLog(const std::filesystem::path& arquivo) { arquivoLog_ = arquivo; }

  const std::string& Operador() const override { return operador_; }
  void SetOperador(const std::string& operador) override;
  int Modelo() const override { return modelo_; }
  void SetModelo(int modelo) override;

  void Ativar() override;
  void Desativar() override;
  bool Ativo() const override { return ativo_; }

  TEstadoECF Estado() override;
  fiscal::DateTime DataHora() override;
  fiscal::DateTime DataMovimento() override;
  std::string NumSerie() override;
  double GrandeTotal() override;
  double VendaBruta() override;
  std::string NumCupom() override;
  std::string NumCCF() override;
  std::string NumGNF() override;
  std::string NumGRG() override;
  std::string NumCDC() override;
  std::string NumCRZ() override;
  std::string NumCRO() override;
  TUltimoCupomECF UltimoCupom() override;
  bool GavetaAberta() override;
  void AbreGaveta() override;
  void LerTotaisAliquota() override;
  std::vector<TAliquotaECF> Aliquotas() const override { return aliquotas_; }
  // The programmed payment forms, then any other named in a payment, each with the payments of
  // the closed coupons since the last Reducao Z (the change taken from the payment that made it).
  void LerTotaisFormaPagamento() override;
  std::vector<TTotalECF> FormasPagamento() const override { return formasLidas_; }
  // "SANGRIA" and "SUPRIMENTO", then any other voucher description used, with their totals.
  void LerTotaisComprovanteNaoFiscal() override;
  std::vector<TTotalECF> ComprovantesNaoFiscais() const override { return comprovantesLidos_; }
  void LerTotaisTotalizadoresNaoTributados() override;
  std::vector<TTotalizadorECF> TotalizadoresNaoTributados() const override;
  std::string DadosUltimaReducaoZ() override;
  // The text DadosUltimaReducaoZ answers from now on, in place of the one the printer keeps,
  // until the next Reducao Z; empty goes back to the printer's own.
  void DefinirDadosUltimaReducaoZ(std::string texto) { ultimaZRoteiro_ = std::move(texto); }

  void AbreCupom(const std::string& CPF_CNPJ, const std::string& Nome,
                 const std::string& Endereco) override;
  void VendeItem(const std::string& Codigo, const std::string& Descricao,
                 const std::string& AliquotaICMS, double Qtd, double ValorUnitario,
                 double ValorDescontoAcrescimo, const std::string& Unidade,
                 const std::string& TipoDescontoAcrescimo, const std::string& DescontoAcrescimo,
                 int CodDepartamento) override;
  void CancelaItemVendido(int NumItem) override;
  void SubtotalizaCupom(double DescontoAcrescimo, const std::string& MensagemRodape) override;
  void EfetuaPagamento(const std::string& CodFormaPagto, double Valor,
                       const std::string& Observacao, bool ImprimeVinculado,
                       int CodMeioPagamento) override;
  void FechaCupom(const std::string& Observacao, int IndiceBMP) override;
  void CancelaCupom(int NumCOOCancelar) override;

  void Sangria(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
               const std::string& DescricaoFPG, int IndiceBMP) override;
  void Suprimento(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
                  const std::string& DescricaoFPG, int IndiceBMP) override;
  void AbreCupomVinculado(const std::string& COO, const std::string& CodFormaPagto,
                          double Valor) override;
  void LinhaCupomVinculado(const std::string& Linha) override;
  void CancelaNaoFiscal() override;

  void AbreRelatorioGerencial(int Indice) override;
  void LinhaRelatorioGerencial(const std::string& Linha, int IndiceBMP) override;
  void FechaRelatorio() override;

  void LeituraX() override;
  void LeituraXSerial(const std::string& NomeArquivo) override;
  void ReducaoZ(fiscal::DateTime DataHora) override;

  void ProgramaAliquota(double Aliquota, const std::string& Tipo,
                        const std::string& Posicao) override;
  void ProgramaFormaPagamento(const std::string& Descricao, bool PermiteVinculado,
                              const std::string& Posicao) override;
  void ProgramaRelatoriosGerenciais(const std::string& Descricao,
                                    const std::string& Posicao) override;

  void LeituraMemoriaFiscal(int ReducaoInicial, int ReducaoFinal, bool Simplificada) override;
  void LeituraMemoriaFiscal(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                            bool Simplificada) override;
  void LeituraMemoriaFiscalSerial(int ReducaoInicial, int ReducaoFinal,
                                  const std::string& NomeArquivo, bool Simplificada) override;
  void LeituraMemoriaFiscalSerial(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                  const std::string& NomeArquivo, bool Simplificada) override;
  void PafMF_MFD_Espelho(int COOInicial, int COOFinal, const std::string& Arquivo) override;
  void PafMF_MFD_Espelho(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                         const std::string& Arquivo) override;
  void PafMF_MFD_Cotepe1704(int COOInicial, int COOFinal, const std::string& Arquivo) override;
  void PafMF_MFD_Cotepe1704(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                            const std::string& Arquivo) override;
  void PafMF_ArqMF_Binario(const std::string& Arquivo, bool Assinar) override;
  void PafMF_ArqMFD_Binario(const std::string& Arquivo, fiscal::DateTime DataInicial,
                            fiscal::DateTime DataFinal, bool Assinar) override;

  // After-document events (the component module binds its handlers).
  std::function<void(const std::string& CPF_CNPJ, const std::string& Nome,
                     const std::string& Endereco)>
      OnDepoisAbreCupom;
  std::function<void(int Indice)> OnDepoisAbreRelatorioGerencial;
  std::function<void()> OnDepoisFechaRelatorio;
  std::function<void(const std::string& Observacao, int IndiceBMP)> OnDepoisFechaCupom;
  std::function<void()> OnDepoisLeituraX;
  std::function<void()> OnDepoisReducaoZ;
  std::function<void(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
                     const std::string& DescricaoFPG)>
      OnDepoisSangria;
  std::function<void(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
                     const std::string& DescricaoFPG)>
      OnDepoisSuprimento;

  // Every command given, one a line ("AbreRelatorioGerencial(5)"), refused ones included.
  const std::vector<std::string>& Comandos() const { return comandos_; }
  // The same commands, one "AbreRelatorioGerencial|5" line each.
  const std::vector<std::string>& Registro() const { return registro_; }
  void LimpaComandos() {
    comandos_.clear();
    registro_.clear();
  }
  // The next call of `comando` (its name, "AbreCupom") raises EFiscalECF with `mensagem`.
  void FalharNaProxima(const std::string& comando, const std::string& mensagem) {
    FalharNaChamada(comando, 1, mensagem);
  }
  // The `n`-th call of `comando` from now on (1 the next one) raises EFiscalECF with `mensagem`.
  void FalharNaChamada(const std::string& comando, int n, const std::string& mensagem);
  // The `n`-th call of `comando` from now on carries out the command, the printer's memory and
  // state file written, and then raises EFiscalECF with `mensagem`, as a reply lost on the line
  // would. Only commands that change the printer take it (std::invalid_argument for another: a
  // reading whose reply is lost is a failure, FalharNaChamada).
  void PerderRespostaNaChamada(const std::string& comando, int n, const std::string& mensagem);

  // The printer's clock runs `segundos` ahead of the program's (behind when negative).
  void SetDiferencaRelogio(std::int64_t segundos);

 private:
  struct Item {
    fiscal::Money total;
    bool cancelado = false;
    std::string indiceAliquota;  // the programmed totalizer it was sold under; empty: none
    std::string naoTributado;    // "F", "I" or "N" when sold under a non-taxed totalizer
  };
  // What the movement adds up beside the rate totalizers and the gross sale.
  struct TotaisMovimento {
    fiscal::Money sangria, suprimento, descontos, acrescimos, cancelamentos;
    fiscal::Money cancelamentosOPNF;                    // cancelled non-fiscal vouchers
    fiscal::Money substituicao, isencao, naoTributado;  // F, I, N
  };
  struct FormaPagamentoECF {
    std::string Descricao;
    bool PermiteVinculado = false;
  };
  struct Total {
    std::string descricao;
    fiscal::Money valor;
  };
  struct UltimaReducaoZ {
    int crz = 0, cro = 0, coo = 0;
    fiscal::DateTime dataMovimento;
    fiscal::DateTime dataHoraEmissao;
    fiscal::Money vendaBruta, grandeTotal;
    TotaisMovimento totais;
    std::vector<std::pair<std::string, fiscal::Money>> aliquotas;  // "01T1800" and its total
  };
  fiscal::Money& totalNaoTributado(const std::string& letra);

  // Logs the command in both forms and raises a failure scripted for it.
  void comando(const std::string& nome, const std::string& argumentos = {},
               const std::vector<std::string>& registro = {});
  void exigeAtivo() const;
  TEstadoECF estadoAtual() const;
  void exigeEstado(TEstadoECF esperado, const char* operacao) const;
  void exigeLivreParaDocumento(const char* operacao) const;
  void abreMovimento();
  void naoFiscal();  // a non-fiscal document: COO and GNF
  fiscal::DateTime agora() const;
  void escreveArquivoMemoria(const std::string& arquivo);
  // The range of a fiscal-memory command (reductions, COOs or days): its text in the command's
  // line, its fields in the log and whether it holds.
  struct IntervaloMemoria {
    std::string texto;
    std::vector<std::string> campos;
    bool valido = false;
  };
  static IntervaloMemoria intervalo(int inicio, int fim);
  static IntervaloMemoria intervalo(fiscal::DateTime inicio, fiscal::DateTime fim);
  // A reading of the fiscal memory printed as a non-fiscal document.
  void leituraMemoria(const IntervaloMemoria& faixa, bool simplificada);
  // A fiscal-memory command written to `arquivo`; `simplificada` when the command takes it.
  void arquivoDaMemoria(const char* nome, const IntervaloMemoria& faixa, const std::string& arquivo,
                        std::optional<bool> simplificada);
  static void soma(std::vector<Total>& totais, const std::string& descricao, fiscal::Money valor);
  void comprovante(const std::string& descricao, double valor);
  void carrega();
  // Writes the state file when there is one; then raises the reply lost of the command under way.
  void salva() const;
  void gravaEstado() const;

  const fiscal::Clock& clock_;
  std::string operador_;
  int modelo_ = 0;
  bool ativo_ = false;
  TEstadoECF estado_ = estLivre;
  int coo_ = 0, ccf_ = 0, gnf_ = 0, grg_ = 0, cdc_ = 0, crz_ = 0, cro_ = 1;
  fiscal::Money grandeTotal_;
  fiscal::Money vendaBruta_;
  fiscal::DateTime dataMovimento_;  // empty: no movement open
  std::int64_t diferencaRelogio_ = 0;
  bool gaveta_ = false;
  std::vector<TAliquotaECF> aliquotas_;
  std::vector<FormaPagamentoECF> formas_;
  std::vector<std::string> relatorios_;
  std::vector<Item> itens_;
  fiscal::Money subtotal_;
  fiscal::Money pago_;
  int cooUltimoCupom_ = 0;  // 0: no coupon to cancel
  TUltimoCupomECF ultimoCupom_;
  bool ultimoNaoFiscal_ = false;   // the last document is a cash voucher (CancelaNaoFiscal)
  bool ultimoFoiSangria_ = false;  // that voucher: a withdrawal, else a supply
  fiscal::Money ultimoNaoFiscalValor_;
  TotaisMovimento totais_;
  UltimaReducaoZ ultimaZ_;
  std::string ultimaZRoteiro_;
  std::vector<Total> totaisFormas_;        // since the last Reducao Z
  std::vector<Total> totaisComprovantes_;  // since the last Reducao Z
  std::vector<Total> pagamentosCupom_;     // the open coupon's payments
  std::vector<Total> pagamentosUltimo_;    // the last closed coupon's, undone by its cancellation
  std::vector<TTotalECF> formasLidas_;
  std::vector<TTotalECF> comprovantesLidos_;

  std::vector<std::string> comandos_;
  std::vector<std::string> registro_;
  std::map<std::string, int> chamadas_;
  struct Falha {
    int chamada = 0;
    std::string mensagem;
    bool depoisDeAgir = false;  // the command acts, then its reply is lost
  };
  std::multimap<std::string, Falha> falhas_;
  // Raised by the command under way once it has written the printer's state.
  mutable std::string respostaPerdida_;
  std::filesystem::path arquivoEstado_;
  std::filesystem::path arquivoLog_;
};

// A text as the command log shows it: in double quotes, CR and LF as "\r" and "\n".
std::string TextoDoComando(const std::string& texto);

}  // namespace app
