#pragma once
// The PAF-ECF object: the settings of "ArqVerifica.ini" beside the executable and the point-of-
// sale values other modules read, and the thin layer of operations over the fiscal printer that
// the coupon and managerial-report routines call. The main data module sees it through
// app::PafSettings and app::PafCupomFiscal.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "app/data/client_dataset.h"
#include "app/modules/paf_cupom.h"
#include "app/modules/paf_settings.h"

namespace app {
class DialogService;
class TFiscalECF;
}  // namespace app

namespace pos {

class TFuncoesPAF final : public app::PafSettings, public app::PafCupomFiscal {
 public:
  // A new object with empty settings that reads its files from `executableDir`.
  static std::unique_ptr<TFuncoesPAF> CrieInstancia(std::filesystem::path executableDir);
  // Frees the object (the owner's destruction).
  static void DestruaInstancia(std::unique_ptr<TFuncoesPAF>& instancia);

  // Reads "ArqVerifica.ini": the fiscal printer (PAFECF: Serial and GTECF unscrambled, Modelo,
  // Porta, the serial line, CAIXA), the payment names (FORMAPAGTO), TEF/TIPOTEF, the report
  // indexes GERAL/INDICE_GERENCIAL and INDICE_NFCE, and GERAL/DECIMAIS (default 2), which gives
  // gDecimais, gFormatoDec and, for 2 to 5 decimals, gMascaraDec (any other count leaves the
  // mask as it was). A missing file reads as one without keys, with gGT "0". Throws
  // std::filesystem::filesystem_error when it cannot be read.
  void LeArquivoINI();

  // The fiscal printer the operations drive (the component module's FiscalECF1), the dialogs
  // of their messages, and how to end the program (asked when no printer model is configured);
  // not owned. Until set, every printer operation fails as a printer that does not answer.
  void Conectar(app::TFiscalECF& ecf, app::DialogService& dialogs,
                std::function<void()> encerrarAplicacao = {});

  // app::PafSettings
  void reread() override { LeArquivoINI(); }
  int decimals() const override { return gDecimais; }
  QString moneyMask() const override { return gMascaraDec; }
  QString cashRegister() const override { return gCaixa; }
  int tefKind() const override { return sTipoTef; }
  QString operatorName() const override { return gNomeOperador; }
  void setOperatorName(const QString& name) override { gNomeOperador = name; }
  QString fileListDigest() const override { return gMD5; }
  void setFileListDigest(const QString& digest) override { gMD5 = digest; }
  void setPrinterName(const QString& name) override { gImpressora = name; }
  void setDocumentDataSets(app::ClientDataSet* controleDoc,
                           app::ClientDataSet* dadosTecnicos) override {
    sCdsControleDoc = controleDoc;
    sCdsDadosTecnico = dadosTecnicos;
  }

  // app::PafCupomFiscal (see there for the answers and messages).
  int indiceNFCe() const override { return gIndiceNFCe; }
  int modeloECF() const override { return gModeloECF; }
  app::FormasPagamentoECF formasPagamento() const override;
  app::ContadoresECF contadores() const override { return {gCOO, gCCF, gGNF}; }
  void setControleECFAtivo(int estado) override { sControleECFAtivo = estado; }
  bool AbrePortaSerial() override;
  void FechaPortaSerial() override;
  bool Abre_RelatorioGerencial(int Indice) override;
  void ImprimeRelatorioGerencial(const QString& pTexto) override;
  void FechaRelatorioGerencial(int pTipoDoc) override;
  void AtualizaINI(bool CapturaMD5Atual) override;
  // The PAF-ECF checks are not built yet: every coupon passes.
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

  app::ClientDataSet* sCdsControleDoc = nullptr;
  app::ClientDataSet* sCdsDadosTecnico = nullptr;
  QString gMascaraDec;  // the money display mask
  QString gFormatoDec;  // "0." and one "0" per decimal
  int gDecimais = 2;
  QString gImpressora;
  int sTipoTef = 0;
  QString gCaixa;  // this point of sale's cash-register code
  QString gMD5;    // digest of the signed list of program files
  QString gNomeOperador;
  // The fiscal printer.
  QString gSerial;  // the serial number this terminal expects
  QString gGT;      // the grand total as text
  int gModeloECF = 0;
  QString gPortaECF;
  int gBaudRateECF = 9600, gDataBitsECF = 8, gParityECF = 0, gStopBitsECF = 0, gHandShakingECF = 2;
  bool gHardFlowECF = true, gSoftFlowECF = false;
  int gIndiceGerencial = 0, gIndiceNFCe = 0;
  QString gDINHEIRO, gCARTAO, gCHEQUE, gOUTROS, gNP, gCARNE, gBOLETO, gCONVENIO;
  int gCDC = 0, gCOO = 0, gGNF = 0, gGRG = 0, gCCF = 0, gCRZ = 0, gCRO = 0;
  int sControleECFAtivo = 0;

 private:
  explicit TFuncoesPAF(std::filesystem::path executableDir);
  app::TFiscalECF& ecf() const;
  app::DialogService& dialogs() const;
  // Whether the sale steps take a failure as success (the printer model that reports errors
  // after doing the work).
  bool toleraFalha() const { return gModeloECF == 13; }

  std::filesystem::path executableDir_;
  app::TFiscalECF* ecf_ = nullptr;
  app::DialogService* dialogs_ = nullptr;
  std::function<void()> encerrarAplicacao_;
};

}  // namespace pos
