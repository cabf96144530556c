#pragma once
// Event types, event authors, security-code operations, situations of distributed documents, the
// web-service layouts of the NF-e component and the schemas of requests and distributed
// documents.

#include <string>
#include <string_view>

#include "fiscal/base/codes/code_table.h"

namespace fiscal {

enum TpcnTpEvento {
  teNaoMapeado,
  teCCe,
  teCancelamento,
  teManifDestConfirmacao,
  teManifDestCiencia,
  teManifDestDesconhecimento,
  teManifDestOperNaoRealizada,
  teEncerramento,
  teEPEC,
  teInclusaoCondutor,
  teMultiModal,
  teRegistroPassagem,
  teRegistroPassagemBRId,
  teEPECNFe,
  teRegistroCTe,
  teRegistroPassagemNFeCancelado,
  teRegistroPassagemNFeRFID,
  teCTeCancelado,
  teMDFeCancelado,
  teVistoriaSuframa,
  tePedProrrog1,
  tePedProrrog2,
  teCanPedProrrog1,
  teCanPedProrrog2,
  teEventoFiscoPP1,
  teEventoFiscoPP2,
  teEventoFiscoCPP1,
  teEventoFiscoCPP2,
  teRegistroPassagemNFe,
  teConfInternalizacao,
  teCTeAutorizado,
  teMDFeAutorizado,
  tePrestDesacordo,
  teGTV,
  teMDFeAutorizado2,
  teNaoEmbarque,
  teMDFeCancelado2,
  teMDFeAutorizadoComCTe,
  teRegPasNfeProMDFe,
  teRegPasNfeProMDFeCte,
  teRegPasAutMDFeComCte,
  teCancelamentoMDFeAutComCTe,
  teAverbacaoExportacao,
  teAutCteComplementar,
  teCancCteComplementar,
  teCTeSubstituicao,
  teCTeAnulacao,
  teLiberacaoEPEC,
  teLiberacaoPrazoCanc,
  teAutorizadoRedespacho,
  teautorizadoRedespIntermed,
  teAutorizadoSubcontratacao,
  teautorizadoServMultimodal,
  teCancSubst,
  teAlteracaoPoltrona,
};

// Author of an event.
enum TpcnTipoAutor {
  taEmpresaEmitente,
  taEmpresaDestinataria,
  taEmpresa,
  taFisco,
  taRFB,
  taOutros
};

// Operation on the NFC-e security code (CSC).
enum TpcnIndOperacao { ioConsultaCSC, ioNovoCSC, ioRevogaCSC };

// Situation of a document summarised by distribution.
enum TSituacaoDFe { snAutorizado, snDenegado, snCancelado, snEncerrado };

// Web-service layouts of the NF-e component.
enum TLayOut {
  LayNfeRecepcao,
  LayNfeRetRecepcao,
  LayNfeCancelamento,
  LayNfeInutilizacao,
  LayNfeConsulta,
  LayNfeStatusServico,
  LayNfeCadastro,
  LayNFeCCe,
  LayNFeEvento,
  LayNFeEventoAN,
  LayNFeConsNFeDest,
  LayNFeDownloadNFe,
  LayNfeAutorizacao,
  LayNfeRetAutorizacao,
  LayAdministrarCSCNFCe,
  LayDistDFeInt,
  LayNFCeEPEC,
};

// Schemas of NF-e requests.
enum TSchemaNFe {
  schErro,
  schNfe,
  schcancNFe,
  schInutNFe,
  schEnvCCe,
  schEnvEventoCancNFe,
  schEnvConfRecebto,
  schEnvEPEC,
  schconsReciNFe,
  schconsSitNFe,
  schconsStatServ,
  schconsCad,
  schenvEvento,
  schconsNFeDest,
  schdownloadNFe,
  schretEnviNFe,
  schadmCscNFCe,
  schdistDFeInt,
  scheventoEPEC,
};

// Schemas of documents delivered by distribution.
enum TSchemaDFe {
  schresNFe,
  schresEvento,
  schprocNFe,
  schprocEventoNFe,
  schresCTe,
  schprocCTe,
  schprocCTeOS,
  schprocEventoCTe,
  schresMDFe,
  schprocMDFe,
  schprocEventoMDFe,
  schresBPe,
  schprocBPe,
  schprocEventoBPe,
};

// What the NF-e component and each of its web-service objects are doing.
enum TStatusFiscalNFe {
  stIdle,
  stNFeStatusServico,
  stNFeRecepcao,
  stNFeRetRecepcao,
  stNFeConsulta,
  stNFeCancelamento,
  stNFeInutilizacao,
  stNFeRecibo,
  stNFeCadastro,
  stNFeEmail,
  stNFeCCe,
  stNFeEvento,
  stConsNFeDest,
  stDownloadNFe,
  stAdmCSCNFCe,
  stDistDFeInt,
  stEnvioWebService,
};

// Event types convert through an index table: the n-th code belongs to the n-th value. Reading
// stops at the FIRST equal code (case-insensitive), so "110112" reads as teEncerramento; no match
// gives teNaoMapeado with ok = false. TpEventoToNome gives the folder name of stored events.
std::string TpEventoToStr(TpcnTpEvento value);
CodeReading<TpcnTpEvento> StrToTpEvento(std::string_view text);
std::string TpEventoToNome(TpcnTpEvento value);
// The reading of event codes found in NF-e documents: as StrToTpEvento, except that "110112" is
// the NF-e cancellation by substitution (teCancSubst), not another document's closing event.
CodeReading<TpcnTpEvento> StrToTpEventoNFe(std::string_view text);

// Code tables read case-insensitively; a miss answers the first value with ok = false.
std::string TipoAutorToStr(TpcnTipoAutor value);
CodeReading<TpcnTipoAutor> StrToTipoAutor(std::string_view text);

std::string IndOperacaoToStr(TpcnIndOperacao value);
CodeReading<TpcnIndOperacao> StrToIndOperacao(std::string_view text);

CodeReading<TSituacaoDFe> StrToSituacaoDFe(std::string_view text);

// The code texts are the service key names of the services table. LayNFeCCe, LayNFeEvento and
// LayNFeEventoAN all write "RecepcaoEvento", which reads as LayNFeEventoAN.
std::string LayOutToStr(TLayOut value);
CodeReading<TLayOut> StrToLayOut(std::string_view text);
// The schema that validates a layout's request; schErro for a value outside the enumeration.
TSchemaNFe LayOutToSchema(TLayOut value);

// The stem of the schema's file name in the published package, exactly as published ("nfe",
// "inutNFe", "consStatServ"); the file itself is the stem, "_v", the version and ".xsd".
std::string SchemaNFeToStr(TSchemaNFe value);

// The schema of a document delivered by distribution, from the schema name the answer gives
// ("resNFe_v1.01.xsd", "procNFe_v4.00.xsd"; letter case ignored). A name of no value throws
// std::runtime_error (not the DFe family): "sch<stem>" in double quotes, then " não é um valor
// TSchemaDFe válido.".
TSchemaDFe StrToSchemaDFe(std::string_view schema);

}  // namespace fiscal
