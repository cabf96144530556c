#pragma once
// The two outside address services: the CEP service (interface cepwsdlPortType: the address of
// a postal code) and the street service (interface ICEP: the addresses of a street name, as one
// text), their SOAP 1.1 clients, the reading of the street service's text into addresses, and
// their addresses in "config.ini" (section CEP, read only).

#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/net/http_transport.h"
#include "app/net/soap11_client.h"

namespace app {

// The address of a postal code (out values of ConsultarCEP); all empty when it is unknown.
struct TConsultaCEP {
  QString endereco;
  QString bairro;
  QString cidade;
  QString uf;
};

// Up to three postal codes of a street (out values of ObterCEP).
struct TObterCEP {
  int qtdrecords = 0;
  QString cep_1, bairro_1, endereco_1;
  QString cep_2, bairro_2, endereco_2;
  QString cep_3, bairro_3, endereco_3;
};

class cepwsdlPortType {
 public:
  virtual ~cepwsdlPortType() = default;
  virtual TConsultaCEP ConsultarCEP(const QString& user, const QString& pass,
                                    const QString& cep) = 0;
  virtual TObterCEP ObterCEP(const QString& user, const QString& pass, const QString& endereco,
                             const QString& cidade, const QString& uf, int startrecord) = 0;
};

class ICEP {
 public:
  virtual ~ICEP() = default;
  virtual QString LogradourosPorCep(const QString& CEP) = 0;
  virtual QString LogradourosPorNome(const QString& Descricao, const QString& UF,
                                     const QString& TotalRegistrosRetorno) = 0;
};

// Namespace "urn:cepwsdl", ISO-8859-1, action "urn:cepwsdl#%operationName%".
SoapService servicoCEP();
// Namespace "urn:CEPIntf-ICEP", utf-8, action "urn:CEPIntf-ICEP#%operationName%".
SoapService servicoLogradouro();

// The SOAP clients; every call may throw ESoapFault or EHttpError.
class CepWsdlClient final : public cepwsdlPortType {
 public:
  CepWsdlClient(HttpTransport& transport, const QString& url);
  TConsultaCEP ConsultarCEP(const QString& user, const QString& pass, const QString& cep) override;
  TObterCEP ObterCEP(const QString& user, const QString& pass, const QString& endereco,
                     const QString& cidade, const QString& uf, int startrecord) override;

 private:
  Soap11Client soap_;
};

class ICEPClient final : public ICEP {
 public:
  ICEPClient(HttpTransport& transport, const QString& url);
  QString LogradourosPorCep(const QString& CEP) override;
  QString LogradourosPorNome(const QString& Descricao, const QString& UF,
                             const QString& TotalRegistrosRetorno) override;

 private:
  Soap11Client soap_;
};

// One address of the street service's text.
struct EnderecoLogradouro {
  QString CEP;
  QString ENDERECO;
  QString BAIRRO;
  QString CIDADE;
  QString UF;
};

// The lines of the street service's text (the text split at its line ends; no line for an
// empty text).
QStringList LinhasResposta(const QString& resposta);

// The addresses of those lines. Each address is five fields, CEP, street, district, city and
// state, separated by " - " (blank, hyphen, blank), so a hyphen inside a name or a postal code
// stays in its field; addresses follow one another on separate lines or on one line. A line
// ends the state of its last address; an address cut short at the end is left out.
std::vector<EnderecoLogradouro> LeLogradouros(const QStringList& linhas);

// The addresses of both services (section CEP of "config.ini": URL_CEP and URL_LOGRADOURO) and
// the CA bundle that HTTPS peers are verified against besides the system store.
struct ConfiguracaoCEP {
  QString urlCep;
  QString urlLogradouro;
  std::filesystem::path caBundle;
};

// Reads "config.ini" without ever writing it; a missing file or key gives an empty address. The
// CA bundle is "ICP-Brasil.pem" in the same folder.
ConfiguracaoCEP LeConfiguracaoCEP(const std::filesystem::path& configIni);

// A search without the service's address.
class ECEPNaoConfigurado : public std::runtime_error {
 public:
  ECEPNaoConfigurado();
};

// The services of a configuration, reached through `transport`.
class ServicosCEP {
 public:
  ServicosCEP(ConfiguracaoCEP configuracao, HttpTransport& transport);

  // The clients of the configured addresses; ECEPNaoConfigurado ("Serviço de consulta de CEP não
  // configurado!") when the address is empty.
  std::unique_ptr<cepwsdlPortType> GetcepwsdlPortType() const;
  std::unique_ptr<ICEP> GetICEP() const;

  const ConfiguracaoCEP& configuracao() const { return configuracao_; }

 private:
  ConfiguracaoCEP configuracao_;
  HttpTransport& transport_;
};

// One address search: the addresses found, or the message the operator is shown instead.
struct BuscaEndereco {
  std::vector<EnderecoLogradouro> enderecos;
  QString mensagem;
  bool consultou = false;  // the service was called (false: the search was refused)
};

// The address of a postal code through the CEP service (user and password sent empty): one
// address when the service knows the code (its CEP as typed), none otherwise. Without the
// service's address, the message "Serviço de consulta de CEP não configurado!" and no call.
// Service failures throw ESoapFault or EHttpError.
BuscaEndereco BuscaEnderecoPorCEP(const ServicosCEP& servicos, const QString& cep);

// The addresses of a street name in a state through the street service, at most `quantidade`
// (passed as typed). Without a state: "É necessário informar a UF!!!" and no call; without the
// service's address: the message above; an empty reply: "Não foram encontrado dados com as
// informações passadas!!!". Service failures throw.
BuscaEndereco BuscaEnderecoPorLogradouro(const ServicosCEP& servicos, const QString& logradouro,
                                         const QString& uf, const QString& quantidade);

}  // namespace app
