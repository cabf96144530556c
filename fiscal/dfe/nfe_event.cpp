/*
 * Supplies the fixed texts of the fiscal events and the values an event derives from its other
 * fields. One table gives each listed type a description and, where it differs, a display title.
 * DescEventoDoTipo and DescricaoTipoEvento both look rows up through textsOf but answer
 * differently for a type without a row. The remaining methods fall back to a default when a field
 * was left empty or zero.
 */
#include "fiscal/dfe/nfe_event.h"

#include <charconv>

namespace fiscal {

// The pieces join into one string, so the blank that ends each piece but the last has to stay.
const std::string_view kCondicoesDeUsoCCe =
    "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de "
    "dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao de "
    "documento fiscal, desde que o erro nao esteja relacionado com: I - as variaveis que "
    "determinam o valor do imposto tais como: base de calculo, aliquota, diferenca de preco, "
    "quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
    "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.";

namespace {

// The views point to string literals, so rows can be handed out by pointer for the whole run.
struct EventTexts {
  TpcnTpEvento tipo;
  std::string_view desc;
  std::string_view titulo;  // empty: the title is the description
};

// The lookup stops at the first row of a type, so a second row for the same type would never be
// reached. Descriptions may repeat between types and therefore cannot identify one.
constexpr EventTexts kTexts[] = {
    {teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"},
    {teCancelamento, "Cancelamento", "CANCELAMENTO DE NF-e"},
    {teManifDestConfirmacao, "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"},
    {teManifDestCiencia, "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"},
    {teManifDestDesconhecimento, "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"},
    {teManifDestOperNaoRealizada, "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"},
    {teEncerramento, "Encerramento", "ENCERRAMENTO"},
    {teEPEC, "EPEC", "EPEC"},
    {teInclusaoCondutor, "Inclusao Condutor", "INCLUSAO CONDUTOR"},
    {teMultiModal, "Registro Multimodal", "REGISTRO MULTIMODAL"},
    {teRegistroPassagem, "Registro de Passagem", "REGISTRO DE PASSAGEM"},
    {teRegistroPassagemBRId, "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"},
    {teEPECNFe, "EPEC", "EPEC"},
    {teRegistroCTe, "CT-e Autorizado para NF-e", ""},
    {teRegistroPassagemNFeCancelado, "Registro de Passagem para NF-e Cancelado", ""},
    {teRegistroPassagemNFeRFID, "Registro de Passagem para NF-e RFID", ""},
    {teCTeCancelado, "CT-e Cancelado", ""},
    {teMDFeCancelado, "MDF-e Cancelado", ""},
    {teMDFeCancelado2, "MDF-e Cancelado", ""},
    {teVistoriaSuframa, "Vistoria SUFRAMA", ""},
    {tePedProrrog1, "Pedido de Prorrogacao", ""},
    {tePedProrrog2, "Pedido de Prorrogacao", ""},
    {teCanPedProrrog1, "Cancelamento de Pedido de Prorrogacao", ""},
    {teCanPedProrrog2, "Cancelamento de Pedido de Prorrogacao", ""},
    {teEventoFiscoPP1, "Evento Fisco", ""},
    {teEventoFiscoPP2, "Evento Fisco", ""},
    {teEventoFiscoCPP1, "Evento Fisco", ""},
    {teEventoFiscoCPP2, "Evento Fisco", ""},
    {teRegistroPassagemNFe, "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"},
    {teConfInternalizacao, "Confirmacao de Internalizacao da Mercadoria na SUFRAMA", ""},
    {teCTeAutorizado, "CT-e Autorizado", ""},
    {teMDFeAutorizado, "MDF-e Autorizado", ""},
    {teMDFeAutorizado2, "MDF-e Autorizado", ""},
    {teCancSubst, "Cancelamento por substituicao", ""},
};

// Null means the type has no row; each caller must handle that.
const EventTexts* textsOf(TpcnTpEvento tipo) {
  for (const auto& row : kTexts)
    if (row.tipo == tipo) return &row;
  return nullptr;
}

}  // namespace

std::string DescEventoDoTipo(TpcnTpEvento tipo) {
  const EventTexts* row = textsOf(tipo);
  // An unlisted type gives an empty description, not the placeholder that DescricaoTipoEvento
  // gives.
  return row ? std::string(row->desc) : std::string();
}

void TDetEvento::setXCondUso(std::string_view value) {
  // Setting an empty text puts the standard conditions in place, so the field cannot be emptied
  // through this setter.
  xCondUso_ = value.empty() ? std::string(kCondicoesDeUsoCCe) : std::string(value);
}

int TInfEvento::cOrgao() const {
  // A body set by hand wins; 0 means it was not set and is taken from the key.
  if (cOrgao_ != 0) return cOrgao_;
  const std::string_view prefix = std::string_view(chNFe).substr(0, 2);
  int code = 0;
  const auto [end, error] = std::from_chars(prefix.data(), prefix.data() + prefix.size(), code);
  // Both characters must be digits: a key starting with 35 gives 35, while 3A stops at the A and
  // gives 0. An empty key is a conversion error and gives 0 too.
  if (error != std::errc() || end != prefix.data() + prefix.size()) return 0;
  return code;
}

std::string TInfEvento::TipoEvento() const {
  const std::string code = TpEventoToStr(tpEvento);
  // This value is turned into an empty string, so callers test for emptiness and not for a number.
  return code == "-99999" ? std::string() : code;
}

std::string TInfEvento::DescricaoTipoEvento(TpcnTpEvento tipo) {
  const EventTexts* row = textsOf(tipo);
  if (!row) return "Não Definido";
  // teCTeCancelado has no title and gives "CT-e Cancelado", its description.
  return std::string(row->titulo.empty() ? row->desc : row->titulo);
}

}  // namespace fiscal
