#pragma once
// The NF-e services of the road to authorisation: service status, batch reception (with the
// send journal), batch result (waiting and polling through the component's sleeper), receipt,
// protocol query of one key and voiding of a number range. Inputs stay set between calls;
// outputs describe the last call (every call starts by clearing them).

#include <string>
#include <string_view>
#include <vector>

#include "fiscal/dfe/messages/nfe_respostas.h"
#include "fiscal/dfe/services/nfe_webservice.h"

namespace fiscal {

class TNFeStatusServico : public TNFeWebService {
 public:
  explicit TNFeStatusServico(TFiscalNFe& owner);
  void Clear() override;

  std::string versao;
  TpcnTipoAmbiente tpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  DateTime dhRecbto;
  int TMed = 0;  // seconds
  DateTime dhRetorno;
  std::string xObs;

 protected:
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // True for 107 (service in operation).
  bool TratarResposta() override;
  std::string GerarMsgLog() override;
  std::string GerarMsgErro(const std::exception& error) override;
  std::string ClassName() const override { return "TNFeStatusServico"; }
};

// Sends the notes of the collection that are not yet authorised, denied or cancelled as one
// batch (enviNFe). Before the first byte goes out each of them is recorded in the send journal
// (see TEnviosPendentes; not with Arquivos.DiarioDeEnvios off); a receipt is added to its entries,
// and a final answer (the note's protocol, or the batch refused as a whole) removes them. An answer
// whose receipt is not 15 digits, or whose synchronous protocol names no note of the batch, is
// refused before anything of it is taken ("Nome de arquivo inválido: <nRec>", RecusarOutraNFe).
class TNFeRecepcao : public TNFeWebService {
 public:
  TNFeRecepcao(TFiscalNFe& owner, TNotasFiscais& notas);
  void Clear() override;

  std::string Lote;  // the batch number (digits)
  bool Sincrono = false;
  bool Zipado = false;

  std::string Recibo;
  std::string versao;
  TpcnTipoAmbiente TpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  int cUF = 0;
  std::string xMotivo;
  DateTime dhRecbto;
  int TMed = 0;

  // The notes the next batch carries: those of the collection not yet authorised, denied or
  // cancelled, in collection order.
  std::vector<NotaFiscal*> NotasDoLote() const;
  // Whether the last batch asked for a synchronous answer: Sincrono, or a batch of one note (the
  // authorities refuse an asynchronous one-note batch). Set when a call starts.
  bool EnvioSincrono() const { return sincrono_; }
  TpcnVersaoDF VersaoDF() const { return versaoDF_; }
  const TretEnvNFe& NFeRetorno() const { return retorno_; }
  const TRetConsSitNFe& NFeRetornoSincrono() const { return retornoSincrono_; }
  // Whether the last call got as far as posting its batch (its notes journaled, when the journal
  // is kept): from then on the authority may have the notes.
  bool Postado() const { return postado_; }

 protected:
  void InicializarServico() override;
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  // Throws (through GerarException) "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho
  // atual: <n> Kbytes" when the request passes 512,000 bytes.
  void DefinirDadosMsg() override;
  void AntesDeTransmitir() override;
  // Asynchronous: true for 103 (received). Synchronous: true for a processed note (104 with an
  // authorisation or denial), or 103 when the authority chose to answer with a receipt.
  bool TratarResposta() override;
  std::string GerarPrefixoArquivo() override;
  std::string GerarMsgLog() override;
  std::string ClassName() const override { return "TNFeRecepcao"; }

 private:
  bool leituraSincrona() const;
  std::vector<std::string> chavesDoLote() const;

  TNotasFiscais& notas_;
  std::vector<NotaFiscal*> lote_;  // the notes of the call under way
  bool sincrono_ = false;
  bool postado_ = false;
  TpcnVersaoDF versaoDF_ = ve400;
  TretEnvNFe retorno_;
  TRetConsSitNFe retornoSincrono_;
};

// What the batch-result and receipt services share: the query of a batch by its receipt (the
// address and version are those of the collection's first note) and the reading of the answer.
class TNFeServicoRecibo : public TNFeWebService {
 public:
  TNFeServicoRecibo(TFiscalNFe& owner, TNotasFiscais& notas);
  void Clear() override;

  std::string Recibo;
  std::string versao;
  TpcnTipoAmbiente TpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  int cUF = 0;
  std::string xMotivo;
  int cMsg = 0;
  std::string xMsg;

  const TRetConsReciDFe& NFeRetorno() const { return retorno_; }

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  // Reads the answer into retorno_ and the fields above; Msg takes its xMotivo.
  void LerResposta();

  TNotasFiscais& notas_;
  TpcnVersaoDF versaoDF_ = ve400;
  TRetConsReciDFe retorno_{"NFe"};
};

// Waits, then queries a batch result by receipt until the batch is no longer in processing, and
// puts each returned protocol into its note.
class TNFeRetRecepcao : public TNFeServicoRecibo {
 public:
  TNFeRetRecepcao(TFiscalNFe& owner, TNotasFiscais& notas);
  // Also empties the protocol data of the notes that the previous answer's protocols named.
  void Clear() override;

