#pragma once
// The fuel station's data module (DmPosto): tanks, pumps, nozzles and pump seals; the fuellings
// (one row per dispensing of a nozzle) and the temporary ones; the nozzles' totalisers and the
// volume questions of the fuel reports; tank losses, totaliser discontinuities and communication
// records; pump maintenance and the LMC book; the pump-concentrator settings. Every table is a
// query/provider/client-dataset triplet on the main connection; the Dados_ methods reopen a
// dataset and answer whether it has rows. Database errors pass to the caller unless said.
//
// Fuelling statuses: 1 "PENDENTE", 2 "AFERICAO", 3 "EMITIDO NF", 4 "EMITIDO CF".

#include <QString>
#include <QVariant>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/devices/concentrador.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"

namespace app {

class TDmProdutos;
class TDmTorvane;
class FiscalPrinter;

// A fuelling that cannot be registered: its nozzle, the nozzle's tank or the tank's fuel is not
// there. The message names the nozzle.
class EAbastecimento : public std::runtime_error {
 public:
  explicit EAbastecimento(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The value a nozzle code is bound as: the code, or null for a text longer than the code columns
// (two characters), which names no nozzle.
QVariant ParametroBico(const QString& codigo);

// The last real totaliser of the nozzle (proc_retorna_enc_final_real): the greater of its highest
// fuelling that is not a remaining balance and its stored reading; 0 when neither exists. The
// PAF-ECF object's question, shared with the main data module.
double RetornaUltimoEncerranteBico(Database& banco, const QString& pBico);

// One pump intervention (Gera_Registro_Manutencao_Bomba): the readings taken off (EF) and put
// on (EI), the equipment, the moment and the texts of the record.
struct TManutencaoBomba {
  double EF = 0;  // ENCERRANTE_OUT
  double EI = 0;  // ENCERRANTE_IN
  int pIDBomba = 0;
  int pIDTanque = 0;
  int pIDBico = 0;
  fiscal::DateTime pData;  // stored as its day
  fiscal::DateTime pHora;  // stored as its time of day
  QString pCNPJ, pCPF;
  QString pLacreOld, pLacreNew;  // seal taken off, seal put on
  QString pMotivo, pMotivo1, pMotivo2;
  QString pJustificativa, pJustificativa1, pJustificativa2;
  QString pMedidas, pMedidas1, pMedidas2;
};

class TDmPosto {
 public:
  // DataModuleCreate: the handlers and display formats. `torvane` (its PAF-ECF object's money
  // decimals and till, the last Reducao Z) and `produtos` (the fuel's stock) are created before
  // this module and outlive it; "ArqVerifica.ini" is kept in `executableDir`; `clock` gives
  // today and now.
  TDmPosto(Database& conexao, DialogService& dialogs, TDmTorvane& torvane, TDmProdutos& produtos,
           std::filesystem::path executableDir, const fiscal::Clock& clock);
  TDmPosto(const TDmPosto&) = delete;
  TDmPosto& operator=(const TDmPosto&) = delete;

  // The fiscal printer whose serial number a status change records (the component module's
  // FiscalECF1); none, or a printer without a model, records an empty serial. Not owned.
  void setFiscalECF(FiscalPrinter* ecf) { ecf_ = ecf; }

  // Fuellings. pID 0: those of status 1 or 3 (of the pump numbered pNumBomba when above 0);
  // pID above 0: that fuelling; below 0: every fuelling.
  bool Dados_Abastecimentos(int pNumBomba, int pID);
  // The same into CdsAbastecimentos1, where pID 0 also leaves out the fuellings on a coupon and
  // those sold by a live order item under another CFOP than "5929".
  bool Dados_Abastecimentos1(int pNumBomba, int pID);
  bool Dados_AbastTemp();
  bool Dados_Bicos();
  // The nozzles of a tank and/or pump (a filter below 1 is not applied).
  bool Dados_Bicos(int IDBomba, int IDTanque);
  bool Dados_Bicos(const QString& pNumBico);
  // A nozzle's discontinuities: pending "S"/"N" when given; pTipo 1 unlocked, 2 locked.
  bool Dados_Bicos_Perda(const QString& NumBico, const QString& Pendente, int pTipo);
  bool Dados_Bicos_Perda(int pID);
  bool Dados_Bomba();
  bool Dados_Bomba(int pIDBomba);
  bool Dados_Bomba_Lacre(int pIDBomba);
  bool Dados_ConfigPosto();
  bool Dados_LivroLMC();  // the open book (no closing date)
  bool Dados_LivroLMCPag(int pNumLivro);
  bool Dados_PlacaAbastec();
  bool Dados_Tanque();
  bool Dados_Tanque(int pIDTanque);
  bool Dados_TanquePerda();  // today's losses not yet printed

  // Equipment lookups; 0 when nothing is found.
  int RetornaIDBico(int pIDTanque, int pIDBomba);
  int retornaIDBomba(int pBomba);    // by pump number
  int RetornaIDTanque(int pTanque);  // by tank number
  double RetornaCapacidadeTanque(int pIDProduto);
  void AtivaDesativaBicos(const QString& Ativo);  // every nozzle's ATIVO
  // [POSTO] of "ArqVerifica.ini": TANQUE_i, BOMBA_i and BICO_i of each nozzle (tank and pump
  // number padded to 5, code to 2, scrambled); nothing without nozzles. Throws
  // std::filesystem::filesystem_error when the file cannot be written.
  void GravaArquivoConfigPosto();

  // Registers a fuelling of the nozzle into CdsAbastecimentos (opened by the caller) and takes
  // pLitros out of the fuel's stock in the current company, all in one transaction (joining the
  // caller's): DATA_ABAST and HORA_ABASTEC are now (pData, pHora and pTotal take no part),
  // PRECO_UNIT is pValUnit cut to the PAF-ECF decimals and VALOR_TOTAL that price times
  // pLitros; a note number makes it "EMITIDO NF". EAbastecimento for a missing nozzle, tank or
  // fuel; any failure saves nothing, leaves the datasets as they were and propagates.
  void RegistraAbastecimentos(const QString& pNumBico, const QString& pData, const QString& pHora,
                              double pEncerrante, double pLitros, double pValUnit, double pTotal,
                              bool pRemanecente, bool pAutomatico, const QString& pNumNota);
  // Fuelling pID (above 0; no row: nothing) takes the status, COO, note number (empty clears it)
  // and the printer's serial; the document's date and time only when pDataEmissao is set.
  // Failures propagate, nothing saved.
  void AlteraStatusAbastecimento(int pID, int pStatus, int pCOO, const QString& pNotaFiscal,
                                 fiscal::DateTime pDataEmissao, fiscal::DateTime pHoraEmissao);
  // The fuellings of the order's items with a nozzle go back to "PENDENTE" without coupon or
  // note, in one transaction.
  void RetornaStatusAbastecCupom(int pIDCupom);
  void GravaEncerranteBico(const QString& pNumBico, double pEncerrante);
  // A temporary fuelling into CdsAbastTemp (opened by the caller): pData "dd/mm/yyyy" and pHora
  // "hh:mm:ss" (fiscal::EConvertError otherwise), no digest, no stock. A failed save is shown and
  // answers false; EAbastecimento as for RegistraAbastecimentos.
  bool RegistraAbastTemporario(const QString& pNumBico, const QString& pData, const QString& pHora,
                               double pEncerrante, double pLitros, double pValUnit, double pTotal,
                               bool pRemanecente, bool pAutomatico, const QString& pNumNota);
  // Moves the nozzle's temporary fuellings into the fuellings and stamps their digests, in one
  // transaction.
  void MoveAbastecimentosTemporarios(const QString& NumBico);

  // Totaliser and volume questions of a nozzle (litres; 0 when nothing is found).
  double RetornaEncerranteBico(int pIDBico);  // highest EF of its order items
  double RetornaEncerranteFim(fiscal::DateTime DataMov, const QString& NumBico);
  double RetornaEncerranteIni(fiscal::DateTime DataMov, const QString& NumBico);
  // The totaliser of the last fuelling up to the day that is not a remaining balance.
  double RetornaEncerranteUltZ(fiscal::DateTime DataMov, const QString& NumBico);
  // Sold after the day: fuellings whose document is dated after it, plus those sold by a note and
  // no coupon dispensed after it whose document is not (each counted once).
  double RetornaQuantVendida(fiscal::DateTime DataMov, const QString& NumBico);
  // Sold on the day from HoraBase on (TipoMov 1, ">=") or before it ("<"): coupon sales by their
  // document's time plus note sales without coupon by the fuelling's time.
  double RetornaQuantVendidaPeriodo(fiscal::DateTime DataMov, fiscal::DateTime HoraBase,
                                    const QString& NumBico, int TipoMov);
  bool VerificaMovimentoBico(fiscal::DateTime DataMov, const QString& NumBico);
  bool VerificaMovtoBicoAbast(fiscal::DateTime DataMov, const QString& NumBico);
  bool VerificaMovimentoBicoNF(fiscal::DateTime DataMov, const QString& NumBico);
  int RetornaTotalAfericoesBico(const QString& pNumBico);
  double RetornaVolAbastPendente(const QString& NumBico);

  // Physical stock and tank losses.
  void LimpaEstoqueFisicoAnterior();
  void GravaEstoqueFisico(int pID, double pEstoque);
  // Whether some tank has no measured stock; `pTanques` lists their numbers, each followed by
  // ", " (empty when none).
  bool VerificaInformacaoEstFisico(QString& pTanques);
  // One loss per tank whose measured stock (cut to 3 decimals) differs from the system's: system
  // minus measured, on the tank's lowest nozzle code, unless that nozzle has one unresolved.
  void ConfrontaEstoqueFisico();
  // A loss of EI litres for the nozzle's tank; nothing for an unknown nozzle.
  void GravaPerdaCombustivel(const QString& NumBico, double EI);
  bool VerificaBicoLiberadoEstoque(const QString& NumBico);  // an unresolved loss exists
  void ResolvePendenciaEstoqueCombustivel(const QString& NumBico);
  // Resolves the losses of the nozzle of each fuel among the items (IDPRODUTO), first to last.
  void VerificaResolvePennciaEstoqueCombustivel(ClientDataSet& fItens);

  // Totaliser discontinuities.
  // Appends one to CdsBicoPerda (opened by the caller); a failed save is shown and answers false.
  bool AdicionaPerdaBico(const QString& NumBico, const QString& Trava, double Volume, double ef,
                         double ea);
  bool RetornaDadosBicoPerda(QString& NumBico, double& EF, double& EI, fiscal::DateTime& Data,
                             fiscal::DateTime& Hora, int IDPerda);
  void ResolveDescontinuidade(const QString& NumBico);

  // Communication records and the database's sale permissions.
  void GravaPerdaComunicacaoBico(int Comunica, const QString& NumBico, double EI);
  // Open records of kind 1 of the day (today when pDataMov is empty), not printed unless
  // SemComunicacao: with ReducaoZ any, otherwise only one opened more than 600 s ago.
  bool VerificaComunicacaoBicos(bool ReducaoZ, bool SemComunicacao, fiscal::DateTime pDataMov);
  // Printed closed records of the day of the last Reducao Z (ReducaoZ) or of today.
  bool VerificaRetornoComunicacaoBico(bool ReducaoZ);
  bool VerificaRegistroSemComunicacao(const QString& NumBico);
  bool VerificaPerdaComunicacaoBicos();
  bool VerificaPerdaComunicacaoGeral();  // the database answers "FALSE"
  bool VerificaPermissaoImprimirCupomLivre(QString& Mensagem);

  // The pump concentrator (dm_posto_concentrador.cpp), as config_posto says: TIPO_CBC 1 uses
  // one, on serial port PORTA_CBC, or over the network to IP_CBC on PORTA_IP_CBC when PORTA_CBC
  // is below 1. Our own link (app/devices/concentrador.h) is made at the first use unless one
  // was given; the module owns it.
  void setConcentrador(std::unique_ptr<PumpConcentrator> concentrador);
  // Opens the link, closing an open one first; false without a concentrator or when it does not
  // open. A link that cannot be set up shows "Erro ao executar comando de conexão com o
  // concentrador!" in a warning box and answers false.
  bool ConectaConcentrador();
  // Closes the link (serial or network); a failure shows "Erro ao executar comando de
  // desconexão com o concentrador!".
  void DesconectaConcentrador();
  // The nozzle's totaliser as the concentrator reads it now, through a new link that stays
  // open; 0 when it cannot be read ("FALHA", no answer, an answer that is not a decimal text).
  double RetornaEncBicoConcentrador(const QString& NumBico);
  // 10 raised to the number of digits after the first "," or "." of a number text (1 without
  // one).
  static double RetornaCasasDecimais(const QString& Valor);

  // Remaining balances (dm_posto_remanescente.cpp). For each row of proc_retorna_remanecente on
  // the fiscal printer's movement day (today without a printer): the totaliser's advance (the
  // concentrator's reading when it differs, for a row not split by a maintenance) minus the
  // litres sold on coupons and notes, the calibrations and the maintenance volume, over the
  // movement day (`FechamentoDia`) or since the last manual Reducao Z. A balance above 0 fills the
  // gaps of the nozzle's totaliser sequence with remaining-balance fuellings ("PENDENTE",
  // REMANECENTE and AUTOMATICO "S", the whole gap each, none of 0 litres or fewer) and resolves
  // its discontinuities; its temporary fuellings are moved in every case. Each nozzle's work is
  // one transaction. True when every nozzle was processed; on an error that nozzle's work is
  // undone, the message shown, and the answer false. SALDO, VTACF, VTANF, AFER and VESPEB keep
  // the last nozzle's values.
  bool GeraCupomSaldoRemanescente(bool FechamentoDia);
  // The first gap of the nozzle's totaliser sequence (its fuellings from pDataMov on, by
  // totaliser): a reading beyond the previous one plus the litres by more than 0.01 that is not
  // the maintenance volume pVespeb. Answers where the gap ends (the start of the fuelling after
  // it), with its volume in Quantidade and that fuelling's date in DataAbastec; 0 and Quantidade
  // 0 without a gap. An overlap (fewer litres of totaliser than of fuelling) is no gap.
  double GeraAbastecimentoSaldoRemanecente(double& Quantidade, fiscal::DateTime& DataAbastec,
                                           fiscal::DateTime pDataMov, const QString& pNumBico,
                                           double pVespeb);
  // The same over the fuellings dispensed at or after (pTipo 1) or at or before the time of day
  // of pHoraBase; a gap of the volume of a maintenance record of the nozzle on that day is no
  // gap (pVespeb takes no part).
  double GeraAbastecimentoSaldoRemanecentePeriodo(double& Quantidade, fiscal::DateTime& DataAbastec,
                                                  fiscal::DateTime pDataMov,
                                                  const QString& pNumBico, double pVespeb,
                                                  int pTipo, fiscal::DateTime pHoraBase);

  // Pump maintenance: false on any database error, shown to nobody.
  [[nodiscard]] bool Gera_Registro_Manutencao_Bomba(const TManutencaoBomba& m);
  [[nodiscard]] bool Grava_Encerrante_Manutencao_Bomba(int pIDPlaca, double pEncerrante,
                                                       double pVESPEB);
  void RetornaDadosVespeb(double& pVespeb, double& pEnc_Out, double& pEnc_In, int pIDBico,
                          fiscal::DateTime pData);
  bool RetornaDadosDescontinuidade(double& EncIn, double& EncOut, fiscal::DateTime& HoraQuebra,
                                   int pIDBico, fiscal::DateTime pDataMov);
  // An intervention of the nozzle on the day whose volume is pVespeb within 0.0005.
  bool VerificaDescontinuidadeRegistrada(int pIDBico, fiscal::DateTime pData, double pVespeb);

  // The LMC book. Grava_RegistroLivroLMC writes the book open in CdsLivroLMC (Dados_LivroLMC),
  // or appends it; a closing date closes it with the three people.
  void Grava_RegistroLivroLMC(int pPagina, int pLivro, int pQuantPag,
                              fiscal::DateTime pDataAbertura, fiscal::DateTime pDataFechamento,
                              int pIDResponsavel, int pIDConferente, int pIDGerente);
  int RetornaNumeroPagina(int pNumLivro);  // the next page; 0 for an unknown book
  // Appends the next page (the fuel's company stock as closing stock) to CdsLivroLMCPag and
  // advances the book open in CdsLivroLMC, both saved together; a book without free pages gets
  // "O livro LMC não possui páginas disponíveis!" and nothing. A failed save is shown.
  void RegistraNovaPagina(int pNumLivro, int pIDProduto, fiscal::DateTime pDataMov);
  bool VerificaProdutosLMCData(fiscal::DateTime pDataMov);
  bool VerificaProdutoLMCPagima(int pIDProduto, fiscal::DateTime pData);
  bool VerificaPrimeiroItemDataLivro(fiscal::DateTime pData);  // no page on the day
  bool VerificaDataUltimoMovimento(fiscal::DateTime pDataMov);
  // Whether the last day with pages (or with fuel orders) before the current one has a page for
  // every fuel.
  bool VerificaPaginasUltimaMov(fiscal::DateTime DataMovAtual);

  DataSetTriplet Abastecimentos;
  ClientDataSet CdsAbastecimentos1;  // on the fuellings' query and provider
  DataSetTriplet AbastTemp;
  DataSetTriplet Bicos;
  DataSetTriplet Bombas;
  DataSetTriplet Tanques;
  DataSetTriplet BombasLacre;
  DataSetTriplet PlacasAbastec;
  DataSetTriplet BicoPerda;
  DataSetTriplet TanquePerda;
  DataSetTriplet BicoComunica;
  DataSetTriplet ConfigPosto;
  DataSetTriplet LivroLMC;
  DataSetTriplet LivroLMCPag;

  ClientDataSet& CdsAbastecimentos = Abastecimentos.Cds;
  ClientDataSet& CdsAbastTemp = AbastTemp.Cds;
  ClientDataSet& CdsBicos = Bicos.Cds;
  ClientDataSet& CdsBombas = Bombas.Cds;
  ClientDataSet& CdsTanques = Tanques.Cds;
  ClientDataSet& CdsBombasLacre = BombasLacre.Cds;
  ClientDataSet& CdsPlacasAbastec = PlacasAbastec.Cds;
  ClientDataSet& CdsBicoPerda = BicoPerda.Cds;
  ClientDataSet& CdsTanquePerda = TanquePerda.Cds;
  ClientDataSet& CdsBicoComunica = BicoComunica.Cds;
  ClientDataSet& CdsConfigPosto = ConfigPosto.Cds;
  ClientDataSet& CdsLivroLMC = LivroLMC.Cds;
  ClientDataSet& CdsLivroLMCPag = LivroLMCPag.Cds;

  // Filled and read by the remaining-balance routine.
  double SALDO = 0;
  double VTACF = 0;
  double VTANF = 0;
  double AFER = 0;
  double VESPEB = 0;

  Database& conexao() const { return db_; }
  TDmProdutos& produtos() const { return produtos_; }

 private:
  void DataModuleCreate();
  void CdsAbastecimentosNewRecord(ClientDataSet& cds);
  void CdsAbastecimentosBeforePost(ClientDataSet& cds);
  // Nozzle, pump, tank and fuel of a fuelling (step 1 of both registrations); the tank's
  // product id, or EAbastecimento.
  int CarregaBicoTanqueProduto(const QString& pNumBico);
  QString NumSerieECF() const;
  int decimais() const;
  // The printer's movement day; today without a printer (or one without a model).
  fiscal::DateTime DataMovimentoECF() const;
  struct Periodo {
    int tipo = 0;
    fiscal::DateTime hora;
  };
  // The gap finders' walk; `periodo` limits it by time of day, and gaps ending at or before
  // `depoisDe` (litres, a gap already filled in this run) are passed over.
  double procuraLacuna(double& Quantidade, fiscal::DateTime& DataAbastec, fiscal::DateTime pDataMov,
                       const QString& pNumBico, double pVespeb, const Periodo* periodo,
                       double depoisDe);
  // One row of proc_retorna_remanecente, in one transaction.
  void SaldoRemanescenteBico(const std::vector<QVariant>& linha, const SqlQuery::Result& colunas,
                             bool FechamentoDia, fiscal::DateTime dataMov);

  Database& db_;
  DialogService& dialogs_;
  TDmTorvane& torvane_;
  TDmProdutos& produtos_;
  std::filesystem::path executableDir_;
  const fiscal::Clock& clock_;
  FiscalPrinter* ecf_ = nullptr;
  std::unique_ptr<PumpConcentrator> concentrador_;
  // The rows MoveAbastecimentosTemporarios stamps.
  DataSetTriplet movidos_;
};

}  // namespace app
