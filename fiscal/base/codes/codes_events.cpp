#include "fiscal/base/codes/codes_events.h"

#include <cstddef>
#include <iterator>
#include <stdexcept>

namespace fiscal {
namespace {

struct EventRow {
  std::string_view code;
  std::string_view name;
};

// One row per TpcnTpEvento value, in declaration order.
constexpr EventRow kEventos[] = {
    {"-99999", "NaoMapeado"},
    {"110110", "CCe"},
    {"110111", "Cancelamento"},
    {"210200", "ManifDestConfirmacao"},
    {"210210", "ManifDestCiencia"},
    {"210220", "ManifDestDesconhecimento"},
    {"210240", "ManifDestOperNaoRealizada"},
    {"110112", "Encerramento"},
    {"110113", "EPEC"},
    {"110114", "InclusaoCondutor"},
    {"110160", "MultiModal"},
    {"310620", "RegistroPassagem"},
    {"510620", "RegistroPassagemBRId"},
    {"110140", "EPECNFe"},
    {"610600", "RegistroCTe"},
    {"610501", "RegistroPassagemNFeCancelado"},
    {"610550", "RegistroPassagemNFeRFID"},
    {"610601", "CTeCancelado"},
    {"610611", "MDFeCancelado"},
    {"990900", "VistoriaSuframa"},
    {"111500", "PedProrrog1"},
    {"111501", "PedProrrog2"},
    {"111502", "CanPedProrrog1"},
    {"111503", "CanPedProrrog2"},
    {"411500", "EventoFiscoPP1"},
    {"411501", "EventoFiscoPP2"},
    {"411502", "EventoFiscoCPP1"},
    {"411503", "EventoFiscoCPP2"},
    {"610500", "RegistroPassagemNFe"},
    {"990910", "ConfInternalizacao"},
    {"000000", "CTeAutorizado"},
    {"610610", "MDFeAutorizado"},
    {"610110", "PrestDesacordo"},
    {"110170", "GTV"},
    {"310610", "MDFeAutorizado2"},
    {"110115", "NaoEmbarque"},
    {"310611", "MDFeCancelado2"},
    {"610614", "MDFeAutorizadoComCTe"},
    {"610510", "RegPasNfeProMDFe"},
    {"610514", "RegPasNfeProMDFeCte"},
    {"610554", "RegPasAutMDFeComCte"},
    {"610615", "CancelamentoMDFeAutComCTe"},
    {"790700", "AverbacaoExportacao"},
    {"240130", "AutCteComplementar"},
    {"240131", "CancCteComplementar"},
    {"240140", "CTeSubstituicao"},
    {"240150", "CTeAnulacao"},
    {"240160", "LiberacaoEPEC"},
    {"240170", "LiberacaoPrazoCanc"},
    {"440130", "AutorizadoRedespacho"},
    {"440140", "AutorizadoRedespIntermed"},
    {"440150", "AutorizadoSubcontratacao"},
    {"440160", "AutorizadoServMultimodal"},
    {"110112", "CancelamentoPorSubstituicao"},
    {"110116", "AlteracaoPoltrona"},
};
static_assert(std::size(kEventos) == teAlteracaoPoltrona + 1, "one event row per value");

// The index table of the event codes, drawn from the rows above.
constexpr auto kEventoCodes = [] {
  struct Codes {
    std::string_view codes[std::size(kEventos)];
  } table{};
  for (std::size_t i = 0; i < std::size(kEventos); ++i)
    table.codes[i] = kEventos[i].code;
  return table;
}();

constexpr CodeRow<TpcnTipoAutor> kTipoAutor[] = {
    {"1", taEmpresaEmitente},
    {"2", taEmpresaDestinataria},
    {"3", taEmpresa},
    {"5", taFisco},
    {"6", taRFB},
    {"9", taOutros},
};

constexpr CodeRow<TpcnIndOperacao> kIndOperacao[] = {
    {"1", ioConsultaCSC},
    {"2", ioNovoCSC},
    {"3", ioRevogaCSC},
};

constexpr CodeRow<TSituacaoDFe> kSituacaoDFe[] = {
    {"1", snAutorizado},
    {"2", snDenegado},
    {"3", snCancelado},
    {"4", snEncerrado},
};

struct LayOutRow {
  std::string_view code;
  TLayOut value;
  TSchemaNFe schema;
};

constexpr LayOutRow kLayOuts[] = {
    {"NfeRecepcao", LayNfeRecepcao, schNfe},
    {"NfeRetRecepcao", LayNfeRetRecepcao, schconsReciNFe},
    {"NfeCancelamento", LayNfeCancelamento, schcancNFe},
    {"NfeInutilizacao", LayNfeInutilizacao, schInutNFe},
    {"NfeConsultaProtocolo", LayNfeConsulta, schconsSitNFe},
    {"NfeStatusServico", LayNfeStatusServico, schconsStatServ},
    {"NfeConsultaCadastro", LayNfeCadastro, schconsCad},
    {"RecepcaoEvento", LayNFeCCe, schenvEvento},
    {"RecepcaoEvento", LayNFeEvento, schenvEvento},
    {"RecepcaoEvento", LayNFeEventoAN, schenvEvento},
    {"NfeConsultaDest", LayNFeConsNFeDest, schconsNFeDest},
    {"NfeDownloadNF", LayNFeDownloadNFe, schdownloadNFe},
    {"NfeAutorizacao", LayNfeAutorizacao, schNfe},
    {"NfeRetAutorizacao", LayNfeRetAutorizacao, schretEnviNFe},
    {"AdministrarCSCNFCe", LayAdministrarCSCNFCe, schadmCscNFCe},
    {"NFeDistribuicaoDFe", LayDistDFeInt, schdistDFeInt},
    {"EventoEPEC", LayNFCeEPEC, scheventoEPEC},
};

// The code rows of the layouts, drawn from the rows above.
constexpr auto kLayOutCodes = [] {
  struct Codes {
    CodeRow<TLayOut> rows[std::size(kLayOuts)];
  } table{};
  for (std::size_t i = 0; i < std::size(kLayOuts); ++i) {
    table.rows[i] = {kLayOuts[i].code, kLayOuts[i].value};
  }
  return table;
}();

// File stems of the published schema package, exactly as published. schErro, schcancNFe and
// schadmCscNFCe name no file of the package and keep the stem of their value name.
constexpr CodeRow<TSchemaNFe> kSchemaNFeStems[] = {
    {"Erro", schErro},
    {"nfe", schNfe},
    {"cancNFe", schcancNFe},
    {"inutNFe", schInutNFe},
    {"envCCe", schEnvCCe},
    {"envEventoCancNFe", schEnvEventoCancNFe},
    {"envConfRecebto", schEnvConfRecebto},
    {"envEPEC", schEnvEPEC},
    {"consReciNFe", schconsReciNFe},
    {"consSitNFe", schconsSitNFe},
    {"consStatServ", schconsStatServ},
    {"consCad", schconsCad},
    {"envEvento", schenvEvento},
    {"consNFeDest", schconsNFeDest},
    {"downloadNFe", schdownloadNFe},
    {"retEnviNFe", schretEnviNFe},
    {"admCscNFCe", schadmCscNFCe},
    {"distDFeInt", schdistDFeInt},
    {"eventoEPEC", scheventoEPEC},
};

// The declared names of the distributed-document schemas.
constexpr CodeRow<TSchemaDFe> kSchemaDFeNames[] = {
    {"schresNFe", schresNFe},
    {"schresEvento", schresEvento},
    {"schprocNFe", schprocNFe},
    {"schprocEventoNFe", schprocEventoNFe},
    {"schresCTe", schresCTe},
    {"schprocCTe", schprocCTe},
    {"schprocCTeOS", schprocCTeOS},
    {"schprocEventoCTe", schprocEventoCTe},
    {"schresMDFe", schresMDFe},
    {"schprocMDFe", schprocMDFe},
    {"schprocEventoMDFe", schprocEventoMDFe},
    {"schresBPe", schresBPe},
    {"schprocBPe", schprocBPe},
    {"schprocEventoBPe", schprocEventoBPe},
};

}  // namespace

std::string TpEventoToStr(TpcnTpEvento value) {
  return std::string(IndiceEnumParaTexto(value, kEventoCodes.codes));
}

CodeReading<TpcnTpEvento> StrToTpEvento(std::string_view text) {
  const auto found = TextoParaIndiceEnum(text, kEventoCodes.codes);
  return {static_cast<TpcnTpEvento>(found.value), found.ok};
}

std::string TpEventoToNome(TpcnTpEvento value) {
  const auto index = static_cast<std::size_t>(value);
  return index < std::size(kEventos) ? std::string(kEventos[index].name) : std::string();
}

CodeReading<TpcnTpEvento> StrToTpEventoNFe(std::string_view text) {
  const auto found = StrToTpEvento(text);
  if (found.ok && found.value == teEncerramento) return {teCancSubst, true};
  return found;
}

std::string TipoAutorToStr(TpcnTipoAutor value) {
  return std::string(ValorEnumParaTexto(value, kTipoAutor));
}
CodeReading<TpcnTipoAutor> StrToTipoAutor(std::string_view text) {
  return TextoParaValorEnum(text, kTipoAutor);
}

std::string IndOperacaoToStr(TpcnIndOperacao value) {
  return std::string(ValorEnumParaTexto(value, kIndOperacao));
}
CodeReading<TpcnIndOperacao> StrToIndOperacao(std::string_view text) {
  return TextoParaValorEnum(text, kIndOperacao);
}

CodeReading<TSituacaoDFe> StrToSituacaoDFe(std::string_view text) {
  return TextoParaValorEnum(text, kSituacaoDFe);
}

std::string LayOutToStr(TLayOut value) {
  return std::string(ValorEnumParaTexto(value, kLayOutCodes.rows));
}
CodeReading<TLayOut> StrToLayOut(std::string_view text) {
  return TextoParaValorEnum(text, kLayOutCodes.rows);
}

TSchemaNFe LayOutToSchema(TLayOut value) {
  for (const auto& row : kLayOuts) {
    if (row.value == value) return row.schema;
  }
  return schErro;
}

std::string SchemaNFeToStr(TSchemaNFe value) {
  return std::string(ValorEnumParaTexto(value, kSchemaNFeStems));
}

TSchemaDFe StrToSchemaDFe(std::string_view schema) {
  std::string name(schema.substr(0, schema.find('_')));
  if (!name.starts_with("sch")) name.insert(0, "sch");
  const auto found = TextoParaValorEnum(name, kSchemaDFeNames);
  if (!found.ok) throw std::runtime_error("\"" + name + "\" não é um valor TSchemaDFe válido.");
  return found.value;
}

}  // namespace fiscal
