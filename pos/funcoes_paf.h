#pragma once
// The PAF-ECF object: the settings of "ArqVerifica.ini" beside the executable (the fiscal
// printer, the scale, the payment names, the dial TEF, the fuel station's nozzles and the money
// decimals), the point-of-sale values other modules read, the signed list of the program's
// files, the small lookups of terminals and cash registers, the scale, and the thin layer of
// operations over the fiscal printer that the coupon and managerial-report routines call. The
// main data module sees it through app::PafSettings and app::PafCupomFiscal.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/modules/paf_cupom.h"
#include "app/modules/paf_registros.h"
#include "app/modules/paf_settings.h"
#include "app/modules/paf_terminal.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/time/sleeper.h"

namespace fiscal {
class IniStore;
}  // namespace fiscal

namespace app {
class DialogService;
class JanelaAplicativo;
class RawPrinterDevice;
class FiscalPrinter;
class RawPrinters;
class Scale;
class TFiscalEAD;
}  // namespace app

namespace pos {

inline constexpr const char* kArquivoINI = "ArqVerifica.ini";

// A value "ArqVerifica.ini" cannot hold (a line break or control character; a text UTF-8 cannot
// write; for a scrambled key also a scrambled form with a blank at an end, which reading would
// lose). The message names the key; nothing is written.
class EValorINI : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class TFuncoesPAF final : public app::PafSettings,
                          public app::PafCupomFiscal,
                          public app::PafTerminal,
                          public app::PafRegistros {
 public:
  // A new object, every field empty, zero or false, that reads its files from `executableDir`
  // and its rows from `banco` (not owned; the main connection gConexao when null).
  static std::unique_ptr<TFuncoesPAF> CrieInstancia(std::filesystem::path executableDir,
                                                    app::Database* banco = nullptr);
  // Frees the object (the owner's destruction).
  static void DestruaInstancia(std::unique_ptr<TFuncoesPAF>& instancia);

  // Reads "ArqVerifica.ini": every key of the settings table with its default (an integer or
  // floating key that is not a number reads as its default; Serial and GTECF unscrambled, then
  // trimmed), the nozzle rows of [POSTO] into gCamposBomba (emptied first; as many entries as
  // bicos_abastec has rows, a row only when tank and pump hold digits), and the money formats of
  // GERAL/DECIMAIS (2 to 5 decimals give gMascaraDec; any other count leaves it as it was).
  // Without the file: CapturaConfigECFBanco, gSerial empty, gGT "0", the pre-sale, fuel-station
  // and restaurant features on, and money at the default 2 decimals with their formats; nothing
  // else is read. Throws std::filesystem::filesystem_error when the file cannot be read and
  // EDatabaseError for a failing query.
  void LeArquivoINI();
  // Writes "ArqVerifica.ini": the sections PAFECF, FORMAPAGTO, BALANCA, TEF, RSA and GERAL in
  // that order, each with its keys from the fields (Serial and GTECF from `pSerial` and
  // `pTotalizador`, scrambled; floating values with ","; booleans 1 and 0) and then the keys of
  // its earlier text the table does not name; every other section ([POSTO] among them) and the
  // lines before the first section kept byte for byte. A text key whose field is what the file's
  // value reads as keeps that value's bytes, whatever their encoding; a text written anew is
  // UTF-8, and one holding U+FFFD (bytes reading could not take as text) or a lone surrogate is
  // refused. `pMD5` and `pModeloECF` are not stored.
  // Throws EValorINI before writing anything, std::filesystem::filesystem_error when the file
  // cannot be written (the old one then stays whole).
  void GravaArqINI(const QString& pSerial, const QString& pTotalizador, const QString& pMD5,
                   int pModeloECF);
  // The fiscal printer's line settings from the first config_pdv row; none: nothing changes.
  void CapturaConfigECFBanco();
  // IDEMPRESA of the dados_pdv row of gCaixa; 0 without one.
  int RetornaIDEmpresaCaixa();
  // The nozzle's last real totaliser (proc_retorna_enc_final_real): the greater of its highest
  // fuelling that is not a remaining balance and its stored reading; 0 when neither exists.
  double RetornaUltimoEncerranteBico(const QString& pBico);
  // Credits minus debits of the movements of the cash register `pCaixa` opened on `pData` and
  // not closed; 0 without movements.
  double RetornaSaldoCaixa(const QString& pCaixa, fiscal::DateTime pData);
  // Configures the scale from the BALANCA settings (deactivated first when active) and activates
  // it; false on any failure, also without a scale.
  bool AtivarBalancaCaixa();
  // The weight read with a time-out of 2000 ms (the scale's last weight); its failures raise.
  double CapturarPesoBalanca();
  void FinalizaLeitura();  // deactivates the scale

  // The fiscal printer the operations drive (the component module's FiscalECF1), the dialogs
  // of their messages, and how to end the program (asked when no printer model is configured);
  // not owned. Until set, every printer operation fails as a printer that does not answer.
  void Conectar(app::FiscalPrinter& ecf, app::DialogService& dialogs,
                std::function<void()> encerrarAplicacao = {});
  // The clock of "today" and "now" in the printer operations and the checks (the system's clock
  // unless set); not owned.
  void ConectarRelogio(const fiscal::Clock& relogio) { relogio_ = &relogio; }
  // The component module's file signer and scale, and the wait before the list of files is
  // signed (the thread sleeps unless set); not owned.
  void ConectarEAD(app::TFiscalEAD& ead) { ead_ = &ead; }
  void ConectarBalanca(app::Scale& balanca) { balanca_ = &balanca; }
  void setEspera(const fiscal::Sleeper& espera) { espera_ = &espera; }

  // Every field in declaration order as its name and text: numbers in the fixed Brazilian
  // format, booleans "1" or "0", a dataset link by its table, the label and window "".
  std::vector<std::pair<QString, QString>> Campos() const;

  // app::PafSettings
  void reread() override { LeArquivoINI(); }
  int decimals() const override { return gDecimais; }
  QString moneyMask() const override { return gMascaraDec; }
  QString cashRegister() const override { return gCaixa; }
  int tefKind() const override { return sTipoTef; }
  QString ufAlternada() const override { return gUFAlternada; }
  QString operatorName() const override { return gNomeOperador; }
  void setOperatorName(const QString& name) override { gNomeOperador = name; }
  // Writes and signs "ArqMD5.txt" beside the executable (ArqTextoMD5 := its path) with the
  // technical data of sCdsDadosTecnico; answers the signed file's MD5. Needs sCdsDadosTecnico
  // and the signer (std::logic_error without); see app::GeraArquivoMD5 for its failures.
  QString GeraMD5PAFECF() override;
  QString fileListDigest() const override { return gMD5; }
  void setFileListDigest(const QString& digest) override { gMD5 = digest; }
  // The MD5 of the "ArqMD5.txt" beside the executable once its EAD verifies (needs the signer).
  QString standingFileListDigest() override;
  void setPrinterName(const QString& name) override { gImpressora = name; }
  void setProgramIdentification(const QString& name, const QString& version) override {
    gNOME_APLICACAO = name;
    gNOME_EXECUTAVEL = name;
    gVERSAO = version;
  }
  void setCompanyName(const QString& name) override { gRazao_social = name; }
  void setDadosImpressora(const app::DadosImpressoraPDV& dados) override;
  void setDocumentDataSets(app::ClientDataSet* controleDoc,
                           app::ClientDataSet* dadosTecnicos) override {
    sCdsControleDoc = controleDoc;
    sCdsDadosTecnico = dadosTecnicos;
  }

  // app::PafTerminal
  app::ConfiguracaoECF configuracaoECF() const override;
  app::DadosImpressoraPDV dadosImpressora() const override;
  app::TransacaoTEF transacaoTEF() const override;

  // app::PafRegistros (and RetornaIndiceAliquota below).
  bool registrosPosto() const override { return gPosto; }
  bool registrosRestaurante() const override { return gRestaurante; }

  // app::PafCupomFiscal (see there for the answers and messages).
  int indiceNFCe() const override { return gIndiceNFCe; }
  int indiceAbastecimentos() const override { return gIndiceAbastec; }
  int indiceParametros() const override { return gIndiceParametro; }
  int indiceEncerrantes() const override { return gIndiceEncerrante; }
  int modeloECF() const override { return gModeloECF; }
  app::FormasPagamentoECF formasPagamento() const override;
  app::ContadoresECF contadores() const override { return {gCOO, gCCF, gGNF, gGRG, gCDC}; }
  void setControleECFAtivo(int estado) override { sControleECFAtivo = estado; }
  bool AbrePortaSerial() override;
  void FechaPortaSerial() override;
  bool Abre_RelatorioGerencial(int Indice) override;
  void ImprimeRelatorioGerencial(const QString& pTexto) override;
  void FechaRelatorioGerencial(int pTipoDoc) override;
  // With the NF-e model and "ArqVerifica.ini" present: captures the printer's data, takes its
  // serial number and grand total ("0,00" form) into gSerial and gGT, with `CapturaMD5Atual`
  // also a new signed list of program files into gMD5, and writes the file (GravaArqINI).
  // Printer and file failures are raised.
  void AtualizaINI(bool CapturaMD5Atual) override;
  // The checks before a coupon: the settings file is there and read again, the printer's data
  // (captured afresh) has the expected serial number and a grand total within 0.01 of the
  // settings' (or, otherwise, a last Reducao Z that agrees with the database's: then the
  // settings take the printer's serial and grand total), the printer's date is today and its
  // clock at most 15 minutes off, and, at a fuel station, every configured pump, nozzle and tank
  // is registered. False with the reason in `Mensagem` (the last pump, nozzle or tank missing).
  bool VerificacoesPAFECF(QString& Mensagem) override;
  app::TEstadoECF EstadoECF() override;
  QString NumSerieECF() override;
  bool AbreCupomFiscal() override;
  bool GravaDadosDocECF(const QString& pSigla, int pTipo) override;
  void CapturaContadoresECF(int pTipo) override;
  bool ImprimeItemECF(const app::ItemECF& item) override;
  bool CancelarItemCupom(const QString& pItem) override;
  bool IniciaFechamentoCupom(const QString& pTipo, const QString& pVal) override;
  bool RegistraFormaPagtoCupom(const QString& pFormaPag, double pVal) override;
  bool TerminaFechamentoCupom(const QString& pMensagem) override;
  bool CancelaCupomECF() override;
  QString ultimaRecusaECF() const override { return ultimaRecusa_; }
  int indiceGerencial() const override { return gIndiceGerencial; }
  int indiceConferenciaMesa() const override { return gIndiceConfMesa; }
  QString totalizadores() const override { return gTotalizadores; }

  // The restaurant's managerial reports and the cash documents (funcoes_paf_relatorios.cpp).
  // Managerial reports go to the fiscal printer (its failures shown as the managerial-report
  // operations show them); the variants whose names end in NFCe send raw text, in Windows-1252,
  // to the printer gImpressora (the sale on credit to the default queue), and a printer that
  // cannot be opened prints nothing and shows nothing. Dates and times are the clock's now.
  // The printers of those texts (the system's queues unless set); not owned.
  void ConectarImpressoras(app::RawPrinters& impressoras) { impressoras_ = &impressoras; }
  // "MESAS ABERTAS": one line per row of `pCdsMesas` (numero_mesa, data, hora), index
  // gIndiceMesaAbr; nothing for an empty dataset.
  void MesasAbertas(app::ClientDataSet& pCdsMesas) override;
  // "TRANSFERENCIAS ENTRE MESAS": the items of open tables transferred from another table, index
  // gIndiceTransfMesa; nothing without one. Database errors are raised.
  void MesasTransferidas();
  // An empty managerial report of gIndiceGerencial around the question "Deseja imprimir a
  // Sangria ? "; on Yes the withdrawal receipt goes to the receipt printer of "cupom.ini".
  void EmiteGerencialSangria(const QString& pCaixa, const QString& pOperador,
                             fiscal::DateTime pData, double pValor);
  // The withdrawal receipt with three tear-off signature areas; the reason, when given, with
  // room below it. `pCaixa` and `pData` are not used.
  void EmiteGerencialSangriaNFCe(const QString& pCaixa, const QString& pOperador,
                                 fiscal::DateTime pData, double pValor,
                                 const QString& pMotivoRetirada);
  // The supply receipt. `pCaixa` and `pData` are not used.
  void EmiteGerencialSSuprimentoNFCe(const QString& pCaixa, const QString& pOperador,
                                     fiscal::DateTime pData, double pValor);
  // The customer's acknowledgment of a sale on credit (the name cut to 33 characters): a
  // managerial report of gIndiceGerencial, or raw text on the default queue.
  void EmiteGerencialVendaPrazo(fiscal::DateTime pData, double pValor, const QString& pCliente);
  void EmiteGerencialVendaPrazoNFCe(fiscal::DateTime pData, double pValor, const QString& pCliente);
  // The cash-closing summary: a managerial report of gIndiceGerencial, or raw text.
  void ImprimirFechamentoCaixa(const QString& Operador, const QString& Caixa, double Valor);
  void ImprimirFechamentoCaixaNFCe(const QString& Operador, const QString& Caixa, double Valor);

  // The other fiscal-printer operations (funcoes_paf_ecf.cpp). Printer failures become the
  // message or answer said for each; "raised" means they reach the caller.
  // The printer deactivated and activated again; false when it is not active afterwards (then
  // sControleECFAtivo := 1) or on a failure.
  bool VerificaImpressoraLigada();
  // Opens the cash drawer unless it is open; a failure shows "Erro de cominucação com a
  // impressora!!!".
  void AbreGavetaDinheiro();
  // A cash withdrawal or supply of `pValor` (a number; 0 or less does nothing), recorded as
  // "CN"; a failure or a text that is not a number shows "Falha de comunicação com ECF!".
  void EfetuaSangria(const QString& pValor);
  void EfetuaSuprimento(const QString& pValor);
  // The X reading, printed or (`Arquivo`) into `NomeArquivo`; a failure shows "Falha de
  // comunicação com ECF!".
  void LeituraX(bool Arquivo, const QString& NomeArquivo);
  // Opens the fiscal day: the X reading and, for a value above 0, a supply recorded as "CN". A
  // failure shows "Erro ao comunicar com a impressora!".
  void AbreJornadaFiscal(double pValor);
  // Closes the fiscal day: the Reducao Z at `DataHora`. A failure shows "Erro ao comunicar com a
  // impressora!".
  void FecharAbreJornadaFiscal(fiscal::DateTime DataHora);
  // The Reducao Z of an earlier day's movement. On the movement's own day: "Para emitir a
  // redução do dia, use a opção para fechar a Jornada Fiscal!" and EAbort. A failure of the
  // reduction shows "Erro ao comunicar com a impressora!"; one of the movement day's reading is
  // raised.
  void EmiteReducaoZ();
  // Whether the fiscal day is open for sales: false when the movement is of an earlier day or
  // today's is not opened yet. A failure: "Erro ao comunicar com a impressora!!!" and EAbort.
  bool VerificaJornadaFiscal();
  // Whether a document is open (the printer not free); false after "Erro ao cominicar com o
  // ECF!".
  bool VerificaCupomAberto();
  // Whether the order of the day's last coupon ("RV") is confirmed; true without a coupon today.
  // Database failures are raised.
  bool VerificaCupomFiscalFechado();
  // The printer's gross sale of the movement; 0 after "Erro na comunicação com o ECF!!".
  double RetornaVBECF();
  // The printer's clock as "DD/MM/YYYY" and "HH:MM:SS" (one reading); false with `Mensagem`
  // "Falha na comunicação com o ECF" on a failure.
  bool RetornaDataHoraECF(QString& Mensagem, QString& pData, QString& pHora);
  // The printer's serial number, grand total, date and time into app::gDadosECF; raised.
  void CapturaDadosECF();
  // Non-fiscal documents: kind 0 the voucher bound to coupon `pCOO`'s payment, kind 1 a
  // managerial report of gIndiceGerencial (0 below 1), other kinds nothing. Opening always
  // answers true and raises; a line and the closing answer false on a failure.
  bool AbreCupomNaoFiscalECF(int pTipoRel, const QString& pFormaPag, const QString& pCOO,
                             double pValor);
  bool ImprimeLinhaDocNaoFiscalECF(int pTipoRel, const QString& pTexto);
  bool FechaCupomNaoFiscalECF();
  void CancelarCupomNaoFiscal();  // raised
  // Programming: an ICMS rate (`pAliq` a number), a payment form that admits a bound voucher, a
  // managerial report. Failures show "Erro ao cadastrar aliquota!!!" (rates and payment forms)
  // or "Erro ao cadastrar indice!!!".
  void AdicionarAliquotaECF(const QString& pAliq, int pTipo);
  void AdicionarFormaPagtoECF(const QString& pFormaPag);
  void AdicionarRelatorioGerencialECF(const QString& pDescricao);
  // The fiscal memory reading: into `pNomeArq` (`pTipo`) or printed; by the dates (`pInterval`)
  // or the Reducao Z numbers `pInicio` to `pFim`; simplified with `pTipoLeitura`. Raised.
  void MemoriaFiscal(const QString& pInicio, const QString& pFim, fiscal::DateTime pDatai,
                     fiscal::DateTime pDataf, bool pTipo, bool pInterval, bool pTipoLeitura,
                     const QString& pNomeArq);
  // The detail memory's mirror and its Ato COTEPE 17/04 file into `pArquivo`, by days
  // (`pinterval`) or by the COO range; the binary files of the fiscal memory and of the detail
  // memory, signed. False on a failure: silently for the mirror, after the failure's own message
  // for the others.
  bool EspelhoMFD(const QString& pArquivo, const QString& pInicio, const QString& pFim,
                  fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool pinterval);
  bool ArqAC1704(const QString& pArquivo, const QString& pInicio, const QString& pFim,
                 fiscal::DateTime pDatai, fiscal::DateTime pDataf, bool pinterval);
  bool ArquivoMF(const QString& pArquivo);
  bool ArquivoMFD(const QString& pArquivo);
  static QString RemoveAspas(const QString& pTexto);  // every double quote removed

  // The receipt of a pharmacy-benefit sale (funcoes_paf_pbm.cpp). On the fiscal printer: a
  // voucher bound to coupon `pCOO`'s payment `pFormaPag` of `pValor`, or a managerial report
  // (index 0) when the voucher does not open, with `Texto` and closed as "RG"; a failure of both
  // openings shows "Erro ao comunicar com a impressora!!!" and prints nothing.
  void EmiteGerencialVidaLink(const QString& Texto, const QString& pCOO, const QString& pFormaPag,
                              double pValor);
  // On the raw text printer: ESC "@", the title "CUPOM PBM" centred in 44 columns, `Texto`
  // with CR LF and a form feed; the coupon, payment and value are not printed. Each step's
  // failure is passed over.
  void EmiteGerencialVidaLinkNFCe(const QString& Texto, const QString& pCOO,
                                  const QString& pFormaPag, double pValor);
  // The raw text printer of those receipts (gImpressora's raw queue unless set); not owned.
  void ConectarImpressoraTexto(app::RawPrinterDevice& impressora) {
    impressoraTexto_ = &impressora;
  }

  // The dial TEF (funcoes_paf_tef.cpp): request files written into the manager's request folder,
  // status and response files read from its response folder, all Windows-1252 with CR LF. Every
  // pause goes through the Sleeper (setEspera), every "hhmmss" through the clock. A TIPOTEF other
  // than 0, 1 or 2 sends nothing and every operation answers false.
  // The main window the operator is brought back to; not owned (none: nothing to restore).
  void ConectarJanela(app::JanelaAplicativo& janela) { janela_ = &janela; }
  // gPathReqTEF, gPathRespTEF and the manager program gPathGT from gPathTEF and sTipoTef.
  void CarregarDadosPathTEF();
  // The activity test: an ATV request and its status file awaited 7 s. `Identifica`, when not
  // empty, is put back into gIdentifica afterwards.
  bool VerificaGerenciadorPadrao(const QString& Identifica);
  // A sale request: cheque (`pTipo` 1, CHQ) or card (2, CRT) of gValor for coupon gNumeroCupom;
  // any other `pTipo` writes an empty request. False when the request could not be placed.
  bool FuncaoVendaTEF(int pTipo);
  bool FuncaoAdministrativaTEF();
  bool FuncaoVendaRecarga(const QString& pDDD, const QString& pNumTel, const QString& pCEP);
  // Waits for the status (7 s) and the response of the last request (polled every 200 ms up to
  // TEF/TEMPO_RESPOSTA seconds, 180 by default) and reads it into the transaction fields; a
  // response of another request is discarded with everything it set. `pControle` numbers the
  // backup of a response with receipt lines; `ArqOrigCancelamento` is the saved response of a
  // transaction being cancelled, deleted when the cancellation's receipt comes. Always answers
  // false: the outcome is in `Aprovado` (false without a response), `Mensagem` and `EhCheque`.
  bool AnalizaArquivoRetorno(bool& Aprovado, QString& Mensagem, bool& EhCheque, int pControle,
                             const QString& ArqOrigCancelamento);
  // Second-phase requests for the transaction saved in `pArquivo` (or the backup of `pControle`
  // when empty). False when the file is missing, the request could not be placed or the
  // manager did not acknowledge it within 30 s (CNF, NCN) or did not answer it (CNC).
  bool ConfirmaTransacao(int pControle, const QString& pArquivo);
  bool NaoConfirmaTransacao(int pControle, const QString& pArquivo, bool pExibeMensagemTef);
  bool CancelaTransacaoTEF(int pControle, const QString& pArquivo);
  // Settles the transactions of the order's card payments from the current row of
  // `CdsPedidoFP` on, with control numbers counting down from the order's card rows.
  void VerificaResolvePendenciaTEF(app::ClientDataSet& CdsPedidoFP, bool FechamentoCupom,
                                   bool AberturaSistema);
  // The card network's number (1 TECBAN, 2 HCARD, 0 any other) of the last field-010 line of
  // `fArquivo`; 0 unless ArqTemp exists. A missing `fArquivo` raises.
  int RetornaNumeroBandeira(const QString& fArquivo);
  // Whether the payment of the network and NSU saved in `pArquivo` is confirmed.
  bool TransasaoTEFConfirmada(const QString& pArquivo);
  // Housekeeping: the exchange files and the backup of `pControle`; every backup 1..gCartoes.
  // Errors are passed over.
  void ApagaArquivosTEF(int pControle);
  void ApagaArquivosTemporariosTEF();
  // Starts the manager program detached; false after "Applicativo GP não encontrado!" when it
  // is missing or does not start.
  bool AbreGerenciadorPadrao();
  bool RestauraAplicativo();
  // The message on Painel (when a screen gave one) between two repaints, then `Tempo` seconds.
  void ExibeMensagem(int Tempo, const QString& Mensagem);
  static bool VerificaCaracterString(const QString& Texto, const QString& Caracter);

  // The receipt of the transaction saved as the backup of `pControle` (funcoes_paf_tef_recibo.cpp):
  // on the fiscal printer as a voucher bound to coupon `pCOO` (`pTipoRel` 0, recorded "CC") or a
  // managerial report (1, "RG"), or on the raw text printer. True only when every line was
  // printed and the document closed; false without the backup (the fiscal variant closing the
  // non-fiscal document first), with a managerial report left open, or on a printer failure.
  bool ImprimeTransacaoTEF(int pTipoRel, int pVias, int pControle, const QString& pFormaPag,
                           const QString& pCOO, double pValor);
  bool ImprimeTransacaoTEFNFCe(int pTipoRel, int pVias, int pControle, const QString& pFormaPag,
                               const QString& pCOO, double pValor);

  // The fuel station's managerial reports (funcoes_paf_posto.cpp): each opened under its
  // index of [GERAL], its lines sent one by one, closed as kind 0 ("RG"); a report ended by an
  // error (a failed marking, a printer reading that raises) is closed before the error passes
  // on. The dataset reports print from the dataset's current row to its end and leave it there.
  // Numbers with "," and three decimals; a value wider than its slot is printed whole.
  void RelatorioAfericao(int Codigo, const QString& Bico, const QString& Combustivel,
                         double quantiade, double EI, double EF);
  void RelatorioDescontinuidadeEncerrante(const QString& Bomba, const QString& Bico,
                                          const QString& Motivo, const QString& Justifica,
                                          const QString& Justifica1, const QString& Justifica2,
                                          const QString& Medidas, const QString& Medidas1,
                                          const QString& Medidas2, fiscal::DateTime Data,
                                          fiscal::DateTime hora, double EI, double EF);
  // Rows of tanques_abastec: TANQUE_NUMERO, DESCRICAO, EST_FISICO.
  void RelatorioEstoqueCombustivel(app::ClientDataSet& CdsTanqueEstoque);
  // Rows of tanque_perdas (ID, TANQUE_NUMERO, DESCRICAO, QUANTIDADE), each marked printed as
  // soon as its line went.
  void RelatorioPerdaCombustive(app::ClientDataSet& CdsTanquePerda);
  // Rows of bico_comunica: the loss (marked 1) and return (marked 2) of communication, and the
  // nozzles without communication up to the last document's time (gHoraUltimoDocECF; unmarked).
  void RelatorioPerdaComunicacao(app::ClientDataSet& CdsBicoComunica);
  void RelatorioRetornoComunicacao(app::ClientDataSet& CdsBicoComunica);
  void RelatorioSemComunicacao(app::ClientDataSet& CdsBicoComunica);
  // Markers and clearing, in the caller's transaction when one is open; database errors raise.
  void GravaPerdaCombustivelImpresso(int pID);
  void GravaRegistrodePerdaImpresso(int pID, int pImpresso);
  void LimpaInformacaoPerdaComunicacao();  // every row of bico_comunica
  // Whether the nozzle has a pump-maintenance record on the day.
  bool VerificaRegistro1320(const QString& pBico, fiscal::DateTime pData);
  // The order's items of fuel products.
  int RetornaTotalAbastcimentoCupom(int pIDCupom);
  // The nozzle's unresolved discontinuity volume; 0 without one.
  double RetornaVolPerdaPendente(const QString& pBico);

  // The checks' helpers and the small lookups over the printer (funcoes_paf_verificacoes.cpp).
  // The last Reducao Z of printer `NumSerie` in registro60m; all 0 without one.
  void CapturaDadosUltimaZBanco(int& CRZ, int& CRO, double& VB, const QString& NumSerie);
  // The printer's last Reducao Z (also kept as "TempECF.ini" beside the program); raised.
  void CapturaDadosUltimaZECF(int& CRZ, int& CRO, double& VB);
  // The CER counter of [TEF] in "ArqVerifica.ini" set to 0 or raised by 1 (file present only).
  void ZeraContadorCER();
  void IncrementaContadorCER() override;
  // A refused dial-TEF answer ("INTPOS.001" with field 009 "FF") is removed with its status
  // file; lines without three leading digits are skipped.
  void Verifica_Campo9();
  // The number of fiscal-menu files gPathArqMenu + "REDUCAO_*.xml" (`Tipo` 0) or
  // "ESTOQUE_*.xml" (any other).
  int RetornaQuantArqXML(int Tipo) const;
  // The company of the printer's terminal (dados_pdv by serial number), gCaixa := its cash
  // register; 0 (and gCaixa kept) without one. Printer failures are raised.
  int RetornaIDEmpresa();
  // Appends TOTALIZADOR and ALIQUOTA rows: the printer's programmed totalizers while
  // sControleECFAtivo is 0, else the fixed rows 01 7.0 to 06 7.6. Raised.
  void RetornaIndiceAliquota(app::ClientDataSet& CdsTotalizador) override;

  // The wait window of the checks (painted once; removed when the printer data is read).
  std::function<void(const QString& texto)> MostraEspera;
  std::function<void()> FechaEspera;

  // The fields, in declaration order. The INI key that fills a setting is given as SECTION/KEY.
  app::ClientDataSet* sCdsControleDoc = nullptr;   // the main data module's CdsControleDoc
  app::ClientDataSet* sCdsDadosTecnico = nullptr;  // its CdsDadosTecnicos
  QString gNomeArqINI;                             // reserved
  QString gSerial;       // PAFECF/Serial: the serial number of the printer this terminal expects
  QString gGT;           // PAFECF/GTECF: the printer's grand total as text
  QString gCaixa;        // PAFECF/CAIXA: this terminal's cash register
  QString gPathArqMenu;  // PAFECF/PATHMENUFISCAL
  int gCDC = 0, gCOO = 0, gGNF = 0, gGRG = 0, gCCF = 0, gCRZ = 0, gCRO = 0;  // printer counters
  int gModeloECF = 0;                                                        // PAFECF/Modelo
  QString gChavePub, gChavePriv;                                             // RSA/CHAVEPUB...
  int sContaCER = 0;                                                         // TEF/CER
  int sTipoTef = 0;                                                          // TEF/TIPOTEF
  int gQuantLinhas = 0, gLinhaCorte = 0;
  bool sTEFViaUnica = false;  // TEF/VIAS
  bool gPossuiCampo29 = false, gPossuiCampo711 = false, gPossuiCampo713 = false,
       gPossuiCampo715 = false;
  int sControleECFAtivo = 0;  // 0 working, 1 failed activation, 2 refused checks
  QString gMD5;               // digest of the signed list of program files
  QString gNOME_APLICACAO;
  QString gCONTATO;     // reserved
  QString gFormatoDec;  // "0." and one "0" per decimal
  QString gMascaraDec;  // the money display mask
  QString gNOME_EXECUTAVEL, gVERSAO, gRazao_social;
  QString gDINHEIRO, gCARTAO, gCHEQUE, gOUTROS, gNP, gCARNE, gBOLETO, gCONVENIO;  // FORMAPAGTO
  QString gVLEnvio, gVLResposta;  // GERAL/VIDALINK_ENVIO and VIDALINK_RESPOSTA
  int gModeloBal = 0, gHandShake = 0, gParity = 0, gStopBits = 0, gDataBits = 0;  // BALANCA
  int gDecimais = 0;                                                              // GERAL/DECIMAIS
  int gAbastCupom = 0;     // GERAL/ABAST_CUPOM
  int gNumDigito = 0;      // BALANCA/NUMDIGITOSCODIGO
  QString gPortaBal;       // BALANCA/PORTASERIAL
  QString gDigito;         // BALANCA/DIGITOVERIFICADOR
  QString gUFAlternada;    // GERAL/UF_ALTERNADA
  bool gBalAtiva = false;  // BALANCA/ATIVA
  int gBaudRateECF = 0, gDataBitsECF = 0, gParityECF = 0, gStopBitsECF = 0,
      gHandShakingECF = 0;                                    // PAFECF
  bool gHardFlowECF = false, gSoftFlowECF = false;            // PAFECF
  bool gTEF = false;                                          // TEF/TEF
  bool gDAVPV = false, gPosto = false, gRestaurante = false;  // GERAL
  bool gVerEstadoECF = false;                                 // TEF/VERESTADOECF
  int gCartoes = 0;                                           // TEF/NumCartoes
  int gBaudRate = 0;                                          // BALANCA/BAUDRATE
  QString gPathReqTEF, gPathRespTEF, gPathGT;
  QString gPathTEF;           // TEF/PathTEFDial
  int gTempoRespostaTEF = 0;  // TEF/TEMPO_RESPOSTA: seconds a response is awaited (0: 180)
  double gVendaBruta = 0, gGrandeTotal = 0, gCancelados = 0, gDescontos = 0, gSubstituicao = 0,
         gNaoTributado = 0, gIsentos = 0;  // reserved
  QString gTotalizadores;
  QString gAliquotas;  // reserved
  QString ArqTemp;
  QString gOperador;                         // reserved
  QString gNomeOperador;                     // the logged-in operator
  QString gCodNacional;                      // GERAL/CNIEE
  QString pLetraMFAds, pMarcaECF, pTipoECF;  // the terminal's printer (dados_pdv)
  QString gPortaECF;                         // PAFECF/Porta
  QString pModeloECF;
  QString gBinCartao;   // the card BIN of the current dial-TEF transaction; empty: none
  QString gImpressora;  // the Windows printer of the text receipts and reports
  QString pSerial, pVersao, pDataSP, pHoraSP;
  double gValorSangria = 0;  // GERAL/VALOR_SANGRIA
  int gIndiceGerencial = 0, gIndiceIdentifica = 0, gIndiceParametro = 0, gIndiceMesaAbr = 0,
      gIndiceConfMesa = 0, gIndiceTransfMesa = 0, gIndiceAfericao = 0, gIndiceEstFisico = 0,
      gIndicePerdaCom = 0, gIndiceRetCom = 0, gIndiceSemCom = 0, gIndicePerdaEst = 0,
      gIndiceDescontinua = 0, gIndiceEncerrante = 0, gIndiceAbastec = 0,
      gIndiceNFCe = 0;  // GERAL/INDICE_...
  bool gGerFechaCaixa = false, gLXFechaCaixa = false, gArqTXTDav = false,
       gTXTAutomatico = false;  // GERAL
  // The label the dial-TEF messages are written to.
  std::function<void(const QString& texto)> Painel;
  QString ArqTextoMD5;  // the full path of "ArqMD5.txt"
  QString gNSU, gIdentifica, gNomeRede, gValor, gData, gHora, gTransacao, gCodTrans, gFinalizacao,
      gNumeroCupom, gOperacao;  // the current dial-TEF transaction
  int gIDOperador = 0;          // reserved
  double gVrOriginalTEF = 0, gVrSaqueTEF = 0, gVrDescontoTEF = 0;
  int gParcelas = 0;
  bool gAprovado = false;  // reserved
  quintptr Hwnd = 0;       // the main window, brought back to the front after the dial TEF

 private:
  TFuncoesPAF(std::filesystem::path executableDir, app::Database* banco);
  app::FiscalPrinter& ecf() const;
  const fiscal::Clock& relogio() const;
  // gCDC ... gCRO := 0.
  void zeraContadores();
  // The date and time of `dataHora` into gDataUltimoDocECF and gHoraUltimoDocECF.
  static void guardaDataHora(fiscal::DateTime dataHora);
  // A cash withdrawal or supply (EfetuaSangria, EfetuaSuprimento).
  void documentoCaixa(const QString& pValor, bool sangria);
  // [TEF] CER := `valor` when the settings file exists.
  void gravaContadorCER(int valor);
  app::DialogService& dialogs() const;
  // The connection of the lookups; null when there is none.
  app::Database* banco() const;
  app::Database& bancoExigido() const;
  void LePosto(const fiscal::IniStore& ini);
  void FormataDecimais();

  std::filesystem::path executableDir_;
  app::Database* banco_ = nullptr;
  app::FiscalPrinter* ecf_ = nullptr;
  QString ultimaRecusa_;  // ultimaRecusaECF
  // Runs a coupon operation that answers false on a printer failure, keeping the reason.
  bool operacaoCupom(const std::function<void()>& operacao);
  const fiscal::Clock* relogio_ = nullptr;
  app::DialogService* dialogs_ = nullptr;
  std::function<void()> encerrarAplicacao_;
  app::TFiscalEAD* ead_ = nullptr;
  app::Scale* balanca_ = nullptr;
  const fiscal::Sleeper* espera_ = nullptr;
  app::RawPrinters* impressoras_ = nullptr;
  app::RawPrinters& impressoras() const;
  // The lines of a managerial report of `indice`, closed as kind 0; none when it does not open.
  void relatorioGerencial(int indice, const std::vector<QString>& linhas);
  app::RawPrinterDevice* impressoraTexto_ = nullptr;
  app::JanelaAplicativo* janela_ = nullptr;

  // Opens the managerial report `indice`, runs `corpo`, closes it (also when `corpo` raises).
  void relatorio(int indice, const std::function<void()>& corpo);
  // The dial TEF's helpers (funcoes_paf_tef.cpp).
  const fiscal::Sleeper& espera() const;
  void pausa(int milissegundos) const;
  QString horaIdentificacao() const;
  std::filesystem::path backupTEF(int pControle) const;
  // Writes the request through "IntPos.tmp" into "IntPos.001" (never over a waiting one: false
  // then, with requisicaoOcupada_ set).
  bool enviaRequisicao(const QStringList& linhas);
  // The status file awaited `checagens` times, `intervalo` ms apart; deleted when found.
  bool aguardaStatus(int checagens, int intervalo);
  // The manager check of the second-phase requests; `identifica` goes back into gIdentifica.
  // With `cedeAguardando`, a request waiting in the request folder that keeps the activity test
  // out answers false at once (the manager is not started, which would delete it); otherwise
  // true once the manager answers.
  bool garanteGerenciador(const QString& identifica, bool avisoCaixa, bool cedeAguardando = false);
  bool tipoTEFValido() const { return sTipoTef >= 0 && sTipoTef <= 2; }
  bool respostaRecebida_ = false;   // whether the last AnalizaArquivoRetorno read a response
  bool requisicaoOcupada_ = false;  // the last request was not placed: another one waits
};

}  // namespace pos
