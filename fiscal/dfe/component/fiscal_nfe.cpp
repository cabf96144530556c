/*
 * Ties the NFe component together: it builds the configuration, notes and web services, links the
 * DANFE report, and answers questions about status codes, schemas and service addresses. Service
 * lookups turn the configured model, state, environment and version into arguments for the
 * TFiscalDFe base, which does the search. Clock and sleeper fall back to shared system ones when
 * none is set. Status changes go through SetStatus, which informs the OnStatusChange handler.
 */
#include "fiscal/dfe/component/fiscal_nfe.h"

#include "fiscal/base/numbers/number_text.h"
#include "fiscal/base/time/sleeper.h"
#include "fiscal/dfe/component/notas_fiscais.h"
#include "fiscal/dfe/messages/nfe_pedidos.h"
#include "fiscal/dfe/report/danfe_report.h"
#include "fiscal/dfe/services/web_services.h"

namespace fiscal {

TFiscalNFe::TFiscalNFe() : TFiscalDFe(false) {
  // Called from this body because a virtual call made during the base constructor would not yet
  // reach this class's overrides. It must precede the lines below, which use Configuracoes().
  Criar();
  configuracoesNFe_ = &Configuracoes();
  notasFiscais_ = std::make_unique<TNotasFiscais>(*this);
  inutNFe_ = std::make_unique<TinutNFe>();
  webServices_ = std::make_unique<TWebServices>(*this);
  TArquivosConfNFe& arquivos = Configuracoes().Arquivos();
  // Evaluated at each call, so a certificate read later is seen; until one is read the answer is
  // empty. It captures `this` and must not be called after the component is gone.
  arquivos.CNPJCertificado = [this]() -> std::string {
    return SSL().CertificadoLido() ? SSL().CertCNPJ() : std::string();
  };
}

TFiscalNFe::~TFiscalNFe() {
  // Makes a linked report drop its pointer to this component before it dangles.
  SetDANFE(nullptr);
}

std::unique_ptr<TConfiguracoes> TFiscalNFe::CriarConfiguracoes() {
  return std::make_unique<TConfiguracoesNFe>(this);
}

void TFiscalNFe::SetDANFE(TFiscalDFeDANFeReport* value) {
  if (value == danfe_) return;
  TFiscalDFeDANFeReport* antigo = danfe_;
  // Stored before either report is told, so that if SetFiscalNFe calls back here the equality test
  // above ends the recursion. The old report is unlinked only while it still points to this
  // component, not when another has taken it.
  danfe_ = value;
  if (antigo != nullptr && antigo->FiscalNFe() == this) antigo->SetFiscalNFe(nullptr);
  if (value != nullptr) value->SetFiscalNFe(this);
}

void TFiscalNFe::SetStatus(TStatusFiscalNFe value) {
  if (value == status_) return;
  // Stored before the handler runs, so the handler reads the new status.
  status_ = value;
  if (OnStatusChange) OnStatusChange(*this);
}

const Clock& TFiscalNFe::Relogio() const {
  static const SystemClock sistema;
  return relogio_ != nullptr ? *relogio_ : sistema;
}

const Sleeper& TFiscalNFe::Espera() const {
  static const ThreadSleeper dormir;
  return espera_ != nullptr ? *espera_ : dormir;
}

void TFiscalNFe::SetRelogio(const Clock* relogio) {
  relogio_ = relogio;
  // Passed on so that the file settings use the same clock. Only the pointer is kept, so the clock
  // must outlive its use here.
  Configuracoes().Arquivos().Relogio = relogio;
}

std::string TFiscalNFe::NomeSchemaDoServico(std::string_view nomeServico) const {
  const CodeReading<TLayOut> layout = StrToLayOut(nomeServico);
  if (!layout.ok) return {};
  return SchemaNFeToStr(LayOutToSchema(layout.value));
}

std::string TFiscalNFe::GetNomeModeloDFe() const {
  return ModeloDFToNome(configuracoesNFe_->Geral().ModeloDF());
}

void TFiscalNFe::EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                             const std::string& sMensagem, const std::vector<std::string>& sCC,
                             const std::vector<std::string>& anexos,
                             const std::optional<TDFeAnexoEmMemoria>& streamNFe,
                             const std::vector<std::string>& sReplyTo) {
  SetStatus(stNFeEmail);
  try {
    TFiscalDFe::EnviarEmail(sPara, sAssunto, sMensagem, sCC, anexos, streamNFe, sReplyTo);
  } catch (...) {
    // The status returns to idle on failure as well, and the original exception still reaches the
    // caller.
    SetStatus(stIdle);
    throw;
  }
  SetStatus(stIdle);
}

bool TFiscalNFe::CstatConfirmada(int aValue) {
  switch (aValue) {
    case 100:
    case 110:
    case 150:
    case 301:
    case 302:
    case 303:
      return true;
    default:
      return false;
  }
}

