// Preparing the DANFE, event and voiding reports and their output: preview, printer and PDF.

#include <filesystem>

#include "fiscal/base/files/file_util.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/text/text_filters.h"
#include "fiscal/base/text/text_layout.h"
#include "fiscal/base/text/utf8.h"
#include "fiscal/base/xml/xml_text.h"
#include "fiscal/danfe/fiscal_nfe_fr_class.h"
#include "fiscal/danfe/render/codigo_barras.h"
#include "fiscal/danfe/render/relatorio.h"
#include "fiscal/danfe/render/saida.h"
#include "fiscal/dfe/component/fiscal_nfe.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/nfe_pedidos.h"

namespace fiscal {

namespace {

// The before-print rules by object name, for the note being printed.
void antesDeImprimir(const TFiscalNFeFRClass& engine, ObjetoRelatorio& objeto,
                     PaginaRelatorio& pagina) {
  // Without a note, as in the voiding report or an event report with no note loaded, every object
  // keeps the visibility its layout gave it.
  if (engine.NFe == nullptr) return;
  const TNFe& nfe = *engine.NFe;
  // Read from the filled dataset, so Parametros has to be loaded before the pages are prepared.
  const bool comImagem = !engine.DataSet("Parametros").Text("Imagem").empty();
  // Gives ImgLogo the visibility of its header band. When the layout lacks that band the logo is
  // left as it was.
  const auto seguirLogo = [&pagina](const ObjetoRelatorio* referencia) {
    if (referencia == nullptr) return;
    if (ObjetoRelatorio* logo = pagina.FindObject("ImgLogo")) logo->visivel = referencia->visivel;
  };
  if (nfe.Ide.modelo == 55) {
    if (nfe.Ide.tpImp != tiSimplificado) return;
    ObjetoRelatorio* cabecalho = pagina.FindObject("PageHeader1");
    if (cabecalho != nullptr) cabecalho->visivel = comImagem;
    seguirLogo(cabecalho);
    return;
  }
  if (nfe.Ide.modelo != 65) return;
  ObjetoRelatorio* titulo = pagina.FindObject("ReportTitle1");
  if (titulo != nullptr) titulo->visivel = comImagem;
  seguirLogo(titulo);
  // The rules run once per object about to print, but the QR code is painted only on the turn of
  // its own picture.
  if (objeto.nome == "ImgQrCode") {
    std::string qrCode = trimText(nfe.infNFeSupl.qrCode);
    TFiscalNFe* componente = engine.DANFEClassOwner().FiscalNFe();
    // The code stored in the note wins. Only when it is blank does the linked component build the
    // URL from the note's key, recipient, totals and digest, taking a foreign id before the CNPJ
    // or CPF.
    if (qrCode.empty() && componente != nullptr) {
      const std::string destinatario =
          !nfe.Dest.idEstrangeiro.empty() ? nfe.Dest.idEstrangeiro : nfe.Dest.CNPJCPF;
      qrCode = componente->GetURLQRCode(nfe.Ide.cUF, nfe.Ide.tpAmb, KeepDigits(nfe.infNFe.ID),
                                        destinatario, nfe.Ide.dEmi, nfe.Total.ICMSTot.vNF,
                                        nfe.Total.ICMSTot.vICMS, nfe.signature.DigestValue,
                                        nfe.infNFe.Versao());
    }
    PintarQRCode(qrCode, objeto.figura);
  }
  const auto visivel = [&pagina](const char* nome, bool valor) {
    if (ObjetoRelatorio* o = pagina.FindObject(nome)) o->visivel = valor;
  };
  visivel("Memo25", !engine.DataSet("Parametros").Text("Contingencia_Valor").empty());
  visivel("ValorTributos", engine.DataSet("CalculoImposto").Float("VTotTrib") > 0);
  // Both contingency bands depend on the emission type alone, while Memo25 above depends on the
  // contingency text being filled.
  visivel("ChildContingenciaCabecalho", nfe.Ide.tpEmis != teNormal);
  visivel("ChildContingenciaIdentificacao", nfe.Ide.tpEmis != teNormal);
}

}  // namespace

TFiscalNFeFRClass::TFiscalNFeFRClass(TFiscalDFeDANFeReport& aOwner)
    : owner_(aOwner),
      relatorio_(std::make_unique<MotorRelatorio>()),
      pdf_(std::make_unique<ExportacaoPdf>()) {
  // The callback reads NFe when it runs, so in a report of several notes each page follows the
  // note being prepared at that moment. Capturing this is sound because the class cannot be copied
  // and owns the engine that holds the callback.
  relatorio_->OnBeforePrint = [this](ObjetoRelatorio& objeto, PaginaRelatorio& pagina) {
    antesDeImprimir(*this, objeto, pagina);
  };
  pdf_->Subject = "Exportando DANFE para PDF";
  for (const std::string& nome : NomesDataSets())
    criar(nome);
}

// Defined here, where the engine and PDF filter types are complete: the header only
// forward-declares them, and unique_ptr needs the full type to delete its object.
TFiscalNFeFRClass::~TFiscalNFeFRClass() = default;

const std::string& TFiscalNFeFRClass::ArquivoPDF() const {
  return pdf_->FileName;
}

SaidaRelatorio& TFiscalNFeFRClass::saida() {
  if (saida_ != nullptr) return *saida_;
  // The Qt output is created on first need and then kept. An engine that was given its own output
  // through SetSaida never builds it.
  if (!saidaPadrao_) saidaPadrao_ = std::make_unique<SaidaRelatorioQt>();
  return *saidaPadrao_;
}

void TFiscalNFeFRClass::SetDataSetsToFrxReport() {
  // Runs again with each template load, so the engine's list is emptied first; otherwise every
  // preparation would add the same eighteen datasets once more.
  relatorio_->ClearDataSets();
  static const char* const ordem[] = {
      "Identificacao",  "Emitente",
      "Destinatario",   "DadosProdutos",
      "CalculoImposto", "Transportador",
      "Veiculo",        "Volumes",
      "Eventos",        "ISSQN",
      "Fatura",         "LocalRetirada",
      "LocalEntrega",   "InformacoesAdicionais",
      "Pagamento",      "Parametros",
      "Duplicatas",     "Inutilizacao",
  };
  for (const char* nome : ordem)
    relatorio_->AddDataSet(DataSet(nome));
}

// `palavra` names the report in the messages: "do DANFE", "do EVENTO", "de INUTILIZAÇÃO".
void TFiscalNFeFRClass::carregarTemplate(const std::string& setting, std::string_view palavra) {
  SetDataSetsToFrxReport();
  const std::string caminho = trimText(setting);
  if (caminho.empty()) {
    throw EFiscalNFeDANFEFR("Caminho do arquivo de impressão " + std::string(palavra) +
                            " não assinalado.");
  }
  // The last four characters decide, counted in UTF-8 characters so that an accented letter is
  // never cut: "modelo.fr3" gives ".FR3" and is a file. A setting shorter than four characters is
  // compared whole and so counts as layout text.
  const std::string final =
      upperAscii(utf8::substr(caminho, utf8::length(caminho) >= 4 ? utf8::length(caminho) - 4 : 0));
  if (final == ".FR3") {
    std::error_code erro;
    // With the error code overload, a path that cannot be examined counts as not being a file, and
    // the caller gets this class's exception instead of a filesystem_error.
    if (!std::filesystem::is_regular_file(caminho, erro)) {
      throw EFiscalNFeDANFEFR("Caminho do arquivo de impressão " + std::string(palavra) + " \"" +
                              setting + "\" inválido.");
    }
    relatorio_->LoadFromFile(caminho);
  } else {
    relatorio_->LoadFromText(setting);
  }
}

// Shared by the three reports. `completas` is true for the DANFE only; the event and voiding
// reports leave the print mode, sheet and editing flag as they stand in the engine.
void TFiscalNFeFRClass::aplicarOpcoes(bool completas) {
  MotorRelatorio::OpcoesImpressao& opcoes = relatorio_->PrintOptions;
  opcoes.Copies = owner_.NumCopias();
  opcoes.ShowDialog = owner_.MostraSetup;
  if (completas) {
    opcoes.PrintMode = PrintMode;
    opcoes.PrintOnSheet = PrintOnSheet;
    relatorio_->AllowEdit = false;
  }
  relatorio_->ShowProgress = owner_.MostraStatus;
  relatorio_->ShowCaptions = ExibeCaptionButton;
  relatorio_->BorderIcons = BorderIcon;
  if (!owner_.Impressora.empty()) opcoes.Printer = owner_.Impressora;
  // The engine is reused between reports, so margins set for an earlier DANFE and the PossuiNFe
  // variable of an earlier event report are dropped here. Anything a report sets itself must
  // therefore come after this call.
  relatorio_->Margens.reset();
  relatorio_->Variables.clear();
}

// A model 55 note gets the DANFE's margins (centimetres), each only when set above zero.
void TFiscalNFeFRClass::aplicarMargens() {
  if (NFe == nullptr || NFe->Ide.modelo != 55) {
    relatorio_->Margens.reset();
    return;
  }
  // The fallback margins come from the loaded layout, so the template must be loaded before this
  // runs.
  const QMarginsF padrao = relatorio_->Layout().margens;
  const auto margem = [](double centimetros, double anterior) {
    // Centimetres to millimetres: 0.8 becomes 8, while 0 or a negative value keeps the layout's
    // own margin.
    return centimetros > 0 ? centimetros * 10 : anterior;
  };
  relatorio_->Margens = QMarginsF(
      margem(owner_.MargemEsquerda, padrao.left()), margem(owner_.MargemSuperior, padrao.top()),
      margem(owner_.MargemDireita, padrao.right()), margem(owner_.MargemInferior, padrao.bottom()));
}

bool TFiscalNFeFRClass::PrepareReport(const TNFe* aNFe) {
  carregarTemplate(FastFile, "do DANFE");
  aplicarOpcoes(true);
  if (aNFe != nullptr) {
    // The pointer stays set after the preparation, because the before-print rules and arquivoDanfe
    // read it. The caller's note must live until the output is finished.
    NFe = aNFe;
    CarregaDadosNFe();
    aplicarMargens();
    return relatorio_->PrepareReport(true);
  }
  TFiscalNFe* componente = owner_.FiscalNFe();
  if (componente == nullptr) throw EFiscalNFeDANFEFR("Propriedade FiscalNFe não assinalada.");
  bool resultado = false;
  // Cleared before the loop so that a component without notes leaves no pages of an earlier
  // report; the result is then false.
  relatorio_->Pages().clear();
  TNotasFiscais& notas = componente->NotasFiscais();
  for (int i = 0; i < notas.Count(); ++i) {
    NFe = &notas.Items(i).NFe();
    CarregaDadosNFe();
    aplicarMargens();
    // True only for the first note, so the later ones join the same report: three notes call it
    // with true, false, false. NFe ends on the last note, which then names the file.
    resultado = relatorio_->PrepareReport(i == 0);
  }
  return resultado;
}

bool TFiscalNFeFRClass::PrepareReportEvento() {
  carregarTemplate(FastFileEvento, "do EVENTO");
  aplicarOpcoes(false);
  TFiscalNFe* componente = owner_.FiscalNFe();
  if (componente == nullptr) throw EFiscalNFeDANFEFR("Propriedade FiscalNFe não assinalada.");
  // An empty list has nothing to print.
  if (componente->EventoNFe().Evento.Count() == 0) {
    throw EFiscalNFeDANFEFR("Evento não foi assinalado.");
  }
  Evento = &componente->EventoNFe();
  CarregaDadosEventos();
  // Forgets the note of an earlier report, so that the before-print rules and datasets use a note
  // only when the component holds one now.
  NFe = nullptr;
  if (componente->NotasFiscais().Count() > 0) {
    // Has to follow aplicarOpcoes, which clears the variables. The single quotes are part of the
    // stored value.
    relatorio_->Variables["PossuiNFe"] = "'S'";
    NFe = &componente->NotasFiscais().Items(0).NFe();
    CarregaDadosNFe();
  }
  return relatorio_->PrepareReport(true);
}

bool TFiscalNFeFRClass::PrepareReportInutilizacao() {
  carregarTemplate(FastFileInutilizacao, "de INUTILIZAÇÃO");
  aplicarOpcoes(false);
  if (owner_.FiscalNFe() == nullptr) {
    throw EFiscalNFeDANFEFR("Propriedade FiscalNFe não assinalada.");
  }
  // Keeps the chosen data in the member, since both the fill rules and arquivoInutilizacao read it
  // from there.
  Inutilizacao = inutilizacaoAImprimir();
  if (Inutilizacao == nullptr) throw EFiscalNFeDANFEFR("INUTILIZAÇÃO não foi assinalada.");
  NFe = nullptr;
  CarregaDadosInutilizacao();
  return relatorio_->PrepareReport(true);
}

const DadosInutilizacao* TFiscalNFeFRClass::inutilizacaoAImprimir() {
  // After one report from the component, Inutilizacao points at the engine's own copy. That does
  // not count as a voiding set by the caller, so the copy is filled again and follows what the
  // component holds now.
  if (Inutilizacao != nullptr && Inutilizacao != &inutilizacaoDoComponente_) return Inutilizacao;
  TFiscalNFe* componente = owner_.FiscalNFe();
  // The component is not null here: PrepareReportInutilizacao checks the link before calling.
  const TinutNFe& pedido = componente->InutNFe();
  const TRetInutNFe& ret = pedido.RetInutNFe;
  // Nothing is loaded when neither the request nor the answer has an id and the answer has no
  // status. An answer carrying only a status is still printed.
  if (pedido.ID().empty() && ret.Id.empty() && ret.cStat == 0) return nullptr;
  DadosInutilizacao& dados = inutilizacaoDoComponente_;
  // Id, version and justification fall back to the request when the answer leaves them empty; the
  // remaining fields come from the answer alone.
  dados.Id = ret.Id.empty() ? pedido.ID() : ret.Id;
  dados.versao = ret.versao.empty() ? pedido.Versao : ret.versao;
  dados.tpAmb = ret.tpAmb;
  dados.verAplic = ret.verAplic;
  dados.cStat = ret.cStat;
  dados.xMotivo = ret.xMotivo;
  dados.xJust = ret.xJust.empty() ? pedido.xJust : ret.xJust;
  dados.cUF = ret.cUF;
  dados.ano = ret.ano;
  dados.CNPJ = ret.CNPJ;
  dados.Modelo = ret.Modelo;
  dados.Serie = ret.Serie;
  dados.nNFIni = ret.nNFIni;
  dados.nNFFin = ret.nNFFin;
  dados.dhRecbto = ret.dhRecbto;
  dados.nProt = ret.nProt;
  return &dados;
}

MotorRelatorio* TFiscalNFeFRClass::GetPreparedReport() {
  // The blank test comes first because PrepareReport would throw for an empty setting. A missing
  // template file or component link still throws. The engine returned stays owned here and is
  // refilled by the next preparation.
  if (trimText(FastFile).empty() || !PrepareReport(nullptr)) return nullptr;
  return relatorio_.get();
}

MotorRelatorio* TFiscalNFeFRClass::GetPreparedReportEvento() {
  if (trimText(FastFileEvento).empty() || !PrepareReportEvento()) return nullptr;
  return relatorio_.get();
}

MotorRelatorio* TFiscalNFeFRClass::GetPreparedReportInutilizacao() {
  if (trimText(FastFileInutilizacao).empty() || !PrepareReportInutilizacao()) return nullptr;
  return relatorio_.get();
}

std::string TFiscalNFeFRClass::arquivoDanfe() const {
  if (NFe == nullptr) return {};
  return KeepDigits(NFe->infNFe.ID) + "-nfe.pdf";
}

std::string TFiscalNFeFRClass::arquivoEvento() const {
  if (Evento == nullptr || Evento->Evento.Count() == 0) return {};
  std::string id = Evento->Evento.Items(0).InfEvento.id;
  // Removes every "ID" in any case: "ID110111" becomes "110111". Upper-casing ASCII letters keeps
  // the length, so a position found in the copy is valid in the original.
  for (std::size_t posicao = upperAscii(id).find("ID"); posicao != std::string::npos;
       posicao = upperAscii(id).find("ID")) {
    id.erase(posicao, 2);
  }
  return id + "-procEventoNFe.pdf";
}

std::string TFiscalNFeFRClass::arquivoInutilizacao() const {
  if (Inutilizacao == nullptr) return {};
  return KeepDigits(Inutilizacao->Id) + "-procInutNFe.pdf";
}

// `documento` is a function, not a string, because the arguments of a call are evaluated in no
// fixed order. Called in the body, it sees the NFe, Evento or Inutilizacao that the preparation
// has just set.
void TFiscalNFeFRClass::imprimir(bool preparado, std::string_view falha,
                                 const std::function<std::string()>& documento) {
  if (!preparado) throw EFiscalNFeDANFEFR("Não foi possível gerar " + std::string(falha));
  relatorio_->PrintOptions.Documento = documento();
  if (owner_.MostraPreview) {
    saida().Visualizar(*relatorio_);
  } else {
    ImprimirRelatorio(*relatorio_, saida());
  }
}

void TFiscalNFeFRClass::ImprimirDANFE(const TNFe* aNFe) {
  imprimir(PrepareReport(aNFe), "o DANFE", [this] { return arquivoDanfe(); });
}

void TFiscalNFeFRClass::ImprimirDANFEResumido(const TNFe* aNFe) {
  imprimir(PrepareReport(aNFe), "o DANFE", [this] { return arquivoDanfe(); });
}

// The note passed in is ignored: events and their note come from the linked component.
void TFiscalNFeFRClass::ImprimirEVENTO(const TNFe*) {
  imprimir(PrepareReportEvento(), "o relatório do EVENTO", [this] { return arquivoEvento(); });
}

void TFiscalNFeFRClass::ImprimirINUTILIZACAO(const TNFe*) {
  imprimir(PrepareReportInutilizacao(), "o relatório de INUTILIZAÇÃO",
           [this] { return arquivoInutilizacao(); });
}

void TFiscalNFeFRClass::exportarPdf(const std::string& titulo, const std::string& nomeArquivo) {
  ExportacaoPdf& pdf = *pdf_;
  pdf.Author = owner_.Sistema;
  pdf.Creator = owner_.Sistema;
  pdf.Producer = owner_.Sistema;
  pdf.Title = titulo;
  pdf.Subject = titulo;
  pdf.Keywords = titulo;
  pdf.EmbeddedFonts = IncorporarFontesPdf;
  pdf.Background = IncorporarBackgroundPdf;
  const bool dialogo = pdf.ShowDialog;
  pdf.ShowDialog = false;
  // Puts the dialog setting back on every way out, including the exceptions for the folder and the
  // export.
  struct Restaurar {
    ExportacaoPdf& pdf;
    bool valor;
    ~Restaurar() { pdf.ShowDialog = valor; }
  } restaurar{pdf, dialogo};
  const std::string arquivo = WithTrailingBackslash(owner_.PathPDF()) + nomeArquivo;
  const std::filesystem::path pasta = std::filesystem::path(arquivo).parent_path();
  std::error_code erro;
  // A bare file name has no parent folder and skips this step. create_directories sets the error
  // code anew, so the test below judges only the creation.
  if (!pasta.empty() && !std::filesystem::is_directory(pasta, erro)) {
    std::filesystem::create_directories(pasta, erro);
    if (erro) {
      throw EFiscalNFeDANFEFR("Não foi possível criar a pasta \"" + pasta.string() +
                              "\": " + erro.message());
    }
  }
  // Set only once the folder exists, so that a failure up to here leaves ArquivoPDF empty.
  pdf.FileName = arquivo;
  try {
    pdf.Export(*relatorio_);
  } catch (...) {
    // The name must not point to a PDF that was not completed; the exception itself goes on to the
    // caller.
    pdf.FileName.clear();
    throw;
  }
}

void TFiscalNFeFRClass::ImprimirDANFEPDF(const TNFe* aNFe) {
  // Cleared before preparing, since that step can throw too, and ArquivoPDF would otherwise still
  // name the PDF of an earlier call.
  pdf_->FileName.clear();
  if (!PrepareReport(aNFe)) throw EFiscalNFeDANFEFR("Não foi possível gerar o DANFE");
  exportarPdf("Nota Fiscal Eletrônica", arquivoDanfe());
}

void TFiscalNFeFRClass::ImprimirEVENTOPDF(const TNFe*) {
  pdf_->FileName.clear();
  if (!PrepareReportEvento()) {
    throw EFiscalNFeDANFEFR("Não foi possível gerar o relatório do EVENTO");
  }
  exportarPdf("Eventos Nota Fiscal Eletrônica", arquivoEvento());
}

void TFiscalNFeFRClass::ImprimirINUTILIZACAOPDF(const TNFe*) {
  pdf_->FileName.clear();
  if (!PrepareReportInutilizacao()) {
    throw EFiscalNFeDANFEFR("Não foi possível gerar o relatório de INUTILIZAÇÃO");
  }
  // The file name is worked out after the preparation, which is what sets Inutilizacao.
  exportarPdf("Inutilização de Numeração", arquivoInutilizacao());
}

}  // namespace fiscal
