#pragma once
// The configuration of a fiscal-document component in five parts (general, web services,
// certificates, files, technical contact) and its NF-e specialisation. Setters that concern the
// security facade forward their value to the owning component's TDFeSSL at once.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/codes/codes_events.h"
#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/base/time/time_zone.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace fiscal {

class TFiscalDFe;
class TConfiguracoes;
class IniStore;

class TGeralConf {
 public:
  explicit TGeralConf(TConfiguracoes& configuracoes) : fpConfiguracoes(configuracoes) {}
  virtual ~TGeralConf() = default;
  TGeralConf(const TGeralConf&) = delete;
  TGeralConf& operator=(const TGeralConf&) = delete;

  bool IdentarXML = false;
  TpcnTipoEmissao FormaEmissao = teNormal;
  bool Salvar = true;
  bool ExibirErroSchema = true;
  bool RetirarAcentos = true;
  bool RetirarEspacos = true;
  bool ValidarDigest = true;

  // The code "1".."9" of FormaEmissao as a number.
  int FormaEmissaoCodigo() const;

  // The stored format when it holds one of the five placeholders, else the default format.
  std::string FormatoAlerta() const;
  void SetFormatoAlerta(std::string_view value) { formatoAlerta_ = value; }

  // A preset sets the three choices below; libCustom leaves them.
  TSSLLib SSLLib() const { return sslLib_; }
  void SetSSLLib(TSSLLib value);
  // Each choice is forwarded to the security facade, then SSLLib becomes the preset of the three
  // choices, or libCustom when none matches.
  TSSLCryptLib SSLCryptLib() const { return sslCryptLib_; }
  void SetSSLCryptLib(TSSLCryptLib value);
  TSSLHttpLib SSLHttpLib() const { return sslHttpLib_; }
  void SetSSLHttpLib(TSSLHttpLib value);
  TSSLXmlSignLib SSLXmlSignLib() const { return sslXmlSignLib_; }
  void SetSSLXmlSignLib(TSSLXmlSignLib value);

  // The INI form: keys of section "DFe" and of the section SessaoIni (see TConfiguracoes).
  virtual void GravarIni(IniStore& ini) const;
  virtual void LerIni(const IniStore& ini);

 protected:
  TConfiguracoes& fpConfiguracoes;

 private:
  void recomputeSSLLib();

  std::string formatoAlerta_;
  TSSLLib sslLib_ = libNone;
  TSSLCryptLib sslCryptLib_ = cryNone;
  TSSLHttpLib sslHttpLib_ = httpNone;
  TSSLXmlSignLib sslXmlSignLib_ = xsNone;
  bool recompute_ = true;
};

inline constexpr std::string_view kFormatoAlertaPadrao =
    "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";

class TWebServicesConf {
 public:
  explicit TWebServicesConf(TConfiguracoes& configuracoes) : fpConfiguracoes(configuracoes) {}
  virtual ~TWebServicesConf() = default;
  TWebServicesConf(const TWebServicesConf&) = delete;
  TWebServicesConf& operator=(const TWebServicesConf&) = delete;

  std::string ResourceName = "FiscalServicos";
  TTimeZoneConf TimeZoneConf;
  bool Visualizar = false;
  TpcnTipoAmbiente Ambiente = taHomologacao;
  unsigned AguardarConsultaRet = 0;  // milliseconds
  bool AjustaAguardaConsultaRet = false;
  bool Salvar = false;
  std::string QuebradeLinha = "|";
  // The text of the services table, one line per entry.
  std::vector<std::string> Params;

  int AmbienteCodigo() const { return Ambiente == taProducao ? 1 : 2; }

  // Only one of the 27 state abbreviations (exact case) is taken; anything else is ignored.
  const std::string& UF() const { return uf_; }
  void SetUF(std::string_view value);
  int UFCodigo() const { return ufCodigo_; }

  // A value of 0 or less is stored as 5.
  int Tentativas() const { return tentativas_; }
  void SetTentativas(int value) { tentativas_ = value <= 0 ? 5 : value; }
  // Milliseconds; a value up to 1000 is stored as 1000.
  unsigned IntervaloTentativas() const { return intervaloTentativas_; }
  void SetIntervaloTentativas(unsigned value) {
    intervaloTentativas_ = value <= 1000 ? 1000 : value;
  }

