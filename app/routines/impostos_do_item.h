#pragma once
// The taxes of an order item, one rule for the item's row, its note, the order screen's correction
// and `emissor-pedido impostos`: ICMS by situation with its substitution (ST), the poverty fund
// (FCP), the interstate share to a consumer (DIFAL), the Simples Nacional credit, IPI, PIS and
// COFINS, from the item's values, the product, its per-state row, the company and the customer.
// It decides, by the operation, which of them apply: the Zona Franca de Manaus and the free trade
// areas exempt the IPI and zero PIS and COFINS; a final consumer's sale bears no ST; the sale CFOP
// follows the buyer. What it gives is what the item stores and what the note carries. A note's
// amounts are rounded to the cent, halves up (an exact half goes away from zero), every base
// before its rate is applied; a coupon's are cut at two decimals, as its fiscal printer computes
// them.

#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "app/data/client_dataset.h"
#include "app/data/database.h"
#include "app/routines/pis_cofins_do_item.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/base/numbers/rateio.h"
#include "fiscal/base/time/date_time.h"

namespace app {

// An amount an order item keeps as a decimal text ("7.2000"): the text of `valor`, empty when zero
// so that it adds nothing to the item's record digest; and the amount of such a text, zero when
// it is empty or is no number.
QString textoDoValor(fiscal::Money valor);
fiscal::Money valorDoTexto(const QString& texto);

// Whether an order of type `tipoPedido` (its classification's) and fiscal model `modelo` is an
// NF-e sale, whose items take their per-state rows and whose total is its note's.
bool vendaPorNFe(int tipoPedido, const QString& modelo);

// Quantity times unit price, both of four decimals, rounded to cents from the exact product: the
// item's gross value (the note's vProd).
fiscal::Money valorDosProdutos(fiscal::Money quantidade, fiscal::Money preco);

// The operation the item is sold in.
struct OperacaoDoItem {
  int crt = 3;                 // the note's CRT: 1 Simples Nacional, 2 over its sub-limit, 3 normal
  bool notaFiscal = true;      // an NF-e sale; otherwise (a coupon) the product's own rates
  bool interestadual = false;  // the customer in another state than the company
  bool exterior = false;       // the customer abroad (its state EX)
  bool consumidorFinal = false;  // sold to a final consumer (the note's indFinal 1)
  bool naoContribuinte = false;  // the customer pays no ICMS (indIEDest 9)
  int ano = 2019;                // the note's year, for the destination's share of the difference
  // The company's incidence of PIS and COFINS, which a customer's return reverses its sale by.
  IncidenciaPisCofins incidenciaPisCofins = IncidenciaPisCofins::naoCumulativa;
  bool suframa = false;  // the buyer has its SUFRAMA registration (the note's dest/ISUF)
  // The item's situation and CFOP are the operator's own ("Alterar CFOP", a return's entry
  // CFOP): the rule keeps them as they are, ST included.
  bool codigosDoOperador = false;
};

// What the product and its per-state row register (rates in percent).
struct CadastroFiscalDoItem {
  QString cst;           // two digits, or three: the goods' origin and the situation
  QString csosn;         // the Simples Nacional situation
  QString cstDoProduto;  // the product's own situation, whose first digit is the origin too
  double aliquota = 0;   // own ICMS (the interstate rate in a sale to another state)
  double reducaoBase = 0;
  double aliquotaSt = 0;  // the destination's internal rate; 0: not registered
  double reducaoBaseSt = 0;
  double mva = 0;
  double fcp = 0;                     // the destination state's poverty fund
  bool fcpEmbutido = false;           // charged inside the ICMS rate rather than apart
  double diferimento = 0;             // situation 51
  double aliquotaInternaDestino = 0;  // the destination's rate table (PROD_IMP_DIFAL); 0 none
  double aliquotaIpi = 0;
  QString cstIpi;                // empty: 50 (taxed exit) when IPI is charged
  double aliquotaCreditoSn = 0;  // the company's Simples Nacional credit rate of the month
  QString cstPis, cstCofins;
  double aliquotaPis = 0, aliquotaCofins = 0;
  QString cfop;
  // The per-state row's state, its adjusted margin for a sale from another state (0: worked out
  // from `mva` and the two rates), the reason of the ICMS desoneration (motDesICMS; empty for
  // none) and the state's benefit code (cBenef).
  QString ufDestino;
  double mvaAjustada = 0;
  QString motivoDesoneracao;
  QString beneficio;
};

// The item's values: its gross value and what it carries of discounts and charges (its own and
// its shares of the order's).
struct ValoresDoItem {
  fiscal::Money produtos;  // vProd
  fiscal::Money desconto;  // vDesc
  fiscal::Money outros;    // vOutro
  fiscal::Money frete;     // vFrete
  fiscal::Money seguro;    // vSeg
  // A coupon's item value as the coupon prints it: quantity times price less its discount plus
  // its surcharge, not rounded to cents.
  fiscal::Money totalDoCupom;
};

// The values order item `item` stores for its taxes (QUANTIDADE, VALOR, DESCONTO, DESCONTO_TOTAL,
// ACRESCIMO and its shares RATEIO_DESCONTO, RATEIO_OUTROS, RATEIO_FRETE, RATEIO_SEGURO): its
// gross value and what it carries of discounts and charges, its own and its shares of the order's
// as they were last shared.
ValoresDoItem valoresDoItem(ClientDataSet& item);

// The ICMS base of an item before any reduction: in a coupon the item's value as it prints it; in
// an NF-e the goods net of their discount with the charges the buyer pays on them (LC 87/1996
// art. 13 §1 II) and, in a sale to a final consumer, the item's IPI `valorIpi` (CF art. 155 §2
// XI).
fiscal::Money baseSemReducao(const OperacaoDoItem& operacao, const ValoresDoItem& valores,
                             fiscal::Money valorIpi);

// What an item stores of its own ICMS: its situation codes, the reduction of its base (percent),
// its reduced base and its IPI.
struct IcmsGuardadoDoItem {
  QString cst, csosn;
  double reducaoBase = 0;
  fiscal::Money baseIcms, valorIpi;
};

// The part of the ICMS base that the reduction of an item left untaxed, to the cent as
// calculaImpostosDoItem reduced it: its base before the reduction (baseSemReducao) less the
// reduced base it stores, for an item whose situation reduces the base of its own ICMS (20, 51,
// 70 and 90; 900 in the Simples Nacional) and which has a reduction and an own base; zero for any
// other.
fiscal::Money baseReduzidaDoItem(const OperacaoDoItem& operacao, const ValoresDoItem& valores,
                                 const IcmsGuardadoDoItem& guardado);

struct ImpostosDoItem {
  int origem = 0;
  QString situacao;  // the two digits of the CST (or the CSOSN of a Simples Nacional note)
  // Own ICMS.
  fiscal::Money baseIcms, valorIcms;
  double aliquotaIcms = 0, reducaoBase = 0;
  double diferimento = 0;
  fiscal::Money icmsOperacao, icmsDiferido;  // situation 51
  // The poverty fund charged apart from the rate on the sale (pFCP, vBCFCP, vFCP); with it
  // embedded, its value inside the ICMS, as the item always kept it, and no base.
  double fcp = 0;
  fiscal::Money baseFcp, valorFcp;
  // Situation 51: the part of the fund apart deferred with the tax (at its percentage), and the
  // rest, owed now.
  fiscal::Money valorFcpDiferido, valorFcpEfetivo;
  // Substitution.
  bool st = false;
  double mva = 0, reducaoBaseSt = 0, aliquotaSt = 0;
  fiscal::Money baseSt, valorSt;
  double fcpSt = 0;
  fiscal::Money baseFcpSt, valorFcpSt;
  // Simples Nacional credit (CSOSN 101, 201).
  double aliquotaCreditoSn = 0;
  fiscal::Money creditoSn;
  // IPI.
  QString cstIpi;
  double aliquotaIpi = 0;
  fiscal::Money baseIpi, valorIpi;
  // The difference of rates of an interstate sale to a consumer who pays no ICMS.
  bool partilha = false;
  double aliquotaInterna = 0, diferencial = 0, percentualDestino = 0;
  fiscal::Money baseDestino, valorFcpDestino, valorDestino, valorRemetente;
  PisCofinsDoItem pisCofins;
  // The ICMS the operation would bear and the desoneration gives up (vICMSDeson), its reason,
  // whether it comes off the price (indDeduzDeson), and the benefit code.
  fiscal::Money icmsDesonerado;
  QString motivoDesoneracao;
  bool deduzDesoneracao = false;
  QString beneficio;
  // The codes the item carries: the registered ones, or those the operation gives them (a final
  // consumer's sale without ST, the CFOP by the buyer). `cst` keeps the origin's digit when the
  // registered one had it.
  QString cst, csosn, cfop;
  // The legal framework code (cEnq) of an IPI exempt exit (kCstIpiIsento); empty otherwise.
  QString enquadramentoIpi;
};

// The taxes of one item, or the sentence that refuses it (a rate the sale needs and no register
// gives: the ST rate of a sale to another state without the destination's rate). Coupons keep
// the product's own rates as they always did: ICMS for 00, 10 and 20, ST for 10, 60 and 70.
// `aviso`: why the item's situation or CFOP differ from the registered ones, for the order screen.
struct ResultadoImpostosDoItem {
  ImpostosDoItem impostos;
  std::optional<QString> recusa;
  std::optional<QString> aviso;
};
ResultadoImpostosDoItem calculaImpostosDoItem(const OperacaoDoItem& operacao,
                                              const CadastroFiscalDoItem& cadastro,
                                              const ValoresDoItem& valores);

// An item the order's charges are shared over: its id, quantity, unit price and its share of the
// order's discount it already carries (DESCONTO_TOTAL).
struct ItemDoRateio {
  int id = 0;
  fiscal::Money quantidade, preco, descontoJaRateado;
};

// The order's discount, other charges, freight and insurance shared over `itens` as the note
// shares them: by their gross values, in the order of their ids, in whole cents (the discount
// less what the items already carry; `encargos.descontoJaRateado` is summed from the items).
// Keyed by the item's id.
std::map<int, fiscal::ParteDoItem> RateioDosEncargos(fiscal::EncargosDoPedido encargos,
                                                     std::vector<ItemDoRateio> itens);

// The sentence that refuses the NF-e (model 55) of order `pedido` of company `empresa` before it
// takes a number, or nothing: items whose taxes were computed without the order's current discount,
// charges, freight or insurance; a Simples Nacional sale granting the buyer's credit (CSOSN 101,
// 201) without the company's credit rate of the month; an interstate sale to a consumer under a
// company setting that asks for a share of the difference other than the law's. Each names what
// to do in the program. `encargosDaVenda`: the note is a customer's return, whose lines carry the
// sold note's discount and charges in the proportion returned (the builder writes them), not
// shares of the order's: those are not compared.
std::optional<QString> recusaDosImpostosDaNota(const Database& database, int empresa, int pedido,
                                               fiscal::DateTime agora, bool encargosDaVenda);

// The margin of the ST of an item, in percent: the registered one inside the state; in a sale to
// another state whose internal rate `aliquotaDestino` is above the interstate rate, the row's
// adjusted margin when it gives one, else [(1 + MVA) x (1 - interstate) / (1 - internal)] - 1
// (Convênio ICMS 142/2018, cláusula quinta), to two decimals of percent as the states' tables
// give it.
double margemDaSt(const OperacaoDoItem& operacao, const CadastroFiscalDoItem& cadastro,
                  double aliquotaDestino);

// Whether a desoneration of reason `motivo` comes off the price the buyer pays (indDeduzDeson
// 1): the Zona Franca de Manaus and the free trade areas (6, 7; Conv. ICMS 65/88 and 36/97) and
// the sale to a public body (8; Conv. ICMS 26/03) take the ICMS given up off the price.
bool desoneracaoDeduzDoPreco(const QString& motivo);

// What refuses a per-state row's reason of desoneration `motivo` and benefit code `beneficio`:
// a reason outside the layout's table (1, 3 to 12, 16, 90), a code of other than 8 or 10
// characters. Nothing when both are right or empty.
std::optional<QString> recusaDesoneracaoDaLinha(const QString& motivo, const QString& beneficio);

// The buyer's state registration, as the note's indIEDest gives it: a taxpayer (1), a taxpayer
// exempt from registration (2), or one who pays no ICMS (9).
enum class InscricaoDoDestinatario { contribuinte = 1, isento = 2, naoContribuinte = 9 };

// The registration of the customer of CNPJ or CPF `cnpjCpf`, registration text `inscricao` and
// state `uf`: "ISENTO" is a company exempt from registration, and a person without one; a
// registration with digits makes a taxpayer, whatever the document (a rural producer has a CPF and
// a registration), but with a CPF only a registration valid in the customer's state: the same
// field keeps a person's identity card (RG); no registration, no taxpayer.
InscricaoDoDestinatario inscricaoDoDestinatario(const QString& cnpjCpf, const QString& inscricao,
                                                const QString& uf);

// Whether an order is sold to a final consumer (the note's indFinal 1): always for a buyer who
// pays no ICMS; otherwise the order's choice `escolha` ("S" or "N", copied from the customer's
// register and changed for one order), and without a choice by the registration: a taxpayer buys
// to resell or to make goods, an exempt one is a consumer. A taxpayer buying for its own use or
// assets is one ("S").
bool consumidorFinal(const QString& escolha, InscricaoDoDestinatario inscricao);

// How the IPI goes with an item: charged; the immune exit of an export (CFOP 7xxx or a customer
// abroad: CF art. 153 §3 III, RIPI art. 18 II), whose situation is kCstIpiImune; or none at all
// from a company of the Simples Nacional (CRT 1 and 2), which pays it inside the single monthly
// payment and transfers none (LC 123/2006 arts. 13 and 23). A coupon's is the product's.
// A sale to the Zona Franca de Manaus or a free trade area (vendaAZonaFranca) is exempt
// (isento).
enum class IpiDaOperacao { cobrado, imune, isento, nenhum };
IpiDaOperacao ipiDaOperacao(const OperacaoDoItem& operacao, const QString& cfop,
                            const QString& uf = {});

// Whether an NF-e item of CFOP `cfop` to state `uf` is a sale to the Zona Franca de Manaus or a
// free trade area: CFOP x109 or x110 to a buyer with its SUFRAMA registration in AM, AC, AP, RO
// or RR. Such goods bear no IPI (Decreto-Lei 288/1967 art. 4; RIPI, Decreto 7.212/2010, arts. 81
// III, 107, 110, 113, 117 and 120) and their PIS and COFINS are at rate zero (Lei 10.996/2004
// art. 2: situation 06).
bool vendaAZonaFranca(const OperacaoDoItem& operacao, const QString& cfop, const QString& uf);

// The IPI situation of an exempt exit (52) and the legal framework code (cEnq) of the exemption
// of a sale to the Zona Franca or a free trade area of state `uf`: 336 the Zona Franca de Manaus
// (RIPI art. 81 III), 342 Guajará-Mirim (RO, art. 110), 343 Boa Vista and Bonfim (RR, art. 113),
// 344 Macapá and Santana (AP, art. 117), 345 Brasiléia and Cruzeiro do Sul (AC, art. 120).
inline const QString kCstIpiIsento = QStringLiteral("52");
QString enquadramentoIpiDaZonaFranca(const QString& uf);

// Whether the ST registered for an item is left out of its sale: ST is retained for the
// operations that follow a sale (LC 87/1996 arts. 6 and 8), and a sale to its final consumer has
// none, inside the state or to a non-taxpayer of another state. A taxpayer of another state
// buying for its own use stays as registered: its state's law may ask the seller the ST of the
// rates' difference. An NF-e only; never for the operator's own codes.
bool vendaSemStAoConsumidor(const OperacaoDoItem& operacao);

// The two digits of the situation an item of registered situation `situacao` (two digits of a
// CST, or a CSOSN) takes in a sale without ST: 10 gives 00, or 20 when the row reduces the base
// (`reducaoBase` above zero); 70 gives 20, or 00 without a reduction; 30 gives 40; CSOSN 201,
// 202 and 203 give 101, 102 and 103. Any other is kept.
QString situacaoSemSt(const QString& situacao, double reducaoBase);

// The sale CFOP by the buyer, the one rule every item's CFOP is decided by: the sales the CFOP
// table tells apart by the buyer and the ST follow them, each kept in its own family (the
// establishment's production: x101, 6107, x401; goods bought for resale: x102, 6108, x403):
// to a non-taxpayer of another state (`naoContribuinteDeOutroEstado`, indIEDest 9) 6107 or 6108;
// with ST retained as substitute (`st`) x401 or x403; otherwise x101 or x102. Any other CFOP is
// kept.
QString cfopPeloComprador(const QString& cfop, bool naoContribuinteDeOutroEstado, bool st);

// The IPI situation of an exit that is immune (54, "saída imune"), the one an export takes: the
// Constitution puts the goods sent abroad out of the tax's reach, which is neither an exemption
// (52) nor an exit outside the tax's field (53). Its legal framework code (cEnq) is 002, "products
// sent abroad".
inline const QString kCstIpiImune = QStringLiteral("54");
inline const QString kEnquadramentoIpiExportacao = QStringLiteral("002");

// The part of `valor` (a situation 51's tax or fund of the operation) deferred at `diferimento`
// percent, to the cent as a note's amounts are.
fiscal::Money parteDiferida(fiscal::Money valor, double diferimento);

// The destination's share of the difference of rates of an interstate sale to a consumer, in
// percent, for a note of `ano` (EC 87/2015, ADCT art. 99): 100 from 2019 on.
double partilhaDoDestino(int ano);

// The origin of the goods by the first digit of a three-digit situation (0 to 8), or nothing.
std::optional<int> origemDaSituacao(const QString& cst);

}  // namespace app
