/*
 * Checks that the amounts of a PIS and COFINS file agree with one another, and adds a text to
 * problemas for each disagreement. ConsisteValoresContribuicoes drives the checks: the regime, the
 * products of base and rate, the C100 headers, then the credits once per contribution. The credit
 * check follows the money upwards, from the entry records to the bases of credit, from these to
 * the credits, and from the credits to what the contribution deducts. Amounts are integers in
 * ten-thousandths, so sums are exact, and rounding matters only where a product, a share or a
 * comparison in cents comes in.
 */
#include "fiscal/tests/consistencia/consistencia_contribuicoes.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "fiscal/tests/consistencia/consistencia_efd_icms_ipi.h"
#include "fiscal/tests/consistencia/linhas_sped.h"

namespace fiscaltest {

namespace {

using spedtest::LinhaSped;

// A number of the file in ten-thousandths ("1,6500" is 16500, "57,00" 570000, an empty field 0);
// none for a text that is not a number of the layout.
std::optional<long long> DezMilesimos(std::string_view texto) {
  // Without a comma virgula is npos, and substr then takes the whole text as the integer part.
  const std::size_t virgula = texto.find(',');
  const std::string_view inteira = texto.substr(0, virgula);
  std::string_view decimais =
      virgula == std::string_view::npos ? std::string_view() : texto.substr(virgula + 1);
  // Fourteen digits times 10000 stay below 10^18, which fits a long long. A comma needs digits on
  // both sides, so "5," and ",5" are refused.
  if (decimais.size() > 4 || inteira.size() > 14 ||
      (virgula != std::string_view::npos && (inteira.empty() || decimais.empty())))
    return std::nullopt;
  long long unidades = 0;
  long long fracao = 0;
  const auto le = [](std::string_view parte, long long& numero) {
    if (parte.empty()) return true;
    // from_chars stops at the first character it cannot read, so the end must be compared to
    // refuse "12x". It accepts a minus sign, which is why the sign is tested apart.
    const auto [fim, erro] = std::from_chars(parte.data(), parte.data() + parte.size(), numero);
    return erro == std::errc() && fim == parte.data() + parte.size() && parte[0] != '-' &&
           parte[0] != '+';
  };
  if (!le(inteira, unidades) || !le(decimais, fracao)) return std::nullopt;
  // Brings the decimals to four places: "0,65" reads 65, which becomes 6500.
  for (std::size_t casas = decimais.size(); casas < 4; ++casas)
    fracao *= 10;
  return unidades * 10000 + fracao;
}

// The parts of a message in one text.
template <typename... Partes>
std::string Junta(const Partes&... partes) {
  std::string texto;
  (texto += ... += partes);
  return texto;
}

// Ten-thousandths in the file's way with two decimals ("0,76").
std::string EmReais(long long dezMilesimos) {
  // The digits below the cent are cut, not rounded: 7699 is written "0,76".
  const long long centavos = dezMilesimos / 100;
  const std::string fracao = std::to_string(centavos % 100);
  return std::to_string(centavos / 100) + "," + (fracao.size() == 1 ? "0" : "") + fracao;
}

// `base` × `aliquota` % in cents (half away from zero), both in ten-thousandths.
long long CentavosDoProduto(long long base, long long aliquota) {
  // The scales give 10^8 and the percent cancels against the cents: 1000,00 at 1,65 % is 10000000
  // × 16500 / 10^8 = 1650 cents. The product is taken in long double because it can exceed a long
  // long.
  return std::llround(static_cast<long double>(base) * static_cast<long double>(aliquota) / 1e8L);
}

// The code of a credit group (table 4.3.6: 1 revenue taxed in the home market, 2 not taxed there,
// 3 exports) each credit situation is linked to.
const std::map<std::string, std::set<char>>& GruposDasSituacoes() {
  // The keys also serve as the list of situations that give a credit, and a set with more than one
  // group marks a credit common to several kinds of revenue.
  static const std::map<std::string, std::set<char>> grupos = {
      {"50", {'1'}},      {"51", {'2'}},      {"52", {'3'}},          {"53", {'1', '2'}},
      {"54", {'1', '3'}}, {"55", {'2', '3'}}, {"56", {'1', '2', '3'}}};
  return grupos;
}

// The PIS (or COFINS) fields of the records that carry a credit or a contribution on a base.
struct CamposDoTributo {
  const char* tributo;
  const char* credito;                  // M100 / M500
  const char* baseDoCredito;            // M105 / M505
  const char* ajuste;                   // M110 / M510
  const char* consolidacao;             // M200 / M600
  const char* detalhe;                  // M210 / M610
  const char* ajusteDoDetalhe;          // M220 / M620
  int cstItem, baseItem, aliquotaItem;  // in C170
  const char* compras;                  // C191 / C195: CST 3, base 7, rate 8
};
constexpr CamposDoTributo kTributos[] = {
    {"PIS", "M100", "M105", "M110", "M200", "M210", "M220", 25, 26, 27, "C191"},
    {"COFINS", "M500", "M505", "M510", "M600", "M610", "M620", 31, 32, 33, "C195"}};

// Findings go out through naLinha when a line is to blame and through geral when they concern a
// sum over several lines. creditos keeps its tallies in local variables, so the PIS run and the
// COFINS run do not mix.
class Regras : public LinhasSped {
 public:
  using LinhasSped::LinhasSped;

