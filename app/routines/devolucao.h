#pragma once
// What sold notes still admit back: for each product they sold, the quantity sold, what the
// returns that stand already brought back, and the rest a new return may bring. The note's
// generation checks a return against it, and the order entry offers it when a return is typed.

#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data/database.h"
#include "fiscal/base/numbers/money.h"
#include "fiscal/nfe/nfe.h"

namespace app {

// The note of access key `chave` (44 digits) as stored in NFE_XML; none when it is not stored.
// A stored text the reader cannot take throws the reader's exception.
std::unique_ptr<fiscal::TNFe> NotaGuardada(const Database& db, const std::string& chave);

// One product of the sold notes, with the description, unit and unit price of its first line.
struct SaldoDevolvivel {
  std::string produto;  // cProd: the product's code in this database
  std::string descricao;
  std::string unidade;
  fiscal::Money valorUnitario;
  fiscal::Money vendido;
  fiscal::Money devolvidoAntes;
  // What is left to bring back: sold less returned before, never below zero.
  fiscal::Money resta() const;
};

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
// A customer's return comes in under 1202 from the company's own state, 2202 from another and
// 3202 from abroad.
QString CfopDevolucaoDeVenda(const QString& ufCliente, const QString& ufEmpresa);

}  // namespace app
