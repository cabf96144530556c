#pragma once
// The component module: the NF-e component through which all work with the tax authority runs,
// its DANFEs, the mail sender, the GTIN validator and the NCM list; the point of sale's devices
// (fiscal printer, SAT device with its two receipts, receipt printer), the NFS-e component and
// the fiscal-file writers (Sintegra, Bloco X, EFD ICMS/IPI and EFD-Contribuições), with the
// settings the program starts them with; the handlers the fiscal printer, the SAT device and the
// EAD signer call; and the two SAT values the main module hands it after login. Created right
// after the connection module and kept for the whole run.

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/fiscal_bal.h"
#include "app/devices/fiscal_ead.h"
#include "app/devices/fiscal_ecf.h"
#include "app/devices/fiscal_nfse.h"
#include "app/devices/fiscal_printer.h"
#include "app/devices/fiscal_sat.h"
#include "app/devices/pos_printer_link.h"
#include "app/devices/sat_extratos.h"
#include "app/net/fiscal_ncms.h"
#include "app/net/smtp_client.h"
#include "app/routines/dialog_service.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/validation/fiscal_validador.h"
#include "fiscal/blocox/fiscal_blocox.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/report/nfce_danfce_class.h"
#include "fiscal/dfe/report/nfe_danfe_class.h"
#include "fiscal/sintegra/fiscal_sintegra.h"
#include "fiscal/sped/efd_contribuicoes.h"
#include "fiscal/sped/efd_icms_ipi.h"

namespace app {

// Date and time of the fiscal printer's last document, written by the printer handlers.
extern fiscal::DateTime gDataUltimoDocECF;  // the day, without time of day
extern fiscal::DateTime gHoraUltimoDocECF;  // the time of day (seconds), without date

// The fiscal printer's data last captured (the PAF-ECF object's CapturaDadosECF).
struct TDadosECF {
  QString Serial;
  double GT = 0;          // the grand total
  fiscal::DateTime Data;  // the day, without time of day
  fiscal::DateTime Hora;  // the time of day (seconds), without date
};
extern TDadosECF gDadosECF;

// The DANFE layouts are drawn above the application layer: the program makes them and hands
// them to the module, which owns them. A layout not handed in is its base class, which prints
// nothing ("... não implementado em: ...").
struct TDanfesFiscais {
  std::unique_ptr<fiscal::TFiscalNFeDANFEClass> FiscalNFeDANFEFR1;  // A4, model 55
  // Sets the template file of the A4 layout (its FastFile); nothing to set when empty.
  std::function<void(const std::string& arquivo)> DefinirFastFileNFe;
  std::unique_ptr<fiscal::TFiscalNFeDANFCEClass> FiscalNFeDANFCeFortes1;  // receipt roll, model 65
  std::unique_ptr<fiscal::TFiscalNFeDANFCEClass> FiscalNFeDANFeESCPOS1;   // ESC/POS text, model 65
  // The PDF files prints went to for want of a printer since the last call (none: no such
  // output).
  std::function<std::vector<std::string>()> ImpressoesEmArquivo;
};

// The file beside the program that holds the EAD signer's private key (PEM).
inline constexpr const char* kArquivoChaveEAD = "ChavePrivadaEAD.pem";
// The credit line the DANFEs print until a screen sets its own.
inline constexpr const char* kCreditoDANFE = "Emissor de NFe";
// The SAT receipts' line under the QR code.
inline constexpr const char* kMensagemAppQRCode =
    "Consulte o QR Code pelo aplicativo de consulta de notas da Secretaria da Fazenda do seu "
    "estado, disponível nas lojas de aplicativos";
// The fiscal printer's receipt layout.
inline constexpr const char* kLayoutCupomECF =
    "[Cabecalho]\r\nLIN000=<center><b>Nome da Empresa</b></center>\r\n"
    "[Cabecalho_Item]\r\nLIN000=ITEM   CODIGO             DESCRICAO\r\n"
    "[Rodape]\r\n"
    "[Formato]\r\nColunas=48\r\nHTML=1\r\n";

class TDmFiscal {
 public:
  // `pastaPrograma` is the executable's folder ("ICP-Brasil.pem", the EAD key file, and
  // "config.ini", whose [NCM] URL is read here);
  // `impressoraExiste` answers whether the system has a printer of that name (never, when
  // empty). The DANFEs get their start settings here, whatever their class. `clock` is not owned.
  TDmFiscal(std::filesystem::path pastaPrograma, DialogService& dialogs, const fiscal::Clock& clock,
            TDanfesFiscais danfes = {},
            std::function<bool(const std::string& nome)> impressoraExiste = {});
  TDmFiscal(const TDmFiscal&) = delete;
  TDmFiscal& operator=(const TDmFiscal&) = delete;