  void regime();
  void contribuicoesPelaBase();
  void creditos(const CamposDoTributo& tributo);

 private:
  // Field n of line i in ten-thousandths; a field that is not a number is a finding and counts
  // as 0.
  long long numero(std::size_t i, int n) {
    const std::optional<long long> lido = DezMilesimos(campo(i, n));
    if (!lido) naLinha(i, registro(i) + " campo " + std::to_string(n) + " não é um número");
    return lido.value_or(0);
  }
};

// The bookkeeping criterion (IND_REG_CUM) belongs to the cumulative incidence alone.
void Regras::regime() {
  // An index equal to tamanho() stands for a missing record, here and in creditos.
  const std::size_t i = primeira("0110");
  if (i < tamanho() && campo(i, 2) != "2" && !campo(i, 5).empty())
    naLinha(i, "0110 com IND_REG_CUM fora da incidência só cumulativa");
}

void Regras::contribuicoesPelaBase() {
  static const struct {
    const char* registro;
    int base, aliquota, valor;
    const char* nome;
  } linhas[] = {
      {"C175", 6, 7, 10, "VL_PIS"}, {"C175", 12, 13, 16, "VL_COFINS"},
      {"C181", 6, 7, 10, "VL_PIS"}, {"C185", 6, 7, 10, "VL_COFINS"},
      {"C191", 7, 8, 11, "VL_PIS"}, {"C195", 7, 8, 11, "VL_COFINS"},
      {"C491", 6, 7, 10, "VL_PIS"}, {"C495", 6, 7, 10, "VL_COFINS"},
      {"F500", 5, 6, 7, "VL_PIS"},  {"F500", 10, 11, 12, "VL_COFINS"},
      {"F550", 5, 6, 7, "VL_PIS"},  {"F550", 10, 11, 12, "VL_COFINS"},
      {"M100", 4, 5, 8, "VL_CRED"}, {"M500", 4, 5, 8, "VL_CRED"},
  };
  for (std::size_t i = 0; i < tamanho(); ++i) {
    // The search goes on after a match because C175, F500 and F550 have two rows, one per
    // contribution.
    for (const auto& l : linhas) {
      if (registro(i) != l.registro) continue;
      const long long esperado = CentavosDoProduto(numero(i, l.base), numero(i, l.aliquota));
      const long long escrito = numero(i, l.valor) / 100;
      // One cent of difference is let through: 33,33 at 1,65 % gives 54.9945, rounded to 55 cents,
      // so 0,54 to 0,56 pass.
      if (std::llabs(escrito - esperado) > 1)
        naLinha(i, std::string(l.registro) + " " + l.nome + " " + EmReais(escrito * 100) +
                       ", esperado " + EmReais(esperado * 100) + " (base × alíquota)");
    }
  }
}

void Regras::creditos(const CamposDoTributo& t) {
  const std::size_t regime = primeira("0110");
  // Without a 0110 both texts stay empty, and the checks that depend on a given regime do not
  // apply.
  const std::string incidencia = regime < tamanho() ? campo(regime, 2) : std::string();
  const std::string apropriacao = regime < tamanho() ? campo(regime, 3) : std::string();
  const std::string tributo = t.tributo;

  // The entry records' bases of credit per rate and situation.
  std::map<std::pair<long long, std::string>, long long> entradas;
  bool entrada = false;  // inside a document of entry
  const auto credito = [&](std::size_t i, int cst, int base, int aliquota) {
    // Other situations give no credit. A zero base or rate is also dropped below, since its key
    // would otherwise ask for an M105 (M505).
    if (GruposDasSituacoes().count(campo(i, cst)) == 0) return;
    const long long valor = numero(i, base);
    const long long taxa = numero(i, aliquota);
    if (valor > 0 && taxa > 0) entradas[{taxa, campo(i, cst)}] += valor;
  };
  for (std::size_t i = 0; i < tamanho(); ++i) {
    const std::string& r = registro(i);
    // The flag holds from one C100 to the next, so the C170 lines take the direction of the
    // document above them.
    if (r == "C100") entrada = campo(i, 2) == "0";
    if (r == "C170" && entrada) credito(i, t.cstItem, t.baseItem, t.aliquotaItem);
    if (r == t.compras) credito(i, 3, 7, 8);
  }

  // Each credit, its bases and what the contribution took of it.
  struct Base {
    // The same rate, nature and situation may appear under several credit types, each repeating
    // the full bases and taking its own share. The sets must therefore end with one value each,
    // while the shares add up.
    std::set<long long> totais, naoCumulativas;
    long long parcelas = 0;
  };
  std::map<std::tuple<long long, std::string, std::string>, Base> bases;  // rate, nature, CST
  std::vector<std::pair<long long, long long>> cumulativas;               // total, part, of M105
  bool comum = false;
  long long descontos = 0;
  for (std::size_t i = 0; i < tamanho(); ++i) {
    if (registro(i) != t.credito) continue;
    const std::string& tipo = campo(i, 2);
    const std::string m100 = t.credito;
    if (incidencia == "2") naLinha(i, m100 + " na incidência só cumulativa");
    const long long taxa = numero(i, 5);
    long long soma = 0;
    for (const std::size_t j : filhos(i, {t.baseDoCredito})) {
      const std::string& cst = campo(j, 3);
      const auto grupos = GruposDasSituacoes().find(cst);
      // The first character of the credit type is its group: situation 53 fits types starting with
      // 1 or 2, and one starting with 3 is a finding. The test for end() must come first, as the
      // others read through the iterator.
      if (grupos == GruposDasSituacoes().end() || tipo.size() != 3 ||
          grupos->second.count(tipo[0]) == 0) {
        naLinha(j, Junta(t.baseDoCredito, " da situação ", cst, " sob o crédito ", tipo));
      }
      const long long total = numero(j, 4);
      const long long cumulativa = numero(j, 5);
      const long long parcela = numero(j, 7);
      if (incidencia == "1" && cumulativa != 0)
        naLinha(
            j, std::string(t.baseDoCredito) + " com parte cumulativa na incidência não cumulativa");
      if (numero(j, 6) != total - cumulativa)
        naLinha(j, Junta(t.baseDoCredito, " com a base não cumulativa ", EmReais(numero(j, 6)),
                         ", esperado ", EmReais(total - cumulativa)));
      // A smaller share is accepted here, because the rest may lie under another credit type; the
      // sum of the shares is checked after this loop.
      if (parcela > total - cumulativa)
        naLinha(j, std::string(t.baseDoCredito) + " com a base do crédito acima da não cumulativa");
      Base& base = bases[{taxa, campo(j, 2), cst}];
      base.totais.insert(total);
      base.naoCumulativas.insert(numero(j, 6));
      base.parcelas += parcela;
      soma += parcela;
      cumulativas.emplace_back(total, cumulativa);
      // A credit counts as common when its situation is unknown or linked to several groups, or
      // when part of its base is cumulative. This decides later whether 0111 is required.
      comum = comum || grupos == GruposDasSituacoes().end() || grupos->second.size() > 1 ||
              cumulativa > 0;
    }
    // Both sides are cut to cents, so differences in the third and fourth decimals do not count.
    if (numero(i, 4) / 100 != soma / 100)
      naLinha(i, Junta(m100, " VL_BC_", tributo, " ", EmReais(numero(i, 4)),
                       ", esperado a soma dos seus ", t.baseDoCredito, " ", EmReais(soma)));
    // The adjustments of the credit, each of its kind (IND_AJ 0 a reduction, 1 an increase).
    long long ajustes[2] = {0, 0};
    for (const std::size_t j : filhos(i, {t.baseDoCredito, t.ajuste})) {
      // filhos is asked for the bases as well, and they are passed over here.
      if (registro(j) != t.ajuste) continue;
      if (campo(j, 2) != "0" && campo(j, 2) != "1")
        naLinha(j, Junta(t.ajuste, " IND_AJ ", campo(j, 2)));
      else
        ajustes[campo(j, 2) == "1" ? 1 : 0] += numero(j, 3);
    }
    if (numero(i, 9) != ajustes[1] || numero(i, 10) != ajustes[0])
      naLinha(i, Junta(m100, " VL_AJUS_ACRES ", EmReais(numero(i, 9)), " e VL_AJUS_REDUC ",
                       EmReais(numero(i, 10)), ", esperado ", EmReais(ajustes[1]), " e ",
                       EmReais(ajustes[0]), " dos seus ", t.ajuste));
    // The credit plus increases, less reductions and field 11: 100,00 + 5,00 - 2,00 - 3,00 leaves
    // 100,00.
    const long long disponivel = numero(i, 8) + numero(i, 9) - numero(i, 10) - numero(i, 11);
    if (numero(i, 12) != disponivel) naLinha(i, m100 + " VL_CRED_DISP " + EmReais(numero(i, 12)));
    if (disponivel < 0) naLinha(i, m100 + " com VL_CRED_DISP negativo");
    // With IND_DESC_CRED 0 the whole available credit must be deducted; with another value less
    // may be, but not more.
    if (numero(i, 14) > numero(i, 12) || (campo(i, 13) == "0" && numero(i, 14) != numero(i, 12)))
      naLinha(i, Junta(m100, " VL_CRED_DESC ", EmReais(numero(i, 14)), " com IND_DESC_CRED ",
                       campo(i, 13), " e VL_CRED_DISP ", EmReais(numero(i, 12))));
    if (numero(i, 15) != numero(i, 12) - numero(i, 14))
      naLinha(i, m100 + " SLD_CRED " + EmReais(numero(i, 15)));
    // Summed over the credits, to be compared with the total of M200 (M600) below.
    descontos += numero(i, 14);
  }

  // The bases of each rate, nature and situation: one total, wholly given to the credit types.
  std::map<std::pair<long long, std::string>, long long> declaradas;
  for (const auto& [chave, base] : bases) {
    const auto& [taxa, natureza, cst] = chave;
    const std::string nome =
        Junta(t.baseDoCredito, " ", natureza, "/", cst, " a ", EmReais(taxa), " %");
    // With no single base to compare, the combination is reported and left out of declaradas.
    if (base.totais.size() != 1 || base.naoCumulativas.size() != 1) {
      geral(nome + " com bases diferentes sob tipos de crédito diferentes");
      continue;
    }
    // A base of 1000,00 shared as 600,00 and 400,00 between two credit types passes; 600,00 and
    // 300,00 would be reported.
    if (base.parcelas / 100 != *base.naoCumulativas.begin() / 100)
      geral(nome + " reparte " + EmReais(base.parcelas) + " de " +
            EmReais(*base.naoCumulativas.begin()));
    // Adds the full total, cumulative part included, once per nature however many credit types
    // repeat it, because the entry records do not separate that part.
    declaradas[{taxa, cst}] += *base.totais.begin();
  }
  for (const auto& [chave, soma] : entradas) {
    const std::string nome =
        tributo + " da situação " + chave.second + " a " + EmReais(chave.first) + " %";
    const auto declarada = declaradas.find(chave);
    // A missing base is a finding only when the incidence is "1"; a base that is present is
    // compared under any incidence.
    if (incidencia == "1" && declarada == declaradas.end()) {
      geral("créditos de " + nome + " (base " + EmReais(soma) + ") sem " + t.baseDoCredito);
    } else if (declarada != declaradas.end() && declarada->second / 100 != soma / 100) {
      geral(std::string(t.baseDoCredito) + " de " + nome + " com a base " +
            EmReais(declarada->second) + ", esperado " + EmReais(soma) +
            " dos registros de entrada");
    }
  }
  // The opposite direction: a declared base needs at least one entry record with the same rate and
  // situation.
  for (const auto& [chave, soma] : declaradas)
    if (entradas.count(chave) == 0)
      geral(std::string(t.baseDoCredito) + " de " + tributo + " da situação " + chave.second +
            " sem registros de entrada que o justifiquem");

  // Each contribution's adjustments, of their kind, those its M220/M620 list.
  for (std::size_t i = 0; i < tamanho(); ++i) {
    if (registro(i) != t.detalhe) continue;
    long long ajustes[2] = {0, 0};
    for (const std::size_t j : filhos(i, {"M211", "M215", t.ajusteDoDetalhe, "M225", "M230", "M611",
                                          "M615", "M625", "M630"})) {
      // The list holds the children of both contributions, but only the adjustments of the one
      // being checked are added.
      if (registro(j) != t.ajusteDoDetalhe) continue;
      if (campo(j, 2) != "0" && campo(j, 2) != "1")
        naLinha(j, Junta(t.ajusteDoDetalhe, " IND_AJ ", campo(j, 2)));
      else
        ajustes[campo(j, 2) == "1" ? 1 : 0] += numero(j, 3);
    }
    if (numero(i, 12) != ajustes[1] || numero(i, 13) != ajustes[0])
      naLinha(i, Junta(t.detalhe, " VL_AJUS_ACRES ", EmReais(numero(i, 12)), " e VL_AJUS_REDUC ",
                       EmReais(numero(i, 13)), ", esperado ", EmReais(ajustes[1]), " e ",
                       EmReais(ajustes[0]), " dos seus ", t.ajusteDoDetalhe));
  }

  // What the contribution took of the credits, within what it owes.
  const std::size_t consolidacao = primeira(t.consolidacao);
  // Without the consolidation record there is no total to compare, so both checks are skipped.
  if (consolidacao < tamanho()) {
    if (numero(consolidacao, 3) != descontos)
      naLinha(consolidacao, std::string(t.consolidacao) + " VL_TOT_CRED_DESC " +
                                EmReais(numero(consolidacao, 3)) + ", esperado " +
                                EmReais(descontos) + " dos " + t.credito);
    if (numero(consolidacao, 3) > numero(consolidacao, 2))
      naLinha(consolidacao,
              std::string(t.consolidacao) + " desconta mais crédito que a contribuição");
  }

  // Bases apportioned by revenue under the proportional method: the revenue of 0111.
  const std::size_t receita = primeira("0111");
  // Required only when a common credit was found above and the method in 0110 is "2".
  if (comum && apropriacao == "2" && receita == tamanho())
    geral("créditos comuns rateados sem o registro 0111");
  if (receita < tamanho()) {
    const long long total = numero(receita, 6);
    if (total != numero(receita, 2) + numero(receita, 3) + numero(receita, 4) + numero(receita, 5))
      naLinha(receita, "0111 REC_BRU_TOTAL " + EmReais(total) + " não é a soma das receitas");
    for (const auto& [base, cumulativa] : cumulativas) {
      // The cumulative share follows field 5 of 0111: with 20000,00 of a total of 100000,00, a
      // base of 1000,00 gives 200,00. The last division turns ten-thousandths into cents, and a
      // total of zero is replaced by 1 to avoid dividing by zero.
      const long double parte = static_cast<long double>(base) *
                                static_cast<long double>(numero(receita, 5)) /
                                static_cast<long double>(total > 0 ? total : 1) / 100.0L;
      // The share is rounded and the written part cut to cents, hence the tolerance of one cent.
      if (std::llabs(cumulativa / 100 - std::llround(parte)) > 1)
        geral(std::string(t.baseDoCredito) + " com a parte cumulativa " + EmReais(cumulativa) +
              " de " + EmReais(base) + ", fora do 0111");
    }
  }
}

}  // namespace

void ConsisteValoresContribuicoes(const std::vector<LinhaSped>& linhas,
                                  std::vector<std::string>& problemas) {
  // One object serves the whole run. contribuicoesPelaBase has both contributions in its table and
  // runs once, while creditos needs a call for each.
  Regras regras(linhas, problemas);
  regras.regime();
  regras.contribuicoesPelaBase();
  ConsisteCabecalhosC100(linhas, {"C110", "C111", "C120", "C170", "C175"}, problemas);
  for (const CamposDoTributo& tributo : kTributos)
    regras.creditos(tributo);
}

}  // namespace fiscaltest
