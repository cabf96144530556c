/*
 * Holds what the services of one document type share: configuration, security facade, transport,
 * service address table, schema lookup, file writing and error reporting. Criar builds the
 * configuration first and copies its values into the facade. An address is looked up in a section
 * named after model, state and environment, following redirects until one is found, and the
 * version is then matched against the schema files present. The address table and the schema list
 * are loaded on demand and kept in members. Failed writes end in GerarException, while lookup
 * errors are thrown directly.
 */
#include "fiscal/dfe/fiscal_dfe.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/file_util.h"
#include "fiscal/base/numbers/decimal.h"
#include "fiscal/base/text/text_case.h"
#include "fiscal/base/xml/xml_text.h"

namespace fiscal {

namespace {

std::string inQuotes(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Builds names such as NFe_SP_H for model NFe, state SP and the test environment; every other
// environment value gives the suffix P.
std::string secaoDeServicos(std::string_view modeloDFe, std::string_view uf,
                            TpcnTipoAmbiente tipoAmbiente) {
  return std::string(modeloDFe) + "_" + std::string(uf) + "_" +
         (tipoAmbiente == taHomologacao ? "H" : "P");
}

// Web-service calls through the security facade, its codes read after every attempt.
class FacadeTransport final : public Transport {
 public:
  // Keeps a reference, so the facade must outlive this object. Both codes are read from the facade
  // at the moment of asking and are not stored here.
  explicit FacadeTransport(TDFeSSL& ssl) : ssl_(ssl) {}
  std::string Enviar(std::string_view body, std::string_view url, std::string_view soapAction,
                     std::string_view mimeType) override {
    return ssl_.Enviar(body, url, soapAction, mimeType);
  }
  int HTTPResultCode() const override { return ssl_.HTTPResultCode(); }
  int InternalErrorCode() const override { return ssl_.InternalErrorCode(); }

 private:
  TDFeSSL& ssl_;
};

std::string semBarraFinal(const std::filesystem::path& p) {
  std::string text = p.lexically_normal().string();
  // Normalising keeps a trailing slash, which would make two spellings of one folder differ. The
  // size test leaves the root folder as a single slash.
  while (text.size() > 1 && text.back() == '/')
    text.pop_back();
  return text;
}

// Whether `pasta` (absolute) is `base` or lies below it, links resolved.
bool dentroDe(const std::filesystem::path& pasta, const std::string& base) {
  if (base.empty()) return false;
  std::error_code erro;
  // The weak form resolves the part of the path that exists and accepts a remainder that does not,
  // so a folder still to be created can be judged. An error counts as being outside.
  const std::string alvo = semBarraFinal(std::filesystem::weakly_canonical(pasta, erro));
  if (erro) return false;
  const std::string raiz =
      semBarraFinal(std::filesystem::weakly_canonical(std::filesystem::absolute(base), erro));
  if (erro) return false;
  // The added slash stops /dados/nfe2 from passing as part of /dados/nfe. The root already ends in
  // one, and doubling it would match nothing.
  return alvo == raiz || alvo.starts_with(raiz == "/" ? raiz : raiz + "/");
}

// Never returns, which is why ParteDeNomeNumerica can end with this call and no return statement.
[[noreturn]] void recusarNome(std::string_view nome) {
  std::string mostrado;  // a NUL would cut the message short
  for (const char c : nome)
    mostrado += c == '\0' ? std::string("\\0") : std::string(1, c);
  throw EFiscalDFeException("Nome de arquivo inválido: " + mostrado);
}

// A name may only land in the folder it is meant for: no NUL, no ".." step, and a folder part
// only when it is the configured folder or a full path inside one of the configured folders (a
// relative folder part comes from text pasted into a name, and would resolve against the working
// folder; an absolute one elsewhere, from a name part taken from an answer or a document).
bool nomeDeArquivoSeguro(const std::string& nome, const std::filesystem::path& path,
                         const std::string& pastaConfigurada,
                         const std::vector<std::string>& pastasDeGravacao) {
  if (nome.find('\0') != std::string::npos) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  const std::filesystem::path filename = path.filename();
  if (filename == "." || filename == "..") return false;
  const std::filesystem::path folder = path.parent_path();
  // A bare name has no folder of its own, and Gravar puts it in the configured folder.
  if (folder.empty()) return true;
  if (folder.is_absolute()) {
    return std::any_of(pastasDeGravacao.begin(), pastasDeGravacao.end(),
                       [&](const std::string& base) { return dentroDe(folder, base); });
  }
  // Compares normalised text without touching the disk, so ./xml/ and xml are the same folder
  // here.
  return !pastaConfigurada.empty() && semBarraFinal(folder) == semBarraFinal(pastaConfigurada);
}

}  // namespace

TFiscalDFe::TFiscalDFe(bool criar) {
  // Virtual calls made during this constructor stop at this class, so a derived class that
  // supplies its own configuration passes false and calls Criar from its own constructor. The
  // lookups and Gravar need the configuration that Criar makes.
  if (criar) Criar();
}

TFiscalDFe::~TFiscalDFe() = default;

void TFiscalDFe::Criar() {
  configuracoes_ = CriarConfiguracoes();
  auto& certificados = configuracoes_->Certificados();
  auto& webServices = configuracoes_->WebServices();
  auto& geral = configuracoes_->Geral();
  TDFeSSL& ssl = *ssl_;
  ssl.SetArquivoPFX(certificados.ArquivoPFX());
  ssl.SetDadosPFX(certificados.DadosPFX());
  ssl.SetNumeroSerie(certificados.NumeroSerie());
  ssl.SetSenha(certificados.Senha());
  ssl.ProxyHost = webServices.ProxyHost();
  ssl.ProxyPort = webServices.ProxyPort();
  ssl.ProxyUser = webServices.ProxyUser();
  ssl.ProxyPass = webServices.ProxyPass();
  ssl.TimeOut = webServices.TimeOut();
  ssl.TimeOutPorThread = webServices.TimeOutPorThread();
  ssl.SSLType = webServices.SSLType();
  ssl.CABundle = webServices.CABundle();
  ssl.SetSSLCryptLib(geral.SSLCryptLib());
  ssl.SetSSLHttpLib(geral.SSLHttpLib());
  ssl.SetSSLXmlSignLib(geral.SSLXmlSignLib());
  // Copied last, together with the other facade values, as they stand at this moment. Running
  // Criar again would replace the configuration object, leaving references to the old one
  // dangling.
  ssl.NameSpaceURI = GetNameSpaceURI();
}

std::unique_ptr<TConfiguracoes> TFiscalDFe::CriarConfiguracoes() {
  return std::make_unique<TConfiguracoes>(this);
}

Transport& TFiscalDFe::Transporte() {
  // Made on first use, unless SetTransporte has already supplied one.
  if (!transport_) transport_ = std::make_unique<FacadeTransport>(*ssl_);
  return *transport_;
}

void TFiscalDFe::SetTransporte(std::unique_ptr<Transport> transport) {
  // Destroys the previous transport, so references obtained from Transporte become invalid.
  // Passing null makes the next Transporte call build the facade transport again.
  transport_ = std::move(transport);
}

std::string TFiscalDFe::VersaoDoNomeSchema(std::string_view nomeArquivo) {
  // For nfe_v4.00.xsd the marker is found at 3, the rest is 4.00.xsd, the extension starts at 4 in
  // it, and the result is 4.00. Without an extension everything after the marker is returned;
  // without a marker, nothing.
  const auto start = nomeArquivo.find("_v");
  if (start == std::string_view::npos) return {};
  const auto rest = nomeArquivo.substr(start + 2);
  const auto end = upperAscii(rest).find(".XSD");
  return std::string(rest.substr(0, end));
}

std::string TFiscalDFe::VersaoToTexto(double versao) {
  if (versao <= 0) return {};
  return fixedDecimalText(versao, 2);
}

double TFiscalDFe::TextoToVersao(std::string_view texto) {
  std::string text(texto);
  std::replace(text.begin(), text.end(), ',', '.');
  const auto value = parseDecimalText(text);
  // Text that is not a number becomes 0, which the callers treat as having no version. A comma is
  // accepted as the decimal separator.
  return value.value_or(0.0);
}

std::string TFiscalDFe::LocalizarArquivoSchema(std::string_view nomeSchema, double& versao) {
  if (nomeSchema.empty()) return {};
  const std::string pasta = configuracoes_->Arquivos().PathSchemas();
  // The cached list belongs to one folder and is dropped when the configured folder changes. Files
  // added to the same folder later are not noticed while the list is filled.
  if (pasta != pastaSchemas_) {
    schemas_.clear();
    pastaSchemas_ = pasta;
  }
  if (schemas_.empty()) {
    std::error_code error;
    // A folder that cannot be opened sets the error and skips the loop, so it ends in the same
    // exception as a folder without schemas. The list then stays empty and the next call scans
    // again.
    for (std::filesystem::directory_iterator it(pasta, error), end; !error && it != end;
         it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.size() > 4 && upperAscii(name.substr(name.size() - 4)) == ".XSD")
        schemas_.push_back(name);
    }
    if (schemas_.empty())
      throw EFiscalDFeException("Nenhum arquivo de Schema encontrado na pasta: \r\n" + pasta);
    // Directory order is unspecified; sorting makes the choice between equal candidates
    // repeatable.
    std::sort(schemas_.begin(), schemas_.end());
  }

