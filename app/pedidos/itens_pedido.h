#pragma once
// The item area of the order entry ("Pesquisa de Itens") apart from its window: the product
// looked up by its code (with its colour and size variant), unit price, discount per unit,
// price table or percentage, quantity, and the item commands (add, change, delete, cancel, CST
// and CFOP). Every item change is saved with the order's totals and approximate taxes
// recomputed from its items in one transaction.

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/pedidos/lancamento_pedido.h"
#include "app/routines/devolucao.h"

namespace app {

// What the item area shows and the operator types.
struct EntradaItem {
  QString codigo;         // the product code: only its digits count
  QString descricao;      // the product's description (editable for some products)
  QString valorUnitario;  // "Valor Unit."
  QString desconto;       // "Desc(R$)": an amount off each unit
  QString tabela;         // "Tabela/%": a price table, or a fraction off (0 to 1) or on (-1 to 0)
  QString quantidade;     // "Quantidade"
};

// The read-only colour and size lists of the products register.
class EscolhaGrade {
 public:
  virtual ~EscolhaGrade() = default;
  struct Escolha {
    int id = 0;  // 0: nothing chosen
    QString nome;
  };
  virtual Escolha escolheCor() = 0;
  virtual Escolha escolheTamanho() = 0;
};

// The prompt "Alteração do CFOP dos Produtos".
class PromptCFOP {
 public:
  virtual ~PromptCFOP() = default;
  // Shows `cst` and `cfop` for editing: true with them holding the texts confirmed, false when
  // the operator gave up (they are then left as they came).
  virtual bool pergunta(QString& cst, QString& cfop) = 0;
};

// An authorised sale of the order's customer, whose items a return may bring back.
struct NotaDoCliente {
  QString chave;  // 44 digits
  QDateTime data;
  fiscal::Money valorTotal;
  // As the pick lists it: "NF-e 000.000.057 de 20/02/2024 - R$ 171,00 - 3524 0211 ...".
  QString texto() const;
};

// The sold note a customer's return brings back, with what each of its products admits into the
// loaded order: what the note left, less what the order already brings of it.
struct NotaVendida {
  struct Item {
    SaldoDevolvivel saldo;
    fiscal::Money noPedido;  // the loaded order's items of the product, not cancelled
    fiscal::Money admite() const;
  };
  QString chave;
  std::vector<Item> itens;
  QString chaveFormatada() const;  // in groups of four digits
};

// A stored purchase of the company whose items a return to its supplier takes back.
struct CompraDevolvida {
  struct Item {
    SaldoDaCompra saldo;
    fiscal::Money noPedido;  // the loaded order's items of the product, not cancelled
    fiscal::Money admite() const;
  };
  QString chave;
  std::vector<Item> itens;
};

class ItensPedido {
 public:
  ItensPedido(LancamentoPedido& lancamento, EscolhaGrade& grade);

  EntradaItem entrada;
  // The colour and size of the next item (0: none) with their names.
  int sIDCod = 0;
  int sIDTamanho = 0;
  QString sNomeCor;
  QString sTamanho;
  double valorManual = 0;  // the unit price as last accepted

  // The colour and size state back to none (a new order, or an item done).
  void LimpaGrade();
  // The boxes emptied and the colour and size state cleared.
  void LimpaEntrada();
  // The product search chose a product with its colour and size: the code box takes it.
  void EscolhidoNaPesquisa(int idProduto, int idCor, int idTamanho, const QString& nomeCor,
                           const QString& tamanho);