  // Forwarded to the security facade.
  TSSLType SSLType() const { return sslType_; }
  void SetSSLType(TSSLType value);
  int TimeOut() const { return timeOut_; }  // milliseconds
  void SetTimeOut(int value);
  bool TimeOutPorThread() const { return timeOutPorThread_; }
  void SetTimeOutPorThread(bool value);
  const std::string& ProxyHost() const { return proxyHost_; }
  void SetProxyHost(std::string_view value);
  const std::string& ProxyPort() const { return proxyPort_; }
  void SetProxyPort(std::string_view value);
  const std::string& ProxyUser() const { return proxyUser_; }
  void SetProxyUser(std::string_view value);
  const std::string& ProxyPass() const { return proxyPass_; }
  void SetProxyPass(std::string_view value);
  // PEM file of the authorities trusted, besides the system store, in the servers' certificates;
  // empty gives "ICP-Brasil.pem" in the program folder. Used when the file exists.
  std::string CABundle() const;
  void SetCABundle(std::string_view value);

  // The text of the file named by Arquivos.IniServicos when that file exists, else empty.
  virtual std::string LerParamsArquivo() const;
  // The built-in services table named ResourceName; throws EFiscalDFeException when the program
  // has none of that name.
  virtual std::string LerParamsRecurso() const;
  // Params from the file when it exists, else from the built-in table.
  void LerParams();

  virtual void GravarIni(IniStore& ini) const;
  virtual void LerIni(const IniStore& ini);

 protected:
  TConfiguracoes& fpConfiguracoes;

 private:
  std::string uf_ = "SP";
  int ufCodigo_ = 35;
  int tentativas_ = 5;
  unsigned intervaloTentativas_ = 1000;
  TSSLType sslType_ = LT_all;
  int timeOut_ = 5000;
  bool timeOutPorThread_ = false;
  std::string proxyHost_;
  std::string proxyPort_;
  std::string proxyUser_;
  std::string proxyPass_;
  std::string caBundle_;
};

class TCertificadosConf {
 public:
  explicit TCertificadosConf(TConfiguracoes& configuracoes) : fpConfiguracoes(configuracoes) {}
  virtual ~TCertificadosConf() = default;
  TCertificadosConf(const TCertificadosConf&) = delete;
  TCertificadosConf& operator=(const TCertificadosConf&) = delete;

  bool VerificarValidade = true;

  const std::string& DadosPFX() const { return dadosPFX_; }
  void SetDadosPFX(std::string_view value);
  const std::string& ArquivoPFX() const { return arquivoPFX_; }
  void SetArquivoPFX(std::string_view value);
  // Stored without blanks, upper-cased and trimmed.
  const std::string& NumeroSerie() const { return numeroSerie_; }
  void SetNumeroSerie(std::string_view value);
  // Held scrambled in memory under a key made from the time of day of the change.
  std::string Senha() const;
  void SetSenha(std::string_view value);

  virtual void GravarIni(IniStore& ini) const;
  virtual void LerIni(const IniStore& ini);

 protected:
  TConfiguracoes& fpConfiguracoes;

 private:
  std::string dadosPFX_;
  std::string arquivoPFX_;
  std::string numeroSerie_;
  std::string senhaCrypt_;
  std::string chaveCrypt_;
};

// A level of the save folders built by TArquivosConf::GetPath.
enum TTagOrdenacaoPath { opNenhum, opCNPJ, opModelo, opData, opLiteral };

struct TOrdenacaoPathItem {
  TTagOrdenacaoPath Item = opNenhum;
  // "(nenhum)", "CNPJ", "Modelo", "Data" or "Literal".
  std::string GetDisplayName() const;
};

class TArquivosConf {
 public:
  explicit TArquivosConf(TConfiguracoes& configuracoes) : fpConfiguracoes(configuracoes) {}
  virtual ~TArquivosConf() = default;
  TArquivosConf(const TArquivosConf&) = delete;
  TArquivosConf& operator=(const TArquivosConf&) = delete;

  bool Salvar = true;
  bool AdicionarLiteral = false;
  bool SepararPorCNPJ = false;
  bool SepararPorModelo = false;
  bool SepararPorAno = false;

  // Empty gives the program folder plus "Docs" / "Schemas"; returned with a trailing "/".
  std::string PathSalvar();
  void SetPathSalvar(std::string_view value) { pathSalvar_ = value; }
  std::string PathSchemas();
  void SetPathSchemas(std::string_view value) { pathSchemas_ = value; }
  // Empty gives the program folder plus WebServices.ResourceName and ".ini".
  std::string IniServicos();
  void SetIniServicos(std::string_view value) { iniServicos_ = value; }