bool TFiscalNFe::CstatProcessado(int aValue) {
  return CstatConfirmada(aValue);
}

bool TFiscalNFe::CstatCancelada(int aValue) {
  // Shares no code with CstatConfirmada, so a status is never both confirmed and cancelled.
  return aValue == 101 || aValue == 151 || aValue == 155;
}

bool TFiscalNFe::EhAutorizacao(TpcnVersaoDF aVersao, TpcnModeloDF aModelo, int aUFCodigo) {
  if (aVersao < ve310) return false;
  // Relies on the order of TpcnVersaoDF. At ve310 an moNFCe note gives false for state 13 and true
  // for state 35; in later versions state 13 gives true as well.
  return !(aVersao == ve310 && aModelo == moNFCe && aUFCodigo == 13);
}

TSchemaNFe TFiscalNFe::IdentificaSchema(std::string_view aXML) {
  // The first tag found decides, so a text holding both a note and an event counts as a note. The
  // tags are searched without ">" because attributes may follow. A text with none of them is also
  // taken as a note.
  if (aXML.find("<infNFe") != std::string_view::npos) return schNfe;
  if (aXML.find("<infCanc") != std::string_view::npos) return schcancNFe;
  if (aXML.find("<infInut") != std::string_view::npos) return schInutNFe;
  if (aXML.find("<infEvento") == std::string_view::npos) return schNfe;
  std::string tipo;
  const auto inicio = aXML.find("<tpEvento>");
  if (inicio != std::string_view::npos) {
    const auto de = inicio + std::string_view("<tpEvento>").size();
    const auto fim = aXML.find("</tpEvento>", de);
    if (fim != std::string_view::npos) tipo = aXML.substr(de, fim - de);
  }
  const auto first = tipo.find_first_not_of(" \t\r\n");
  // Trims blanks around the code: in " 110111 " the first digit is at 1 and the last at 6, so 6 -
  // 1 + 1 = 6 characters are kept. A blank value becomes empty and ends at schEnvCCe, like an
  // unlisted code.
  tipo = first == std::string::npos
             ? std::string()
             : tipo.substr(first, tipo.find_last_not_of(" \t\r\n") - first + 1);
  if (tipo == "110111") return schEnvEventoCancNFe;
  if (tipo == "210200" || tipo == "210210" || tipo == "210220" || tipo == "210240")
    return schEnvConfRecebto;
  if (tipo == "110140") return schEnvEPEC;
  return schEnvCCe;
}

std::string TFiscalNFe::GerarNomeArqSchema(TLayOut aLayOut, double versaoServico) {
  const std::string nome = SchemaNFeToStr(LayOutToSchema(aLayOut));
  if (nome.empty()) return {};
  double versao = versaoServico;
  return LocalizarArquivoSchema(nome, versao);
}

void TFiscalNFe::LerServicoDeParams(TLayOut layOutServico, double& versao, std::string& url,
                                    std::string& servico, std::string& soapAction) {
  TConfiguracoesNFe& config = Configuracoes();
  std::string local;
  // Under these two emission forms the virtual authoriser's section replaces the state's own.
  switch (config.Geral().FormaEmissao) {
    case teSVCAN:
      local = "SVC-AN";
      break;
    case teSVCRS:
      local = "SVC-RS";
      break;
    default:
      local = config.WebServices().UF();
      break;
  }
  versao = VersaoDFToDbl(config.Geral().VersaoDF);
  // Emptied first so that values from an earlier lookup cannot remain when the caller reuses its
  // strings.
  url.clear();
  servico.clear();
  soapAction.clear();
  TFiscalDFe::LerServicoDeParams(GetNomeModeloDFe(), local, config.WebServices().Ambiente,
                                 LayOutToStr(layOutServico), versao, url, servico, soapAction);
}

std::string TFiscalNFe::LerVersaoDeParams(TLayOut layOutServico) {
  TConfiguracoesNFe& config = Configuracoes();
  const double versao = TFiscalDFe::LerVersaoDeParams(
      GetNomeModeloDFe(), config.WebServices().UF(), config.WebServices().Ambiente,
      LayOutToStr(layOutServico), VersaoDFToDbl(config.Geral().VersaoDF));
  // Two decimals with a point, so 3.1 is written "3.10".
  return FormatFloatPlain('.', "0.00", versao);
}

TpcnVersaoQrCode TFiscalNFe::AjustarVersaoQRCode(TpcnVersaoQrCode aVersaoQRCode,
                                                 TpcnVersaoDF aVersaoXML) {
  // Up to ve310 the requested version is ignored. Above it anything below veqr200, veqr000
  // included, becomes veqr100, and veqr200 or later is kept.
  if (aVersaoXML <= ve310) return veqr000;
  return aVersaoQRCode < veqr200 ? veqr100 : aVersaoQRCode;
}

}  // namespace fiscal
