// The fiscal-printer stand-in's state file: an INI file with the printer's serial number, totals,
// counters, state, movement day, clock difference, drawer, programmed totalizers, payment forms
// and reports, the totals of payments and vouchers, the coupon in progress and the last Reducao Z.

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/devices/fiscal_ecf.h"
#include "fiscal/base/core/exceptions.h"
#include "fiscal/base/files/ini_store.h"
#include "fiscal/base/time/date_text.h"

namespace app {

namespace {

// Turns the printer's members into INI text and back. UsarArquivoEstado picks the direction:
// carrega fills the members from an existing file through Leitor, which turns a value it cannot
// read into an EFiscalECF, and salva writes a new one. gravaEstado builds the text from nothing on
// each write, so the two sides must agree on sections, keys and the order of the fields between
// "|". The state and coupon tables and cadaTotal are used in both directions to keep those names
// the same. salva also delivers a scripted lost reply, after the write.
constexpr const char* kECF = "ECF";
constexpr const char* kCupom = "Cupom";
constexpr const char* kUltimaZ = "UltimaReducaoZ";
constexpr const char* kAliquotas = "Aliquotas";
constexpr const char* kFormas = "FormasPagamento";
constexpr const char* kRelatorios = "RelatoriosGerenciais";
// The rate totals of the last Reducao Z have a section of their own because their keys are data,
// not fixed names; carrega takes each key in it as a totalizer.
constexpr const char* kUltimaZAliquotas = "UltimaReducaoZAliquotas";
constexpr const char* kTotaisFormas = "TotaisFormasPagamento";
constexpr const char* kTotaisComprovantes = "TotaisComprovantesNaoFiscais";
constexpr const char* kPagamentosCupom = "PagamentosCupom";
// Kept apart from PagamentosCupom so that a closed coupon's payments can still be undone by a
// later run.
constexpr const char* kPagamentosUltimo = "PagamentosUltimoCupom";

// The states under the names the file keeps.
constexpr std::array<std::pair<TEstadoECF, const char*>, 10> kEstados{{
    {estNaoInicializada, "nao_inicializada"},
    {estDesconhecido, "desconhecido"},
    {estLivre, "livre"},
    {estVenda, "venda"},
    {estPagamento, "pagamento"},
    {estRelatorio, "relatorio"},
    {estBloqueada, "bloqueada"},
    {estRequerZ, "requer_z"},
    {estRequerX, "requer_x"},
    {estNaoFiscal, "nao_fiscal"},
}};

// These texts are the file format: carrega looks the text up here and refuses one that is not
// listed, so renaming an entry makes files already written unreadable.
constexpr std::array<std::pair<TSituacaoCupomECF, const char*>, 4> kSituacoesCupom{{
    {scNenhum, "nenhum"},
    {scAberto, "aberto"},
    {scFechado, "fechado"},
    {scCancelado, "cancelado"},
}};

const char* situacaoNoArquivo(TSituacaoCupomECF situacao) {
  for (const auto& [valor, nome] : kSituacoesCupom)
    if (valor == situacao) return nome;
  // Reached only by a value missing from the table; the file then still holds a name that carrega
  // accepts.
  return "nenhum";
}

const char* nomeNoArquivo(TEstadoECF estado) {
  for (const auto& [valor, nome] : kEstados)
    if (valor == estado) return nome;
  return "desconhecido";
}

// Writes the day alone, and an empty text for an empty date, so that "no movement open" has a form
// in the file. Leitor::data is its counterpart.
std::string dia(fiscal::DateTime data) {
  return data.isEmpty() ? std::string() : fiscal::FormatDatePtBr("dd/mm/yyyy", data);
}

// The reading of one file: every failure names the file and the key.
class Leitor {
 public:
  // Both arguments are kept as references, so the store and the path must outlive the reader;
  // carrega passes its local store and the member path.
  Leitor(const fiscal::IniStore& ini, const std::filesystem::path& arquivo)
      : ini_(ini), arquivo_(arquivo) {}

