#include "app/devices/fiscal_ecf.h"

#include <array>
#include <charconv>
#include <cmath>

#include "fiscal/base/text/cp1252.h"

namespace app {

namespace {

// The shortest text that reads back as the value, with "." ("12.5", "3", "-0.07").
std::string numero(double value) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

std::string zeros(int value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

const char* nomeEstado(TEstadoECF estado) {
  switch (estado) {
    case estNaoInicializada:
      return "não inicializada";
    case estDesconhecido:
      return "desconhecido";
    case estLivre:
      return "livre";
    case estVenda:
      return "em venda";
    case estPagamento:
      return "em pagamento";
    case estRelatorio:
      return "em relatório";
    case estBloqueada:
      return "bloqueada";
    case estRequerZ:
      return "requer redução Z";
    case estRequerX:
      return "requer leitura X";
    case estNaoFiscal:
      return "em documento não fiscal";
  }
  return "desconhecido";
}

std::string texto8Bits(const std::string& bytes) {
  return TextoDoComando(fiscal::cp1252ToUtf8(bytes));
}

}  // namespace

std::string TextoDoComando(const std::string& texto) {
  std::string result = "\"";
  for (const char c : texto) {
    if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else {
      result += c;
    }
  }
  return result + "\"";
}

void TFiscalECF::comando(const std::string& nome, const std::string& argumentos) {
  comandos_.push_back(nome + "(" + argumentos + ")");
  const auto falha = falhas_.find(nome);
  if (falha == falhas_.end()) return;
  const std::string mensagem = falha->second;
  falhas_.erase(falha);
  comandos_.back() += " -> " + mensagem;
  throw EFiscalECF(mensagem);
}

void TFiscalECF::FalharNaProxima(const std::string& nomeComando, const std::string& mensagem) {
  falhas_[nomeComando] = mensagem;
}

void TFiscalECF::exigeAtivo() const {
  if (!ativo_) throw EFiscalECF("Componente ECF não está Ativo");
}

void TFiscalECF::exigeEstado(TEstadoECF esperado, const char* operacao) const {
  if (estado_ != esperado) {
    throw EFiscalECF(std::string("Não é possível ") + operacao + ": impressora " +
                     nomeEstado(estado_));
  }
}

void TFiscalECF::novoDocumento() {
  ++coo_;
}

void TFiscalECF::SetOperador(const std::string& operador) {
  comando("Operador", TextoDoComando(operador));
  operador_ = operador;
}

void TFiscalECF::SetModelo(int modelo) {
  comando("Modelo", std::to_string(modelo));
  modelo_ = modelo;
}

void TFiscalECF::Ativar() {
  comando("Ativar");
  if (Porta.empty()) throw EFiscalECF("Porta da impressora fiscal não informada");
  ativo_ = true;
}

void TFiscalECF::Desativar() {
  comando("Desativar");
  ativo_ = false;
}

TEstadoECF TFiscalECF::Estado() {
  comando("Estado");
  exigeAtivo();
  return estado_;
}

fiscal::DateTime TFiscalECF::DataHora() {
  comando("DataHora");
  exigeAtivo();
  return clock_.now();
}

std::string TFiscalECF::NumSerie() {
  comando("NumSerie");
  exigeAtivo();
  return NumeroSerie;
}

double TFiscalECF::GrandeTotal() {
  comando("GrandeTotal");
  exigeAtivo();
  return grandeTotal_.toDouble();
}

std::string TFiscalECF::NumCupom() {
  comando("NumCupom");
  exigeAtivo();
  return zeros(coo_, 6);
}

std::string TFiscalECF::NumCCF() {
  comando("NumCCF");
  exigeAtivo();
  return zeros(ccf_, 6);
}

std::string TFiscalECF::NumGNF() {
  comando("NumGNF");
  exigeAtivo();
  return zeros(gnf_, 6);
}

std::string TFiscalECF::NumGRG() {
  comando("NumGRG");
  exigeAtivo();
  return zeros(grg_, 6);
}

std::string TFiscalECF::NumCDC() {
  comando("NumCDC");
  exigeAtivo();
  return zeros(cdc_, 4);
}

std::string TFiscalECF::NumCRZ() {
  comando("NumCRZ");
  exigeAtivo();
  return zeros(crz_, 4);
}

std::string TFiscalECF::NumCRO() {
  comando("NumCRO");
  exigeAtivo();
  return zeros(cro_, 4);
}

void TFiscalECF::AbreRelatorioGerencial(int Indice) {
  comando("AbreRelatorioGerencial", std::to_string(Indice));
  exigeAtivo();
  exigeEstado(estLivre, "abrir o relatório gerencial");
  novoDocumento();
  ++grg_;
  ++gnf_;
  estado_ = estRelatorio;
  if (OnDepoisAbreRelatorioGerencial) OnDepoisAbreRelatorioGerencial(Indice);
}

void TFiscalECF::LinhaRelatorioGerencial(const std::string& Linha, int IndiceBMP) {
  comando("LinhaRelatorioGerencial", texto8Bits(Linha) + ", " + std::to_string(IndiceBMP));
  exigeAtivo();
  exigeEstado(estRelatorio, "imprimir a linha");
}

void TFiscalECF::FechaRelatorio() {
  comando("FechaRelatorio");
  exigeAtivo();
  exigeEstado(estRelatorio, "fechar o relatório");
  estado_ = estLivre;
  if (OnDepoisFechaRelatorio) OnDepoisFechaRelatorio();
}

void TFiscalECF::AbreCupom(const std::string& CPF_CNPJ, const std::string& Nome,
                           const std::string& Endereco) {
  comando("AbreCupom",
          TextoDoComando(CPF_CNPJ) + ", " + TextoDoComando(Nome) + ", " + TextoDoComando(Endereco));
  exigeAtivo();
  exigeEstado(estLivre, "abrir o cupom");
  novoDocumento();
  ++ccf_;
  itens_.clear();
  subtotal_ = {};
  pago_ = {};
  estado_ = estVenda;
  if (OnDepoisAbreCupom) OnDepoisAbreCupom(CPF_CNPJ, Nome, Endereco);
}

void TFiscalECF::VendeItem(const std::string& Codigo, const std::string& Descricao,
                           const std::string& AliquotaICMS, double Qtd, double ValorUnitario,
                           double ValorDescontoAcrescimo, const std::string& Unidade,
                           const std::string& TipoDescontoAcrescimo,
                           const std::string& DescontoAcrescimo, int CodDepartamento) {
  comando("VendeItem", TextoDoComando(Codigo) + ", " + TextoDoComando(Descricao) + ", " +
                           TextoDoComando(AliquotaICMS) + ", " + numero(Qtd) + ", " +
                           numero(ValorUnitario) + ", " + numero(ValorDescontoAcrescimo) + ", " +
                           TextoDoComando(Unidade) + ", " + TextoDoComando(TipoDescontoAcrescimo) +
                           ", " + TextoDoComando(DescontoAcrescimo) + ", " +
                           std::to_string(CodDepartamento));
  exigeAtivo();
  exigeEstado(estVenda, "vender o item");
  if (Qtd <= 0) throw EFiscalECF("Quantidade inválida");
  fiscal::Money total = fiscal::Money::fromDouble(ValorUnitario).times(Qtd).rounded(2);
  const fiscal::Money ajuste = fiscal::Money::fromDouble(ValorDescontoAcrescimo).rounded(2);
  total = DescontoAcrescimo == "A" ? total + ajuste : total - ajuste;
  itens_.push_back({total, false});
}

void TFiscalECF::CancelaItemVendido(int NumItem) {
  comando("CancelaItemVendido", std::to_string(NumItem));
  exigeAtivo();
  exigeEstado(estVenda, "cancelar o item");
  if (NumItem < 1 || NumItem > static_cast<int>(itens_.size()) ||
      itens_[static_cast<std::size_t>(NumItem - 1)].cancelado) {
    throw EFiscalECF("Item " + std::to_string(NumItem) + " inexistente ou já cancelado");
  }
  itens_[static_cast<std::size_t>(NumItem - 1)].cancelado = true;
}

void TFiscalECF::SubtotalizaCupom(double DescontoAcrescimo, const std::string& MensagemRodape) {
  comando("SubtotalizaCupom", numero(DescontoAcrescimo) + ", " + texto8Bits(MensagemRodape));
  exigeAtivo();
  exigeEstado(estVenda, "subtotalizar o cupom");
  subtotal_ = fiscal::Money::fromDouble(DescontoAcrescimo).rounded(2);
  for (const Item& item : itens_)
    if (!item.cancelado) subtotal_ += item.total;
  estado_ = estPagamento;
}

void TFiscalECF::EfetuaPagamento(const std::string& CodFormaPagto, double Valor,
                                 const std::string& Observacao, bool ImprimeVinculado,
                                 int CodMeioPagamento) {
  comando("EfetuaPagamento", TextoDoComando(CodFormaPagto) + ", " + numero(Valor) + ", " +
                                 TextoDoComando(Observacao) + ", " +
                                 (ImprimeVinculado ? "true" : "false") + ", " +
                                 std::to_string(CodMeioPagamento));
  exigeAtivo();
  exigeEstado(estPagamento, "registrar o pagamento");
  if (CodFormaPagto.empty()) throw EFiscalECF("Forma de pagamento não programada");
  pago_ += fiscal::Money::fromDouble(Valor).rounded(2);
}

void TFiscalECF::FechaCupom(const std::string& Observacao, int IndiceBMP) {
  comando("FechaCupom", texto8Bits(Observacao) + ", " + std::to_string(IndiceBMP));
  exigeAtivo();
  exigeEstado(estPagamento, "fechar o cupom");
  if (pago_ < subtotal_) throw EFiscalECF("Pagamento não efetuado");
  grandeTotal_ += subtotal_;
  estado_ = estLivre;
  if (OnDepoisFechaCupom) OnDepoisFechaCupom(Observacao, IndiceBMP);
}

}  // namespace app
