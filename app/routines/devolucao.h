#pragma once
// What sold notes still admit back: for each product they sold, the quantity sold, what the
// returns that stand already brought back, and the rest a new return may bring. The note's
// generation checks a return against it, and the order entry offers it when a return is typed.

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/database.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/nfe/nfe.h"

namespace app {

// The note of access key `chave` (44 digits) as stored in NFE_XML; none when it is not stored.
// A stored text the reader cannot take throws the reader's exception.
std::unique_ptr<fiscal::TNFe> NotaGuardada(const Database& db, const std::string& chave);

// Why the note of key `chave` (44 digits) cannot be the sold note of a customer's return issued by
// company `idEmpresa`, naming the key and the way forward; none when it can: a note stored here,
// of the company's own CNPJ (ENTRADA_DE_TERCEIROS), of an order of the company authorised
// (NFE_AUTORIZADA) and not cancelled (NotaDoPedidoNaoCancelada), an exit.
std::optional<QString> RecusaDaNotaVendida(const Database& db, int idEmpresa,
                                           const std::string& chave);

// A condition of a query over the order of alias `pedido`: its note was not cancelled, neither
// the order marked so, nor its status (NFE_CANCELADA), nor a cancellation event registered for
// its key (NFE_EVENTO by UK_NFE_EVENTO).
QString NotaDoPedidoNaoCancelada(const QString& pedido);

// A condition of a query over the order of alias `pedido`: its note stands — made (a key), not
// cancelled (NotaDoPedidoNaoCancelada) and not refused by the authority: waiting for its answer
// (no status yet) or authorised (NFE_AUTORIZADA). Only a return that stands brought goods back.
QString NotaDoPedidoDePe(const QString& pedido);

// Why the note of key `chave` cannot be cancelled: a return that stands refers to it
// (PEDIDO_NFE_REFERENCIADA), so its goods circulated; the text names the return's order, note and
// key and the way forward. None when no return of it stands.
std::optional<QString> DevolucaoQueImpedeOCancelamento(const Database& db, const QString& chave);

// Locks, for the caller's transaction, the order of the company's note of key `chave` (by
// IX_PEDIDO_CHAVE_NFE, "with lock"), so that its cancellation and a return of it are decided one
// after the other: the one that locks it first goes on, the other is refused with the text given
// (another terminal is cancelling or returning the sale). None when locked, or when no order here
// holds the key.
std::optional<QString> TravaOPedidoDaNota(const Database& db, const QString& chave);

// Locks the note's order for the caller's transaction (TravaOPedidoDaNota); then why the note of
// key `chave` cannot be cancelled now (DevolucaoQueImpedeOCancelamento). None when it can: what
// the caller writes before its commit (the cancellation's journal row) stops a return of it.
std::optional<QString> TravaOCancelamento(const Database& db, const QString& chave);

// Locks the sold note's order (TravaOPedidoDaNota); then why that note cannot be brought back now:
// it is cancelled, or its cancellation was sent to the authority and awaits the answer
// (NFE_EVENTO_ENVIO). None when it can, or when the key is no note of an order here (a purchase's).
std::optional<QString> TravaAVendaDevolvida(const Database& db, const QString& chave);

// What sold lines charged: goods (qCom x vUnCom), discount, freight, insurance, other charges.
struct ValoresDaVenda {
  fiscal::Money produtos;
  fiscal::Money desconto;
  fiscal::Money frete;
  fiscal::Money seguro;
  fiscal::Money outros;
};

// One product of the sold notes, with the description, unit, unit price and CFOP of its first
// line, and what all its lines sold and charged.
struct SaldoDevolvivel {
  std::string produto;  // cProd: the product's code in this database
  std::string descricao;
  std::string unidade;
  fiscal::Money valorUnitario;
  fiscal::Money vendido;
  fiscal::Money devolvidoAntes;
  std::string cfop;        // the sale's CFOP, of its first line
  ValoresDaVenda valores;  // the sums of its lines
  // What is left to bring back: sold less returned before, never below zero.
  fiscal::Money resta() const;
};

// `valor` times `parte` over `todo`, exactly, rounded to cents (halves away from zero); zero when
// `todo` is.
fiscal::Money Proporcional(fiscal::Money valor, fiscal::Money parte, fiscal::Money todo);

// What `quantidade` of the product brings back: its goods at the sold unit price, and the sold
// discount, freight, insurance and other charges of the product in the proportion returned
// (returned / sold), so that the return's items, bases and total are the sale's. The charges are
// the share of the quantity returned up to this line (the returns before, `antesNestaDevolucao`
// of this return's own lines before it, and `quantidade`) less the share of what came before it:
// the returns of a sale never give back more than it charged, and the last takes the rest.
ValoresDaVenda ValoresDevolvidos(const SaldoDevolvivel& saldo, fiscal::Money quantidade,
                                 fiscal::Money antesNestaDevolucao = fiscal::Money());

// The sold line `vendido`'s ICMS groups (own, ST, FCP, the destination's share) and IPI in the
// proportion of `det`'s quantity returned, as a customer's return's line carries them back: the
// IPI as the returned IPI (pDevol, vIPIDevol), the line's own IPI group empty.
void ImpostosDevolvidos(fiscal::TDetCollectionItem& det, const fiscal::TDetCollectionItem& vendido);

// A customer's return's line of quantity `prod.qCom` as its note carries it from the sale: the
// sold unit price, ValoresDevolvidos' goods, discount, freight, insurance and other charges
// (`antesNestaDevolucao` what this return's lines before it bring back of the product), and the
// return CFOP of the sold one when the table has it.
void ValoresDaVendaNaLinha(fiscal::TProd& prod, const SaldoDevolvivel& saldo,
                           fiscal::Money antesNestaDevolucao);

// What a note's line adds to the note's total (vNF): goods less discount, plus freight,
// insurance, other charges, ICMS-ST, FCP-ST, the fuels' ICMS retained by the operation, import
// duty, IPI and returned IPI, less the ICMS given up where it comes off the price
// (indDeduzDeson). The note's total is the sum over its lines.
fiscal::Money TotalDaLinha(const fiscal::TDetCollectionItem& det);

// One item of a customer's return as its order holds it (not cancelled).
struct ItemDaDevolucao {
  std::string produto;  // the product's code in this database
  fiscal::Money quantidade;
  QString cfop;
};

// The total (vNF) the note of a customer's return of order `idPedido` will carry for `itens`, in
// their order: each line as the note gives it from the sold notes the order refers to
// (PEDIDO_NFE_REFERENCIADA) stored here — ValoresDevolvidos' goods, discount and charges, and
// ImpostosDevolvidos' taxes, each line built as the note builds it (ValoresDaVendaNaLinha) and
// added by TotalDaLinha. None when the order is no such return: an item is no entry, or no stored
// sale of the company's sold its product.
std::optional<fiscal::Money> TotalDaDevolucao(const Database& db, int idPedido,
                                              const std::vector<ItemDaDevolucao>& itens);

// The products of `notas`, in the order of their first lines, with what the returns that stand
// brought back: the orders other than `pedidoDaDevolucao` referring to any of `chaves`
// (PEDIDO_NFE_REFERENCIADA), not cancelled, whose note was made and is not cancelled. Each
// quantity sums the lines of all notes and orders.
std::vector<SaldoDevolvivel> SaldosDevolviveis(const Database& db,
                                               const std::vector<std::string>& chaves,
                                               const std::vector<const fiscal::TNFe*>& notas,
                                               int pedidoDaDevolucao);

// Whether an operation with a customer of state `ufCliente` is between states: given, not the
// company's `ufEmpresa` and not abroad ("EX").
bool OperacaoInterestadual(const QString& ufCliente, const QString& ufEmpresa);

// The CFOP a customer's return comes in under, from the CFOP of the sale it brings back: a sale of
// own production, of goods bought from third parties, to the free-trade zone, under ST as the
// substitute or with the ST retained before, inside the state (5), to another (6) or abroad (7).
// None for a sale CFOP the table does not hold.
std::optional<std::string> CfopDaDevolucaoDeVenda(std::string_view cfopVendido);
// Whether `cfop` is an exit CFOP of a sale that a customer's return brings back (a key of the
// table above): such a CFOP on an item of a return is the sale's, not the return's.
bool CfopDeVenda(std::string_view cfop);
// Whether a return's item of CFOP `cfopDoItem` may bring back a line sold under `cfopVendido`: a
// sale the table holds takes the table's code; another sale (a CFOP the table does not hold) the
// entry CFOP the operator gave the item, other than a code the table gives to the return of
// another kind of sale.
bool CfopDoItemDevolvido(std::string_view cfopVendido, const QString& cfopDoItem);
// The refusal of a sold item whose CFOP has no return CFOP in the table.
QString RecusaDoCfopVendido(const std::string& produto, const std::string& descricao,
                            const std::string& cfop);

// The exit CFOP of a return to the supplier, from the entry CFOP the purchase was booked under,
// as the CFOP table pairs them: x201 takes back x101 (bought to be processed), x202 x102 (bought
// to resell), x410 and x411 the ST purchases x401 and x403, x553 the fixed assets' x551; inside
// the state 5, from another 6, from abroad 7 (3101 -> 7201). None for another CFOP.
std::optional<std::string> CfopDaDevolucaoDeCompra(std::string_view cfopDaCompra);

// What the lines of a purchase charged and taxed (COMPRAS_ITENS).
struct ValoresDaCompra {
  fiscal::Money produtos;
  fiscal::Money desconto;
  fiscal::Money acrescimo;
  fiscal::Money baseIcms;
  fiscal::Money icms;
  fiscal::Money baseSt;
  fiscal::Money st;
  fiscal::Money baseIpi;
  fiscal::Money ipi;
};

// One product of a stored purchase: its first line's description, unit, unit price, CFOP and
// rates, what all its lines bought and charged, and what the returns to the supplier that stand
// took back before.
struct SaldoDaCompra {
  std::string produto;  // the product's code in this database
  std::string descricao;
  std::string unidade;
  std::string cfop;  // the purchase's entry CFOP
  fiscal::Money valorUnitario;
  fiscal::Money aliquotaIcms;
  fiscal::Money aliquotaIpi;
  fiscal::Money comprado;
  fiscal::Money devolvidoAntes;
  ValoresDaCompra valores;
  // What may still go back: bought less returned before, never below zero.
  fiscal::Money resta() const;
};

// Why the key `chave` (44 digits) cannot be the purchase a return to a supplier of company
// `idEmpresa` takes its items from, naming the key and the way forward: it must be a purchase of
// the company stored here (COMPRAS by its key), not cancelled, with its items. None when it can.
std::optional<QString> RecusaDaCompra(const Database& db, int idEmpresa, const std::string& chave);

// Whether the key `chave` is a purchase of company `idEmpresa` stored here (COMPRAS by its key),
// cancelled or not: a return that refers to it answers to RecusaDaCompra.
bool CompraGuardada(const Database& db, int idEmpresa, const std::string& chave);

// The products of the purchase of key `chave` of company `idEmpresa` (RecusaDaCompra took it), in
// the order of their first lines, with what the returns that stand (orders other than
// `pedidoDaDevolucao` referring to the key, SaldosDevolviveis' rule) took back.
std::vector<SaldoDaCompra> SaldosDaCompra(const Database& db, int idEmpresa,
                                          const std::string& chave, int pedidoDaDevolucao);

// What `quantidade` of the product takes back to the supplier: its goods at the purchase's unit
// price, and the purchase's discount, charges, ICMS, ST and IPI with their bases in the proportion
// returned (ValoresDevolvidos' rule: the returns of a purchase never give back more than it had,
// and the last takes the rest). `antesNestaDevolucao` is what this return's own lines before it
// take back.
ValoresDaCompra ValoresDaCompraDevolvidos(const SaldoDaCompra& saldo, fiscal::Money quantidade,
                                          fiscal::Money antesNestaDevolucao = fiscal::Money());

// What the note of a return to the supplier of order `idPedido` of company `idEmpresa` charges
// for each of `itens` beyond its goods and the order's own charges, from the purchases stored here
// that the order refers to (PEDIDO_NFE_REFERENCIADA), as the note takes them: the purchase's ST
// and IPI (the returned IPI) in the proportion returned (ValoresDaCompraDevolvidos). None when the
// order is no such return: an item is no exit, a reference is a note of this database, none is a
// stored purchase, one cannot go back (RecusaDaCompra), or a product is not in them.
struct ImpostosDaCompraNaNota {
  fiscal::Money st;
  fiscal::Money ipiDevolvido;
};
std::optional<std::vector<ImpostosDaCompraNaNota>> ImpostosDaDevolucaoDeCompra(
    const Database& db, int idEmpresa, int idPedido, const std::vector<ItemDaDevolucao>& itens);

}  // namespace app