  const std::string wanted = versao != 0
                                 ? std::string(nomeSchema) + "_v" + VersaoToTexto(versao) + ".xsd"
                                 : std::string(nomeSchema) + ".xsd";
  // The folder is joined to the name as plain text, so PathSchemas must end in a separator.
  for (const auto& name : schemas_)
    if (equalsIgnoringCase(name, wanted)) return pasta + name;

  // Without a positive version there is nothing to fall back from, and `versao` is left as the
  // caller gave it.
  if (versao <= 0) return {};
  const std::string prefix = std::string(nomeSchema) + "_v";
  std::string found;
  double best = 0;
  for (const auto& name : schemas_) {
    if (name.rfind(prefix, 0) != 0) continue;
    const double version = TextoToVersao(VersaoDoNomeSchema(name));
    // Picks the newest schema not above the requested version. With files for 3.10 and 5.00 and a
    // request for 4.00, 3.10 is taken and 5.00 is passed over.
    if (version > best && version <= versao) {
      best = version;
      found = name;
    }
  }
  // Tells the caller which version was found; 0 goes with an empty path when no candidate fits.
  versao = best;
  return found.empty() ? std::string() : pasta + found;
}

void TFiscalDFe::CarregarParamsServicos(bool somenteSeNecessario) {
  if (somenteSeNecessario && servicosCarregados_) return;
  auto& webServices = configuracoes_->WebServices();
  // Lines already present in Params are used as they are, and LerParams runs just when there are
  // none. Later edits to Params take effect after a call with somenteSeNecessario false.
  if (webServices.Params.empty()) webServices.LerParams();
  std::string text;
  for (const auto& line : webServices.Params)
    text += line + "\n";
  servicos_.loadText(text);
  servicosCarregados_ = true;
}

void TFiscalDFe::LerServicoChaveDeParams(std::string_view nomeSessao, std::string_view nomeServico,
                                         double& versao, std::string& url) {
  url.clear();
  CarregarParamsServicos();
  // An unknown section leaves `versao` untouched and `url` empty; lerEnderecoDeParams reports the
  // missing section afterwards.
  if (!servicos_.sectionExists(nomeSessao)) return;

  const std::string prefix = upperAscii(nomeServico) + "_";
  double found = 0;
  std::string foundKey;
  const std::string exactKey = prefix + fixedDecimalText(versao, 2);
  // An exact version key with a value wins at once. Otherwise the newest version not above the
  // request is used: with keys for 3.10 and 5.00, a request for 4.00 gives 3.10.
  if (!servicos_.readString(nomeSessao, exactKey, "").empty()) {
    found = versao;
    foundKey = exactKey;
  } else {
    for (const auto& key : servicos_.keys(nomeSessao)) {
      const std::string keyUpper = upperAscii(key);
      if (keyUpper.rfind(prefix, 0) != 0) continue;
      // A longer service name sharing this prefix leaves a rest that is not a number; it reads as
      // 0, is not greater than `found`, and is skipped.
      const double version = TextoToVersao(std::string_view(key).substr(prefix.size()));
      if (version > found && version <= versao) {
        found = version;
        foundKey = key;
      }
    }
  }
  // When no versioned key fits, the version becomes 0 and the address comes from the key without a
  // version, if there is one.
  versao = found;
  url = found > 0 ? servicos_.readString(nomeSessao, foundKey, "")
                  : servicos_.readString(nomeSessao, nomeServico, "");
}

double TFiscalDFe::lerEnderecoDeParams(std::string_view modeloDFe, std::string_view uf,
                                       TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                                       double versao, std::string& url, std::string& servico,
                                       std::string& soapAction) {
  if (modeloDFe.empty()) throw EFiscalDFeException("ModeloDFe não pode ser vazio");
  if (uf.empty()) throw EFiscalDFeException("UF não pode ser vazia");
  CarregarParamsServicos();
  const std::string& recurso = configuracoes_->WebServices().ResourceName;

  std::string sessao = secaoDeServicos(modeloDFe, uf, tipoAmbiente);
  double versaoTrabalho = versao;
  // Captures `sessao` by reference, so the same lambda serves each redirect target. It restarts
  // from the requested version and clears all three outputs, so address, service name and action
  // come from one section's lookup and are not mixed with an earlier section's.
  const auto lookup = [&] {
    versaoTrabalho = versao;
    LerServicoChaveDeParams(sessao, nomeServico, versaoTrabalho, url);
    // A WSDL or action section may lower the version; one without the service leaves it.
    const auto lookupIn = [&](const char* key, std::string& value) {
      value.clear();
      const std::string named = servicos_.readString(sessao, key, "");
      if (named.empty()) return;
      double versaoSecao = versaoTrabalho;
      LerDeParams(named, nomeServico, versaoSecao, value);
      if (versaoSecao > 0) versaoTrabalho = versaoSecao;
    };
    lookupIn("WSDL", servico);
    lookupIn("SoapAction", soapAction);
  };
  lookup();

  std::vector<std::string> visitadas;
  while (url.empty()) {
    // Tested before the section is followed further. With A pointing to B and B to A, the third
    // pass finds A in the list and throws; without this the loop would not end. Case is ignored,
    // so a different spelling does not hide the cycle.
    const bool visitada = std::any_of(visitadas.begin(), visitadas.end(),
                                      [&](const auto& s) { return equalsIgnoringCase(s, sessao); });
    visitadas.push_back(sessao);
    if (visitada)
      throw EFiscalDFeException("Redirecionamento circular detectado: Sessão " + inQuotes(sessao) +
                                " no arquivo " + inQuotes(recurso));
    if (!servicos_.sectionExists(sessao))
      throw EFiscalDFeException("Sessão " + inQuotes(sessao) + ", não encontrada no arquivo " +
                                inQuotes(recurso));
    const std::string usar = servicos_.readString(sessao, "Usar", "");
    // The table carries the addresses of the 4.00 layout; a service of an older one says so.
    if (usar.empty() && versao > 0 && versao < 4.00)
      throw EFiscalDFeException("Serviço " + std::string(nomeServico) + " versão " +
                                VersaoToTexto(versao) + " não disponível para " + std::string(uf) +
                                "/" + (tipoAmbiente == taHomologacao ? "homologação" : "produção"));
    // The end of the redirect chain: no address here and no further section to try.
    if (usar.empty())
      throw EFiscalDFeException("URL para o serviço " + inQuotes(nomeServico) +
                                " não encontrada na sessão " + inQuotes(sessao) + " no arquivo " +
                                inQuotes(recurso));
    sessao = usar;
    lookup();
  }
  return versaoTrabalho;
}

void TFiscalDFe::LerServicoDeParams(std::string_view modeloDFe, std::string_view uf,
                                    TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                                    double& versao, std::string& url, std::string& servico,
                                    std::string& soapAction) {
  // The table gives a first version, but a positive one from the schema folder replaces it. The
  // schema search starts from the version requested, not from the table's result.
  double versaoTrabalho = lerEnderecoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versao, url,
                                              servico, soapAction);
  const std::string schema = NomeSchemaDoServico(nomeServico);
  if (!schema.empty()) {
    double versaoSchema = versao;
    // Called for the version it writes back; the path is not needed. A folder without schema files
    // makes this throw, even though the address has been found.
    LocalizarArquivoSchema(schema, versaoSchema);
    if (versaoSchema > 0) versaoTrabalho = versaoSchema;
  }
  // When neither source gives a version, the caller's value stays.
  if (versaoTrabalho > 0) versao = versaoTrabalho;
}