  std::string texto(const char* secao, const std::string& chave, const std::string& padrao) const {
    return ini_.readString(secao, chave, padrao);
  }
  // The default goes through the same parsing as a stored value. The number must fill the whole
  // text: "12" gives 12, while "12x" stops before the end and is refused, as is a number too large
  // for int.
  int inteiro(const char* secao, const char* chave, int padrao) const {
    const std::string valor = texto(secao, chave, std::to_string(padrao));
    int numero = 0;
    const auto lido = std::from_chars(valor.data(), valor.data() + valor.size(), numero);
    if (lido.ec != std::errc() || lido.ptr != valor.data() + valor.size()) erro(secao, chave);
    return numero;
  }
  // A missing key counts as "0", so a total that an older file lacks starts at zero.
  fiscal::Money dinheiro(const char* secao, const std::string& chave) const {
    const auto valor = fiscal::Money::parse(texto(secao, chave, "0"));
    if (!valor) erro(secao, chave.c_str());
    return *valor;
  }
  // Drops any time of day, so that a movement is held as a day alone.
  fiscal::DateTime data(const char* secao, const char* chave) const {
    return dataHora(secao, chave).datePart();
  }
  fiscal::DateTime dataHora(const char* secao, const char* chave) const {
    const std::string valor = texto(secao, chave, "");
    // Only the conversion failure is translated; the catch needs no return because erro is marked
    // noreturn.
    try {
      return fiscal::ParseDateTimeText(valor);
    } catch (const fiscal::EConvertError&) {
      erro(secao, chave);
    }
  }
  [[noreturn]] void erro(const char* secao, const char* chave) const {
    throw EFiscalECF("Estado da impressora inválido em " + arquivo_.string() + ": " + secao + "/" +
                     chave);
  }

