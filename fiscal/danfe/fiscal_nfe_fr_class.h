#pragma once
// The engine object of the A4 DANFE: fills the eighteen datasets the layouts read (from one note,
// from the component's event list or from a voiding result), loads the layout description named
// by the template settings, prepares the pages, and shows, prints or exports them to PDF. This
// header and the fill rules are Qt-free; preparing and output use the Qt renderer.

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/danfe/dados/dados_inutilizacao.h"
#include "fiscal/danfe/dados/danfe_dataset.h"
#include "fiscal/dfe/nfe_event_batch.h"
#include "fiscal/dfe/report/danfe_report.h"
#include "fiscal/nfe/nfe.h"

namespace fiscal {

class MotorRelatorio;
class SaidaRelatorio;
class ExportacaoPdf;

// Raised by the preparation and output of the DANFE, event and voiding reports.
class EFiscalNFeDANFEFR : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How pages go onto sheets: pmScale fits each page to the sheet; the others print page by page.
enum TfrxPrintMode { pmDefault, pmSplit, pmJoin, pmScale };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = std::set<TBorderIcon>;

class TFiscalNFeFRClass {
 public:
  // The datasets in creation order, by user name.
  static const std::vector<std::string>& NomesDataSets();

  explicit TFiscalNFeFRClass(TFiscalDFeDANFeReport& aOwner);
  ~TFiscalNFeFRClass();
  TFiscalNFeFRClass(const TFiscalNFeFRClass&) = delete;
  TFiscalNFeFRClass& operator=(const TFiscalNFeFRClass&) = delete;

  TFiscalDFeDANFeReport& DANFEClassOwner() const { return owner_; }

  // What is being filled; none of them is owned. Without a voiding set here, the voiding report
  // prints the one loaded in the component (InutNFe).
  const TNFe* NFe = nullptr;
  const TEventoNFe* Evento = nullptr;
  const DadosInutilizacao* Inutilizacao = nullptr;

  // Templates: a name ending in ".fr3" (any case) is a file that must exist; anything else is
  // the layout description itself.
  std::string FastFile;
  std::string FastFileEvento;
  std::string FastFileInutilizacao;
  TfrxPrintMode PrintMode = pmDefault;
  int PrintOnSheet = 0;  // with pmScale, the sheet's paper code (9 = A4); 0 keeps the printer's
  bool ExibeCaptionButton = false;
  TBorderIcons BorderIcon = {biSystemMenu, biMinimize, biMaximize};
  bool IncorporarBackgroundPdf = true;
  bool IncorporarFontesPdf = true;

  // The dataset of that user name; std::invalid_argument for another name.
  DanfeDataset& DataSet(std::string_view userName);
  const DanfeDataset& DataSet(std::string_view userName) const;

  // The fill rules. CarregaDadosNFe fills every dataset of a note from NFe in the order the
  // datasets depend on each other; each Carrega* empties its dataset first.
  void CarregaDadosNFe();
  void CarregaParametros();
  void CarregaIdentificacao();
  void CarregaEmitente();
  void CarregaDestinatario();
  void CarregaDadosProdutos();
  void CarregaCalculoImposto();
  void CarregaTransportador();
  void CarregaVeiculo();
  void CarregaVolumes();
  void CarregaDuplicatas();
  void CarregaISSQN();
  void CarregaLocalRetirada();
  void CarregaLocalEntrega();
  void CarregaFatura();
  void CarregaPagamento();
  void CarregaInformacoesAdicionais();
  // Redefine and fill Eventos from Evento, Inutilizacao (after Parametros) from Inutilizacao.
  void CarregaDadosEventos();
  void CarregaDadosInutilizacao();

  // A town name in upper-case ASCII letters: accents dropped, other letters above 127 blanked,
  // punctuation other than blank, apostrophe and "-" dropped.
  static std::string NormalizaMunicipio(std::string_view texto);

  // Preparation: load the template, fill the datasets, lay the pages out. With a note, that
  // note; without, every note of the linked component, in order, in one report. Throw
  // EFiscalNFeDANFEFR for a missing template or link; false when nothing could be prepared.
  void SetDataSetsToFrxReport();
  bool PrepareReport(const TNFe* aNFe = nullptr);
  bool PrepareReportEvento();
  bool PrepareReportInutilizacao();
  // The prepared engine, or null when the template setting is empty or the preparation fails.
  MotorRelatorio* GetPreparedReport();
  MotorRelatorio* GetPreparedReportEvento();
  MotorRelatorio* GetPreparedReportInutilizacao();
  MotorRelatorio& frxReport() { return *relatorio_; }

  // Output. A failed preparation raises EFiscalNFeDANFEFR "Não foi possível gerar o DANFE" (or
  // the event's or voiding's words) and leaves ArquivoPDF empty.
  void ImprimirDANFE(const TNFe* aNFe = nullptr);
  void ImprimirDANFEResumido(const TNFe* aNFe = nullptr);
  void ImprimirDANFEPDF(const TNFe* aNFe = nullptr);
  void ImprimirEVENTO(const TNFe* aNFe = nullptr);
  void ImprimirEVENTOPDF(const TNFe* aNFe = nullptr);
  void ImprimirINUTILIZACAO(const TNFe* aNFe = nullptr);
  void ImprimirINUTILIZACAOPDF(const TNFe* aNFe = nullptr);
  // The file name left in the PDF filter: the PDF just written, or empty after a failure.
  const std::string& ArquivoPDF() const;

  // Where previews and print dialogs go: the Qt windows unless set. Not owned.
  void SetSaida(SaidaRelatorio* saida) { saida_ = saida; }

 private:
  DanfeDataset& criar(std::string_view nome);
  bool ehNFe() const;  // the owner is an NF-e (A4) DANFE
  bool ehNFCe() const;
  void carregarProtocolo(DanfeDataset& parametros);
  template <typename Local>
  void carregarLocal(std::string_view nome, const Local& local);

  // Inutilizacao, or the component's loaded voiding copied into inutilizacaoDoComponente_; null
  // when there is neither.
  const DadosInutilizacao* inutilizacaoAImprimir();
  void carregarTemplate(const std::string& setting, std::string_view palavra);
  void aplicarOpcoes(bool completas);
  void aplicarMargens();
  void exportarPdf(const std::string& titulo, const std::string& nomeArquivo);
  // The file names of the prepared note ("<key>-nfe.pdf"), event and voiding.
  std::string arquivoDanfe() const;
  std::string arquivoEvento() const;
  std::string arquivoInutilizacao() const;
  // Prints or previews what was prepared, as the document `documento` names.
  void imprimir(bool preparado, std::string_view falha,
                const std::function<std::string()>& documento);
  SaidaRelatorio& saida();

  TFiscalDFeDANFeReport& owner_;
  std::vector<std::unique_ptr<DanfeDataset>> dataSets_;
  std::unique_ptr<MotorRelatorio> relatorio_;
  std::unique_ptr<ExportacaoPdf> pdf_;
  SaidaRelatorio* saida_ = nullptr;
  std::unique_ptr<SaidaRelatorio> saidaPadrao_;
  DadosInutilizacao inutilizacaoDoComponente_;
};

}  // namespace fiscal