  std::string Protocolo;  // of the first protocol of the last final answer
  std::string ChaveNFe;

  // Sleeps AguardarConsultaRet, then queries; while the answer is 105 (in processing) and fewer
  // than Tentativas retries were made, sleeps max(1000, IntervaloTentativas) and queries again.
  // Every sleep goes through the component's sleeper. True when the batch was processed and at
  // least one note of the collection is authorised or denied.
  bool Executar();

 protected:
  void InicializarServico() override;
  bool TratarResposta() override;  // true for 105: poll again
  void FinalizarServico() override;
  std::string GerarPrefixoArquivo() override;
  std::string GerarMsgLog() override;
  std::string ClassName() const override { return "TNFeRetRecepcao"; }

 private:
  bool AplicarProtocolosNasNotas();
};

// Queries a batch result by receipt once; the notes are not touched.
class TNFeRecibo : public TNFeServicoRecibo {
 public:
  TNFeRecibo(TFiscalNFe& owner, TNotasFiscais& notas);
  void Clear() override;

 protected:
  bool TratarResposta() override;  // true for 104 (processed)
  std::string GerarMsgLog() override;
  std::string ClassName() const override { return "TNFeRecibo"; }
};

// The situation of one access key: its authorisation protocol, an old-style cancellation and
// its events. A loaded note of that key is brought up to date, and a situation found (authorised,
// denied or cancelled) takes the key out of the send journal. An answer whose protocol or event
// names another key is refused before anything of it is taken (see RecusarOutraNFe).
class TNFeConsulta : public TNFeWebService {
 public:
  TNFeConsulta(TFiscalNFe& owner, TNotasFiscais& notas);
  void Clear() override;

  const std::string& NFeChave() const { return nfeChave_; }
  // Keeps the digits of a changed value. Throws EFiscalNFeException "Chave "<value>" inválida."
  // when they are not a valid access key.
  void SetNFeChave(std::string_view valor);

  std::string Protocolo;  // of the protocol that describes the note's situation
  DateTime DhRecbto;
  std::string XMotivo;
  std::string versao;
  TpcnTipoAmbiente TpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  int cUF = 0;
  std::string RetNFeDFe;  // the note with its events, or empty
  TProcNFe protNFe;
  TRetCancNFe retCancNFe;
  TRetEventoNFeCollection procEventoNFe;

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  std::string GerarUFSoap() override;
  // True when the note is authorised, denied or cancelled.
  bool TratarResposta() override;
  std::string GerarPrefixoArquivo() override;
  std::string GerarMsgLog() override;
  std::string ClassName() const override { return "TNFeConsulta"; }

 private:
  void atualizarNota(NotaFiscal& nota, const TRetConsSitNFe& resposta, bool resultado);

  TNotasFiscais& notas_;
  std::string nfeChave_;
};

// Voids a range of numbers of one series: writes and signs inutNFe, and on acceptance (102)
// builds the processed voiding ProcInutNFe and saves it.
class TNFeInutilizacao : public TNFeWebService {
 public:
  explicit TNFeInutilizacao(TFiscalNFe& owner);
  void Clear() override;

  std::string CNPJ;
  int Modelo = 55;
  int Serie = 0;
  int Ano = 0;
  int NumeroInicial = 0;
  int NumeroFinal = 0;
  const std::string& Justificativa() const { return justificativa_; }
  // Trimmed; an empty text or one shorter than 15 characters goes through GerarException (and
  // is stored all the same when the log handler takes the message).
  void SetJustificativa(std::string_view valor);
  std::string ID;  // the request's identifier, set when the request is written
  std::string Protocolo;
  std::string NomeArquivo;  // full name of the saved processed voiding
  // The processed voidings saved of the request last written (ID, CNPJ), full names: a range
  // asked again has the same ID, hence the same file name, in the folder of this month or, when
  // the folders are separated by date, in that of the day it was homologated.
  std::vector<std::string> ProcessadosGuardados();

  std::string versao;
  TpcnTipoAmbiente TpAmb = taHomologacao;
  std::string verAplic;
  int cStat = 0;
  std::string xMotivo;
  int cUF = 0;
  DateTime dhRecbto;
  std::string XML_ProcInutNFe;

 protected:
  void DefinirURL() override;
  void DefinirServicoEAction() override;
  void DefinirDadosMsg() override;
  void SalvarRequisicao() override;
  void SalvarRetorno() override;
  // True for 102 (voided); only then is the processed voiding built.
  bool TratarResposta() override;
  std::string GerarPrefixoArquivo() override;
  std::string GerarMsgLog() override;
  std::string ClassName() const override { return "TNFeInutilizacao"; }

 private:
  std::string pastaInutilizacao();
  std::string ArquivoProcessado();  // in this month's folder

  std::string justificativa_;
};

}  // namespace fiscal