 private:
  const fiscal::IniStore& ini_;
  const std::filesystem::path& arquivo_;
};

// "a|b|c" split at each "|".
std::vector<std::string> partes(const std::string& texto) {
  // Starts with one empty field, so the result is never empty and callers may read campos[0]
  // unchecked. "10.00|N||F" gives "10.00", "N", "" and "F"; an empty text gives one empty field.
  std::vector<std::string> resultado(1);
  for (const char c : texto) {
    if (c == '|') {
      resultado.emplace_back();
    } else {
      resultado.back() += c;
    }
  }
  return resultado;
}

// The movement's totals beside the rate totalizers, each under its name in `secao`.
template <typename Totais, typename Acao>
void cadaTotal(Totais& t, Acao acao) {
  // The one list of names for these totals, run for the open movement in the ECF section and for
  // the last Reducao Z in its own. Totais is deduced as const when saving and as non-const when
  // loading, so one body serves both. A total added here is read and written at once, but its name
  // must differ from the other keys of both sections.
  acao("Sangria", t.sangria);
  acao("Suprimento", t.suprimento);
  acao("Descontos", t.descontos);
  acao("Acrescimos", t.acrescimos);
  acao("Cancelamentos", t.cancelamentos);
  acao("CancelamentosOPNF", t.cancelamentosOPNF);
  acao("Substituicao", t.substituicao);
  acao("Isencao", t.isencao);
  acao("NaoTributado", t.naoTributado);
}

}  // namespace

void TFiscalECF::UsarArquivoEstado(const std::filesystem::path& arquivo) {
  // Set before the branch because carrega and gravaEstado both take the path from this member.
  arquivoEstado_ = arquivo;
  std::error_code erro;
  if (std::filesystem::exists(arquivo, erro)) {
    carrega();
  } else {
    salva();
  }
}

void TFiscalECF::carrega() {
  fiscal::IniStore ini;
  // A failure of the store is raised again as EFiscalECF, the type callers already handle for a
  // printer that fails.
  try {
    ini = fiscal::IniStore::fromFile(arquivoEstado_);
  } catch (const std::exception& erro) {
    throw EFiscalECF("Não foi possível ler o estado da impressora: " + std::string(erro.what()));
  }
  const Leitor l(ini, arquivoEstado_);
  // Without the key, the serial number set before the call stays.
  NumeroSerie = l.texto(kECF, "NumSerie", NumeroSerie);
  const std::string estado = l.texto(kECF, "Estado", "livre");
  const auto conhecido = std::find_if(kEstados.begin(), kEstados.end(),
                                      [&](const auto& par) { return estado == par.second; });
  // An unknown state is refused instead of replaced by a default, since the state decides which
  // commands the printer accepts.
  if (conhecido == kEstados.end()) l.erro(kECF, "Estado");
  estado_ = conhecido->first;
  grandeTotal_ = l.dinheiro(kECF, "GrandeTotal");
  vendaBruta_ = l.dinheiro(kECF, "VendaBruta");
  coo_ = l.inteiro(kECF, "COO", 0);
  ccf_ = l.inteiro(kECF, "CCF", 0);
  gnf_ = l.inteiro(kECF, "GNF", 0);
  grg_ = l.inteiro(kECF, "GRG", 0);
  cdc_ = l.inteiro(kECF, "CDC", 0);
  crz_ = l.inteiro(kECF, "CRZ", 0);
  // A new printer's CRO is 1, as in the member's initial value, unlike the other counters, which
  // start at 0.
  cro_ = l.inteiro(kECF, "CRO", 1);
  dataMovimento_ = l.data(kECF, "DataMovimento");
  diferencaRelogio_ = l.inteiro(kECF, "DiferencaRelogio", 0);
  gaveta_ = l.inteiro(kECF, "Gaveta", 0) != 0;

  // The lists are emptied before they are filled, so loading a second file does not add to the
  // first one's entries.
  aliquotas_.clear();
  for (const std::string& chave : ini.keys(kAliquotas)) {
    const std::vector<std::string> campos = partes(l.texto(kAliquotas, chave, ""));
    const auto taxa = fiscal::Money::parse(campos[0]);
    const auto total = fiscal::Money::parse(campos.size() > 2 ? campos[2] : "0");
    // The key is the totalizer's index and the value is rate, type and total: "18.00|T|250.00"
    // gives 18.0, "T" and 250.0. The total may be absent and counts as zero, but the type may not;
    // the size test must come before campos[1] is read below.
    if (!taxa || !total || campos.size() < 2) l.erro(kAliquotas, chave.c_str());
    aliquotas_.push_back({chave, taxa->toDouble(), campos[1], total->toDouble()});
  }
  formas_.clear();
  // The key only sets the entry apart; the form's place in the list comes from the order of the
  // keys. Anything but "S" in the second field means that no bound voucher is allowed.
  for (const std::string& chave : ini.keys(kFormas)) {
    const std::vector<std::string> campos = partes(l.texto(kFormas, chave, ""));
    formas_.push_back({campos[0], campos.size() > 1 && campos[1] == "S"});
  }
  relatorios_.clear();
  for (const std::string& chave : ini.keys(kRelatorios))
    relatorios_.push_back(l.texto(kRelatorios, chave, ""));

  itens_.clear();
  // This count decides how many ItemN keys are read, from Item1 on; keys beyond it are ignored.
  const int quantidade = l.inteiro(kCupom, "Itens", 0);
  for (int i = 1; i <= quantidade; ++i) {
    const std::string chave = "Item" + std::to_string(i);
    const std::vector<std::string> campos = partes(l.texto(kCupom, chave, ""));
    const auto total = fiscal::Money::parse(campos[0]);
    if (!total) l.erro(kCupom, chave.c_str());
    // Fields are total, cancelled, rate index and non-taxed letter. "10.00|N||F" is a valid item
    // of 10.00 with no rate index, sold under F. Missing trailing fields become not cancelled and
    // empty texts.
    itens_.push_back({*total, campos.size() > 1 && campos[1] == "S",
                      campos.size() > 2 ? campos[2] : std::string(),
                      campos.size() > 3 ? campos[3] : std::string()});
  }
  subtotal_ = l.dinheiro(kCupom, "Subtotal");
  pago_ = l.dinheiro(kCupom, "Pago");
  cooUltimoCupom_ = l.inteiro(kCupom, "UltimoCOO", 0);
  // A file written before the last coupon was kept: the coupon that can still be cancelled, open
  // or closed as the state says.
  ultimoCupom_.COO = l.inteiro(kCupom, "UltimoCupomCOO", cooUltimoCupom_);
  // The default relies on estado_ and cooUltimoCupom_ read above. With UltimoCOO=42 and neither of
  // the newer keys, the coupon is 42 and "aberto" in a sale or payment, "fechado" in another
  // state; with UltimoCOO=0 it is "nenhum".
  const std::string situacaoCupom =
      l.texto(kCupom, "UltimoCupomSituacao",
              ultimoCupom_.COO == 0                            ? "nenhum"
              : estado_ == estVenda || estado_ == estPagamento ? "aberto"
                                                               : "fechado");
  const auto situacaoConhecida =
      std::find_if(kSituacoesCupom.begin(), kSituacoesCupom.end(),
                   [&](const auto& par) { return situacaoCupom == par.second; });
  if (situacaoConhecida == kSituacoesCupom.end()) l.erro(kCupom, "UltimoCupomSituacao");
  ultimoCupom_.Situacao = situacaoConhecida->first;
  ultimoNaoFiscal_ = l.inteiro(kCupom, "UltimoNaoFiscal", 0) != 0;
  ultimoFoiSangria_ = l.inteiro(kCupom, "UltimoNaoFiscalSangria", 0) != 0;
  ultimoNaoFiscalValor_ = l.dinheiro(kCupom, "UltimoNaoFiscalValor");

  // Totals by description, one "description|value" line each.
  const auto totais = [&](const char* secao) {
    std::vector<Total> lista;
    for (const std::string& chave : ini.keys(secao)) {
      const std::string linha = l.texto(secao, chave, "");
      // Split at the last "|", so a description may contain one: "A|B|10.00" gives "A|B" and
      // 10.00.
      const std::size_t barra = linha.rfind('|');
      const auto valor = fiscal::Money::parse(barra == std::string::npos ? std::string()
                                                                         : linha.substr(barra + 1));
      if (!valor) l.erro(secao, chave.c_str());
      lista.push_back({linha.substr(0, barra), *valor});
    }
    return lista;
  };
  totaisFormas_ = totais(kTotaisFormas);
  totaisComprovantes_ = totais(kTotaisComprovantes);
  pagamentosCupom_ = totais(kPagamentosCupom);
  pagamentosUltimo_ = totais(kPagamentosUltimo);

  ultimaZ_.crz = l.inteiro(kUltimaZ, "NumCRZ", 0);
  ultimaZ_.cro = l.inteiro(kUltimaZ, "NumCRO", 0);
  ultimaZ_.coo = l.inteiro(kUltimaZ, "NumCOO", 0);
  ultimaZ_.dataMovimento = l.data(kUltimaZ, "DataMovimento");
  ultimaZ_.vendaBruta = l.dinheiro(kUltimaZ, "VendaBruta");
  ultimaZ_.grandeTotal = l.dinheiro(kUltimaZ, "GrandeTotal");
  ultimaZ_.dataHoraEmissao = l.dataHora(kUltimaZ, "DataHoraEmissao");
  // The open movement's totals share the ECF section with the counters; those of the last Reducao
  // Z come from its own section under the same names.
  cadaTotal(totais_,
            [&](const char* nome, fiscal::Money& valor) { valor = l.dinheiro(kECF, nome); });
  cadaTotal(ultimaZ_.totais,
            [&](const char* nome, fiscal::Money& valor) { valor = l.dinheiro(kUltimaZ, nome); });
  ultimaZ_.aliquotas.clear();
  for (const std::string& chave : ini.keys(kUltimaZAliquotas))
    ultimaZ_.aliquotas.emplace_back(chave, l.dinheiro(kUltimaZAliquotas, chave));
}

void TFiscalECF::salva() const {
  // Writing comes first: a lost reply means that the command took effect, so the file must already
  // show it when the caller sees the failure. Without a state file gravaEstado returns at once and
  // the reply is still lost.
  gravaEstado();
  if (respostaPerdida_.empty()) return;
  const std::string mensagem = std::move(respostaPerdida_);
  // Cleared before the throw, so the failure is raised once and the next save succeeds. A
  // moved-from string has no guaranteed content, hence the explicit clear. The member is mutable
  // because this method is const.
  respostaPerdida_.clear();
  throw EFiscalECF(mensagem);
}

void TFiscalECF::gravaEstado() const {
  if (arquivoEstado_.empty()) return;
  // Starts from an empty store, not from the file on disk, so removed items, payments or totals
  // leave no old keys behind. Operator, model, activation, the scripted Reducao Z text and the
  // scripted failures are not written and do not reach the next run.
  fiscal::IniStore ini;
  ini.writeString(kECF, "NumSerie", NumeroSerie);
  ini.writeString(kECF, "Estado", nomeNoArquivo(estado_));
  ini.writeString(kECF, "GrandeTotal", grandeTotal_.toXml(2));
  ini.writeString(kECF, "VendaBruta", vendaBruta_.toXml(2));
  ini.writeInteger(kECF, "COO", coo_);
  ini.writeInteger(kECF, "CCF", ccf_);
  ini.writeInteger(kECF, "GNF", gnf_);
  ini.writeInteger(kECF, "GRG", grg_);
  ini.writeInteger(kECF, "CDC", cdc_);
  ini.writeInteger(kECF, "CRZ", crz_);
  ini.writeInteger(kECF, "CRO", cro_);
  ini.writeString(kECF, "DataMovimento", dia(dataMovimento_));
  ini.writeString(kECF, "DiferencaRelogio", std::to_string(diferencaRelogio_));
  ini.writeInteger(kECF, "Gaveta", gaveta_ ? 1 : 0);
  for (const TAliquotaECF& aliquota : aliquotas_) {
    // Rate and total are doubles in the list and go through Money to be written with two decimals,
    // the form carrega parses back.
    ini.writeString(kAliquotas, aliquota.Indice,
                    fiscal::Money::fromDouble(aliquota.Aliquota).toXml(2) + "|" + aliquota.Tipo +
                        "|" + fiscal::Money::fromDouble(aliquota.Total).toXml(2));
  }
  // Keys count from 1 in list order, which is how the position of a form or report is kept.
  for (std::size_t i = 0; i < formas_.size(); ++i) {
    ini.writeString(kFormas, std::to_string(i + 1),
                    formas_[i].Descricao + (formas_[i].PermiteVinculado ? "|S" : "|N"));
  }
  for (std::size_t i = 0; i < relatorios_.size(); ++i)
    ini.writeString(kRelatorios, std::to_string(i + 1), relatorios_[i]);
  ini.writeInteger(kCupom, "Itens", static_cast<int>(itens_.size()));
  for (std::size_t i = 0; i < itens_.size(); ++i) {
    // The flag sits between its two bars, and the last two fields are written even when empty, so
    // each field keeps its place for carrega.
    ini.writeString(kCupom, "Item" + std::to_string(i + 1),
                    itens_[i].total.toXml(2) + (itens_[i].cancelado ? "|S|" : "|N|") +
                        itens_[i].indiceAliquota + "|" + itens_[i].naoTributado);
  }
  ini.writeString(kCupom, "Subtotal", subtotal_.toXml(2));
  ini.writeString(kCupom, "Pago", pago_.toXml(2));
  ini.writeInteger(kCupom, "UltimoCOO", cooUltimoCupom_);
  ini.writeInteger(kCupom, "UltimoCupomCOO", ultimoCupom_.COO);
  ini.writeString(kCupom, "UltimoCupomSituacao", situacaoNoArquivo(ultimoCupom_.Situacao));
  ini.writeInteger(kCupom, "UltimoNaoFiscal", ultimoNaoFiscal_ ? 1 : 0);
  ini.writeInteger(kCupom, "UltimoNaoFiscalSangria", ultimoFoiSangria_ ? 1 : 0);
  ini.writeString(kCupom, "UltimoNaoFiscalValor", ultimoNaoFiscalValor_.toXml(2));
  const auto totais = [&](const char* secao, const std::vector<Total>& lista) {
    for (std::size_t i = 0; i < lista.size(); ++i) {
      ini.writeString(secao, std::to_string(i + 1),
                      lista[i].descricao + "|" + lista[i].valor.toXml(2));
    }
  };
  totais(kTotaisFormas, totaisFormas_);
  totais(kTotaisComprovantes, totaisComprovantes_);
  totais(kPagamentosCupom, pagamentosCupom_);
  totais(kPagamentosUltimo, pagamentosUltimo_);
  ini.writeInteger(kUltimaZ, "NumCRZ", ultimaZ_.crz);
  ini.writeInteger(kUltimaZ, "NumCRO", ultimaZ_.cro);
  ini.writeInteger(kUltimaZ, "NumCOO", ultimaZ_.coo);
  ini.writeString(kUltimaZ, "DataMovimento", dia(ultimaZ_.dataMovimento));
  ini.writeString(kUltimaZ, "VendaBruta", ultimaZ_.vendaBruta.toXml(2));
  ini.writeString(kUltimaZ, "GrandeTotal", ultimaZ_.grandeTotal.toXml(2));
  // Keeps the time as well, unlike the movement day above; an empty date becomes an empty text.
  ini.writeString(kUltimaZ, "DataHoraEmissao",
                  ultimaZ_.dataHoraEmissao.isEmpty()
                      ? std::string()
                      : fiscal::FormatDateTimePtBr(ultimaZ_.dataHoraEmissao));
  cadaTotal(totais_, [&](const char* nome, const fiscal::Money& valor) {
    ini.writeString(kECF, nome, valor.toXml(2));
  });
  cadaTotal(ultimaZ_.totais, [&](const char* nome, const fiscal::Money& valor) {
    ini.writeString(kUltimaZ, nome, valor.toXml(2));
  });
  for (const auto& [chave, valor] : ultimaZ_.aliquotas)
    ini.writeString(kUltimaZAliquotas, chave, valor.toXml(2));
  try {
    ini.saveFile(arquivoEstado_);
  } catch (const std::exception& erro) {
    throw EFiscalECF("Não foi possível gravar o estado da impressora: " + std::string(erro.what()));
  }
}

}  // namespace app
