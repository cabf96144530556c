// Emissor de NFe: creates the data modules and the forms in their order and runs the message
// loop. With --somente-iniciar (for scripts and CI) every message goes to standard error instead
// of a box and the program ends as soon as the main window is shown.

#include <QApplication>
#include <QPrinterInfo>
#include <QTimer>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/modules/dm_auxiliar.h"
#include "app/modules/dm_clientes.h"
#include "app/modules/dm_conexao.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_posto.h"
#include "app/modules/dm_produtos.h"
#include "app/modules/dm_torvane.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/modules/module_shells.h"
#include "app/net/servicos_externos.h"
#include "app/startup/startup_data.h"
#include "app/tools/registro_de_mensagens.h"
#include "fiscal/base/core/library_scope.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/danfe/escpos/nfce_danfe_escpos.h"
#include "fiscal/danfe/escpos/pos_printer.h"
#include "fiscal/danfe/nfce/nfce_danfce_fortes.h"
#include "fiscal/danfe/nfe_danfe_fr.h"
#include "fiscal/danfe/render/saida_pdf.h"
#include "fiscalfiles/dm_sped.h"
#include "pos/funcoes_paf.h"
#include "ui/cadastros/frm_credito_simples.h"
#include "ui/form_shells.h"
#include "ui/forms/frm_atu_pre.h"
#include "ui/frm_menu_nfe.h"
#include "ui/janela_aplicativo_qt.h"
#include "ui/nfe/frm_gera_nfe.h"
#include "ui/nfe/frm_inutiliza.h"
#include "ui/pedidos/digitar_nfe.h"
#include "ui/pedidos/frm_cfop_pedido.h"
#include "ui/pedidos/frm_pedidos_consulta.h"
#include "ui/qt_dialog_service.h"
#include "ui/relatorios/relatorio.h"

namespace {

// The products module reads the money settings of the main data module's PAF-ECF object.
class PafMoneySettingsOf final : public app::PafMoneySettings {
 public:
  explicit PafMoneySettingsOf(const pos::TFuncoesPAF& paf) : paf_(paf) {}
  int gDecimais() const override { return paf_.gDecimais; }
  QString gMascaraDec() const override { return paf_.gMascaraDec; }

 private:
  const pos::TFuncoesPAF& paf_;
};

// The receipt printer of the component module: the SAT routines set what our printer has (port,
// columns, lines between receipts, the code pages it holds). It speaks one ESC/POS dialect with a
// fixed line spacing, so the model and the spacing are kept and not used.
class PosPrinterOf final : public app::PosPrinterLink {
 public:
  explicit PosPrinterOf(fiscal::TFiscalPosPrinter& printer) : printer_(printer) {}
  void Desativar() override { printer_.Desativar(); }
  void SetModelo(app::TPosPrinterModelo modelo) override { modelo_ = modelo; }
  void SetPaginaDeCodigo(app::TPosPaginaDeCodigo pagina) override {
    switch (pagina) {
      case app::pcNone:
      case app::pcUTF8:
        printer_.PaginaDeCodigo = fiscal::pcNenhuma;
        break;
      case app::pc437:
        printer_.PaginaDeCodigo = fiscal::pc437;
        break;
      case app::pc850:
        printer_.PaginaDeCodigo = fiscal::pc850;
        break;
      case app::pc860:
        printer_.PaginaDeCodigo = fiscal::pc860;
        break;
      case app::pc852:
      case app::pc1252:
        throw fiscal::EPosPrinterException(
            std::string("Página de código não suportada pela impressora: ") +
            app::PosPaginaDeCodigoToStr(pagina));
    }
  }
  void SetPorta(const std::string& porta) override { printer_.Porta = porta; }
  void SetColunasFonteNormal(int colunas) override { printer_.Colunas = colunas; }
  void SetLinhasEntreCupons(int linhas) override { printer_.LinhasEntreCupons = linhas; }
  void SetEspacoEntreLinhas(int espaco) override { espaco_ = espaco; }

