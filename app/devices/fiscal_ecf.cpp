/*
 * Simulates a fiscal receipt printer in memory, keeping its counters, totalizers, open coupon and
 * day's movement in one object. A printer command first goes through comando(), which logs the
 * call and may raise a scripted failure; then it checks activation and state, changes the fields,
 * stores them with salva() and calls its event handler. A coupon must run AbreCupom, VendeItem,
 * SubtotalizaCupom, EfetuaPagamento, FechaCupom, and estado_ enforces that order. ReducaoZ closes
 * the day, moves the totals into ultimaZ_ and leaves the printer waiting for a LeituraX. The
 * fiscal memory commands only count a document or write their own log line to a file.
 */
#include "app/devices/fiscal_ecf.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "fiscal/base/text/cp1252.h"
#include "fiscal/base/time/date_text.h"

namespace app {

namespace {

// The shortest text that reads back as the value, with "." ("12.5", "3", "-0.07").
std::string numero(double value) {
  std::array<char, 64> buffer{};
  // The error code needs no check, because the shortest form of a double takes far fewer than 64
  // characters. Very large or very small values may come out in exponent form, such as "1e+20".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// The value with "." and exactly `decimais` decimals (0 to 4), halves away from zero.
std::string casas(double value, int decimais) {
  // DecimaisPreco is passed in from outside this function, so a setting out of range is clamped
  // here instead of refused.
  return fiscal::Money::fromDouble(value).toXml(std::clamp(decimais, 0, 4));
}

std::string zeros(int value, std::size_t width) {
  std::string text = std::to_string(value);
  // The width is a minimum: zeros(7, 6) gives "000007", while a counter that outgrows it is kept
  // whole, so zeros(12345, 4) gives "12345".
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
  // Reached only by a value outside the cases above. With no default label in the switch, a
  // compiler can still warn when a new state is left out.
  return "desconhecido";
}

// For arguments that arrive as CP1252 bytes, such as printed lines and footers. They are converted
// before quoting so that the log does not mix two encodings.
std::string texto8Bits(const std::string& bytes) {
  return TextoDoComando(fiscal::cp1252ToUtf8(bytes));
}

// A text as a field of a Registro() line: "\", "|", CR and LF escaped with "\".
std::string campo(const std::string& texto) {
  std::string result;
  for (const char c : texto) {
    // Escaping line breaks keeps one command on one line, and escaping the separator keeps the
    // field count readable: "a|b" becomes "a\|b", which cannot be taken for two fields.
    if (c == '\r') {
      result += "\\r";
    } else if (c == '\n') {
      result += "\\n";
    } else if (c == '|' || c == '\\') {
      result += '\\';
      result += c;
    } else {
      result += c;
    }
  }
  return result;
}

std::string campo8Bits(const std::string& bytes) {
  return campo(fiscal::cp1252ToUtf8(bytes));
}

std::string dia(fiscal::DateTime data) {
  return fiscal::FormatDatePtBr("dd/mm/yyyy", data);
}

// A rate as four digits with two implied decimals: 18 gives "1800", 7 gives "0700".
std::string quatroDigitos(double taxa) {
  // Rounding to two decimals first fixes where the point falls: 7 becomes "7.00", then "700"
  // without the point, then "0700". ReducaoZ uses the result inside the keys of its rate totals.
  std::string texto = fiscal::Money::fromDouble(taxa).rounded(2).toXml(2);
  texto.erase(std::remove(texto.begin(), texto.end(), '.'), texto.end());
  if (texto.size() < 4) texto.insert(0, 4 - texto.size(), '0');
  return texto;
}

std::string simNao(bool valor) {
  return valor ? "S" : "N";
}

std::string verdadeiroFalso(bool valor) {
  return valor ? "true" : "false";
}

std::string valores(const std::string& a, const std::string& b) {
  return a + ", " + b;
}

}  // namespace

std::string TextoDoComando(const std::string& texto) {
  // Builds a quoted literal for the readable command log, so a text containing a comma or a quote
  // stays one argument in the list between the parentheses.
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

// ---------------------------------------------------------------------------------------------
// The logs, scripted failures and state checks

void TFiscalECF::comando(const std::string& nome, const std::string& argumentos,
                         const std::vector<std::string>& registro) {
  // A lost reply belongs to one command only, so whatever an earlier command left here is dropped
  // before this one starts.
  respostaPerdida_.clear();
  // Logging comes before the caller's own checks, so a call refused for its state or arguments is
  // still recorded and still counts towards the scripted failures. comandos_ gets the readable
  // call and registro_ the "|" separated line.
  comandos_.push_back(nome + "(" + argumentos + ")");
  std::string linha = nome;
  for (const std::string& argumento : registro)
    linha += "|" + argumento;
  registro_.push_back(linha);

  // A name not seen before starts from zero, so its first call is number 1. The count is kept per
  // command name, not over the whole session.
  const int chamada = ++chamadas_[nome];
  std::optional<Falha> falha;
  const auto [inicio, fim] = falhas_.equal_range(nome);
  for (auto it = inicio; it != fim; ++it) {
    // A scripted failure fires once, on the exact call number. It is copied out before erase()
    // invalidates the iterator, and the loop must stop right there for the same reason.
    if (it->second.chamada != chamada) continue;
    falha = it->second;
    falhas_.erase(it);
    break;
  }
  if (falha) {
    // The outcome is added to both logs before the file is written, so the file line shows it too.
    // "(executado)" marks the case where the command still takes effect.
    const std::string sufixo =
        " -> " + falha->mensagem + (falha->depoisDeAgir ? " (executado)" : "");
    comandos_.back() += sufixo;
    registro_.back() += sufixo;
  }
  // An empty path turns the file log off. The file is opened in append mode for each command, and
  // a failed write throws before the command changes the printer, taking precedence over a
  // scripted failure of the same call.
  if (!arquivoLog_.empty()) {
    std::ofstream log(arquivoLog_, std::ios::binary | std::ios::app);
    log << registro_.back() << '\n';
    if (!log) throw EFiscalECF("Não foi possível gravar o registro " + arquivoLog_.string());
  }
  if (!falha) return;
  // A plain failure throws here, so the caller's remaining steps never run and the printer stays
  // as it was. A lost reply only leaves its message in respostaPerdida_ and returns, letting the
  // command go on and act.
  if (!falha->depoisDeAgir) throw EFiscalECF(falha->mensagem);
  respostaPerdida_ = falha->mensagem;
}

void TFiscalECF::FalharNaChamada(const std::string& nomeComando, int n,
                                 const std::string& mensagem) {
  // The call number is relative to now: after three calls of a command, n = 1 targets the fourth.
  // Zero or a negative n is treated as 1, so the target is always a call still to come.
  falhas_.emplace(nomeComando, Falha{chamadas_[nomeComando] + std::max(n, 1), mensagem, false});
}

void TFiscalECF::PerderRespostaNaChamada(const std::string& nomeComando, int n,
                                         const std::string& mensagem) {
  // The commands that end by writing the printer's state once, so that the reply is lost after
  // the whole command took effect.
  static const std::array<const char*, 9> kAgem = {
      "AbreCupom",        "VendeItem",       "CancelaItemVendido",
      "SubtotalizaCupom", "EfetuaPagamento", "FechaCupom",
      "CancelaCupom",     "Sangria",         "Suprimento"};
  // A command outside the list has no single closing write at which its reply could be lost, so
  // the request is refused as a wrong argument and not as a printer error.
  if (std::find(kAgem.begin(), kAgem.end(), nomeComando) == kAgem.end()) {
    throw std::invalid_argument("O comando " + nomeComando + " não altera a impressora");
  }
  falhas_.emplace(nomeComando, Falha{chamadas_[nomeComando] + std::max(n, 1), mensagem, true});
}

void TFiscalECF::SetDiferencaRelogio(std::int64_t segundos) {
  diferencaRelogio_ = segundos;
  salva();
}

void TFiscalECF::exigeAtivo() const {
  if (!ativo_) throw EFiscalECF("Componente ECF não está Ativo");
}

fiscal::DateTime TFiscalECF::agora() const {
  // The printer's clock is the computer's clock plus an offset in seconds, which may be negative.
  // The movement date, the overdue check and the time stamps of ReducaoZ are taken from here, so
  // shifting the offset moves them together.
  const fiscal::DateTime computador = clock_.now();
  if (diferencaRelogio_ == 0) return computador;
  return fiscal::DateTime::fromLocalTime(computador.toLocalTime() +
                                         std::chrono::seconds(diferencaRelogio_));
}

// The overdue state is worked out on demand and never stored: estado_ stays estLivre while callers
// see estRequerZ. With a movement of the 5th, the answer changes once agora() reaches the 6th. A
// coupon or report still open at midnight keeps its own state, so it can be finished first.
TEstadoECF TFiscalECF::estadoAtual() const {
  // A movement left open from an earlier day waits for its Reducao Z.
  if (estado_ == estLivre && !dataMovimento_.isEmpty() && agora().datePart() > dataMovimento_) {
    return estRequerZ;
  }
  return estado_;
}

void TFiscalECF::exigeEstado(TEstadoECF esperado, const char* operacao) const {
  // Compares the derived state and not estado_, so an overdue movement blocks new documents even
  // though the stored state is still free.
  const TEstadoECF estado = estadoAtual();
  if (estado != esperado) {
    throw EFiscalECF(std::string("Não é possível ") + operacao + ": impressora " +
                     nomeEstado(estado));
  }
}

void TFiscalECF::exigeLivreParaDocumento(const char* operacao) const {
  exigeAtivo();
  exigeEstado(estLivre, operacao);
}

void TFiscalECF::abreMovimento() {
  // Only the first document after a ReducaoZ sets the date. Later ones must leave it alone, or a
  // movement running past midnight would no longer be seen as overdue.
  if (dataMovimento_.isEmpty()) dataMovimento_ = agora().datePart();
}

void TFiscalECF::naoFiscal() {
  // coo_ numbers coupons and non-fiscal documents in one sequence, while gnf_ counts the
  // non-fiscal ones alone, so both move here.
  ++coo_;
  ++gnf_;
}

void TFiscalECF::escreveArquivoMemoria(const std::string& arquivo) {
  // The content is the latest registro_ line, so comando() must have run for the current command
  // before this is called. An existing file is overwritten.
  std::ofstream saida(arquivo, std::ios::binary | std::ios::trunc);
  saida << registro_.back() << '\n';
  if (!saida) throw EFiscalECF("Não foi possível gravar o arquivo " + arquivo);
}

// ---------------------------------------------------------------------------------------------
// Settings and readings

void TFiscalECF::SetOperador(const std::string& operador) {
  // There is no activation check, so the operator can be set before Ativar. The field changes only
  // after comando() returns, so a scripted failure keeps the previous operator.
  comando("Operador", TextoDoComando(operador), {campo(operador)});
  operador_ = operador;
}

void TFiscalECF::SetModelo(int modelo) {
  comando("Modelo", std::to_string(modelo), {std::to_string(modelo)});
  modelo_ = modelo;
}

void TFiscalECF::Ativar() {
  comando("Ativar");
  // The port is checked after logging and before ativo_ changes, so a refused activation leaves
  // the flag as it was.
  if (Porta.empty()) throw EFiscalECF("Porta da impressora fiscal não informada");
  ativo_ = true;
}

void TFiscalECF::Desativar() {
  comando("Desativar");
  ativo_ = false;
}

TEstadoECF TFiscalECF::Estado() {
  // The readings share this order: log, check activation, answer. A reading on an inactive printer
  // therefore throws but still counts as a call. The answer is the derived state, so it can be
  // estRequerZ.
  comando("Estado");
  exigeAtivo();
  return estadoAtual();
}

fiscal::DateTime TFiscalECF::DataHora() {
  comando("DataHora");
  exigeAtivo();
  return agora();
}

fiscal::DateTime TFiscalECF::DataMovimento() {
  comando("DataMovimento");
  exigeAtivo();
  // With no movement open, as right after a ReducaoZ, today's date on the printer's clock is
  // answered without opening a movement.
  return dataMovimento_.isEmpty() ? agora().datePart() : dataMovimento_;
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

double TFiscalECF::VendaBruta() {
  comando("VendaBruta");
  exigeAtivo();
  return vendaBruta_.toDouble();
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

TUltimoCupomECF TFiscalECF::UltimoCupom() {
  comando("UltimoCupom");
  exigeAtivo();
  return ultimoCupom_;
}

bool TFiscalECF::GavetaAberta() {
  comando("GavetaAberta");
  exigeAtivo();
  return gaveta_;
}

void TFiscalECF::AbreGaveta() {
  comando("AbreGaveta");
  exigeAtivo();
  gaveta_ = true;
  salva();
}

void TFiscalECF::LerTotaisAliquota() {
  // There is nothing to fetch: VendeItem and CancelaItemVendido keep the totals in aliquotas_ up
  // to date, so the command is only logged and checked.
  comando("LerTotaisAliquota");
  exigeAtivo();
}

void TFiscalECF::soma(std::vector<Total>& totais, const std::string& descricao,
                      fiscal::Money valor) {
  // Matches on the exact description and appends when there is none, so the list keeps the order
  // of first use. A negative value is allowed, and CancelaCupom relies on that to take payments
  // back.
  for (Total& total : totais) {
    if (total.descricao == descricao) {
      total.valor += valor;
      return;
    }
  }
  totais.push_back({descricao, valor});
}

void TFiscalECF::LerTotaisFormaPagamento() {
  comando("LerTotaisFormaPagamento");
  exigeAtivo();
  // The programmed payment forms go in first with zero, so a form without sales is still listed.
  // With "A" and "B" programmed and 50.00 received in "B", the result is A 0 and B 50. A form that
  // received money without being programmed follows at the end.
  std::vector<Total> lista;
  for (const FormaPagamentoECF& forma : formas_)
    lista.push_back({forma.Descricao, {}});
  for (const Total& total : totaisFormas_)
    soma(lista, total.descricao, total.valor);
  // formasLidas_ is a snapshot: it is replaced whole on each reading and does not follow later
  // sales until this is called again.
  formasLidas_.clear();
  for (const Total& total : lista)
    formasLidas_.push_back({total.descricao, total.valor.toDouble()});
}

void TFiscalECF::LerTotaisComprovanteNaoFiscal() {
  comando("LerTotaisComprovanteNaoFiscal");
  exigeAtivo();
  // These two names must match the defaults Sangria and Suprimento use for an empty description;
  // otherwise one kind of voucher would appear under two entries.
  std::vector<Total> lista{{"SANGRIA", {}}, {"SUPRIMENTO", {}}};
  for (const Total& total : totaisComprovantes_)
    soma(lista, total.descricao, total.valor);
  comprovantesLidos_.clear();
  for (const Total& total : lista)
    comprovantesLidos_.push_back({total.descricao, total.valor.toDouble()});
}

void TFiscalECF::LerTotaisTotalizadoresNaoTributados() {
  comando("LerTotaisTotalizadoresNaoTributados");
  exigeAtivo();
}

std::vector<TTotalizadorECF> TFiscalECF::TotalizadoresNaoTributados() const {
  // Reads the live totals directly, without logging a command or asking for activation. The codes
  // and descriptions are fixed, and only the values vary.
  return {{"F1", "Substituicao tributaria", totais_.substituicao.toDouble()},
          {"I1", "Isencao", totais_.isencao.toDouble()},
          {"N1", "Nao incidencia", totais_.naoTributado.toDouble()}};
}

std::string TFiscalECF::DadosUltimaReducaoZ() {
  comando("DadosUltimaReducaoZ");
  exigeAtivo();
  // A scripted text, when present, replaces the generated one completely. The next ReducaoZ clears
  // it, and the answer then comes from ultimaZ_ again.
  if (!ultimaZRoteiro_.empty()) return ultimaZRoteiro_;
  const UltimaReducaoZ& z = ultimaZ_;
  const TotaisMovimento& t = z.totais;
  std::string texto =
      "[ECF]\r\nNumCRZ=" + zeros(z.crz, 4) + "\r\nNumCRO=" + zeros(z.cro, 4) +
      "\r\nNumCOO=" + zeros(z.coo, 6) +
      "\r\nDataMovimento=" + (z.dataMovimento.isEmpty() ? "" : dia(z.dataMovimento)) +
      "\r\nDataHoraEmissao=" +
      (z.dataHoraEmissao.isEmpty() ? "" : fiscal::FormatDateTimePtBr(z.dataHoraEmissao)) +
      "\r\n[Totalizadores]\r\nVendaBruta=" + z.vendaBruta.toXml(2) +
      "\r\nGrandeTotal=" + z.grandeTotal.toXml(2) + "\r\n";
  // This printer sells no services and takes no discounts or surcharges on non-fiscal
  // documents.
  const fiscal::Money zero;
  // Each group yields three lines, for example TotalDescontos, TotalDescontosISSQN and
  // TotalDescontosOPNF. Only the cancellations carry a non-fiscal value, which comes from
  // CancelaNaoFiscal.
  for (const auto& [nome, valor, naoFiscal] :
       {std::tuple{"Descontos", t.descontos, zero},
        {"Acrescimos", t.acrescimos, zero},
        {"Cancelamentos", t.cancelamentos, t.cancelamentosOPNF}}) {
    texto += std::string("Total") + nome + "=" + valor.toXml(2) + "\r\nTotal" + nome +
             "ISSQN=" + zero.toXml(2) + "\r\nTotal" + nome + "OPNF=" + naoFiscal.toXml(2) + "\r\n";
  }
  texto += "[OutrasICMS]\r\nTotalSubstituicaoTributaria=" + t.substituicao.toXml(2) +
           "\r\nTotalNaoTributado=" + t.naoTributado.toXml(2) +
           "\r\nTotalIsencao=" + t.isencao.toXml(2) +
           "\r\n[NaoFiscais]\r\n01_Sangria=" + t.sangria.toXml(2) +
           "\r\n02_Suprimento=" + t.suprimento.toXml(2) + "\r\n[Aliquotas]\r\n";
  // The keys were already put together by ReducaoZ, so a rate of 18 programmed first with kind "T"
  // gives a line starting with "01T1800=".
  for (const auto& [chave, valor] : z.aliquotas)
    texto += chave + "=" + valor.toXml(2) + "\r\n";
  return texto;
}

fiscal::Money& TFiscalECF::totalNaoTributado(const std::string& letra) {
  // Answers a reference into totais_ so that a sale can add to it and a cancelled item can
  // subtract from the same place. A letter other than "F" or "I" falls to the non-taxed total.
  if (letra == "F") return totais_.substituicao;
  if (letra == "I") return totais_.isencao;
  return totais_.naoTributado;
}

// ---------------------------------------------------------------------------------------------
// The fiscal coupon

void TFiscalECF::AbreCupom(const std::string& CPF_CNPJ, const std::string& Nome,
                           const std::string& Endereco) {
  comando("AbreCupom",
          TextoDoComando(CPF_CNPJ) + ", " + TextoDoComando(Nome) + ", " + TextoDoComando(Endereco),
          {campo(CPF_CNPJ), campo(Nome), campo(Endereco)});
  // The state is checked before any counter moves, so a refused opening uses up no document
  // number.
  exigeLivreParaDocumento("abrir o cupom");
  abreMovimento();
  // A coupon takes a number in the general sequence and one in the coupon sequence. gnf_ stays
  // put, as this is not a non-fiscal document.
  ++coo_;
  ++ccf_;
  itens_.clear();
  subtotal_ = {};
  pago_ = {};
  pagamentosCupom_.clear();
  // This number is what CancelaCupom and AbreCupomVinculado later compare with. It returns to zero
  // on a cancellation or a ReducaoZ, which means that no coupon can be referred to.
  cooUltimoCupom_ = coo_;
  ultimoCupom_ = {coo_, scAberto};
  // Opening a coupon ends the chance to cancel an earlier Sangria or Suprimento, since only the
  // latest document may be undone by CancelaNaoFiscal.
  ultimoNaoFiscal_ = false;
  estado_ = estVenda;
  salva();
  // The handler runs after the state is stored. If it throws, the coupon is open all the same and
  // the caller has to deal with it.
  if (OnDepoisAbreCupom) OnDepoisAbreCupom(CPF_CNPJ, Nome, Endereco);
}

void TFiscalECF::VendeItem(const std::string& Codigo, const std::string& Descricao,
                           const std::string& AliquotaICMS, double Qtd, double ValorUnitario,
                           double ValorDescontoAcrescimo, const std::string& Unidade,
                           const std::string& TipoDescontoAcrescimo,
                           const std::string& DescontoAcrescimo, int CodDepartamento) {
  // The readable log keeps the numbers as given, while the registro_ line fixes the decimals: a
  // quantity of 1.5 is "1.5" in one and "1.500" in the other.
  comando("VendeItem",
          TextoDoComando(Codigo) + ", " + TextoDoComando(Descricao) + ", " +
              TextoDoComando(AliquotaICMS) + ", " + numero(Qtd) + ", " + numero(ValorUnitario) +
              ", " + numero(ValorDescontoAcrescimo) + ", " + TextoDoComando(Unidade) + ", " +
              TextoDoComando(TipoDescontoAcrescimo) + ", " + TextoDoComando(DescontoAcrescimo) +
              ", " + std::to_string(CodDepartamento),
          {campo(Codigo), campo(Descricao), campo(AliquotaICMS), casas(Qtd, 3),
           casas(ValorUnitario, DecimaisPreco), casas(ValorDescontoAcrescimo, 2),
           campo(DescontoAcrescimo), campo(Unidade)});
  exigeAtivo();
  exigeEstado(estVenda, "vender o item");
  if (Qtd <= 0) throw EFiscalECF("Quantidade inválida");
  const fiscal::Money total =
      TotalItemECF(Qtd, ValorUnitario, ValorDescontoAcrescimo, DescontoAcrescimo);
  // The adjustment is kept as an amount rounded to cents. "A" puts it under surcharges and any
  // other code under discounts; a zero changes neither.
  const fiscal::Money ajuste = fiscal::Money::fromDouble(ValorDescontoAcrescimo).rounded(2);
  (DescontoAcrescimo == "A" ? totais_.acrescimos : totais_.descontos) += ajuste;
  // A rate ("07,00") sells under the programmed ICMS totalizer of that rate; "FF", "II" and "NN"
  // under the non-taxed totalizers.
  std::string indice;
  std::string naoTributado;
  // The two-letter code is cut to its first letter, so "FF" is stored as "F". That letter is the
  // key totalNaoTributado() expects, both here and when the item is cancelled.
  if (AliquotaICMS == "FF" || AliquotaICMS == "II" || AliquotaICMS == "NN") {
    naoTributado = AliquotaICMS.substr(0, 1);
    totalNaoTributado(naoTributado) += total;
  }
  // The comma becomes a point so that the text can be parsed: "07,00" is read as 7. Rates are then
  // compared as Money and not as double, so tiny binary differences cannot prevent a match.
  std::string taxa = AliquotaICMS;
  std::replace(taxa.begin(), taxa.end(), ',', '.');
  if (const auto valor = fiscal::Money::parse(taxa)) {
    for (TAliquotaECF& aliquota : aliquotas_) {
      // Only totalizers of kind "T" are considered, and the search stops at the first match so
      // that the item is added to a single one.
      if (aliquota.Tipo == "T" && fiscal::Money::fromDouble(aliquota.Aliquota) == *valor) {
        aliquota.Total = (fiscal::Money::fromDouble(aliquota.Total) + total).toDouble();
        indice = aliquota.Indice;
        break;
      }
    }
  }
  // The item remembers its total and the totalizer it went to, because CancelaItemVendido has
  // nothing else from which to undo the sale.
  itens_.push_back({total, false, indice, naoTributado});
  salva();
}

void TFiscalECF::CancelaItemVendido(int NumItem) {
  comando("CancelaItemVendido", std::to_string(NumItem), {std::to_string(NumItem)});
  exigeAtivo();
  exigeEstado(estVenda, "cancelar o item");
  // Item numbers start at 1. The range tests must come first: they stop the evaluation before an
  // invalid number is used as an index.
  if (NumItem < 1 || NumItem > static_cast<int>(itens_.size()) ||
      itens_[static_cast<std::size_t>(NumItem - 1)].cancelado) {
    throw EFiscalECF("Item " + std::to_string(NumItem) + " inexistente ou já cancelado");
  }
  Item& item = itens_[static_cast<std::size_t>(NumItem - 1)];
  // The item is marked and not erased, so the numbers of the items after it stay valid: cancelling
  // item 2 of 3 leaves item 3 as item 3.
  item.cancelado = true;
  totais_.cancelamentos += item.total;
  if (!item.naoTributado.empty()) totalNaoTributado(item.naoTributado) -= item.total;
  for (TAliquotaECF& aliquota : aliquotas_) {
    // An item sold under a non-taxed code carries an empty index, which equals none of the "01",
    // "02" style indices given by ProgramaAliquota, so no rate is reduced for it.
    if (aliquota.Indice == item.indiceAliquota) {
      aliquota.Total = (fiscal::Money::fromDouble(aliquota.Total) - item.total).toDouble();
    }
  }
  salva();
}

void TFiscalECF::SubtotalizaCupom(double DescontoAcrescimo, const std::string& MensagemRodape) {
  comando("SubtotalizaCupom", numero(DescontoAcrescimo) + ", " + texto8Bits(MensagemRodape),
          {casas(DescontoAcrescimo, 2)});
  exigeAtivo();
  exigeEstado(estVenda, "subtotalizar o cupom");
  // subtotal_ first holds just the coupon's own adjustment, and the items are added afterwards.
  // With items of 10.00 and 5.50 and an adjustment of -0.50, discounts grow by 0.50 and the
  // subtotal ends at 15.00.
  subtotal_ = fiscal::Money::fromDouble(DescontoAcrescimo).rounded(2);
  if (subtotal_ < fiscal::Money()) {
    // The value is negative here, so subtracting it increases the discounts.
    totais_.descontos -= subtotal_;
  } else {
    totais_.acrescimos += subtotal_;
  }
  for (const Item& item : itens_)
    if (!item.cancelado) subtotal_ += item.total;
  // From here on VendeItem and CancelaItemVendido are refused, so the subtotal cannot go stale
  // while payments are entered.
  estado_ = estPagamento;
  salva();
}

void TFiscalECF::EfetuaPagamento(const std::string& CodFormaPagto, double Valor,
                                 const std::string& Observacao, bool ImprimeVinculado,
                                 int CodMeioPagamento) {
  comando("EfetuaPagamento",
          TextoDoComando(CodFormaPagto) + ", " + numero(Valor) + ", " + TextoDoComando(Observacao) +
              ", " + verdadeiroFalso(ImprimeVinculado) + ", " + std::to_string(CodMeioPagamento),
          {campo(CodFormaPagto), casas(Valor, 2)});
  exigeAtivo();
  exigeEstado(estPagamento, "registrar o pagamento");
  if (CodFormaPagto.empty()) throw EFiscalECF("Forma de pagamento não programada");
  pago_ += fiscal::Money::fromDouble(Valor).rounded(2);
  // Payments with the same form are merged into one entry: 10.00 and 5.00 in one form become
  // 15.00.
  soma(pagamentosCupom_, CodFormaPagto, fiscal::Money::fromDouble(Valor).rounded(2));
  salva();
}

void TFiscalECF::FechaCupom(const std::string& Observacao, int IndiceBMP) {
  comando("FechaCupom", texto8Bits(Observacao) + ", " + std::to_string(IndiceBMP),
          {campo8Bits(Observacao)});
  exigeAtivo();
  exigeEstado(estPagamento, "fechar o cupom");
  // An underpaid coupon is refused without changing state, so a further EfetuaPagamento can
  // complete it. Paying too much is accepted: for a subtotal of 15.00 and a single payment of
  // 20.00, that form is credited with 15.00.
  if (pago_ < subtotal_) throw EFiscalECF("Pagamento não efetuado");
  // Both totals grow by the same amount, but ReducaoZ clears only vendaBruta_; grandeTotal_ keeps
  // growing from day to day.
  grandeTotal_ += subtotal_;
  vendaBruta_ += subtotal_;
  // The change leaves the drawer under the payment that made it, the last one.
  if (!pagamentosCupom_.empty()) pagamentosCupom_.back().valor -= pago_ - subtotal_;
  for (const Total& pagamento : pagamentosCupom_)
    soma(totaisFormas_, pagamento.descricao, pagamento.valor);
  // The net payments are kept so that CancelaCupom can reverse them later. A moved-from vector has
  // no guaranteed content, hence the explicit clear() after it.
  pagamentosUltimo_ = std::move(pagamentosCupom_);
  pagamentosCupom_.clear();
  ultimoCupom_.Situacao = scFechado;
  estado_ = estLivre;
  salva();
  if (OnDepoisFechaCupom) OnDepoisFechaCupom(Observacao, IndiceBMP);
}

void TFiscalECF::CancelaCupom(int NumCOOCancelar) {
  comando("CancelaCupom", std::to_string(NumCOOCancelar), {std::to_string(NumCOOCancelar)});
  exigeAtivo();
  // There are two cases. An open coupon is cancelled whatever number is given. A closed one must
  // be the last, named by its number or by 0, and the day must not have turned, since the state is
  // then estRequerZ and no longer free.
  const TEstadoECF estado = estadoAtual();
  if (estado == estVenda || estado == estPagamento) {
    // The open coupon ends cancelled on its own paper.
    for (const Item& item : itens_)
      if (!item.cancelado) totais_.cancelamentos += item.total;
    itens_.clear();
    subtotal_ = {};
    pago_ = {};
    pagamentosCupom_.clear();
  } else if (estado == estLivre && cooUltimoCupom_ > 0 &&
             (NumCOOCancelar == 0 || NumCOOCancelar == cooUltimoCupom_)) {
    ++coo_;  // the cancellation of a closed coupon is a document of its own
    // Each payment is added back with its sign reversed, so a form credited with 15.00 by this
    // coupon loses 15.00.
    for (const Total& pagamento : pagamentosUltimo_)
      soma(totaisFormas_, pagamento.descricao, fiscal::Money() - pagamento.valor);
    pagamentosUltimo_.clear();
  } else {
    throw EFiscalECF("Não há cupom fiscal para cancelar");
  }
  ultimoCupom_.Situacao = scCancelado;
  // Forgetting the number prevents a second cancellation and a linked voucher for a cancelled
  // coupon.
  cooUltimoCupom_ = 0;
  estado_ = estLivre;
  salva();
}

// ---------------------------------------------------------------------------------------------
// Non-fiscal vouchers and managerial reports

void TFiscalECF::Sangria(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
                         const std::string& DescricaoFPG, int IndiceBMP) {
  comando("Sangria",
          numero(Valor) + ", " + TextoDoComando(Obs) + ", " + TextoDoComando(DescricaoCNF) + ", " +
              TextoDoComando(DescricaoFPG) + ", " + std::to_string(IndiceBMP),
          {casas(Valor, 2)});
  exigeLivreParaDocumento("emitir a sangria");
  // The value is checked before the movement opens and the counters advance, so a refused amount
  // leaves no gap in the numbering.
  if (Valor <= 0) throw EFiscalECF("Valor inválido");
  abreMovimento();
  naoFiscal();
  comprovante(DescricaoCNF.empty() ? "SANGRIA" : DescricaoCNF, Valor);
  ultimoNaoFiscal_ = true;
  // CancelaNaoFiscal needs the kind and the rounded value to know which total to reduce and by how
  // much. cooUltimoCupom_ is left alone, so a coupon closed before this voucher can still be
  // cancelled.
  ultimoFoiSangria_ = true;
  ultimoNaoFiscalValor_ = fiscal::Money::fromDouble(Valor).rounded(2);
  totais_.sangria += ultimoNaoFiscalValor_;
  salva();
  if (OnDepoisSangria) OnDepoisSangria(Valor, Obs, DescricaoCNF, DescricaoFPG);
}

void TFiscalECF::Suprimento(double Valor, const std::string& Obs, const std::string& DescricaoCNF,
                            const std::string& DescricaoFPG, int IndiceBMP) {
  comando("Suprimento",
          numero(Valor) + ", " + TextoDoComando(Obs) + ", " + TextoDoComando(DescricaoCNF) + ", " +
              TextoDoComando(DescricaoFPG) + ", " + std::to_string(IndiceBMP),
          {casas(Valor, 2)});
  exigeLivreParaDocumento("emitir o suprimento");
  if (Valor <= 0) throw EFiscalECF("Valor inválido");
  abreMovimento();
  // Same steps as in Sangria; only the default name, the kind flag and the total that grows
  // differ.
  naoFiscal();
  comprovante(DescricaoCNF.empty() ? "SUPRIMENTO" : DescricaoCNF, Valor);
  ultimoNaoFiscal_ = true;
  ultimoFoiSangria_ = false;
  ultimoNaoFiscalValor_ = fiscal::Money::fromDouble(Valor).rounded(2);
  totais_.suprimento += ultimoNaoFiscalValor_;
  salva();
  if (OnDepoisSuprimento) OnDepoisSuprimento(Valor, Obs, DescricaoCNF, DescricaoFPG);
}

void TFiscalECF::comprovante(const std::string& descricao, double valor) {
  soma(totaisComprovantes_, descricao, fiscal::Money::fromDouble(valor).rounded(2));
}

void TFiscalECF::AbreCupomVinculado(const std::string& COO, const std::string& CodFormaPagto,
                                    double Valor) {
  comando("AbreCupomVinculado",
          TextoDoComando(COO) + ", " + TextoDoComando(CodFormaPagto) + ", " + numero(Valor),
          {campo(COO), campo(CodFormaPagto), casas(Valor, 2)});
  exigeLivreParaDocumento("abrir o comprovante vinculado");
  int coo = 0;
  // The whole text has to be a number: "000123" is read as 123, while "123a" is refused because
  // reading stops early. Zero is refused separately, since cooUltimoCupom_ is also zero when there
  // is no coupon.
  const auto lido = std::from_chars(COO.data(), COO.data() + COO.size(), coo);
  if (lido.ec != std::errc() || lido.ptr != COO.data() + COO.size() || coo != cooUltimoCupom_ ||
      coo == 0) {
    throw EFiscalECF("Cupom fiscal " + COO + " não permite comprovante vinculado");
  }
  // No movement has to be opened here: the coupon referred to already opened one, and a ReducaoZ
  // would have cleared its number.
  naoFiscal();
  ++cdc_;
  ultimoNaoFiscal_ = false;
  // Linked vouchers and managerial reports share this state, so FechaRelatorio ends either of
  // them.
  estado_ = estRelatorio;
  salva();
}

void TFiscalECF::LinhaCupomVinculado(const std::string& Linha) {
  comando("LinhaCupomVinculado", texto8Bits(Linha), {campo8Bits(Linha)});
  exigeAtivo();
  // A printed line changes no counter or total, so nothing is stored; its only trace is the log
  // entry.
  exigeEstado(estRelatorio, "imprimir a linha");
}

void TFiscalECF::CancelaNaoFiscal() {
  comando("CancelaNaoFiscal");
  exigeLivreParaDocumento("cancelar o comprovante não fiscal");
  // Only the latest voucher can be cancelled, and only once. Opening a coupon, a linked voucher or
  // a report, or issuing a LeituraX or ReducaoZ, clears the flag.
  if (!ultimoNaoFiscal_) throw EFiscalECF("Não há comprovante não fiscal para cancelar");
  // The cancellation is a document of its own and takes new numbers. The voucher's value then
  // moves from its own total to the cancelled non-fiscal total.
  naoFiscal();
  ultimoNaoFiscal_ = false;
  (ultimoFoiSangria_ ? totais_.sangria : totais_.suprimento) -= ultimoNaoFiscalValor_;
  totais_.cancelamentosOPNF += ultimoNaoFiscalValor_;
  salva();
}

void TFiscalECF::AbreRelatorioGerencial(int Indice) {
  comando("AbreRelatorioGerencial", std::to_string(Indice), {std::to_string(Indice)});
  exigeLivreParaDocumento("abrir o relatório gerencial");
  abreMovimento();
  naoFiscal();
  ++grg_;
  ultimoNaoFiscal_ = false;
  estado_ = estRelatorio;
  salva();
  if (OnDepoisAbreRelatorioGerencial) OnDepoisAbreRelatorioGerencial(Indice);
}

void TFiscalECF::LinhaRelatorioGerencial(const std::string& Linha, int IndiceBMP) {
  comando("LinhaRelatorioGerencial", texto8Bits(Linha) + ", " + std::to_string(IndiceBMP),
          {campo8Bits(Linha)});
  exigeAtivo();
  exigeEstado(estRelatorio, "imprimir a linha");
}

void TFiscalECF::FechaRelatorio() {
  comando("FechaRelatorio");
  exigeAtivo();
  exigeEstado(estRelatorio, "fechar o relatório");
  estado_ = estLivre;
  salva();
  if (OnDepoisFechaRelatorio) OnDepoisFechaRelatorio();
}

// ---------------------------------------------------------------------------------------------
// Readings and the Reducao Z

void TFiscalECF::LeituraX() {
  comando("LeituraX");
  exigeAtivo();
  const TEstadoECF estado = estadoAtual();
  // Unlike other documents, this reading is also allowed while a LeituraX or a ReducaoZ is due. It
  // is refused during a coupon or an open report.
  if (estado != estLivre && estado != estRequerX && estado != estRequerZ) {
    throw EFiscalECF(std::string("Não é possível emitir a leitura X: impressora ") +
                     nomeEstado(estado));
  }
  naoFiscal();
  if (estado_ == estRequerX) estado_ = estLivre;  // the reading opens the day
  // After a ReducaoZ the date is empty, so this starts the new day's movement. An overdue movement
  // keeps its old date, so the printer still asks for its ReducaoZ after the reading.
  abreMovimento();
  ultimoNaoFiscal_ = false;
  salva();
  if (OnDepoisLeituraX) OnDepoisLeituraX();
}

void TFiscalECF::LeituraXSerial(const std::string& NomeArquivo) {
  comando("LeituraXSerial", TextoDoComando(NomeArquivo), {campo(NomeArquivo)});
  exigeAtivo();
  escreveArquivoMemoria(NomeArquivo);
}

void TFiscalECF::ReducaoZ(fiscal::DateTime DataHora) {
  // The date given by the caller appears only in the logs. The closing record takes its time from
  // agora().
  const std::string quando =
      DataHora.isEmpty() ? std::string() : fiscal::FormatDateTimePtBr(DataHora);
  comando("ReducaoZ", DataHora.isEmpty() ? "0" : TextoDoComando(quando),
          DataHora.isEmpty() ? std::vector<std::string>{} : std::vector<std::string>{quando});
  exigeAtivo();
  const TEstadoECF estado = estadoAtual();
  if (estado != estLivre && estado != estRequerX && estado != estRequerZ) {
    throw EFiscalECF(std::string("Não é possível emitir a redução Z: impressora ") +
                     nomeEstado(estado));
  }
  ++coo_;
  ++crz_;
  // The record must be filled before the resets below, or the day's figures would be lost. A day
  // without documents has no movement date and is closed under today's.
  ultimaZ_ = {crz_,
              cro_,
              coo_,
              dataMovimento_.isEmpty() ? agora().datePart() : dataMovimento_,
              agora(),
              vendaBruta_,
              grandeTotal_,
              totais_,
              {}};
  vendaBruta_ = {};
  totais_ = {};
  ultimaZRoteiro_.clear();
  // Each rate's total is copied into the record and then zeroed in the same pass. The programmed
  // rates themselves remain for the next day.
  for (TAliquotaECF& aliquota : aliquotas_) {
    // "01T1800": the index, the kind and the rate's four digits.
    ultimaZ_.aliquotas.emplace_back(
        aliquota.Indice + aliquota.Tipo + quatroDigitos(aliquota.Aliquota),
        fiscal::Money::fromDouble(aliquota.Total));
    aliquota.Total = 0;
  }
  totaisFormas_.clear();
  totaisComprovantes_.clear();
  pagamentosUltimo_.clear();
  dataMovimento_ = {};
  // Documents of the closed day can no longer be cancelled or referred to, as their values are
  // already part of the stored record.
  cooUltimoCupom_ = 0;
  ultimoNaoFiscal_ = false;
  // New documents are refused until a LeituraX turns this state back to estLivre.
  estado_ = estRequerX;
  salva();
  if (OnDepoisReducaoZ) OnDepoisReducaoZ();
}

// ---------------------------------------------------------------------------------------------
// Programming

void TFiscalECF::ProgramaAliquota(double Aliquota, const std::string& Tipo,
                                  const std::string& Posicao) {
  comando("ProgramaAliquota",
          numero(Aliquota) + ", " + TextoDoComando(Tipo) + ", " + TextoDoComando(Posicao),
          {casas(Aliquota, 2), campo(Tipo), campo(Posicao)});
  exigeAtivo();
  if (Aliquota <= 0 || Aliquota >= 100) throw EFiscalECF("Alíquota inválida");
  for (const TAliquotaECF& aliquota : aliquotas_) {
    // The same rate may be programmed once for each kind; only an equal pair of kind and rate
    // counts as a duplicate.
    if (aliquota.Tipo == Tipo &&
        fiscal::Money::fromDouble(aliquota.Aliquota) == fiscal::Money::fromDouble(Aliquota)) {
      throw EFiscalECF("Alíquota já programada");
    }
  }
  // The index is the position in the list, starting at 1, with two digits: the first rate gets
  // "01". Posicao goes to the logs and does not influence it.
  aliquotas_.push_back({zeros(static_cast<int>(aliquotas_.size()) + 1, 2),
                        fiscal::Money::fromDouble(Aliquota).rounded(2).toDouble(), Tipo, 0});
  salva();
}

void TFiscalECF::ProgramaFormaPagamento(const std::string& Descricao, bool PermiteVinculado,
                                        const std::string& Posicao) {
  comando("ProgramaFormaPagamento",
          TextoDoComando(Descricao) + ", " + verdadeiroFalso(PermiteVinculado) + ", " +
              TextoDoComando(Posicao),
          {campo(Descricao), simNao(PermiteVinculado), campo(Posicao)});
  exigeAtivo();
  // The description identifies the form, so it may not be empty or repeated. The comparison is
  // exact, so a difference in letter case makes another form.
  if (Descricao.empty()) throw EFiscalECF("Descrição da forma de pagamento não informada");
  for (const FormaPagamentoECF& forma : formas_)
    if (forma.Descricao == Descricao) throw EFiscalECF("Forma de pagamento já programada");
  formas_.push_back({Descricao, PermiteVinculado});
  salva();
}

void TFiscalECF::ProgramaRelatoriosGerenciais(const std::string& Descricao,
                                              const std::string& Posicao) {
  comando("ProgramaRelatoriosGerenciais",
          TextoDoComando(Descricao) + ", " + TextoDoComando(Posicao),
          {campo(Descricao), campo(Posicao)});
  exigeAtivo();
  if (Descricao.empty()) throw EFiscalECF("Descrição do relatório não informada");
  for (const std::string& relatorio : relatorios_)
    if (relatorio == Descricao) throw EFiscalECF("Relatório gerencial já programado");
  relatorios_.push_back(Descricao);
  salva();
}

// ---------------------------------------------------------------------------------------------
// The fiscal memory. No memory exists here: a reading printed is a non-fiscal document, and a
// file holds the command's own line, naming the call, its range and file.

TFiscalECF::IntervaloMemoria TFiscalECF::intervalo(int inicio, int fim) {
  const std::string a = std::to_string(inicio);
  const std::string b = std::to_string(fim);
  // The validity is carried along and not thrown here, because the command has to be logged before
  // it is refused. A range from 5 to 5 is valid; 5 to 4, or a start of 0, is not.
  return {valores(a, b), {a, b}, inicio >= 1 && fim >= inicio};
}

TFiscalECF::IntervaloMemoria TFiscalECF::intervalo(fiscal::DateTime inicio, fiscal::DateTime fim) {
  // Only the days are compared, so a range within one day is valid whatever its times are. The
  // text form is quoted for the readable log, and the fields are plain.
  return {valores(TextoDoComando(dia(inicio)), TextoDoComando(dia(fim))),
          {dia(inicio), dia(fim)},
          !inicio.isEmpty() && !(fim.datePart() < inicio.datePart())};
}

void TFiscalECF::leituraMemoria(const IntervaloMemoria& faixa, bool simplificada) {
  std::vector<std::string> campos = faixa.campos;
  campos.push_back(simNao(simplificada));
  comando("LeituraMemoriaFiscal", faixa.texto + ", " + verdadeiroFalso(simplificada), campos);
  exigeAtivo();
  // A refused range is in the logs by now, but no document number has been used.
  if (!faixa.valido) throw EFiscalECF("Intervalo inválido");
  naoFiscal();
  salva();
}

void TFiscalECF::arquivoDaMemoria(const char* nome, const IntervaloMemoria& faixa,
                                  const std::string& arquivo, std::optional<bool> simplificada) {
  std::string argumentos = faixa.texto + ", " + TextoDoComando(arquivo);
  std::vector<std::string> campos = faixa.campos;
  campos.push_back(campo(arquivo));
  // An empty optional means that the command has no such argument, so it is left out of both logs
  // instead of being written as "N".
  if (simplificada) {
    argumentos += ", " + verdadeiroFalso(*simplificada);
    campos.push_back(simNao(*simplificada));
  }
  comando(nome, argumentos, campos);
  exigeAtivo();
  if (!faixa.valido) throw EFiscalECF("Intervalo inválido");
  // Comes last for two reasons: the file repeats the line comando() has just added, and an
  // inactive printer or an invalid range must not create or overwrite a file.
  escreveArquivoMemoria(arquivo);
}

void TFiscalECF::LeituraMemoriaFiscal(int ReducaoInicial, int ReducaoFinal, bool Simplificada) {
  leituraMemoria(intervalo(ReducaoInicial, ReducaoFinal), Simplificada);
}

void TFiscalECF::LeituraMemoriaFiscal(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                      bool Simplificada) {
  leituraMemoria(intervalo(DataInicial, DataFinal), Simplificada);
}

void TFiscalECF::LeituraMemoriaFiscalSerial(int ReducaoInicial, int ReducaoFinal,
                                            const std::string& NomeArquivo, bool Simplificada) {
  arquivoDaMemoria("LeituraMemoriaFiscalSerial", intervalo(ReducaoInicial, ReducaoFinal),
                   NomeArquivo, Simplificada);
}

void TFiscalECF::LeituraMemoriaFiscalSerial(fiscal::DateTime DataInicial,
                                            fiscal::DateTime DataFinal,
                                            const std::string& NomeArquivo, bool Simplificada) {
  arquivoDaMemoria("LeituraMemoriaFiscalSerial", intervalo(DataInicial, DataFinal), NomeArquivo,
                   Simplificada);
}

void TFiscalECF::PafMF_MFD_Espelho(int COOInicial, int COOFinal, const std::string& Arquivo) {
  arquivoDaMemoria("PafMF_MFD_Espelho", intervalo(COOInicial, COOFinal), Arquivo, std::nullopt);
}

void TFiscalECF::PafMF_MFD_Espelho(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                   const std::string& Arquivo) {
  arquivoDaMemoria("PafMF_MFD_Espelho", intervalo(DataInicial, DataFinal), Arquivo, std::nullopt);
}

void TFiscalECF::PafMF_MFD_Cotepe1704(int COOInicial, int COOFinal, const std::string& Arquivo) {
  arquivoDaMemoria("PafMF_MFD_Cotepe1704", intervalo(COOInicial, COOFinal), Arquivo, std::nullopt);
}

void TFiscalECF::PafMF_MFD_Cotepe1704(fiscal::DateTime DataInicial, fiscal::DateTime DataFinal,
                                      const std::string& Arquivo) {
  arquivoDaMemoria("PafMF_MFD_Cotepe1704", intervalo(DataInicial, DataFinal), Arquivo,
                   std::nullopt);
}

void TFiscalECF::PafMF_ArqMF_Binario(const std::string& Arquivo, bool Assinar) {
  comando("PafMF_ArqMF_Binario", TextoDoComando(Arquivo) + ", " + verdadeiroFalso(Assinar),
          {campo(Arquivo), simNao(Assinar)});
  exigeAtivo();
  escreveArquivoMemoria(Arquivo);
}

void TFiscalECF::PafMF_ArqMFD_Binario(const std::string& Arquivo, fiscal::DateTime DataInicial,
                                      fiscal::DateTime DataFinal, bool Assinar) {
  // An empty date is written as "0" in both logs. This command does not check the two dates
  // against each other.
  const auto data = [](fiscal::DateTime valor) {
    return valor.isEmpty() ? std::string("0") : dia(valor);
  };
  comando("PafMF_ArqMFD_Binario",
          TextoDoComando(Arquivo) + ", " + TextoDoComando(data(DataInicial)) + ", " +
              TextoDoComando(data(DataFinal)) + ", " + verdadeiroFalso(Assinar),
          {campo(Arquivo), data(DataInicial), data(DataFinal), simNao(Assinar)});
  exigeAtivo();
  escreveArquivoMemoria(Arquivo);
}

}  // namespace app
