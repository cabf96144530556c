#pragma once
// Event types, event authors, security-code operations, situations of distributed documents, the
// web-service layouts of the NF-e component and the schemas of requests and distributed
// documents.

#include <string>
#include <string_view>

#include "fiscal/base/code_table.h"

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

}  // namespace fiscal