 private:
  fiscal::TFiscalPosPrinter& printer_;
  app::TPosPrinterModelo modelo_ = app::ppEscPos;
  int espaco_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
  const fiscal::LibraryScope library;
  // Qt's own notes (its platform's, the modules' stages) go to "emissor-nfe.log" beside the
  // program, never to the operator's terminal; what ends the program is still said there.
  app::RegistroDeMensagens registro(std::cerr);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Emissor de NFe"));
  const std::filesystem::path executablePath =
      QCoreApplication::applicationFilePath().toStdString();
  const std::filesystem::path executableDir = executablePath.parent_path();
  registro.gravaEm(executableDir / "emissor-nfe.log");

  const bool somenteIniciar =
      QCoreApplication::arguments().contains(QStringLiteral("--somente-iniciar"));
  ui::QtDialogService janelas;
  app::ConsoleDialogService console(std::cerr);
  app::DialogService& dialogs =
      somenteIniciar ? static_cast<app::DialogService&>(console) : janelas;
  app::TDmConexao DmConexao(executableDir, dialogs);
  // Every module works on the main connection: without it the message was shown and the
  // program ends here.
  if (!DmConexao.DataModuleCreate()) return DmConexao.exitStatus();

  const fiscal::SystemClock clock;
  // The DANFEs of the component module: the A4 one of the NF-e, the NFC-e roll and the NFC-e
  // receipt text (fiscal/danfe, which app/ does not see).
  auto danfeA4 = std::make_unique<fiscal::TFiscalNFeDANFEFR>();
  fiscal::TFiscalNFeDANFEFR& danfeNFe = *danfeA4;
  app::TDanfesFiscais danfes;
  danfes.FiscalNFeDANFEFR1 = std::move(danfeA4);
  danfes.FiscalNFeDANFCeFortes1 = std::make_unique<fiscal::TFiscalNFeDANFCeFortes>();
  danfes.FiscalNFeDANFeESCPOS1 = std::make_unique<fiscal::TFiscalNFeDANFeESCPOS>();
  danfes.DefinirFastFileNFe = [&danfeNFe](const std::string& arquivo) {
    danfeNFe.SetFastFile(arquivo);
  };
  // Without any printer the DANFE is written into "impressos/" beside the program, and the
  // emission screen says where.
  std::vector<std::string> impressoes;
  fiscal::SaidaPdfEmPasta saidaDanfe(
      executableDir / "impressos", fiscal::SaidaPdfEmPasta::Quando::semImpressora,
      [&impressoes](const std::string& arquivo) { impressoes.push_back(arquivo); });
  danfeNFe.Engine().SetSaida(&saidaDanfe);
  danfes.ImpressoesEmArquivo = [&impressoes] { return std::exchange(impressoes, {}); };
  app::TDmFiscal DmFiscal(
      executableDir, dialogs, clock, std::move(danfes), [](const std::string& nome) {
        return !QPrinterInfo::printerInfo(QString::fromStdString(nome)).isNull();
      });
  // The receipt printer, with the settings the program starts it with.
  fiscal::TFiscalPosPrinter posPrinter;
  posPrinter.LinhasEntreCupons = 0;
  posPrinter.CortaPapel = false;
  posPrinter.ConfigQRCode = fiscal::TConfigQRCode{2, 4, 0};
  PosPrinterOf FiscalPosPrinter1(posPrinter);
  DmFiscal.SetFiscalPosPrinter1(&FiscalPosPrinter1);
  app::TDmAuxiliar DmAuxiliar(DmConexao.ConexaoDBX, dialogs, executableDir);
  // The main data module's PAF-ECF object, read through app::PafSettings.
  const std::unique_ptr<pos::TFuncoesPAF> pafecf =
      pos::TFuncoesPAF::CrieInstancia(executableDir, &DmConexao.ConexaoDBX);
  pafecf->Conectar(DmFiscal.FiscalECF1, dialogs,
                   [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
  pafecf->ConectarEAD(DmFiscal.FiscalEAD1);
  pafecf->ConectarBalanca(DmFiscal.FiscalBAL1);
  // The dial TEF brings the main window back once the card-payment manager let go of the screen.
  ui::JanelaAplicativoQt janelaAplicativo;
  pafecf->ConectarJanela(janelaAplicativo);
  app::TDmTorvane DmTorvane(DmConexao.ConexaoDBX, dialogs, executablePath, *pafecf, clock);
  app::TDmClientes DmClientes(DmConexao.ConexaoDBX, dialogs, pafecf->gMascaraDec, clock);
  const PafMoneySettingsOf pafMoney(*pafecf);
  app::TDmProdutos DmProdutos(DmConexao.ConexaoDBX, dialogs, pafMoney, clock);
  // The purchase rules read the current product and ask the new sale price in a window.
  ui::AtualizaPrecoDialogo atualizaPreco(dialogs);
  DmTorvane.setProdutos(DmProdutos.CdsProdutos);
  DmTorvane.setAtualizaPreco(atualizaPreco);
  DmTorvane.setFiscal(DmFiscal);
  DmTorvane.setAuxiliar(DmAuxiliar);
  DmTorvane.setCupomFiscal(*pafecf);
  // The PAF-ECF files read the object's terminal data and register settings, and the products.
  DmTorvane.setTerminal(*pafecf);
  DmTorvane.setRegistrosPAF(*pafecf);
  DmTorvane.setCadastros(DmProdutos, DmClientes);
  // The fuel station: the NF-e marks its fuellings through the main data module.
  app::TDmPosto DmPosto(DmConexao.ConexaoDBX, dialogs, DmTorvane, DmProdutos, executableDir, clock);
  DmPosto.setFiscalECF(&DmFiscal.FiscalECF1);
  DmTorvane.setPosto(DmPosto);
  [[maybe_unused]] fiscalfiles::TDmSPED DmSPED(DmConexao.ConexaoDBX, executableDir,
                                               DmFiscal.FiscalSPEDFiscal1,
                                               DmFiscal.FiscalSPEDPisCofins1, dialogs);
  app::TDmRelatorios DmRelatorios;

  app::DataModulesStartup inicio(DmClientes, DmTorvane);
  // The NF-e screens (their "Digitar NFe" is set below, once the order entry's forms exist).
  ui::ContextoTelasNFe telasNFe{
      DmConexao.ConexaoDBX, DmTorvane, DmFiscal, DmTorvane, dialogs, clock, inicio, {}};
  ui::TFrmMenuNFe FrmMenuNFe(ui::MenuNFeContexto{
      inicio,
      inicio,
      inicio,
      dialogs,
      executableDir,
      [&pafecf] { pafecf->LeArquivoINI(); },
      {},
      {},
      [&telasNFe](QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<ui::TFrmGeraNFe>(telasNFe, parent);
      },
      [&telasNFe](QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<ui::TFrmInutiliza>(telasNFe, parent);
      },
      [&DmConexao, &dialogs, executableDir](QWidget* parent) -> std::unique_ptr<QDialog> {
        return std::make_unique<ui::TFrmCreditoSimples>(DmConexao.ConexaoDBX, app::gIDEmpresa,
                                                        executableDir, dialogs, parent);
      }});
  const ui::TfrmStatus frmStatus(&FrmMenuNFe);
  // The order grouping and the CFOP prompt of the order entry live for the whole run.
  ui::TFrmPedidosAgrupa FrmPedidosAgrupa(DmTorvane, dialogs, &FrmMenuNFe);
  ui::TFrmCFOPPedido FrmCFOPPedido(&FrmMenuNFe);
  // "Digitar NFe" of the emission screen: the order entry with the customer and product forms,
  // their address services from "config.ini" and their reports in a preview.
  const app::ServicosExternos servicos(executableDir);
  ui::VisualizadorPreview relatorios(&FrmMenuNFe);
  ui::ContextoCadastros cadastros{DmConexao.ConexaoDBX,
                                  dialogs,
                                  DmTorvane,
                                  DmClientes,
                                  DmProdutos,
                                  executableDir,
                                  servicos.servicosCEP,
                                  DmFiscal.FiscalNCMs1,
                                  relatorios};
  telasNFe.digitarNFe = [&](QWidget* parent) {
    ui::DigitarNFe(
        ui::ContextoDigitarNFe{cadastros, inicio, FrmPedidosAgrupa, FrmCFOPPedido, app::gIDEmpresa},
        parent);
  };
  FrmMenuNFe.show();
  if (somenteIniciar) QTimer::singleShot(0, &application, &QCoreApplication::quit);
  return QApplication::exec();
}