void TFiscalDFe::LerServicoDeParams(std::string_view modeloDFe, std::string_view uf,
                                    TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                                    double& versao, std::string& url) {
  std::string servico;
  std::string soapAction;
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versao, url, servico, soapAction);
}

// Resolves the address without consulting the schema folder, so it works where no schemas are
// installed and does not report the version used.
std::string TFiscalDFe::LerEnderecoDeParams(std::string_view modeloDFe, std::string_view uf,
                                            TpcnTipoAmbiente tipoAmbiente,
                                            std::string_view nomeServico, double versao) {
  std::string url;
  std::string servico;
  std::string soapAction;
  lerEnderecoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versao, url, servico, soapAction);
  return url;
}

std::vector<std::string> TFiscalDFe::ServicosDaSessao(std::string_view modeloDFe,
                                                      std::string_view uf,
                                                      TpcnTipoAmbiente tipoAmbiente) {
  if (modeloDFe.empty()) throw EFiscalDFeException("ModeloDFe não pode ser vazio");
  if (uf.empty()) throw EFiscalDFeException("UF não pode ser vazia");
  CarregarParamsServicos();
  const std::string& recurso = configuracoes_->WebServices().ResourceName;
  const auto contem = [](const std::vector<std::string>& lista, std::string_view nome) {
    return std::any_of(lista.begin(), lista.end(),
                       [&](const auto& item) { return equalsIgnoringCase(item, nome); });
  };
  std::vector<std::string> servicos;
  std::vector<std::string> visitadas;
  // Walks the same chain of redirects as the address lookup, but visits every section to its end
  // instead of stopping at the first address.
  for (std::string sessao = secaoDeServicos(modeloDFe, uf, tipoAmbiente); !sessao.empty();
       sessao = servicos_.readString(sessao, "Usar", "")) {
    if (contem(visitadas, sessao))
      throw EFiscalDFeException("Redirecionamento circular detectado: Sessão " + inQuotes(sessao) +
                                " no arquivo " + inQuotes(recurso));
    visitadas.push_back(sessao);
    if (!servicos_.sectionExists(sessao))
      throw EFiscalDFeException("Sessão " + inQuotes(sessao) + ", não encontrada no arquivo " +
                                inQuotes(recurso));
    for (const auto& chave : servicos_.keys(sessao)) {
      // These keys steer the lookup and name no service.
      if (equalsIgnoringCase(chave, "Usar") || equalsIgnoringCase(chave, "WSDL") ||
          equalsIgnoringCase(chave, "SoapAction"))
        continue;
      std::string nome = chave;
      // The part after the last underscore is dropped when it reads as a positive version:
      // Consulta_4.00 becomes Consulta, while Consulta_Lote stays whole. Several versions of one
      // service therefore appear once, in the spelling met first.
      if (const auto separador = chave.rfind('_');
          separador != std::string::npos && TextoToVersao(chave.substr(separador + 1)) > 0)
        nome = chave.substr(0, separador);
      if (!contem(servicos, nome)) servicos.push_back(nome);
    }
  }
  return servicos;
}

