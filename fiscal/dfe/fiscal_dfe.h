#pragma once
// The base of every fiscal-document component: owns the configuration, the security facade
// (TDFeSSL) and the services table, and offers file writing, logging, uniform errors, the
// schema-file search and the services-table lookups.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/dfe/dfe_configuracoes.h"
#include "fiscal/dfe/dfe_mail.h"
#include "fiscal/dfe/dfe_ssl.h"
#include "fiscal/dfe/transport.h"

namespace fiscal {

// Replaces the HTTP transport: fills the answer and the two codes.
struct TransmitResult {
  std::string Resposta;
  int HTTPResultCode = 0;
  int InternalErrorCode = 0;
};
using TransmitEvent =
    std::function<TransmitResult(std::string_view dados, std::string_view url,
                                 std::string_view soapAction, std::string_view mimeType)>;
// Decides about a failed transmission: `retentar` sends again, `tratado` ignores the error.
using TransmitErrorEvent = std::function<void(
    int httpError, int internalError, std::string_view url, std::string_view dadosEnviados,
    std::string_view soapAction, bool& retentar, bool& tratado)>;
// Receives every log line; setting `tratado` marks it handled.
using GerarLogEvent = std::function<void(const std::string& logLine, bool& tratado)>;

class TFiscalDFe {
 public:
  TFiscalDFe() : TFiscalDFe(true) {}
  virtual ~TFiscalDFe();
  TFiscalDFe(const TFiscalDFe&) = delete;
  TFiscalDFe& operator=(const TFiscalDFe&) = delete;

  TConfiguracoes& Configuracoes() { return *configuracoes_; }
  // The security facade: the configuration forwards certificate, proxy, time-out, TLS and
  // library settings into it; web-service calls post through its Enviar.
  TDFeSSL& SSL() { return *ssl_; }

  GerarLogEvent OnGerarLog;
  // Shows a web-service call's log text to the user when WebServices.Visualizar is on and the
  // log handler did not take the text; the user interface sets it.
  std::function<void(const std::string& texto)> OnVisualizar;
  TransmitEvent OnTransmit;
  TransmitErrorEvent OnTransmitError;
  // The hook run before each signature, kept in the security facade (TDFeSSL::AntesDeAssinar):
  // reading and setting it here read and set the facade's.
  const TDFeSSLAntesDeAssinar& OnAntesDeAssinar() const { return ssl_->AntesDeAssinar; }
  void SetOnAntesDeAssinar(TDFeSSLAntesDeAssinar hook) { ssl_->AntesDeAssinar = std::move(hook); }

  // The transport of web-service calls: the one set here (a test seam), else the security
  // facade's Enviar. The component owns it.
  Transport& Transporte();
  void SetTransporte(std::unique_ptr<Transport> transport);

  virtual std::string NomeSchemaDoServico(std::string_view /*nomeServico*/) const { return {}; }
  virtual std::string GetNomeModeloDFe() const { return {}; }
  virtual std::string GetNameSpaceURI() const { return {}; }

  // The text after the first "_v" up to ".xsd"; empty without "_v".
  static std::string VersaoDoNomeSchema(std::string_view nomeArquivo);
  // Empty for 0 or less, else two decimals with ".".
  static std::string VersaoToTexto(double versao);
  // The number in the text ("." or ","); 0 when empty or not a number.
  static double TextoToVersao(std::string_view texto);

  // The schema file of `nomeSchema` in Arquivos.PathSchemas at `versao`, or at the highest lower
  // version present (then `versao` becomes that version; 0 and an empty result when none).
  // Throws EFiscalDFeException when the folder holds no ".xsd" file.
  std::string LocalizarArquivoSchema(std::string_view nomeSchema, double& versao);

  // Fills the services table from WebServices.Params (read first when empty); with
  // `somenteSeNecessario` nothing happens once it is loaded.
  void CarregarParamsServicos(bool somenteSeNecessario = true);
  const IniStore& ServicosStore() const { return servicos_; }