  // Turning the month off also turns the day off; turning the day on also turns the month on.
  bool SepararPorMes() const { return separarPorMes_; }
  void SetSepararPorMes(bool value);
  bool SepararPorDia() const { return separarPorDia_; }
  void SetSepararPorDia(bool value);

  // The order of the folder levels. Empty, the first GetPath fills it from the flags (CNPJ,
  // model, date, literal) and later calls keep that order until it is emptied again.
  std::vector<TOrdenacaoPathItem> OrdenacaoPath;
  // "Now" for folders of an empty date; the system clock when null.
  const Clock* Relogio = nullptr;
  // The CNPJ of the certificate the owning component has loaded (empty when none); GetPath's
  // CNPJ level falls back on it. Unset, there is no such fallback.
  std::function<std::string()> CNPJCertificado;

  // The save folder: `aPath` (else PathSalvar) followed by the levels of OrdenacaoPath, joined
  // with "/"; the folder is created with its parents. `data` empty means now; an empty
  // `modeloDescr` means the owning component's model name. Throws std::filesystem's error when
  // the folder cannot be created.
  virtual std::string GetPath(std::string_view aPath, std::string_view aLiteral,
                              std::string_view cnpj, DateTime data, std::string_view modeloDescr);
  // The configured folders files are saved below (PathSalvar; the NF-e's also its note, voiding,
  // event and download folders), as configured (relative ones as they are).
  virtual std::vector<std::string> PastasDeGravacao();

  virtual void GravarIni(IniStore& ini);
  virtual void LerIni(const IniStore& ini);

 protected:
  TConfiguracoes& fpConfiguracoes;
  DateTime agora() const;

 private:
  std::string pathSalvar_;
  std::string pathSchemas_;
  std::string iniServicos_;
  bool separarPorMes_ = false;
  bool separarPorDia_ = false;
};

class TRespTecConf {
 public:
  explicit TRespTecConf(TConfiguracoes& configuracoes) : fpConfiguracoes(configuracoes) {}
  virtual ~TRespTecConf() = default;
  TRespTecConf(const TRespTecConf&) = delete;
  TRespTecConf& operator=(const TRespTecConf&) = delete;

  int IdCSRT = 0;
  std::string CSRT;

  virtual void GravarIni(IniStore& ini) const;
  virtual void LerIni(const IniStore& ini);

 protected:
  TConfiguracoes& fpConfiguracoes;
};

class TConfiguracoes {
 public:
  // `owner` may be absent; then nothing is forwarded to a security facade.
  explicit TConfiguracoes(TFiscalDFe* owner) : TConfiguracoes(owner, true) {}
  virtual ~TConfiguracoes() = default;
  TConfiguracoes(const TConfiguracoes&) = delete;
  TConfiguracoes& operator=(const TConfiguracoes&) = delete;

  TGeralConf& Geral() { return *geral_; }
  TWebServicesConf& WebServices() { return *webServices_; }
  TCertificadosConf& Certificados() { return *certificados_; }
  TArquivosConf& Arquivos() { return *arquivos_; }
  TRespTecConf& RespTec() { return *respTec_; }
  TFiscalDFe* Owner() const { return owner_; }
  // The owner's security facade; nullptr without an owner.
  TDFeSSL* SSL() const;

  std::string SessaoIni;
  std::string ChaveCryptINI;

  // Loads the file's lines into WebServices.Params; throws EFiscalDFeException
  // "Arquivo de Parâmetro não encontrado: " + name when it does not exist.
  void LerParams(const std::string& nomeArqParams);

  // The INI form of the five parts, in the order general, web services, certificates, files,
  // technical contact: section "DFe" and the section named SessaoIni (left out when empty).
  // Booleans are "1"/"0", enumerations their position. Reading takes the current values as
  // defaults and goes through the setters; the scrambled keys (proxy password, PFX data and
  // password) are emptied when missing.
  void GravarIni(IniStore& ini);
  void LerIni(const IniStore& ini);

 protected:
  // A document family passes false and calls Criar() from its own constructor, so that its
  // factories are the ones called.
  TConfiguracoes(TFiscalDFe* owner, bool criarPartes);
  // Creates the five parts in the order general, web services, certificates, files, technical
  // contact.
  void Criar();