  // Enter in the code: the order saved and open, the product found (or its colour and size
  // variant), the boxes filled with its description and price, discount 0 and quantity 1.
  // `pesquisa` for a code without digits.
  Desfecho LocalizaProduto();
  // Leaving the unit price: it becomes the price of the next item.
  Desfecho AceitaValorUnitario();
  // Leaving the discount: a discount other than zero needs a supervisor's release.
  Desfecho AceitaDesconto();
  // Enter in the quantity: adds an item when the code box holds a code, else changes the
  // current item.
  Desfecho Quantidade();
  Desfecho AdicionaItem();
  // The current item takes the typed quantity and discount (into DESCONTO; its unit price
  // stays).
  Desfecho AlteraItem();
  // A click on an item: its quantity and discount into the boxes.
  void SelecionaItem();
  // "Excluir Item", "Cancelar item do pedido DAV", "Alterar CFOP".
  Desfecho ExcluiItem();
  Desfecho CancelaItem();
  Desfecho AlteraCFOP(PromptCFOP& prompt);

  // "Itens da nota vendida...": the order saved, a new one too (its header as it was typed), and
  // open to its items; refused, shown, when there is no order with its customer.
  Desfecho AbreParaNotaVendida();
  // "Itens da nota de compra...": the same, for a return to the supplier.
  Desfecho AbreParaNotaDeCompra();
  // The customer's authorised sales stored here, newest first: the company's own notes, not
  // cancelled (RecusaDaNotaVendida takes each of them).
  std::vector<NotaDoCliente> NotasDoCliente();
  // The sold note of `chave` (its digits count) for the loaded order, saved and open. None after
  // a refusal, shown: a key that is none, a note not stored, not authorised, not a sale or of
  // another customer.
  std::optional<NotaVendida> LeNotaVendida(const QString& chave);
  // Adds `quantidades[i]` (a typed number; empty or zero: none) of `nota.itens[i]` as items at
  // the sold unit price, with the sold discount and other charges in the proportion returned,
  // under the return CFOP of the sold CFOP (CfopDaDevolucaoDeVenda), all with the order's totals
  // and the sold note as the order's reference in one transaction. Refused, with nothing added, for
  // a quantity above what the item admits, none chosen, or an order whose classification is not a
  // return unless the operator confirms.
  Desfecho IncluiItensDaNotaVendida(const NotaVendida& nota,
                                    const std::vector<QString>& quantidades);

  // The purchase of `chave` for the loaded order (a return to the supplier), saved and open. None
  // after a refusal, shown: a key that is none, or no stored purchase of the company
  // (RecusaDaCompra).
  std::optional<CompraDevolvida> LeCompra(const QString& chave);
  // Adds `quantidades[i]` (a typed number; empty or zero: none) of `compra.itens[i]` as items at
  // the purchase's unit price, with its discount and charges in the proportion returned, under
  // the exit CFOP of the purchase's (CfopDaDevolucaoDeCompra), all with the order's totals and
  // the purchase as the order's reference in one transaction; the note takes the purchase's ICMS,
  // ST and IPI. Refused, with nothing added, for a quantity above what the item admits, a
  // purchase CFOP without a return code, or none chosen.
  Desfecho IncluiItensDaCompra(const CompraDevolvida& compra,
                               const std::vector<QString>& quantidades);

 private:
  TDmTorvane& dm() { return lancamento_.dm(); }
  bool podeAlterarItens();
  // Saves the item being edited with the order's totals, and `antes` first, in one
  // transaction; the datasets are read again afterwards. Refused or failed as the stop was,
  // already shown.
  Desfecho gravaItem(const std::function<void()>& antes = {});
  // The same for several items, each appended or edited by its step and saved in turn.
  Desfecho gravaItens(const std::vector<std::function<void()>>& passos);
  // The order's items not cancelled, by product code: what it takes back already.
  std::map<std::string, fiscal::Money> quantidadesNoPedido();
  // A line a return takes from the note or purchase of its reference, as it goes into the order.
  struct LinhaDevolvida;
  // Appends `linhas` as the order's items, with `chave` as its reference, all with the order's
  // totals in one transaction (gravaItens).
  Desfecho gravaDevolvidas(const QString& chave, const std::vector<LinhaDevolvida>& linhas);

  LancamentoPedido& lancamento_;
  EscolhaGrade& grade_;
};

}  // namespace app