  // The address of `nomeServico` in the section at `versao` or the highest lower version (then
  // `versao` becomes it), else the key without version (then `versao` is 0). Empty when absent.
  void LerServicoChaveDeParams(std::string_view nomeSessao, std::string_view nomeServico,
                               double& versao, std::string& url);
  void LerDeParams(std::string_view nomeSessao, std::string_view nomeServico, double& versao,
                   std::string& servico) {
    LerServicoChaveDeParams(nomeSessao, nomeServico, versao, servico);
  }
  // Address, WSDL name and SOAP action of a service, following "Usar" redirections. Throws
  // EFiscalDFeException for an empty model or state, a missing section, a missing address and a
  // circular redirection; a missing address asked for a version of the retired layouts (above 0
  // and below 4.00) is "Serviço <nome> versão <v> não disponível para <UF>/<ambiente>".
  void LerServicoDeParams(std::string_view modeloDFe, std::string_view uf,
                          TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                          double& versao, std::string& url, std::string& servico,
                          std::string& soapAction);
  void LerServicoDeParams(std::string_view modeloDFe, std::string_view uf,
                          TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                          double& versao, std::string& url);
  // The address LerServicoDeParams finds, with its messages, without consulting the schema
  // folder (which only refines the version found).
  std::string LerEnderecoDeParams(std::string_view modeloDFe, std::string_view uf,
                                  TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                                  double versao);
  // The names of the services a section offers (its keys without their versions), its own and
  // then those of the sections its "Usar" leads to, each once. Throws the lookup's messages for
  // a missing section and a circular redirection.
  std::vector<std::string> ServicosDaSessao(std::string_view modeloDFe, std::string_view uf,
                                            TpcnTipoAmbiente tipoAmbiente);
  double LerVersaoDeParams(std::string_view modeloDFe, std::string_view uf,
                           TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                           double versaoBase);
  std::string LerURLDeParams(std::string_view modeloDFe, std::string_view uf,
                             TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                             double versaoBase);

  // How Gravar writes: a document (a note, an event, a voiding) durably, flushed to the storage
  // before it is renamed into place; a copy of an exchange kept for the record without waiting
  // for the storage (a crash may lose it, never leaves a part of it).
  enum class TGravacao { documento, copia };

  // Writes the XML with the UTF-8 declaration into the name's folder, else `aPath`, else
  // Arquivos.PathSalvar (created when missing), through a temporary file renamed over the
  // target. A name with NUL or a ".." step, with a relative folder part other than that
  // configured folder, or with an absolute folder part outside the configured folders
  // (Arquivos.PastasDeGravacao) is refused ("Nome de arquivo inválido: <name>") and nothing is
  // written. Failures go through GerarException as "Erro ao salvar." plus the cause; false when
  // the log handler took that error.
  bool Gravar(std::string_view nomeArquivo, std::string_view conteudoXml,
              std::string_view aPath = {}, bool conteudoEhUtf8 = true,
              TGravacao gravacao = TGravacao::documento);
  // Gravar of a full path the program chose (the folder given as `aPath`).
  bool GravarEm(const std::string& caminho, std::string_view conteudoXml);

  // The linked mail sender, or null; not owned: it must outlive the link.
  TDFeMail* MAIL() const { return mail_; }
  void SetMAIL(TDFeMail* mail) { mail_ = mail; }
  // Sends one message through MAIL: `sMensagem` as the body and, without its markup tags, as the
  // alternative body; `streamNFe` (when given) and the files of `anexos` as attachments. Throws
  // EFiscalDFeException "Componente de e-mail não associado" without MAIL; the sender's
  // failures pass through.
  virtual void EnviarEmail(const std::string& sPara, const std::string& sAssunto,
                           const std::string& sMensagem, const std::vector<std::string>& sCC,
                           const std::vector<std::string>& anexos,
                           const std::optional<TDFeAnexoEmMemoria>& streamNFe,
                           const std::vector<std::string>& sReplyTo);

  // Hands a non-empty line to OnGerarLog; answers whether the handler took it.
  bool FazerLog(const std::string& msg);
  // Logs "ERRO: " + text and throws EFiscalDFeException with the text (plus CR LF and the cause's
  // message when given; the cause's message alone when the text is empty), unless the log
  // handler took the line.
  void GerarException(const std::string& msg, const std::exception* cause = nullptr);

 protected:
  // A document family passes false and calls Criar() from its own constructor.
  explicit TFiscalDFe(bool criar);
  // Creates the configuration and hands its security settings and GetNameSpaceURI to the facade.
  void Criar();
  virtual std::unique_ptr<TConfiguracoes> CriarConfiguracoes();

 private:
  // Steps of LerServicoDeParams before the schema folder: fills the three texts and answers the
  // version of the keys found.
  double lerEnderecoDeParams(std::string_view modeloDFe, std::string_view uf,
                             TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                             double versao, std::string& url, std::string& servico,
                             std::string& soapAction);
  std::unique_ptr<TDFeSSL> ssl_ = std::make_unique<TDFeSSL>();
  std::unique_ptr<TConfiguracoes> configuracoes_;
  std::unique_ptr<Transport> transport_;
  IniStore servicos_;
  bool servicosCarregados_ = false;
  std::vector<std::string> schemas_;
  std::string pastaSchemas_;
  TDFeMail* mail_ = nullptr;
};

// A part of a file name taken from an answer or a document: `valor` when it is exactly `digitos`
// digits (a receipt 15, an access key 44); anything else throws EFiscalDFeException "Nome de
// arquivo inválido: <valor>".
inline constexpr std::size_t kDigitosRecibo = 15;
inline constexpr std::size_t kDigitosChave = 44;
std::string ParteDeNomeNumerica(std::string_view valor, std::size_t digitos);

}  // namespace fiscal
