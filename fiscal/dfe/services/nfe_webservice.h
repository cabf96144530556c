#pragma once
// What every NF-e web service shares on top of the call template: the component status shown
// while a call runs, the address found by the service's layout in the services table, the
// versaoDados element of the SOAP header (no header at all for layout 4.00), the answer intake
// through the XML parser, and putting an authorisation protocol into its note.

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/base/codes/codes_events.h"
#include "fiscal/dfe/dfe_webservice.h"
#include "fiscal/dfe/messages/nfe_respostas.h"

namespace fiscal {

class TFiscalNFe;
class TConfiguracoesNFe;
class NotaFiscal;
class TNotasFiscais;

class TNFeWebService : public TDFeWebService {
 public:
  // `owner` must outlive the service.
  explicit TNFeWebService(TFiscalNFe& owner);

  // What the component reports while this service runs.
  TStatusFiscalNFe Status() const { return FPStatus; }
  // The service's layout; its code text names the service in the services table.
  TLayOut Layout() const { return FPLayout; }

  // Also: status idle, and every exchange presents the client certificate.
  void Clear() override;

  // The key of another note that the last answer was about (its protocol or an event), when the
  // service refused the answer for it; empty otherwise.
  const std::string& ChaveDeOutraNFe() const { return chaveDeOutraNFe_; }

  // Puts the protocol into the note as a batch result does: the digest of a returned protocol
  // must equal the note's (Geral.ValidarDigest; EFiscalNFeException "DigestValue do documento
  // <key> não confere." before anything changes), the note's procNFe takes the protocol, and an
  // authorisation or denial turns the note into its nfeProc (the signed NFe and the protocol's
  // own bytes) and saves it as configured. An nfeProc that cannot be assembled leaves the signed
  // XML in place; its alerts are logged and answered (empty when it was assembled).
  std::string AplicarProtocoloNaNota(NotaFiscal& nota, const TProtDFeCollectionItem& protocolo);
  // The note's document becomes the nfeProc of its signed NFe and `protocolo` (the protNFe
  // element's bytes); nothing changes when it cannot be assembled, and the alerts are logged
  // and answered (empty when it was assembled).
  std::string MontarNfeProc(NotaFiscal& nota, const std::string& protocolo);

 protected:
  void InicializarServico() override;
  void DefinirURL() override;
  void FinalizarServico() override;
  std::string GerarVersaoDadosSoap() override;
  DateTime Agora() const override;

  // RetWS := the content of the first of the answer elements `nomes` found in RetornoWS (read
  // with the XML parser, letter case of the names ignored), then VerificarRetornoVazio.
  void LerRetornoWS(const std::vector<std::string_view>& nomes);
  // With Arquivos.Salvar (and the note processed when SalvarApenasNFeProcessadas): rewrites the
  // note's own file when it exists and writes it under its computed name when that differs.
  void SalvarNotaProcessada(NotaFiscal& nota);
  // Puts back the TLS protocol and the SOAP header element saved when the call started.
  void RestaurarSSLECabecalho();
  // Refuses an answer about another note than the one asked for: keeps `chave` in ChaveDeOutraNFe
  // and throws EFiscalNFeException "Protocolo recebido é de outra NF-e: <chave>". Called before
  // anything of the answer is taken.
  [[noreturn]] void RecusarOutraNFe(std::string_view chave);
  // "SVC-AN" / "SVC-RS" for those emission types, else the state of `cUF`.
  std::string SecaoDoEstado(int cUF) const;
  // The layout version of a batch: that of the first note's infNFe, else the configured one.
  TpcnVersaoDF VersaoDoLote(const NotaFiscal* primeira) const;
  // Address, service and action of a batch service: the model, state and environment of the
  // first note (else the configuration's), the authorisation layout when the component's
  // EhAutorizacao says so, else the reception one. Throws EFiscalNFeException "Ambiente do XML
  // (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)" for a
  // note of another environment.
  void DefinirURLDoLote(const NotaFiscal* primeira, TpcnVersaoDF versao, TLayOut autorizacao,
                        TLayOut recepcao);
  // URL, Servico, SoapAction and VersaoServico of this service's layout (FPLayout) from the
  // services table, for the model's name, the section (a state, "AN", "SVC-AN"...) and the
  // environment, starting from `versao`. Throws as TFiscalDFe::LerServicoDeParams.
  void LerServicoDoLayout(std::string_view modelo, std::string_view secao,
                          TpcnTipoAmbiente ambiente, double versao);

  TFiscalNFe& FPFiscalNFe;
  TConfiguracoesNFe& FPConfiguracoesNFe;
  TStatusFiscalNFe FPStatus = stIdle;
  TLayOut FPLayout = LayNfeStatusServico;
  std::string FOldHeaderElement;

 private:
  TSSLType FOldSSLType = LT_all;
  std::string chaveDeOutraNFe_;
};

}  // namespace fiscal