  virtual std::unique_ptr<TGeralConf> CriarGeralConf();
  virtual std::unique_ptr<TWebServicesConf> CriarWebServicesConf();
  virtual std::unique_ptr<TCertificadosConf> CriarCertificadosConf();
  virtual std::unique_ptr<TArquivosConf> CriarArquivosConf();
  virtual std::unique_ptr<TRespTecConf> CriarRespTecConf();

 private:
  TFiscalDFe* owner_;
  std::unique_ptr<TGeralConf> geral_;
  std::unique_ptr<TWebServicesConf> webServices_;
  std::unique_ptr<TCertificadosConf> certificados_;
  std::unique_ptr<TArquivosConf> arquivos_;
  std::unique_ptr<TRespTecConf> respTec_;
};

class TGeralConfNFe : public TGeralConf {
 public:
  using TGeralConf::TGeralConf;

  TpcnVersaoDF VersaoDF = ve400;
  bool AtualizarXMLCancelado = false;
  TpcnVersaoQrCode VersaoQRCode = veqr000;
  bool CamposFatObrigatorios = true;
  TForcarGeracaoTag ForcarGerarTagRejeicao938 = fgtNunca;

  TpcnModeloDF ModeloDF() const { return modeloDF_; }
  void SetModeloDF(TpcnModeloDF value);
  int ModeloDFCodigo() const { return modeloDFCodigo_; }
  // Stored as the number it holds (0 when none) with six digits, zero-filled.
  const std::string& IdCSC() const { return idCSC_; }
  void SetIdCSC(std::string_view value);
  // Stored trimmed.
  const std::string& CSC() const { return csc_; }
  void SetCSC(std::string_view value);

  void GravarIni(IniStore& ini) const override;
  void LerIni(const IniStore& ini) override;

 private:
  TpcnModeloDF modeloDF_ = moNFe;
  int modeloDFCodigo_ = 55;
  std::string idCSC_;
  std::string csc_;
};

struct TDownloadConfNFe {
  std::string PathDownload;
  bool SepararPorNome = false;
};

class TArquivosConfNFe : public TArquivosConf {
 public:
  using TArquivosConf::TArquivosConf;

  bool EmissaoPathNFe = false;
  bool SalvarEvento = false;
  bool SalvarApenasNFeProcessadas = false;
  bool NormatizarMunicipios = false;
  // Every note recorded in the send journal "EnviosPendentes.ini" (PathSalvar) before its batch
  // is posted. Off only for a caller that durably records each send itself before Enviar and
  // asks the authority about the keys it holds open: the journal is then not written (an entry
  // already in it is still asked about and removed).
  bool DiarioDeEnvios = true;
  std::string PathNFe;
  std::string PathInu;
  std::string PathEvento;
  std::string PathArquivoMunicipios;
  TDownloadConfNFe DownloadNFe;

  // Existing folders (created when missing) for the files of notes, voidings, events and
  // downloaded documents, built by GetPath. `modelo` is the model code (55, 65; 0 for the
  // component's model). An empty PathDownload takes PathSalvar and keeps it.
  std::string GetPathNFe(DateTime data, std::string_view cnpj, int modelo);
  std::string GetPathInu(std::string_view cnpj);
  std::string GetPathEvento(TpcnTpEvento tipoEvento, std::string_view cnpj, DateTime data);
  std::string GetPathDownload(std::string_view xNome, std::string_view cnpj, DateTime data);
  std::vector<std::string> PastasDeGravacao() override;

  void GravarIni(IniStore& ini) override;
  void LerIni(const IniStore& ini) override;
};

// The NF-e configuration: INI section "NFe", services table "FiscalNFeServicos".
class TConfiguracoesNFe : public TConfiguracoes {
 public:
  explicit TConfiguracoesNFe(TFiscalDFe* owner);

  TGeralConfNFe& Geral() { return static_cast<TGeralConfNFe&>(TConfiguracoes::Geral()); }
  TArquivosConfNFe& Arquivos() {
    return static_cast<TArquivosConfNFe&>(TConfiguracoes::Arquivos());
  }

 protected:
  std::unique_ptr<TGeralConf> CriarGeralConf() override;
  std::unique_ptr<TArquivosConf> CriarArquivosConf() override;
};

}  // namespace fiscal
