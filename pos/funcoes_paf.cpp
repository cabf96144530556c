// The PAF-ECF object's operations over the fiscal printer that the main data module calls: the
// port, the managerial report, the fiscal coupon, the printer's counters and the document-control
// rows.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "app/devices/fiscal_ecf.h"
#include "app/modules/cliente_cupom.h"
#include "app/modules/dm_fiscal.h"
#include "app/modules/dm_torvane_cache.h"
#include "app/routines/dialog_service.h"
#include "app/routines/library.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/text/cp1252.h"
#include "pos/funcoes_paf.h"

namespace pos {

namespace {

QString q(const char* text) {
  return QString::fromUtf8(text);
}

std::string s(const QString& text) {
  return text.toStdString();
}

// Each printer text goes as 8-bit text.
std::string oitoBits(const QString& text) {
  return fiscal::utf8ToCp1252(text.toStdString());
}

const QString kErroImpressora = QStringLiteral("Erro ao comunicar com a impressora!!!");

const fiscal::SystemClock kRelogioDoSistema;

// The time of day `segundos` after midnight (day zero).
fiscal::DateTime horaDoDia(int segundos) {
  return *fiscal::DateTime::fromParts({1899, 12, 30, static_cast<unsigned>(segundos / 3600),
                                       static_cast<unsigned>(segundos / 60 % 60),
                                       static_cast<unsigned>(segundos % 60), 0});
}

}  // namespace

void TFuncoesPAF::Conectar(app::FiscalPrinter& ecf, app::DialogService& dialogs,
                           std::function<void()> encerrarAplicacao) {
  ecf_ = &ecf;
  dialogs_ = &dialogs;
  encerrarAplicacao_ = std::move(encerrarAplicacao);
}

app::FiscalPrinter& TFuncoesPAF::ecf() const {
  if (ecf_ == nullptr) throw app::EFiscalECF("Impressora fiscal não associada");
  return *ecf_;
}

app::DialogService& TFuncoesPAF::dialogs() const {
  if (dialogs_ == nullptr) throw std::logic_error("PAF-ECF sem o serviço de mensagens");
  return *dialogs_;
}

const fiscal::Clock& TFuncoesPAF::relogio() const {
  return relogio_ != nullptr ? *relogio_ : kRelogioDoSistema;
}

app::FormasPagamentoECF TFuncoesPAF::formasPagamento() const {
  return {gDINHEIRO, gCHEQUE, gCARTAO, gNP, gCARNE, gBOLETO, gOUTROS};
}

void TFuncoesPAF::guardaDataHora(fiscal::DateTime dataHora) {
  const fiscal::DateTimeParts partes = dataHora.parts();
  app::gDataUltimoDocECF = *fiscal::DateTime::fromDate(partes.year, partes.month, partes.day);
  app::gHoraUltimoDocECF =
      horaDoDia(static_cast<int>(partes.hour * 3600 + partes.minute * 60 + partes.second));
}

// ---------------------------------------------------------------------------------------------
// The printer's port and managerial reports

bool TFuncoesPAF::AbrePortaSerial() {
  // Without a model there is no printer to open: the operator is told, the program is asked to
  // end, and nothing is activated.
  if (gModeloECF == 0) {
    dialogs().messageBox(q("É necessário configurar uma impressora!"), QString(),
                         app::MessageIcon::information, app::MessageButtons::ok);
    if (encerrarAplicacao_) encerrarAplicacao_();
    return false;
  }
  try {
    app::FiscalPrinter& impressora = ecf();
    impressora.SetOperador(s(gCaixa));
    impressora.SetModelo(gModeloECF);
    impressora.Porta = s(gPortaECF);
    // Models 1 to 3 keep the component's own line settings.
    if (gModeloECF > 3) {
      impressora.Device.Baud = gBaudRateECF;
      impressora.Device.Data = gDataBitsECF;
      impressora.Device.Parity = gParityECF;
      impressora.Device.Stop = gStopBitsECF;
      impressora.Device.HandShake = gHandShakingECF;
      impressora.Device.HardFlow = gHardFlowECF;
      impressora.Device.SoftFlow = gSoftFlowECF;
    }
    impressora.Ativar();
    return true;
  } catch (const std::exception&) {
    dialogs().messageBox(q("Erro ao comunicar com ECF. Verifique o ECF!"), QString(),
                         app::MessageIcon::error, app::MessageButtons::ok);
    return false;
  }
}

void TFuncoesPAF::FechaPortaSerial() {
  ecf().Desativar();
}

bool TFuncoesPAF::Abre_RelatorioGerencial(int Indice) {
  try {
    ecf().AbreRelatorioGerencial(Indice <= 0 ? 0 : Indice);
    return true;
  } catch (const std::exception&) {
    dialogs().messageBox(kErroImpressora, QString(), app::MessageIcon::error,
                         app::MessageButtons::ok);
    return false;
  }
}

void TFuncoesPAF::ImprimeRelatorioGerencial(const QString& pTexto) {
  try {
    ecf().LinhaRelatorioGerencial(oitoBits(pTexto + q("\r\n")), 0);
  } catch (const std::exception&) {
    dialogs().messageBox(kErroImpressora, QString(), app::MessageIcon::error,
                         app::MessageButtons::ok);
  }
}

void TFuncoesPAF::FechaRelatorioGerencial(int pTipoDoc) {
  try {
    app::FiscalPrinter& impressora = ecf();
    impressora.FechaRelatorio();
    // One reading gives both date and time, so the two never straddle midnight.
    guardaDataHora(impressora.DataHora());
    const QString sigla = pTipoDoc == 0 ? q("RG") : pTipoDoc == 1 ? q("CM") : QString();
    GravaDadosDocECF(sigla, 0);
  } catch (const std::exception&) {
    dialogs().messageBox(kErroImpressora, QString(), app::MessageIcon::error,
                         app::MessageButtons::ok);
  }
}

void TFuncoesPAF::AtualizaINI(bool CapturaMD5Atual) {
  std::error_code erro;
  if (app::gModeloDocumento != 0 || !std::filesystem::exists(executableDir_ / kArquivoINI, erro)) {
    return;
  }
  CapturaDadosECF();
  gSerial = app::gDadosECF.Serial;
  gGT = QString::fromStdString(fiscal::FormatNumberPtBr("0.00", app::gDadosECF.GT));
  if (CapturaMD5Atual) gMD5 = GeraMD5PAFECF();
  GravaArqINI(gSerial, gGT, gMD5, gModeloECF);
}

// ---------------------------------------------------------------------------------------------
// The fiscal coupon

app::TEstadoECF TFuncoesPAF::EstadoECF() {
  return ecf().Estado();
}

QString TFuncoesPAF::NumSerieECF() {
  return QString::fromStdString(ecf().NumSerie());
}

bool TFuncoesPAF::operacaoCupom(const std::function<void()>& operacao) {
  ultimaRecusa_.clear();
  try {
    operacao();
    return true;
  } catch (const std::exception& erro) {
    ultimaRecusa_ = QString::fromUtf8(erro.what());
    return false;
  }
}

bool TFuncoesPAF::AbreCupomFiscal() {
  const bool aberto = operacaoCupom([this] {
    const app::TClienteCupom& cliente = app::gClienteCupom;
    if (cliente.CPF.trimmed() != QLatin1String("11111111111")) {
      ecf().AbreCupom(s(cliente.CPF), s(cliente.Cliente),
                      s(cliente.Endereco + q(",") + cliente.Numero + q("-") + cliente.Bairro));
    } else {
      ecf().AbreCupom({}, {}, {});
    }
  });
  if (!aberto) {
    dialogs().messageBox(q("Erro ao abrir cupom fiscal. Verifique o ECF!"), QString(),
                         app::MessageIcon::error, app::MessageButtons::ok);
  }
  return aberto;
}

bool TFuncoesPAF::GravaDadosDocECF(const QString& pSigla, int pTipo) {
  try {
    if (sCdsControleDoc == nullptr) return false;
    // The document's time: the printer's clock at the end of the last document, less one or
    // two seconds, never before the start of that day. The captured time itself is kept, so
    // two rows without a document between them take the same time.
    const int recuo = pTipo == 0 ? 1 : pTipo == 1 ? 2 : 0;
    const fiscal::DateTimeParts hora = app::gHoraUltimoDocECF.parts();
    const int segundos =
        std::max(0, static_cast<int>(hora.hour * 3600 + hora.minute * 60 + hora.second) - recuo);
    CapturaContadoresECF(0);

    app::ClientDataSet& controle = *sCdsControleDoc;
    if (!controle.active()) return false;
    // The dataset's own handlers give the row its key, company, counters and cash register (as
    // just captured) and, on saving, its digest.
    controle.append();
    const auto campo = [&](const char* nome) -> app::Field& {
      return controle.fieldByName(q(nome));
    };
    campo("SIGLA").setAsString(pSigla);
    campo("DATA").setAsDateTime(app::gDataUltimoDocECF);
    campo("HORA").setAsDateTime(horaDoDia(segundos));
    return app::GravaClientDataSet(controle, dialogs());
  } catch (const std::exception&) {
    return false;
  }
}

void TFuncoesPAF::zeraContadores() {
  gCDC = gCOO = gGNF = gGRG = gCCF = gCRZ = gCRO = 0;
}

void TFuncoesPAF::CapturaContadoresECF(int pTipo) {
  if (pTipo != 0) {
    zeraContadores();
    return;
  }
  try {
    app::FiscalPrinter& impressora = ecf();
    gCDC = std::stoi(impressora.NumCDC());
    gCOO = std::stoi(impressora.NumCupom());
    gGNF = std::stoi(impressora.NumGNF());
    gGRG = std::stoi(impressora.NumGRG());
    gCCF = std::stoi(impressora.NumCCF());
    gCRZ = std::stoi(impressora.NumCRZ());
    gCRO = std::stoi(impressora.NumCRO());
  } catch (const std::exception&) {
    dialogs().warning(q("Erro ao comunicar com o ECF!"));
  }
}

bool TFuncoesPAF::ImprimeItemECF(const app::ItemECF& item) {
  return operacaoCupom([&] {
    ecf().VendeItem(s(item.EAN), s(item.Descricao), s(item.Aliquota), item.Quantidade, item.Valor,
                    item.Desconto, s(item.Unidade), "$", s(item.TipoDescAcre), -1);
  });
}

bool TFuncoesPAF::CancelarItemCupom(const QString& pItem) {
  return operacaoCupom([&] {
    bool numero = false;
    const int item = pItem.trimmed().toInt(&numero);
    if (!numero) throw fiscal::EConvertError("'" + s(pItem) + "' não é um número de item");
    ecf().CancelaItemVendido(item);
  });
}

// The closing steps answer false on any failure, whatever the printer's model: a coupon the
// printer did not close is never reported as closed.
bool TFuncoesPAF::IniciaFechamentoCupom(const QString& /*pTipo*/, const QString& pVal) {
  return operacaoCupom([&] { ecf().SubtotalizaCupom(fiscal::ParseFloatAnySep(s(pVal)), {}); });
}

bool TFuncoesPAF::RegistraFormaPagtoCupom(const QString& pFormaPag, double pVal) {
  return operacaoCupom([&] { ecf().EfetuaPagamento(s(pFormaPag), pVal, {}, false, 0); });
}

bool TFuncoesPAF::TerminaFechamentoCupom(const QString& pMensagem) {
  return operacaoCupom([&] { ecf().FechaCupom(oitoBits(pMensagem), 0); });
}

bool TFuncoesPAF::CancelaCupomECF() {
  try {
    ecf().CancelaCupom(0);
    return true;
  } catch (const std::exception&) {
    dialogs().warning(q("Erro ao comunicar com a impressora!"));
    return false;
  }
}

}  // namespace pos
