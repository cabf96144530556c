#pragma once
// The NF-e services off the road to authorisation: the taxpayer-register query of a state, the
// NFC-e security-code (CSC) administration, the national distribution of documents of interest
// to a CNPJ or CPF (saved by kind into the download and event folders), and a generic send of a
// caller-given body. Inputs stay set between calls; outputs describe the last call.

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/dfe/messages/nfe_cadastro_csc.h"
#include "fiscal/dfe/messages/nfe_distribuicao.h"
#include "fiscal/dfe/services/nfe_webservice.h"

namespace fiscal {

// The register of a state (UF, the configured state when empty) by one identifier: state
// registration, CNPJ or CPF.
class TNFeConsultaCadastro : public TNFeWebService {
 public:
  explicit TNFeConsultaCadastro(TFiscalNFe& owner);
  void Clear() override;

  std::string UF;
  // Setting a non-empty identifier empties the other two.
  const std::string& IE() const { return ie_; }
  void SetIE(std::string_view valor);
  const std::string& CNPJ() const { return cnpj_; }
  void SetCNPJ(std::string_view valor);
  const std::string& CPF() const { return cpf_; }
  void SetCPF(std::string_view valor);

  std::string versao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  DateTime DhCons;
  const TRetConsCad& RetConsCad() const { return retorno_; }

 protected:
  // For layout 4.00 and state MT the body element is "consultaCadastro" during the call.
  void InicializarServico() override;
  void FinalizarServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  // ConsCad; for layout 4.00 and state MT inside an element "nfeDadosMsg" of its own.
  void DefinirDadosMsg() override;
  std::string GerarUFSoap() override;
  bool TratarResposta() override;  // true for 111 and 112
  std::string GerarMsgLog() override;
  std::string ClassName() const override { return "TNFeConsultaCadastro"; }

 private:
  bool corpoMT() const;

  std::string ie_;
  std::string cnpj_;
  std::string cpf_;
  std::string oldBodyElement_;
  TRetConsCad retorno_;
};

// Queries, creates or revokes the NFC-e security code of a CNPJ root.
class TAdministrarCSCNFCe : public TNFeWebService {
 public:
  explicit TAdministrarCSCNFCe(TFiscalNFe& owner);
  void Clear() override;

  std::string RaizCNPJ;
  TpcnIndOperacao indOP = ioConsultaCSC;
  int idCsc = 0;
  std::string codigoCsc;
  const TRetAdmCSCNFCe& retAdmCSCNFCe() const { return retorno_; }

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;  // true for 150 to 153
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& error) override;
  std::string ClassName() const override { return "TAdministrarCSCNFCe"; }

 private:
  TRetAdmCSCNFCe retorno_;
};

// Documents of interest to a CNPJ or CPF from the national environment: from the last NSU
// received, one NSU, or one access key (the first given of NSU, key, last NSU). Each document
// received is saved under a name of its kind: "<key>-resNFe.xml", "<type><key><seq>-
// resEventoNFe.xml", "<key>-nfe.xml", "<id digits>-procEventoNFe.xml" (events only with
// Arquivos.SalvarEvento), with Arquivos.Salvar.
//
// A name is made only of a valid access key or of digits, and a document is written only when
// its path lies inside its folder. A document that is refused (an unknown schema, a package that
// cannot be unpacked or unpacks past 10 MiB, a name that cannot be made) is not saved and is
// named in Msg; the others are saved all the same.
class TDistribuicaoDFe : public TNFeWebService {
 public:
  explicit TDistribuicaoDFe(TFiscalNFe& owner);
  void Clear() override;

  int cUFAutor = 0;
  std::string CNPJCPF;
  std::string ultNSU;
  std::string NSU;
  std::string chNFe;

  std::string NomeArq;                 // name of the last document handled
  std::vector<std::string> ListaArqs;  // names of the documents of the last answer
  const TRetDistDFeInt& retDistDFeInt() const { return retorno_; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  bool TratarResposta() override;  // true for 137 and 138
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& error) override;
  std::string ClassName() const override { return "TDistribuicaoDFe"; }

 private:
  // Saves the entry's document when its name can be made and its path stays in its folder;
  // answers why it was refused (empty when it was not).
  std::string guardar(TdocZipCollectionItem& item);

  TRetDistDFeInt retorno_{"NFe"};
};

// Sends XMLEnvio, as it is, to URLEnvio with the SOAP action SoapActionEnvio; RetWS is then the
// whole content of the answer's SOAP body. Nothing is saved.
class TNFeEnvioWebService : public TNFeWebService {
 public:
  explicit TNFeEnvioWebService(TFiscalNFe& owner);
  void Clear() override;

  std::string XMLEnvio;
  std::string URLEnvio;
  std::string SoapActionEnvio;
  std::string Versao;  // the first versao attribute of XMLEnvio

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarVersaoDadosSoap() override;
  bool TratarResposta() override;  // always true once an answer came
  std::string GerarMsgErro(const std::exception& error) override;
  std::string ClassName() const override { return "TNFeEnvioWebService"; }
};

}  // namespace fiscal