  fiscal::TFiscalNFe FiscalNFe1;
  TDEDeDevi DEDeDevi1;
  fiscal::TFiscalValidador FiscalValidador1;  // GTIN
  TFiscalNCMs FiscalNCMs1;
  // The point of sale's devices, stand-ins that record what they are told (app/devices).
  TFiscalECF FiscalECF1;
  TFiscalSAT FiscalSAT1;
  TFiscalSATExtratoFortes FiscalSATExtratoFortes1;
  TFiscalSATExtratoESCPOS FiscalSATExtratoESCPOS1;
  TFiscalNFSe FiscalNFSe1;
  // The signer of the PAF-ECF files; its key comes from FiscalEAD1GetChavePrivada.
  TFiscalEAD FiscalEAD1;
  TFiscalBAL FiscalBAL1;  // the scale, on port "COM1"
  // The Sintegra writer the main data module's GerarRegistro routines fill; its file is the
  // caller's.
  fiscal::sintegra::TFiscalSintegra FiscalSintegra1;
  // The Bloco X writer the main data module fills: certificates from "Certificados" and the
  // state's schemas from "Schemas/BlocoX" beside the program.
  fiscal::blocox::TFiscalBlocoX FiscalBlocoX1;
  // The SPED writers (EFD ICMS/IPI and EFD-Contribuições) the SPED data module fills.
  fiscal::sped::TFiscalSPEDFiscal FiscalSPEDFiscal1;
  fiscal::sped::TFiscalSPEDPisCofins FiscalSPEDPisCofins1;
  // The receipt printer: the one handed in, or the module's own settings holder.
  PosPrinterLink& FiscalPosPrinter1() { return *posPrinter_; }
  // Not owned; null goes back to the module's own holder.
  void SetFiscalPosPrinter1(PosPrinterLink* impressora);

  fiscal::TFiscalNFeDANFEClass& FiscalNFeDANFEFR1() { return *danfeNFe_; }
  fiscal::TFiscalNFeDANFCEClass& FiscalNFeDANFCeFortes1() { return *danfeNFCe_; }
  fiscal::TFiscalNFeDANFCEClass& FiscalNFeDANFeESCPOS1() { return *danfeEscPos_; }
  // The template file of the A4 DANFE, through the layout's own setting.
  void DefinirFastFileDANFEFR1(const std::string& arquivo);
  // The PDF files the DANFEs were written to for want of a printer since the last call.
  std::vector<std::string> ImpressoesEmArquivo();
  bool ImpressoraExiste(const std::string& nome) const;
  const std::filesystem::path& PastaPrograma() const { return pastaPrograma_; }

  // The printer whose clock the handlers below read: FiscalECF1 unless another is set; not
  // owned, null for none.
  void SetFiscalECF1(FiscalPrinterClock* impressora) { fiscalECF1_ = impressora; }

  // The printer's date and time after its documents: the clock is read once and split into
  // gDataUltimoDocECF and gHoraUltimoDocECF. The printer's failure propagates; without a printer
  // std::logic_error.
  void FiscalECF1DepoisAbreCupom(const QString& CPF_CNPJ, const QString& Nome,
                                 const QString& Endereco);
  void FiscalECF1DepoisLeituraX();
  void FiscalECF1DepoisReducaoZ();
  void FiscalECF1DepoisAbreRelatorioGerencial(int Indice);
  void FiscalECF1DepoisFechaRelatorio();
  void FiscalECF1DepoisFechaCupom(const QString& Observacao, int IndiceBMP);
  void FiscalECF1DepoisFechaNaoFiscal(const QString& Observacao, int IndiceBMP);
  void FiscalECF1DepoisSangria(double Valor, const QString& Obs, const QString& DescricaoCNF,
                               const QString& DescricaoFPG);
  void FiscalECF1DepoisSuprimento(double Valor, const QString& Obs, const QString& DescricaoCNF,
                                  const QString& DescricaoFPG);
  // "ECF Sem papel. Verifique!" in a plain box.
  void FiscalECF1ErrorSemPapel();
  // The printer's other events need nothing here (the error handlers leave Tratado as it is).
  void FiscalECF1MsgAguarde(const QString& /*Mensagem*/) {}
  void FiscalECF1MsgPoucoPapel() {}
  void FiscalECF1AguardandoRespostaChange() {}
  void FiscalECF1ChangeEstado(int /*EstadoAnterior*/, int /*EstadoAtual*/) {}
  void FiscalECF1ErrorFechaNaoFiscal(bool& /*Tratado*/) {}
  void FiscalECF1ErrorCancelaNaoFiscal(bool& /*Tratado*/) {}
  void FiscalECF1ErrorFechaRelatorio(bool& /*Tratado*/) {}
  void FiscalNFe1StatusChange() {}

  // The SAT device's activation code and the software house's signature (signAC), as the
  // device takes them: Windows-1252 bytes.
  void FiscalSAT1GetcodigoDeAtivacao(std::string& Chave) const;
  void FiscalSAT1GetsignAC(std::string& Chave) const;
  // The PEM text of kArquivoChaveEAD beside the program; empty when there is no such file.
  void FiscalEAD1GetChavePrivada(std::string& Chave) const;

  // Set by TDmTorvane::CarregaDadosEmpresa after login.
  QString sCodAtivacao;    // the SAT device's activation code (config COD_ATV_SAT)
  QString sSwHAssinatura;  // the software house's signature (dados_tecnicos SWH_ASSINATURA)

 private:
  void guardaDataHoraECF();
  void iniciaDispositivos();

  std::filesystem::path pastaPrograma_;
  DialogService& dialogs_;
  std::unique_ptr<fiscal::TFiscalNFeDANFEClass> danfeNFe_;
  std::function<void(const std::string&)> definirFastFileNFe_;
  std::function<std::vector<std::string>()> impressoesEmArquivo_;
  std::unique_ptr<fiscal::TFiscalNFeDANFCEClass> danfeNFCe_;
  std::unique_ptr<fiscal::TFiscalNFeDANFCEClass> danfeEscPos_;
  std::function<bool(const std::string&)> impressoraExiste_;
  FiscalPrinterClock* fiscalECF1_ = nullptr;
  TPosPrinterAjustes posPrinterAjustes_;
  PosPrinterLink* posPrinter_ = &posPrinterAjustes_;
};

}  // namespace app