double TFiscalDFe::LerVersaoDeParams(std::string_view modeloDFe, std::string_view uf,
                                     TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                                     double versaoBase) {
  std::string url;
  // The by-value parameter doubles as input and output, so the requested version is returned when
  // the lookup finds no other.
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versaoBase, url);
  return versaoBase;
}

std::string TFiscalDFe::LerURLDeParams(std::string_view modeloDFe, std::string_view uf,
                                       TpcnTipoAmbiente tipoAmbiente, std::string_view nomeServico,
                                       double versaoBase) {
  std::string url;
  // Takes the full route including the schema lookup, so unlike LerEnderecoDeParams it can fail
  // over the schema folder. The version found is discarded.
  LerServicoDeParams(modeloDFe, uf, tipoAmbiente, nomeServico, versaoBase, url);
  return url;
}

bool TFiscalDFe::Gravar(std::string_view nomeArquivo, std::string_view conteudoXml,
                        std::string_view aPath, bool conteudoEhUtf8, TGravacao gravacao) {
  try {
    const std::string nome(nomeArquivo);
    const std::filesystem::path path{nome};
    const std::string name = path.filename().string();
    if (name.empty()) throw EFiscalDFeException("Nome de arquivo não informado");
    const std::string pastaConfigurada =
        aPath.empty() ? configuracoes_->Arquivos().PathSalvar() : std::string(aPath);
    // Checked before anything is created, so a refused name leaves no folder or file behind.
    if (!nomeDeArquivoSeguro(nome, path, pastaConfigurada,
                             configuracoes_->Arquivos().PastasDeGravacao())) {
      recusarNome(nome);
    }
    std::string folder = path.parent_path().string();
    // A folder given inside the name takes precedence over the configured one.
    if (folder.empty()) folder = pastaConfigurada;

    std::string content = ReplaceAllAnsi(conteudoXml, "<-><->", "");
    // Texts are UTF-8 throughout, so content that is "not yet UTF-8" needs only the declaration.
    (void)conteudoEhUtf8;
    // Content that already declares UTF-8 keeps its declaration as written.
    if (!DeclaresUtf8(content)) content = EnsureUtf8Declaration(content);

    std::filesystem::create_directories(folder);
    // Through a temporary file renamed over the target: a failed write leaves the old file.
    if (gravacao == TGravacao::documento)
      replaceFileContent(std::filesystem::path(folder) / name, content);
    else
      replaceFileContentUnsynced(std::filesystem::path(folder) / name, content);
    return true;
  } catch (const std::exception& error) {
    // Reached for refused names as well as disk errors. False is returned when the log handler
    // takes the error; otherwise an exception leaves from here, so callers must expect both.
    GerarException("Erro ao salvar.", &error);
    return false;
  }
}

