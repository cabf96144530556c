#pragma once
// The service-invoice (NFS-e) component (FiscalNFSe1 of the component module) as a stand-in: it
// holds the configuration the program gives it, builds its folders, and loads the settings of
// the city's provider from two INI files. It sends nothing: no provider service is reachable
// from here.
//
// The INI files, both in the folder named by PathIniCidades (PathIniProvedor):
//   "Cidades.ini": a section per IBGE code of the city, keys Nome, UF and Provedor;
//   "Provedor.ini": a section per provider, keys Versao, URLProducao and URLHomologacao.

#include <stdexcept>
#include <string>
#include <string_view>

#include "fiscal/base/codes/codes_identification.h"
#include "fiscal/base/time/date_time.h"
#include "fiscal/dfe/dfe_ssl.h"

namespace app {

class TDEDeDevi;

// A configuration the component cannot use: a missing INI file, an unknown city or provider.
class ENFSeConfiguracao : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kArquivoCidadesNFSe = "Cidades.ini";
inline constexpr const char* kArquivoProvedoresNFSe = "Provedor.ini";

struct TNFSeCertificados {
  std::string NumeroSerie;
  bool VerificarValidade = false;
};

class TNFSeArquivos {
 public:
  // `clock` gives the month of GetPathGer without a date; not owned.
  explicit TNFSeArquivos(const fiscal::Clock& clock) : clock_(clock) {}

  bool AdicionarLiteral = false;
  bool EmissaoPathNFSe = false;
  bool SepararPorCNPJ = false;
  bool Salvar = false;
  std::string PathGer;
  std::string PathSchemas;
  std::string PathCan;
  std::string PathSalvar;
  bool SepararPorMes() const { return separarPorMes_; }
  void SetSepararPorMes(bool valor) { separarPorMes_ = valor; }

  // The folder of generated files: PathGer, then the CNPJ's digits (with SepararPorCNPJ and a
  // CNPJ given), the month "yyyymm" of `data` (now when empty; with SepararPorMes) and "NFSe"
  // (with AdicionarLiteral), each level followed by "/". Empty when PathGer is empty.
  std::string GetPathGer(fiscal::DateTime data, std::string_view cnpj) const;

 private:
  const fiscal::Clock& clock_;
  bool separarPorMes_ = false;
};

struct TNFSeEmitente {
  std::string CNPJ;
  std::string InscMun;
  std::string RazSocial;
  std::string WebUser;
  std::string WebSenha;
  std::string WebFraseSecr;
};

class TNFSeGeral {
 public:
  fiscal::TSSLLib SSLLib = fiscal::libNone;
  fiscal::TSSLCryptLib SSLCryptLib = fiscal::cryNone;
  fiscal::TSSLHttpLib SSLHttpLib = fiscal::httpNone;
  fiscal::TSSLXmlSignLib SSLXmlSignLib = fiscal::xsNone;
  std::string FormatoAlerta;
  bool Salvar = false;
  std::string PathIniCidades;
  std::string PathIniProvedor;
  int CodigoMunicipio = 0;
  std::string SenhaWeb;
  std::string UserWeb;
  TNFSeEmitente Emitente;
  bool ConsultaLoteAposEnvio = true;

  // Loaded by SetConfigMunicipio.
  std::string xMunicipio;
  std::string xUF;
  std::string xProvedor;
  std::string VersaoProvedor;
  std::string URLProducao;
  std::string URLHomologacao;

  // Loads the city of CodigoMunicipio from "Cidades.ini" in PathIniCidades and its provider from
  // "Provedor.ini" in PathIniProvedor. Without a city (code 0) the loaded values are emptied.
  // Throws ENFSeConfiguracao for a missing file, city or provider (nothing changed then).
  void SetConfigMunicipio();
};

struct TNFSeWebServices {
  fiscal::TpcnTipoAmbiente Ambiente = fiscal::taHomologacao;
  bool Salvar = false;
  bool Visualizar = false;
  std::string UF = "SP";
  int AguardarConsultaRet = 0;
  std::string QuebradeLinha = "|";
  std::string ProxyHost;
  std::string ProxyPort;
  std::string ProxyUser;
  std::string ProxyPass;
};

struct TNFSeConfiguracoes {
  explicit TNFSeConfiguracoes(const fiscal::Clock& clock) : Arquivos(clock) {}
  TNFSeCertificados Certificados;
  TNFSeArquivos Arquivos;
  TNFSeGeral Geral;
  TNFSeWebServices WebServices;
};

enum TTipoDANFSE { tpPadrao, tpPrefeitura };

// The service invoice's printout settings.
struct TFiscalNFSeDANFSe {
  std::string Logo;
  std::string PrestLogo;
  std::string Prefeitura;
  std::string PathPDF;
  TTipoDANFSE TipoDANFSE = tpPrefeitura;
};

class TFiscalNFSe {
 public:
  explicit TFiscalNFSe(const fiscal::Clock& clock) : Configuracoes(clock) {}
  TFiscalNFSe(const TFiscalNFSe&) = delete;
  TFiscalNFSe& operator=(const TFiscalNFSe&) = delete;

  TNFSeConfiguracoes Configuracoes;
  TFiscalNFSeDANFSe* DANFSE = nullptr;  // not owned; none linked by the program
  TDEDeDevi* MAIL = nullptr;            // not owned; none linked by the program
};

}  // namespace app
