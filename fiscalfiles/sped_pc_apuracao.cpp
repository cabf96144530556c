// Block M of the EFD-Contribuições feeder: the assessment of the period from the records blocks A,
// C and F hold. Revenue records give the contribution (M200/M210, M600/M610) and the revenue
// without it (M400/M410, M800/M810); in the non-cumulative incidence the entry records with a
// credit situation (50 to 56) give the credits (M100/M105, M500/M505), which the contribution of
// the period takes in as far as it goes, less the credit of the purchases returned to their
// suppliers in the period (M110, M510; beyond the month's credit, M220, M620). A customer's
// return of a sale of the cumulative incidence gives no credit: its value leaves the base of the
// contribution at its rate (M210/M610).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <QString>

#include "app/routines/pis_cofins_do_item.h"
#include "fiscal/base/numbers/number_text.h"
#include "fiscalfiles/sped_pc.h"

namespace fiscalfiles {

namespace {

using fiscal::Money;
using fiscal::sped::ArquivoSped;
using fiscal::sped::Registro;
using BlocoM = fiscal::sped::TFiscalSPEDPisCofins::TBloco_M;

// Where the revenue records carry one tax, and the block-M records of that tax.
struct CamposDaReceita {
  const char* registro;
  const char* receita;
  const char* situacao;  // the tax the record carries ("CST_PIS", "CST_COFINS"); null for both
  bool temCfop;
};
struct Tributo {
  const char* cst;
  const char* base;
  const char* aliquota;
  Money aliquotaCumulativa;           // the basic rate of the cumulative incidence
  Money aliquotaBasica;               // the basic rate of the non-cumulative incidence
  const char* consolidacaoDeCompras;  // the purchase consolidation's detail of this tax
  Registro& (BlocoM::*credito)();
  Registro& (BlocoM::*baseDoCredito)();
  Registro& (BlocoM::*ajuste)();
  Registro& (BlocoM::*consolidacao)();
  Registro& (BlocoM::*detalhe)();
  Registro& (BlocoM::*ajusteDaContribuicao)();
  Registro& (BlocoM::*semContribuicao)();
  Registro& (BlocoM::*natureza)();
};
constexpr CamposDaReceita kRegistrosDeReceita[] = {
    {"A170", "VL_ITEM", nullptr, false},     {"C170", "VL_ITEM", nullptr, true},
    {"C175", "VL_OPR", nullptr, true},       {"C181", "VL_ITEM", "CST_PIS", true},
    {"C185", "VL_ITEM", "CST_COFINS", true}, {"C491", "VL_ITEM", "CST_PIS", true},
    {"C495", "VL_ITEM", "CST_COFINS", true}, {"F500", "VL_REC_CAIXA", nullptr, true},
    {"F550", "VL_REC_COMP", nullptr, true}};

const Tributo kPis{"CST_PIS",
                   "VL_BC_PIS",
                   "ALIQ_PIS",
                   Money::fromDouble(app::kAliquotaPisCumulativa),
                   Money::fromUnits(16500),
                   "C191",
                   &BlocoM::RegistroM100New,
                   &BlocoM::RegistroM105New,
                   &BlocoM::RegistroM110New,
                   &BlocoM::RegistroM200New,
                   &BlocoM::RegistroM210New,
                   &BlocoM::RegistroM220New,
                   &BlocoM::RegistroM400New,
                   &BlocoM::RegistroM410New};
const Tributo kCofins{"CST_COFINS",
                      "VL_BC_COFINS",
                      "ALIQ_COFINS",
                      Money::fromDouble(app::kAliquotaCofinsCumulativa),
                      Money::fromUnits(76000),
                      "C195",
                      &BlocoM::RegistroM500New,
                      &BlocoM::RegistroM505New,
                      &BlocoM::RegistroM510New,
                      &BlocoM::RegistroM600New,
                      &BlocoM::RegistroM610New,
                      &BlocoM::RegistroM620New,
                      &BlocoM::RegistroM800New,
                      &BlocoM::RegistroM810New};

// A number of a record as the file writes it ("57,00"); 0 when it is empty.
Money ValorDoRegistro(const Registro& registro, std::string_view campo) {
  std::string texto = registro.valor(campo);
  std::replace(texto.begin(), texto.end(), ',', '.');
  return texto.empty() ? Money() : Money::parse(texto).value_or(Money());
}

// Whether the record is an item of a document of entry (a purchase, a service contracted).
bool ItemDeEntrada(const Registro& registro) {
  const Registro* documento = registro.pai();
  return documento == nullptr || documento->valor("IND_OPER") != "1";
}

// Each revenue record of the file that carries `tributo`: its situation, revenue, base, rate and
// CFOP (empty where the record has none). Items of purchases and of services contracted are not
// revenue.
template <typename Funcao>
void ParaCadaReceita(const ArquivoSped& arquivo, const Tributo& tributo, Funcao&& funcao) {
  for (const CamposDaReceita& fonte : kRegistrosDeReceita) {
    if (fonte.situacao != nullptr && std::string_view(fonte.situacao) != tributo.cst) continue;
    for (const Registro* registro : arquivo.todos(fonte.registro)) {
      if ((registro->codigo() == "C170" || registro->codigo() == "A170") &&
          ItemDeEntrada(*registro)) {
        continue;
      }
      funcao(registro->valor(tributo.cst), ValorDoRegistro(*registro, fonte.receita),
             ValorDoRegistro(*registro, tributo.base), ValorDoRegistro(*registro, tributo.aliquota),
             fonte.temCfop ? registro->valor("CFOP") : std::string());
    }
  }
}

bool Contribuinte(const std::string& cst) {
  return cst == "01" || cst == "02" || cst == "03" || cst == "05";
}
bool SemContribuicao(const std::string& cst) {
  return cst == "04" || cst == "06" || cst == "07" || cst == "08" || cst == "09";
}

// The nature of revenue without contribution (M410, M810): the export of goods (CFOP 7xxx) under
// situation 08 is code 401 of table 4.3.15 (operations without incidence); any other, 999.
std::string NaturezaDaReceita(const std::string& cst, const std::string& cfop) {
  return cst == "08" && !cfop.empty() && cfop[0] == '7' ? "401" : "999";
}

// Whether revenue at `aliquota` is of the cumulative incidence under 0110's COD_INC_TRIB: all of
// it in the cumulative one ("2"), the basic cumulative rate's under both ("3").
bool Cumulativa(const std::string& incidencia, Money aliquota, const Tributo& tributo) {
  return incidencia == "2" || (incidencia == "3" && aliquota == tributo.aliquotaCumulativa);
}

// The month's gross revenue by the kinds credits common to several of them are apportioned by:
// the non-cumulative revenue taxed in the home market, not taxed there, and of exports (CFOP
// 7xxx), and the cumulative revenue. Read from the PIS of the revenue records.
struct ReceitaBruta {
  std::array<Money, 3> naoCumulativa;  // by credit group: 1 taxed, 2 not taxed, 3 exports
  Money cumulativa;
  Money total() const {
    return naoCumulativa[0] + naoCumulativa[1] + naoCumulativa[2] + cumulativa;
  }
};

ReceitaBruta ReceitaDoPeriodo(const ArquivoSped& arquivo, const std::string& incidencia) {
  ReceitaBruta receita;
  ParaCadaReceita(
      arquivo, kPis,
      [&](const std::string& cst, Money valor, Money, Money aliquota, const std::string& cfop) {
        if (!Contribuinte(cst) && !SemContribuicao(cst)) return;
        if (!cfop.empty() && cfop[0] == '7') {
          receita.naoCumulativa[2] += valor;
        } else if (SemContribuicao(cst)) {
          receita.naoCumulativa[1] += valor;
        } else if (Cumulativa(incidencia, aliquota, kPis)) {
          receita.cumulativa += valor;
        } else {
          receita.naoCumulativa[0] += valor;
        }
      });
  return receita;
}

// `valor` × `parte` / `todo` in cents; 0 when `todo` is not above 0.
Money Proporcao(Money valor, Money parte, Money todo) {
  if (todo <= Money()) return Money();
  return valor.times(parte.toDouble() / todo.toDouble()).rounded(2);
}

// The credit groups (table 4.3.6: 1 linked to revenue taxed in the home market, 2 to revenue not
// taxed there, 3 to exports) a credit situation 50 to 56 is linked to.
std::vector<int> GruposDaSituacao(int cst) {
  switch (cst) {
    case 50:
      return {1};
    case 51:
      return {2};
    case 52:
      return {3};
    case 53:
      return {1, 2};
    case 54:
      return {1, 3};
    case 55:
      return {2, 3};
    case 56:
      return {1, 2, 3};
  }
  return {};
}

// The nature of a credit's base (table 4.3.7) by its entry's CFOP: goods for resale 01, inputs 02,
// electricity 04, returned sales 12, any other operation with a right to credit 13.
std::string NaturezaDoCredito(const std::string& cfop) {
  static const std::map<std::string, std::string, std::less<>> porOperacao = {
      {"101", "02"}, {"111", "02"}, {"116", "02"}, {"120", "02"}, {"122", "02"},
      {"401", "02"}, {"651", "02"}, {"102", "01"}, {"113", "01"}, {"117", "01"},
      {"118", "01"}, {"121", "01"}, {"403", "01"}, {"652", "01"}, {"252", "04"},
      {"253", "04"}, {"201", "12"}, {"202", "12"}, {"203", "12"}, {"204", "12"},
      {"410", "12"}, {"411", "12"}, {"660", "12"}, {"661", "12"}, {"662", "12"}};
  if (cfop.size() != 4) return "13";
  const auto natureza = porOperacao.find(std::string_view(cfop).substr(1));
  return natureza == porOperacao.end() ? "13" : natureza->second;
}

// The bases of the month's customer returns of sales of the cumulative incidence, by rate in
// ten-thousandths: their entries (C170 of an entry note, or the entries' consolidation C191/C195
// of the file without the notes one by one) under situation 98 with a base and the sale's rate,
// as the item rule gives them. A return is no part of the base of the contribution (Lei
// 9.718/1998 art. 3 §2 I): each comes off the base of its rate in M210/M610.
std::map<std::int64_t, Money> DevolucoesCumulativas(const ArquivoSped& arquivo,
                                                    const Tributo& tributo) {
  std::map<std::int64_t, Money> porAliquota;
  const auto soma = [&](const Registro& item) {
    if (item.valor(tributo.cst) != "98") return;
    if (!app::devolucaoDeVenda(QString::fromStdString(item.valor("CFOP")))) return;
    const Money base = ValorDoRegistro(item, tributo.base);
    const Money aliquota = ValorDoRegistro(item, tributo.aliquota);
    if (base > Money() && aliquota > Money()) porAliquota[aliquota.units()] += base;
  };
  for (const Registro* item : arquivo.todos("C170"))
    if (ItemDeEntrada(*item)) soma(*item);
  for (const Registro* detalhe : arquivo.todos(tributo.consolidacaoDeCompras))
    soma(*detalhe);
  return porAliquota;
}

// Whether an entry's CFOP is an acquisition abroad (3xxx): its credit is an import's (table 4.3.6,
// x08), on the base of the PIS/COFINS-Importação.
bool CfopDeImportacao(const std::string& cfop) {
  return cfop.size() == 4 && cfop[0] == '3';
}

// One base of credit of a nature and situation at a rate: in full, its part linked to cumulative
// revenue, the rest, and the part of the rest one credit type takes.
struct ParcelaDoCredito {
  std::string natureza;
  int cst = 0;
  bool importacao = false;
  Money total, cumulativa, naoCumulativa, parcela;
};
struct Credito {
  std::vector<ParcelaDoCredito> parcelas;
  Money base;
};
// By credit type (COD_CRED) and rate in ten-thousandths.
using Creditos = std::map<std::pair<std::string, std::int64_t>, Credito>;

// How a base of credit of situation `cst` is shared: under both incidences its part linked to
// cumulative revenue, which gives no credit, and the rest among the credit groups of the
// situation, apportioned by the month's revenue (all of it to the first group when the month has
// none). One rule for the credits and for the reversal of a purchase's credit.
struct Reparticao {
  Money cumulativa, naoCumulativa;
  std::vector<std::pair<int, Money>> grupos;  // each group's part, those above 0
};
Reparticao Reparte(Money total, int cst, const std::string& incidencia,
                   const ReceitaBruta& receita) {
  Reparticao reparticao{Money(), total, {}};
  if (incidencia == "3") {
    reparticao.cumulativa = Proporcao(total, receita.cumulativa, receita.total());
    reparticao.naoCumulativa = total - reparticao.cumulativa;
  }
  const std::vector<int> grupos = GruposDaSituacao(cst);
  Money pesos;
  for (const int grupo : grupos)
    pesos += receita.naoCumulativa[static_cast<std::size_t>(grupo - 1)];
  Money repartido;
  for (std::size_t g = 0; g < grupos.size(); ++g) {
    const Money peso = receita.naoCumulativa[static_cast<std::size_t>(grupos[g] - 1)];
    const bool ultimo = std::all_of(
        grupos.begin() + static_cast<std::ptrdiff_t>(g) + 1, grupos.end(), [&](int seguinte) {
          return receita.naoCumulativa[static_cast<std::size_t>(seguinte - 1)] <= Money();
        });
    const Money parcela = pesos <= Money() ? (g == 0 ? reparticao.naoCumulativa : Money())
                          : ultimo         ? reparticao.naoCumulativa - repartido
                                           : Proporcao(reparticao.naoCumulativa, peso, pesos);
    repartido += parcela;
    if (parcela > Money()) reparticao.grupos.emplace_back(grupos[g], parcela);
  }
  return reparticao;
}

// The credit type (COD_CRED, table 4.3.6) of a credit group: the basic rate x01, another one x02,
// an import's (CFOP 3xxx) x08.
std::string TipoDoCredito(int grupo, bool importacao, Money aliquota, const Tributo& tributo) {
  const char* const tipo = importacao ? "08" : aliquota == tributo.aliquotaBasica ? "01" : "02";
  return std::to_string(grupo) + tipo;
}

// The credits of the file's entry records of `tributo`: C170 of entry notes and the purchase
// consolidation's detail, with a credit situation and a rate, each base shared by Reparte.
Creditos CreditosDoPeriodo(const ArquivoSped& arquivo, const Tributo& tributo,
                           const std::string& incidencia, const ReceitaBruta& receita) {
  std::map<std::tuple<std::int64_t, std::string, int, bool>, Money> bases;
  const auto soma = [&](const Registro& registro) {
    const int cst = std::atoi(registro.valor(tributo.cst).c_str());
    const Money base = ValorDoRegistro(registro, tributo.base);
    const Money aliquota = ValorDoRegistro(registro, tributo.aliquota);
    if (GruposDaSituacao(cst).empty() || base <= Money() || aliquota <= Money()) return;
    const std::string cfop = registro.valor("CFOP");
    bases[{aliquota.units(), NaturezaDoCredito(cfop), cst, CfopDeImportacao(cfop)}] += base;
  };
  for (const Registro* item : arquivo.todos("C170"))
    if (ItemDeEntrada(*item)) soma(*item);
  for (const Registro* detalhe : arquivo.todos(tributo.consolidacaoDeCompras))
    soma(*detalhe);

  Creditos creditos;
  for (const auto& [chave, total] : bases) {
    const auto& [aliquota, natureza, cst, importacao] = chave;
    const Reparticao reparticao = Reparte(total, cst, incidencia, receita);
    for (const auto& [grupo, parte] : reparticao.grupos) {
      Credito& credito = creditos[{
          TipoDoCredito(grupo, importacao, Money::fromUnits(aliquota), tributo), aliquota}];
      credito.parcelas.push_back({natureza, cst, importacao, total, reparticao.cumulativa,
                                  reparticao.naoCumulativa, parte});
      credito.base += parte;
    }
  }
  return creditos;
}

// One part of a purchase's credit taken back: the return and purchase it comes from, its value.
struct ParteDoEstorno {
  const EstornoDeCredito* estorno;
  Money valor;
};
using Tipo = std::pair<std::string, std::int64_t>;  // COD_CRED and rate in ten-thousandths
// The reversals of the month's returns to suppliers (`qual` 0 PIS, 1 COFINS) by the credit type
// and rate the purchase's credit went to, shared among the types as the credit was (Reparte), in
// the returns' order. The month's revenue shares them: the purchase's own, where it is of the
// month; for a purchase of an earlier month, whose revenue the file does not hold, this month's.
std::map<Tipo, std::vector<ParteDoEstorno>> EstornosPorTipo(
    const std::vector<EstornoDeCredito>& estornos, std::size_t qual, const Tributo& tributo,
    const std::string& incidencia, const ReceitaBruta& receita) {
  std::map<Tipo, std::vector<ParteDoEstorno>> porTipo;
  for (const EstornoDeCredito& estorno : estornos) {
    const Money aliquota = estorno.aliquota[qual];
    const int cst = std::atoi(estorno.cst[qual].c_str());
    if (aliquota <= Money() || estorno.base[qual] <= Money()) continue;
    for (const auto& [grupo, parte] :
         Reparte(estorno.base[qual], cst, incidencia, receita).grupos) {
      const Money valor = ValorPelaAliquota(parte, aliquota.toDouble());
      if (valor <= Money()) continue;
      porTipo[{TipoDoCredito(grupo, CfopDeImportacao(estorno.cfop), aliquota, tributo),
               aliquota.units()}]
          .push_back({&estorno, valor});
    }
  }
  return porTipo;
}

// Whether a credit had to be apportioned among several kinds of revenue.
bool Rateado(const Creditos& creditos) {
  for (const auto& [chave, credito] : creditos)
    for (const ParcelaDoCredito& parcela : credito.parcelas)
      if (GruposDaSituacao(parcela.cst).size() > 1 || parcela.cumulativa > Money()) return true;
  return false;
}

}  // namespace

void TSPED_PC::DadosBlocoPC_M() {
  sped_.Bloco_M.RegistroM001New();
  const ArquivoSped& arquivo = sped_.Arquivo();
  const std::vector<Registro*>& regimes = arquivo.registros("0110");
  const std::string incidencia =
      regimes.empty() ? std::string() : regimes[0]->valor("COD_INC_TRIB");
  const bool naoCumulativa = incidencia == "1" || incidencia == "3";
  const ReceitaBruta receita = ReceitaDoPeriodo(arquivo, incidencia);
  bool rateio = false;

  for (const Tributo* tributo : {&kPis, &kCofins}) {
    // Per contribution code and rate, the revenue and its base; per situation, the revenue
    // without contribution.
    std::map<std::pair<std::string, std::int64_t>, std::pair<Money, Money>> contribuicoes;
    std::map<std::string, std::map<std::string, Money>> semContribuicao;
    ParaCadaReceita(arquivo, *tributo,
                    [&](const std::string& cst, Money valor, Money base, Money aliquota,
                        const std::string& cfop) {
                      if (Contribuinte(cst)) {
                        const std::string codigo =
                            cst == "05" ? "31"
                                        : (Cumulativa(incidencia, aliquota, *tributo) ? "5" : "0") +
                                              cst.substr(1);
                        auto& soma = contribuicoes[{codigo, aliquota.units()}];
                        soma.first += valor;
                        soma.second += base;
                      } else if (SemContribuicao(cst)) {
                        semContribuicao[cst][NaturezaDaReceita(cst, cfop)] += valor;
                      }
                    });

    // The credits and, under a credit's type, what the month's returns to suppliers take back of
    // the credit their purchases gave (EstornoDeCredito). The guide's way for a purchase's return
    // is the purchase's base reduced in block C or, where that is not possible, a reduction of
    // the credit (M100/M500 field 10) detailed in M110/M510 with the return's number (NUM_DOC,
    // DESCR_AJ), code 06 "Estorno" of table 4.3.8. VL_CRED_DISP may not be negative: what the
    // type's credit of the month does not hold (a purchase credited in an earlier month, a type
    // the month lacks) goes as an increase of the non-cumulative contribution, an M220/M620 of
    // the same code, at the credit's rate where a contribution has it. Only where the month has
    // no such contribution is it told to the operator instead.
    const Creditos creditos =
        naoCumulativa ? CreditosDoPeriodo(arquivo, *tributo, incidencia, receita) : Creditos();
    rateio = rateio || Rateado(creditos);
    const std::size_t qual = tributo == &kPis ? 0 : 1;
    const auto estornos = naoCumulativa && sNotasEntrada
                              ? EstornosPorTipo(estornos_, qual, *tributo, incidencia, receita)
                              : std::map<Tipo, std::vector<ParteDoEstorno>>();
    std::map<Tipo, std::vector<ParteDoEstorno>> reducoes;
    std::vector<std::pair<std::int64_t, ParteDoEstorno>> excedentes;  // by rate
    for (const auto& [chave, partes] : estornos) {
      const auto credito = creditos.find(chave);
      Money disponivel =
          credito == creditos.end()
              ? Money()
              : ValorPelaAliquota(credito->second.base, Money::fromUnits(chave.second).toDouble());
      for (const ParteDoEstorno& parte : partes) {
        const Money reduzido = std::min(parte.valor, disponivel);
        disponivel -= reduzido;
        if (reduzido > Money()) reducoes[chave].push_back({parte.estorno, reduzido});
        if (reduzido < parte.valor)
          excedentes.emplace_back(chave.second,
                                  ParteDoEstorno{parte.estorno, parte.valor - reduzido});
      }
    }
    // Each excess goes to the non-cumulative contribution at its rate, else to the first one.
    std::map<std::pair<std::string, std::int64_t>, std::vector<ParteDoEstorno>> acrescimos;
    for (const auto& excedente : excedentes) {
      const std::int64_t aliquota = excedente.first;
      const ParteDoEstorno& parte = excedente.second;
      auto destino = std::find_if(contribuicoes.begin(), contribuicoes.end(), [&](const auto& c) {
        return c.first.first[0] == '0' && c.first.second == aliquota;
      });
      if (destino == contribuicoes.end())
        destino = std::find_if(contribuicoes.begin(), contribuicoes.end(),
                               [](const auto& c) { return c.first.first[0] == '0'; });
      if (destino != contribuicoes.end()) {
        acrescimos[destino->first].push_back(parte);
        continue;
      }
      avisos_.push_back(
          QStringLiteral("O estorno de R$ %1 do crédito de %2 da compra %3, devolvida ao "
                         "fornecedor pela nota %4, não foi escriturado: o mês não tem crédito "
                         "de %2 desse tipo que o comporte nem contribuição não cumulativa a que "
                         "acrescê-lo. Lance-o no PVA (ajuste de acréscimo M220/M620 ou redução "
                         "do saldo de créditos, código 06) antes de transmitir o arquivo.")
              .arg(
                  QString::fromStdString(fiscal::FormatNumberPtBr(",0.00", parte.valor.toDouble())),
                  QString::fromUtf8(tributo == &kPis ? "PIS" : "COFINS"),
                  QString::fromStdString(parte.estorno->compra),
                  QString::fromStdString(parte.estorno->numero)));
    }
    if (naoCumulativa && !sNotasEntrada && tributo == &kPis) {
      std::set<std::string> devolucoes;
      for (const EstornoDeCredito& estorno : estornos_)
        if (devolucoes.insert(estorno.numero).second)
          avisos_.push_back(
              QStringLiteral("A nota %1 devolve ao fornecedor a compra %2, mas o arquivo foi "
                             "gerado sem as notas de entrada: o crédito de PIS/COFINS da compra "
                             "e o seu estorno ficam de fora. Gere o arquivo com as notas de "
                             "entrada (--entradas) para escriturá-lo.")
                  .arg(QString::fromStdString(estorno.numero),
                       QString::fromStdString(estorno.compra)));
    }
    if (naoCumulativa && tributo == &kPis)
      avisos_.insert(avisos_.end(), semCompra_.begin(), semCompra_.end());
    const auto poeAjuste = [](Registro& ajuste, int indicador, const ParteDoEstorno& parte) {
      ajuste.setInteiro("IND_AJ", indicador);
      ajuste.setValor("VL_AJ", parte.valor);
      ajuste.setTexto("COD_AJ", "06");
      ajuste.setTexto("NUM_DOC", parte.estorno->numero);
      ajuste.setTexto("DESCR_AJ", "ESTORNO DO CREDITO DA COMPRA NF " + parte.estorno->compra +
                                      " DEVOLVIDA AO FORNECEDOR");
      ajuste.setData("DT_REF", parte.estorno->data);
    };

    Money naoCumulativaDoPeriodo;
    Money cumulativaDoPeriodo;
    std::map<std::int64_t, Money> devolucoes = DevolucoesCumulativas(arquivo, *tributo);
    Registro& consolidacao = (sped_.Bloco_M.*tributo->consolidacao)();
    for (const auto& [chave, soma] : contribuicoes) {
      const auto& [codigo, aliquota] = chave;
      const double taxa = Money::fromUnits(aliquota).toDouble();
      // The returns at this rate leave the cumulative base, as far as it goes.
      Money base = soma.second;
      if (codigo[0] == '5') {
        Money& devolvido = devolucoes[aliquota];
        const Money excluido = std::min(devolvido, base);
        base -= excluido;
        devolvido -= excluido;
      }
      const Money contribuicao = ValorPelaAliquota(base, taxa);
      Money acrescimo;
      const auto ajustes = acrescimos.find(chave);
      if (ajustes != acrescimos.end())
        for (const ParteDoEstorno& parte : ajustes->second)
          acrescimo += parte.valor;
      (codigo[0] == '0' ? naoCumulativaDoPeriodo : cumulativaDoPeriodo) += contribuicao + acrescimo;
      Registro& detalhe = (sped_.Bloco_M.*tributo->detalhe)();
      detalhe.setTexto("COD_CONT", codigo);
      detalhe.setValor("VL_REC_BRT", soma.first);
      detalhe.setValor("VL_BC_CONT", base);
      detalhe.setValor(detalhe.leiaute().campos[3].nome, Money());
      detalhe.setValor(detalhe.leiaute().campos[4].nome, Money());
      detalhe.setValor("VL_BC_CONT_AJUS", base);
      detalhe.setNumero(tributo->aliquota, taxa);
      detalhe.setValor("VL_CONT_APUR", contribuicao);
      detalhe.setValor("VL_AJUS_ACRES", acrescimo);
      for (const char* ajuste : {"VL_AJUS_REDUC", "VL_CONT_DIFER", "VL_CONT_DIFER_ANT"})
        detalhe.setValor(ajuste, Money());
      detalhe.setValor("VL_CONT_PER", contribuicao + acrescimo);
      if (ajustes != acrescimos.end())
        for (const ParteDoEstorno& parte : ajustes->second)
          poeAjuste((sped_.Bloco_M.*tributo->ajusteDaContribuicao)(), 1, parte);
    }

    // The credits, each taken in by the non-cumulative contribution as far as it goes; what is
    // left stays as the credit's balance.
    Money descontado;
    for (const auto& [chave, credito] : creditos) {
      const auto& [tipo, aliquota] = chave;
      const Money apurado = ValorPelaAliquota(credito.base, Money::fromUnits(aliquota).toDouble());
      Money reducao;
      const auto ajustes = reducoes.find(chave);
      if (ajustes != reducoes.end())
        for (const ParteDoEstorno& parte : ajustes->second)
          reducao += parte.valor;
      const Money valor = apurado - reducao;
      const Money desconto = std::min(valor, naoCumulativaDoPeriodo - descontado);
      descontado += desconto;
      Registro& m100 = (sped_.Bloco_M.*tributo->credito)();
      m100.setTexto("COD_CRED", tipo);
      m100.setInteiro("IND_CRED_ORI", 0);
      m100.setValor(tributo->base, credito.base);
      m100.setValor(tributo->aliquota, Money::fromUnits(aliquota));
      m100.setValor("VL_CRED", apurado);
      m100.setValor("VL_AJUS_ACRES", Money());
      m100.setValor("VL_AJUS_REDUC", reducao);
      m100.setValor(m100.leiaute().campos[9].nome, Money());
      m100.setValor("VL_CRED_DISP", valor);
      m100.setTexto("IND_DESC_CRED", desconto == valor ? "0" : "1");
      m100.setValor("VL_CRED_DESC", desconto);
      m100.setValor("SLD_CRED", valor - desconto);
      const std::string sufixo = std::string(tributo->base).substr(6);  // PIS, COFINS
      for (const ParcelaDoCredito& parcela : credito.parcelas) {
        Registro& base = (sped_.Bloco_M.*tributo->baseDoCredito)();
        base.setTexto("NAT_BC_CRED", parcela.natureza);
        base.setInteiro(tributo->cst, parcela.cst);
        base.setValor("VL_BC_" + sufixo + "_TOT", parcela.total);
        if (incidencia == "3") base.setValor("VL_BC_" + sufixo + "_CUM", parcela.cumulativa);
        base.setValor("VL_BC_" + sufixo + "_NC", parcela.naoCumulativa);
        base.setValor(tributo->base, parcela.parcela);
      }
      if (ajustes != reducoes.end())
        for (const ParteDoEstorno& parte : ajustes->second)
          poeAjuste((sped_.Bloco_M.*tributo->ajuste)(), 0, parte);
    }

    consolidacao.setValor("VL_TOT_CONT_NC_PER", naoCumulativaDoPeriodo);
    consolidacao.setValor("VL_TOT_CRED_DESC", descontado);
    for (const char* deducao :
         {"VL_TOT_CRED_DESC_ANT", "VL_RET_NC", "VL_OUT_DED_NC", "VL_RET_CUM", "VL_OUT_DED_CUM"}) {
      consolidacao.setValor(deducao, Money());
    }
    consolidacao.setValor("VL_TOT_CONT_NC_DEV", naoCumulativaDoPeriodo - descontado);
    consolidacao.setValor("VL_CONT_NC_REC", naoCumulativaDoPeriodo - descontado);
    consolidacao.setValor("VL_TOT_CONT_CUM_PER", cumulativaDoPeriodo);
    consolidacao.setValor("VL_CONT_CUM_REC", cumulativaDoPeriodo);
    consolidacao.setValor("VL_TOT_CONT_REC",
                          naoCumulativaDoPeriodo - descontado + cumulativaDoPeriodo);

    for (const auto& [cst, porNatureza] : semContribuicao) {
      Money total;
      for (const auto& parcela : porNatureza)
        total += parcela.second;
      Registro& sem = (sped_.Bloco_M.*tributo->semContribuicao)();
      sem.setTexto(tributo->cst, cst);
      sem.setValor("VL_TOT_REC", total);
      for (const auto& [codigo, valor] : porNatureza) {
        Registro& natureza = (sped_.Bloco_M.*tributo->natureza)();
        natureza.setTexto("NAT_REC", codigo);
        natureza.setValor("VL_REC", valor);
      }
    }
  }

  // Apportioned by revenue under the proportional method: the revenue it was apportioned by.
  if (rateio && !regimes.empty() && regimes[0]->valor("IND_APRO_CRED") == "2") {
    Registro& r0111 = sped_.Bloco_0.Registro0111New();
    r0111.setValor("REC_BRU_NCUM_TRIB_MI", receita.naoCumulativa[0]);
    r0111.setValor("REC_BRU_NCUM_NT_MI", receita.naoCumulativa[1]);
    r0111.setValor("REC_BRU_NCUM_EXP", receita.naoCumulativa[2]);
    r0111.setValor("REC_BRU_CUM", receita.cumulativa);
    r0111.setValor("REC_BRU_TOTAL", receita.total());
  }
}

}  // namespace fiscalfiles