bool TFiscalDFe::GravarEm(const std::string& caminho, std::string_view conteudoXml) {
  const std::filesystem::path path{caminho};
  // The folder is passed separately instead of within the name, so the restrictions on folder
  // parts in names do not apply to it. A path without a folder falls back to PathSalvar.
  return Gravar(path.filename().string(), conteudoXml, path.parent_path().string());
}

std::string ParteDeNomeNumerica(std::string_view valor, std::size_t digitos) {
  // Requires exactly `digitos` ASCII digits: for 3, the value 001 passes while 1, 0001 and 1/2 are
  // refused. This keeps separators and dots out of a file name built from the value.
  const bool numerica =
      valor.size() == digitos &&
      std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (numerica) return std::string(valor);
  recusarNome(valor);
}

bool TFiscalDFe::FazerLog(const std::string& msg) {
  bool tratado = false;
  // The handler reports back through `tratado`. With an empty text or no handler the result is
  // false, which makes GerarException throw.
  if (!msg.empty() && OnGerarLog) OnGerarLog(msg, tratado);
  return tratado;
}

void TFiscalDFe::GerarException(const std::string& msg, const std::exception* cause) {
  std::string text = msg;
  // The line break is added just when there is text before it: a message Erro ao salvar. with a
  // cause of disk full gives two lines, while an empty message gives the cause alone.
  if (cause != nullptr) text += (msg.empty() ? "" : "\r\n") + std::string(cause->what());
  // The log receives the text with a prefix, the exception without it. If the handler takes the
  // error this method returns, so callers need a sensible path after the call.
  if (!FazerLog("ERRO: " + text)) throw EFiscalDFeException(text);
}

}  // namespace fiscal
