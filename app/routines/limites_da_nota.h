#pragma once
// The largest values the NF-e's fields hold, and the one check every value an order takes passes
// before anything of it is kept: the order's values ("Valores": discount, surcharge, other
// charges, freight, insurance), its items' quantity, unit price and discount, and the totals
// summed from them. The stored columns are NUMERIC(18,4) (up to 922337203685477.5807): the
// note's fields are the smaller limit.

#include <QString>

#include <optional>

namespace app {

struct LimiteDaNota {
  const char* campo;  // the field as the screen names it: "Frete"
  double maximo;
  int casas;                         // the decimals the field carries
  const char* documento = "a NF-e";  // the document whose field it is, as the messages name it
};

// 13 integer digits and 2 decimals: the note's totals, discount, freight, insurance, other
// charges and an item's total (vNF, vDesc, vFrete, vSeg, vOutro, vProd).
inline constexpr double kMaximoValorDaNota = 9999999999999.99;
// 11 integer digits: an item's quantity and unit price (qCom, vUnCom), kept with the columns'
// four decimals.
inline constexpr double kMaximoValorUnitario = 99999999999.9999;

inline constexpr LimiteDaNota kLimiteQuantidade{"Quantidade", kMaximoValorUnitario, 4};
inline constexpr LimiteDaNota kLimiteValorUnitario{"Valor Unitário", kMaximoValorUnitario, 4};
// An amount off each unit of an item: the unit price's limit.
inline constexpr LimiteDaNota kLimiteDescontoUnitario{"Desc(R$)", kMaximoValorUnitario, 4};
inline constexpr LimiteDaNota kLimiteDescontoDoItem{"Desconto do item", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteTotalDoItem{"Valor Total", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteDescontoPedido{"Desconto", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteAcrescimo{"Acréscimo", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteOutrasDespesas{"Outras Despesas", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteFrete{"Frete", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteSeguro{"Seguro", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteTotalPedido{"Total Pedido", kMaximoValorDaNota, 2};

// The transport's retained ICMS (retTransp): the service's value, the retention's base and its
// amount (vServ, vBCRet, vICMSRet) and its rate (pICMSRet, up to four decimals).
inline constexpr LimiteDaNota kLimiteServicoDoTransporte{"Valor do Serviço", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteBaseDaRetencao{"Base da Retenção", kMaximoValorDaNota, 2};
inline constexpr LimiteDaNota kLimiteAliquotaDaRetencao{"Alíquota da Retenção (%)", 999.9999, 4};
inline constexpr LimiteDaNota kLimiteIcmsRetido{"ICMS Retido", kMaximoValorDaNota, 2};

// A product's purchase and sale prices, which an order's item takes as its unit price (vUnCom,
// kept with the columns' four decimals), and its stock, kept as the item's quantity.
inline constexpr LimiteDaNota kLimitePrecoDeCompra{"R$Compra", kMaximoValorUnitario, 4,
                                                   "o cadastro do produto"};
inline constexpr LimiteDaNota kLimitePrecoDeVenda{"R$Venda", kMaximoValorUnitario, 4,
                                                  "o cadastro do produto"};
inline constexpr LimiteDaNota kLimiteEstoqueDoProduto{"Estoque Atual", kMaximoValorUnitario, 4,
                                                      "o cadastro do produto"};

// A fuel station's records: a nozzle's totaliser (ENCERRANTE: 12 digits and 3 decimals, as the
// note's vEncIni and vEncFin), the litres of a fuelling and a tank's stock (3 decimals, within the
// item's quantity), and the price per litre, whose decimals are the shop's setting (DECIMAIS).
inline constexpr LimiteDaNota kLimiteEncerrante{"Encerrante", 999999999999.999, 3,
                                                "o registro do posto"};
inline constexpr LimiteDaNota kLimiteLitros{"Litros", 99999999999.999, 3, "o registro do posto"};
inline constexpr LimiteDaNota kLimiteEstoqueDoTanque{"Estoque físico", 99999999999.999, 3,
                                                     "o registro do posto"};
inline constexpr LimiteDaNota LimiteDoPrecoPorLitro(int casas) {
  return {"Preço", kMaximoValorUnitario, casas, "o registro do posto"};
}

// A cash withdrawal or supply on the fiscal printer (and the supply that opens its day): the
// amount fields of the PAF-ECF file, 12 digits and 2 decimals.
inline constexpr LimiteDaNota kLimiteValorDoCaixa{"Valor", 9999999999.99, 2, "o ECF"};

// The day's total of a payment method in the PAF-ECF register A2: 12 digits, 2 of them decimals.
inline constexpr LimiteDaNota kLimiteRegistroA2{"Valor do registro A2", 9999999999.99, 2,
                                                "o arquivo do PAF-ECF"};

// The order's own values, by their columns in PEDIDO.
struct ValorDoPedido {
  const char* coluna;
  LimiteDaNota limite;
};
inline constexpr ValorDoPedido kValoresDoPedido[] = {{"DESCONTO", kLimiteDescontoPedido},
                                                     {"ACRESCIMO", kLimiteAcrescimo},
                                                     {"OUTRAS_DESPESAS", kLimiteOutrasDespesas},
                                                     {"VALOR_FRETE", kLimiteFrete},
                                                     {"VALOR_SEGURO", kLimiteSeguro}};

// Why `valor`, typed for `limite.campo`, cannot be kept: no finite number or above the largest the
// field holds, below zero, or with more decimals than the field carries (a fraction of a cent for
// a field of two). The text names the field and its limit; nullopt when the value fits.
std::optional<QString> RecusaDoValor(double valor, const LimiteDaNota& limite);

// A number as it is typed in a box or on the command line, in the program's fixed format: ","
// the decimal point and "." between groups of three digits ("1.000,50", "1.000.000"); "." is
// the decimal point only where it can be nothing else ("12.5", "0.125", "3.25", "1040.123").
struct NumeroDigitado {
  double valor = 0;
  int casas = 0;     // the decimals typed, trailing zeros left out ("1,50" has 1)
  QString digitado;  // the text as typed, trimmed, for the messages
};

// `texto` read as such a number; nullopt for anything else: letters or an exponent ("1e300"), a
// misplaced separator, and "1.000" alone, which could be a thousand or one and is never read as
// either (then `ambiguo`, when given, gets the sentence that says how to write it; it is left
// empty for a text that is no number, which the caller refuses naming its field).
std::optional<NumeroDigitado> LeNumeroDigitado(const QString& texto, QString* ambiguo = nullptr);

// RecusaDoValor for a number typed: its decimals counted on the text, so that a value the
// reading would round ("1,999999999999999999" to 2) is refused, not rounded.
std::optional<QString> RecusaDoNumeroDigitado(const NumeroDigitado& numero,
                                              const LimiteDaNota& limite);
// Its decimals alone (a field whose range its caller checks with messages of its own).
std::optional<QString> RecusaDasCasasDigitadas(const NumeroDigitado& numero,
                                               const LimiteDaNota& limite);

// `texto` typed for the field `limite` read (LeNumeroDigitado) and bounded
// (RecusaDoNumeroDigitado): its value, or nullopt with the sentence that refuses it in `recusa`
// (how to write a number that reads two ways, the field's bound, or that the text is no number).
std::optional<double> LeValorDigitado(const QString& texto, const LimiteDaNota& limite,
                                      QString& recusa);

// The same for a value the program sums from others (an item's or an order's total): only its
// range is checked, its decimals being the sum's.
std::optional<QString> RecusaDoTotal(double valor, const LimiteDaNota& limite);

}  // namespace app
